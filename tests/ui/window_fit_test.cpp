// ctest-labels: tools debugger demo
// Every tool window, opened from its menu command on a small laptop screen, has its frame on the
// screen and every control inside it whole: inside the frame, not clipped (or scrolled to) and
// no smaller than its text needs. Its ctest entries give the offscreen platform a 1366 x 768 and
// a 1024 x 768 screen; the 1366 x 768 entry also runs the cases that need a real X server and
// its window manager (openbox) on screens of both sizes and at one and a half times the size:
// the MPU5 debugger, the configuration window beside the game, and where every window opens.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>
#include <chrono>
#include <cmath>
#include <csignal>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "boards/board_table.h"
#include "components/tcanvaspanel.h"
#include "components/tzcshapebitcolbtn.h"
#include "formats/machine_state.h"
#include "game_window.h"
#include "large_game.h"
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
#include "ui/tools/tiomonitor.h"
#include "ui/tools/tsampler.h"
#include "ui/tools/tsecform.h"
#include "ui/window_place.h"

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

// Frames a window manager leaves sharing a border column or row lie side by side.
bool overlapping(const QRect& a, const QRect& b) {
  const QRect c = a & b;
  return c.width() > 2 && c.height() > 2;
}

class XServer;
XServer& x_server();
std::optional<QPoint> client_on_server(const QWidget& w);

// Shown, framed and exposed by the window manager, no longer moving, and where the X server has
// it in the toolkit's own record too: a window manager's last word on a new frame's place
// (fluxbox's) may come after the frame has stopped moving. A window shown a second time is
// sometimes left without its frame by the toolkit: `framed` false takes it as it is. The limit
// only catches a hang; a failure says what the window was doing.
testing::AssertionResult settled(QWidget* w, std::chrono::milliseconds limit = 120s,
                                 bool framed = true) {
  if (QGuiApplication::platformName() != "xcb") {
    if (shown(w)) return testing::AssertionSuccess();
    return testing::AssertionFailure() << name_of(w) << " never showed";
  }
  QRect last;
  int still = 0;
  std::string seen;
  const bool ok = pump_events_until(
      [&] {
        if (!w->isVisible()) return seen = "hidden", false;
        if (!w->windowHandle() || !w->windowHandle()->isExposed())
          return seen = "not exposed", false;
        // The native window's frame: the widget's own record of it goes stale when a window
        // is shown a second time.
        const QRect f = w->windowHandle()->frameGeometry();
        if (framed && testing_support::windows_get_frames() && f.size() == w->size())
          return seen = "not framed, at " + text_of(f), false;
        still = f == last ? still + 1 : 0;
        if (still == 0)
          seen = "moving, last at " + text_of(f) + (last.isNull() ? "" : " from " + text_of(last));
        last = f;
        if (still < 3) return false;
        // At a fractional scale the two differ by the rounding of the toolkit's units.
        const QPoint record = w->mapToGlobal(QPoint(0, 0)) * w->devicePixelRatioF();
        if (const std::optional<QPoint> at = client_on_server(*w);
            at && (record - *at).manhattanLength() > 2) {
          seen = "the toolkit has its client at " + std::to_string(record.x()) + "," +
                 std::to_string(record.y()) + ", the X server at " + std::to_string(at->x()) + "," +
                 std::to_string(at->y());
          return false;
        }
        return true;
      },
      limit);
  if (ok) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << name_of(w) << " not settled within "
         << std::chrono::duration_cast<std::chrono::seconds>(limit).count() << " s: " << seen;
}

// The share of a window that the screen shows: its background painted in a colour no other
// window has, the pixels of that colour on the screen against those in its own picture.
double shown_share(QWidget& w) {
  const QColor marker(255, 0, 255);
  const QPalette before = w.palette();
  QPalette p = before;
  p.setColor(QPalette::Window, marker);
  w.setPalette(p);
  w.repaint();
  QApplication::processEvents();
  auto count = [&](const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    std::size_t n = 0;
    for (int y = 0; y < rgb.height(); ++y)
      for (int x = 0; x < rgb.width(); ++x) n += QColor(rgb.pixel(x, y)) == marker;
    return n;
  };
  const std::size_t own = count(w.grab().toImage());
  QScreen* s = w.screen();
  const QPoint at = w.mapToGlobal(QPoint(0, 0)) - s->geometry().topLeft();
  const std::size_t seen = count(s->grabWindow(0, at.x(), at.y(), w.width(), w.height()).toImage());
  w.setPalette(before);
  return own ? static_cast<double>(seen) / static_cast<double>(own) : 0;
}

// The X server as a user's input and a window manager's frames reach it, through Xlib and its
// test extension, loaded where they are installed: presses and releases of the mouse go to
// whichever window the screen shows at that point, and a frame is measured in the server's
// own pixels.
class XServer {
 public:
  XServer() {
    x11_ = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    xtst_ = ::dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!x11_ || !xtst_) return;
    bind(x11_, open_, "XOpenDisplay");
    bind(x11_, flush_, "XFlush");
    bind(x11_, close_, "XCloseDisplay");
    bind(x11_, tree_, "XQueryTree");
    bind(x11_, geometry_, "XGetGeometry");
    bind(x11_, free_, "XFree");
    bind(x11_, hints_, "XGetWMNormalHints");
    bind(x11_, translate_, "XTranslateCoordinates");
    bind(x11_, root_, "XDefaultRootWindow");
    bind(x11_, move_, "XMoveWindow");
    bind(xtst_, motion_, "XTestFakeMotionEvent");
    bind(xtst_, button_, "XTestFakeButtonEvent");
    if (open_ && flush_ && close_ && tree_ && geometry_ && free_ && hints_ && translate_ && root_ &&
        move_ && motion_ && button_)
      display_ = open_(nullptr);
  }
  ~XServer() {
    if (display_) close_(display_);
    if (xtst_) ::dlclose(xtst_);
    if (x11_) ::dlclose(x11_);
  }
  bool usable() const { return display_ != nullptr; }
  // At a screen point in the X server's pixels.
  void button(QPoint at, bool press) {
    motion_(display_, -1, at.x(), at.y(), 0);
    button_(display_, 1, press ? 1 : 0, 0);
    flush_(display_);
  }
  // The outermost window the window manager put around the window, in the server's pixels.
  QRect frame(const QWidget& w) {
    unsigned long window = w.winId(), root = 0, parent = 0;
    for (;;) {
      unsigned long* children = nullptr;
      unsigned count = 0;
      if (!tree_(display_, window, &root, &parent, &children, &count)) return {};
      if (children) free_(children);
      if (parent == root || parent == 0) break;
      window = parent;
    }
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (!geometry_(display_, window, &root, &x, &y, &width, &height, &border, &depth)) return {};
    return QRect(x, y, static_cast<int>(width + 2 * border), static_cast<int>(height + 2 * border));
  }
  // Moves the window's frame by `by` server pixels as another program may (a window manager
  // carrying out its own idea of the place): the request goes to the window manager, if any.
  void move_by(const QWidget& w, QPoint by) {
    if (const std::optional<QPoint> at = client_at(w)) {
      move_(display_, w.winId(), at->x() + by.x(), at->y() + by.y());
      flush_(display_);
    }
  }
  // Where the window's client area is on the screen, in the server's pixels.
  std::optional<QPoint> client_at(const QWidget& w) {
    int x = 0, y = 0;
    unsigned long child = 0;
    if (!translate_(display_, w.winId(), root_(display_), 0, 0, &x, &y, &child))
      return std::nullopt;
    return QPoint(x, y);
  }
  // The base size the window tells the window manager to count its sizes from, where it tells
  // one.
  std::optional<QSize> base_size(const QWidget& w) {
    SizeHints h{};
    long supplied = 0;
    constexpr long kBaseSize = 1L << 8;
    if (!hints_(display_, w.winId(), &h, &supplied) || !(h.flags & kBaseSize)) return std::nullopt;
    return QSize(h.base_width, h.base_height);
  }

 private:
  template <class F>
  static void bind(void* library, F& f, const char* name) {
    f = reinterpret_cast<F>(::dlsym(library, name));
  }
  void* x11_ = nullptr;
  void* xtst_ = nullptr;
  void* display_ = nullptr;
  // Xlib's XSizeHints.
  struct SizeHints {
    long flags;
    int x, y, width, height, min_width, min_height, max_width, max_height, width_inc, height_inc;
    int min_aspect_x, min_aspect_y, max_aspect_x, max_aspect_y;
    int base_width, base_height, win_gravity;
  };
  void* (*open_)(const char*) = nullptr;
  int (*flush_)(void*) = nullptr;
  int (*close_)(void*) = nullptr;
  int (*tree_)(void*, unsigned long, unsigned long*, unsigned long*, unsigned long**,
               unsigned*) = nullptr;
  int (*geometry_)(void*, unsigned long, unsigned long*, int*, int*, unsigned*, unsigned*,
                   unsigned*, unsigned*) = nullptr;
  int (*free_)(void*) = nullptr;
  int (*hints_)(void*, unsigned long, SizeHints*, long*) = nullptr;
  int (*translate_)(void*, unsigned long, unsigned long, int, int, int*, int*,
                    unsigned long*) = nullptr;
  unsigned long (*root_)(void*) = nullptr;
  int (*move_)(void*, unsigned long, int, int) = nullptr;
  int (*motion_)(void*, int, int, int, unsigned long) = nullptr;
  int (*button_)(void*, unsigned, int, unsigned long) = nullptr;
};

XServer& x_server() {
  static XServer server;
  return server;
}

std::optional<QPoint> client_on_server(const QWidget& w) {
  return x_server().usable() ? x_server().client_at(w) : std::nullopt;
}

// Processes that keep every core this one may run on busy while they live, as the other
// programs of a loaded machine do: the window manager's answers then come late and in any order.
class CpuBurners {
 public:
  CpuBurners() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    const int n = ::sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 2;
    for (int i = 0; i < n; ++i) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        volatile unsigned long spin = 0;
        for (;;) spin = spin + 1;
      }
      if (pid > 0) pids_.push_back(pid);
    }
  }
  ~CpuBurners() {
    for (pid_t pid : pids_) ::kill(pid, SIGKILL);
    for (pid_t pid : pids_) ::waitpid(pid, nullptr, 0);
  }
  CpuBurners(const CpuBurners&) = delete;
  CpuBurners& operator=(const CpuBurners&) = delete;

 private:
  std::vector<pid_t> pids_;
};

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
  struct Tool {
    const char* name;
    std::function<QWidget*()> open;
    QRect keep;  // what the window must leave in sight, where that matters
  };
  // A tool window opened by its menu command, found by its object name.
  std::function<QWidget*()> by_name(MenuCommand c, const char* name) {
    return [this, c, name]() -> QWidget* {
      choose(c);
      return window_.findChild<QWidget*>(name);
    };
  }
  // The tool windows that open from a menu command alone, as every walk opens them.
  std::vector<Tool> menu_tools() {
    return {
        {"IO Monitor", by_name(MenuCommand::kIoMonitor, "IOMonitor"), {}},
        {"Samples", by_name(MenuCommand::kSamples, "Sampler"), {}},
        {"SEC", by_name(MenuCommand::kSec, "SECForm"), {}},
        {"Diag", by_name(MenuCommand::kDiag, "DataWindow"), {}},
        {"Reel Editor",
         [this]() -> QWidget* {
           choose(MenuCommand::kReelEditor);
           return window_.findChild<TEditor*>();
         },
         {}},
    };
  }
  // Configuration, which places itself beside the game, and a tool window the rule places.
  std::vector<Tool> configuration_and_samples() {
    return {{"Configuration",
             [this]() -> QWidget* {
               window_.menu_action("Configuration")->trigger();
               return window_.config();
             },
             {}},
            {"Samples", by_name(MenuCommand::kSamples, "Sampler"), {}}};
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

  // The main window's title and menu bar, which stay reachable.
  QRect menu_bar() {
    const QRect main = window_.frameGeometry();
    const QMenuBar* bar = window_.menuBar();
    return QRect(main.topLeft(),
                 QPoint(main.right(), bar->mapToGlobal(QPoint(0, bar->height())).y() - 1));
  }
  QRect panel() {
    return QRect(files().MainPanel().mapToGlobal(QPoint(0, 0)), files().MainPanel().size());
  }
  static bool ours(const QWidget* o) {
    return o->isVisible() && o->windowType() != Qt::Popup && o->windowType() != Qt::ToolTip;
  }
  // A stripe of the screen beside the main window that none of our windows but `w` lies on and
  // that is wide and high enough for it.
  bool room_beside(const QWidget& w) {
    const QRect screen = screen_area(window_), main = window_.frameGeometry();
    const QSize frame = w.frameGeometry().size();
    const QRect stripes[] = {
        QRect(QPoint(screen.left(), screen.top()), QPoint(main.left() - 1, screen.bottom())),
        QRect(QPoint(main.right() + 1, screen.top()), screen.bottomRight())};
    for (const QRect& stripe : stripes) {
      if (stripe.width() < frame.width() || stripe.height() < frame.height()) continue;
      bool free = true;
      for (QWidget* o : QApplication::topLevelWidgets())
        if (o != &w && o != &window_ && ours(o) && overlapping(o->frameGeometry(), stripe))
          free = false;
      if (free) return true;
    }
    return false;
  }
  // What breaks the placement rule for a window the user has just opened: off the screen, over
  // the menu bar, not wholly in sight, opened exactly where another of ours is, or over the game
  // though a stripe beside it is free; `keep`, the part of the layout it works on, stays clear.
  std::vector<std::string> placement_faults(QWidget& w, const std::string& what,
                                            const QRect& keep = {}) {
    std::vector<std::string> found;
    const QRect f = w.frameGeometry(), screen = screen_area(window_);
    std::printf("[ placed   ] %dx%d screen: %s at %s\n", screen_.width(), screen_.height(),
                what.c_str(), text_of(f).c_str());
    if (!screen.contains(f)) found.push_back(what + " " + text_of(f) + " off the screen");
    // At a fractional scale the toolkit's frame is rounded: the server's pixels decide.
    if (QGuiApplication::platformName() == "xcb" && x().usable()) {
      const qreal scale = w.devicePixelRatioF();
      const QRect pixels(screen.topLeft() * scale, screen.size() * scale);
      if (const QRect frame = x().frame(w); !pixels.contains(frame))
        found.push_back(what + " " + text_of(frame) + " off the screen's pixels " +
                        text_of(pixels));
      // A window manager that counts sizes up from a base below none (fluxbox) wraps round.
      if (const std::optional<QSize> base = x().base_size(w);
          base && (base->width() < 0 || base->height() < 0))
        found.push_back(what + " tells the window manager a base size of " +
                        std::to_string(base->width()) + "x" + std::to_string(base->height()));
    }
    if (overlapping(f, menu_bar()))
      found.push_back(what + " " + text_of(f) + " covers the menu bar " + text_of(menu_bar()));
    if (const double share = shown_share(w); share < 0.95)
      found.push_back(what + " shows only " + std::to_string(static_cast<int>(share * 100)) +
                      "% of itself");
    for (QWidget* o : QApplication::topLevelWidgets()) {
      if (o == &w || o == &window_ || !ours(o)) continue;
      const QRect of = o->frameGeometry();
      // A window as wide or as high as the screen has nowhere else to start.
      const bool spans = f.width() >= screen.width() || f.height() >= screen.height() ||
                         of.width() >= screen.width() || of.height() >= screen.height();
      if (of.topLeft() == f.topLeft() && !spans)
        found.push_back(what + " opens on top of " + name_of(o) + " " + text_of(of));
    }
    if (overlapping(f, panel()) && room_beside(w))
      found.push_back(what + " " + text_of(f) + " covers the game " + text_of(panel()) +
                      " though there is room beside it");
    if (!keep.isEmpty() && overlapping(f, keep))
      found.push_back(what + " " + text_of(f) + " covers what it works on " + text_of(keep));
    if (const char* shots = std::getenv("TAVO_WINDOW_FIT_SHOTS")) {
      std::string file = std::to_string(screen_.width()) + "_placed_" + what + ".png";
      for (char& ch : file)
        if (ch == ' ' || ch == ',' || ch == '/') ch = '_';
      w.screen()->grabWindow(0).save(QString::fromStdString((fs::path(shots) / file).string()));
    }
    return found;
  }
  // Runs `open`, which opens dialogs the user must answer, and answers each with Cancel once the
  // window manager has placed it: the first one's placement faults, and what each one was.
  struct Asked {
    std::vector<std::string> faults, dialogs;
  };
  Asked answer_dialogs(const std::string& what, const std::function<void()>& open) {
    Asked a;
    bool busy = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!d || busy) return;
      busy = true;
      std::string kind = d->metaObject()->className();
      if (auto* box = qobject_cast<QMessageBox*>(d)) kind += " " + box->text().toStdString();
      a.dialogs.push_back(kind);
      if (a.dialogs.size() == 1) {
        if (settled(d))
          a.faults = placement_faults(*d, what);
        else
          a.faults = {what + " was not placed"};
      }
      d->reject();
      busy = false;
    });
    poll.start();
    open();
    poll.stop();
    if (a.dialogs.empty()) a.faults = {what + " asked nothing"};
    return a;
  }

  XServer& x() {
    if (!x_) x_.emplace();
    return *x_;
  }
  QSize screen_;
  std::optional<XServer> x_;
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

  std::vector<Tool> tools = {{"Configuration",
                              [this]() -> QWidget* {
                                window_.menu_action("Configuration")->trigger();
                                return window_.config();
                              },
                              {}}};
  for (Tool& t : menu_tools()) tools.push_back(std::move(t));
  tools.push_back({"Properties",
                   [this]() -> QWidget* {
                     auto* view = window_.findChild<designer::DesignerView*>();
                     window_.play()->layout().CurrentComponent =
                         files().MainPanel().Components()[0].get();
                     for (QAction* a : view->PropertiesMenu()->actions())
                       if (a->text() == "Properties") a->trigger();
                     return window_.properties();
                   },
                   {}});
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

// Where the rule puts a frame, as plain rectangles: beside the game where there is room, then
// where it covers least of what is worked on and of the game, never over the menu bar, and off
// our other windows where it can be.
TEST(PlaceFrame, BesideTheGameElseWhereItCoversLeast) {
  const QRect screen(0, 0, 1366, 768);
  const QRect main(439, 100, 487, 520);
  const QRect bar(439, 100, 487, 50);
  const QRect config(926, 100, 440, 560);
  struct Case {
    const char* name;
    QSize frame;
    PlaceScene scene;
    std::function<std::string(const QRect&)> fault;
  };
  auto off = [](const QRect& what, const char* name) {
    return [what, name](const QRect& r) {
      return overlapping(r, what) ? std::string("covers ") + name : std::string();
    };
  };
  const Case cases[] = {
      {"room on the right",
       {300, 400},
       {screen, main, bar, {}, {}},
       [&](const QRect& r) {
         return r.left() == main.right() + 1 && r.top() == main.top() ? "" : "not right of it";
       }},
      {"room only on the left",
       {300, 400},
       {screen, main, bar, {}, {config}},
       [&](const QRect& r) {
         return r.right() + 1 == main.left() && !overlapping(r, config) ? "" : "not left of it";
       }},
      {"too wide for either side",
       {1223, 600},
       {screen, main, bar, {}, {config}},
       off(bar, "the menu bar")},
      {"as tall as the screen",
       {400, 768},
       {screen, main, bar, {}, {config}},
       off(bar, "the menu bar")},
      {"the component worked on",
       {380, 640},
       {screen, main, bar, {460, 200, 40, 30}, {config}},
       off(QRect(460, 200, 40, 30), "the component")},
      {"another tool window where there is room",
       {174, 290},
       {screen, main, bar, {}, {config, QRect(161, 100, 278, 350)}},
       off(QRect(161, 100, 278, 350), "the other window")},
  };
  for (const Case& c : cases) {
    const QRect r(place_frame(c.frame, c.scene), c.frame);
    EXPECT_TRUE(screen.contains(r)) << c.name << ": " << text_of(r);
    EXPECT_EQ(c.fault(r), "") << c.name << ": " << text_of(r);
  }
  // Where it must cover another window, not exactly on top of it.
  const QRect other(0, 0, 300, 300);
  const PlaceScene full{QRect(0, 0, 400, 300), {}, {}, {}, {other}};
  EXPECT_NE(place_frame({300, 300}, full), other.topLeft());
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
  // Where the window manager has put both.
  ASSERT_TRUE(settled(config));
  ASSERT_TRUE(settled(&window_));
  // Its answer to the main window's move aside may come after both stood still a while.
  pump_events_until([&] { return !overlapping(config->frameGeometry(), window_.frameGeometry()); },
                    120s);
  const QRect screen = screen_area(window_);
  auto side_by_side = [&](const char* when) {
    const QRect main = window_.frameGeometry(), beside = config->frameGeometry();
    EXPECT_TRUE(screen.contains(main)) << when << ": main window " << text_of(main);
    EXPECT_TRUE(screen.contains(beside)) << when << ": configuration " << text_of(beside);
    EXPECT_FALSE(overlapping(beside, main)) << when << ": configuration " << text_of(beside)
                                            << " covers the main window " << text_of(main);
  };
  side_by_side("opened");
  const QSize game_size = window_.size();

  choose(MenuCommand::kGameManager);
  auto* g = window_.findChild<GameManagerPanel*>("Manager");
  ASSERT_NE(g, nullptr);
  ASSERT_TRUE(pump_events_until([&] { return !g->scanning(); }));
  ASSERT_GT(window_.width(), game_size.width()) << "the game manager widens the main window";
  auto under = [&](QPushButton* b) {
    return overlapping(config->frameGeometry(), QRect(b->mapToGlobal(QPoint(0, 0)), b->size()));
  };
  // Until the window manager has carried out the grown window's and the follower's moves.
  pump_events_until(
      [&] {
        return !overlapping(config->frameGeometry(), window_.frameGeometry()) && !under(g->Scan) &&
               !under(g->Hide);
      },
      30s);
  side_by_side("game manager open");
  for (QPushButton* b : {g->Scan, g->Hide})
    EXPECT_FALSE(under(b)) << b->text().toStdString() << " at "
                           << text_of(QRect(b->mapToGlobal(QPoint(0, 0)), b->size()))
                           << " lies under the configuration";
  g->HideClick();
  // A window manager's late answer to the widening may come after the size is given back, and
  // is then undone.
  pump_events_until([&] { return window_.size() == game_size; }, 60s);
  EXPECT_EQ(window_.size(), game_size) << "closing the manager gives the size back, moved or not";
  // The window manager carries out the shrunk window's moves in its own time.
  pump_events_until([&] { return !overlapping(config->frameGeometry(), window_.frameGeometry()); },
                    120s);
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
// Set: every run under Xvfb runs beside busy processes, whatever the window manager.
const char* const kBusy = "TAVO_WINDOW_TESTS_BUSY";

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
  form->close();

  // A board whose state holds nothing says so before any file is asked for, and asks nothing.
  for (MenuCommand c : {MenuCommand::kSaveState, MenuCommand::kLoadState}) {
    const Asked a = answer_dialogs("state command on MPU5", [&] { choose(c); });
    EXPECT_EQ(a.dialogs, std::vector<std::string>{std::string("QMessageBox ") + kNoBoardState});
    EXPECT_EQ(a.faults, std::vector<std::string>{});
  }
}

// Under a window manager, every window the user opens over the running demo, one after the
// other with the earlier ones left open, goes by the placement rule; then the dialogs the user
// must answer, with the stay-on-top configuration window open beside the game.
TEST_F(WindowFit, OnAnXServerEveryWindowOpensByThePlacementRule) {
  if (!qEnvironmentVariableIsSet(kInner)) GTEST_SKIP() << "runs inside the Xvfb case";
  window_.show();
  start_demo();
  ASSERT_TRUE(settled(&window_));
  window_.menu_action("Configuration")->trigger();
  ASSERT_TRUE(settled(window_.config()));
  ASSERT_TRUE(settled(&window_));
  EXPECT_EQ(placement_faults(*window_.config(), "Configuration"), std::vector<std::string>{});

  TComponent* edited = files().MainPanel().Components()[0].get();
  std::vector<Tool> tools = menu_tools();
  tools.push_back({"Properties",
                   [this, edited]() -> QWidget* {
                     window_.ShowProperties(edited);
                     return window_.properties();
                   },
                   {}});
  tools.push_back({"Debugger", by_name(MenuCommand::kDebugMainBoard, "DebugForm"), {}});
  std::vector<QWidget*> opened;
  for (const Tool& t : tools) {
    SCOPED_TRACE(t.name);
    QWidget* w = t.open();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(settled(w)) << "placed by the window manager";
    ASSERT_TRUE(settled(&window_));
    // The component Properties edits, where it is once the main window has moved for it.
    const QRect keep =
        std::string(t.name) != "Properties"
            ? t.keep
            : QRect(files().MainPanel().mapToGlobal(QPoint(edited->Left, edited->Top)),
                    QSize(edited->Width, edited->Height));
    EXPECT_EQ(placement_faults(*w, t.name, keep), std::vector<std::string>{});
    opened.push_back(w);
  }
  for (QWidget* w : opened) w->close();

  const struct {
    const char* name;
    std::function<void()> open;
  } dialogs[] = {
      {"Load Game", [this] { window_.model().hooks.open_game_dialog(); }},
      {"Load State", [this] { choose(MenuCommand::kLoadState); }},
      {"Save State", [this] { choose(MenuCommand::kSaveState); }},
      {"Load Layout", [this] { choose(MenuCommand::kLoadLayout); }},
      {"Save Layout", [this] { choose(MenuCommand::kSaveLayout); }},
      {"Save Game", [this] { choose(MenuCommand::kSaveGame); }},
      {"Snap To Grid",
       [this] {
         choose(MenuCommand::kEditMode);
         choose(MenuCommand::kSnapToGrid);
         choose(MenuCommand::kEditMode);
       }},
  };
  for (const auto& d : dialogs) {
    SCOPED_TRACE(d.name);
    const Asked a = answer_dialogs(d.name, d.open);
    EXPECT_EQ(a.faults, std::vector<std::string>{});
    EXPECT_EQ(a.dialogs.size(), 1u);
  }
  window_.config()->close();
}

// Under a window manager, each tool window opened alone over a freshly started game, on the
// demo's panel and on a wider one: where the screen has room for it beside the game once the
// main window moves aside, START stays in sight; where it has not (the debugger, the reel
// editor on a small screen), the menu bar stays clear and the window covers no more of the
// main window's width than the screen forces; closing the window puts the main window back. Each
// layout has a main window and tool windows of its own: a window shown a second time is sometimes
// left without its frame by the toolkit, which no placement can see.
class EachToolWindowAlone : public WindowFit, public testing::WithParamInterface<QSize> {};

TEST_P(EachToolWindowAlone, OnAnXServerLeavesStartInSight) {
  if (!qEnvironmentVariableIsSet(kInner)) GTEST_SKIP() << "runs inside the Xvfb case";
  const fs::path folder = dir_ / "games" / "demo";
  WriteDemoGame(folder, fs::path(tavo_source_dir()) / "demo" / "mpu4_demo.bin");
  if (GetParam().isValid()) {
    reset_settings();
    TCanvasPanel p;
    BuildDemoLayout(p);
    p.SetBounds(0, 0, GetParam().width(), GetParam().height());
    WriteLayoutTo(folder / demo_game::kLayoutFile, p);
  }
  reset_settings();
  window_.show();
  // The first window opens while the window manager may still be moving the main window to
  // the centre, as at a fresh start.
  testing_support::read_game(window_, (folder / demo_game::kGameFile).string());
  ASSERT_NE(files().ActiveSystem(), nullptr);
  TComponent* start = nullptr;
  for (const auto& c : files().MainPanel().Components())
    if (c->Name == "Start") start = c.get();
  ASSERT_NE(start, nullptr) << "the layout has START";
  std::optional<QRect> home;
  std::vector<Tool> tools = menu_tools();
  tools.push_back({"Debugger", by_name(MenuCommand::kDebugMainBoard, "DebugForm"), {}});
  for (const Tool& t : tools) {
    SCOPED_TRACE(t.name);
    QWidget* w = t.open();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(settled(w)) << "placed by the window manager";
    ASSERT_TRUE(settled(&window_));
    const auto start_at = [&] {
      return QRect(files().MainPanel().mapToGlobal(QPoint(start->Left, start->Top)),
                   QSize(start->Width, start->Height));
    };
    const auto room_beside = [&] {
      const QRect screen = screen_area(window_), f = w->frameGeometry();
      return screen.width() >= window_.frameGeometry().width() + f.width() &&
             screen.height() >= std::max(window_.frameGeometry().height(), f.height());
    };
    const auto faults = [&] {
      std::vector<std::string> found = placement_faults(*w, t.name);
      const QRect f = w->frameGeometry(), at = start_at();
      if (room_beside() && overlapping(f, at))
        found.push_back(std::string(t.name) + " " + text_of(f) + " covers START " + text_of(at) +
                        " though it fits beside the game");
      // At opposite edges of the screen the two overlap by what their widths exceed it by.
      const QRect main = window_.frameGeometry();
      const int least = std::max(0, f.width() + main.width() - screen_area(window_).width());
      if (const QRect both = f & main; overlapping(f, main) && both.width() > least + 2)
        found.push_back(std::string(t.name) + " " + text_of(f) + " covers " +
                        std::to_string(both.width()) + " px of the main window's width " +
                        text_of(main) + ", not the least, " + std::to_string(least));
      return found;
    };
    // Once the window manager has carried out every move the placement asked for; on a busy
    // machine its answers (to the main window's move aside, to its first size) can come late.
    pump_events_until([&] { return faults().empty(); }, 10s);
    pump_events_until([] { return false; }, 300ms);
    const std::vector<std::string> found = faults();
    EXPECT_EQ(found, std::vector<std::string>{});
    w->close();
    // Where the main window stood before this one opened, once it had settled there.
    if (home) {
      pump_events_until([&] { return window_.frameGeometry() == *home; }, 5s);
      EXPECT_EQ(text_of(window_.frameGeometry()), text_of(*home))
          << "closing it puts the main window back";
    }
    ASSERT_TRUE(settled(&window_));
    home = window_.frameGeometry();
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, EachToolWindowAlone, testing::Values(QSize(), QSize(640, 443)),
                         [](const testing::TestParamInfo<QSize>& i) {
                           return i.param.isValid() ? std::string("Wide") : std::string("Demo");
                         });

// A window manager that carries out a move of the main window late, or to another place than
// asked, puts the menu bar under a window placed in the meantime: the window, Configuration
// with its own place beside the game as well, is placed again from where the frames then are.
TEST_F(WindowFit, OnAnXServerAToolWindowLeavesAMenuBarMovedUnderIt) {
  if (!qEnvironmentVariableIsSet(kInner)) GTEST_SKIP() << "runs inside the Xvfb case";
  window_.show();
  start_demo();
  ASSERT_TRUE(settled(&window_));
  const std::vector<Tool> tools = configuration_and_samples();
  for (const Tool& t : tools) {
    SCOPED_TRACE(t.name);
    QWidget* w = t.open();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(settled(w));
    ASSERT_TRUE(settled(&window_));
    // The main window's bar lands where the window is, as a late answer would put it.
    const QRect bar = menu_bar();
    window_.move(window_.pos() + w->frameGeometry().center() - bar.center());
    pump_events_until([&] { return !overlapping(w->frameGeometry(), menu_bar()); }, 30s);
    ASSERT_TRUE(settled(w));
    ASSERT_TRUE(settled(&window_));
    EXPECT_FALSE(overlapping(w->frameGeometry(), menu_bar()))
        << t.name << " " << text_of(w->frameGeometry()) << " over the menu bar "
        << text_of(menu_bar());
    w->close();
    ASSERT_TRUE(settled(&window_));
  }
}

// The configuration window and the game manager (which widens the main window) opened and
// closed in each order, twice over: once both have closed, the main window stands where it
// stood before either opened, and the configuration window opened alone still moves it aside.
TEST_F(WindowFit, OnAnXServerTwoWindowsPutTheMainWindowBack) {
  if (!qEnvironmentVariableIsSet(kInner)) GTEST_SKIP() << "runs inside the Xvfb case";
  window_.show();
  start_demo();
  ASSERT_TRUE(settled(&window_));
  pump_events_until([] { return false; }, 300ms);
  const QRect home = window_.frameGeometry();
  TConfig* config = window_.config();
  auto* manager = window_.findChild<GameManagerPanel*>("Manager");
  ASSERT_NE(manager, nullptr);
  enum Step { kConfig, kManager, kCloseConfig, kCloseManager };
  const struct {
    const char* name;
    std::vector<Step> steps;
  } orders[] = {
      {"configuration alone", {kConfig, kCloseConfig}},
      {"closed in reverse", {kConfig, kManager, kCloseManager, kCloseConfig}},
      {"closed in order", {kConfig, kManager, kCloseConfig, kCloseManager}},
      {"manager first, closed in reverse", {kManager, kConfig, kCloseConfig, kCloseManager}},
      {"manager first, closed in order", {kManager, kConfig, kCloseManager, kCloseConfig}},
  };
  for (int round = 1; round <= 2; ++round)
    for (const auto& order : orders) {
      const std::string what = std::string(order.name) + ", round " + std::to_string(round);
      SCOPED_TRACE(what);
      for (Step step : order.steps) {
        switch (step) {
          case kConfig:
            window_.menu_action("Configuration")->trigger();
            ASSERT_TRUE(settled(config, 30s, round == 1))
                << "on the X server " << text_of(x().frame(*config)) << " client "
                << text_of(config->geometry()) << " toolkit frame "
                << text_of(config->frameGeometry()) << " window "
                << text_of(config->windowHandle()->frameGeometry());
            break;
          case kManager:
            choose(MenuCommand::kGameManager);
            ASSERT_TRUE(pump_events_until([&] { return !manager->scanning(); }));
            break;
          case kCloseConfig:
            config->close();
            break;
          case kCloseManager:
            QTest::mouseClick(manager->Hide, Qt::LeftButton);
            break;
        }
        ASSERT_TRUE(settled(&window_));
        if (order.steps.size() == 2 && step == kConfig) {
          // The frames as the X server has them, known for a window the toolkit left unframed.
          ASSERT_TRUE(x().usable());
          pump_events_until([&] { return !overlapping(x().frame(*config), x().frame(window_)); },
                            10s);
          EXPECT_FALSE(overlapping(x().frame(*config), x().frame(window_)))
              << "configuration " << text_of(x().frame(*config)) << " over the main window "
              << text_of(x().frame(window_));
        }
      }
      pump_events_until([&] { return window_.frameGeometry() == home; }, 10s);
      EXPECT_EQ(text_of(window_.frameGeometry()), text_of(home)) << what;
    }
}

// A tool window closed and opened again goes where it went the first time, with the main window
// moved aside as far and put back as before: its frame, known from the first showing, is not
// forgotten by the second. Each is measured on the X server, which the toolkit's record of a
// window shown again may not match.
TEST_F(WindowFit, OnAnXServerAWindowOpenedAgainGoesWhereItWentFirst) {
  if (!qEnvironmentVariableIsSet(kInner)) GTEST_SKIP() << "runs inside the Xvfb case";
  ASSERT_TRUE(x().usable());
  window_.show();
  start_demo();
  ASSERT_TRUE(settled(&window_));
  pump_events_until([] { return false; }, 300ms);
  const QRect home = x().frame(window_);
  const std::vector<Tool> tools = configuration_and_samples();
  for (const Tool& t : tools) {
    std::optional<std::pair<QRect, QRect>> first;
    for (int showing = 1; showing <= 3; ++showing) {
      const std::string what = std::string(t.name) + ", showing " + std::to_string(showing);
      SCOPED_TRACE(what);
      QWidget* w = t.open();
      ASSERT_NE(w, nullptr);
      ASSERT_TRUE(settled(w));
      ASSERT_TRUE(settled(&window_));
      // Once the window manager has carried out what the placement asked of it.
      const auto frames = [&] { return std::make_pair(x().frame(*w), x().frame(window_)); };
      if (first) pump_events_until([&] { return frames() == *first; }, 10s);
      pump_events_until([] { return false; }, 300ms);
      const auto now = frames();
      EXPECT_FALSE(overlapping(now.first, now.second))
          << what << ": " << text_of(now.first) << " over the main window " << text_of(now.second);
      if (first) {
        EXPECT_EQ(text_of(now.first), text_of(first->first)) << what << ": the window";
        EXPECT_EQ(text_of(now.second), text_of(first->second)) << what << ": the main window";
      } else {
        first = now;
      }
      w->close();
      ASSERT_TRUE(settled(&window_));
      pump_events_until([&] { return x().frame(window_) == home; }, 10s);
      EXPECT_EQ(text_of(x().frame(window_)), text_of(home)) << what << ": the main window back";
    }
  }
}

// A window manager's late answer can leave the main window somewhere the placement did not take
// it to stand, under a tool window just opened beside it: once it comes to rest there, the tool
// window is placed again around it.
TEST_F(WindowFit, OnAnXServerAMainWindowLeftUnderAToolWindowIsPlacedAround) {
  if (!qEnvironmentVariableIsSet(kInner)) GTEST_SKIP() << "runs inside the Xvfb case";
  ASSERT_TRUE(x().usable());
  window_.show();
  start_demo();
  ASSERT_TRUE(settled(&window_));
  // One that opens beside the game without moving it.
  const std::vector<Tool> tools = menu_tools();
  const Tool sec = *std::find_if(tools.begin(), tools.end(),
                                 [](const Tool& t) { return std::string(t.name) == "SEC"; });
  QWidget* w = sec.open();
  ASSERT_NE(w, nullptr);
  // Soon after both stand still, while the placement's watch is still on.
  ASSERT_TRUE(settled(w));
  ASSERT_TRUE(settled(&window_));
  pump_events_until([&] { return !overlapping(x().frame(*w), x().frame(window_)); }, 10s);
  const QRect tool = x().frame(*w), main = x().frame(window_);
  ASSERT_FALSE(overlapping(tool, main)) << "opened beside the game";
  // Under the tool window's left half, its title and menu bar above the tool window's top.
  const int bar = window_.mapToGlobal(QPoint(0, window_.menuWidget()->height())).y() *
                      window_.devicePixelRatioF() -
                  main.top();
  const QPoint by(tool.left() + tool.width() / 2 - main.right(),
                  std::max(0, tool.top() - bar - 4) - main.top());
  x().move_by(window_, by);
  ASSERT_TRUE(
      pump_events_until([&] { return x().frame(window_).topLeft() != main.topLeft(); }, 10s))
      << "the main window moved";
  ASSERT_TRUE(settled(&window_));
  ASSERT_TRUE(settled(w));
  pump_events_until([&] { return !overlapping(x().frame(*w), x().frame(window_)); }, 10s);
  EXPECT_FALSE(overlapping(x().frame(*w), x().frame(window_)))
      << sec.name << " " << text_of(x().frame(*w)) << " over the main window "
      << text_of(x().frame(window_)) << ", left there from " << text_of(main);
  w->close();
}

// Over a game that fills the screen (a maximised demo, or a layout larger than the screen) the
// configuration window, which has no room beside it, covers part of the game: it shows whole,
// and leaves the title and menu bar and the meters panel's Test button and boxes clear, since
// B Door and the configuration's fields are used together.
class ConfigurationOverAFullGame : public WindowFit, public testing::WithParamInterface<bool> {};

TEST_P(ConfigurationOverAFullGame, OnAnXServerLeavesTheBarsClear) {
  if (!qEnvironmentVariableIsSet(kInner)) GTEST_SKIP() << "runs inside the Xvfb case";
  const bool big = GetParam();
  const fs::path folder = dir_ / "games" / "full";
  const fs::path game =
      WriteDemoGame(folder, fs::path(tavo_source_dir()) / "demo" / "mpu4_demo.bin");
  reset_settings();
  if (big) testing_support::write_large_layout(folder / demo_game::kLayoutFile);
  reset_settings();
  window_.show();
  testing_support::read_game(window_, game.string());
  ASSERT_NE(files().ActiveSystem(), nullptr);
  ASSERT_TRUE(settled(&window_));
  if (!big) {
    if (!testing_support::windows_get_frames()) GTEST_SKIP() << "a window manager maximises";
    window_.showMaximized();
    pump_events_until(
        [&] { return window_.frameGeometry().width() >= screen_area(window_).width(); }, 30s);
    ASSERT_TRUE(settled(&window_));
  }
  pump_events_until([] { return false; }, 300ms);
  const QRect screen = screen_area(window_);
  TConfig* config = window_.config();
  window_.menu_action("Configuration")->trigger();
  ASSERT_TRUE(settled(config, 30s, false));
  ASSERT_TRUE(settled(&window_));
  pump_events_until([] { return false; }, 300ms);
  ASSERT_GT(config->frameGeometry().width() + window_.frameGeometry().width(), screen.width())
      << "no room beside the game " << text_of(window_.frameGeometry());
  const auto faults = [&] {
    const QRect f = config->frameGeometry();
    std::vector<std::string> found;
    if (!screen.contains(f)) found.push_back(text_of(f) + " off the screen");
    if (overlapping(f, menu_bar()))
      found.push_back(text_of(f) + " covers the title and menu bar " + text_of(menu_bar()));
    for (QAbstractButton* b : window_.meters_panel().findChildren<QAbstractButton*>()) {
      const QRect at(b->mapToGlobal(QPoint(0, 0)), b->size());
      if (b->isVisible() && overlapping(f, at))
        found.push_back(text_of(f) + " covers " + b->text().toStdString() + " " + text_of(at));
    }
    return found;
  };
  // Once the window manager has carried out what the placement asked of it.
  pump_events_until([&] { return faults().empty(); }, 10s);
  std::vector<std::string> found = faults();
  if (const double share = shown_share(*config); share < 0.95)
    found.push_back("shows only " + std::to_string(static_cast<int>(share * 100)) + "%");
  EXPECT_EQ(found, std::vector<std::string>{});
  config->close();
}

INSTANTIATE_TEST_SUITE_P(Games, ConfigurationOverAFullGame, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) {
                           return i.param ? std::string("LargeLayout") : std::string("Maximised");
                         });

// A layout larger than the screen: the main window fits the screen, title bar and its
// buttons included, and the panel keeps the layout's size and scrolls to every part of it.
TEST_F(WindowFit, OnAnXServerALayoutLargerThanTheScreenFitsAndScrolls) {
  if (!qEnvironmentVariableIsSet(kInner)) GTEST_SKIP() << "runs inside the Xvfb case";
  const fs::path folder = dir_ / "games" / "big";
  const fs::path game =
      WriteDemoGame(folder, fs::path(tavo_source_dir()) / "demo" / "mpu4_demo.bin");
  reset_settings();
  testing_support::write_large_layout(folder / demo_game::kLayoutFile);
  reset_settings();
  window_.show();
  testing_support::read_game(window_, game.string());
  ASSERT_NE(files().ActiveSystem(), nullptr);
  ASSERT_TRUE(settled(&window_));
  pump_events_until([] { return false; }, 300ms);
  const QRect screen = screen_area(window_), frame = window_.frameGeometry();
  EXPECT_TRUE(screen.contains(frame))
      << "frame " << text_of(frame) << " with its title-bar buttons inside " << text_of(screen);
  TCanvasPanel& panel = files().MainPanel();
  EXPECT_EQ(text_of(QRect(0, 0, panel.Width, panel.Height)), "1600x1000+0+0")
      << "the layout keeps its size";
  QScrollArea* area = nullptr;
  for (QWidget* p = panel.parentWidget(); p && !area; p = p->parentWidget())
    area = qobject_cast<QScrollArea*>(p);
  ASSERT_NE(area, nullptr) << "the panel scrolls";
  const QSize view = area->viewport()->size();
  EXPECT_EQ(view.width() + area->horizontalScrollBar()->maximum(), panel.width())
      << "every column of the layout can be reached";
  EXPECT_EQ(view.height() + area->verticalScrollBar()->maximum(), panel.height())
      << "every row of the layout can be reached";
  EXPECT_TRUE(screen.contains(QRect(area->viewport()->mapToGlobal(QPoint(0, 0)), view)))
      << "the view of the panel is on the screen";
}

// A first start, with the game named on the command line, where the sound device cannot be
// opened: the message says so above the main window, and the game plays meanwhile, a click
// on START counting into Total In.
TEST(WindowFitOnXWithoutSound, TheFirstWindowTakesAClickWhileTheMessageStands) {
  if (!qEnvironmentVariableIsSet(kInner)) GTEST_SKIP() << "runs inside the Xvfb case";
  XServer pointer;
  ASSERT_TRUE(pointer.usable()) << "the X test extension (libXtst) reaches the X server";
  testing_support::TempDir dir;
  reset_settings();
  const fs::path game =
      WriteDemoGame(dir / "games" / "demo", fs::path(tavo_source_dir()) / "demo" / "mpu4_demo.bin");
  auto store = std::make_unique<MemorySettingsStore>();
  store->values["BrowseDir"] = (dir / "games").string();
  const QByteArray driver = qgetenv("SDL_AUDIODRIVER");
  qputenv("SDL_AUDIODRIVER", "tavo_no_such_driver");
  TForm1 window(std::move(store));
  qputenv("SDL_AUDIODRIVER", driver);
  window.Start({"tavo", game.string()});

  QMessageBox* box = nullptr;
  ASSERT_TRUE(pump_events_until(
      [&] {
        for (QMessageBox* b : window.findChildren<QMessageBox*>())
          if (b->isVisible() && b->text() == "DirectSound initialisation failed.") box = b;
        return box && window.isVisible();
      },
      60s))
      << "the sound failure shows with the main window";
  ASSERT_TRUE(settled(&window));
  ASSERT_TRUE(settled(box));
  pump_events_until([] { return false; }, 300ms);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the message blocks no window";
  EXPECT_GE(shown_share(*box), 0.95)
      << "the message " << text_of(box->frameGeometry()) << " lies under the main window "
      << text_of(window.frameGeometry());

  TzcShapeBitColBtn* start = nullptr;
  for (const auto& c : window.files().MainPanel().Components())
    if (c->Name == "Start") start = dynamic_cast<TzcShapeBitColBtn*>(c.get());
  ASSERT_NE(start, nullptr);
  ASSERT_TRUE(pump_events_until([&] { return start->State() != 0; }, 30s))
      << "START lit while the reel stands";
  const int total_in = settings.cash_totals.TotalIn.load();
  const QPoint at = window.files().MainPanel().mapToGlobal(
      QPoint(start->Left + start->Width / 2, start->Top + start->Height / 2));
  pointer.button(at * window.devicePixelRatioF(), true);
  // Held until the game has seen it: START goes dark while the reel turns.
  const bool seen = pump_events_until([&] { return start->State() == 0; }, 30s);
  pointer.button(at * window.devicePixelRatioF(), false);
  EXPECT_TRUE(seen) << "the click on START reaches the game";
  EXPECT_TRUE(pump_events_until(
      [&] { return settings.cash_totals.TotalIn.load() == total_in + demo_game::kSpinMeterValue; },
      30s))
      << "the spin counts into Total In";

  box->close();
  window.model().StopMachine(kActionNewLayout);
  pump_events_until([&] { return window.files().ActiveSystem() == nullptr; });
}

// The cases that depend on how a real X server delivers sizes and moves, each on a screen of
// its size.
TEST(WindowFitOnX, UnderXvfb) {
  if (qEnvironmentVariableIsSet(kInner)) GTEST_SKIP() << "the inner run";
  const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
  if (screen != QSize(1366, 768)) GTEST_SKIP() << "the 1366 x 768 entry runs it";

  const char* const walk = "WindowFit.OnAnXServerEveryWindowOpensByThePlacementRule";
  const char* const beside = "WindowFit.TheConfigurationWindowStaysBesideTheGame";
  const char* const alone = ":Layouts/EachToolWindowAlone.*";
  const char* const late = ":WindowFit.OnAnXServerAToolWindowLeavesAMenuBarMovedUnderIt";
  const char* const silent = ":WindowFitOnXWithoutSound.*";
  const char* const big = ":WindowFit.OnAnXServerALayoutLargerThanTheScreenFitsAndScrolls";
  const char* const two =
      ":WindowFit.OnAnXServerTwoWindowsPutTheMainWindowBack"
      ":WindowFit.OnAnXServerAWindowOpenedAgainGoesWhereItWentFirst"
      ":WindowFit.OnAnXServerAMainWindowLeftUnderAToolWindowIsPlacedAround";
  const char* const full = ":Games/ConfigurationOverAFullGame.*";
  // Under openbox, and under every window manager where TAVO_WINDOW_TESTS_BUSY is set, the
  // placements run twice over beside a busy process on each of this test's cores.
  const std::optional<testing_support::WindowManager> wm =
      testing_support::window_manager_from_environment();
  ASSERT_TRUE(wm) << "TAVO_TEST_WINDOW_MANAGER names openbox, fluxbox or none";
  const bool loaded =
      *wm == testing_support::WindowManager::kOpenbox || qEnvironmentVariableIsSet(kBusy);
  const int twice = loaded ? 2 : 1;
  const std::string placements = std::string(beside) + ":" + walk + alone + full;
  struct Run {
    const char* screen;
    const char* scale;
    std::string tests;
    int repeat;
  } runs[] = {
      {"1366x768", nullptr,
       std::string("WindowFit.OnAnXServerTheMpu5DebuggerFits") + big + late + ":" + placements,
       twice},
      {"1024x768", nullptr, placements, twice},
      {"1024x768", nullptr, std::string(two + 1), 1},
      // What a large screen at one and a half times the size gives: 1280 x 720.
      {"1920x1080", "1.5", placements, twice},
      // A first start of its own: no window of an earlier case stands on this server.
      {"1366x768", nullptr, std::string(silent + 1), 1},
  };
  std::optional<CpuBurners> busy;
  if (loaded) busy.emplace();
  for (const Run& r : runs) {
    SCOPED_TRACE(std::string(r.screen) + (r.scale ? std::string(" at ") + r.scale : "") +
                 " under " + testing_support::window_manager_name(*wm));
    testing_support::TempDir dir;
    std::error_code ec;
    const std::string self = fs::read_symlink("/proc/self/exe", ec).string();
    const std::vector<std::string> command = testing_support::under_window_manager(
        r.screen, {self, "--gtest_filter=" + r.tests, "--gtest_repeat=" + std::to_string(r.repeat)},
        dir.path(), {}, *wm);
    if (command.empty())
      GTEST_SKIP() << "xvfb-run or " << testing_support::window_manager_name(*wm)
                   << " is not installed";
    std::vector<std::string> env = testing_support::window_manager_environment(dir.path(), *wm);
    env.push_back(std::string(kInner) + "=1");
    env.push_back("TAVO_WINDOW_FIT_SHOT=" + (fs::current_path() / "window_fit_mpu5.png").string());
    if (r.scale) env.push_back(std::string("QT_SCALE_FACTOR=") + r.scale);
    const pid_t runner = testing_support::spawn_process_group(command, env);
    ASSERT_GT(runner, 0);
    ASSERT_TRUE(testing_support::reap_or_kill(runner, 600s)) << "the run under Xvfb ended";
    EXPECT_EQ(testing_support::window_manager_run_status(dir.path()), 0)
        << "the windows on the X server fit and go by the placement rule (see its output above)";
  }
}

}  // namespace
