// ctest-labels: thread
// Every board the table can build stands still while parked on its own thread: no step, no
// device, no sound refill between two reads inside one park.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "blank_board.h"
#include "boards/ace1/tace1.h"
#include "boards/board_table.h"
#include "boards/dotmatrix/tdotmatrix_thread.h"
#include "boards/impact/timpact.h"
#include "boards/m1a/tm1a.h"
#include "boards/mps2/tmps2.h"
#include "boards/mpu3/tmpu3.h"
#include "boards/mpu4/tmpu4.h"
#include "boards/mpu5/tmpu5.h"
#include "boards/proconn/tproconn.h"
#include "boards/scorpion2/tscorpion2.h"
#include "boards/scorpion4/tscorpion4.h"
#include "boards/space/tspace.h"
#include "boards/system80/tsys80.h"
#include "machine/layout_tables.h"
#include "machine/settings.h"
#include "machine/sound_bridge.h"
#include "platform/sound/sound_device.h"
#include "platform/ui_executor.h"
#include "sound/sample.h"
#include "test_support.h"

using namespace std::chrono_literals;
using testing_support::pump_until;
using testing_support::TempDir;

namespace {

// The board's own step counter, which the thread base cannot see. A board without a reader
// here is checked by all the rest (its snapshot, memory, cycles, trace and refreshes); a reader
// whose thread class is not the one the row builds fails the walk.
using StepCount = std::function<int32_t(TSystem&)>;

template <class T>
StepCount step_count() {
  return [](TSystem& t) {
    auto* board = dynamic_cast<T*>(&t);
    if (!board) {
      ADD_FAILURE() << "the step counter's reader is for another board";
      return int32_t{-1};
    }
    return board->board.step_counter;
  };
}

const std::map<int, StepCount>& step_counters() {
  static const std::map<int, StepCount> m = {
      {kSystemMPU3, step_count<TMPU3>()},           {kSystemMPU4, step_count<TMPU4>()},
      {kSystemMPU5, step_count<TMPU5>()},           {kSystemIMPACT, step_count<TIMPACT>()},
      {kSystemSCORPION4, step_count<TSCORPION4>()}, {kSystemM1A, step_count<TM1A>()},
      {kSystemMPS2, step_count<TMPS2>()},           {kSystemACE1, step_count<TACE1>()},
      {kSystemSCORPION2, step_count<TSCORPION2>()}, {kSystemDotmatrix, step_count<TDOTMATRIX>()},
      {kSystemSYSTEM80, step_count<TSYS80>()},      {kSystemSPACE, step_count<TSPACE>()},
      {kSystemProconn, step_count<TProconn>()},
  };
  return m;
}

// What a parked board must keep: its snapshot, its memory as the debugger reads it, and
// every counter it moves as it runs.
struct Still {
  std::vector<uint8_t> snapshot;
  std::vector<int32_t> memory;
  std::vector<int64_t> counters;
  bool operator==(const Still&) const = default;
};

Still read_still(TSystem& t, const StepCount& steps) {
  Still s;
  SnapshotWriter out;
  t.SaveState(out);
  s.snapshot = out.data();
  for (uint32_t a = 0; a < 0x10000; ++a) s.memory.push_back(t.ReadMemory(a));
  s.counters = {steps(t), t.cycle_total.load(), t.trace_index};
  for (const auto& c : t.update_counts) s.counters.push_back(c.load());
  return s;
}

using BoardParkTest = testing_support::BlankBoardTest;

TEST_F(BoardParkTest, EveryBoardStandsStillWhileParked) {
  int built = 0;
  for (const BoardRow* row : board_table()) {
    if (!row->make) continue;
    SCOPED_TRACE(row->game_name);
    const auto reader = step_counters().find(row->type);
    const StepCount steps =
        reader != step_counters().end() ? reader->second : [](TSystem&) { return int32_t{0}; };
    TempDir dir;
    std::unique_ptr<TSystem> t = testing_support::start_blank_board(*row, host, dir.path());
    if (!t) continue;
    ASSERT_EQ(t->system_type, row->type);
    engine.set_board(t.get());
    ASSERT_TRUE(testing_support::run_blank_board(*t, ui, 200000u)) << "the board runs";

    Still first, second;
    ASSERT_TRUE(t->WithBoardParked([&] { first = read_still(*t, steps); }, -1,
                                   testing_support::kParkLimit));
    pump_until(
        ui, [] { return false; }, 100ms);
    ASSERT_TRUE(t->WithBoardParked([&] { second = read_still(*t, steps); }, run_states::kRun,
                                   testing_support::kParkLimit));
    EXPECT_EQ(first.snapshot, second.snapshot) << "snapshot";
    EXPECT_EQ(first.memory, second.memory) << "memory";
    EXPECT_EQ(first.counters, second.counters) << "step, cycles, trace, refreshes, refills";

    const uint32_t parked_at = t->cycle_total.load();
    EXPECT_TRUE(pump_until(
        ui, [&] { return t->cycle_total.load() > parked_at; }, 60s))
        << "the board runs on after the park";
    engine.set_board(nullptr);
    ASSERT_TRUE(t->Shutdown());
    EXPECT_EQ(t->failure(), "");
    ++built;
  }
  EXPECT_GT(built, 0);
}

}  // namespace
