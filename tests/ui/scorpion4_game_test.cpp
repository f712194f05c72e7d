// ctest-labels: scorpion4 files
// The SCORPION4 test program played through the main window on the offscreen platform, started
// from a game file with its "System SCORPION4" line and a small layout.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "components/component.h"
#include "components/talpha.h"
#include "components/tcanvaspanel.h"
#include "components/tmanyshape.h"
#include "components/treel.h"
#include "components/tsevensegment.h"
#include "game_window.h"
#include "machine/settings.h"
#include "machine/tsystem.h"
#include "model/main_model.h"
#include "test_support.h"
#include "ui/layout_file.h"
#include "ui/main_files.h"
#include "ui/main_window.h"
#include "ui/settings_store.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::add_named;
using testing_support::find_named;
using testing_support::read_text;

// Supplies the board's time limit as the default for the waits in this test, which depend on a
// running machine.
bool pump_until(const std::function<bool()>& pred,
                std::chrono::milliseconds limit = testing_support::kBoardEventLimit) {
  return testing_support::pump_events_until(pred, limit);
}

// Lamp 16, reel 0, LED digit 0 and the display: what the program drives.
void write_layout(const fs::path& file) {
  register_layout_classes();
  TCanvasPanel panel;
  panel.SetBounds(0, 0, 400, 300);
  // The last argument is the number the component answers to on the board. The names must match
  // those the test passes to find_named.
  add_named<TLamp2>(panel, "TLamp2", "Lamp16", 10, 10, 30, 30, 16);
  auto* reel = add_named<TReel>(panel, "TReel", "Reel0", 60, 10, 100, 120, 0);
  reel->SetStops(16);
  reel->SetTotalSteps(96);
  // Called by hand after the stops and steps are set, since this reel is built in code. 96 steps
  // over 16 stops make 6 steps a stop.
  reel->Loaded();
  add_named<TSevenSegment>(panel, "TSevenSegment", "Digit0", 180, 10, 30, 48, 0);
  auto* alpha = add_named<TAlpha>(panel, "TAlpha", "Display", 10, 200, 272, 30, 0);
  QImage strip = alpha_font_strip();
  alpha->SetBitmap(&strip);
  WriteLayoutTo(file, panel);
}

// Fixture that writes a complete game into a temporary folder: the assembled ROMs, a layout and
// the game file naming them. The test then loads it into the window as a user's game would be.
class Scorpion4Game : public testing::Test {
 protected:
  void SetUp() override {
    // The skip leaves SetUp at once and the test body does not run, but TearDown still does, which
    // is why it checks for a board before stopping one.
    if (!testing_support::copy_built_fixture("TAVO_SCORPION4_FIXTURE_DIR",
                                             {"scorpion4_fixture.p1", "scorpion4_fixture.p2"},
                                             dir_.path()))
      GTEST_SKIP() << "the m68k assembler did not build the fixture";
    reset_settings();
    write_layout(dir_ / "s4.dat");
    // Reset again, so that nothing the building of the panel may have left in the settings reaches
    // the game.
    reset_settings();
    game_ = dir_ / "s4.gam";
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the game is read.
    std::ofstream(game_) << "System SCORPION4\nDelay 5000\nPlayed 0\nLayout s4.dat\n"
                            "ROM scorpion4_fixture.p1\nROM scorpion4_fixture.p2\n";
  }
  void TearDown() override {
    if (files().ActiveSystem()) stop();
  }
  MainFiles& files() { return window_.files(); }
  TCanvasPanel& panel() { return files().MainPanel(); }
  // The machine does not end within the StopMachine call, so events are pumped until no system is
  // active.
  void stop() {
    window_.model().StopMachine(kActionNewLayout);
    pump_until([&] { return files().ActiveSystem() == nullptr; });
  }

  // Declared before window_ and so destroyed after it: the folder outlives the window that uses
  // its files.
  testing_support::TempDir dir_;
  fs::path game_;
  TForm1 window_{std::make_unique<MemorySettingsStore>()};
};

TEST_F(Scorpion4Game, GameFileStartsTheBoardAndItDrivesTheLayout) {
  window_.show();
  ASSERT_NE(window_.rom_action(kSystemSCORPION4), nullptr);
  EXPECT_TRUE(window_.rom_action(kSystemSCORPION4)->isEnabled()) << "Load SCORPION4 ROM";
  ASSERT_NE(window_.sound_rom_action(kSystemSCORPION4), nullptr);
  EXPECT_TRUE(window_.sound_rom_action(kSystemSCORPION4)->isEnabled());

  testing_support::read_game(window_, game_.string());
  TSystem* board = files().ActiveSystem();
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(board->system_type, kSystemSCORPION4);

  auto* lamp = find_named<TLamp2>(panel(), "Lamp16");
  auto* reel = find_named<TReel>(panel(), "Reel0");
  auto* digit = find_named<TSevenSegment>(panel(), "Digit0");
  auto* alpha = find_named<TAlpha>(panel(), "Display");
  ASSERT_TRUE(lamp && reel && digit && alpha);
  // Taken before the waits, so the later comparison counts only drawing done since.
  const int draws = alpha->draws;
  EXPECT_TRUE(pump_until([&] { return lamp->GetState() == 1; }))
      << "lamp 16 lights; its state: " << lamp->GetState();
  // 0x3F sets bits 0 to 5, the six outer segments, and leaves the middle one dark: a 0.
  EXPECT_TRUE(pump_until([&] { return digit->GetValue() == 0x3F; }))
      << "LED digit 0 shows 0; it shows " << digit->GetValue();
  const int first = reel->Position();
  EXPECT_TRUE(pump_until([&] { return reel->Position() != first; }))
      << "the reel turns; it stands at " << reel->Position();
  EXPECT_GT(alpha->draws, draws) << "the display was written";
  // At a value of 5, one count of the meter is enough. The total is compared with >= because the
  // program runs on and may count again.
  settings.coin_values.InMeter[0] = 5;
  EXPECT_TRUE(pump_until([&] { return settings.cash_totals.TotalIn.load() >= 5; }))
      << "meter 0 counts; TotalIn " << settings.cash_totals.TotalIn.load();

  // The files below are read only once the board has ended. TearDown then finds no board to stop.
  stop();
  EXPECT_EQ(files().ActiveSystem(), nullptr);
  const auto ram = testing_support::read_bytes(dir_ / "s4.ram");
  ASSERT_EQ(ram.size(), 0x10000u);
  // The high byte comes first, so bytes 0 and 1 read as 1. The folder held no s4.ram beforehand,
  // which makes this the first boot.
  EXPECT_EQ(ram[0] << 8 | ram[1], 1) << "the program counted its boot in NV-RAM";
  const auto eeprom = testing_support::read_bytes(dir_ / "s4.eep");
  ASSERT_EQ(eeprom.size(), 256u);
  EXPECT_EQ(eeprom[0x10], 1) << "the EEPROM byte the program wrote";
}

}  // namespace
