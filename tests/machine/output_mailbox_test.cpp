// ctest-labels: thread boards
#include "machine/output_mailbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "devices/meters.h"
#include "devices/sec_meter.h"
#include "devices/triacs.h"
#include "layout_fakes.h"
#include "machine/board_host.h"
#include "machine/display_refresh.h"
#include "machine/settings.h"
#include "machine/sound_bridge.h"
#include "machine/tsystem.h"
#include "sound/sample.h"
#include "sound_fakes.h"
#include "test_support.h"

using namespace std::chrono_literals;
namespace f = layout_fakes;

namespace {

using Samples = std::vector<std::pair<int, int>>;

// The board publishes from its own thread while the main thread pulls frames as it likes.
class OutputMailboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_settings();
    host.ui = &ui;
    host.main = &bridge;
  }
  // Runs fn on a board thread while this thread pumps frames, then pumps once more.
  void while_pumping(const std::function<void()>& fn) {
    testing_support::TestThread board("board", fn);
    testing_support::pump_until(
        ui, [&] { return board.done(); }, 60s);
    board.join(0ms);
    ui.process_events();
  }

  QueueExecutor ui;  // its pump is the frame
  f::Bridge bridge;
  BoardHost host;
};

TEST_F(OutputMailboxTest, PulsesMetAcrossFramesAddUpOnce) {
  auto& v = settings.coin_values;
  auto& t = settings.cash_totals;
  v.InMeter[0] = 1;
  v.OutMeter[3] = 2;
  v.InTriac[1] = 1000;
  v.InSEC[2] = 100000;
  constexpr int kRounds = 20000;
  OutputMailbox mailbox(host);
  while_pumping([&] {
    meters m;
    triacs tr;
    sec_meter sec;
    sec.counter_index = 2;
    for (int i = 0; i < kRounds; ++i) {
      m.write(0x09);  // meters 0 and 3
      mailbox.publish_meters(m);
      tr.write(0x02);  // triac 1 on: counted
      mailbox.publish_triacs(tr);
      tr.write(0x00);  // off: not counted
      mailbox.publish_triacs(tr);
      sec.increment = 1 + i % 3;
      sec.counter_changed = 1;
      mailbox.publish_sec(sec);
      ASSERT_EQ(sec.counter_changed, 0);
    }
  });
  const int64_t sec_sum = kRounds / 3 * 6 + (kRounds % 3 >= 1 ? 1 : 0) + (kRounds % 3 >= 2 ? 2 : 0);
  EXPECT_EQ(t.TotalIn, static_cast<int32_t>(kRounds + kRounds * 1000 + sec_sum * 100000));
  EXPECT_EQ(t.VTP, kRounds + kRounds * 1000) << "SEC counts leave the VTP counter alone";
  EXPECT_EQ(t.TotalOut, 2 * kRounds);
  EXPECT_GT(bridge.meter_updates, 0);
  ui.process_events();
  EXPECT_EQ(t.TotalOut, 2 * kRounds) << "nothing is counted twice";
}

TEST_F(OutputMailboxTest, BoardNeverWaitsAndAFrameShowsTheNewestStatus) {
  OutputMailbox mailbox(host);
  testing_support::run_on_thread("board", [&] {
    meters m;
    m.write(0x01);
    mailbox.publish_meters(m);
    for (int bits : {1, 2, 3}) mailbox.publish_status(bits);
    mailbox.start_sample(4, 0);
  });
  EXPECT_EQ(ui.pending(), 0u) << "nothing handed over";
  EXPECT_TRUE(bridge.status.empty());
  ui.process_events();
  EXPECT_EQ(bridge.status, std::vector<int>({3}));
  EXPECT_EQ(bridge.samples, Samples({{4, 0}}));
  ui.process_events();
  EXPECT_EQ(bridge.status.size(), 1u);
  EXPECT_EQ(bridge.samples.size(), 1u);
}

// More requests than wait at most: the board waits for a frame past the bound, and every start
// and stop arrives once, in the board's order.
TEST_F(OutputMailboxTest, SampleRequestsKeepTheirOrderAcrossFramesAndTheBound) {
  OutputMailbox mailbox(host);
  Samples made;
  while_pumping([&] {
    for (int i = 0; i < 3 * OutputMailbox::kSampleRequests + 7; ++i) {
      const int slot = i % 5;  // 0 is a stop
      const int channel = i % 2;
      made.emplace_back(slot, channel);
      mailbox.start_sample(slot, channel);
    }
  });
  EXPECT_EQ(bridge.samples, made);
}

TEST_F(OutputMailboxTest, AStateLoadDropsWhatWaits) {
  settings.coin_values.InMeter[0] = 5;
  OutputMailbox mailbox(host);
  testing_support::run_on_thread("board", [&] {
    meters m;
    m.write(0x01);
    mailbox.publish_meters(m);
    mailbox.publish_status(7);
    mailbox.start_sample(3, 1);
  });
  mailbox.discard();
  ui.process_events();
  EXPECT_EQ(settings.cash_totals.TotalIn, 0);
  EXPECT_TRUE(bridge.status.empty());
  EXPECT_TRUE(bridge.samples.empty());
  testing_support::run_on_thread("board", [&] { mailbox.publish_status(8); });
  ui.process_events();
  EXPECT_EQ(bridge.status, std::vector<int>({8})) << "what comes after the load is shown";
}

// On the main thread (a parked board, an inline executor) a publish acts at once, after what
// still waits.
TEST_F(OutputMailboxTest, PublishedOnTheMainThreadActsAtOnceAfterWhatWaits) {
  OutputMailbox mailbox(host);
  testing_support::run_on_thread("board", [&] { mailbox.start_sample(1, 0); });
  mailbox.start_sample(2, 0);
  mailbox.publish_status(9);
  EXPECT_EQ(bridge.samples, Samples({{1, 0}, {2, 0}}));
  EXPECT_EQ(bridge.status, std::vector<int>({9}));
  ui.process_events();
  EXPECT_EQ(bridge.samples.size(), 2u);
}

// The board asks whether what it started still plays before the main thread has started it:
// a start on its way plays, a sample a waiting request replaces or stops does not, and once
// the frame has run the engine answers.
class SampleViewTest : public OutputMailboxTest {
 protected:
  void SetUp() override {
    OutputMailboxTest::SetUp();
    auto backend = std::make_unique<NullSoundBackend>(64000);
    ASSERT_TRUE(engine.init_sound(std::move(backend), 64000));
    SampleEngine = &engine;
    const auto image = samp_image({{8, 8000}, {2000, 8000}, {2000, 8000}});
    engine.load_samp_samples(image.data(), image.size());
    ASSERT_NE(engine.sample_length(1), 0);
    ASSERT_NE(engine.sample_length(2), 0);
  }
  void TearDown() override { SampleEngine = nullptr; }
  f::SoundingBridge engine_bridge;
  Sample engine{ui};
};

TEST_F(SampleViewTest, AStartOnItsWayPlaysAndAReplacedOrStoppedSampleDoesNot) {
  host.main = &engine_bridge;
  OutputMailbox mailbox(host);
  struct Step {
    const char* name;
    int slot, channel;
    bool one_plays, two_plays;  // as the board sees them before the frame
  };
  const Step steps[] = {
      {"start 1 on channel 0", 1, 0, true, false},
      {"start 2 on channel 1", 2, 1, true, true},
      {"2 replaces 1 on channel 0", 2, 0, false, true},
      {"stop both", 0, 0, false, false},
      {"no such slot leaves the channel as it is", 50, 1, false, false},
      {"start 1 on channel 1", 1, 1, true, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    bool one = false, two = false;
    testing_support::run_on_thread("board", [&] {
      mailbox.start_sample(s.slot, s.channel);
      one = mailbox.sample_playing(1);
      two = mailbox.sample_playing(2);
    });
    EXPECT_EQ(one, s.one_plays);
    EXPECT_EQ(two, s.two_plays);
    ui.process_events();
    EXPECT_EQ(engine.is_playing(1), s.one_plays) << "the engine agrees once it has run";
    EXPECT_EQ(engine.is_playing(2), s.two_plays);
    EXPECT_EQ(mailbox.sample_playing(1), s.one_plays);
  }
  // Asked while the main thread starts them: a start is never seen as over before it has run.
  std::atomic<bool> seen_idle{false};
  while_pumping([&] {
    for (int i = 0; i < 2000; ++i) {
      mailbox.start_sample(1 + i % 2, 0);
      if (!mailbox.sample_playing(1 + i % 2)) seen_idle = true;
    }
  });
  EXPECT_FALSE(seen_idle.load());
}

}  // namespace
