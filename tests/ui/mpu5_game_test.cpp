// ctest-labels: mpu5 files
// The MPU5 test program played through the main window on the offscreen platform, started
// from a game file with its "System MPU5" line and a small layout.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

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
using testing_support::pump_events_until;
using testing_support::read_text;

// Lamp 0, reel 0, LED digit 0, display 0 on the DUART and display 1 on the serial link.
void write_layout(const fs::path& file) {
  register_layout_classes();
  TCanvasPanel panel;
  panel.SetBounds(0, 0, 400, 300);
  auto* lamp = add_named<TLamp2>(panel, "TLamp2", "Lamp0", 10, 10, 30, 30);
  lamp->Tag = 0;
  auto* reel = add_named<TReel>(panel, "TReel", "Reel0", 60, 10, 100, 120);
  reel->Tag = 0;
  // 96 steps over 16 stops make 6 steps to a stop.
  reel->SetStops(16);
  reel->SetTotalSteps(96);
  reel->Loaded();
  auto* digit = add_named<TSevenSegment>(panel, "TSevenSegment", "Digit0", 180, 10, 30, 48);
  digit->Tag = 0;
  QImage strip = alpha_font_strip();
  // Display0 stands at top 200 and Display1 at 240, each with its own number as Tag.
  for (int n = 0; n < 2; ++n) {
    auto* alpha = add_named<TAlpha>(panel, "TAlpha", "Display" + std::to_string(n), 10,
                                    200 + 40 * n, 272, 30);
    alpha->SetBitmap(&strip);
    alpha->Tag = n;
  }
  WriteLayoutTo(file, panel);
}

// SetUp lays out a game folder with the program, layout and game file; the test reads that game
// into the window, and TearDown stops a board still running.
class Mpu5Game : public testing::Test {
 protected:
  void SetUp() override {
    // A skip here leaves out the test body, but TearDown still runs, with no board to stop.
    if (!testing_support::copy_built_fixture("TAVO_MPU5_FIXTURE_DIR", {"mpu5_fixture.p1"},
                                             dir_.path()))
      GTEST_SKIP() << "the m68k assembler did not build the fixture";
    reset_settings();
    write_layout(dir_ / "mpu5.dat");
    // Reset again, so that nothing the building of the layout changed in the shared settings
    // reaches the game.
    reset_settings();
    game_ = dir_ / "mpu5.gam";
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // test reads it. Played starts at 0 for the later check of 1.
    std::ofstream(game_) << "System MPU5\nDIP 1 00000000\nDelay 5000\nPlayed 0\n"
                            "Layout mpu5.dat\nROM mpu5_fixture.p1\n";
  }
  void TearDown() override {
    // A failed ASSERT leaves the test before its own stop; the board is then stopped here, while
    // the window and folder still exist.
    if (files().ActiveSystem()) stop();
  }
  MainFiles& files() { return window_.files(); }
  TCanvasPanel& panel() { return files().MainPanel(); }
  // Events are pumped until no system is active. The wait's result is dropped, so a caller that
  // depends on the stop checks ActiveSystem itself.
  void stop() {
    window_.model().StopMachine(kActionNewLayout);
    pump_events_until([&] { return files().ActiveSystem() == nullptr; });
  }

  // Declared before the window, so the folder is removed only after the window has gone.
  testing_support::TempDir dir_;
  fs::path game_;
  TForm1 window_{std::make_unique<MemorySettingsStore>()};
};

TEST_F(Mpu5Game, GameFileStartsTheBoardAndItDrivesTheLayout) {
  window_.show();
  testing_support::read_game(window_, game_.string());
  TSystem* board = files().ActiveSystem();
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(board->system_type, kSystemMPU5);

  auto* lamp = find_named<TLamp2>(panel(), "Lamp0");
  auto* reel = find_named<TReel>(panel(), "Reel0");
  auto* digit = find_named<TSevenSegment>(panel(), "Digit0");
  auto* display0 = find_named<TAlpha>(panel(), "Display0");
  auto* display1 = find_named<TAlpha>(panel(), "Display1");
  // The waits below dereference these pointers, so a component missing from the loaded layout ends
  // the test here.
  ASSERT_TRUE(lamp && reel && digit && display0 && display1);
  EXPECT_TRUE(pump_events_until([&] { return lamp->GetState() == 1; }))
      << "lamp 0 lights; its state: " << lamp->GetState();
  // With segment a in bit 0, 0x6D lights a, c, d, f and g, which form a 5.
  EXPECT_TRUE(pump_events_until([&] { return digit->GetValue() == 0x6D; }))
      << "LED digit 0 shows 5; it shows " << digit->GetValue();
  EXPECT_TRUE(pump_events_until([&] { return display0->Intensity() == 20; }))
      << "display 0 written; intensity " << display0->Intensity();
  EXPECT_TRUE(pump_events_until([&] { return display1->draws > 0; })) << "display 1 over the link";
  // The reel may already be turning, so the test asks for a change from wherever it stands now,
  // not for a fixed position.
  const int first = reel->Position();
  EXPECT_TRUE(pump_events_until([&] { return reel->Position() != first; }))
      << "reel unit A turns it; it stands at " << reel->Position();
  settings.coin_values.InMeter[0] = 5;
  EXPECT_TRUE(pump_events_until([&] { return settings.cash_totals.TotalIn.load() >= 5; }))
      << "meter 0 counts; TotalIn " << settings.cash_totals.TotalIn.load();

  // The play count and the RAM file are checked after the stop.
  stop();
  EXPECT_EQ(files().ActiveSystem(), nullptr);
  EXPECT_NE(read_text(game_).find("Played 1\n"), std::string::npos) << read_text(game_);
  const auto ram = testing_support::read_bytes(dir_ / "mpu5.ram");
  ASSERT_EQ(ram.size(), 0x10000u);
  // The count is read high byte first: bytes 0 and 1 give 1. The size check above keeps both
  // indexes in range.
  EXPECT_EQ(ram[0] << 8 | ram[1], 1) << "the program counted its boot in NV-RAM";
  EXPECT_TRUE(fs::exists(dir_ / "rom.hex")) << "the image, written into the game folder";
}

}  // namespace
