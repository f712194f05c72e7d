// ctest-labels: thread framework
#include "machine/tsystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <utility>

#include "devices/alpha.h"
#include "devices/bfm_alpha.h"
#include "devices/lamps.h"
#include "devices/led.h"
#include "devices/reel_bank.h"
#include "devices/reels.h"
#include "fake_board.h"
#include "test_support.h"

using namespace std::chrono_literals;
using testing_support::RecordingDebugger;
using testing_support::RecordingLog;
using testing_support::TempDir;

namespace {

// Bundles a BoardHost with recording doubles. The BoardHost points at its sibling members, so it
// is good only while this object lives, and a copy would still point into the original. Without an
// argument the ui is the inline executor, for tests that call execute() on their own thread; tests
// that Resume a board pass a QueueExecutor, which they pump.
struct Host {
  InlineExecutor inline_ui;
  RecordingDebugger debugger;
  RecordingLog log;
  BoardHost host;
  explicit Host(UiExecutor* ui = nullptr) {
    host.ui = ui ? ui : &inline_ui;
    host.debugger_main = &debugger;
    host.log = &log;
  }
};

class TSystemTest : public ::testing::Test {
 protected:
  // settings is global and several tests change Delay, so without the reset the result of a test
  // would depend on which ran before it.
  void SetUp() override { reset_settings(); }
  TempDir dir;
};

// Each row: the run state before one step, what the step does and leaves behind.
TEST_F(TSystemTest, RunStateTable) {
  struct Case {
    const char* name;
    uint8_t state;
    bool executes;
    uint8_t state_after;
    uint8_t ack_after;
    int resets;
    int stopped_calls;
    int run_clicks;
  };
  // States 2, 3 and 4 execute nothing, park in 7 and report ShowStopped once; a single step does
  // the same after one instruction. States 5 and 6 return to 0 with a RunClick, and 5 also resets.
  // States already parked stay as they are and report nothing, so a waiting board does not notify
  // the debugger again on later steps.
  const Case cases[] = {
      {"run", 0, true, 0, 0, 0, 0, 0},
      {"single step", 1, true, 7, 1, 0, 1, 0},
      {"read watch hit", 2, false, 7, 1, 0, 1, 0},
      {"write watch hit", 3, false, 7, 1, 0, 1, 0},
      {"stop", 4, false, 7, 1, 0, 1, 0},
      {"reset", 5, false, 0, 1, 1, 0, 1},
      {"resume", 6, false, 0, 1, 0, 0, 1},
      {"parked", 7, false, 7, 1, 0, 0, 0},
      {"stopped (MPU3 park)", 10, false, 10, 1, 0, 0, 0},
  };
  for (const auto& c : cases) {
    Host h;
    FakeBoard board(h.host, "game.gam", dir.path().string());
    board.AttachDebugger(1);
    // Starting from 1 shows who clears the acknowledgement: a step in the run state does, while
    // the step that resets or resumes leaves it at 1.
    board.state_ack = 1;
    board.run_state = c.state;
    board.pc = 0x10;
    board.execute();
    EXPECT_EQ(board.executed.load(), c.executes ? 1u : 0u) << c.name;
    EXPECT_EQ(board.run_state.load(), c.state_after) << c.name;
    EXPECT_EQ(board.state_ack.load(), c.ack_after) << c.name;
    EXPECT_EQ(board.resets.load(), c.resets) << c.name;
    EXPECT_EQ(h.debugger.count("ShowStopped"), c.stopped_calls) << c.name;
    EXPECT_EQ(h.debugger.count("RunClick"), c.run_clicks) << c.name;
  }
}

TEST_F(TSystemTest, ParkedStateAcknowledgesAndStepRepeatKeepsStepping) {
  Host h;
  FakeBoard board(h.host, "g.gam", dir.path().string());
  board.run_state = 0;
  board.state_ack = 1;
  board.execute();
  EXPECT_EQ(board.state_ack.load(), 0);
  board.run_state = 7;
  board.execute();
  EXPECT_EQ(board.state_ack.load(), 1);

  // With step_repeat set, a single step leaves run_state at 1 instead of parking in 7, so further
  // calls keep executing. One instruction from the run state above plus three here make 4; the
  // parked call added none.
  board.step_repeat = 1;
  board.run_state = 1;
  for (int i = 0; i < 3; ++i) board.execute();
  EXPECT_EQ(board.executed.load(), 4u);
  EXPECT_EQ(board.run_state.load(), 1);
}

TEST_F(TSystemTest, MPU3ParksWithTen) {
  Host h;
  FakeBoard board(h.host, "g.gam", dir.path().string());
  // Under this policy a stop settles in 10 instead of 7. RunStateTable shows that a board with the
  // default policy holds state 10 as well.
  board.set_step_policy({run_states::kStopped, run_states::kStop});
  board.run_state = 4;
  board.execute();
  EXPECT_EQ(board.run_state.load(), 10);
}

TEST_F(TSystemTest, BreakpointStopsBeforeTheInstruction) {
  Host h;
  FakeBoard board(h.host, "g.gam", dir.path().string());
  // Addresses 0 to 4 run and bring pc to 5, where the board parks; the other calls of the 20
  // execute nothing. The newest trace entry is therefore address 4, not the breakpoint's own.
  board.break_address = 5;
  for (int i = 0; i < 20; ++i) board.execute();
  EXPECT_EQ(board.pc.load(), 5u);
  EXPECT_EQ(board.executed.load(), 5u);
  EXPECT_EQ(board.run_state.load(), 7);
  EXPECT_EQ(board.trace_ring[board.trace_index].address(), 4u);
}

TEST_F(TSystemTest, BreakpointAtResetAddressNeedsTheProgramToComeBack) {
  Host h;
  FakeBoard board(h.host, "g.gam", dir.path().string());
  // The address is compared after an instruction, with the pc it leads to. The first comparison
  // already sees 1, so a breakpoint at 0 is hit only if the program returns there, which these 100
  // steps do not do.
  board.break_address = 0;
  for (int i = 0; i < 100; ++i) board.execute();
  EXPECT_EQ(board.run_state.load(), 0) << "the first instruction runs before the test";
  EXPECT_EQ(board.executed.load(), 100u);
}

TEST_F(TSystemTest, WatchpointMatching) {
  struct Case {
    const char* name;
    int32_t address, address_mask, data, data_mask;
    uint32_t access;
    uint8_t value;
    bool match;
  };
  // The masks pick the bits that are compared: 0x80FF under 0xFF00 gives 0x8000, and 0xC1 under
  // 0x80 gives 0x80, so both rows match. In the last row, -1 masked with 0xFFFF would equal the
  // access address 0xFFFF; the row demands that -1 still means off.
  const Case cases[] = {
      {"masks 0 match everything", 0, 0, 0, 0, 0x1234, 0x56, true},
      {"exact address, any data", 0x8000, 0xFFFF, 0, 0, 0x8000, 0x99, true},
      {"other address", 0x8000, 0xFFFF, 0, 0, 0x8001, 0x99, false},
      {"address range by mask", 0x8000, 0xFF00, 0, 0, 0x80FF, 0x00, true},
      {"data must match", 0x8000, 0xFFFF, 0x42, 0xFF, 0x8000, 0x41, false},
      {"data matches", 0x8000, 0xFFFF, 0x42, 0xFF, 0x8000, 0x42, true},
      {"data bits by mask", 0x8000, 0xFFFF, 0x80, 0x80, 0x8000, 0xC1, true},
      {"off (-1) never matches", -1, 0xFFFF, 0, 0, 0xFFFF, 0, false},
  };
  for (const auto& c : cases) {
    Watchpoint w;
    w.address = c.address;
    w.address_mask = c.address_mask;
    w.data = c.data;
    w.data_mask = c.data_mask;
    EXPECT_EQ(w.matches(c.access, c.value), c.match) << c.name;
  }
}

TEST_F(TSystemTest, WatchpointHitCompletesTheInstructionThenParks) {
  Host h;
  FakeBoard board(h.host, "g.gam", dir.path().string());
  // The watch waits for this value: the first three steps run past it, and the fourth, at pc 3,
  // writes it to 0x8000 and hits.
  board.mem[3] = 0x77;
  board.write_watch.address = 0x8000;
  board.write_watch.address_mask = 0xFFFF;
  board.write_watch.data = 0x77;
  board.write_watch.data_mask = 0xFF;
  board.write_watch.enabled = 1;
  for (int i = 0; i < 4; ++i) board.execute();
  // A hit takes two steps to settle. The instruction that causes it runs to its end and leaves the
  // hit state in run_state; the next execute() turns that into 7 without running anything, so pc
  // stays at 4.
  EXPECT_EQ(board.run_state.load(), run_states::kWriteWatchHit);
  EXPECT_EQ(board.pc.load(), 4u) << "the instruction completed";
  EXPECT_EQ(board.write_watch.last_address.load(), 0x8000);
  EXPECT_EQ(board.write_watch.last_value.load(), 0x77);
  EXPECT_EQ(board.write_watch.hits.load(), 0) << "the MPU4 rule leaves hits unchanged";
  board.execute();
  EXPECT_EQ(board.run_state.load(), 7);
  EXPECT_EQ(board.pc.load(), 4u);

  // Disabled: remembers the access but does not stop.
  FakeBoard quiet(h.host, "g.gam", dir.path().string());
  // The third step reads address 2. The exact mask keeps out the fourth step's address 3, so
  // last_address still holds 2 at the end.
  quiet.read_watch.address = 2;
  quiet.read_watch.address_mask = 0xFFFF;
  for (int i = 0; i < 4; ++i) quiet.execute();
  EXPECT_EQ(quiet.run_state.load(), 0);
  EXPECT_EQ(quiet.read_watch.last_address.load(), 2);
}

TEST_F(TSystemTest, TraceListingIsOldestFirstAfterTheRingWraps) {
  Host h;
  FakeBoard board(h.host, "g.gam", dir.path().string());
  board.AttachDebugger(1);
  auto fresh = board.TraceListing(false);
  ASSERT_EQ(fresh.size(), 4000u);
  EXPECT_EQ(fresh.front(), "0000 NOP") << "empty entries list address 0";

  // The ring holds 4000 entries, so 4123 steps overwrite the oldest 123. The listing then runs
  // from address 123 (007B) to 4122 (101A), one address per instruction.
  const int n = 4000 + 123;
  for (int i = 0; i < n; ++i) board.execute();
  auto lines = board.TraceListing(true);
  ASSERT_EQ(lines.size(), 4000u);
  char first[8], last[8];
  std::snprintf(first, sizeof first, "%04X", n - 4000);
  std::snprintf(last, sizeof last, "%04X", n - 1);
  EXPECT_EQ(lines.front().substr(0, 4), first);
  EXPECT_EQ(lines.back().substr(0, 4), last);
  // The detailed line pads the disassembly to 35 columns before the register values. For the last
  // entry it starts with "101A NOP" and its first value is 1a, the low byte of the address.
  char expect[96];
  std::snprintf(expect, sizeof expect, "%-35s   %02x bb 1111 2222 3333 4444",
                (std::string(last) + " NOP").c_str(), (n - 1) & 0xFF);
  EXPECT_EQ(lines.back(), expect);

  board.ShowTrace();
  EXPECT_EQ(h.debugger.code_lines.size(), 4000u);
}

TEST_F(TSystemTest, CycleTotalWrapsWithoutUndefinedBehaviour) {
  Host h;
  FakeBoard board(h.host, "g.gam", dir.path().string());
  // A step of the fake board adds 2 cycles: 0xFFFFFFFF wraps to 1, and 0x7FFFFFFF becomes
  // 0x80000001, which the signed view shows as INT32_MIN + 1. The total is kept unsigned because
  // signed overflow would be undefined.
  board.cycle_total = 0xFFFFFFFFu;
  board.execute();
  EXPECT_EQ(board.cycle_total.load(), 1u);
  board.cycle_total = 0x7FFFFFFFu;
  board.execute();
  EXPECT_EQ(board.cycle_total_shown(), INT32_MIN + 1);
}

TEST_F(TSystemTest, PublishingWrappersCountRefreshes) {
  Host h;
  FakeBoard board(h.host, "g.gam", dir.path().string());
  lamps lamp_store;
  led leds;
  alpha display;
  BFMalpha bfm_display;
  reels reel_store;
  reel_bank bank;
  board.PublishLamps(lamp_store, 64);
  board.PublishLamps(lamp_store, 64, &leds);  // the LEDs go with the lamps' refresh
  board.PublishLeds(leds);
  board.PublishAlpha(&display, 1);
  board.PublishBfmAlpha(bfm_display);
  board.PublishReels(reel_store);
  board.PublishReelBank(bank);
  board.PublishReelBank(bank);
  board.SyncShowDebugger();
  // LEDs passed along with the lamps add nothing to the LED count, so that stays at 1. The two
  // alpha types share one counter, and so do reels and reel bank: 1 + 2 = 3.
  EXPECT_EQ(board.update_counts[TSystem::kLampUpdates].load(), 2);
  EXPECT_EQ(board.update_counts[TSystem::kLedUpdates].load(), 1);
  EXPECT_EQ(board.update_counts[TSystem::kAlphaUpdates].load(), 2);
  EXPECT_EQ(board.update_counts[TSystem::kReelUpdates].load(), 3);
  EXPECT_EQ(board.update_counts[TSystem::kSoundUpdates].load(), 0);
}

TEST_F(TSystemTest, NvramFileNaming) {
  struct Case {
    const char* game_file;
    const char* expected;
  };
  // The name is kept up to and including its first dot, and "ram" is appended: "my.game.v2.gam"
  // keeps "my.". A name without a dot keeps nothing, which leaves plain "ram".
  const Case cases[] = {
      {"game.gam", "game.ram"},
      {"my.game.v2.gam", "my.ram"},
      {"nodot", "ram"},
      {".hidden", ".ram"},
  };
  Host h;
  for (const auto& c : cases) {
    FakeBoard board(h.host, c.game_file, dir.path().string());
    EXPECT_EQ(board.NvramPath(), dir.path() / c.expected) << c.game_file;
  }
}

TEST_F(TSystemTest, NvramWriteReplacesReadOnlyFileAndLogsFailure) {
  Host h;
  FakeBoard board(h.host, "g.gam", dir.path().string());
  // The old file is shorter than the new data and is made read-only, so the save must succeed
  // without write permission on the file it replaces, and nothing of the old content may remain.
  testing_support::write_bytes(dir / "g.ram", {1, 2, 3});
  ::chmod((dir / "g.ram").c_str(), 0444);
  const uint8_t data[4] = {9, 8, 7, 6};
  EXPECT_TRUE(board.SaveNvramFile(data, 4));
  EXPECT_EQ(testing_support::read_bytes(dir / "g.ram"), (std::vector<uint8_t>{9, 8, 7, 6}));
  EXPECT_TRUE(h.log.lines.empty());

  // The folder does not exist and the save does not create it: it returns false and logs one line
  // instead of throwing.
  FakeBoard lost(h.host, "g.gam", (dir / "no" / "such" / "folder").string());
  EXPECT_FALSE(lost.SaveNvramFile(data, 4));
  ASSERT_EQ(h.log.lines.size(), 1u);
  EXPECT_EQ(h.log.lines[0].first, log_category::kMisc);
  EXPECT_NE(h.log.lines[0].second.find("NV-RAM"), std::string::npos);
}

TEST_F(TSystemTest, NvramWithoutAGameFolderIgnoresTheWorkingFolder) {
  // The process runs in the temp folder so that a stray write lands there and is seen.
  const std::filesystem::path was = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  // By the naming rule an empty game name would give "ram", which as a relative path means this
  // very file. It is the decoy that neither the load nor the save may touch.
  testing_support::write_bytes(dir / "ram", {5, 5});
  Host h;
  FakeBoard board(h.host, "", "");
  EXPECT_TRUE(board.NvramPath().empty());
  uint8_t read[2] = {0, 0};
  const bool loaded = board.LoadNvramFile(read, 2);
  const uint8_t data[4] = {9, 8, 7, 6};
  const bool saved = board.SaveNvramFile(data, 4);
  // The working folder is put back before the checks, because the ASSERT below can leave the
  // function early and later tests would then run in the wrong folder.
  std::filesystem::current_path(was);
  EXPECT_FALSE(loaded);
  EXPECT_EQ(read[0], 0) << "the working folder's file is not the board's";
  EXPECT_FALSE(saved);
  EXPECT_EQ(testing_support::read_bytes(dir / "ram"), (std::vector<uint8_t>{5, 5}));
  ASSERT_EQ(h.log.lines.size(), 1u);
  EXPECT_NE(h.log.lines[0].second.find("no game folder"), std::string::npos);
}

// on a real thread

TEST_F(TSystemTest, DelayZeroExecutesNothingButStillParks) {
  QueueExecutor ui;
  Host h(&ui);
  // Delay is the number of steps in a pass, so 0 makes passes without instructions. The board
  // still has to look at its run state in them, or the park below would run into its time limit.
  settings.machine_options.Delay = 0;
  FakeBoard board(h.host, "g.gam", dir.path().string());
  board.Resume();
  std::this_thread::sleep_for(60ms);
  EXPECT_EQ(board.executed.load(), 0u);
  bool ran = false;
  EXPECT_TRUE(
      board.WithBoardParked([&] { ran = true; }, run_states::kRun, testing_support::kParkLimit));
  EXPECT_TRUE(ran);
  EXPECT_EQ(board.run_state.load(), 0) << "the board runs again after a snapshot";
  EXPECT_TRUE(board.Shutdown());
  EXPECT_EQ(board.executed.load(), 0u);
}

TEST_F(TSystemTest, StepsPerPassAreBoundedByDelay) {
  QueueExecutor ui;
  Host h(&ui);
  settings.machine_options.Delay = 7;
  FakeBoard board(h.host, "g.gam", dir.path().string());
  board.Resume();
  // Six counted passes contain at least five full ones, which is 35 instructions, so the lower
  // bound of 20 leaves slack.
  ASSERT_TRUE(ui.wait_until([&] { return board.passes.load() > 5; }, 30s));
  EXPECT_TRUE(board.Shutdown());
  EXPECT_EQ(board.max_steps_per_pass.load(), 7);
  EXPECT_GT(board.executed.load(), 20u);
}

// Tools read a running board by parking it for a moment; the steps the park takes out of a
// pass must still run, or an open tool slows the machine down.
TEST_F(TSystemTest, ParksLeaveEachPassAllItsSteps) {
  QueueExecutor ui;
  Host h(&ui);
  constexpr int kDelay = 1'000'000;  // a pass long enough for parks to land inside it
  settings.machine_options.Delay = kDelay;
  FakeBoard board(h.host, "g.gam", dir.path().string());
  board.Resume();
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(board.WithBoardParked([] {}, run_states::kRun, testing_support::kParkLimit));
    // The condition never holds, so this pumps the ui for the full 3ms and gives the board time to
    // execute between two parks.
    ui.wait_until([] { return false; }, 3ms);
  }
  ASSERT_TRUE(ui.wait_until([&] { return board.passes.load() > 3; }, 20s));
  EXPECT_TRUE(board.Shutdown());
  // A park that lands between a step's own look at the state and the loop's may let one
  // instruction more into that pass; none may go missing.
  EXPECT_GE(board.min_executed_per_pass.load(), static_cast<uint64_t>(kDelay));
  // There are 40 parks with at most one extra instruction each, so the surplus stays within 40
  // even if they all land in one pass.
  EXPECT_LE(board.min_executed_per_pass.load(), static_cast<uint64_t>(kDelay) + 40);
}

// A tool reading the board must not undo a stop the board comes to meanwhile: a watchpoint hit
// inside the instruction the park interrupts, or a Stop already on its way.
TEST_F(TSystemTest, ToolParksLeaveAStopOnItsWayStanding) {
  for (const bool stop_first : {false, true}) {
    SCOPED_TRACE(stop_first ? "Stop stored before the park" : "watchpoint hit after the park");
    QueueExecutor ui;
    Host h(&ui);
    settings.machine_options.Delay = 1000;
    FakeBoard board(h.host, "g.gam", dir.path().string());
    board.AttachDebugger(1);
    board.Resume();
    ASSERT_TRUE(ui.wait_until([&] { return board.executed.load() > 10; }, 30s));
    if (stop_first) {
      // Stored right before the park request, so the board may not have acted on it yet when the
      // park begins.
      board.run_state = run_states::kStop;
    } else {
      // The write is held before the watch is on: a write in between would hit it and stop
      // the board before the park.
      board.hold_write_for_park = true;
      ASSERT_TRUE(ui.wait_until([&] { return board.write_held.load(); }, 30s));
      board.write_watch.address = 0x8000;
      board.write_watch.address_mask = 0xFFFF;
      board.write_watch.enabled = 1;
    }
    bool ran = false;
    // kRun is the state requested for after the park, but a stop that arrives in the meantime
    // takes precedence: the board has to end up in kParked.
    ASSERT_TRUE(
        board.WithBoardParked([&] { ran = true; }, run_states::kRun, testing_support::kParkLimit));
    EXPECT_TRUE(ran);
    ASSERT_TRUE(ui.wait_until([&] { return h.debugger.count("ShowStopped") > 0; }, 30s))
        << "the debugger hears of the stop";
    // Sampled after ShowStopped has arrived. 50ms of pumping without a further instruction then
    // shows that the end of the park did not start the board again.
    const uint64_t executed = board.executed.load();
    ui.wait_until([] { return false; }, 50ms);
    EXPECT_EQ(board.run_state.load(), run_states::kParked);
    EXPECT_EQ(board.executed.load(), executed) << "the board stays stopped";
    EXPECT_TRUE(board.Shutdown());
  }
}

TEST_F(TSystemTest, SnapshotHandshakeOnRunningAndParkedBoard) {
  QueueExecutor ui;
  Host h(&ui);
  FakeBoard board(h.host, "g.gam", dir.path().string());
  board.Resume();
  uint64_t during = 0;
  ASSERT_TRUE(board.WithBoardParked(
      [&] {
        during = board.executed.load();
        std::this_thread::sleep_for(30ms);
        EXPECT_EQ(board.executed.load(), during) << "nothing executes while parked";
      },
      run_states::kRun, testing_support::kParkLimit));
  // Already parked: proceeds at once and leaves the board running.
  board.run_state = 7;
  // Storing 7 is only a request; the acknowledgement shows that the board thread has seen it. Once
  // it is there nothing is left to wait for, so a 1ms limit is enough for the next park.
  ASSERT_TRUE(ui.wait_until([&] { return board.state_ack.load() == 1; }, 30s));
  EXPECT_TRUE(board.WithBoardParked([] {}, run_states::kRun, 1ms));
  // The park ends in the state it was given, not the one it found: the board was parked in 7
  // before and runs now.
  EXPECT_EQ(board.run_state.load(), 0);
  ASSERT_TRUE(ui.wait_until([&] { return board.executed.load() > during + 10; }, 30s));
  EXPECT_TRUE(board.Shutdown());
}

TEST_F(TSystemTest, StoppingWhileTheBoardWaitsInRunSyncEndsAndFinishesItsWork) {
  QueueExecutor ui;
  Host h(&ui);
  bool ended = false;
  {
    FakeBoard board(h.host, "g.gam", dir.path().string());
    board.AttachDebugger(1);
    // Filled before Resume. The folder holds no g.ram yet, so loading at the start leaves these
    // bytes alone and they must turn up in the file written at the end.
    board.nvram.fill(0x5A);
    board.lamp_refresh_each_step = true;
    board.SetOnTerminate([&](BoardThread*) { ended = true; });
    board.Resume();
    ASSERT_TRUE(ui.wait_until([&] { return board.update_counts[0].load() > 3; }, 30s));
    // The board is now blocked in run_sync most of the time; stopping must not deadlock.
    // A deadlock would hold it for good: the deadline only catches that.
    EXPECT_TRUE(board.Shutdown(30s));
    // The end notice is queued for the main thread, so it takes one more pump after the shutdown
    // to run.
    ui.process_events();
    EXPECT_TRUE(ended) << "the end notice reaches the main thread";
  }
  // Checked outside the block, when the board has been destroyed: Detach must have come exactly
  // once over shutdown and destruction together.
  EXPECT_EQ(h.debugger.count("Detach"), 1);
  EXPECT_EQ(testing_support::read_bytes(dir / "g.ram"), std::vector<uint8_t>(16, 0x5A));
}

// The owner frees a board when its end notice arrives, and a park processes events in its wait
// and often in what it runs (a dialog): a board that ends meanwhile is freed after the park.
TEST_F(TSystemTest, ABoardEndingWhileParkedIsFreedOnlyAfterThePark) {
  // Ends the board at the next event pump and keeps pumping there until the end notice is
  // queued, so that the notice runs inside that pump.
  struct EndingPump final : UiExecutor {
    // Does the real work; the overrides forward to it, and post and process_events add the staging
    // around that.
    QueueExecutor queue;
    TSystem* board = nullptr;
    // Atomic because post() can set it on the board's thread while the main thread polls it.
    std::atomic<bool> end_posted{false};
    void run_sync(FunctionRef<void()> fn) override { queue.run_sync(fn); }
    void post(std::function<void()> fn) override {
      // A post made once the board reports Finished is taken for the end notice; hand-overs made
      // before that do not count.
      if (board && board->Finished()) end_posted = true;
      queue.post(std::move(fn));
    }
    bool is_main_thread() const override { return queue.is_main_thread(); }
    void process_events() override {
      // The pointer arms a single pump. It stays set during the loop because post() reads it, and
      // is cleared afterwards so that later pumps just drain the queue.
      if (TSystem* b = std::exchange(board, nullptr)) {
        board = b;
        b->Terminate();
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!end_posted && std::chrono::steady_clock::now() < deadline) {
          queue.process_events();  // the board's last hand-overs
          std::this_thread::sleep_for(1ms);
        }
        board = nullptr;
        ASSERT_TRUE(end_posted) << "the board ended";
      }
      // This drain gives the end notice its chance to run while the park is still under way.
      queue.process_events();
    }
    int add_frame_pull(std::function<void()> pull) override {
      return queue.add_frame_pull(std::move(pull));
    }
    void remove_frame_pull(int id) override { queue.remove_frame_pull(id); }
  };
  for (const bool in_fn : {false, true}) {
    SCOPED_TRACE(in_fn ? "ended in what the park runs" : "ended in the park's wait");
    EndingPump ui;
    Host h(&ui);
    auto board = std::make_unique<FakeBoard>(h.host, "g.gam", dir.path().string());
    bool parking = false;
    // -1 means not freed yet, 1 freed while the park was running, 0 freed after it returned.
    int freed_inside_park = -1;
    board->SetOnTerminate([&](BoardThread* t) {
      ASSERT_EQ(t, board.get());
      freed_inside_park = parking;
      // Frees the board from within its own notice, as an owner would. During the park this would
      // destroy the object whose WithBoardParked is still on the stack.
      board.reset();
    });
    board->Resume();
    ASSERT_TRUE(ui.wait_until([&] { return board->executed.load() > 10; }, 30s));
    // Armed right before the park, so the next pump is the one in the park's own wait. In the
    // other round the function arms it once the board is parked.
    if (!in_fn) ui.board = board.get();
    parking = true;
    // The result is left unchecked, since in the first round the board ends while the park is
    // still waiting for it.
    board->WithBoardParked(
        [&] {
          if (!in_fn) return;
          ui.board = board.get();
          ui.process_events();
        },
        run_states::kRun, 30s);
    parking = false;
    EXPECT_EQ(freed_inside_park, -1) << "the end notice waits for the park to return";
    ASSERT_TRUE(ui.wait_until([&] { return board == nullptr; }, 30s)) << "then it runs";
    EXPECT_EQ(freed_inside_park, 0);
  }
}

TEST_F(TSystemTest, RunSyncOnTheMainThreadRunsInline) {
  QueueExecutor ui;
  // A plain int is enough: both increments run on the main thread, the first inline and the second
  // when the pump serves the other thread's hand-over.
  int ran = 0;
  ui.run_sync([&] { ++ran; });
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(ui.pending(), 0u);

  testing_support::TestThread other("board", [&] { ui.run_sync([&] { ran += 10; }); });
  EXPECT_TRUE(ui.wait_until([&] { return ran == 11; }, 30s)) << "the hand-over ran";
  // The hand-over has run; the board may not yet be back from its wait.
  other.join();
}

TEST_F(TSystemTest, ExecuteLoadsNvramResetsAndTurnsWatchpointsOff) {
  QueueExecutor ui;
  Host h(&ui);
  testing_support::write_bytes(dir / "g.ram", std::vector<uint8_t>(16, 0x11));
  FakeBoard board(h.host, "g.gam", dir.path().string());
  // Set before Resume, which has to switch it off along with the read watch. A breakpoint still
  // active at 3 would stop the board after a few instructions, and the wait for more than 100
  // would time out.
  board.break_address = 3;
  board.read_watch.address = 0;
  board.read_watch.enabled = 1;
  board.Resume();
  ASSERT_TRUE(ui.wait_until([&] { return board.executed.load() > 100; }, 30s));
  EXPECT_EQ(board.break_address.load(), -1);
  EXPECT_EQ(board.resets.load(), 1);
  EXPECT_EQ(board.run_state.load(), 0);
  EXPECT_TRUE(board.Shutdown());
  // Read after the shutdown, when the board thread no longer works on the array.
  EXPECT_EQ(board.nvram[0], 0x11);
}

}  // namespace
