// ctest-labels: files
// A game played through the main window on the offscreen platform: its .gam and .dat load, the
// MPU4 runs, snapshots go and come back, a screenshot is written and the stop counts the play.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <fstream>
#include <sstream>

#include "components/component.h"
#include "components/tcanvaspanel.h"
#include "game_window.h"
#include "machine/settings.h"
#include "machine/tsystem.h"
#include "test_support.h"
#include "ui/layout_file.h"
#include "ui/main_files.h"
#include "ui/main_play.h"
#include "ui/main_window.h"
#include "ui/settings_store.h"

namespace {

namespace fs = std::filesystem;

// Reads in binary mode, so the line ends come back as they stand in the file and the searches for
// "Played 5\n" below compare the bytes on disk. A file that cannot be opened gives an empty
// string.
std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// sendEvent handles the key before it returns, so a check may follow on the very next line without
// pumping events.
void key(QWidget& w, int k) {
  QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
  QApplication::sendEvent(&w, &press);
}

TEST(GamePlay, LoadRunSnapshotScreenshotAndStop) {
  testing_support::TempDir dir;
  register_layout_classes();
  {
    TCanvasPanel panel;
    panel.SetBounds(0, 0, 320, 200);
    // The lamp is created by class name through the registry, as register_layout_classes() has run
    // by now.
    auto lamp = ComponentRegistry::instance().create("TLamp2");
    lamp->SetBounds(10, 10, 40, 40);
    panel.Add(std::move(lamp));
    reset_settings();
    WriteLayoutTo(dir / "demo.dat", panel);
  }
  // A 6809 program of NOPs from 0x8000 on, with its reset vector.
  std::vector<uint8_t> rom(0x8000, 0x12);
  // The 0x8000-byte image sits at 0x8000, so the 6809's reset vector at 0xFFFE is offset 0x7FFE
  // here. It is stored high byte first: 0x80, 0x00 gives 0x8000, the first NOP.
  rom[0x7FFE] = 0x80;
  rom[0x7FFF] = 0x00;
  testing_support::write_bytes(dir / "demo.p1", rom);
  { std::ofstream(dir / "demo.gam") << "System MPU4\nPlayed 4\nLayout demo.dat\nROM demo.p1\n"; }

  TForm1 w(std::make_unique<MemorySettingsStore>());
  w.show();
  MainFiles& f = w.files();
  testing_support::read_game(w, (dir / "demo.gam").string());
  ASSERT_NE(f.ActiveSystem(), nullptr) << "the board started";
  EXPECT_EQ(f.MainPanel().Components().size(), 1u);
  EXPECT_EQ(w.play()->layout().tables.LampMap[0].size(), 1u) << "the lamp is bound to lamp 0";
  EXPECT_EQ(w.model().LayoutName, "demo.dat");
  // The file says 4; reading the game has already counted this play, and the same 5 must be in the
  // file after the stop.
  EXPECT_EQ(f.game().files.PlayedCount, 5);

  TSystem* board = f.ActiveSystem();
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The wait ends at the first counted cycle; the 30 seconds are the bound for a board that does
  // not run.
  while (board->cycle_total.load() == 0 && std::chrono::steady_clock::now() < until)
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_NE(board->cycle_total.load(), 0u) << "the MPU4 runs";

  key(w, Qt::Key_F7);
  ASSERT_TRUE(f.SnapshotBuffer.has_value());
  EXPECT_EQ(f.SnapshotBuffer->system_type, kSystemMPU4);
  EXPECT_FALSE(f.SnapshotBuffer->bytes.empty());
  key(w, Qt::Key_F8);
  // A state saved after F8 is compared by size alone, so bytes that differ between the two moments
  // do not matter.
  auto again = SaveMachineState(*board);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->bytes.size(), f.SnapshotBuffer->bytes.size());

  key(w, Qt::Key_F9);
  EXPECT_TRUE(fs::exists(dir / "demo1.bmp"));
  key(w, Qt::Key_F9);
  EXPECT_TRUE(fs::exists(dir / "demo2.bmp"));

  key(w, Qt::Key_F12);
  EXPECT_TRUE(f.ShowTotals);

  w.model().StopMachine(kActionNewLayout);
  until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The stop is finished while events are pumped. The loop asks the window anew each time, as
  // `board` must not be used once the system is freed.
  while (f.ActiveSystem() && std::chrono::steady_clock::now() < until)
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(f.ActiveSystem(), nullptr) << "the board ended and was freed";
  std::string text = read_text(dir / "demo.gam");
  // The line end is part of the search: "Played 50" would not match.
  EXPECT_NE(text.find("Played 5\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Layout demo.dat\n"), std::string::npos) << text;
  EXPECT_NE(text.find("ROM demo.p1\n"), std::string::npos) << text;
  EXPECT_TRUE(f.MainPanel().Components().empty()) << "the new layout is empty";
}

}  // namespace
