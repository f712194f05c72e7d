// ctest-labels: tools
// The main window's keyboard as a user meets it: bound keys press and release their inputs
// whichever widget has the focus and whatever Shift does to the symbol, Escape closes each tool
// window as its close button does, Tab reaches every control, and in edit mode Shift with '='
// and '-' step the window through its sizes. The size steps and the keys of the X server's own
// keyboard run on a real X server under its window manager (openbox), on two screen sizes.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <csignal>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "components/platform_controls.h"
#include "components/tcanvaspanel.h"
#include "components/treel.h"
#include "components/tzcshapebitcolbtn.h"
#include "game_window.h"
#include "machine/settings.h"
#include "panel_controls.h"
#include "test_support.h"
#include "ui/key_codes.h"
#include "ui/main_files.h"
#include "ui/main_layout.h"
#include "ui/main_play.h"
#include "ui/main_window.h"
#include "ui/reel_editor/teditor.h"
#include "ui/settings_store.h"
#include "ui/tconfig.h"
#include "ui/tools/tiomonitor.h"
#include "ui/x_keyboard.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::pump_events_until;

const char* const kInner = "TAVO_MAIN_KEYS_ON_X";
const char* const kInnerSet = "TAVO_MAIN_KEYS_ON_X=1";
constexpr int kInput = 14;

QLineEdit* total_in(TForm1& w) {
  for (auto* e : w.files().meters_panel()->findChildren<QLineEdit*>())
    if (e->toolTip() == "Total In") return e;
  return nullptr;
}

// A button on input 14 that the key with this virtual-key code presses.
void bind_button(TForm1& w, int vk) {
  auto btn = std::make_unique<TzcShapeBitColBtn>();
  btn->Tag = (kInput << 8) | (vk << 20);
  w.play()->panel()->Add(std::move(btn));
  w.play()->layout().RegisterLayout();
}

class MainKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_settings();
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  }
  void TearDown() override {
    for (QWidget* t : QApplication::topLevelWidgets())
      if (t != &w && t->isVisible()) t->hide();
  }
  TForm1 w{std::make_unique<MemorySettingsStore>()};
};

TEST_F(MainKeys, ABoundKeyIsReleasedWhereverTheFocusIsAndWhateverShiftDoes) {
  bind_button(w, '1');
  QLineEdit* field = total_in(w);
  ASSERT_NE(field, nullptr);
  QWidget* panel = w.play()->panel();
  struct Step {
    bool press;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    bool pressed_after;
  };
  const struct {
    const char* name;
    QWidget* focus;
    std::vector<Step> steps;
  } cases[] = {
      {"in Total In", field, {{true, Qt::Key_1, {}, true}, {false, Qt::Key_1, {}, false}}},
      {"on the panel", panel, {{true, Qt::Key_1, {}, true}, {false, Qt::Key_1, {}, false}}},
      {"Shift pressed while held",
       field,
       {{true, Qt::Key_1, {}, true}, {false, Qt::Key_Exclam, Qt::ShiftModifier, false}}},
      {"pressed with Shift",
       field,
       {{true, Qt::Key_Exclam, Qt::ShiftModifier, true},
        {false, Qt::Key_Exclam, Qt::ShiftModifier, false}}},
      {"Shift let go first",
       panel,
       {{true, Qt::Key_Exclam, Qt::ShiftModifier, true}, {false, Qt::Key_1, {}, false}}},
  };
  for (const auto& c : cases) {
    c.focus->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), c.focus) << c.name;
    for (const Step& s : c.steps) {
      if (s.press)
        QTest::keyPress(c.focus, s.key, s.mods);
      else
        QTest::keyRelease(c.focus, s.key, s.mods);
      EXPECT_EQ(input_pressed(kInput), s.pressed_after)
          << c.name << ": after the " << (s.press ? "press" : "release");
    }
  }

  // Pressed in the main window, released once a tool window's field has the focus.
  w.command(MenuCommand::kConfiguration)->trigger();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.config()));
  QLineEdit* other = w.config()->findChild<QLineEdit*>();
  ASSERT_NE(other, nullptr);
  field->setFocus();
  QTest::keyPress(field, Qt::Key_1);
  ASSERT_TRUE(input_pressed(kInput));
  QApplication::setActiveWindow(w.config());
  other->setFocus();
  QTest::keyRelease(other, Qt::Key_1);
  EXPECT_FALSE(input_pressed(kInput)) << "released in the configuration window";
  QTest::keyPress(other, Qt::Key_1);
  EXPECT_FALSE(input_pressed(kInput)) << "typed into the configuration window, not pressed";
  QTest::keyRelease(other, Qt::Key_1);
}

TEST_F(MainKeys, KeysAreKnownByTheirPlaceAndTheNumberPadByItsOwnCodes) {
  // Keys a program sends carry no place: a shifted symbol is the key it is typed with.
  const struct {
    Qt::Key symbol;
    int vk;
  } shifted[] = {
      {Qt::Key_Exclam, '1'},     {Qt::Key_ParenRight, '0'},  {Qt::Key_Asterisk, '8'},
      {Qt::Key_Plus, 0xBB},      {Qt::Key_Underscore, 0xBD}, {Qt::Key_Question, 0xBF},
      {Qt::Key_BraceLeft, 0xDB}, {Qt::Key_Colon, 0xBA},      {Qt::Key_Greater, 0xBE},
  };
  for (const auto& c : shifted) EXPECT_EQ(VirtualKeyFromQt(c.symbol), c.vk) << c.vk;

  // The number pad with Num Lock on (digits) and off (cursor keys): its own codes either way.
  const struct {
    Qt::Key on, off;
    int vk;
  } pad[] = {
      {Qt::Key_0, Qt::Key_Insert, 0x60},      {Qt::Key_1, Qt::Key_End, 0x61},
      {Qt::Key_2, Qt::Key_Down, 0x62},        {Qt::Key_3, Qt::Key_PageDown, 0x63},
      {Qt::Key_4, Qt::Key_Left, 0x64},        {Qt::Key_5, Qt::Key_Clear, 0x65},
      {Qt::Key_6, Qt::Key_Right, 0x66},       {Qt::Key_7, Qt::Key_Home, 0x67},
      {Qt::Key_8, Qt::Key_Up, 0x68},          {Qt::Key_9, Qt::Key_PageUp, 0x69},
      {Qt::Key_Period, Qt::Key_Delete, 0x6E},
  };
  for (const auto& c : pad) {
    EXPECT_EQ(VirtualKeyFromQt(c.on, true), c.vk) << std::hex << c.vk << " with Num Lock";
    EXPECT_EQ(VirtualKeyFromQt(c.off, true), c.vk) << std::hex << c.vk << " without";
  }
  for (const auto& [qt, vk] : {std::pair{Qt::Key_Asterisk, 0x6A},
                               {Qt::Key_Plus, 0x6B},
                               {Qt::Key_Minus, 0x6D},
                               {Qt::Key_Slash, 0x6F}})
    EXPECT_EQ(VirtualKeyFromQt(qt, true), vk) << std::hex << vk;
  EXPECT_EQ(VirtualKeyFromQt(Qt::Key_Up), 0x26) << "the arrow key itself";

  // X key codes name places: whatever the layout or Shift made of the key, its code stands.
  const struct {
    uint32_t place;
    Qt::Key qt;  // as a French keyboard with Shift might give it
    int vk;
  } places[] = {
      {10, Qt::Key_Ampersand, '1'}, {11, Qt::Key_2, '2'},         {19, Qt::Key_At, '0'},
      {24, Qt::Key_A, 'Q'},         {29, Qt::Key_Z, 'Y'},         {38, Qt::Key_Q, 'A'},
      {21, Qt::Key_Plus, 0xBB},     {48, Qt::Key_QuoteDbl, 0xDE}, {63, Qt::Key_Asterisk, 0x6A},
      {79, Qt::Key_Home, 0x67},     {90, Qt::Key_0, 0x60},        {91, Qt::Key_Delete, 0x6E},
      {106, Qt::Key_Slash, 0x6F},   {82, Qt::Key_Minus, 0x6D},    {86, Qt::Key_Plus, 0x6B},
      {111, Qt::Key_Up, 0x26},      {96, Qt::Key_F12, 0x7B},      {94, Qt::Key_Less, 0xE2},
  };
  for (const auto& c : places) {
    EXPECT_EQ(VirtualKeyOf({c.qt, c.place, false, true}), c.vk) << "place " << c.place;
    EXPECT_EQ(VirtualKeyOf({c.qt, c.place, false, false}), VirtualKeyFromQt(c.qt))
        << "place " << c.place << " where scan codes are no places";
  }

  // One press per hold: a press of a key that is down is a repeat, and a release is matched to
  // its press by the key.
  KeyTracker keys;
  const KeyStroke two{Qt::Key_2, 11, false, true}, quote{Qt::Key_QuoteDbl, 11, false, true};
  EXPECT_FALSE(keys.Repeat(two));
  keys.Press(two, '2', true);
  ASSERT_TRUE(keys.Repeat(quote)) << "Shift changed the symbol, not the key";
  EXPECT_TRUE(keys.Repeat(quote)->used);
  EXPECT_EQ(keys.Release(quote)->vk, '2');
  EXPECT_FALSE(keys.Release(two)) << "released once";
  EXPECT_FALSE(keys.Repeat(two)) << "the next press is a press";
  // Without scan codes the shifted symbol's press is found by its code.
  keys.Press({Qt::Key_Exclam, 0, false, false}, '1', true);
  EXPECT_EQ(keys.Release({Qt::Key_1, 0, false, false})->vk, '1');
}

// The X server's events as Qt hands them on: a press of a key that was down when the server
// sent it is a repeat, found by its place in the order the server sent them.
TEST(SentKeys, APressIsARepeatByWhereTheServerSentItNotByItsTime) {
  struct Event {
    bool press;
    uint8_t code;
    uint32_t time;
    bool repeat;
    bool handed_on = true;  // Qt made a key event of it
  };
  const struct {
    const char* name;
    std::vector<Event> sent;
  } cases[] = {
      {"let go and pressed again in the last repeat's millisecond",
       {{true, 10, 100, false},
        {true, 10, 200, true},
        {true, 10, 210, true},
        {false, 10, 210, false},
        {true, 10, 210, false},
        {true, 10, 310, true}}},
      {"Qt making nothing of some (a shortcut, an input method)",
       {{true, 38, 50, false, false},
        {true, 10, 51, false},
        {true, 10, 90, true, false},
        {false, 10, 95, false, false},
        {true, 10, 95, false}}},
      {"another key pressed and let go while one is held",
       {{true, 10, 1, false},
        {true, 11, 2, false},
        {true, 10, 3, true},
        {false, 11, 4, false},
        {true, 10, 5, true},
        {true, 11, 5, false}}},
  };
  for (const auto& c : cases) {
    x_keyboard::SentKeys keys;
    for (const Event& e : c.sent) keys.Sent(e.press, e.code, e.time);
    for (size_t i = 0; i < c.sent.size(); ++i) {
      const Event& e = c.sent[i];
      if (!e.handed_on) continue;
      EXPECT_EQ(keys.TakeRepeat(e.press, e.code, e.time), e.repeat) << c.name << ", event " << i;
    }
  }

  x_keyboard::SentKeys keys;
  keys.Sent(true, 10, 7);
  keys.Sent(true, 10, 8);
  EXPECT_FALSE(keys.TakeRepeat(true, 10, 3)) << "an event the server never sent";
  EXPECT_FALSE(keys.TakeRepeat(true, 10, 7)) << "the order holds past it";
  EXPECT_TRUE(keys.TakeRepeat(true, 10, 8));
  EXPECT_FALSE(keys.TakeRepeat(true, 10, 8)) << "each is handed on once";
}

// While designing, the bound keys are no machine's: their presses and releases leave the inputs
// as the layout's check boxes set them.
TEST_F(MainKeys, InEditModeABoundKeyPressesAndReleasesNothing) {
  constexpr int kBoxed = 6, kFree = 7;
  auto* box = testing_support::add_control<TCheckBox>(*w.play()->panel(), kBoxed << 8,
                                                      QRect(100, 100, 60, 20));
  box->Checked = true;
  testing_support::add_control<TzcShapeBitColBtn>(*w.play()->panel(), (kBoxed << 8) | ('5' << 20));
  testing_support::add_control<TzcShapeBitColBtn>(*w.play()->panel(), (kFree << 8) | ('6' << 20),
                                                  QRect(30, 0, 20, 20));
  w.play()->layout().RegisterLayout();
  ASSERT_TRUE(input_pressed(kBoxed)) << "the checked box";
  w.command(MenuCommand::kEditMode)->trigger();
  ASSERT_TRUE(w.play()->layout().EditMode);
  QWidget* panel = w.play()->panel();
  panel->setFocus();
  QTest::keyPress(panel, Qt::Key_6);
  EXPECT_FALSE(input_pressed(kFree)) << "a press in edit mode";
  QTest::keyRelease(panel, Qt::Key_6);
  QTest::keyPress(panel, Qt::Key_5);
  QTest::keyRelease(panel, Qt::Key_5);
  EXPECT_TRUE(input_pressed(kBoxed)) << "a release in edit mode lets go of nothing";
  EXPECT_TRUE(box->Checked);
}

TEST_F(MainKeys, SizeKeysWaitForEditMode) {
  const QSize before = w.size();
  QTest::keyClick(w.play()->panel(), Qt::Key_Plus, Qt::ShiftModifier);
  EXPECT_EQ(w.size(), before) << "not in edit mode";
}

// A tool window's own controls keep the keys they use; the rest reach the window.
TEST_F(MainKeys, EscapeClosesEveryToolWindowAsItsCloseButtonDoes) {
  auto escape = [](QWidget* window) {
    QApplication::setActiveWindow(window);
    QWidget* target = window;
    if (window->focusWidget()) target = window->focusWidget();
    QTest::keyClick(target, Qt::Key_Escape);
  };
  for (const testing_support::ToolCommand& t : testing_support::tool_window_commands()) {
    QWidget* opened = testing_support::open_tool(w, t.command);
    ASSERT_NE(opened, nullptr) << t.name << " opens";
    QPointer<QWidget> window = opened;
    if (QWidget* first = window->nextInFocusChain(); first && first->window() == window)
      first->setFocus();
    if (t.command == MenuCommand::kIoMonitor) {
      ASSERT_TRUE(settings.run_flags.io_monitor_open) << "the monitor's flag is set";
    }
    escape(window);
    EXPECT_TRUE(pump_events_until([&] { return !window || !window->isVisible(); }))
        << t.name << " closes on Escape";
    if (t.command == MenuCommand::kIoMonitor) {
      EXPECT_FALSE(settings.run_flags.io_monitor_open) << "its close handler ran";
    }
  }
  EXPECT_TRUE(w.isVisible()) << "Escape leaves the main window";

  // Unapplied symbols: the editor asks first, and Cancel keeps it open.
  auto* reel = testing_support::add_control<TReel>(*w.play()->panel(), 0, QRect(0, 0, 80, 140));
  reel->SetStops(12);
  w.play()->layout().RegisterLayout();
  // The editor closed above is freed once the loop is back at the top.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  w.command(MenuCommand::kReelEditor)->trigger();
  TEditor* editor = nullptr;
  ASSERT_TRUE(pump_events_until([&] {
    editor = w.findChild<TEditor*>();
    return editor && editor->isVisible();
  }));
  editor->ClearClick();
  ASSERT_TRUE(editor->ApplyEnabled());
  for (const QMessageBox::StandardButton answer : {QMessageBox::Cancel, QMessageBox::Ok}) {
    QString asked;
    QTimer::singleShot(0, [&] {
      pump_events_until(
          [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); });
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      asked = box->text();
      box->button(answer)->click();
    });
    QPointer<TEditor> alive = editor;
    escape(editor);
    EXPECT_EQ(asked.toStdString(), "Symbols changed, Are you sure ?");
    if (answer == QMessageBox::Cancel) {
      EXPECT_TRUE(alive && alive->isVisible()) << "Cancel keeps the editor open";
    } else {
      EXPECT_TRUE(pump_events_until([&] { return !alive || !alive->isVisible(); }))
          << "OK closes it";
    }
  }
}

TEST_F(MainKeys, TabReachesEveryControlOfTheMainWindow) {
  QWidget* field = total_in(w);
  ASSERT_NE(field, nullptr);
  field->setFocus();
  std::set<QWidget*> reached;
  for (int i = 0; i < 64; ++i) {
    QWidget* at = QApplication::focusWidget();
    ASSERT_NE(at, nullptr);
    reached.insert(at);
    QTest::keyClick(at, Qt::Key_Tab);
  }
  std::set<std::string> names;
  for (QWidget* r : reached) {
    if (auto* b = qobject_cast<QAbstractButton*>(r)) names.insert(b->text().toStdString());
    if (auto* e = qobject_cast<QLineEdit*>(r)) names.insert(e->toolTip().toStdString());
  }
  for (const char* control : {"Total In", "Total Out", "Test", "B Door", "C Door", "Refill", "VTP"})
    EXPECT_TRUE(names.count(control)) << control;
  EXPECT_TRUE(reached.count(w.play()->panel())) << "the drawing panel";
  // And every other control that takes the focus by Tab.
  for (QWidget* c : w.findChildren<QWidget*>()) {
    const bool takes_tab = c->isVisibleTo(&w) && c->isEnabled() &&
                           (c->focusPolicy() & Qt::TabFocus) && c->window() == &w;
    if (takes_tab) {
      EXPECT_TRUE(reached.count(c))
          << c->metaObject()->className() << " " << c->objectName().toStdString();
    }
  }
}

// The X server's own keyboard (its test extension), loaded where installed.
class XKeys {
 public:
  XKeys() {
    x11_ = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    xtst_ = ::dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!x11_ || !xtst_) return;
    open_ = reinterpret_cast<decltype(open_)>(::dlsym(x11_, "XOpenDisplay"));
    close_ = reinterpret_cast<decltype(close_)>(::dlsym(x11_, "XCloseDisplay"));
    flush_ = reinterpret_cast<decltype(flush_)>(::dlsym(x11_, "XFlush"));
    code_ = reinterpret_cast<decltype(code_)>(::dlsym(x11_, "XKeysymToKeycode"));
    key_ = reinterpret_cast<decltype(key_)>(::dlsym(xtst_, "XTestFakeKeyEvent"));
    if (open_ && close_ && flush_ && code_ && key_) display_ = open_(nullptr);
  }
  ~XKeys() {
    if (display_) close_(display_);
    if (xtst_) ::dlclose(xtst_);
    if (x11_) ::dlclose(x11_);
  }
  bool usable() const { return display_ != nullptr; }
  // By X key symbol: 0xFFE1 left Shift, 0x31 '1'.
  void key(unsigned long keysym, bool press) {
    key_(display_, code_(display_, keysym), press ? 1 : 0, 0);
    flush_(display_);
  }

 private:
  void* x11_ = nullptr;
  void* xtst_ = nullptr;
  void* display_ = nullptr;
  void* (*open_)(const char*) = nullptr;
  int (*close_)(void*) = nullptr;
  int (*flush_)(void*) = nullptr;
  unsigned char (*code_)(void*, unsigned long) = nullptr;
  int (*key_)(void*, unsigned, int, unsigned long) = nullptr;
};

TEST_F(MainKeys, OnAnXServerTheSizeKeysStepThroughThePresetsCentred) {
  if (!qEnvironmentVariableIsSet(kInner)) GTEST_SKIP() << "runs inside the Xvfb case";
  ASSERT_TRUE(testing_support::window_settled(w));
  const QSize screen = w.screen()->geometry().size();
  // Where the screen cannot hold the next preset the window stays as it is.
  std::vector<std::pair<bool, QSize>> steps;
  if (screen == QSize(1024, 768)) {
    steps = {{false, {800, 600}},
             {true, {1024, 768}},
             {true, {1024, 768}},
             {false, {800, 600}},
             {false, {800, 600}}};
  } else {
    ASSERT_EQ(screen, QSize(1280, 1024));
    steps = {{false, {800, 600}}, {true, {1024, 768}},  {true, {1152, 864}},  {true, {1280, 968}},
             {true, {1280, 968}}, {false, {1152, 864}}, {false, {1024, 768}}, {false, {800, 600}}};
  }
  w.command(MenuCommand::kEditMode)->trigger();
  ASSERT_TRUE(w.play()->layout().EditMode);
  for (const auto& step : steps) {
    const bool up = step.first;
    const QSize want = step.second;
    const std::string name = std::string(up ? "up to " : "down to ") +
                             std::to_string(want.width()) + "x" + std::to_string(want.height());
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : &w;
    // Shift with '=' and '-' as X gives them on a US or UK keyboard.
    QTest::keyClick(focus, up ? Qt::Key_Plus : Qt::Key_Underscore, Qt::ShiftModifier);
    // A window manager's late answer to the last step may come, and be answered, meanwhile.
    const auto centred = [&] {
      const QRect f = w.windowHandle()->frameGeometry();
      return f.size() == want && std::abs(f.left() - (screen.width() - f.width()) / 2) <= 1 &&
             std::abs(f.top() - (screen.height() - f.height()) / 2) <= 1;
    };
    const auto seen = [&] {
      const QRect f = w.windowHandle()->frameGeometry();
      return std::to_string(f.width()) + "x" + std::to_string(f.height()) + "+" +
             std::to_string(f.x()) + "+" + std::to_string(f.y());
    };
    EXPECT_TRUE(pump_events_until(centred, 30s)) << name << ": the frame is " << seen();
    ASSERT_TRUE(testing_support::window_settled(w)) << name;
    EXPECT_TRUE(centred()) << name << ": settled at " << seen();
  }
}

TEST_F(MainKeys, OnAnXServerAKeyReleasedWithShiftHeldReleasesItsInput) {
  if (!qEnvironmentVariableIsSet(kInner)) GTEST_SKIP() << "runs inside the Xvfb case";
  XKeys x;
  if (!x.usable()) GTEST_SKIP() << "no X test extension";
  ASSERT_TRUE(testing_support::window_settled(w));
  w.activateWindow();
  // The X server's keys go to the window that has its focus.
  ASSERT_TRUE(
      pump_events_until([&] { return QGuiApplication::focusWindow() == w.windowHandle(); }, 30s));
  bind_button(w, '1');
  QLineEdit* field = total_in(w);
  field->setFocus();
  constexpr unsigned long kShift = 0xFFE1, kOne = 0x31;
  // 1 down, Shift down, 1 up ('!' by now), Shift up; then 1 pressed with Shift held.
  x.key(kOne, true);
  EXPECT_TRUE(pump_events_until([] { return input_pressed(kInput); }, 30s)) << "'1' pressed";
  x.key(kShift, true);
  x.key(kOne, false);
  EXPECT_TRUE(pump_events_until([] { return !input_pressed(kInput); }, 30s)) << "released as '!'";
  x.key(kOne, true);
  EXPECT_TRUE(pump_events_until([] { return input_pressed(kInput); }, 30s)) << "pressed with Shift";
  x.key(kShift, false);
  x.key(kOne, false);
  EXPECT_TRUE(pump_events_until([] { return !input_pressed(kInput); }, 30s))
      << "released after Shift";

  // Shift with the X server's '=' key in edit mode: the next preset up.
  w.command(MenuCommand::kEditMode)->trigger();
  const int width = w.frameGeometry().width();
  ASSERT_LT(width, 800);
  constexpr unsigned long kEqual = 0x3D;
  x.key(kShift, true);
  x.key(kEqual, true);
  x.key(kEqual, false);
  x.key(kShift, false);
  EXPECT_TRUE(pump_events_until([&] { return w.frameGeometry().size() == QSize(800, 600); }, 30s))
      << "Shift with '=': the frame is " << w.frameGeometry().width() << "x"
      << w.frameGeometry().height();
}

TEST(MainKeysOnX, UnderXvfb) {
  if (qEnvironmentVariableIsSet(kInner)) GTEST_SKIP() << "the inner run";
  std::error_code ec;
  const std::string self = fs::read_symlink("/proc/self/exe", ec).string();
  for (const char* screen : {"1024x768", "1280x1024"}) {
    const std::optional<int> status = testing_support::run_under_window_manager(
        screen, {self, "--gtest_filter=MainKeys.OnAnXServer*"},
        {kInnerSet, "SDL_AUDIODRIVER=dummy"});
    if (!status) GTEST_SKIP() << "xvfb-run or openbox is not installed";
    EXPECT_EQ(*status, 0) << screen << ": the keys on the X server (see its output above)";
  }
}

}  // namespace
