// ctest-labels: thread files
// A game with a large layout and a 64 MB sound ROM loads while the main window's event loop
// goes on: posted events are answered meanwhile, the game stands as a load at once would
// have left it, and what the user asks for during the load is carried out after it.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "components/component.h"
#include "components/tcanvaspanel.h"
#include "components/tmanyshape.h"
#include "components/treel.h"
#include "game_window.h"
#include "large_game.h"
#include "machine/settings.h"
#include "model/config_model.h"
#include "sound/sample.h"
#include "test_support.h"
#include "ui/demo_layout.h"
#include "ui/layout_file.h"
#include "ui/main_play.h"
#include "ui/settings_store.h"
#include "ui/tconfig.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Posts one event after another and counts those handled: the event loop's turns.
class Turns {
 public:
  Turns() { post(); }
  ~Turns() { stopped_ = true; }
  int count() const { return count_; }

 private:
  void post() {
    QTimer::singleShot(0, &context_, [this] {
      ++count_;
      if (!stopped_) post();
    });
  }
  QObject context_;
  int count_ = 0;
  bool stopped_ = false;
};

// Answers any message box at once and keeps its text, so that a failing test does not hang.
struct MessageCloser {
  MessageCloser() {
    QObject::connect(&timer, &QTimer::timeout, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        texts.push_back(box->text().toStdString());
        box->accept();
      }
    });
    timer.start(20);
  }
  QTimer timer;
  std::vector<std::string> texts;
};

QMenu* file_menu(TForm1& w) {
  for (QAction* a : w.menuBar()->actions())
    if (a->menu() && a->text().remove('&') == "File") return a->menu();
  return nullptr;
}

// Records the window's size each time it is shown.
struct ShowSizes : QObject {
  explicit ShowSizes(QWidget& w) { w.installEventFilter(this); }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Show) sizes.push_back(static_cast<QWidget*>(o)->size());
    return false;
  }
  std::vector<QSize> sizes;
};

class LargeGame : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    register_layout_classes();
    files_ = new testing_support::TempDir;
    const fs::path dir = files_->path();
    WriteDemoGame(dir, fs::path(tavo_source_dir()) / "demo" / "mpu4_demo.bin");
    testing_support::write_large_layout(dir / "big.dat");
    testing_support::write_large_sound_rom(dir / "big.snd");
    reset_settings();
  }
  static void TearDownTestSuite() {
    delete files_;
    files_ = nullptr;
  }

  void SetUp() override {
    for (const char* name : {demo_game::kRomFile, demo_game::kLayoutFile, "big.dat", "big.snd"})
      fs::copy_file(files_->path() / name, dir_.path() / name);
    game_ = write_game("big.gam", "big.dat");
    window_.show();
  }
  void TearDown() override {
    // A test's own shutdown hook reads its locals, gone by now.
    window_.model().hooks.shutdown = nullptr;
    EXPECT_EQ(closer_.texts, std::vector<std::string>{}) << "no message was shown";
    if (window_.files().ActiveSystem()) {
      window_.model().StopMachine(kActionNewLayout);
      testing_support::pump_events_until([&] { return !window_.files().ActiveSystem(); });
    }
  }

  fs::path write_game(const std::string& name, const std::string& layout) {
    const std::string text = "System MPU4\nDelay 5000\nPlayed 0\nLayout " + layout +
                             "\nSound big.snd\nROM tavo_demo.p1\n";
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return dir_ / name;
  }
  bool pump_until(const std::function<bool()>& pred) {
    return testing_support::pump_events_until(pred, 120s);
  }
  bool loaded() { return !window_.model().Loading(); }

  static testing_support::TempDir* files_;
  MessageCloser closer_;
  testing_support::TempDir dir_;
  fs::path game_;
  TForm1 window_{std::make_unique<MemorySettingsStore>()};
};

testing_support::TempDir* LargeGame::files_ = nullptr;

TEST_F(LargeGame, EventsAreAnsweredWhileItLoadsAndTheGameStandsAsAtOnce) {
  // What reading the layout and decoding the sound ROM at once give.
  TCanvasPanel expected_panel;
  {
    config::ConfigModel cfg;
    bool in_layout = false;
    ReadLayoutInto(dir_ / "big.dat", expected_panel, cfg, in_layout);
  }
  Sample::DecodedRom expected_sound =
      Sample::decode_oki_samples({(dir_ / "big.snd").string()}, 15, 16000);
  reset_settings();

  // The window answers meanwhile because the build is cut into steps of a few components,
  // with the event loop turning between any two of them; how long it waits is the latency
  // bench's to measure.
  std::optional<Turns> turns;
  turns.emplace();
  std::vector<int> turns_at_step;
  window_.files().on_layout_step = [&] { turns_at_step.push_back(turns->count()); };
  window_.files().ReadGameFile(game_.string());
  EXPECT_TRUE(window_.model().Loading()) << "the layout and the sounds are still to come";
  ASSERT_TRUE(pump_until([&] { return loaded(); }));
  turns.reset();
  window_.files().on_layout_step = nullptr;
  const std::size_t parts_made_and_loaded = 2 * expected_panel.Components().size();
  EXPECT_GE(turns_at_step.size(), parts_made_and_loaded / MainFiles::kBuildSliceComponents)
      << "no step builds more than a few components";
  for (std::size_t i = 1; i < turns_at_step.size(); ++i)
    ASSERT_GT(turns_at_step[i], turns_at_step[i - 1]) << "the loop turned before step " << i;

  ASSERT_NE(window_.files().ActiveSystem(), nullptr) << "the board started";
  EXPECT_EQ(window_.model().LayoutName, "big.dat");
  EXPECT_EQ(settings.run_flags.file_loading.load(), 0);
  EXPECT_EQ(window_.files().game().files.PlayedCount, 1);
  TCanvasPanel& panel = window_.files().MainPanel();
  EXPECT_TRUE(panel.isVisible());
  // The window's registration puts reels and frames to the back: the same parts, in its order.
  auto parts = [](const TCanvasPanel& p) {
    std::vector<std::string> v;
    for (const auto& c : p.Components())
      v.push_back(std::string(c->ClassName()) + " " + c->Name + " " + std::to_string(c->Left) +
                  "," + std::to_string(c->Top));
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_EQ(parts(panel), parts(expected_panel));
  EXPECT_EQ(panel.GetBackground().size(), expected_panel.GetBackground().size());
  const auto& tables = window_.play()->layout().tables;
  EXPECT_EQ(tables.LampMap[40].size(), 2u) << "lamps 8 and 208 of the big layout light lamp 40";
  EXPECT_NE(tables.ReelSlots[1].control, nullptr);

  Sample* engine = SampleEngine.load();
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(settings.run_flags.sound_rom_loaded.load(), 1);
  for (const Sample::DecodedSlot& s : expected_sound.slots)
    EXPECT_EQ(engine->sample_length(s.slot), s.pcm.empty() ? 0 : s.length) << "slot " << s.slot;
  EXPECT_GT(engine->sample_length(1), 4 << 20) << "the long phrase is in";
}

TEST_F(LargeGame, WindowsOpenWhileItLoadsAndALoadAskedForMeanwhileFollowsIt) {
  const fs::path second = write_game("second.gam", "tavo_demo.dat");
  window_.history().Add(second.string());
  window_.UpdateHistory(false);

  window_.files().ReadGameFile(game_.string());
  ASSERT_TRUE(window_.model().Loading());
  window_.command(MenuCommand::kConfiguration)->trigger();
  EXPECT_TRUE(window_.config()->isVisible()) << "a window opens at once";
  window_.menu_action("1.  second")->trigger();
  EXPECT_TRUE(window_.model().Loading());
  EXPECT_EQ(window_.model().GameFileName, "big.gam") << "the first game goes on loading";

  // The first game stands; the history entry then stops it, which writes its file, and loads
  // the second.
  ASSERT_TRUE(pump_until([&] {
    return loaded() && window_.files().ActiveSystem() &&
           window_.model().GameFileName == "second.gam";
  }));
  EXPECT_EQ(window_.model().LayoutName, demo_game::kLayoutFile);
  EXPECT_NE(testing_support::read_text(game_).find("Played 1\n"), std::string::npos)
      << testing_support::read_text(game_);
}

// A quit ends the load at its next step and then stops as without one: nothing read only in
// part is written back, and the program ends, whatever the load was doing.
TEST_F(LargeGame, AQuitEndsTheLoadAtItsNextStep) {
  std::string layouts = "System MPU4\nPlayed 0\n";
  for (int i = 0; i < 40000; ++i) layouts += "Layout tavo_demo.dat\n";
  std::ofstream(dir_ / "layouts.gam", std::ios::binary) << layouts << "ROM tavo_demo.p1\n";
  std::string missing = "System MPU4\nPlayed 0\nLayout big.dat\nSound big.snd\n";
  for (int i = 0; i < 80000; ++i) missing += "ROM nofile\n";
  std::ofstream(dir_ / "missing.gam", std::ios::binary) << missing << "ROM tavo_demo.p1\n";

  TCanvasPanel& panel = window_.files().MainPanel();
  auto box_open = [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); };
  struct Case {
    const char* name;
    const char* game;
    std::function<bool()> when;  // the load's step at which the quit comes
    std::function<void(TForm1&)> quit;
  };
  auto exit = [](TForm1& w) { w.menu_action("E&xit")->trigger(); };
  auto signal = [](TForm1& w) { w.QuitFromSignal(); };
  const Case cases[] = {
      {"File > Exit as the layout decodes", "big.gam", [] { return true; }, exit},
      {"the close button as the panel is built", "big.gam",
       [&] { return !panel.Components().empty(); }, [](TForm1& w) { w.close(); }},
      {"a quit signal as the sound ROM decodes", "big.gam", [&] { return panel.isVisible(); },
       signal},
      {"a quit signal behind the box of missing files", "missing.gam", box_open, signal},
      {"File > Exit among 40,000 layout lines", "layouts.gam", [] { return true; }, exit},
      {"a quit signal with the File menu open", "big.gam", [] { return true; },
       [](TForm1& w) {
         file_menu(w)->popup(w.mapToGlobal(QPoint(10, 10)));
         w.QuitFromSignal();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path game = dir_ / c.game;
    const std::string before = testing_support::read_text(game);
    bool shut = false;
    window_.model().hooks.shutdown = [&] { shut = true; };
    // As a program no signal has stopped yet: a signal's stop shows no more boxes.
    static_cast<QtDialogs&>(window_.dialogs()).unattended = false;
    // The box of missing files stays until the quit closes it.
    closer_.timer.stop();
    // Polled from the event loop, so that it also runs inside the box's own loop.
    bool quit = false, loading_then = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (quit || !c.when()) return;
      quit = true;
      loading_then = window_.model().Loading();
      c.quit(window_);
    });
    poll.start(5);
    window_.files().ReadGameFile(game.string());
    // Generous: a quit that waits for the load fails the checks below, one that waits for
    // every layout line or box, this.
    ASSERT_TRUE(testing_support::pump_events_until([&] { return shut; }, 30s));
    EXPECT_TRUE(loading_then) << "the quit came while the game was loading";
    EXPECT_FALSE(box_open()) << "the box was closed";
    EXPECT_FALSE(QApplication::activePopupWidget()) << "the menu was closed";
    EXPECT_FALSE(window_.model().Loading());
    EXPECT_EQ(window_.files().ActiveSystem(), nullptr) << "no board started";
    EXPECT_EQ(testing_support::read_text(game), before) << "a game read in part is not written";
    closer_.timer.start();
  }
}

TEST_F(LargeGame, AGameGivenAtTheStartMapsTheWindowOnceAtTheGamesSize) {
  TForm1 window(std::make_unique<MemorySettingsStore>());
  ShowSizes shown(window);
  window.Start({"tavo", game_.string()});
  EXPECT_FALSE(window.isVisible()) << "the window waits for the game's size";
  ASSERT_TRUE(
      pump_until([&] { return !window.model().Loading() && window.files().ActiveSystem(); }));
  EXPECT_EQ(shown.sizes, std::vector<QSize>{window.size()});
  EXPECT_NE(window.size(), QSize(792, 554)) << "the layout's size, not the first one";
  window.model().StopMachine(kActionNewLayout);
  ASSERT_TRUE(pump_until([&] { return !window.files().ActiveSystem(); }));

  // Without a game, or with one that cannot be read, it maps at once or as the read ends.
  for (const QString& start : {QString(), QString("/nowhere/none.gam")}) {
    TForm1 w(std::make_unique<MemorySettingsStore>());
    w.Start(start.isEmpty() ? std::vector<std::string>{"tavo"}
                            : std::vector<std::string>{"tavo", start.toStdString()});
    EXPECT_TRUE(pump_until([&] { return w.isVisible(); })) << start.toStdString();
  }
  closer_.texts.clear();  // the box for the missing game
}

TEST_F(LargeGame, AMenuOpenAsTheWindowTakesTheLayoutsSizeCloses) {
  QMenu* menu = file_menu(window_);
  ASSERT_NE(menu, nullptr);
  window_.files().ReadGameFile(game_.string());
  menu->popup(window_.mapToGlobal(QPoint(10, 10)));
  ASSERT_TRUE(menu->isVisible());
  const QSize before = window_.size();
  ASSERT_TRUE(pump_until([&] { return window_.size() != before; }));
  EXPECT_FALSE(menu->isVisible()) << "it would stay where the menu bar was";
  ASSERT_TRUE(pump_until([&] { return loaded(); }));
}

TEST_F(LargeGame, ExitOnceTheGameStandsStopsItAsEver) {
  bool shut = false;
  window_.model().hooks.shutdown = [&] { shut = true; };
  ASSERT_TRUE(testing_support::read_game(window_, game_.string()));
  ASSERT_NE(window_.files().ActiveSystem(), nullptr);
  window_.menu_action("E&xit")->trigger();
  ASSERT_TRUE(pump_until([&] { return shut; }));
  EXPECT_EQ(window_.files().ActiveSystem(), nullptr) << "the board ended";
  EXPECT_NE(testing_support::read_text(game_).find("Played 1\n"), std::string::npos)
      << "its game file was written";
}

}  // namespace
