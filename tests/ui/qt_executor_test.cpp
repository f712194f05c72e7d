// ctest-labels: platform thread
// The Qt hand-over: a board thread's run_sync runs on the main thread and returns after it,
// and never waits on a hand-over that Qt drops with its receiver.
#include "platform/qt/qt_executor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <thread>

#include "test_support.h"

namespace {

using namespace std::chrono_literals;

TEST(QtExecutorTest, RunSyncRunsOnTheMainThreadAndWaitsForIt) {
  QtExecutor ui;
  const auto main_id = std::this_thread::get_id();
  std::thread::id ran_on;
  int order = 0, seen_after = 0;
  testing_support::TestThread board("board", [&] {
    for (int i = 0; i < 200; ++i) {
      ui.run_sync([&] {
        ran_on = std::this_thread::get_id();
        ++order;
      });
      seen_after = order;  // the main thread's write is visible once run_sync returns
      if (seen_after != i + 1) break;
    }
  });
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (!board.done() && std::chrono::steady_clock::now() < until)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  board.join(0ms);
  EXPECT_EQ(ran_on, main_id);
  EXPECT_EQ(seen_after, 200);
  ui.run_sync([&] { order = -1; });
  EXPECT_EQ(order, -1) << "on the main thread it runs at once";
}

TEST(QtExecutorTest, AHandOverQtDropsUndeliveredReleasesTheBoard) {
  QtExecutor ui;
  bool ran = false;
  testing_support::TestThread board("board waiting on a dropped hand-over",
                                    [&] { ui.run_sync([&] { ran = true; }); });
  // What Qt does with the events of a receiver that goes: frees them undelivered.
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (!board.done() && std::chrono::steady_clock::now() < until) {
    ui.DropPending();
    std::this_thread::sleep_for(1ms);
  }
  board.join(0ms);
  EXPECT_FALSE(ran);
}

// A board's published displays are pulled by a timer of the main thread's event loop from a
// request on: frame after frame while requests come, none while nothing waits, none once the
// pull is removed.
TEST(QtExecutorTest, FramePullsRunOnTheMainThreadWhileRequested) {
  QtExecutor ui;
  const auto main_id = std::this_thread::get_id();
  int frames = 0;
  bool elsewhere = false, again = true;
  const int id = ui.add_frame_pull([&] {
    ++frames;
    elsewhere = elsewhere || std::this_thread::get_id() != main_id;
    if (again && frames < 3) ui.request_frame();
  });
  const auto idle_for = [&](std::chrono::milliseconds span) {
    const auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until) ui.process_events();
  };
  idle_for(100ms);
  EXPECT_EQ(frames, 0) << "nothing requested, nothing pulled";

  testing_support::run_on_thread("board", [&] { ui.request_frame(); });
  EXPECT_TRUE(ui.wait_until([&] { return frames >= 3; }, 30s)) << "a pull's own request";
  EXPECT_FALSE(elsewhere);
  idle_for(100ms);
  EXPECT_EQ(frames, 3) << "the frames stop with the requests";

  again = false;
  testing_support::run_on_thread("board", [&] { ui.request_frame(); });
  EXPECT_TRUE(ui.wait_until([&] { return frames == 4; }, 30s)) << "a request after a still spell";
  ui.remove_frame_pull(id);
  ui.request_frame();
  idle_for(100ms);
  EXPECT_EQ(frames, 4);
}

}  // namespace
