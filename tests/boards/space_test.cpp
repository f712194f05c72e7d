// ctest-labels: space thread
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "boards/board_table.h"
#include "boards/space/tspace.h"
#include "platform/ui_executor.h"
#include "test_support.h"

using namespace std::chrono_literals;
using testing_support::pump_until;
using testing_support::read_bytes;
using testing_support::RecordingDebugger;
using testing_support::RecordingLog;
using testing_support::TempDir;
using testing_support::write_bytes;

namespace {

// Runs an assembled program on the emulated board in two ways: stepped by hand through execute(),
// and started from its board table row and left to run by itself. The program leaves a running
// count and the values it read back in low memory, and the tests compare those bytes, the log and
// the trace with what is expected. The count takes two bytes, so the next address used is 0x0102.
constexpr uint16_t kCount = 0x0100, kTcsrSeen = 0x0102, kRomSeen = 0x0103, kPort1Seen = 0x0104;
// An address inside the assembled fixture, so it has to follow if code ahead of it grows or
// shrinks.
constexpr uint16_t kMain = 0x8026;  // from the listing

class SpaceTest : public ::testing::Test {
 protected:
  SpaceTest() {
    host.ui = &ui;
    host.debugger_main = &debugger;
    host.log = &log;
  }
  void SetUp() override {
    // Settings are global; without a reset here and in TearDown, the Delay set by one test would
    // reach the next.
    reset_settings();
    image = assembled_fixture("space_fixture");
    // Skipping in SetUp returns at once and keeps the test body from running, so board() is not
    // called without its ROM.
    if (image.empty()) GTEST_SKIP() << "the spACE fixture was not assembled (no asm80)";
    write_bytes(dir / "space.bin", image);
  }
  void TearDown() override { reset_settings(); }

  std::unique_ptr<TSPACE> board() {
    auto t = std::make_unique<TSPACE>(host, "game.gam", dir.path().string(),
                                      std::vector<std::string>{"space.bin"}, false);
    t->LoadRoms();
    t->ResetBoard();
    return t;
  }
  // The whole text must match, so a different value or address in the message counts as not
  // logged.
  bool logged(const std::string& line) {
    return std::any_of(log.lines.begin(), log.lines.end(), [&](const auto& l) {
      return l.second == line && l.first == log_category::kMisc;
    });
  }

  std::vector<uint8_t> image;
  InlineExecutor ui;
  RecordingDebugger debugger;
  RecordingLog log;
  BoardHost host;
  TempDir dir;
};

TEST_F(SpaceTest, FixtureRegistersRomWritesAndTrace) {
  auto t = board();
  SPACE& m = t->board;
  EXPECT_EQ(m.variant, 1u) << "the 6301 variant";
  for (int i = 0; i < 1000; ++i) m.execute();
  EXPECT_EQ(m.memory[kTcsrSeen], 0x00) << "TCSR1 is not memory: the NV-RAM byte reads back";
  EXPECT_EQ(m.memory[kRomSeen], 0xA7) << "writes above 0x1FFF are refused";
  EXPECT_EQ(m.memory[kPort1Seen], 0x3C) << "PORT1 behaves as memory";
  EXPECT_TRUE(logged("----> Wrote 55 to (TCSR1)"));
  EXPECT_TRUE(logged("<---- Read 00 from (TCSR1)"));
  EXPECT_TRUE(logged("Wrote 12 to 4000 (MMIO?)"));
  for (const auto& l : log.lines)
    EXPECT_EQ(l.second.find("PORT1"), std::string::npos) << "plain registers are never reported";
  // High byte first: 0x01 and 0x2C make 300.
  EXPECT_GT(m.memory[kCount] << 8 | m.memory[kCount + 1], 100);

  t->ShowTrace();
  ASSERT_EQ(debugger.code_lines.size(), 4000u);
  EXPECT_FALSE(debugger.code_lines.back().empty());
  for (const auto& line : debugger.code_lines) EXPECT_LT(line.size(), 35u) << line;

  // A breakpoint stops in state 2.
  t->break_address = kMain;
  // Ends as soon as the state leaves kRun; the limit of 100 keeps a missed breakpoint from looping
  // forever.
  for (int i = 0; i < 100 && t->run_state.load() == run_states::kRun; ++i) m.execute();
  EXPECT_EQ(t->run_state.load(), run_states::kReadWatchHit);
  EXPECT_EQ(t->GetPC(), kMain);
}

TEST_F(SpaceTest, StartsFromItsRowAndKeepsNvram) {
  const BoardRow& row = board_row(kSystemSPACE);
  ASSERT_NE(row.make, nullptr);
  EXPECT_TRUE(starts_from_game(row));
  // Declared outside the inner block so that it outlives the board using it.
  QueueExecutor queue;
  host.ui = &queue;
  settings.machine_options.Delay = 20000;
  {
    auto t = row.make(host, "game.gam", dir.path().string(), {"space.bin"});
    ASSERT_EQ(t->system_type, kSystemSPACE);
    // The cast is unchecked; the system_type assertion just above is what justifies it.
    auto* s = static_cast<TSPACE*>(t.get());
    int count = 0;
    EXPECT_TRUE(pump_until(
        queue,
        [&] {
          // Read while parked: the board writes the count as it runs.
          s->WithBoardParked(
              [&] { count = s->board.memory[kCount] << 8 | s->board.memory[kCount + 1]; });
          return count > 1000;
        },
        30s))
        << "the count stands at " << count;
    ASSERT_TRUE(t->Shutdown());
  }
  const auto ram = read_bytes(dir / "game.ram");
  ASSERT_EQ(ram.size(), 8192u);
  // RAM addresses serve directly as file offsets: 0x0104 is byte 260 of the 8192, which cover
  // 0x0000 to 0x1FFF.
  EXPECT_EQ(ram[kPort1Seen], 0x3C);
}

}  // namespace
