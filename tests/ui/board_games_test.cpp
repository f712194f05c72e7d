// ctest-labels: files m1a scorpion2 dotmatrix space
// The M1A, SCORPION2 (with its dot-matrix board) and spACE fixture programs started through
// the main window on the offscreen platform from their game files.
#include <gtest/gtest.h>

#include <QApplication>
#include <chrono>
#include <functional>
#include <string>

#include "board_fixture.h"
#include "components/tcanvaspanel.h"
#include "machine/settings.h"
#include "machine/tsystem.h"
#include "model/main_model.h"
#include "platform/file_util.h"
#include "test_support.h"
#include "ui/demo_layout.h"
#include "ui/layout_file.h"
#include "ui/main_files.h"
#include "ui/main_window.h"
#include "ui/settings_store.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool pump_until(const std::function<bool()>& pred, std::chrono::milliseconds limit = 20s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > until) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

class BoardGames : public testing::Test {
 protected:
  void SetUp() override { window_.show(); }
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
  // A game needs a layout to start; the demonstration layout serves.
  void start(const std::string& text) {
    reset_settings();
    {
      TCanvasPanel panel;
      BuildDemoLayout(panel);
      WriteLayoutTo(dir_ / "board.dat", panel);
    }
    reset_settings();
    const fs::path game = dir_ / "game.gam";
    ASSERT_EQ(write_file_replacing(game, text.data(), text.size()), "");
    files().ReadGameFile(game.string());
  }
  // Through the debugger's side-effect-free read, as the board runs.
  static int ram_word(TSystem* board, uint16_t a) {
    return board->ReadMemory(a) << 8 | board->ReadMemory(a + 1u);
  }

  testing_support::TempDir dir_;
  TForm1 window_{std::make_unique<MemorySettingsStore>()};
};

TEST_F(BoardGames, M1aRunsItsFixture) {
  const auto image = assembled_fixture("m1a_fixture");
  if (image.empty()) GTEST_SKIP() << "fixtures not assembled (no asm80)";
  write("m1a.bin", image);
  start("System M1AB\nLayout board.dat\nDelay 5000\nROM m1a.bin\n");
  TSystem* board = files().ActiveSystem();
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(board->system_type, kSystemM1A) << "a game file naming M1AB starts the M1A";
  EXPECT_TRUE(pump_until([&] { return ram_word(board, 0x0018) > 200; })) << "reel patterns written";
  EXPECT_TRUE(pump_until([&] { return ram_word(board, 0x0012) > 2; })) << "NMIs taken";
}

TEST_F(BoardGames, Scorpion2StartsItsDotmatrixBoardAndFeedsIt) {
  const auto main_image = assembled_fixture("scorpion2_fixture");
  const auto dm_image = assembled_fixture("dotmatrix_fixture");
  if (main_image.empty() || dm_image.empty()) GTEST_SKIP() << "fixtures not assembled";
  write("s2.bin", scramble_scorpion2(main_image));
  write("dm.bin", dm_image);
  start(
      "System SCORPION2\nLayout board.dat\nDelay 5000\nDMDelay 5000\nDOTROM dm.bin\nROM s2.bin\n");
  TSystem* board = files().ActiveSystem();
  TSystem* dm = window_.model().ActiveDotmatrix;
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(board->system_type, kSystemSCORPION2);
  ASSERT_NE(dm, nullptr) << "the DOTROM line starts the dot-matrix board";
  EXPECT_EQ(dm->system_type, kSystemDotmatrix);
  EXPECT_TRUE(pump_until([&] { return ram_word(dm, 0x0002) >= 14; }))
      << "the display bytes reached the dot-matrix board";
  EXPECT_TRUE(pump_until([&] { return (board->ReadMemory(0x0019) & 0x40) != 0; }))
      << "it reports ready";
  EXPECT_TRUE(pump_until([&] { return ram_word(board, 0x0012) > 100; })) << "timer IRQs taken";
}

TEST_F(BoardGames, SpaceStartsFromItsSystemLine) {
  const auto image = assembled_fixture("space_fixture");
  if (image.empty()) GTEST_SKIP() << "fixtures not assembled";
  write("space.bin", image);
  start("System spACE\nLayout board.dat\nDelay 5000\nROM space.bin\n");
  TSystem* board = files().ActiveSystem();
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(board->system_type, kSystemSPACE);
  EXPECT_TRUE(pump_until([&] { return ram_word(board, 0x0100) > 1000; }));
  EXPECT_EQ(board->ReadMemory(0x0104), 0x3C);
}

}  // namespace
