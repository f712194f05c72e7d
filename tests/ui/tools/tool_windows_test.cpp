// ctest-labels: tools demo
// The tool windows opened from the main window's menu while the demonstration MPU4 game runs,
// each showing what the running game feeds it.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTreeWidget>
#include <chrono>
#include <fstream>
#include <set>
#include <thread>

#include "components/tcanvaspanel.h"
#include "components/tzcshapebitcolbtn.h"
#include "game_window.h"
#include "machine/io_table.h"
#include "machine/settings.h"
#include "machine/tsystem.h"
#include "model/machine_inputs.h"
#include "sound/sample.h"
#include "sound_fakes.h"
#include "test_support.h"
#include "ui/demo_layout.h"
#include "ui/layout_file.h"
#include "ui/main_files.h"
#include "ui/main_window.h"
#include "ui/program_icon.h"
#include "ui/settings_store.h"
#include "ui/tools/game_manager.h"
#include "ui/tools/game_manager_panel.h"
#include "ui/tools/tdatawindow.h"
#include "ui/tools/tiomonitor.h"
#include "ui/tools/tsampler.h"
#include "ui/tools/tsecform.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::find_named;

// Returns whether the predicate came true within the limit. A predicate that is always false turns
// this into a plain wait during which events are still handled.
bool pump_until(const std::function<bool()>& pred, std::chrono::milliseconds limit = 30s) {
  return testing_support::pump_events_until(pred, limit);
}

template <std::size_t N>
bool any_on(const std::array<IoShape*, N>& shapes) {
  for (IoShape* s : shapes)
    if (s->on()) return true;
  return false;
}

// BrowseDir is the folder the game manager scans, so pointing it at the test's own folder keeps
// the list of games known.
std::unique_ptr<MemorySettingsStore> store_browsing(const fs::path& folder) {
  auto store = std::make_unique<MemorySettingsStore>();
  store->values["BrowseDir"] = folder.string();
  return store;
}

// Member order matters here: dir_ comes first because games_ is built from it, and window_ comes
// last because its store needs games_. Destruction runs the other way, so the window is gone
// before the temporary folder is.
class ToolWindows : public testing::Test {
 protected:
  ToolWindows() {
    game_ = WriteDemoGame(games_ / "demo", fs::path(tavo_source_dir()) / "demo" / "mpu4_demo.bin");
    window_.show();
  }
  ~ToolWindows() override {
    // This body runs while window_ still exists. StopMachine does not end the machine at once, so
    // events are pumped until no system is active; only then may the members be destroyed.
    if (files().ActiveSystem()) {
      window_.model().StopMachine(kActionNewLayout);
      pump_until([&] { return files().ActiveSystem() == nullptr; });
    }
  }
  // Tests call this themselves instead of the constructor doing it, so that a test can change the
  // game file first, as the SEC test does. It returns void because gtest's ASSERT macros need
  // that.
  void start() {
    testing_support::read_game(window_, game_.string());
    ASSERT_NE(files().ActiveSystem(), nullptr) << "the MPU4 started";
  }
  MainFiles& files() { return window_.files(); }
  void choose(MenuCommand c) {
    ASSERT_TRUE(window_.command(c)->isEnabled());
    window_.command(c)->trigger();
  }
  template <class T>
  T* window(const char* name) {
    // Gives null both when no child has that object name and when the child is of another type, so
    // each caller checks the result first.
    return dynamic_cast<T*>(window_.findChild<QWidget*>(name));
  }

  testing_support::TempDir dir_;
  fs::path games_ = dir_ / "games";
  fs::path game_;
  TForm1 window_{store_browsing(games_)};
};

TEST_F(ToolWindows, IoMonitorShowsTheRunningMpu4) {
  start();
  choose(MenuCommand::kIoMonitor);
  auto* m = window<TIOMonitor>("IOMonitor");
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(m->isVisible());
  EXPECT_EQ(m->Select->tabText(m->Select->currentIndex()), "MPU4");
  EXPECT_FALSE(m->Reel[2][0]->isVisibleTo(m));
  EXPECT_FALSE(m->Triac[8]->isVisibleTo(m));
  EXPECT_TRUE(m->Meter[6]->isVisibleTo(m));
  // The reel turns home from position 2 at power-up, the lamps dark meanwhile; START lights
  // once it stands.
  auto* start_button = find_named<TzcShapeBitColBtn>(files().MainPanel(), "Start");
  ASSERT_NE(start_button, nullptr);
  ASSERT_TRUE(pump_until([&] { return start_button->State(); })) << "reel 0 stands";
  EXPECT_TRUE(pump_until([&] { return m->Pos[0]->text() == "0"; })) << "reel 0 turns home";
  EXPECT_TRUE(pump_until([&] { return any_on(m->LampSel) && any_on(m->LampDrv); }))
      << "the lamp scan shows";

  // The input code shows the MPU4's matrix byte 5 on the second aux row.
  const InputContext inputs = window_.model().CurrentInputContext();
  // Inputs are numbered eight to a byte: 5 * 8 + 2 = 42 is bit 2 of byte 5, which lights lamp 2 of
  // the row Aux[1].
  SetInputBit(inputs, 5 * 8 + 2, true, false);
  EXPECT_TRUE(pump_until([&] { return m->Aux[1][2]->on(); }));
  SetInputBit(inputs, 5 * 8 + 2, false, false);

  // A turning reel: the power-up turn may be over before the window's first read. So START
  // spins the reel on a board slowed to a tenth, and the board is held where the reel stands
  // off home until the window has read it.
  TSystem* board = files().ActiveSystem();
  // Gives -1 when the table has no such reel row or the row has no reading, which the loop below
  // treats like a reel at home.
  auto reel0 = [board] {  // what the window shows first: the MPU4's reel 0 is on that row
    for (const IoRowReader& r : board->IoMonitorTable())
      if (r.row == IoRow::kReelRow2)
        if (const std::optional<IoReading> v = r.read()) return v->positions[0];
    return -1;
  };
  // The settings are global to the process, so the old delay is kept here and put back once the
  // window has been checked.
  const auto delay = settings.machine_options.Delay;
  settings.machine_options.Delay = delay / 10;
  SetInputBit(inputs, demo_game::kStartInput, true, false);
  int held = 0;
  ASSERT_TRUE(pump_until(
      [&] {
        pump_until([] { return false; }, 50ms);  // parked back to back, it would hardly run
        // The reel is read while the board is parked, so the position cannot change between
        // reading it and deciding whether to hold the board there.
        board->WithBoardParked([&] { held = reel0(); }, -1);
        // Returning here without setting kRun leaves the board parked with the reel off home. With
        // 0 (home) or -1 (no reading) the board is set running again and the next poll tries once
        // more.
        if (held > 0) return true;
        board->run_state = run_states::kRun;
        return false;
      },
      30s))
      << "reel 0 turns";
  SetInputBit(inputs, demo_game::kStartInput, false, false);
  // The board is still parked, so the position cannot move on before the window reads it. This
  // must come before the board is released below.
  EXPECT_TRUE(pump_until([&] { return m->Pos[0]->text() == QString::number(held); }))
      << "the window shows where the turning reel stands";
  settings.machine_options.Delay = delay;
  board->run_state = run_states::kRun;

  m->close();
  EXPECT_EQ(settings.run_flags.io_monitor_open.load(), 0) << "closing stops the feed";
}

TEST_F(ToolWindows, DiagnosticsShowLinesTheBoardLogs) {
  start();
  choose(MenuCommand::kDiag);
  auto* d = window<TDataWindow>("DataWindow");
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->isVisible());
  d->filters[DiagnosticsModel::kMisc]->setChecked(true);
  TSystem* board = files().ActiveSystem();
  // The lines are logged from a second thread, as a running board would do it, and the window's
  // text is then awaited by pumping events here.
  testing_support::run_on_thread("board", [board] {
    for (int i = 0; i < 3; ++i) board->Log("board line " + std::to_string(i));
  });
  // Three lines joined without a trailing newline hold two newline characters, so a count of 2
  // means that all three have arrived.
  EXPECT_TRUE(pump_until([&] { return d->Data->toPlainText().count('\n') == 2; }));
  EXPECT_EQ(d->Data->toPlainText(), "board line 0\nboard line 1\nboard line 2");
}

TEST_F(ToolWindows, SecShowsTheGameFilesCounters) {
  // Appended before start(), since the counters come from the game file as it is loaded. The file
  // counts from one: SEC1 fills index 0, and SEC9 would be index 8, past the last counter.
  std::ofstream(game_, std::ios::app) << "SEC1 \"CASH IN\" 42\nSEC9 \"NINTH\" 9\n";
  start();
  choose(MenuCommand::kSec);
  auto* s = window<TSECForm>("SECForm");
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->isVisible());
  EXPECT_TRUE(pump_until([&] { return s->Value[0]->text() == "0000042"; }));
  EXPECT_EQ(s->Text[0]->text(), "CASH IN");
}

TEST_F(ToolWindows, SamplesListsAndSavesIntoTheGameFolder) {
  start();
  Sample* engine = SampleEngine.load();
  if (!engine) GTEST_SKIP() << "no sound device";
  auto image = samp_image({{100, 8000}});
  engine->load_samp_samples(image.data(), image.size());

  choose(MenuCommand::kSamples);
  auto* s = window<TSampler>("Sampler");
  ASSERT_NE(s, nullptr);
  ASSERT_GE(s->ListBox1->count(), 1);
  // C8 is hexadecimal for 200, the size in bytes of 100 samples of two bytes each.
  EXPECT_EQ(s->ListBox1->item(0)->text(), "000 C8");
  s->ListBox1->setCurrentRow(0);
  s->Save->click();
  // A WAV header of 44 bytes and 200 bytes of sample data make 244.
  EXPECT_EQ(fs::file_size(games_ / "demo" / "0.wav"), 44u + 200u);

  auto samplers = [this] { return window_.findChildren<QWidget*>("Sampler").size(); };
  choose(MenuCommand::kSamples);
  EXPECT_EQ(samplers(), 1) << "at most one samples window";
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(s, &escape);
  // The window is freed through the event loop, hence the pumping. The pointer s must not be used
  // after this.
  EXPECT_TRUE(pump_until([&] { return samplers() == 0; })) << "it frees itself when closed";
  choose(MenuCommand::kSamples);
  EXPECT_EQ(samplers(), 1);
}

TEST_F(ToolWindows, GameManagerListsRunsAndBacksUp) {
  start();
  fs::create_directories(games_ / "broken");
  std::ofstream(games_ / "broken" / "broken.res") << "x";
  // The layout file exists but none.p1 is never written, so the ROM alone makes this game fail its
  // check. TotalIn 1234 is the figure the VTP step takes over later.
  std::ofstream(games_ / "broken" / "broken.gam")
      << "System MPU4\nGame Broken\nTotalIn 1234\nLayout broken.res\nROM none.p1\n";
  // The only RAM file among the two games, which is why the backup below reports one.
  testing_support::write_bytes(games_ / "demo" / "tavo_demo.ram", {1, 2, 3});

  choose(MenuCommand::kGameManager);
  auto* g = window<GameManagerPanel>("Manager");
  ASSERT_NE(g, nullptr);
  // Set before the backup is asked for, so that its files land in the temporary folder.
  g->backup_root = dir_ / "backups";
  EXPECT_TRUE(g->isVisible());
  const QWidget* view = files().MainPanel().parentWidget();  // what the panel shows through
  EXPECT_EQ(QRect(g->mapToGlobal(QPoint(0, 0)), g->size()),
            QRect(view->mapToGlobal(QPoint(0, 0)), view->size()))
      << "it covers the drawing panel";
  EXPECT_EQ(g->RootDir->text().toStdString(), games_.string());
  // No events have been pumped since the panel opened, so the scan is still under way and the
  // HideClick below meets it.
  ASSERT_TRUE(g->scanning()) << "the first opening scans";
  g->HideClick();
  EXPECT_TRUE(g->isVisible()) << "commands wait for the scan";
  ASSERT_TRUE(pump_until([&] { return !g->scanning(); }));
  EXPECT_EQ(dynamic_cast<MemorySettingsStore&>(window_.store()).values["BrowseDir"],
            games_.string());

  ASSERT_EQ(g->ListView1->topLevelItemCount(), 2);
  // Sorting by title fixes the row order, Broken before TAVO Demo, whatever order the scan found
  // the folders in.
  g->ListView1ColumnClick(0);
  QTreeWidgetItem* broken = g->ListView1->topLevelItem(0);
  QTreeWidgetItem* demo = g->ListView1->topLevelItem(1);
  EXPECT_EQ(broken->text(0), "Broken");
  EXPECT_EQ(broken->text(7), "none.p1 missing");
  EXPECT_EQ(demo->text(0), "TAVO Demo");
  EXPECT_EQ(demo->text(2), "MPU4");
  EXPECT_EQ(demo->text(7), "OK");
  EXPECT_EQ(g->NbrGames->text(), "2");
  EXPECT_NE(g->Files->text(), "0 Files");

  TSystem* running = files().ActiveSystem();
  g->ListView1->setCurrentItem(broken);
  g->RunGameClick();
  // Comparing the pointer shows that the same machine is still there, not merely that some machine
  // runs.
  EXPECT_EQ(files().ActiveSystem(), running) << "a game that is not OK does not run";

  g->BackupRAMClick();
  // The click has already returned with the box still open, so the box can be found as a child of
  // the panel and examined here.
  auto* box = g->findChild<QMessageBox*>();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), "1 RAM files written");
  EXPECT_EQ(box->windowTitle(), "Success");
  // Beside the window where the screen has room, and never over the games it speaks of.
  ASSERT_TRUE(pump_until([&] { return box->isVisible(); }));
  const QRect list(g->ListView1->mapToGlobal(QPoint(0, 0)), g->ListView1->size());
  const QRect at = box->frameGeometry(), main = window_.frameGeometry();
  const QRect screen = window_.screen()->availableGeometry();
  EXPECT_FALSE(at.intersects(list)) << "the box " << at.x() << "," << at.y() << " " << at.width()
                                    << "x" << at.height() << " over the games list";
  // Only a side at least as wide as the box counts as room. Where neither side is, the box may
  // overlap the main window, but still not the games list.
  if (screen.right() - main.right() >= at.width() || main.left() - screen.left() >= at.width())
    EXPECT_FALSE(at.intersects(main)) << "the box over the window though there is room beside";
  box->close();

  // The broken game is still the selected row, so its TotalIn of 1234 is what goes into the
  // counter and the store.
  g->SetvtpClick();
  EXPECT_EQ(settings.cash_totals.VTP.load(), 1234) << "the VTP counter takes the total in";
  EXPECT_EQ(dynamic_cast<MemorySettingsStore&>(window_.store()).values["VTP"], "1234");
  EXPECT_EQ(g->MTotalIn->text(), "\u00a3123");

  g->ListView1->setCurrentItem(demo);
  // The label elides a long path; its tooltip holds the whole of it.
  EXPECT_EQ(g->GamePath->toolTip().toStdString(), game_.string());
  g->RunGameClick();
  // A machine was already running before the click, so a non-null system alone would pass at once;
  // the hidden panel shows that the run command was carried out.
  EXPECT_TRUE(pump_until([&] { return !g->isVisible() && files().ActiveSystem() != nullptr; }))
      << "the running game ends, the panel hides and the chosen game starts";
  EXPECT_EQ(window_.model().GameFileName, demo_game::kGameFile);
}

TEST_F(ToolWindows, EveryWindowCarriesTheProgramsIcon) {
  start();
  const QImage ours = ProgramIcon().pixmap(32).toImage();
  ASSERT_FALSE(ours.isNull());
  // Icons are compared as 32 pixel images, because two QIcon objects with the same picture need
  // not compare as equal.
  auto has_ours = [&](QWidget* w) {
    const QIcon icon = w->windowIcon();
    return !icon.isNull() && icon.pixmap(32).toImage() == ours;
  };
  EXPECT_TRUE(has_ours(&window_)) << "the main window";
  for (const testing_support::ToolCommand& t : testing_support::tool_window_commands()) {
    // Windows opened by earlier commands stay open, so a fresh set is taken for each command and
    // only what is not in it counts as newly opened.
    const std::set<QWidget*> before = testing_support::shown_windows();
    choose(t.command);
    std::set<QWidget*> opened;
    ASSERT_TRUE(pump_until([&] {
      for (QWidget* w : testing_support::shown_windows())
        if (!before.count(w)) opened.insert(w);
      return !opened.empty();
    })) << t.name
        << " opens a window";
    for (QWidget* w : opened)
      EXPECT_TRUE(has_ours(w)) << t.name << ": " << w->windowTitle().toStdString();
  }
}

// The game manager reads the title from a real layout.
TEST(GameSummary, TheDemoGameTakesItsNameFromItsLayout) {
  testing_support::TempDir dir;
  const fs::path game =
      WriteDemoGame(dir.path(), fs::path(tavo_source_dir()) / "demo" / "mpu4_demo.bin");
  // The layout reader is passed in as a callback that fills the name and the version, so the
  // summary's title comes from the layout file itself.
  auto row = ReadGameSummary(
      game, [](const fs::path& p, std::string& n, std::string& v) { ReadLayoutTitle(p, n, v); });
  ASSERT_TRUE(row);
  EXPECT_EQ(row->name, "TAVO Demo");
  EXPECT_EQ(row->sub[GameRow::kVersion], "1");
  EXPECT_EQ(row->sub[GameRow::kType], "MPU4");
  EXPECT_EQ(row->sub[GameRow::kStatus], "OK");
}

}  // namespace
