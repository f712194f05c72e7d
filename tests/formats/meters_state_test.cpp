// ctest-labels: files ui
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "formats/machine_state.h"
#include "machine/settings.h"
#include "machine/tsystem.h"
#include "model/meter_figures.h"
#include "platform/file_util.h"
#include "platform/own_files.h"
#include "stub_board.h"
#include "test_support.h"

namespace {

// Covers three things around a running machine: the cash figures shown to the user, saving and
// loading a board's state, and the file names given to screenshots. The figures are computed from
// the global cash totals and compared as padded text. The state tests use a small stub board whose
// bytes and load count reveal whether a refused state touched it. The screenshot test works on
// real folders through a folder descriptor, with a file or link already holding some of the names.
TEST(MeterFigures, FromATableOfTotals) {
  struct Case {
    const char* name;
    int total_in, total_out, since_in, since_out, set_percent;
    bool show_totals, profit_loss, back_door;
    // Padding is part of the expected text: amounts and percent are 7 characters wide, drift and
    // the VTP figure 8.
    const char *in, *out, *percent, *drift, *label;
  };
  // The drift rows follow (in * set percent / 100 - out) / 10 in whole numbers: 15 in at 100
  // percent with nothing out is 15 / 10 = 1, and 50 in at 0 percent with 20 out is -2. With
  // nothing in, percent shows 0.00 instead of dividing by zero.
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
  // The totals are global, so the last row must not stay behind for the next test.
  reset_settings();
}

// A board whose whole state is a few bytes; it never runs, so it parks at once.
class StateBoard final : public testing_support::StubBoard {
 public:
  explicit StateBoard(BoardHost& h, int32_t type = kSystemMPU4)
      : StubBoard(h, "g.gam", "/tmp", {}) {
    system_type = type;
  }
  // These five bytes are the whole state, so their count is the length a loaded state has to
  // match.
  std::vector<uint8_t> ram{1, 2, 3, 4, 5};
  // Counts calls that reached the board, so a test can tell a state refused beforehand from one
  // that was loaded.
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

  // Different bytes, so that the comparison after the load proves the snapshot was written back.
  board.ram = {9, 9, 9, 9, 9};
  EXPECT_EQ(LoadMachineState(board, *state), "");
  EXPECT_EQ(board.ram, (std::vector<uint8_t>{1, 2, 3, 4, 5}));

  struct Case {
    const char* name;
    MachineState state;
  };
  // The third state has the right length of five bytes, so the board type alone must cause its
  // refusal.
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
  // A bare byte vector carries no board type, so this overload has the length to go by: 3 bytes
  // are refused and 5 are loaded.
  EXPECT_NE(LoadMachineState(board, std::vector<uint8_t>{1, 2, 3}), "") << ".ste of another length";
  EXPECT_EQ(LoadMachineState(board, std::vector<uint8_t>{5, 4, 3, 2, 1}), "");
  EXPECT_EQ(board.ram, (std::vector<uint8_t>{5, 4, 3, 2, 1}));
}

TEST(MachineState, ABoardWithoutStateSaysSoInsteadOfTakingAnEmptyFile) {
  InlineExecutor ui;
  BoardHost host;
  host.ui = &ui;
  StateBoard board(host);
  // With no state bytes an empty file would have the matching length 0; the load must still report
  // kNoBoardState and leave the board alone.
  board.ram.clear();
  auto state = SaveMachineState(board);
  ASSERT_TRUE(state);
  EXPECT_TRUE(state->bytes.empty());
  EXPECT_EQ(LoadMachineState(board, std::vector<uint8_t>{}), kNoBoardState);
  EXPECT_EQ(board.loads, 0);
}

// Each screenshot takes the next number nothing stands at, seen through the folder however long
// its name: an earlier picture, a dangling link and the folder's path length leave it alone.
TEST(MachineState, ScreenshotsTakeTheNextNameNothingStandsAt) {
  namespace fs = std::filesystem;
  testing_support::TempDir dir;
  fs::path deep = dir.path();
  while (deep.string().size() + 202 < 4081) deep /= std::string(200, 'd');
  // The loop adds 201 bytes a step and stops while at least 1 and at most 201 remain for this last
  // component, which brings the path to exactly 4081 bytes. That leaves little room below the
  // usual 4096-byte path limit on Linux.
  deep /= std::string(4081 - deep.string().size() - 1, 'e');
  fs::create_directories(deep);
  struct Case {
    const char* name;
    fs::path folder;
    std::string game, base;
    std::vector<std::string> expected;
  } cases[] = {
      {"a game", dir / "plain", "reels.gam", "reels", {"reels3.bmp", "reels4.bmp", "reels5.bmp"}},
      {"no game",
       dir / "none",
       "",
       "screenshot",
       {"screenshot1.bmp", "screenshot3.bmp", "screenshot4.bmp"}},
      {"a name without a dot", dir / "nodot", "reels", "", {"1.bmp", "3.bmp", "4.bmp"}},
      {"a folder of 4081 bytes",
       deep,
       "reels.gam",
       "reels",
       {"reels3.bmp", "reels4.bmp", "reels5.bmp"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(c.folder);
    // Names are resolved relative to this descriptor, so the length of the folder's own path does
    // not count against the path limit.
    const FileDescriptor folder(open_folder(c.folder));
    ASSERT_GE(folder.get(), 0);
    // What stands there already: two pictures, or one and a dangling link.
    const std::string& base = c.base;
    // The link holds number 2 although its target does not exist. A check that follows links would
    // take the name for free.
    ASSERT_EQ(::symlinkat("gone.bmp", folder.get(), (base + "2.bmp").c_str()), 0);
    // With number 1 taken as well, these rows start at 3; the others use 1 and then jump over the
    // link to 3.
    if (c.game == "reels.gam") {
      const int fd = ::openat(folder.get(), "reels1.bmp", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      ASSERT_GE(fd, 0);
      ::close(fd);
    }
    std::vector<std::string> written;
    for (int shot = 0; shot < 3; ++shot) {
      std::string why;
      const auto name = own_files::write_new(
          folder.get(), ScreenshotNames(c.game),
          [shot](const std::string&) { return std::to_string(shot); }, why);
      // On failure the reason goes into the list in place of a name, so the comparison below
      // prints it.
      written.push_back(name.value_or("none: " + why));
    }
    EXPECT_EQ(written, c.expected);
    struct stat st {};
    // Without the no-follow flag the call would look for the missing target and fail even though
    // the link is still there.
    EXPECT_EQ(::fstatat(folder.get(), (base + "2.bmp").c_str(), &st, AT_SYMLINK_NOFOLLOW), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays";
    EXPECT_NE(::fstatat(folder.get(), "gone.bmp", &st, AT_SYMLINK_NOFOLLOW), 0)
        << "nothing is written through it";
  }
}

}  // namespace
