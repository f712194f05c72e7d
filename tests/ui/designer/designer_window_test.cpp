// ctest-labels: designer
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <map>

#include "components/component.h"
#include "components/platform_controls.h"
#include "components/tcanvaspanel.h"
#include "components/tmanyshape.h"
#include "components/tzcshapebitcolbtn.h"
#include "game_window.h"
#include "machine/settings.h"
#include "test_support.h"
#include "ui/designer/designer_view.h"
#include "ui/main_files.h"
#include "ui/main_play.h"
#include "ui/main_window.h"
#include "ui/settings_store.h"
#include "ui/tconfig.h"

namespace designer {
namespace {

// Drives the real main window through synthetic mouse and key events and checks what the designer
// does to the layout. Helpers turn gestures into Qt events for the play panel, and the fixture
// catches popups through a hook so that a test can trigger their items itself. Results are read
// back from the panel's components, the designer model and the layout's tables. Edit mode must be
// on before components are created, and a layout reset turns it off again.
void send(QWidget& w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons held,
          Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QMouseEvent e(type, QPointF(pos), w.mapToGlobal(QPointF(pos)), button, held, mods);
  QCoreApplication::sendEvent(&w, &e);
}
// The release reports no held button, as Qt does once the last button is up. No move is sent in
// between, so the gesture stays a click and not a drag.
void click(QWidget& w, QPoint pos, Qt::MouseButton button,
           Qt::KeyboardModifiers mods = Qt::NoModifier) {
  send(w, QEvent::MouseButtonPress, pos, button, button, mods);
  send(w, QEvent::MouseButtonRelease, pos, button, Qt::NoButton, mods);
}
// Starts with a hover at the starting point, as a real pointer would, then presses, passes the
// midpoint and reaches the target with the button held. The release is sent at the target, so the
// total shift is exactly to - from.
void drag(QWidget& w, QPoint from, QPoint to) {
  send(w, QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
  send(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  send(w, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
  send(w, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
  send(w, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}
// Sends the events straight to the widget, which bypasses Qt's shortcut map. Tests using this
// check the widget's own key handling; QTest::keyClick is used further down where shortcuts
// matter.
void key(QWidget& w, int k, Qt::KeyboardModifiers mods) {
  QKeyEvent press(QEvent::KeyPress, k, mods);
  QCoreApplication::sendEvent(&w, &press);
  QKeyEvent release(QEvent::KeyRelease, k, mods);
  QCoreApplication::sendEvent(&w, &release);
}

// What the tables name, by each component's class and place.
std::map<std::string, std::string> tables_of(const MainLayout& l) {
  // Turns a pointer into text such as "TLamp2@50,60", so that tables from before and after a
  // reload compare equal although the objects are new. The void pointer must come from a
  // TComponent pointer, because the cast back does not adjust the address.
  auto where = [](const void* p) {
    auto* c = static_cast<const TComponent*>(p);
    return std::string(c->ClassName()) + "@" + std::to_string(c->Left) + "," +
           std::to_string(c->Top);
  };
  std::map<std::string, std::string> out;
  // One lamp may drive several controls, so their names are appended in table order, each ended by
  // a semicolon. A lamp without controls gets no entry at all.
  for (int n = 0; n < LayoutTables::kLamps; ++n)
    for (const auto& e : l.tables.LampMap[static_cast<size_t>(n)])
      out["lamp " + std::to_string(n)] += where(e.links.control) + ";";
  for (size_t i = 0; i < l.InputControls.size(); ++i)
    if (l.InputControls[i]) out["input " + std::to_string(i)] = where(l.InputControls[i]);
  for (size_t r = 0; r < l.tables.ReelSlots.size(); ++r)
    if (l.tables.ReelSlots[r].control)
      out["reel " + std::to_string(r)] =
          where(l.tables.ReelSlots[r].control) + " kind " + std::to_string(l.tables.ReelKinds[r]);
  // The table holds another pointer type, so dynamic_cast finds the TComponent part of the object
  // before the address becomes a void pointer.
  for (size_t a = 0; a < l.tables.AlphaDisplays.size(); ++a)
    if (l.tables.AlphaDisplays[a])
      out["alpha " + std::to_string(a)] =
          where(dynamic_cast<const TComponent*>(l.tables.AlphaDisplays[a]));
  return out;
}

// The first property in which two records differ, or empty.
std::string difference(const stream::Component& a, const stream::Component& b) {
  if (a.class_name != b.class_name) return "class " + a.class_name + " / " + b.class_name;
  // With different counts an index comparison would run off the shorter list, so both lists of
  // names are returned to show which property is extra.
  if (a.props.size() != b.props.size()) {
    std::string names = a.class_name + ": properties";
    for (const auto& p : a.props) names += " " + p.name;
    names += " /";
    for (const auto& p : b.props) names += " " + p.name;
    return names;
  }
  // Compares position by position, so the same properties in another order also count as a
  // difference.
  for (size_t i = 0; i < a.props.size(); ++i)
    if (a.props[i].name != b.props[i].name || !(a.props[i].value == b.props[i].value))
      return a.class_name + "." + a.props[i].name;
  return {};
}

// Gives each test its own main window with default settings held in memory. The view pointer
// belongs to the window, and the opened pointer names the last popup the view asked to show.
class DesignerWindow : public ::testing::Test {
 protected:
  // Settings are reset before the window is shown, so values left by an earlier test cannot reach
  // it. A failed assertion here keeps the test body from running with a null view.
  void SetUp() override {
    reset_settings();
    w.show();
    view = w.findChild<DesignerView*>();
    ASSERT_NE(view, nullptr);
    // Records the menu in place of showing it, so the test goes on at once and triggers the item
    // it wants.
    view->open_popup = [this](QMenu* m) { opened = m; };
  }
  TCanvasPanel& panel() { return *w.play()->panel(); }
  MainLayout& layout() { return w.play()->layout(); }
  // A right click on the bare panel and one command of the New popup.
  void create(QPoint at, const char* caption) {
    // Cleared first, so a menu left from an earlier click cannot satisfy the check below. If that
    // check fails, only this helper returns; the calling test goes on.
    opened = nullptr;
    click(panel(), at, Qt::RightButton);
    ASSERT_EQ(opened, view->NewMenu()) << caption;
    DesignerView::item(view->NewMenu(), caption)->trigger();
  }
  // Finds the first component whose corner is exactly at this place, or null. The panel owns the
  // result, so the pointer must not be used after the component is deleted or a layout is loaded.
  TComponent* at(int x, int y) {
    for (const auto& c : panel().Components())
      if (c->Left == x && c->Top == y) return c.get();
    return nullptr;
  }

  TForm1 w{std::make_unique<MemorySettingsStore>()};
  DesignerView* view = nullptr;
  QMenu* opened = nullptr;
};

// Follows one layout through its whole life: components are created, selected, moved, aligned and
// deleted, then saved and loaded again. Later steps rely on the positions left by earlier ones.
TEST_F(DesignerWindow, BuildEditSaveAndReloadALayout) {
  testing_support::TempDir dir;
  QAction* edit = w.command(MenuCommand::kEditMode);
  ASSERT_TRUE(edit->isEnabled());
  EXPECT_TRUE(w.command(MenuCommand::kSnapToGrid)->isEnabled());
  edit->trigger();
  ASSERT_TRUE(layout().EditMode);
  EXPECT_TRUE(edit->isChecked());
  EXPECT_EQ(w.files().meters_panel()->palette().color(QPalette::Window), QColor(Qt::red));

  create({20, 20}, "Lamp");
  create({60, 30}, "Lamp");
  create({20, 100}, "Button");
  create({20, 150}, "CheckBox");
  create({200, 20}, "Reel");
  create({20, 220}, "Alpha Display");
  create({300, 150}, "Label");
  create({300, 200}, "LED Lamp");
  create({400, 20}, "Frame");
  ASSERT_EQ(panel().Components().size(), 9u);
  TComponent* lamp1 = at(20, 20);
  TComponent* lamp2 = at(60, 30);
  ASSERT_NE(lamp1, nullptr);
  ASSERT_NE(lamp2, nullptr);
  // New lamps are numbered from 0 in order of creation, so the second one carries lamp 1 in its
  // tag.
  EXPECT_EQ(DecodeTag(lamp2->Tag).lamp, 1);
  EXPECT_TRUE(w.model().LayoutEdited);

  Designer& d = view->model();
  // The drag starts on bare panel and so draws a selection box. It covers the lamps at (20, 20)
  // and (60, 30) but ends at y 60, above the button at y 100.
  drag(panel(), {10, 10}, {100, 60});
  ASSERT_EQ(d.SelectionCount(), 2);
  EXPECT_TRUE(d.IsSelected(lamp1) && d.IsSelected(lamp2));
  EXPECT_TRUE(view->overlay()->isVisible());

  // This drag starts on a selected lamp, so it moves the whole selection by (30, 40): (20, 20)
  // becomes (50, 60) and (60, 30) becomes (90, 70).
  drag(panel(), {25, 25}, {55, 65});
  EXPECT_EQ(std::tie(lamp1->Left, lamp1->Top), std::make_tuple(50, 60));
  EXPECT_EQ(std::tie(lamp2->Left, lamp2->Top), std::make_tuple(90, 70));

  // The point lies on the first lamp's new place. With two components selected the right click
  // brings the alignment menu and not the properties of one component.
  click(panel(), {55, 65}, Qt::RightButton);
  ASSERT_EQ(opened, view->AlignmentMenu());
  QAction* apply = DesignerView::item(view->AlignmentMenu(), "Apply");
  ASSERT_NE(apply, nullptr);
  EXPECT_FALSE(apply->isEnabled()) << "nothing copied";
  EXPECT_TRUE(DesignerView::item(view->AlignmentMenu(), "Swap")->isEnabled());
  // Aligning the tops lifts the second lamp from 70 to the first lamp's 60.
  DesignerView::item(view->AlignmentMenu(), "Top")->trigger();
  EXPECT_EQ(lamp2->Top, 60);

  TComponent* button = at(20, 100);
  ASSERT_NE(button, nullptr);
  click(panel(), {30, 110}, Qt::RightButton);
  ASSERT_EQ(opened, view->PropertiesMenu());
  EXPECT_EQ(layout().CurrentComponent, button);
  // Copies the button's size, which makes Apply Size available when the menu is opened again.
  DesignerView::item(view->PropertiesMenu(), "Size")->trigger();
  click(panel(), {30, 110}, Qt::RightButton);
  EXPECT_EQ(DesignerView::item(view->PropertiesMenu(), "Apply Size")->isEnabled(), true);
  DesignerView::item(view->PropertiesMenu(), "Delete")->trigger();
  // Deleting must also clear what refers to the button: its input slot, and the copied size, whose
  // source it was.
  EXPECT_EQ(panel().Components().size(), 8u);
  EXPECT_EQ(layout().InputControls[0], nullptr);
  EXPECT_EQ(d.CopyMask, 0u) << "the copy source went with it";

  // Ctrl+S writes the edited layout where its name says.
  w.model().GameDir = dir.path().string();
  w.model().LayoutName = "designed.dat";
  // Records and table texts are taken before the save, because loading replaces the components and
  // old pointers could not be compared.
  std::vector<stream::Component> before;
  for (const auto& c : panel().Components()) before.push_back(component_to_stream(*c));
  const auto tables = tables_of(layout());
  key(panel(), Qt::Key_S, Qt::ControlModifier);
  ASSERT_TRUE(std::filesystem::exists(dir / "designed.dat"));
  EXPECT_FALSE(w.model().LayoutEdited);

  config::ConfigModel& cfg = w.config()->model();
  // Closes one settings group on purpose, so that finding it enabled after the load proves the
  // reset did it.
  cfg.set_enabled(config::Group::Reels, false);
  ASSERT_TRUE(testing_support::load_layout(w, dir / "designed.dat"));
  EXPECT_TRUE(cfg.group_enabled(config::Group::Reels)) << "the reset opens the settings again";
  EXPECT_TRUE(w.command(MenuCommand::kSnapToGrid)->isVisible());
  EXPECT_FALSE(layout().EditMode) << "a layout reset leaves edit mode";
  EXPECT_FALSE(edit->isChecked());
  edit->trigger();
  ASSERT_EQ(panel().Components().size(), before.size());
  // The reader sends reels to the back, so the records are matched by place, not by order.
  for (const stream::Component& rec : before) {
    // Matching by place works because the eight remaining components all have different corners;
    // two at one place would both find the first.
    const TComponent* again =
        at(static_cast<int>(rec.find("Left")->i), static_cast<int>(rec.find("Top")->i));
    ASSERT_NE(again, nullptr) << rec.class_name;
    EXPECT_EQ(difference(rec, component_to_stream(*again)), "");
  }
  EXPECT_EQ(tables_of(layout()), tables);
}

TEST_F(DesignerWindow, KeysSnapDialogAndEditModeOff) {
  w.command(MenuCommand::kEditMode)->trigger();
  create({20, 20}, "Lamp");
  TComponent* lamp = at(20, 20);
  ASSERT_NE(lamp, nullptr);
  // Shift with a click selects the lamp, which the key commands below then act on.
  click(panel(), {25, 25}, Qt::LeftButton, Qt::ShiftModifier);
  ASSERT_TRUE(view->model().IsSelected(lamp));
  key(panel(), Qt::Key_T, Qt::ControlModifier);
  EXPECT_EQ(static_cast<TLamp2*>(lamp)->Caption(), "0");
  key(panel(), Qt::Key_Delete, Qt::NoModifier);
  EXPECT_TRUE(panel().Components().empty());

  QAction* snap = w.command(MenuCommand::kSnapToGrid);
  int shown = 0;
  // Stands in for running the dialog: it fills in only the x spacing and returns true as if
  // accepted. The y spacing stays 0, hence the expected grid (10, 0).
  view->run_snap = [&shown](TSnapForm& f) {
    ++shown;
    EXPECT_EQ(f.windowTitle(), "Snap To Grid");
    EXPECT_EQ(f.x_spacing()->maxLength(), 2);
    f.x_spacing()->setText("10");
    return true;
  };
  snap->trigger();
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(snap->isChecked());
  EXPECT_EQ(std::tie(view->model().GridX, view->model().GridY), std::make_tuple(10, 0));
  snap->trigger();
  EXPECT_EQ(shown, 1) << "the checked item turns snapping off without the dialog";
  EXPECT_FALSE(snap->isChecked());
  EXPECT_EQ(view->model().GridX, 0);

  // Turns lamp drawing on just before edit mode ends, to show that leaving edit mode switches it
  // off too and hides the overlay.
  key(panel(), Qt::Key_L, Qt::ControlModifier);
  EXPECT_TRUE(view->model().LampDrawMode);
  key(panel(), Qt::Key_E, Qt::ControlModifier);
  EXPECT_FALSE(layout().EditMode);
  EXPECT_FALSE(view->model().LampDrawMode);
  EXPECT_FALSE(view->overlay()->isVisible());
  EXPECT_FALSE(w.command(MenuCommand::kEditMode)->isChecked());
}

// A box made with New > CheckBox is a machine input the designer can set: a click toggles it,
// which presses or releases its input and flags the layout, while a drag only moves it.
TEST_F(DesignerWindow, ACheckBoxClickedInEditModeSetsItsInput) {
  w.command(MenuCommand::kEditMode)->trigger();
  create({20, 150}, "CheckBox");
  auto* box = dynamic_cast<TCheckBox*>(at(20, 150));
  ASSERT_NE(box, nullptr);
  const int input = DecodeTag(box->Tag).input;
  // Creating the box has already flagged the layout as edited. Clearing the flag makes the check
  // below depend on the click alone.
  w.model().ClearEdited();
  // Six pixels in from the left and halfway down, taken from the box's own size so the point falls
  // on it.
  const QPoint inside(box->Left + 6, box->Top + box->Height / 2);

  QTest::mouseClick(&panel(), Qt::LeftButton, Qt::NoModifier, inside);
  EXPECT_TRUE(box->Checked);
  EXPECT_TRUE(input_pressed(input)) << "input " << input;
  EXPECT_TRUE(w.model().LayoutEdited);
  QTest::mouseClick(&panel(), Qt::LeftButton, Qt::NoModifier, inside);
  EXPECT_FALSE(box->Checked);
  EXPECT_FALSE(input_pressed(input));

  // A shift of (40, 30) takes the box from (20, 150) to (60, 180). It was unchecked before, so any
  // toggle by the release would show.
  drag(panel(), inside, inside + QPoint(40, 30));
  EXPECT_EQ(std::tie(box->Left, box->Top), std::make_tuple(60, 180)) << "dragged";
  EXPECT_FALSE(box->Checked) << "a drag is not a click";
  EXPECT_FALSE(input_pressed(input));
}

// Keys as the window system delivers them: the shortcut map first, then the focus widget.
TEST_F(DesignerWindow, KeysWorkWhicheverWidgetHasTheFocus) {
  QAction* edit = w.command(MenuCommand::kEditMode);
  EXPECT_EQ(edit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E)) << "the menu shows it";
  EXPECT_EQ(DesignerView::item(view->AlignmentMenu(), "Delete")->shortcut(),
            QKeySequence(Qt::Key_Delete));
  // Qt gives keyboard focus only to a widget in the active window, so the window is activated
  // before the field asks for it.
  QApplication::setActiveWindow(&w);
  QLineEdit* field = nullptr;
  for (auto* e : w.files().meters_panel()->findChildren<QLineEdit*>())
    if (e->toolTip() == "Total In") field = e;
  ASSERT_NE(field, nullptr);
  // Puts the focus back on the text field before each key, since clicks on the panel in between
  // may move it. QTest::keyClick offers the key to the shortcuts first, so a command must work
  // even while a line edit has the focus.
  auto type = [&](Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    field->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), field);
    QTest::keyClick(field, k, mods);
  };

  type(Qt::Key_E, Qt::ControlModifier);
  ASSERT_TRUE(layout().EditMode) << "Ctrl+E";
  EXPECT_TRUE(edit->isChecked());
  create({20, 20}, "Lamp");
  TComponent* lamp = at(20, 20);
  ASSERT_NE(lamp, nullptr);
  click(panel(), {25, 25}, Qt::LeftButton, Qt::ShiftModifier);
  ASSERT_TRUE(view->model().IsSelected(lamp));
  type(Qt::Key_T, Qt::ControlModifier);
  EXPECT_EQ(static_cast<TLamp2*>(lamp)->Caption(), "0") << "Ctrl+T";
  type(Qt::Key_L, Qt::ControlModifier);
  EXPECT_TRUE(view->model().LampDrawMode) << "Ctrl+L";
  type(Qt::Key_L, Qt::ControlModifier);
  EXPECT_FALSE(view->model().LampDrawMode) << "Ctrl+L once more";
  // Delete is also an editing key of the line edit, so an empty panel shows that the designer's
  // shortcut got it first.
  type(Qt::Key_Delete);
  EXPECT_TRUE(panel().Components().empty()) << "Delete";
  type(Qt::Key_E, Qt::ControlModifier);
  EXPECT_FALSE(layout().EditMode) << "Ctrl+E again";
  EXPECT_FALSE(edit->isChecked());
}

}  // namespace
}  // namespace designer
