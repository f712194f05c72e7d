// ctest-labels: tools
// ctest-own-entry: holds InputOnX.HeldKeysUnderOpenboxAndFluxbox
// ctest-own-entry: busy_holds InputOnX.HeldKeysBesideBusyProcesses*
// Keys and the mouse as the X server delivers them, under a window manager (openbox; the held
// keys under fluxbox and beside busy processes too): a held key is one press whatever the
// server's autorepeat and is let go when another program takes the keyboard, the number pad
// reaches its own codes, keys are known by their place under every keyboard layout, the wheel
// scrolls pages and never chooses, and Shift+click in edit mode selects a check box without
// toggling it.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "components/platform_controls.h"
#include "components/tcanvaspanel.h"
#include "components/tmanyshape.h"
#include "components/treel.h"
#include "components/tzcshapebitcolbtn.h"
#include "game_window.h"
#include "machine/settings.h"
#include "panel_controls.h"
#include "test_support.h"
#include "ui/designer/designer_view.h"
#include "ui/inspector/tpropertiesform.h"
#include "ui/main_files.h"
#include "ui/main_layout.h"
#include "ui/main_play.h"
#include "ui/main_window.h"
#include "ui/settings_store.h"
#include "ui/tconfig.h"
#include "ui/wheel_rule.h"
#include "x_input.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::pump_events_until;
using testing_support::XInput;

// The program runs itself again on an X server of its own, and these variables tell the two runs
// apart. run_inner sets them; the InputOnX cases skip where kInner is set, and the InputOnXInner
// cases skip where it is not, so neither starts the other without end.
const char* const kInner = "TAVO_INPUT_ON_X";
const char* const kBusy = "TAVO_INPUT_ON_X_BUSY";
const char* const kWindowManager = "TAVO_INPUT_ON_X_WM";
// X key codes, which name a place on the keyboard and not a symbol: the left Shift key and Num
// Lock.
constexpr unsigned kShiftCode = 50, kNumLockCode = 77;

// What reaches the program: the server's raw key events, the key events Qt makes of them, the
// wheel, and every press of the inputs watched, sampled before each event is handled.
class Watch final : public QObject, public QAbstractNativeEventFilter {
 public:
  // The filter on the application sees the events of every object in the main thread; the native
  // one sees the server's events before Qt turns them into its own.
  Watch() {
    qApp->installEventFilter(this);
    qApp->installNativeEventFilter(this);
  }
  // Qt forgets an object's event filter when the object dies, but a native filter is no QObject to
  // it and has to be taken out by hand.
  ~Watch() override { qApp->removeNativeEventFilter(this); }
  // Starts from the input's present state, so one that is already down does not count as a press.
  void watch(int input) { last_[input] = input_pressed(input); }
  // Samples first, because a press made by the last event handled has not been seen by the filter
  // yet. An input that was not pressed gives 0. Callers take the count before and after and
  // compare the difference.
  int presses(int input) {
    sample();
    return presses_[input];
  }
  int raw_presses(unsigned code) const { return raw_at(raw_presses_, code); }
  int raw_releases(unsigned code) const { return raw_at(raw_releases_, code); }
  // The server's times for the key at `code`: its last press after a release, its last
  // release and its last press or repeat.
  struct Times {
    uint32_t pressed = 0, released = 0, last_press = 0;
    bool down = false;
  };
  // A key not seen yet gives zeros, without an entry being made for it.
  Times raw_times(unsigned code) const {
    auto it = raw_times_.find(code);
    return it == raw_times_.end() ? Times{} : it->second;
  }
  int wheels() const { return wheels_; }
  // The Qt key of the last press of the key at `code`.
  int qt_key(unsigned code) const {
    auto it = qt_keys_.find(code);
    return it == qt_keys_.end() ? 0 : it->second;
  }
  // The watched inputs now pressed.
  std::vector<int> pressed() {
    // Asks for the state now rather than the last sample. The map is ordered, so the inputs come
    // in rising order and can be compared with a plain list.
    std::vector<int> out;
    for (const auto& [input, was] : last_)
      if (input_pressed(input)) out.push_back(input);
    return out;
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    // A filter runs before the event's receiver, so what one event does to an input is sampled at
    // the next event, or when presses() is called.
    sample();
    // Qt hands a key or wheel event to the window first and then to widgets, where it may travel
    // up through the parents. Counting at the QWindow alone gives one count for each event.
    if (qobject_cast<QWindow*>(o)) {
      if (e->type() == QEvent::Wheel) ++wheels_;
      if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // On X the native scan code is the server's key code, the same number the raw counters are
        // kept by.
        qt_keys_[k->nativeScanCode()] = k->key();
      }
    }
    // Watching must not change anything: false lets the event go on to its receiver. The native
    // filter does the same.
    return false;
  }
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    auto* ev = static_cast<xcb_generic_event_t*>(message);
    // The top bit marks an event sent by another client with SendEvent; without it the type
    // compares with the XCB constants.
    const uint8_t kind = ev->response_type & 0x7F;
    // Press and release events have the same layout in XCB, so one cast serves both. The fields
    // are read only after the type has been checked.
    auto* k = reinterpret_cast<xcb_key_press_event_t*>(ev);
    if (kind == XCB_KEY_PRESS) ++raw_presses_[k->detail];
    if (kind == XCB_KEY_RELEASE) ++raw_releases_[k->detail];
    if (kind == XCB_KEY_PRESS || kind == XCB_KEY_RELEASE) {
      Times& t = raw_times_[k->detail];
      if (kind == XCB_KEY_RELEASE) t.released = k->time;
      // Looks at `down` as the event before left it, so `down` is updated last. A press at 1000,
      // repeats at 1100 and 1110 and a release at 1115 leave pressed 1000, last_press 1110 and
      // released 1115.
      if (kind == XCB_KEY_PRESS && !t.down) t.pressed = k->time;
      if (kind == XCB_KEY_PRESS) t.last_press = k->time;
      t.down = kind == XCB_KEY_PRESS;
    }
    return false;
  }

 private:
  static int raw_at(const std::map<unsigned, int>& m, unsigned code) {
    auto it = m.find(code);
    return it == m.end() ? 0 : it->second;
  }
  // Counts the change from up to down, not the state, so an input held over many events is one
  // press. If an input were let go and pressed again by one event, the count would not see it.
  void sample() {
    for (auto& [input, was] : last_) {
      const bool now = input_pressed(input);
      if (now && !was) ++presses_[input];
      was = now;
    }
  }
  // Its keys are the list of watched inputs; its values are their state at the last sample.
  std::map<int, bool> last_;
  std::map<int, int> presses_;
  std::map<unsigned, int> raw_presses_, raw_releases_;
  std::map<unsigned, int> qt_keys_;
  std::map<unsigned, Times> raw_times_;
  int wheels_ = 0;
};

// Busy processes on the program's own processor for as long as this lives.
class Burners {
 public:
  // Pins the calling thread to the first processor it may use and then forks; the children inherit
  // the pin, so they compete with it for that one processor. On a machine with many processors
  // they would otherwise run beside it and slow nothing. If the allowed set cannot be read, no
  // process is started.
  explicit Burners(int count) {
    cpu_set_t mine;
    CPU_ZERO(&mine);
    if (::sched_getaffinity(0, sizeof mine, &mine) != 0) return;
    int first = 0;
    while (first < CPU_SETSIZE && !CPU_ISSET(first, &mine)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ::sched_setaffinity(0, sizeof one, &one);
    for (int i = 0; i < count; ++i) {
      const pid_t pid = ::fork();
      // The child spins here until it is killed and never returns into the test. The empty
      // volatile asm keeps the compiler from treating the loop as one without effect.
      if (pid == 0)
        for (;;) __asm__ __volatile__("");
      // A failed fork gives -1 and is left out: kill with -1 would signal every process the user
      // may signal.
      if (pid > 0) pids_.push_back(pid);
    }
  }
  ~Burners() {
    // Each child is waited for after the kill, so none is left as a zombie.
    for (pid_t p : pids_) {
      ::kill(p, SIGKILL);
      ::waitpid(p, nullptr, 0);
    }
  }
  // A copy would hold the same process ids and kill and wait for them a second time.
  Burners(const Burners&) = delete;
  Burners& operator=(const Burners&) = delete;

 private:
  std::vector<pid_t> pids_;
};

// Handles events for the whole time, whatever happens, where pump_events_until stops at its
// condition. That makes it the way to hold a key, or to give something unwanted the time to show
// itself.
void pump_for(std::chrono::milliseconds d) {
  const auto until = std::chrono::steady_clock::now() + d;
  while (std::chrono::steady_clock::now() < until)
    QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A button on `input` that the key with this virtual-key code presses.
TComponent* bind_button(TForm1& w, int input, int vk, QRect at = QRect(0, 0, 20, 20)) {
  // The tag packs the input from bit 8 and the key from bit 20. Input 14 with '1' (0x31) gives
  // 0xE00 | 0x3100000 = 0x3100E00. The input must stay below 4096 or it would run into the key's
  // bits.
  auto* b = testing_support::add_control<TzcShapeBitColBtn>(*w.play()->panel(),
                                                            (input << 8) | (vk << 20), at);
  // Registered again after each button is added, so that the layout's tables take in the new
  // control and its key.
  w.play()->layout().RegisterLayout();
  return b;
}

QLineEdit* total_in(TForm1& w) {
  // The field is told by its tool tip; null if there is none, which callers have to check.
  for (auto* e : w.files().meters_panel()->findChildren<QLineEdit*>())
    if (e->toolTip() == "Total In") return e;
  return nullptr;
}

// What every control the wheel could change shows.
std::map<QWidget*, int> values_of(QWidget& window) {
  // Two of these maps are compared with ==, so a control that appears or goes counts as a
  // difference, just as a changed value does.
  std::map<QWidget*, int> out;
  for (QWidget* c : window.findChildren<QWidget*>()) {
    if (!WheelChangesValue(*c)) continue;
    if (auto* combo = qobject_cast<QComboBox*>(c)) out[c] = combo->currentIndex();
    // A spin box is read as text: 7 becomes 1000007, and text that is not a plain number counts as
    // 0.
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(c)) out[c] = spin->text().toInt() + 1000000;
    if (auto* slider = qobject_cast<QAbstractSlider*>(c)) out[c] = slider->value();
  }
  return out;
}

// For failure messages: the class, then the object name if it has one. Null is allowed, as there
// may be no focus widget.
std::string name_of(const QWidget* w) {
  if (!w) return "nothing";
  std::string n = w->metaObject()->className();
  if (!w->objectName().isEmpty()) n += " " + w->objectName().toStdString();
  return n;
}

// Runs on the inner X server. SetUp brings the window up with the keyboard's focus, and the
// helpers each send one thing through the server and wait until the program has seen it. An ASSERT
// in a helper marks the test failed but returns from the helper alone; the test itself goes on.
class InputOnXInner : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!qEnvironmentVariableIsSet(kInner)) GTEST_SKIP() << "runs inside the Xvfb cases";
    ASSERT_TRUE(x.usable()) << "the X test extension";
    // The window manager starts beside this program, so it is waited for before the window is
    // shown; a window shown earlier could be placed or given the focus by other rules. With no
    // name given there is none to wait for.
    if (!qEnvironmentVariable(kWindowManager).isEmpty()) {
      ASSERT_TRUE(pump_events_until([&] { return x.window_manager_running(); }, 60s))
          << "the window manager started";
    }
    reset_settings();
    w.show();
    ASSERT_TRUE(testing_support::window_settled(w, 60s));
    focus_window(w);
  }
  // Leaves no tool window visible when a test ends, including one that stopped halfway through.
  void TearDown() override {
    for (QWidget* t : QApplication::topLevelWidgets())
      if (t != &w && t->isVisible()) t->hide();
  }
  // Asking for activation is a request to the window manager. Keys sent before the focus has
  // really arrived would go elsewhere, hence the wait.
  void focus_window(QWidget& window) {
    window.raise();
    window.activateWindow();
    ASSERT_TRUE(pump_events_until(
        [&] { return QGuiApplication::focusWindow() == window.windowHandle(); }, 60s))
        << name_of(&window) << " has the X server's focus";
  }
  // Pressed and released, with the release seen.
  void tap(unsigned code) {
    // The count is taken before the key is sent, or a quick release could be missed. The server
    // keeps the order, so once the release is seen the press before it has been handled.
    const int released = watch.raw_releases(code);
    x.key(code, true);
    x.key(code, false);
    ASSERT_TRUE(pump_events_until([&] { return watch.raw_releases(code) > released; }, 60s))
        << "key code " << code << " reached the program";
  }
  void set_num_lock(bool on) {
    // Num Lock is a toggle, so it is tapped only while the state is wrong, and twice at the most;
    // the assertion then settles it.
    for (int i = 0; i < 2 && x.num_lock() != on; ++i) tap(kNumLockCode);
    ASSERT_EQ(x.num_lock(), on);
  }
  // One notch, seen by the program.
  void notch(bool down) {
    const int seen = watch.wheels();
    // X has no wheel event here: a notch is a click of button 4 for up or button 5 for down.
    x.click(down ? 5 : 4);
    ASSERT_TRUE(pump_events_until([&] { return watch.wheels() > seen; }, 60s)) << "a notch";
  }
  // The pointer over `c`, with `c`'s window on top there as the server stacks them: a window
  // of ours left over it would take the wheel.
  void pointer_at(QWidget& c, QPoint local) {
    const QPoint g = c.mapToGlobal(local);
    x.move_to(g.x(), g.y());
    // The server moves the pointer; Qt's idea of it follows with a later event. A click or notch
    // sent before that might be judged against the old place.
    ASSERT_TRUE(pump_events_until([&] { return QCursor::pos() == g; }, 60s)) << "the pointer";
    QWidget* window = c.window();
    const bool on_top =
        pump_events_until([&] { return x.window_at_pointer() == window->winId(); }, 30s);
    if (on_top) return;
    // Only for the message: starts as the server's window number and becomes a readable name if
    // the window on top is one of the program's own.
    std::string over = std::to_string(x.window_at_pointer());
    for (QWidget* t : QApplication::topLevelWidgets())
      if (t->isVisible() && t->winId() == x.window_at_pointer()) over = name_of(t);
    FAIL() << name_of(window) << " is not on top at " << g.x() << "," << g.y() << ": " << over
           << " is over it";
  }

  XInput x;
  // Made before the window, so that it sees the window's events from the first, and destroyed
  // after it.
  Watch watch;
  TForm1 w{std::make_unique<MemorySettingsStore>()};
};

TEST_F(InputOnXInner, AHeldKeyIsOnePressWhateverTheServerRepeats) {
  constexpr int kInput = 14;
  constexpr unsigned kOne = 10;  // the '1' key
  bind_button(w, kInput, '1');
  watch.watch(kInput);
  // Repeats start soon and come fast: many chances for a repeat to count as a press.
  ASSERT_TRUE(x.set_autorepeat(100, 10));
  ASSERT_TRUE(x.autorepeat_on()) << "the server repeats held keys";
  // Lives to the end of the test, so the holds and the quick presses below both run against the
  // busy processes.
  std::unique_ptr<Burners> busy;
  if (qEnvironmentVariableIsSet(kBusy)) busy = std::make_unique<Burners>(3);

  QLineEdit* field = total_in(w);
  ASSERT_NE(field, nullptr);
  QWidget* test_button = nullptr;
  for (auto* b : w.files().meters_panel()->findChildren<QAbstractButton*>())
    if (b->text() == "Test") test_button = b;
  ASSERT_NE(test_button, nullptr);
  QWidget* panel = w.play()->panel();
  // The window itself has the focus where none of its controls has: it holds them all.
  const struct {
    const char* focus_name;
    QWidget* focus;
    std::chrono::milliseconds hold;
  } holds[] = {
      {"the panel", panel, 10s},  {"Total In", field, 1500ms},   {"Test", test_button, 1500ms},
      {"the window", &w, 1500ms}, {"the panel", panel, 1500ms},  {"Total In", field, 1500ms},
      {"the window", &w, 1500ms}, {"Test", test_button, 1500ms},
  };
  // The same key is held with the focus in different places, since a field, a button and the
  // window itself each get the key event first in their turn. The first hold is the long one;
  // later rounds come back to each place after the focus has been elsewhere.
  for (const auto& h : holds) {
    const std::string name =
        std::string("held ") + std::to_string(h.hold.count()) + " ms, the focus on " + h.focus_name;
    h.focus->setFocus();
    // Baselines for this round: the counters run on through all the holds, so each check is on a
    // difference.
    const int presses = watch.presses(kInput);
    const int raw = watch.raw_presses(kOne), released = watch.raw_releases(kOne);
    x.key(kOne, true);
    ASSERT_TRUE(pump_events_until([&] { return input_pressed(kInput); }, 60s))
        << name << " (" << watch.raw_presses(kOne) - raw
        << " presses seen; the keyboard's focus on " << x.focus_owner() << ", Qt's on "
        << name_of(QApplication::focusWidget()) << ")";
    // The repeats arrive during this time and must be handled as they come; a plain sleep would
    // leave them queued.
    pump_for(h.hold);
    x.key(kOne, false);
    ASSERT_TRUE(pump_events_until([&] { return watch.raw_releases(kOne) > released; }, 60s))
        << name << ": the release reached the program (" << watch.raw_presses(kOne) - raw
        << " presses seen; the keyboard's focus on " << x.focus_owner() << ")";
    // The raw release is seen before Qt's own event has been handled, so the input is given time
    // to follow.
    EXPECT_TRUE(pump_events_until([&] { return !input_pressed(kInput); }, 60s)) << name;
    // Exactly one: 0 would mean the press was lost, and more that a repeat was taken for a new
    // press. The next check shows that there were repeats to be mistaken at all.
    EXPECT_EQ(watch.presses(kInput) - presses, 1) << name;
    EXPECT_GE(watch.raw_presses(kOne) - raw, 5) << name << ": the server repeated the key";
    EXPECT_EQ(watch.raw_releases(kOne) - released, 1)
        << name << ": the server sent the release alone";
  }

  // Let go and pressed again at once, just after a repeat: the repeat, the release and the new
  // press often carry one time stamp.
  panel->setFocus();
  x.key(kOne, true);
  ASSERT_TRUE(pump_events_until([&] { return input_pressed(kInput); }, 60s));
  int same_time = 0;
  for (int i = 0; i < 20; ++i) {
    const std::string name = "pressed again at once, " + std::to_string(i + 1);
    const int presses = watch.presses(kInput), raw = watch.raw_presses(kOne);
    // Waits for a fresh repeat, so that the release and the press below follow it as closely as
    // they can.
    ASSERT_TRUE(pump_events_until([&] { return watch.raw_presses(kOne) > raw; }, 60s))
        << name << ": the server repeated the key";
    const uint32_t repeated_at = watch.raw_times(kOne).last_press;
    const int released = watch.raw_releases(kOne);
    // No events are handled between the two, so the program finds the release and the new press
    // queued together. A rule that takes a release with a press right behind it for autorepeat
    // would lose the press.
    x.key(kOne, false);
    x.key(kOne, true);
    // Both are needed: the release must have come, and the input must have been pressed once more
    // since the baseline. A key that simply stayed down meets neither.
    ASSERT_TRUE(pump_events_until(
        [&] { return watch.raw_releases(kOne) > released && watch.presses(kInput) > presses; },
        60s))
        << name << ": the new press pressed the input";
    EXPECT_TRUE(input_pressed(kInput)) << name;
    const Watch::Times t = watch.raw_times(kOne);
    // Adds 1 when the repeat, the release and the new press share one time, for instance all at
    // 5000; a release at 5001 adds 0. The number is printed and not checked, because the timing is
    // the server's.
    same_time += t.pressed == t.released && t.released == repeated_at;
  }
  // Every round ends with the key down, so it is let go once after the last.
  x.key(kOne, false);
  EXPECT_TRUE(pump_events_until([&] { return !input_pressed(kInput); }, 60s));
  std::printf("pressed again at once: %d of 20 in the repeat's millisecond\n", same_time);
}

// Another program's window with the keyboard's focus, for as long as this lives.
class OtherProgram {
 public:
  // Opens a connection of its own, which makes it a separate client to the server although it
  // lives in this process. If the connection fails, window_ stays 0 and take_focus reports it.
  OtherProgram() : c_(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(c_)) return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    window_ = xcb_generate_id(c_);
    const uint32_t events =
        XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, 300, 300, 200, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK,
                      &events);
    xcb_map_window(c_, window_);
    xcb_flush(c_);
  }
  // The server destroys a client's windows when its connection closes, so nothing else has to be
  // undone.
  ~OtherProgram() { xcb_disconnect(c_); }
  OtherProgram(const OtherProgram&) = delete;
  OtherProgram& operator=(const OtherProgram&) = delete;
  // Shown, and given the keyboard once it is.
  bool take_focus() {
    // The server refuses the focus to a window that is not viewable, so the map has to be
    // confirmed first. StructureNotify in the event mask is what brings that notice.
    if (!window_) return false;
    const auto until = std::chrono::steady_clock::now() + 60s;
    for (bool mapped = false; !mapped;) {
      if (std::chrono::steady_clock::now() > until) return false;
      xcb_generic_event_t* e = xcb_poll_for_event(c_);
      if (!e) {
        // Nothing has come yet: the program's own events are handled meanwhile, so it goes on
        // answering the server and the window manager.
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        continue;
      }
      mapped = (e->response_type & 0x7F) == XCB_MAP_NOTIFY;
      // xcb hands over each event as memory the caller must free.
      std::free(e);
    }
    // XCB only queues a request; the flush sends it. The caller then waits until Qt reports that
    // the focus has gone.
    xcb_set_input_focus(c_, XCB_INPUT_FOCUS_POINTER_ROOT, window_, XCB_CURRENT_TIME);
    xcb_flush(c_);
    return true;
  }

 private:
  xcb_connection_t* c_;
  xcb_window_t window_ = 0;
};

// Its release goes to the program with the keyboard; the input is let go as the keyboard
// leaves, and the next press here is a press.
TEST_F(InputOnXInner, AHeldKeyLetGoInAnotherProgramIsLetGoHere) {
  constexpr int kInput = 14;
  constexpr unsigned kOne = 10;
  bind_button(w, kInput, '1');
  watch.watch(kInput);
  w.play()->panel()->setFocus();
  x.key(kOne, true);
  ASSERT_TRUE(pump_events_until([&] { return input_pressed(kInput); }, 60s));
  {
    // The other window lives for this block alone: it is gone before the focus is taken back
    // below.
    OtherProgram other;
    ASSERT_TRUE(other.take_focus()) << "another program's window";
    ASSERT_TRUE(pump_events_until([] { return QGuiApplication::focusWindow() == nullptr; }, 60s))
        << "the keyboard left the program (on " << x.focus_owner() << ")";
    EXPECT_TRUE(pump_events_until([&] { return !input_pressed(kInput); }, 60s))
        << "let go as the keyboard left";
    const int released = watch.raw_releases(kOne);
    x.key(kOne, false);
    // There is nothing to wait for when something must not happen, so a stray release gets 200 ms
    // to turn up.
    pump_for(200ms);
    EXPECT_EQ(watch.raw_releases(kOne), released) << "the release went to the other program";
  }
  focus_window(w);
  w.play()->panel()->setFocus();
  // Taken after the focus is back, so the one press counted below is the new one and not something
  // left from the first.
  const int presses = watch.presses(kInput);
  x.key(kOne, true);
  EXPECT_TRUE(pump_events_until([&] { return input_pressed(kInput); }, 60s)) << "pressed again";
  x.key(kOne, false);
  EXPECT_TRUE(pump_events_until([&] { return !input_pressed(kInput); }, 60s)) << "let go";
  EXPECT_EQ(watch.presses(kInput) - presses, 1);
}

TEST_F(InputOnXInner, TheNumberPadReachesItsOwnCodesInPlayAndInTheKeyCapture) {
  // X key codes with the Windows virtual-key codes they must give: 0x60 to 0x69 are the pad's
  // digits, then multiply, add, subtract, decimal and divide. The row's index gives the input: key
  // code 80 is row 8, so input 28 with code 0x68.
  const struct {
    unsigned code;
    int vk;
  } pad[] = {{90, 0x60}, {87, 0x61}, {88, 0x62}, {89, 0x63}, {83, 0x64},
             {84, 0x65}, {85, 0x66}, {79, 0x67}, {80, 0x68}, {81, 0x69},
             {63, 0x6A}, {86, 0x6B}, {82, 0x6D}, {91, 0x6E}, {106, 0x6F}};
  // The pad's fifteen keys take inputs 20 to 34; 60 and 61 lie clear of them.
  constexpr int kFirst = 20, kMainEight = 60, kUp = 61;
  for (size_t i = 0; i < std::size(pad); ++i) {
    bind_button(w, kFirst + static_cast<int>(i), pad[i].vk);
    watch.watch(kFirst + static_cast<int>(i));
  }
  // The keys the number pad's keys act as elsewhere: '8' and the arrow.
  bind_button(w, kMainEight, '8');
  bind_button(w, kUp, 0x26);
  watch.watch(kMainEight);
  watch.watch(kUp);
  w.play()->panel()->setFocus();
  for (const bool num_lock : {true, false}) {
    set_num_lock(num_lock);
    const std::string state = num_lock ? "Num Lock on" : "Num Lock off";
    for (size_t i = 0; i < std::size(pad); ++i) {
      const int input = kFirst + static_cast<int>(i);
      const std::string name = state + ", key code " + std::to_string(pad[i].code);
      x.key(pad[i].code, true);
      ASSERT_TRUE(pump_events_until([&] { return input_pressed(input); }, 60s)) << name;
      // Compares the whole list of watched inputs, so the press fails the check if it also reaches
      // '8' or the arrow.
      EXPECT_EQ(watch.pressed(), std::vector<int>{input}) << name << ": its own input alone";
      x.key(pad[i].code, false);
      EXPECT_TRUE(pump_events_until([&] { return watch.pressed().empty(); }, 60s)) << name;
    }
    // Shows that Num Lock did change what Qt makes of the key: the 8 on the pad is Key_8 with it
    // and Key_Up without. The inputs above stayed the same all the same.
    EXPECT_EQ(watch.qt_key(80), num_lock ? Qt::Key_8 : Qt::Key_Up) << state << " reached Qt";
  }

  // The inspector records the same codes.
  auto* lamp = testing_support::add_control<TLamp2>(*w.play()->panel(), 5, QRect(40, 40, 30, 30));
  w.play()->layout().RegisterLayout();
  w.ShowProperties(lamp);
  TPropertiesForm* form = w.properties();
  ASSERT_TRUE(testing_support::window_settled(*form, 60s));
  focus_window(*form);
  auto* key = form->findChild<QLineEdit*>("Edit4");
  ASSERT_NE(key, nullptr);
  // The focus is set once for all the keys: each tap must replace the text with its own code and
  // leave the focus in the field.
  key->setFocus();
  for (const bool num_lock : {true, false}) {
    set_num_lock(num_lock);
    for (const auto& k : pad) {
      char want[8];
      // Two lower-case hex digits: multiply, 0x6A, is expected as "0x6a".
      std::snprintf(want, sizeof want, "0x%02x", k.vk);
      tap(k.code);
      // The key's event has been handled once its release is seen.
      ASSERT_EQ(key->text().toStdString(), want)
          << (num_lock ? "Num Lock on" : "Num Lock off") << ", key code " << k.code;
    }
  }
}

TEST_F(InputOnXInner, BoundKeysAreTheSameKeysUnderEveryLayoutWithShiftAndWithout) {
  // Sets the starting layout and at the same time finds out whether layouts can be changed here at
  // all.
  if (!testing_support::set_keyboard_layout("us")) GTEST_SKIP() << "setxkbmap is not installed";
  // Places and the codes of their US keys: digits, letters that other layouts move, symbols.
  const struct {
    unsigned code;
    int vk;
  } keys[] = {{10, '1'},  {11, '2'},  {17, '8'},  {19, '0'},  {24, 'Q'},  {29, 'Y'},
              {38, 'A'},  {52, 'Z'},  {58, 'M'},  {20, 0xBD}, {21, 0xBB}, {47, 0xBA},
              {48, 0xDE}, {51, 0xDC}, {59, 0xBC}, {61, 0xBF}, {49, 0xC0}, {94, 0xE2}};
  // Eighteen keys take inputs 64 to 81.
  constexpr int kFirst = 64;
  for (size_t i = 0; i < std::size(keys); ++i) {
    bind_button(w, kFirst + static_cast<int>(i), keys[i].vk);
    watch.watch(kFirst + static_cast<int>(i));
  }
  // Where each layout puts another symbol: the proof it is in force.
  const struct {
    const char* layout;
    unsigned code;
    bool shift;
    Qt::Key qt;
  } layouts[] = {{"us", 11, true, Qt::Key_At},
                 {"gb", 11, true, Qt::Key_QuoteDbl},
                 {"de", 29, false, Qt::Key_Z},
                 {"fr", 24, false, Qt::Key_A}};
  w.play()->panel()->setFocus();
  for (const auto& l : layouts) {
    ASSERT_TRUE(testing_support::set_keyboard_layout(l.layout)) << l.layout;
    // The program reads the new layout when the server says so.
    EXPECT_TRUE(pump_events_until(
        [&] {
          // The condition sends a key each time it is tried, so it keeps probing until Qt's answer
          // is the new layout's. On "de", key code 29, the US Y, must come as Key_Z; on "fr", key
          // code 24, the US Q, as Key_A.
          if (l.shift) x.key(kShiftCode, true);
          tap(l.code);
          if (l.shift) x.key(kShiftCode, false);
          return watch.qt_key(l.code) == l.qt;
        },
        60s))
        << l.layout << ": key code " << l.code << " gave Qt key " << std::hex
        << watch.qt_key(l.code);
    // The probing keys are bound too, so their inputs have to be up again before the others are
    // checked one at a time.
    EXPECT_TRUE(pump_events_until([&] { return watch.pressed().empty(); }, 60s));
    for (const bool shift : {false, true}) {
      if (shift) x.key(kShiftCode, true);
      for (size_t i = 0; i < std::size(keys); ++i) {
        const int input = kFirst + static_cast<int>(i);
        const std::string name = std::string(l.layout) + (shift ? " with Shift" : "") +
                                 ", key code " + std::to_string(keys[i].code);
        // Taken here for each key, because the probing above has already pressed some of these
        // inputs.
        const int presses = watch.presses(input);
        x.key(keys[i].code, true);
        // The code bound is the US one while the server runs another layout: under "de" the key
        // that types Z must still press the input bound to 'Y', because it lies in the same place.
        ASSERT_TRUE(pump_events_until([&] { return input_pressed(input); }, 60s)) << name;
        EXPECT_EQ(watch.pressed(), std::vector<int>{input}) << name << ": its own input alone";
        x.key(keys[i].code, false);
        EXPECT_TRUE(pump_events_until([&] { return watch.pressed().empty(); }, 60s)) << name;
        EXPECT_EQ(watch.presses(input) - presses, 1) << name;
      }
      if (shift) x.key(kShiftCode, false);
    }
  }
  // The layout belongs to the server, which the other tests of this run share.
  testing_support::set_keyboard_layout("us");
}

// The scrolled page a window shows: Properties shows one of its tabs' pages.
QScrollArea* shown_page(QWidget& window) {
  // Null if the tab's page is not a scroll area, or if another window has none; callers check for
  // it.
  if (auto* form = qobject_cast<TPropertiesForm*>(&window))
    return qobject_cast<QScrollArea*>(form->pages()->currentWidget());
  return window.findChild<QScrollArea*>();
}

// The wheel over a page scrolls it, whatever passes under the pointer.
TEST_F(InputOnXInner, FortyNotchesOverConfigurationAndPropertiesChangeNoSetting) {
  auto* lamp = testing_support::add_control<TLamp2>(*w.play()->panel(), 5, QRect(40, 40, 30, 30));
  w.play()->layout().RegisterLayout();
  // The additions above are part of the setup. Cleared here, the mark can be set only by what
  // follows, and the checks on LayoutEdited mean something.
  w.model().ClearEdited();
  const QString caption = w.windowTitle();

  auto over_page = [&](QWidget& window, const char* name) {
    ASSERT_TRUE(testing_support::window_settled(window, 60s)) << name;
    QScrollArea* scroll = shown_page(window);
    ASSERT_NE(scroll, nullptr) << name;
    // A page taller than its window where the window can be made so: the wheel then scrolls
    // the page's lists past the pointer.
    if (scroll->verticalScrollBar()->maximum() == 0) {
      // Makes the window as low as it may be, in the hope of a scroll bar. If the page still fits,
      // the notches are sent all the same and only the check that it scrolled is left out.
      window.resize(window.width(), window.minimumSizeHint().height());
      pump_events_until([&] { return scroll->verticalScrollBar()->maximum() > 0; }, 10s);
    }
    const bool scrolls = scroll->verticalScrollBar()->maximum() > 0;
    focus_window(window);
    QWidget* list = nullptr;
    // Takes the first control that the wheel could change and whose centre is inside the visible
    // part of the page, since the pointer must be able to reach it.
    for (QWidget* c : scroll->widget()->findChildren<QWidget*>())
      if (WheelChangesValue(*c) && c->isVisible() &&
          scroll->viewport()->rect().contains(c->mapTo(scroll->viewport(), c->rect().center()))) {
        list = c;
        break;
      }
    ASSERT_NE(list, nullptr) << name << " shows a list";
    pointer_at(*list, list->rect().center());
    const auto before = values_of(window);
    QWidget* focus = QApplication::focusWidget();
    int moved = 0;
    // Twenty notches down and twenty up. The pointer stays where it is while the page moves, so
    // other controls pass beneath it and receive notches as well.
    for (int i = 0; i < 40; ++i) {
      const int at = scroll->verticalScrollBar()->value();
      notch(i < 20);
      // Counts the notches that moved the page; at either end of the scroll bar a notch moves
      // nothing.
      moved += scroll->verticalScrollBar()->value() != at;
    }
    if (scrolls) {
      EXPECT_GT(moved, 0) << name << ": the page scrolled";
    }
    EXPECT_EQ(values_of(window), before) << name << ": no control changed";
    EXPECT_EQ(QApplication::focusWidget(), focus) << name << ": the focus stayed";
    EXPECT_FALSE(w.model().LayoutEdited) << name;
    EXPECT_EQ(w.windowTitle(), caption) << name;
  };

  w.command(MenuCommand::kConfiguration)->trigger();
  over_page(*w.config(), "Configuration");
  const int shape = lamp->Shape();
  w.ShowProperties(lamp);
  over_page(*w.properties(), "Properties");
  EXPECT_EQ(lamp->Shape(), shape) << "the lamp's shape";

  // A list with the focus takes the wheel, and that is a choice.
  QComboBox* list = nullptr;
  // More than two items, so that there is one to move to from wherever the list stands.
  for (auto* c : w.config()->findChildren<QComboBox*>())
    if (c->isVisible() && c->isEnabled() && c->count() > 2) {
      list = c;
      break;
    }
  ASSERT_NE(list, nullptr);
  // Configuration was scrolled above and the list may be out of sight; the pointer needs it in the
  // visible part.
  shown_page(*w.config())->ensureWidgetVisible(list);
  focus_window(*w.config());
  list->setFocus();
  ASSERT_TRUE(pump_events_until([&] { return list->hasFocus(); }, 60s));
  pointer_at(*list, list->rect().center());
  const int index = list->currentIndex();
  // Down takes the next item; at the last there is none.
  notch(index + 1 < list->count());
  EXPECT_TRUE(pump_events_until([&] { return list->currentIndex() != index; }, 60s))
      << name_of(list) << " took the wheel";
  EXPECT_TRUE(w.model().LayoutEdited) << "the choice counts";
}

// Every window of the program in each of its views (Configuration's tabs, Properties for a
// lamp, a button and a reel), each control the wheel could change, one notch each way.
TEST_F(InputOnXInner, InEveryWindowTheWheelLeavesUnfocusedControlsAlone) {
  TCanvasPanel& panel = *w.play()->panel();
  auto* lamp = testing_support::add_control<TLamp2>(panel, 5, QRect(40, 40, 30, 30));
  auto* button =
      testing_support::add_control<TzcShapeBitColBtn>(panel, 3 << 8, QRect(90, 40, 40, 30));
  auto* reel = testing_support::add_control<TReel>(panel, 0, QRect(150, 40, 80, 140));
  w.play()->layout().RegisterLayout();
  // A view is opened by its function when its turn comes, not when the list is built: Properties
  // is one window that shows one component at a time, and Configuration shows one tab.
  struct View {
    std::string name;
    std::function<QWidget*()> open;
  };
  std::vector<View> views = {{"main window", [&]() -> QWidget* { return &w; }}};
  // The component is copied into the lambda by name, because a structured binding cannot be
  // captured directly before C++20 and its value changes with each turn of the loop.
  for (auto [name, c] :
       {std::pair<const char*, TComponent*>{"lamp", lamp}, {"button", button}, {"reel", reel}})
    views.push_back({std::string("Properties of a ") + name, [&, c = c]() -> QWidget* {
                       w.ShowProperties(c);
                       return w.properties();
                     }});
  for (const testing_support::ToolCommand& t : testing_support::tool_window_commands()) {
    if (t.command != MenuCommand::kConfiguration) {
      views.push_back({t.name, [&, t] { return testing_support::open_tool(w, t.command); }});
      continue;
    }
    auto* tabs = w.config()->findChild<QTabBar*>("Select");
    ASSERT_NE(tabs, nullptr);
    for (int i = 0; i < tabs->count(); ++i)
      views.push_back({"Configuration, " + tabs->tabText(i).toStdString(), [&, tabs, i, t] {
                         // Later tabs find the window open and just switch to their page. The
                         // tab's number is captured by value, as the loop that counts it is over
                         // by the time this runs.
                         QWidget* window = w.config();
                         if (!window->isVisible())
                           window = testing_support::open_tool(w, t.command);
                         tabs->setCurrentIndex(i);
                         return window;
                       }});
  }
  int tried = 0;
  for (const View& v : views) {
    QWidget* window = v.open();
    ASSERT_NE(window, nullptr) << v.name;
    ASSERT_TRUE(testing_support::window_settled(*window, 60s)) << v.name;
    focus_window(*window);
    // Collected before any notch is sent. Controls of other windows that are children of this one
    // are left out, and so are those not wholly inside the window.
    std::vector<QWidget*> controls;
    for (QWidget* c : window->findChildren<QWidget*>())
      if (WheelChangesValue(*c) && c->isVisible() && c->isEnabled() && c->window() == window &&
          window->rect().contains(QRect(c->mapTo(window, QPoint(0, 0)), c->size())))
        controls.push_back(c);
    for (QWidget* c : controls) {
      // A control with the focus may take the wheel, as the test before shows, so it is not part
      // of this one.
      if (!c->isVisible() || c->hasFocus()) continue;
      if (QScrollArea* page = shown_page(*window); page && page->isAncestorOf(c)) {
        // Scrolled into view before the values are read, so that the scrolling is not mistaken for
        // the wheel's work. A control whose centre stays outside the page's visible part cannot be
        // reached and is passed over.
        page->ensureWidgetVisible(c);
        if (!page->viewport()->rect().contains(c->mapTo(page->viewport(), c->rect().center())))
          continue;
      }
      const auto before = values_of(*window);
      pointer_at(*c, c->rect().center());
      // The widget under the pointer may be a part of the control, such as the line edit inside a
      // spin box, and that counts as the control.
      QWidget* under = QApplication::widgetAt(QCursor::pos());
      if (under != c && !c->isAncestorOf(under)) continue;  // another window lies over it
      notch(true);
      notch(false);
      ++tried;
      EXPECT_EQ(values_of(*window), before) << v.name << ": " << name_of(c);
      EXPECT_FALSE(c->hasFocus()) << v.name << ": " << name_of(c) << " took the focus";
    }
  }
  // Several conditions above pass a control over; without this count the test would succeed even
  // if it had passed over them all.
  EXPECT_GT(tried, 20) << "controls reached";
}

TEST_F(InputOnXInner, InEditModeShiftClickSelectsACheckBoxAndAMoveKeepsItsInput) {
  constexpr int kInput = 5;
  auto* box = testing_support::add_control<TCheckBox>(*w.play()->panel(), kInput << 8,
                                                      QRect(60, 60, 60, 20));
  w.play()->layout().RegisterLayout();
  w.command(MenuCommand::kEditMode)->trigger();
  ASSERT_TRUE(w.play()->layout().EditMode);
  auto* view = w.findChild<designer::DesignerView*>();
  ASSERT_NE(view, nullptr);
  QWidget* panel = w.play()->panel();
  // The box is at 60,60 and 60 by 20 in size, so this point is 66,70, well within it.
  const QPoint inside(box->Left + 6, box->Top + 10);
  pointer_at(*panel, inside);

  x.key(kShiftCode, true);
  x.click(1);
  x.key(kShiftCode, false);
  // The selection is waited for first: once it is there the click has been handled, and the box
  // and its input can be checked at once.
  ASSERT_TRUE(pump_events_until([&] { return view->model().IsSelected(box); }, 60s))
      << "Shift+click selects";
  EXPECT_FALSE(box->Checked) << "and leaves the box";
  EXPECT_FALSE(input_pressed(kInput));

  // Off the box: the selection goes; a plain click toggles the box and its input.
  pointer_at(*panel, QPoint(300, 300));
  x.click(1);
  ASSERT_TRUE(pump_events_until([&] { return !view->model().IsSelected(box); }, 60s));
  pointer_at(*panel, inside);
  x.click(1);
  ASSERT_TRUE(pump_events_until([&] { return box->Checked; }, 60s)) << "a click toggles";
  EXPECT_TRUE(input_pressed(kInput));

  // Moved by one pixel: a move, not a click.
  x.button(1, true);
  // The button is down when the pointer moves and comes up afterwards, so the server delivers a
  // drag. One pixel is the shortest there can be: the box goes from 60 to 61.
  pointer_at(*panel, inside + QPoint(1, 0));
  x.button(1, false);
  EXPECT_TRUE(pump_events_until([&] { return box->Left == 61; }, 60s)) << "moved";
  // The condition is never true, so this handles events for the full half second. A toggle that
  // came late, after the move, would then show in the checks below.
  pump_events_until([] { return false; }, 500ms);
  EXPECT_TRUE(box->Checked) << "the move kept the box";
  EXPECT_TRUE(input_pressed(kInput)) << "and its input";
}

// Starts this same program, found through /proc/self/exe, with a filter that picks the inner
// cases. No value means it could not be run on an X server, which the callers turn into a skip;
// otherwise the value is its exit status, 0 when all passed. SDL's dummy driver spares it a sound
// device.
std::optional<int> run_inner(const std::string& wm, const std::string& filter, bool busy) {
  std::error_code ec;
  const std::string self = fs::read_symlink("/proc/self/exe", ec).string();
  std::vector<std::string> env = {std::string(kInner) + "=1", "SDL_AUDIODRIVER=dummy",
                                  std::string(kWindowManager) + "=" + wm};
  if (busy) env.push_back(std::string(kBusy) + "=1");
  return testing_support::run_on_x(wm, "1024x768", {self, "--gtest_filter=" + filter}, env);
}

TEST(InputOnX, UnderOpenbox) {
  if (qEnvironmentVariableIsSet(kInner)) GTEST_SKIP() << "the inner run";
  // In a googletest filter the patterns after the minus are left out: all the inner cases run here
  // but those that hold a key, which have tests of their own below.
  const auto status = run_inner("openbox", "InputOnXInner.*:-*AHeldKey*", false);
  if (!status) GTEST_SKIP() << "xvfb-run or openbox is not installed";
  EXPECT_EQ(*status, 0) << "see the inner run's output above";
}

// The holds, each a run of its own, quiet and beside busy processes.
TEST(InputOnX, HeldKeysUnderOpenboxAndFluxbox) {
  if (qEnvironmentVariableIsSet(kInner)) GTEST_SKIP() << "the inner run";
  for (const char* wm : {"openbox", "fluxbox"}) {
    // The pattern takes in both held-key cases: the one with the server's repeats and the one
    // where another program takes the keyboard.
    const auto status = run_inner(wm, "InputOnXInner.AHeldKey*", false);
    if (!status) GTEST_SKIP() << wm << " or xvfb-run is not installed";
    EXPECT_EQ(*status, 0) << wm << ": see the inner run's output above";
  }
}

TEST(InputOnX, HeldKeysBesideBusyProcessesUnderOpenboxAndFluxbox) {
  if (qEnvironmentVariableIsSet(kInner)) GTEST_SKIP() << "the inner run";
  for (const char* wm : {"openbox", "fluxbox"}) {
    // The same cases with kBusy set. The case with the repeats reads it and starts three busy
    // processes; the other runs as before.
    const auto status = run_inner(wm, "InputOnXInner.AHeldKey*", true);
    if (!status) GTEST_SKIP() << wm << " or xvfb-run is not installed";
    EXPECT_EQ(*status, 0) << wm << ": see the inner run's output above";
  }
}

}  // namespace
