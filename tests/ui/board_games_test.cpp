// ctest-labels: files m1a scorpion2 dotmatrix space mps2 system80
// ctest-fixture-cases: BoardGames.M1a*:BoardGames.Scorpion2*:BoardGames.Space*
// The M1A, SCORPION2 (with its dot-matrix board), spACE, MPS2 and SYSTEM80 fixture programs
// started through the main window on the offscreen platform from their game files, SYSTEM80
// also from its ROM menu command.
// The board headers come before Qt's, whose keyword macros clash with their field names.
// clang-format off
#include "boards/mps2/tmps2.h"
#include "boards/system80/tsys80.h"
// clang-format on
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimer>
#include <chrono>
#include <functional>
#include <string>

#include "board_fixture.h"
#include "components/tcanvaspanel.h"
#include "components/tmanyshape.h"
#include "components/treel.h"
#include "components/tsevensegment.h"
#include "game_window.h"
#include "machine/settings.h"
#include "machine/tsystem.h"
#include "model/main_model.h"
#include "platform/file_util.h"
#include "platform/qt/qt_executor.h"
#include "test_support.h"
#include "tms99xx_fixtures.h"
#include "ui/debugger/tdebugform.h"
#include "ui/demo_layout.h"
#include "ui/layout_file.h"
#include "ui/main_files.h"
#include "ui/main_window.h"
#include "ui/settings_store.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
namespace fx = tms99xx_fixtures;

bool pump_until(const std::function<bool()>& pred,
                std::chrono::milliseconds limit = testing_support::kBoardEventLimit) {
  return testing_support::pump_events_until(pred, limit);
}

// Each test writes its ROM images into a temporary folder, starts a game through the main window
// and then pumps events until the board's memory or the layout shows the expected effect.
class BoardGames : public testing::Test {
 protected:
  void SetUp() override { window_.show(); }
  // Waits for the main board and the dot-matrix board to be gone, so neither is still running when
  // the window and the folder are destroyed. A test that was skipped or never started a board has
  // nothing to stop.
  void TearDown() override {
    if (files().ActiveSystem()) {
      window_.model().StopMachine(kActionNewLayout);
      pump_until([&] {
        return files().ActiveSystem() == nullptr && window_.model().ActiveDotmatrix == nullptr;
      });
    }
  }
  MainFiles& files() { return window_.files(); }
  void write(const std::string& name, const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(write_file_replacing(dir_ / name, bytes.data(), bytes.size()), "");
  }
  // A game needs a layout to start; the demonstration layout serves. What `configure` sets
  // (the IO port map, the hopper choice) goes into the layout and comes back with the game.
  void start(const std::string& text, const std::function<void()>& configure = {}) {
    // The first reset gives configure a clean start; the second, after the layout is written,
    // wipes what it set, so the board can get those values only by loading the layout.
    reset_settings();
    {
      TCanvasPanel panel;
      BuildDemoLayout(panel);
      if (configure) configure();
      WriteLayoutTo(dir_ / "board.dat", panel);
    }
    reset_settings();
    const fs::path game = dir_ / "game.gam";
    ASSERT_EQ(write_file_replacing(game, text.data(), text.size()), "");
    testing_support::read_game(window_, game.string());
  }
  // Through the debugger's side-effect-free read, as the board runs.
  static int ram_word(TSystem* board, uint16_t a) {
    // The high byte comes first: 0x12 at a and 0x34 at a + 1 give 0x1234. The bytes are read
    // separately, so a running board can change the word between the two reads; parked_word rules
    // that out.
    return board->ReadMemory(a) << 8 | board->ReadMemory(a + 1u);
  }

  TCanvasPanel& panel() { return files().MainPanel(); }
  template <class T>
  T* find(const std::string& name) {
    // The layout's components are looked up by name; the result is null when the name is missing
    // or belongs to another type.
    for (const auto& c : panel().Components())
      if (c->Name == name) return dynamic_cast<T*>(c.get());
    return nullptr;
  }

  // A word of RAM that the board writes as it runs, read while it is parked. It runs a few
  // passes first: parked back to back, it would hardly run at all.
  static int parked_word(TSystem* board, uint16_t a) {
    // The predicate never holds, so this pumps events for the full 50 ms.
    pump_until([] { return false; }, 50ms);
    // Stays -1 if the board cannot be parked in time. That value fails the waits that use it: it
    // is not above 2 or 10, and -1 >> 8 is still -1, not 0xFF.
    int v = -1;
    board->WithBoardParked([&] { v = ram_word(board, a); }, run_states::kRun,
                           testing_support::kParkLimit);
    return v;
  }

  // Declared before the window, so it is destroyed after it: the folder still exists while the
  // window shuts down.
  testing_support::TempDir dir_;
  TForm1 window_{std::make_unique<MemorySettingsStore>()};
};

TEST_F(BoardGames, M1aRunsItsFixture) {
  const auto image = assembled_fixture("m1a_fixture");
  // An empty image means the fixture was not assembled, so the test is skipped rather than failed.
  if (image.empty()) GTEST_SKIP() << "fixtures not assembled (no asm80)";
  write("m1a.bin", image);
  start("System M1AB\nLayout board.dat\nDelay 5000\nROM m1a.bin\n");
  TSystem* board = files().ActiveSystem();
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(board->system_type, kSystemM1A) << "a game file naming M1AB starts the M1A";
  EXPECT_TRUE(pump_until([&] { return ram_word(board, 0x0018) > 200; }))
      << "reel patterns written: " << ram_word(board, 0x0018);
  EXPECT_TRUE(pump_until([&] { return ram_word(board, 0x0012) > 2; }))
      << "NMIs taken: " << ram_word(board, 0x0012);
}

TEST_F(BoardGames, Scorpion2StartsItsDotmatrixBoardAndFeedsIt) {
  const auto main_image = assembled_fixture("scorpion2_fixture");
  const auto dm_image = assembled_fixture("dotmatrix_fixture");
  if (main_image.empty() || dm_image.empty()) GTEST_SKIP() << "fixtures not assembled";
  // Only the main program goes through scramble_scorpion2; the dot-matrix image is written just as
  // it was assembled.
  write("s2.bin", scramble_scorpion2(main_image));
  write("dm.bin", dm_image);
  start(
      "System SCORPION2\nLayout board.dat\nDelay 5000\nDMDelay 5000\nDOTROM dm.bin\nROM s2.bin\n");
  TSystem* board = files().ActiveSystem();
  // The second board is a TSystem of its own, kept by the model and not returned by
  // ActiveSystem(). Each end of the link is therefore checked in the memory of the board that owns
  // it.
  TSystem* dm = window_.model().ActiveDotmatrix;
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(board->system_type, kSystemSCORPION2);
  ASSERT_NE(dm, nullptr) << "the DOTROM line starts the dot-matrix board";
  EXPECT_EQ(dm->system_type, kSystemDotmatrix);
  EXPECT_TRUE(pump_until([&] { return ram_word(dm, 0x0002) >= 14; }))
      << "the display bytes reached the dot-matrix board: " << ram_word(dm, 0x0002);
  // The mask picks out bit 6 of the status byte, so the other bits may have any value.
  EXPECT_TRUE(pump_until([&] { return (board->ReadMemory(0x0019) & 0x40) != 0; }))
      << "it reports ready; its status " << board->ReadMemory(0x0019);
  EXPECT_TRUE(pump_until([&] { return ram_word(board, 0x0012) > 100; }))
      << "timer IRQs taken: " << ram_word(board, 0x0012);
}

TEST_F(BoardGames, SpaceStartsFromItsSystemLine) {
  const auto image = assembled_fixture("space_fixture");
  if (image.empty()) GTEST_SKIP() << "fixtures not assembled";
  write("space.bin", image);
  start("System spACE\nLayout board.dat\nDelay 5000\nROM space.bin\n");
  TSystem* board = files().ActiveSystem();
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(board->system_type, kSystemSPACE);
  EXPECT_TRUE(pump_until([&] { return ram_word(board, 0x0100) > 1000; }))
      << "the main loop counts: " << ram_word(board, 0x0100);
  // Read once without waiting: it relies on the program having stored this byte before its main
  // loop counted past 1000.
  EXPECT_EQ(board->ReadMemory(0x0104), 0x3C);
}

TEST_F(BoardGames, Mps2TurnsItsReelThroughTheSerialLink) {
  write("mps2.bin", fx::mps2::rom());
  // The option is set through configure so that it is saved in the layout; set directly, it would
  // be lost in the resets of start().
  start("System MPS2\nLayout board.dat\nDelay 5000\nROM mps2.bin\n",
        [] { settings.board_options.hopper_input_bits = 0; });  // the board drives its hopper
  // The cast both proves the board's type and gives access to its hopper, which TSystem does not
  // offer here.
  auto* board = dynamic_cast<TMPS2*>(files().ActiveSystem());
  ASSERT_NE(board, nullptr) << "a game file naming MPS2 starts it";
  EXPECT_EQ(board->system_type, kSystemMPS2);
  auto* reel = find<TReel>("Reel0");
  ASSERT_NE(reel, nullptr);
  const int first = reel->Position();
  EXPECT_TRUE(pump_until([&] { return reel->Position() != first; }))
      << "the reel turns; it stands at " << reel->Position();
  EXPECT_TRUE(pump_until([&] { return settings.cash_totals.TotalIn.load() > 0; }))
      << "meter 0 counts; TotalIn " << settings.cash_totals.TotalIn.load();
  // The switch byte is the high half of the word: 0xFF00 >> 8 is 0xFF, whatever the low byte
  // holds.
  EXPECT_TRUE(pump_until([&] { return parked_word(board, fx::mps2::kSwitchCopy) >> 8 == 0xFF; }))
      << "the switch byte was read: " << parked_word(board, fx::mps2::kSwitchCopy);
  // The lamps and the digit, written once, have faded by now; the motor runs on.
  bool hopper = false;
  // Asserts that the parking itself worked; otherwise hopper would keep its false and look like a
  // stopped motor.
  ASSERT_TRUE(board->WithBoardParked([&] { hopper = board->board.hopper.running != 0; },
                                     run_states::kRun, testing_support::kParkLimit));
  EXPECT_TRUE(hopper) << "the hopper motor runs";
}

TEST_F(BoardGames, System80DrivesLampDigitReelsAndTimersThroughItsIoMap) {
  write("sys80.bin", fx::sys80::rom());
  start("System SYSTEM80\nLayout board.dat\nDelay 5000\nROM sys80.bin\n", [] {
    // Gives each port of the fixture its type and value. The map is saved with the layout and
    // comes back when the game is read.
    for (const auto& e : fx::sys80::io_map_entries()) settings.io_map[e.port] = {e.type, e.value};
  });
  auto* board = dynamic_cast<TSYS80*>(files().ActiveSystem());
  ASSERT_NE(board, nullptr) << "a game file naming SYSTEM80 starts it";
  EXPECT_EQ(board->system_type, kSystemSYSTEM80);
  auto* lamp = find<TLamp2>("Ring0");
  auto* reel = find<TReel>("Reel0");
  auto* digit = find<TSevenSegment>("Spins0");
  ASSERT_TRUE(lamp && reel && digit);
  EXPECT_TRUE(pump_until([&] { return lamp->GetState() == 1; }))
      << "lamp 16 lights; its state: " << lamp->GetState();
  // The display holds a segment pattern, so it is compared with the table's entry for 5 and not
  // with the number.
  EXPECT_TRUE(pump_until([&] { return digit->GetValue() == led::kBcd[5]; }))
      << "digit 4 shows 5; it shows " << digit->GetValue();
  const int first = reel->Position();
  EXPECT_TRUE(pump_until([&] { return reel->Position() != first; }))
      << "the reel turns; it stands at " << reel->Position();
  EXPECT_TRUE(pump_until([&] { return settings.cash_totals.TotalIn.load() > 0; }))
      << "the meter port counts; TotalIn " << settings.cash_totals.TotalIn.load();
  // Waits for the timer B count first, so that the comparison below does not pass merely because B
  // has not started.
  EXPECT_TRUE(pump_until([&] { return parked_word(board, fx::sys80::kTimerBCount) > 2; }))
      << "timer B interrupts taken: " << parked_word(board, fx::sys80::kTimerBCount);
  // Each call lets the board run another 50 ms before it reads, so the counts are not from the
  // same moment. The check holds only if timer A is ahead by more than that difference.
  EXPECT_GT(parked_word(board, fx::sys80::kTimerACount),
            parked_word(board, fx::sys80::kTimerBCount));
}

TEST_F(BoardGames, System80StartsFromItsRomMenu) {
  write("sys80.bin", fx::sys80::rom());
  reset_settings();
  window_.model().BrowseDir = dir_.path().string();
  // Its memory is written beside the ROM as it stops; a folder that is not there would be told.
  window_.model().GameDir = dir_.path().string();
  const std::string rom = (dir_ / "sys80.bin").string();
  // Queued before the action is triggered, because trigger() does not return while the modal file
  // dialog is open; the timer fires inside the dialog's own event loop. If no QFileDialog is the
  // active modal widget by then, nothing is chosen.
  QTimer::singleShot(0, [&] {
    if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
      d->selectFile(QString::fromStdString(rom));
      // Called by name because accept is a protected slot of QFileDialog; the direct connection
      // closes the dialog at once.
      QMetaObject::invokeMethod(d, "accept", Qt::DirectConnection);
    }
  });
  QAction* a = window_.rom_action(kSystemSYSTEM80);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->text(), "Load SYSTEM80 ROM");
  ASSERT_TRUE(a->isEnabled());
  a->trigger();
  TSystem* board = files().ActiveSystem();
  // The assignment inside the predicate is intended: it keeps the pointer that ended the wait for
  // the checks that follow.
  ASSERT_TRUE(pump_until([&] { return (board = files().ActiveSystem()) != nullptr; }));
  EXPECT_EQ(board->system_type, kSystemSYSTEM80);
  EXPECT_TRUE(pump_until([&] { return parked_word(board, fx::sys80::kTimerACount) > 10; }))
      << "it runs; timer A count " << parked_word(board, fx::sys80::kTimerACount);
}

// Builds the boards directly, without a window or game file, and hands them the debugger form
// through the host. One form serves both boards in turn, so the page has to change with the board.
TEST(Tms99xxDebugger, BothBoardsShowTheNineNineNineFivePage) {
  QtExecutor ui;
  TDebugForm form;
  BoardHost host;
  host.ui = &ui;
  host.debugger_main = &form;
  {
    TSYS80 board(host, "game.gam", "/nonexistent", {}, false);
    // The processor keeps its registers in memory from the workspace pointer on, two bytes each.
    // With 0x3800, R1 is at 0x3802 and 0x3803, so typing BEEF must put 0xBE in the first and 0xEF
    // in the second.
    board.board.set_wp(0x3800);
    EXPECT_EQ(form.Registers->tabText(form.Registers->currentIndex()), "9995/80");
    auto* r1 = form.findChild<QLineEdit*>("TMS9995_R1");
    ASSERT_NE(r1, nullptr);
    r1->setText("BEEF");
    EXPECT_EQ(board.board.memory[0x3802] << 8 | board.board.memory[0x3803], 0xBEEF);
    board.board.set_status(0x00A5);
    // The status was changed on the board and not in the form, so the view is refreshed before the
    // field is read. 0xA5 is 10100101 in binary.
    form.UpdateView();
    EXPECT_EQ(form.findChild<QLineEdit*>("ST")->text(), "10100101");
    EXPECT_TRUE(form.findChild<QLineEdit*>("ST")->isReadOnly());
    EXPECT_EQ(form.findChild<QLineEdit*>("DuartTimer1"), nullptr) << "MPS2 only";
    // The form outlives the board, which is destroyed at the end of this block, so it has to let
    // go of it first.
    form.Detach();
  }
  {
    TMPS2 board(host, "game.gam", "/nonexistent", {}, false);
    EXPECT_EQ(form.Registers->tabText(form.Registers->currentIndex()), "9995/80");
    // DuartTimer1, absent with the first board, must now be there along with the fields of the
    // shared processor page.
    for (const char* name : {"TMS9995_PC", "Dec", "DuartTimer1", "Count2", "Pending2"})
      EXPECT_NE(form.findChild<QLineEdit*>(name), nullptr) << name;
    form.Detach();
  }
}

}  // namespace
