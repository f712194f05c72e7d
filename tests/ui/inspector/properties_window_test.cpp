// ctest-labels: inspector
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <functional>

#include "components/tcanvaspanel.h"
#include "components/tmanyshape.h"
#include "components/tsevensegment.h"
#include "components/tzcshapebitcolbtn.h"
#include "game_window.h"
#include "test_support.h"
#include "ui/inspector/tpropertiesform.h"
#include "ui/layout_file.h"
#include "ui/main_files.h"
#include "ui/main_play.h"
#include "ui/main_window.h"
#include "ui/settings_store.h"

namespace {

// Runs the property inspector inside a real main window and checks what its edits do to the
// component, the layout's lookup tables and a saved layout. Setup puts one lamp on the panel,
// registers it, and swaps the file and error dialogs for hooks a test can steer. Tests then show a
// component, change fields found by object name, and apply them with OK, Return or by leaving the
// field. Some fields act while being typed in, others wait to be applied, so each test checks the
// model at the point where the change is due.
class PropertiesWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    w.show();
    panel = w.play()->panel();
    auto l = std::make_unique<TLamp2>();
    // Lamp number 5 in the low bits plus bit 17; the number field is expected to read "5", so bit
    // 17 is no part of the number shown.
    l->Tag = 5 | (1 << 17);
    l->SetBounds(10, 10, 30, 30);
    lamp = static_cast<TLamp2*>(panel->Add(std::move(l)));
    // Must follow the Add above, because it fills the tables from what is on the panel. Controls
    // that a test adds later are registered one by one with RegisterComponent.
    layout().RegisterLayout();
    form = w.properties();
    // Reads `picked` when called, not now, so a test can change the path between two presses.
    form->pick_file = [this](bool) { return picked; };
    form->show_error = [this](const QString& text) { errors << text; };
  }
  MainLayout& layout() { return w.play()->layout(); }
  // Looks up by object name and type. A function that returns a value cannot use the fatal ASSERT
  // macros, so a wrong name is reported here and null is returned.
  template <class T>
  T* child(const char* name) {
    T* c = form->findChild<T*>(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
  }
  // Text goes in without key events, so nothing that depends on Return or on losing focus runs.
  // Typing "77" over "5" passes through an empty text, "7" and "77".
  void type(const char* field, const char* text) {
    // Each keystroke is one text change.
    QLineEdit* e = child<QLineEdit>(field);
    e->clear();
    for (const char* p = text; *p; ++p) e->insert(QString(QChar(*p)));
  }
  void apply() { child<QPushButton>("OK")->click(); }
  // Sends a press without a release, straight to the widget. sendEvent returns after the handler
  // has run, so results can be checked on the next line.
  void press(const char* widget, Qt::MouseButton button = Qt::LeftButton,
             Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* target = child<QWidget>(widget);
    QPointF at(2, 2);
    QMouseEvent e(QEvent::MouseButtonPress, at, target->mapToGlobal(at), button, button, mods);
    QCoreApplication::sendEvent(target, &e);
  }
  // Goes directly to the target, so it needs neither focus nor an active window. The event carries
  // no text, only the key code.
  void key(QWidget* target, int qt_key) {
    QKeyEvent e(QEvent::KeyPress, qt_key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &e);
  }
  // A null control matches any binding of lamp n. Tests use that after reading a layout back, when
  // the old pointer no longer matters.
  bool lamp_bound(int n, TComponent* c) {
    for (const auto& e : layout().tables.LampMap[static_cast<size_t>(n)])
      if (!c || e.links.control == c) return true;
    return false;
  }

  // Declared before the raw pointers that SetUp fills from it; they own nothing.
  TForm1 w{std::make_unique<MemorySettingsStore>()};
  TCanvasPanel* panel = nullptr;
  TLamp2* lamp = nullptr;
  TPropertiesForm* form = nullptr;
  std::filesystem::path picked;
  QStringList errors;
};

TEST_F(PropertiesWindowTest, LampNumberAppliedAndKeptThroughTheLayoutFile) {
  w.ShowProperties(lamp);
  ASSERT_TRUE(form->isVisible());
  EXPECT_EQ(form->windowTitle(), "Properties");
  EXPECT_EQ(form->ShownTabCaption(), "Lamp");
  int visible = 0;
  // Each visible tab adds 1, so the sum counts the tabs shown.
  for (int i = 0; i < form->pages()->count(); ++i) visible += form->pages()->isTabVisible(i);
  EXPECT_EQ(visible, 1);
  EXPECT_EQ(layout().inspector, form);
  EXPECT_EQ(child<QLineEdit>("Glamp1")->text(), "5");

  type("Glamp1", "1");
  apply();
  EXPECT_TRUE(lamp_bound(1, lamp));
  // The old number has to be released too, or one lamp would answer to both 1 and 5.
  EXPECT_FALSE(lamp_bound(5, lamp));
  EXPECT_TRUE(w.model().LayoutEdited);

  testing_support::TempDir dir;
  const auto path = dir / "inspected.dat";
  WriteLayoutTo(path, *panel);
  ASSERT_TRUE(testing_support::read_layout(w, path));
  EXPECT_TRUE(lamp_bound(1, nullptr));
  EXPECT_FALSE(lamp_bound(5, nullptr));
}

TEST_F(PropertiesWindowTest, KeyFieldHoldsOnlyCapturedCodes) {
  w.ShowProperties(lamp);
  QLineEdit* key = child<QLineEdit>("Edit4");
  // The local variable hides the method of the same name, hence `this->`.
  this->key(key, Qt::Key_A);
  EXPECT_EQ(key->text(), "0x41");
  this->key(key, Qt::Key_F8);
  EXPECT_EQ(key->text(), "0x41") << "F7-F12 belong to the main window";
  apply();
  EXPECT_EQ(layout().KeyControls[0x41], lamp);
}

TEST_F(PropertiesWindowTest, WidthFieldAndPicturePickers) {
  w.ShowProperties(lamp);
  // Width acts as it is typed, without OK: 5 is turned down and leaves 30, while 6 is taken.
  type("PWidth", "5");
  EXPECT_EQ(lamp->Width, 30);
  type("PWidth", "6");
  EXPECT_EQ(lamp->Width, 6);

  testing_support::TempDir dir;
  const QString junk = QString::fromStdString((dir / "junk.bmp").string());
  QFile f(junk);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("not a bitmap");
  f.close();
  picked = junk.toStdString();
  press("OnImage1");
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(lamp->OnImage1().isNull()) << "a file that cannot be read changes nothing";

  QImage pic(40, 30, QImage::Format_RGB32);
  pic.fill(Qt::blue);
  picked = dir / "on.bmp";
  ASSERT_TRUE(pic.save(QString::fromStdString(picked.string()), "BMP"));
  // Checked before the picture is picked, so that loading it resizes the lamp to 40 x 30; unequal
  // sides would show a swap of width and height.
  child<QCheckBox>("AutoSize")->setChecked(true);
  press("OnImage1");
  EXPECT_EQ(lamp->BoundsRect().size(), QSize(40, 30));
  EXPECT_EQ(child<QLineEdit>("PWidth")->text(), "40");
  EXPECT_EQ(child<QLineEdit>("PHeight")->text(), "30");
  EXPECT_TRUE(child<QCheckBox>("Graphic")->isChecked());

  // With Shift held the hook's path is the destination, and the picture is written there; a right
  // press clears it.
  picked = dir / "saved.bmp";
  press("OnImage1", Qt::LeftButton, Qt::ShiftModifier);
  QImage back(QString::fromStdString(picked.string()), "BMP");
  EXPECT_EQ(back.size(), QSize(40, 30));
  press("OnImage1", Qt::RightButton);
  EXPECT_TRUE(lamp->OnImage1().isNull());
}

TEST_F(PropertiesWindowTest, DigitFieldsFollowProgrammableAndSixteenSegments) {
  auto d = std::make_unique<TSevenSegment>();
  d->Tag = 2;
  auto* digit = static_cast<TSevenSegment*>(panel->Add(std::move(d)));
  layout().RegisterComponent(digit);
  w.ShowProperties(digit);
  EXPECT_EQ(form->ShownTabCaption(), "LED Digit");
  EXPECT_FALSE(child<QLineEdit>("Seg0")->isEnabled());
  // Programmable opens Seg0 to Seg7; Seg8 to Seg15 also need Seg16, so both sides of that border
  // are checked.
  child<QCheckBox>("Programmable")->setChecked(true);
  EXPECT_TRUE(child<QLineEdit>("Seg7")->isEnabled());
  EXPECT_FALSE(child<QLineEdit>("Seg8")->isEnabled());
  child<QCheckBox>("Seg16")->setChecked(true);
  EXPECT_TRUE(child<QLineEdit>("Seg15")->isEnabled());
  type("Seg3", "77");
  apply();
  ASSERT_TRUE(lamp_bound(77, digit));
  // Segment 3 is bit 3 of the mask, so the entry under lamp 77 holds 8.
  EXPECT_EQ(layout().tables.LampMap[77].front().mask, 1 << 3);

  w.ShowProperties(lamp);
  EXPECT_EQ(form->ShownTabCaption(), "Lamp");
  EXPECT_FALSE(form->pages()->isTabVisible(static_cast<int>(inspector::Tab::kLedDigit)));
  // The lamp is gone after this call, so the form must drop its pointer as well as hide.
  layout().DeleteComponent(lamp);
  EXPECT_FALSE(form->isVisible()) << "deleting the shown component hides the window";
  EXPECT_EQ(form->ShownComponent(), nullptr);
}

TEST_F(PropertiesWindowTest, SwatchFontAndCoinControls) {
  auto b = std::make_unique<TzcShapeBitColBtn>();
  // Input 4 in bits 8-15, lamp 30 in the low byte, and bit 17.
  b->Tag = (4 << 8) | 30 | (1 << 17);
  auto* btn = static_cast<TzcShapeBitColBtn*>(panel->Add(std::move(b)));
  layout().RegisterComponent(btn);
  w.ShowProperties(btn);
  EXPECT_EQ(form->ShownTabCaption(), "Button");
  form->pick_colour = [](TColor) { return std::optional<TColor>(0x123456); };
  FontInfo bold;
  bold.name = "Sans";
  bold.style = 1;
  form->pick_font = [bold](const FontInfo&) { return std::optional<FontInfo>(bold); };
  press("ButtonOn");
  child<QPushButton>("FontButton")->click();
  child<QPlainTextEdit>("Caption")->setPlainText("Hold\nAll");

  QComboBox* coin = child<QComboBox>("CoinNumber");
  EXPECT_FALSE(coin->isEnabled()) << "a number is given";
  // Number and coin exclude each other: clearing the number frees the coin list, and choosing a
  // coin locks the number field.
  type("ButtonNumber", "");
  EXPECT_TRUE(coin->isEnabled());
  coin->setCurrentIndex(2);
  EXPECT_FALSE(child<QLineEdit>("ButtonNumber")->isEnabled());
  apply();

  EXPECT_EQ(btn->OnColor, 0x123456u);
  ASSERT_FALSE(layout().tables.LampMap[30].empty());
  EXPECT_EQ(layout().tables.LampMap[30].front().colour, 0x123456);
  EXPECT_EQ(btn->Font, bold);
  EXPECT_EQ(btn->Caption, "Hold\nAll");
  EXPECT_TRUE(btn->MultipleLines);
  // Choosing a coin sets the top bit of Tag, and the button must also give up its old input slot
  // 4.
  EXPECT_NE(static_cast<uint32_t>(btn->Tag) & 0x80000000u, 0u);
  EXPECT_EQ(layout().InputControls[4], nullptr);
}

// Typed as a user types: real key events on the window's own fields.
TEST_F(PropertiesWindowTest, ReturnAppliesAndAFieldLeftUnappliedIsApplied) {
  int fonts = 0;
  // Counts calls and returns no font, because Return in a dialog can click a default button
  // instead of applying the field.
  form->pick_font = [&fonts](const FontInfo&) {
    ++fonts;
    return std::optional<FontInfo>();
  };
  w.ShowProperties(lamp);
  QApplication::setActiveWindow(form);
  // Focus changes and simulated typing need an active window.
  ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  auto retype = [this](const char* field, const char* text, Qt::Key leave) {
    QLineEdit* e = child<QLineEdit>(field);
    e->setFocus(Qt::OtherFocusReason);
    e->selectAll();
    QTest::keyClicks(e, text);
    QTest::keyClick(e, leave);
  };
  // The checks are callables so that they run after Return is pressed, not while the table is
  // built. The last row leaves the lamp on number 1, where the Tab step starts.
  const struct {
    const char* field;
    const char* text;
    std::function<bool()> applied;
  } returns[] = {
      {"PWidth", "26", [this] { return lamp->Width == 26; }},
      {"PHeight", "24", [this] { return lamp->Height == 24; }},
      {"Glamp1", "1", [this] { return lamp_bound(1, lamp) && !lamp_bound(5, lamp); }},
  };
  for (const auto& c : returns) {
    retype(c.field, c.text, Qt::Key_Return);
    EXPECT_EQ(fonts, 0) << "Return in " << c.field << " opens no font dialog";
    EXPECT_TRUE(c.applied()) << "Return in " << c.field << " applies it";
  }

  // Lamp 2 typed and left with Tab, never applied by hand, then the layout saved.
  retype("Glamp1", "2", Qt::Key_Tab);
  EXPECT_NE(QApplication::focusWidget(), child<QLineEdit>("Glamp1")) << "Tab moved on";
  EXPECT_TRUE(lamp_bound(2, lamp)) << "the field left is applied";
  testing_support::TempDir dir;
  const auto path = dir / "left.dat";
  WriteLayoutTo(path, *panel);
  ASSERT_TRUE(testing_support::read_layout(w, path));
  EXPECT_TRUE(lamp_bound(2, nullptr)) << "and saved";
  EXPECT_EQ(fonts, 0);
}

}  // namespace
