// ctest-labels: tools debugger demo
// Every tool window, opened from its menu command on a small laptop screen, has its frame on the
// screen and every control inside it whole: inside the frame, not clipped (or scrolled to) and
// no smaller than its text needs. Its ctest entries give the offscreen platform a 1366 x 768 and
// a 1024 x 768 screen; the 1366 x 768 entry also opens the MPU5 debugger and, on both sizes,
// the configuration window beside the game on an X server.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "boards/board_table.h"
#include "components/tcanvaspanel.h"
#include "game_window.h"
#include "machine/settings.h"
#include "machine/tsystem.h"
#include "model/main_model.h"
#include "test_support.h"
#include "ui/debugger/tdebugform.h"
#include "ui/demo_layout.h"
#include "ui/designer/designer_view.h"
#include "ui/inspector/tpropertiesform.h"
#include "ui/layout_file.h"
#include "ui/main_files.h"
#include "ui/main_layout.h"
#include "ui/main_play.h"
#include "ui/main_window.h"
#include "ui/reel_editor/teditor.h"
#include "ui/settings_store.h"
#include "ui/tconfig.h"
#include "ui/tools/game_manager_panel.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::pump_events_until;

std::string text_of(const QRect& r) {
  return std::to_string(r.width()) + "x" + std::to_string(r.height()) + "+" +
         std::to_string(r.x()) + "+" + std::to_string(r.y());
}

std::string name_of(const QWidget* w) {
  QString n = w->objectName();
  if (n.isEmpty()) {
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) n = "\"" + b->text() + "\"";
    if (auto* l = qobject_cast<const QLabel*>(w)) n = "\"" + l->text() + "\"";
  }
  return std::string(w->metaObject()->className()) + " " + n.toStdString();
}

QRect screen_area(const QWidget& window) {
  return window.screen() ? window.screen()->availableGeometry() : QRect();
}

// Too small for its text: a caption or figure that is clipped, or a line edit for a short
// number that cannot show all its digits.
bool cut(QWidget* w) {
  const QFontMetrics fm = w->fontMetrics();
  if (auto* e = qobject_cast<QLineEdit*>(w)) {
    if (e->maxLength() > 16) return false;
    const int text = fm.horizontalAdvance(QString(e->maxLength(), QLatin1Char('0')));
    const int frame = 2 * e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, e);
    return e->width() < text + frame + 2 * 2;
  }
  QString text;
  QRect room;
  if (auto* l = qobject_cast<QLabel*>(w)) {
    if (l->wordWrap()) return false;
    text = l->text();
    room = l->contentsRect();
  } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    QStyle::SubElement contents;
    if (qobject_cast<QPushButton*>(b)) {
      contents = QStyle::SE_PushButtonContents;
    } else if (qobject_cast<QCheckBox*>(b)) {
      contents = QStyle::SE_CheckBoxContents;
    } else if (qobject_cast<QRadioButton*>(b)) {
      contents = QStyle::SE_RadioButtonContents;
    } else {
      return false;
    }
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    room = b->style()->subElementRect(contents, &opt, b);
    text = b->text();
  }
  text.remove(QLatin1Char('&'));
  if (text.isEmpty()) return false;
  const QSize need = fm.size(0, text);
  return room.width() < need.width() || room.height() < fm.height();
}

// Scrolls the whole control into the area's view (the area's own call shows only a line
// edit's cursor).
void scroll_to(QScrollArea& area, QWidget& c) {
  const QRect r(c.mapTo(area.widget(), QPoint(0, 0)), c.size());
  const QSize view = area.viewport()->size();
  for (auto [bar, from, length, room] :
       {std::tuple{area.horizontalScrollBar(), r.left(), r.width(), view.width()},
        std::tuple{area.verticalScrollBar(), r.top(), r.height(), view.height()}}) {
    if (from < bar->value()) bar->setValue(from);
    if (from + length > bar->value() + room) bar->setValue(from + length - room);
  }
}

// What is wrong with the window as shown: its frame off the screen, or a control that is
// outside it, hidden behind the edge of what holds it, or too small for its text. Controls in
// a scrolling area are scrolled to first: reachable is enough there.
std::vector<std::string> faults(QWidget& window) {
  std::vector<std::string> found;
  const QRect screen = screen_area(window);
  if (!screen.contains(window.frameGeometry()))
    found.push_back("frame " + text_of(window.frameGeometry()) + " off the screen " +
                    text_of(screen));
  for (QWidget* c : window.findChildren<QWidget*>()) {
    if (c->window() != &window || !c->isVisibleTo(&window)) continue;
    const bool named = !c->objectName().isEmpty() && !c->objectName().startsWith("qt_");
    const bool text = qobject_cast<QAbstractButton*>(c) || qobject_cast<QLabel*>(c) ||
                      qobject_cast<QLineEdit*>(c);
    // The tab bar's own arrows, which show where its tabs do not fit, are no control of ours.
    if (qobject_cast<QTabBar*>(c->parentWidget())) continue;
    if (!named && !text) continue;
    for (QWidget* p = c->parentWidget(); p && p != &window; p = p->parentWidget())
      if (auto* scroll = qobject_cast<QScrollArea*>(p)) {
        scroll_to(*scroll, *c);
        break;
      }
    const QRect at(c->mapTo(&window, QPoint(0, 0)), c->size());
    QRect shown = at & window.rect();
    for (QWidget* p = c->parentWidget(); p && p != &window; p = p->parentWidget())
      shown &= QRect(p->mapTo(&window, QPoint(0, 0)), p->size());
    if (shown != at)
      found.push_back(name_of(c) + " at " + text_of(at) + " shows only " + text_of(shown));
    if (cut(c))
      found.push_back(name_of(c) + " is " + std::to_string(c->width()) + "x" +
                      std::to_string(c->height()) + ", too small for its text");
  }
  return found;
}

bool shown(QWidget* w) {
  if (!pump_events_until([w] { return w->isVisible(); }, 30s)) return false;
  QApplication::processEvents();  // its layout settles
  return true;
}

class WindowFit : public testing::Test {
 protected:
  void SetUp() override {
    QScreen* s = QGuiApplication::primaryScreen();
    ASSERT_NE(s, nullptr);
    screen_ = s->geometry().size();
    RecordProperty("screen",
                   std::to_string(screen_.width()) + "x" + std::to_string(screen_.height()));
  }
  void TearDown() override {
    if (files().ActiveSystem()) {
      window_.model().StopMachine(kActionNewLayout);
      pump_events_until([&] { return files().ActiveSystem() == nullptr; });
    }
  }
  MainFiles& files() { return window_.files(); }
  void start_demo() {
    reset_settings();
    const fs::path game = WriteDemoGame(dir_ / "games" / "demo",
                                        fs::path(tavo_source_dir()) / "demo" / "mpu4_demo.bin");
    testing_support::read_game(window_, game.string());
    ASSERT_NE(files().ActiveSystem(), nullptr) << "the demonstration game runs";
  }
  void choose(MenuCommand c) {
    ASSERT_TRUE(window_.command(c)->isEnabled());
    window_.command(c)->trigger();
  }
  // The window's faults, with its size written down for the record.
  std::vector<std::string> check(const std::string& what, QWidget& w) {
    std::printf("[ size     ] %dx%d screen: %s %s (frame %s)\n", screen_.width(), screen_.height(),
                what.c_str(),
                (std::to_string(w.width()) + "x" + std::to_string(w.height())).c_str(),
                text_of(w.frameGeometry()).c_str());
    std::vector<std::string> found = faults(w);
    // For a look as a user would have: TAVO_WINDOW_FIT_SHOTS names a folder for pictures.
    if (const char* shots = std::getenv("TAVO_WINDOW_FIT_SHOTS")) {
      std::string file = std::to_string(screen_.width()) + "_" + what + ".png";
      for (char& ch : file)
        if (ch == ' ' || ch == ',' || ch == '/') ch = '_';
      w.grab().save(QString::fromStdString((fs::path(shots) / file).string()));
    }
    return found;
  }

  QSize screen_;
  testing_support::TempDir dir_;
  std::unique_ptr<MemorySettingsStore> store_ = [this] {
    auto s = std::make_unique<MemorySettingsStore>();
    s->values["BrowseDir"] = (dir_ / "games").string();
    return s;
  }();
  TForm1 window_{std::move(store_)};
};

TEST_F(WindowFit, TheMainWindowWithNoGameOpensCentred) {
  window_.show();
  ASSERT_TRUE(shown(&window_));
  const QRect frame = window_.frameGeometry(), screen = screen_area(window_);
  EXPECT_TRUE(screen.contains(frame)) << text_of(frame);
  // Before it is first framed the window allows for a common title bar and border.
  EXPECT_LE(std::abs(frame.center().x() - screen.center().x()), 8) << text_of(frame);
  EXPECT_LE(std::abs(frame.center().y() - screen.center().y()), 24) << text_of(frame);
  EXPECT_EQ(check("main window", window_), std::vector<std::string>{});
}

TEST_F(WindowFit, ToolWindowsOfTheRunningDemo) {
  // The game manager's sums at their widest: two games at the largest counts a game file holds.
  for (const char* g : {"a", "b"}) {
    fs::create_directories(dir_ / "games" / g);
    std::ofstream(dir_ / "games" / g / "big.gam")
        << "System MPU4\nGame Big " << g << "\nPlayed 2147483647\nTotalIn 2147483647\n"
        << "TotalOut 10\nROM none.p1\n";
  }
  window_.show();
  start_demo();
  ASSERT_TRUE(shown(&window_));
  EXPECT_EQ(check("main window, demo", window_), std::vector<std::string>{});

  struct Tool {
    const char* name;
    std::function<QWidget*()> open;
  };
  auto by_name = [this](MenuCommand c, const char* name) {
    return [this, c, name]() -> QWidget* {
      choose(c);
      return window_.findChild<QWidget*>(name);
    };
  };
  const Tool tools[] = {
      {"Configuration",
       [this]() -> QWidget* {
         window_.menu_action("Configuration")->trigger();
         return window_.config();
       }},
      {"IO Monitor", by_name(MenuCommand::kIoMonitor, "IOMonitor")},
      {"Samples", by_name(MenuCommand::kSamples, "Sampler")},
      {"SEC", by_name(MenuCommand::kSec, "SECForm")},
      {"Diag", by_name(MenuCommand::kDiag, "DataWindow")},
      {"Reel Editor",
       [this]() -> QWidget* {
         choose(MenuCommand::kReelEditor);
         return window_.findChild<TEditor*>();
       }},
      {"Properties",
       [this]() -> QWidget* {
         auto* view = window_.findChild<designer::DesignerView*>();
         window_.play()->layout().CurrentComponent = files().MainPanel().Components()[0].get();
         for (QAction* a : view->PropertiesMenu()->actions())
           if (a->text() == "Properties") a->trigger();
         return window_.properties();
       }},
  };
  for (const Tool& t : tools) {
    SCOPED_TRACE(t.name);
    QWidget* w = t.open();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(shown(w));
    EXPECT_EQ(check(t.name, *w), std::vector<std::string>{});
    if (w == window_.config()) {
      // Beside the game, so that the panel shows a switch or a reset take effect.
      const QRect panel(files().MainPanel().mapToGlobal(QPoint(0, 0)), files().MainPanel().size());
      EXPECT_FALSE(w->frameGeometry().intersects(panel))
          << text_of(w->frameGeometry()) << " covers the panel at " << text_of(panel);
    }
    w->close();
  }

  {
    SCOPED_TRACE("Snap To Grid");
    auto* view = window_.findChild<designer::DesignerView*>();
    choose(MenuCommand::kEditMode);
    std::vector<std::string> found = {"not shown"};
    view->run_snap = [&](designer::TSnapForm& f) {
      f.show();
      if (shown(&f)) found = check("Snap To Grid", f);
      return false;
    };
    choose(MenuCommand::kSnapToGrid);
    EXPECT_EQ(found, std::vector<std::string>{});
    choose(MenuCommand::kEditMode);
  }

  {
    SCOPED_TRACE("Game Manager");
    // At the narrowest the main window goes.
    window_.resize(window_.minimumSize());
    QApplication::processEvents();
    const QRect before = window_.geometry();
    choose(MenuCommand::kGameManager);
    auto* g = window_.findChild<GameManagerPanel*>("Manager");
    ASSERT_NE(g, nullptr);
    const QRect run_before = g->RunGame->geometry();
    ASSERT_TRUE(pump_events_until([&] { return !g->scanning(); }));
    QApplication::processEvents();
    EXPECT_EQ(g->ListView1->topLevelItemCount(), 3);
    EXPECT_EQ(check("main window, game manager", window_), std::vector<std::string>{});
    EXPECT_EQ(g->RunGame->geometry(), run_before) << "Run Game stays where it was aimed at";
    const QRect run = g->RunGame->geometry(), reset = g->ResetHistory->geometry();
    EXPECT_FALSE(
        reset.adjusted(-run.width(), -run.height(), run.width(), run.height()).intersects(run))
        << "Reset History " << text_of(reset) << " lies off Run Game " << text_of(run);
    g->HideClick();
    EXPECT_EQ(window_.geometry(), before) << "closing the panel gives the window its size back";
  }
}

// The configuration window opens beside the game where the screen is wide enough for both,
// moving the main window aside as needed, and moves along when the game manager widens the
// main window, so that neither hides the other's controls.
TEST_F(WindowFit, TheConfigurationWindowStaysBesideTheGame) {
  window_.show();
  start_demo();
  ASSERT_TRUE(shown(&window_));
  TConfig* config = window_.config();
  window_.menu_action("Configuration")->trigger();
  ASSERT_TRUE(shown(config));
  const QRect screen = screen_area(window_);
  auto side_by_side = [&](const char* when) {
    const QRect main = window_.frameGeometry(), beside = config->frameGeometry();
    EXPECT_TRUE(screen.contains(main)) << when << ": main window " << text_of(main);
    EXPECT_TRUE(screen.contains(beside)) << when << ": configuration " << text_of(beside);
    EXPECT_FALSE(beside.intersects(main)) << when << ": configuration " << text_of(beside)
                                          << " covers the main window " << text_of(main);
  };
  side_by_side("opened");
  const QSize game_size = window_.size();

  choose(MenuCommand::kGameManager);
  auto* g = window_.findChild<GameManagerPanel*>("Manager");
  ASSERT_NE(g, nullptr);
  ASSERT_TRUE(pump_events_until([&] { return !g->scanning(); }));
  ASSERT_GT(window_.width(), game_size.width()) << "the game manager widens the main window";
  pump_events_until([&] { return !config->frameGeometry().intersects(window_.frameGeometry()); },
                    30s);
  side_by_side("game manager open");
  for (QPushButton* b : {g->Scan, g->Hide}) {
    const QRect at(b->mapToGlobal(QPoint(0, 0)), b->size());
    EXPECT_FALSE(config->frameGeometry().intersects(at))
        << b->text().toStdString() << " at " << text_of(at) << " lies under the configuration";
  }
  g->HideClick();
  QApplication::processEvents();
  EXPECT_EQ(window_.size(), game_size) << "closing the manager gives the size back, moved or not";
  side_by_side("game manager closed");
  config->close();
}

// The debugger's page for each board of the table, as the board's thread binds it, with the
// window opened from the Debug menu.
TEST_F(WindowFit, TheDebuggerOfEveryBoard) {
  window_.show();
  ASSERT_TRUE(shown(&window_));
  BoardHost& host = window_.play()->host();
  int checked = 0;
  for (const BoardRow* row : board_table()) {
    if (!row->make || row->debugger_page == DebuggerPage::kNone) continue;
    SCOPED_TRACE(row->game_name);
    std::unique_ptr<TSystem> board = row->make(host, "game.gam", "/nonexistent", {}, false);
    const bool dot = board->system_type == kSystemDotmatrix;
    auto* form = window_.findChild<TDebugForm*>(dot ? "DotmatrixDebugForm" : "DebugForm");
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->system(), board.get());
    choose(dot ? MenuCommand::kDebugDotmatrixBoard : MenuCommand::kDebugMainBoard);
    ASSERT_TRUE(shown(form));
    // The pages with registers: the board's own, and its CPU's on-chip modules where it has them.
    std::vector<int> pages = {static_cast<int>(row->debugger_page)};
    for (const RegisterDescriptor& r : board->DebugRegisters())
      if (r.module && pages.size() == 1)
        pages.push_back(static_cast<int>(DebuggerPage::k68340Second));
    for (int index : pages) {
      const std::string page = form->Registers->tabText(index).toStdString();
      SCOPED_TRACE(page);
      form->Registers->setCurrentIndex(index);
      QApplication::processEvents();
      EXPECT_FALSE(form->Registers->widget(index)->findChildren<QLineEdit*>().isEmpty())
          << "the page holds registers";
      EXPECT_EQ(check(std::string("debugger, ") + row->game_name + ", " + page, *form),
                std::vector<std::string>{});
    }
    EXPECT_LE(form->minimumSizeHint().height(), 600) << "a window manager can shrink it";
    form->hide();
    form->Detach();
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

// Under a real X server: the MPU5 fixture's debugger, stopped so that every view is filled. The
// outer case runs this program again under xvfb-run with only the inner case.
const char* const kInner = "TAVO_WINDOW_FIT_ON_X";

TEST_F(WindowFit, OnAnXServerTheMpu5DebuggerFits) {
  if (!qEnvironmentVariableIsSet(kInner)) GTEST_SKIP() << "runs inside the Xvfb case";
  if (!testing_support::copy_built_fixture("TAVO_MPU5_FIXTURE_DIR", {"mpu5_fixture.p1"},
                                           dir_.path()))
    GTEST_SKIP() << "the m68k assembler did not build the fixture";
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  reset_settings();
  {
    TCanvasPanel panel;
    BuildDemoLayout(panel);
    WriteLayoutTo(dir_ / "mpu5.dat", panel);
  }
  reset_settings();
  std::ofstream(dir_ / "mpu5.gam") << "System MPU5\nDelay 5000\nLayout mpu5.dat\n"
                                      "ROM mpu5_fixture.p1\n";
  window_.show();
  testing_support::read_game(window_, (dir_ / "mpu5.gam").string());
  TSystem* board = files().ActiveSystem();
  ASSERT_NE(board, nullptr);
  auto* form = window_.findChild<TDebugForm*>("DebugForm");
  choose(MenuCommand::kDebugMainBoard);
  ASSERT_TRUE(shown(form));
  ASSERT_TRUE(pump_events_until([&] { return board->cycle_total.load() > 100000; }));
  form->StopClick();
  ASSERT_TRUE(pump_events_until([&] { return form->Run->isEnabled() && form->Code->count() > 0; }));
  pump_events_until([] { return false; }, 500ms);
  EXPECT_EQ(check("debugger, MPU5 on X", *form), std::vector<std::string>{});
  if (const char* shot = std::getenv("TAVO_WINDOW_FIT_SHOT"))
    form->screen()->grabWindow(0).save(shot);
  form->RunButtonClick();
}

// The cases that depend on how a real X server delivers sizes and moves, each on a screen of
// its size.
TEST(WindowFitOnX, UnderXvfb) {
  if (qEnvironmentVariableIsSet(kInner)) GTEST_SKIP() << "the inner run";
  const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
  if (screen != QSize(1366, 768)) GTEST_SKIP() << "the 1366 x 768 entry runs it";
  const char* xvfb = "/usr/bin/xvfb-run";
  if (::access(xvfb, X_OK) != 0) GTEST_SKIP() << "xvfb-run is not installed";

  struct Run {
    const char* screen;
    const char* tests;
  } runs[] = {
      {"1366x768",
       "WindowFit.OnAnXServerTheMpu5DebuggerFits:WindowFit."
       "TheConfigurationWindowStaysBesideTheGame"},
      {"1024x768", "WindowFit.TheConfigurationWindowStaysBesideTheGame"},
  };
  for (const Run& r : runs) {
    SCOPED_TRACE(r.screen);
    testing_support::TempDir dir;
    fs::create_directories(dir / "run");
    fs::permissions(dir / "run", fs::perms::owner_all);
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) {
      const std::string kv = *e;
      if (kv.rfind("QT_QPA_PLATFORM=", 0) == 0 || kv.rfind("DISPLAY=", 0) == 0 ||
          kv.rfind("XDG_RUNTIME_DIR=", 0) == 0 || kv.rfind("ASAN_OPTIONS=", 0) == 0)
        continue;
      env_text.push_back(kv);
    }
    env_text.push_back("QT_QPA_PLATFORM=xcb");
    env_text.push_back("ASAN_OPTIONS=detect_leaks=0");  // the X libraries keep what they loaded
    env_text.push_back(std::string(kInner) + "=1");
    env_text.push_back("XDG_RUNTIME_DIR=" + (dir / "run").string());
    env_text.push_back("TAVO_WINDOW_FIT_SHOT=" +
                       (fs::current_path() / "window_fit_mpu5.png").string());
    std::error_code ec;
    const std::string self = fs::read_symlink("/proc/self/exe", ec).string();
    const pid_t runner = testing_support::spawn_process_group(
        {xvfb, "-a", "-s", std::string("-screen 0 ") + r.screen + "x24 -nolisten tcp", self,
         std::string("--gtest_filter=") + r.tests},
        env_text);
    ASSERT_GT(runner, 0);
    int status = 0;
    bool reaped = false;
    for (auto until = std::chrono::steady_clock::now() + 120s;
         !reaped && std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(50ms))
      reaped = ::waitpid(runner, &status, WNOHANG) == runner;
    if (!reaped) {
      ::kill(-runner, SIGKILL);
      ::waitpid(runner, &status, 0);
    }
    ASSERT_TRUE(reaped) << "the run under Xvfb ended";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the windows on the X server fit (see its output above)";
  }
}

}  // namespace
