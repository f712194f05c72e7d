/*
 * Connects the designer model to Qt. Mouse events on the drawing panel and key presses in the main
 * window go into the model, and the model answers through hooks that repaint the frames, open a
 * menu, set the cursor or switch the edit look. A press records either the component hit or the
 * bare panel as the capture; moves and the release then go to that target until the release, a
 * popup or the component's removal ends it. Edit mode is held in the model's layout and read
 * there, while the view mirrors it in the overlay, the menu check and the hint flag.
 */
#include "ui/designer/designer_view.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QColorDialog>
#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <string_view>

#include "components/gdi.h"
#include "components/tcanvaspanel.h"
#include "model/config_model.h"
#include "ui/tool_host.h"
#include "ui/x_keyboard.h"

namespace designer {

namespace {

// The focused widget sees a key before its window, and a text field keeps some (Delete, the
// line-editing Ctrl keys) for itself: the designer's keys belong to the whole main window, so
// they are taken before any of its widgets sees them.
class FormKeys final : public QObject {
 public:
  FormKeys(QWidget& form, std::function<bool(QKeyEvent*)> take)
      : QObject(&form), form_(form), take_(std::move(take)) {
    // A filter on the application runs before the receiver's own filters and handlers. It sees the
    // events of every object in the program, so eventFilter has to narrow them down.
    qApp->installEventFilter(this);
  }

 protected:
  // Returning true swallows the key press, false lets Qt deliver it as usual.
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    // Key presses also pass through the QWindow behind the widgets; the cast fails there and the
    // event goes on untouched.
    auto* w = qobject_cast<QWidget*>(watched);
    // A dialog is its own window(), so keys pressed in one are left alone.
    if (!w || w->window() != &form_) return false;
    // A field one types into keeps its keys.
    if (auto* edit = qobject_cast<QLineEdit*>(w); edit && !edit->isReadOnly()) return false;
    return take_(static_cast<QKeyEvent*>(e));
  }

 private:
  QWidget& form_;
  std::function<bool(QKeyEvent*)> take_;
};

}  // namespace

DesignerOverlay::DesignerOverlay(QWidget* panel, const Designer& model)
    : QWidget(panel), model_(model) {
  // The overlay covers the whole panel; without this it would get the mouse events meant for the
  // panel below.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setGeometry(panel->rect());
  // Stays hidden until set_edit_look shows it.
  hide();
}

void DesignerOverlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  auto frame = [&p](const Rect& r) {
    // With a one-pixel pen drawRect reaches one pixel past the width: bounds from 10 to 30 give a
    // width of 20 and vertical lines at x 10 and x 30.
    const QRect q(r.l, r.t, r.r - r.l, r.b - r.t);
    // White under black dots: the frame shows on any background.
    p.setPen(QPen(Qt::white, 1, Qt::SolidLine));
    p.drawRect(q);
    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
    p.drawRect(q);
  };
  for (const Designer::Node& n : model_.Selection) frame(n.bounds);
  if (model_.BandActive && !model_.BandUndrawn) {
    const Rect& b = model_.BandRect;
    // A drag up or to the left leaves the band's corners reversed, which would give frame a
    // negative width or height, so they go through Ordered first.
    frame(Ordered(b.l, b.t, b.r, b.b));
  }
}

TSnapForm::TSnapForm(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Snap To Grid");
  auto* column = new QVBoxLayout(this);
  // Adds one captioned row and returns its field. The row is made without a parent; addLayout
  // passes it and its widgets to the dialog, which then frees them.
  auto field = [&](const char* caption) {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(caption));
    auto* e = new QLineEdit("0");
    e->setMaxLength(2);
    row->addWidget(e);
    column->addLayout(row);
    return e;
  };
  x_ = field("X Spacing");
  y_ = field("Y Spacing");
  auto* apply = new QPushButton("Apply");
  column->addWidget(apply);
  // run_snap tests for this accepted result, so closing the dialog in another way sets no grid.
  connect(apply, &QPushButton::clicked, this, &QDialog::accept);
}

DesignerView::DesignerView(ToolHost& host)
    : QObject(&host.main_window()),
      host_(host),
      panel_(host.layout().MainPanel),
      model_(std::make_unique<Designer>(host.layout())) {
  // The panel owns the overlay. The overlay keeps a reference to the model, which is why the model
  // is built first, in the initializer list.
  overlay_ = new DesignerOverlay(&panel_, *model_);
  Designer& m = *model_;
  m.hooks.frames_changed = [this] { overlay_->update(); };
  m.hooks.popup = [this](Popup p) { show_popup(p); };
  m.hooks.set_cursor = [this](int c) { panel_.setCursor(cursor_shape(c)); };
  m.hooks.edit_mode_shown = [this](bool on) { set_edit_look(on); };
  m.hooks.meters_colour = [this](TColor c) {
    QWidget* meters = &host_.meters_panel();
    QPalette pal = meters->palette();
    pal.setColor(QPalette::Window, gdi::qcolor(c));
    meters->setPalette(pal);
    // A child widget does not paint its palette's window colour by default; without this the new
    // colour would not show.
    meters->setAutoFillBackground(true);
  };
  m.hooks.pick_colour = [this]() -> std::optional<TColor> {
    QColor c = QColorDialog::getColor(Qt::white, &host_.main_window());
    if (!c.isValid()) return std::nullopt;
    // Red goes into the lowest byte: red 0x12, green 0x34 and blue 0x56 give 0x563412. A cancelled
    // dialog returns an invalid colour and has left above with nullopt.
    return static_cast<TColor>(c.red() | (c.green() << 8) | (c.blue() << 16));
  };
  // popup_at_ is the global position of the last press, which mouse stores before it calls the
  // model, so the menu opens where the button went down.
  open_popup = [this](QMenu* menu) { menu->popup(popup_at_); };
  host.layout().forget_hooks.push_back([this](TComponent* c) {
    // A component can go away while the button is still held on it. Dropping the capture keeps the
    // next move or release from using a dangling pointer.
    if (capture_ == c) capture_ = nullptr;
  });

  build_menus();
  if (QAction* edit = host.command(MenuCommand::kEditMode)) {
    edit->setCheckable(true);
    edit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
  }
  // The command changes the model; the check mark follows when the model calls edit_mode_shown.
  host.EnableCommand(MenuCommand::kEditMode,
                     [this] { model_->SetEditMode(!model_->layout.EditMode); });
  snap_ = host.command(MenuCommand::kSnapToGrid);
  if (snap_) snap_->setCheckable(true);
  host.EnableCommand(MenuCommand::kSnapToGrid, [this] { SnapToGridClick(); });

  // The layout reset leaves edit mode and opens the configuration again.
  host.OnLayoutClearing([this] {
    model_->ResetEditMode();
    EnableConfig(true);
  });

  panel_.installEventFilter(this);
  new FormKeys(host.main_window(), [this](QKeyEvent* k) { return key(k); });
}

// The panel and the layout are gone by now (the main window frees them first).
DesignerView::~DesignerView() = default;

// Searches depth first and returns the first exact match, or null. A submenu's own entry is
// compared before the items inside it.
QAction* DesignerView::item(QMenu* menu, const QString& caption) {
  for (QAction* a : menu->actions()) {
    if (a->text() == caption) return a;
    if (a->menu())
      if (QAction* sub = item(a->menu(), caption)) return sub;
  }
  return nullptr;
}

// Fills the three menus, which the main window owns. show_popup finds entries again by their text
// ("Apply" at the start, "Swap" in full), so those captions must change in both places.
void DesignerView::build_menus() {
  Designer& m = *model_;
  QWidget* owner = &host_.main_window();
  auto add = [](QMenu* menu, const char* caption, std::function<void()> fn) {
    return menu->addAction(caption, std::move(fn));
  };

  properties_ = new QMenu(owner);
  add(properties_, "Properties", [&m] { m.PropertiesClick(); });
  QMenu* copy = properties_->addMenu("Copy");
  for (const CopyItem& c : CopyItems()) {
    // Copied into a local so that the action keeps its own mask after the loop has moved on.
    const unsigned mask = c.mask;
    add(copy, c.caption, [&m, mask] { m.Copy(mask); });
  }
  add(properties_, "Apply", [&m] { m.ApplyToCurrent(); });
  add(properties_, "Send To Back", [&m] { m.SendTobackClick(); });
  add(properties_, "Button <-> CheckBox",
      [&m] { m.ConvertButtonCheckBox(m.layout.CurrentComponent); });
  add(properties_, "Lamp <-> LED", [&m] { m.LampLED(m.layout.CurrentComponent); });
  add(properties_, "Delete", [&m] { m.Delete1Click(); });

  new_ = new QMenu(owner);
  add(new_, "Properties", [&m] { m.PropertiesClick(); });
  new_->addSeparator();
  for (const NewItem& n : Designer::NewItems()) {
    // A pointer to a Designer member function, called on the model when the item is chosen.
    auto run = n.run;
    add(new_, n.caption, [&m, run] { (m.*run)(); });
  }

  alignment_ = new QMenu(owner);
  QMenu* align = alignment_->addMenu("Align");
  add(align, "Left", [&m] { m.Align(AlignEdge::kLeft); });
  add(align, "Right", [&m] { m.Align(AlignEdge::kRight); });
  add(align, "Top", [&m] { m.Align(AlignEdge::kTop); });
  add(align, "Bottom", [&m] { m.Align(AlignEdge::kBottom); });
  // An action group is exclusive by default, so checking one spacing unchecks the other two.
  auto* gaps = new QActionGroup(alignment_);
  for (int gap = 2; gap <= 4; ++gap) {
    QAction* a = add(alignment_,
                     gap == 2   ? "Spacing 2"
                     : gap == 3 ? "Spacing 3"
                                : "Spacing 4",
                     [&m, gap] { m.SpacingGap = gap; });
    a->setCheckable(true);
    // setChecked does not trigger the action, so this sets the mark without writing SpacingGap.
    a->setChecked(gap == 2);
    gaps->addAction(a);
  }
  // The first argument of AlignAndSpace is true for the vertical direction, the second is true
  // when the order starts at the top or the left.
  QMenu* space = alignment_->addMenu("Align + Space");
  add(space, "Top to Bottom", [&m] { m.AlignAndSpace(true, true); });
  add(space, "Left To Right", [&m] { m.AlignAndSpace(false, true); });
  add(space, "Bottom to Top", [&m] { m.AlignAndSpace(true, false); });
  add(space, "Right To Left", [&m] { m.AlignAndSpace(false, false); });
  add(alignment_, "Colour", [&m] { m.ColourSelection(); });
  add(alignment_, "Apply", [&m] { m.ApplyToSelection(); });
  add(alignment_, "Swap", [&m] { m.SwapClick(); });
  QAction* remove = add(alignment_, "Delete", [&m] { m.DeleteBlockClick(); });
  // Shown in the menu; the key itself is taken whatever has the focus (FormKeys).
  remove->setShortcut(QKeySequence(Qt::Key_Delete));
  // Keeps Qt's own shortcut handling from competing with FormKeys for the Delete key.
  remove->setShortcutContext(Qt::WidgetShortcut);
  remove->setShortcutVisibleInContextMenu(true);
}

void DesignerView::show_popup(Popup p) {
  // A popup takes the mouse: the gesture that opened it is over.
  capture_ = nullptr;
  panel_capture_ = false;
  QMenu* menu = p == Popup::kNew ? new_ : p == Popup::kProperties ? properties_ : alignment_;
  if (p != Popup::kNew) {
    QAction* apply = nullptr;
    // Matched by its beginning, because an earlier opening may have replaced the text with a
    // longer caption from ApplyCaption.
    for (QAction* a : menu->actions())
      if (a->text().startsWith("Apply")) apply = a;
    if (apply) {
      if (const char* caption = ApplyCaption(model_->CopyMask)) apply->setText(caption);
      // With an empty copy mask there is nothing to apply, so the item is greyed.
      apply->setEnabled(model_->CopyMask != 0);
    }
  }
  // Swapping needs exactly two selected components. item cannot return null here, as build_menus
  // adds "Swap" to this menu.
  if (p == Popup::kAlignment) item(alignment_, "Swap")->setEnabled(model_->SelectionCount() == 2);
  if (open_popup) open_popup(menu);
}

// Brings the menu check, the hint flag and the overlay in line with edit mode. It does not change
// the mode itself, so the model can call it through its hook without a loop.
void DesignerView::set_edit_look(bool on) {
  if (QAction* edit = host_.command(MenuCommand::kEditMode)) edit->setChecked(on);
  hints_ = on;
  overlay_->setVisible(on);
  overlay_->raise();
  overlay_->update();
}

// Qt has already flipped the check mark when this runs, so each way out sets it again from the
// grid. The grid counts as on when either spacing is non-zero.
void DesignerView::SnapToGridClick() {
  Designer& m = *model_;
  if (!m.layout.EditMode) {
    snap_->setChecked(m.GridX != 0 || m.GridY != 0);
    return;
  }
  // With a grid on, the command turns it off and asks nothing.
  if (m.GridX != 0 || m.GridY != 0) {
    m.GridOff();
    snap_->setChecked(false);
    return;
  }
  TSnapForm dialog(&host_.main_window());
  if (run_snap(dialog))
    m.SetGrid(dialog.x_spacing()->text().toStdString(), dialog.y_spacing()->text().toStdString());
  // Read back from the model, so a cancelled dialog or two zero spacings end unchecked.
  snap_->setChecked(m.GridX != 0 || m.GridY != 0);
}

void DesignerView::EnableConfig(bool on) {
  config::ConfigModel& cfg = host_.config_model();
  using config::Edit;
  using config::Group;
  for (Group g :
       {Group::Reels, Group::Payout, Group::Program, Group::SegmentDisplay, Group::Extender,
        Group::Meters, Group::Sound, Group::LVD, Group::ReelLamps, Group::MeterSense, Group::Misc,
        Group::SampleRate, Group::DoorSwitches, Group::CoinMech, Group::DisplayPort})
    cfg.set_enabled(g, on);
  for (Edit e : {Edit::TGameName, Edit::TGameVersion, Edit::TMeterSense, Edit::TTriacSense})
    cfg.set_enabled(e, on);
  QAction* edit = host_.command(MenuCommand::kEditMode);
  // The Design menu is taken to be the parent of the edit action. If that parent is no menu, the
  // cast gives null and no action is hidden or shown.
  if (auto* design = edit ? qobject_cast<QMenu*>(edit->parent()) : nullptr)
    for (QAction* a : design->actions()) a->setVisible(on);
}

bool DesignerView::eventFilter(QObject* watched, QEvent* e) {
  switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
      // In edit mode mouse returns true, so the panel's normal mouse handling does not run.
      // Outside it the events pass through.
      if (watched == &panel_ && model_->layout.EditMode) return mouse(e);
      break;
    case QEvent::ToolTip:
      // Hints show the numbers while designing only.
      if (watched == &panel_ && !hints_) return true;
      break;
    case QEvent::Resize:
      // The overlay is in no layout, so it has to follow the panel's size by hand. The event still
      // goes on to the panel.
      if (watched == &panel_) overlay_->setGeometry(panel_.rect());
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, e);
}

// Passes one mouse event to the model. capture_ and panel_capture_ are not set together: a press
// sets one and clears the other.
bool DesignerView::mouse(QEvent* e) {
  auto* me = static_cast<QMouseEvent*>(e);
  const QPoint p = me->position().toPoint();
  const bool left_held = me->buttons() & Qt::LeftButton;
  Designer& m = *model_;
  switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      popup_at_ = me->globalPosition().toPoint();
      const Designer::Mods mods{(me->modifiers() & Qt::ShiftModifier) != 0,
                                (me->modifiers() & Qt::ControlModifier) != 0};
      // Unlit LEDs are disabled controls; the designer still takes them.
      TComponent* c = panel_.ComponentAt(p, true);
      // True when another button goes down while the left one is held, such as a right press in
      // the middle of a left drag.
      const bool other_left = left_held && me->button() != Qt::LeftButton;
      if (c) {
        capture_ = c;
        capture_bounds_ = c->BoundsRect();
        // Shift+click selects: it is no click on the box itself.
        capture_clicks_ = !mods.shift;
        panel_capture_ = false;
        m.ShapeMouseDown(c, me->button(), mods, p, other_left);
      } else {
        capture_ = nullptr;
        panel_capture_ = true;
        m.MainPanelMouseDown(me->button(), p);
      }
      break;
    }
    case QEvent::MouseMove:
      // A gesture keeps its first target even when the pointer leaves it. With no capture the move
      // is a hover and goes to whatever lies under the pointer.
      if (capture_) {
        m.ShapeMouseMove(capture_, p, left_held);
      } else if (panel_capture_) {
        m.MainPanelMouseMove(p, left_held);
      } else if (TComponent* c = panel_.ComponentAt(p, true)) {
        m.ShapeMouseMove(c, p, left_held);
      } else {
        m.MainPanelMouseMove(p, left_held);
      }
      break;
    case QEvent::MouseButtonRelease: {
      TComponent* c = capture_;
      const bool on_panel = panel_capture_;
      // Cleared before the model is called, so that anything the release sets off finds no gesture
      // in progress.
      capture_ = nullptr;
      panel_capture_ = false;
      if (c) {
        m.ShapeMouseUp(c, me->button(), p);
        // A check box is still one while designing: a click that did not move it toggles it.
        const bool owned = std::any_of(panel_.Components().begin(), panel_.Components().end(),
                                       [c](const auto& o) { return o.get() == c; });
        if (owned && capture_clicks_ && me->button() == Qt::LeftButton &&
            std::string_view(c->ClassName()) == "TCheckBox" && c->BoundsRect() == capture_bounds_ &&
            capture_bounds_.contains(p))
          c->Click();
      } else if (on_panel) {
        m.MainPanelMouseUp(me->button(), p);
      }
      break;
    }
    default:
      break;
  }
  return true;
}

// Ctrl+E works in and out of edit mode; Ctrl+T, Ctrl+L and Delete without Ctrl belong to the
// designer in edit mode only. Any other key returns false and reaches the focused widget.
bool DesignerView::key(QKeyEvent* k) {
  Designer& m = *model_;
  const bool ctrl = k->modifiers() & Qt::ControlModifier;
  const int code = k->key();
  const bool toggle = ctrl && code == Qt::Key_E;
  const bool designing = m.layout.EditMode && ((ctrl && (code == Qt::Key_T || code == Qt::Key_L)) ||
                                               (!ctrl && code == Qt::Key_Delete));
  if (!toggle && !designing) return false;
  // A held key acts once.
  if (x_keyboard::IsRepeat(*k)) return true;
  if (toggle)
    m.SetEditMode(!m.layout.EditMode);
  else if (code == Qt::Key_T)
    m.SwapLampTexts();
  else if (code == Qt::Key_L)
    m.ToggleLampDrawMode();
  else
    m.DeleteBlockClick();
  return true;
}

// The main window is the view's parent and frees it; the caller gets a pointer to use, not to
// delete.
DesignerView* InstallDesigner(ToolHost& host) {
  return new DesignerView(host);
}

}  // namespace designer
