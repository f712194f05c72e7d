// ctest-labels: impact files
// The IMPACT test program played through the main window on the offscreen platform, started
// from a game file with its "System IMPACT" line and a small layout.
#include <gtest/gtest.h>

#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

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

bool pump_until(const std::function<bool()>& pred,
                std::chrono::milliseconds limit = testing_support::kBoardEventLimit) {
  // Gives the tests one default limit, kBoardEventLimit, for whatever the board has to bring about
  // by running.
  return testing_support::pump_events_until(pred, limit);
}

// Lamp 0, reel 0, LED digit 0 and the display: what the program drives.
void write_layout(const fs::path& file) {
  register_layout_classes();
  TCanvasPanel panel;
  panel.SetBounds(0, 0, 400, 300);
  auto* lamp = add_named<TLamp2>(panel, "TLamp2", "Lamp0", 10, 10, 30, 30);
  lamp->Tag = 0;
  auto* reel = add_named<TReel>(panel, "TReel", "Reel0", 60, 10, 100, 120);
  reel->Tag = 0;
  // 16 stops over 96 steps make 6 steps to a stop.
  reel->SetStops(16);
  reel->SetTotalSteps(96);
  reel->Loaded();
  auto* digit = add_named<TSevenSegment>(panel, "TSevenSegment", "Digit0", 180, 10, 30, 48);
  digit->Tag = 0;
  auto* alpha = add_named<TAlpha>(panel, "TAlpha", "Display", 10, 200, 272, 30);
  QImage strip = alpha_font_strip();
  alpha->SetBitmap(&strip);
  alpha->Tag = 0;
  WriteLayoutTo(file, panel);
}

// Each test gets a directory with the two ROM halves, a layout and a game file naming them, and a
// window that has not read the game yet. The test reads it; the fixture stops whatever still runs.
class ImpactGame : public testing::Test {
 protected:
  void SetUp() override {
    // Comes first, so that without the built ROMs nothing else is prepared and the test is
    // skipped, not failed.
    if (!testing_support::copy_built_fixture(
            "TAVO_IMPACT_FIXTURE_DIR", {"impact_fixture.p1", "impact_fixture.p2"}, dir_.path()))
      GTEST_SKIP() << "the m68k assembler did not build the fixture";
    reset_settings();
    write_layout(dir_ / "impact.dat");
    reset_settings();
    game_ = dir_ / "impact.gam";
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before a test reads it.
    std::ofstream(game_) << "System IMPACT\nDIP 1 00000000\nDelay 5000\nPlayed 0\n"
                            "Layout impact.dat\nROM impact_fixture.p1\nROM impact_fixture.p2\n";
  }
  void TearDown() override {
    // googletest runs TearDown after a skipped SetUp and after a failed ASSERT too, so there may
    // be no board, or one the test did not get to stop.
    if (files().ActiveSystem()) stop();
  }
  MainFiles& files() { return window_.files(); }
  TCanvasPanel& panel() { return files().MainPanel(); }
  void stop() {
    window_.model().StopMachine(kActionNewLayout);
    // StopMachine alone does not end the wait: the system is gone once the events that follow have
    // been handled.
    pump_until([&] { return files().ActiveSystem() == nullptr; });
  }

  // Members are destroyed in reverse order: the window goes first, while the directory its game
  // came from is still there.
  testing_support::TempDir dir_;
  fs::path game_;
  TForm1 window_{std::make_unique<MemorySettingsStore>()};
};

TEST_F(ImpactGame, GameFileStartsTheBoardAndItDrivesTheLayout) {
  window_.show();
  testing_support::read_game(window_, game_.string());
  TSystem* board = files().ActiveSystem();
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(board->system_type, kSystemIMPACT);

  // These are the controls made from the layout file, not the ones write_layout built, whose panel
  // is long gone.
  auto* lamp = find_named<TLamp2>(panel(), "Lamp0");
  auto* reel = find_named<TReel>(panel(), "Reel0");
  auto* digit = find_named<TSevenSegment>(panel(), "Digit0");
  ASSERT_TRUE(lamp && reel && digit);
  EXPECT_TRUE(pump_until([&] { return lamp->GetState() == 1; }))
      << "lamp 0 lights; its state: " << lamp->GetState();
  // 0x3F has the six low bits set, the ring of segments that reads as 0; the middle bar's bit,
  // 0x40, is clear.
  EXPECT_TRUE(pump_until([&] { return digit->GetValue() == 0x3F; }))
      << "LED digit 0 shows 0; it shows " << digit->GetValue();
  // The reel may already be turning, so the check is for a change from where it stands now, not
  // for a given position.
  const int first = reel->Position();
  EXPECT_TRUE(pump_until([&] { return reel->Position() != first; }))
      << "the reel turns; it stands at " << reel->Position();
  // Meter 0 is given the value 5, and the total must then reach 5. The test is for at least 5, as
  // the program may count again before the total is looked at.
  settings.coin_values.InMeter[0] = 5;
  EXPECT_TRUE(pump_until([&] { return settings.cash_totals.TotalIn.load() >= 5; }))
      << "meter 0 counts; TotalIn " << settings.cash_totals.TotalIn.load();

  // The game file and the NV-RAM file are read after the stop, when the board no longer runs.
  stop();
  EXPECT_EQ(files().ActiveSystem(), nullptr);
  EXPECT_NE(read_text(game_).find("Played 1\n"), std::string::npos) << read_text(game_);
  const auto ram = testing_support::read_bytes(dir_ / "impact.ram");
  // Asserted, not expected: the next line indexes the bytes. The counter is a 16-bit word with its
  // high byte first, as the 68000 stores it, so a first boot reads 0x00, 0x01.
  ASSERT_EQ(ram.size(), 0x4000u);
  EXPECT_EQ(ram[0] << 8 | ram[1], 1) << "the program counted its boot in NV-RAM";
}

}  // namespace
