// ctest-labels: files ui
#include <gtest/gtest.h>

#include "formats/machine_state.h"
#include "machine/settings.h"
#include "machine/tsystem.h"
#include "model/meter_figures.h"
#include "stub_board.h"
#include "test_support.h"

namespace {

TEST(MeterFigures, FromATableOfTotals) {
  struct Case {
    const char* name;
    int total_in, total_out, since_in, since_out, set_percent;
    bool show_totals, profit_loss, back_door;
    const char *in, *out, *percent, *drift, *label;
  };
  const Case cases[] = {
      {"nothing in", 0, 0, 0, 0, 80, true, false, false, "      0", "      0", "   0.00",
       "    0.00", "Drift"},
      {"on target", 1000, 800, 0, 0, 80, true, false, false, "   1000", "    800", "  80.00",
       "    0.00", "Drift"},
      {"profit and loss", 1000, 800, 0, 0, 80, true, true, false, "   1000", "    800", "  80.00",
       "  -20.00", "Profit/Loss"},
      {"integer division drops the half", 15, 0, 0, 0, 100, true, false, false, "     15",
       "      0", "   0.00", "    1.00", "Drift"},
      {"cash since start", 1000, 800, 50, 20, 0, false, false, false, "     50", "     20",
       "  40.00", "   -2.00", "Drift"},
      {"an open back door shows the totals", 1000, 800, 50, 20, 80, false, false, true, "   1000",
       "    800", "  80.00", "    0.00", "Drift"},
  };
  for (const auto& c : cases) {
    reset_settings();
    auto& t = settings.cash_totals;
    t.TotalIn = c.total_in;
    t.TotalOut = c.total_out;
    t.cash_in_since_start = c.since_in;
    t.cash_out_since_start = c.since_out;
    t.SetPercent = c.set_percent;
    t.VTP = 42;
    MeterFigures m = ComputeMeters(c.show_totals, c.profit_loss, c.back_door);
    EXPECT_EQ(m.total_in, c.in) << c.name;
    EXPECT_EQ(m.total_out, c.out) << c.name;
    EXPECT_EQ(m.percent, c.percent) << c.name;
    EXPECT_EQ(m.drift_text, c.drift) << c.name;
    EXPECT_EQ(m.label, c.label) << c.name;
    EXPECT_EQ(m.vtp, "      42") << c.name;
  }
  reset_settings();
}

// A board whose whole state is a few bytes; it never runs, so it parks at once.
class StateBoard final : public testing_support::StubBoard {
 public:
  explicit StateBoard(BoardHost& h, int32_t type = kSystemMPU4)
      : StubBoard(h, "g.gam", "/tmp", {}) {
    system_type = type;
  }
  std::vector<uint8_t> ram{1, 2, 3, 4, 5};
  int loads = 0;
  void SaveState(SnapshotWriter& out) override { out.bytes(ram.data(), ram.size()); }
  void LoadState(SnapshotReader& in) override {
    in.bytes(ram.data(), ram.size());
    ++loads;
  }
};

TEST(MachineState, SaveAndLoadAndRefuseForeignStates) {
  InlineExecutor ui;
  BoardHost host;
  host.ui = &ui;
  StateBoard board(host);
  board.run_state = run_states::kStop;
  auto state = SaveMachineState(board);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->bytes, board.ram);
  EXPECT_EQ(state->system_type, kSystemMPU4);
  EXPECT_EQ(board.run_state, run_states::kRun) << "a paused board runs after a snapshot";

  board.ram = {9, 9, 9, 9, 9};
  EXPECT_EQ(LoadMachineState(board, *state), "");
  EXPECT_EQ(board.ram, (std::vector<uint8_t>{1, 2, 3, 4, 5}));

  struct Case {
    const char* name;
    MachineState state;
  };
  const Case refused[] = {
      {"short", {kSystemMPU4, {1, 2}}},
      {"long", {kSystemMPU4, std::vector<uint8_t>(6, 7)}},
      {"another board", {kSystemMPU3, {5, 5, 5, 5, 5}}},
  };
  for (const auto& c : refused) {
    int loads = board.loads;
    EXPECT_NE(LoadMachineState(board, c.state), "") << c.name;
    EXPECT_EQ(board.loads, loads) << c.name;
    EXPECT_EQ(board.ram, (std::vector<uint8_t>{1, 2, 3, 4, 5})) << c.name;
  }
  EXPECT_NE(LoadMachineState(board, std::vector<uint8_t>{1, 2, 3}), "") << ".ste of another length";
  EXPECT_EQ(LoadMachineState(board, std::vector<uint8_t>{5, 4, 3, 2, 1}), "");
  EXPECT_EQ(board.ram, (std::vector<uint8_t>{5, 4, 3, 2, 1}));
}

TEST(MachineState, ABoardWithoutStateSaysSoInsteadOfTakingAnEmptyFile) {
  InlineExecutor ui;
  BoardHost host;
  host.ui = &ui;
  StateBoard board(host);
  board.ram.clear();
  auto state = SaveMachineState(board);
  ASSERT_TRUE(state);
  EXPECT_TRUE(state->bytes.empty());
  EXPECT_EQ(LoadMachineState(board, std::vector<uint8_t>{}), kNoBoardState);
  EXPECT_EQ(board.loads, 0);
}

TEST(MachineState, ScreenshotNames) {
  testing_support::TempDir dir;
  testing_support::write_bytes(dir / "reels1.bmp", {1});
  testing_support::write_bytes(dir / "reels2.bmp", {1});
  const std::string folder = dir.path().string();
  EXPECT_EQ(ScreenshotName("reels.gam", folder), "reels3.bmp");
  EXPECT_EQ(ScreenshotName("", folder), "screenshot1.bmp");
  EXPECT_EQ(ScreenshotName("reels", folder), "1.bmp") << "no dot: no base";
  EXPECT_EQ(ScreenshotName(".gam", folder), "1.bmp");
}

}  // namespace
