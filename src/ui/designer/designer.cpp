/*
 * Turns mouse gestures and menu commands on the front panel into changes of its components while
 * edit mode is on. A press chooses the gesture, moves update it and the release completes it:
 * selected components have their frames moved first and are themselves placed on release, while an
 * unselected one moves at once. A right click records the component or place that later menu
 * commands use. New components pass through create and finish; removals go through the layout,
 * whose forget hook clears the pointers held here. Changes of lamp numbers or colours must reach
 * both the component and the layout's lamp map.
 */
#include "ui/designer/designer.h"

#include <QFontMetrics>
#include <algorithm>
#include <charconv>

#include "components/gdi.h"
#include "components/platform_controls.h"
#include "components/talpha.h"
#include "components/tcanvaspanel.h"
#include "components/tframe2.h"
#include "components/tmanyshape.h"
#include "components/treel.h"
#include "components/tsevensegment.h"
#include "components/tzcshapebitcolbtn.h"
#include "model/machine_inputs.h"

namespace designer {

namespace {

constexpr TColor kYellow = 0xFFFF;

// Compares the exact class name, so a derived class does not match. A null component matches
// nothing.
bool is(const TComponent* c, std::string_view cls) {
  return c && cls == c->ClassName();
}

// Needs both the class name and the C++ type to agree; otherwise, and for null, the result is
// null.
template <class T>
T* as(TComponent* c, std::string_view cls) {
  return is(c, cls) ? dynamic_cast<T*>(c) : nullptr;
}

Rect bounds_of(const TComponent* c) {
  return {c->Left, c->Top, c->Left + c->Width, c->Top + c->Height};
}

// The selection frame lies slightly outside the component. show_bounds and ShapeMouseUp undo this
// offset with fixed numbers, so they must change together with FrameOf.
Rect frame_of(const TComponent* c) {
  return FrameOf(c->Left, c->Top, c->Width, c->Height);
}

// A text as a number, 0 when it is not one.
int number(std::string_view s) {
  int v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be a number: "12" gives 12, while "12a", an empty text and a value too
  // large for an int give 0. "-3" gives -3, so callers check the range themselves.
  return r.ec == std::errc() && r.ptr == s.data() + s.size() ? v : 0;
}

// Picks the classes that bind gives the ShapeImage mouse handlers instead of the Shape ones.
bool graphics32(const TComponent* c) {
  for (std::string_view cls : {"TAlpha", "TDotmatrix", "TDotAlpha", "TBFMLED", "TDiscReel"})
    if (is(c, cls)) return true;
  return false;
}

}  // namespace

Designer::Designer(LayoutEdit& l) : layout(l), panel(l.MainPanel) {
  // Both callbacks hold a pointer to this designer, so it must stay alive for as long as the
  // layout can call them.
  layout.forget_hooks.push_back([this](TComponent* c) { forget(c); });
  layout.ServeEditMode([this](bool on) { SetEditMode(on); });
}

// The main window frees the layout before its designer; nothing is handed back here.
Designer::~Designer() = default;

// Runs through the layout's forget hook, so that no pointer to the component stays in the copy
// source, the drag or the selection. DeleteBlockClick also relies on it to shrink the selection.
void Designer::forget(TComponent* c) {
  if (CopySource == c) {
    CopySource = nullptr;
    CopyMask = 0;
  }
  if (DragSource == c) DragSource = nullptr;
  if (IsSelected(c)) RemoveFromSelection(c);
}

void Designer::rebound() {
  // A running board pushes its lamps again when the bindings change.
  layout.tables.generation += 1;
}

void Designer::frames_changed() {
  if (hooks.frames_changed) hooks.frames_changed();
}

void Designer::set_edited() {
  layout.SetEdited();
}

void Designer::set_cursor(int cursor) {
  if (hooks.set_cursor) hooks.set_cursor(cursor);
}

// Takes a selection frame, not component bounds, and converts it to the component's edges. The
// inspector is updated only while it is visible and shows this very component.
void Designer::show_bounds(TComponent* c, const Rect& f) {
  InspectorLink* in = layout.inspector;
  if (in && in->IsVisible() && in->ShownComponent() == c)
    in->ShowBounds(f.l + 2, f.t + 2, f.r - 1, f.b - 1);
}

// Leaving edit mode also ends lamp drawing, empties the selection and hides the inspector, so no
// editing state outlives the mode.
void Designer::SetEditMode(bool on) {
  layout.EditMode = on;
  if (!on) {
    LampDrawMode = false;
    ClearSelection();
  }
  if (hooks.meters_colour) hooks.meters_colour(on ? colors::clRed : colors::clBtnFace);
  SetDesignLook(on);
  if (!on && layout.inspector) layout.inspector->Hide();
  if (hooks.edit_mode_shown) hooks.edit_mode_shown(on);
}

// Clears the mode flags and updates the two indicators, but leaves the selection, the design look
// and the inspector as they are, unlike SetEditMode(false).
void Designer::ResetEditMode() {
  layout.EditMode = false;
  LampDrawMode = false;
  if (hooks.meters_colour) hooks.meters_colour(colors::clBtnFace);
  if (hooks.edit_mode_shown) hooks.edit_mode_shown(false);
}

// Edit mode has to show what play hides: graphic lamps get an outline, disabled buttons are
// enabled, and check boxes and labels become visible. Switching it off reverses this from the Tag
// bits, except that labels stay as they are.
void Designer::SetDesignLook(bool on) {
  for (const auto& owned : panel.Components()) {
    TComponent* c = owned.get();
    if (auto* lamp = as<TLamp2>(c, "TLamp2")) {
      if (on)
        lamp->SetOutlineStyle(gdi::psSolid);
      else if (c->Tag & kTagGraphic)
        lamp->SetOutlineStyle(gdi::psClear);
    } else if (auto* btn = as<TzcShapeBitColBtn>(c, "TzcShapeBitColBtn")) {
      // On the way back, a button is disabled only if its Tag asks for it and its lit colour is
      // the plain button face, the colour button_to_panel leaves when it takes the lamp away.
      if (on)
        btn->SetEnabled(true);
      else if ((c->Tag & kTagLitEnable) && btn->OnColor == colors::clBtnFace)
        btn->SetEnabled(false);
    } else if (is(c, "TCheckBox")) {
      c->SetVisible(on);
    } else if (is(c, "TLabel") && on) {
      c->SetVisible(true);
    }
  }
}

void Designer::ToggleLampDrawMode() {
  LampDrawMode = !LampDrawMode;
  // Yellow marks lamp drawing; red is the colour SetEditMode gives to ordinary editing.
  if (hooks.meters_colour) hooks.meters_colour(LampDrawMode ? colors::clYellow : colors::clRed);
}

void Designer::AddToSelection(TComponent* c) {
  if (!c || IsSelected(c)) return;
  Node n{frame_of(c), c, Resizable(c->ClassName())};
  // Grows the common bounds by one frame. This needs kEmptyBounds to lose against a real frame in
  // each min and max.
  SelectionBounds = {
      std::min(SelectionBounds.l, n.bounds.l), std::min(SelectionBounds.t, n.bounds.t),
      std::max(SelectionBounds.r, n.bounds.r), std::max(SelectionBounds.b, n.bounds.b)};
  // New nodes go to the front, so Selection[0] is the component added last, until AlignAndSpace
  // sorts the list.
  Selection.insert(Selection.begin(), n);
  frames_changed();
}

void Designer::RemoveFromSelection(TComponent* c) {
  std::erase_if(Selection, [c](const Node& n) { return n.control == c; });
  // Bounds can be grown by one frame but not shrunk by one, so a removal works them out again from
  // the nodes that remain.
  UpdateSelectionBounds();
  frames_changed();
}

void Designer::ClearSelection() {
  Selection.clear();
  SelectionBounds = kEmptyBounds;
  frames_changed();
}

bool Designer::IsSelected(const TComponent* c) const {
  return std::any_of(Selection.begin(), Selection.end(),
                     [c](const Node& n) { return n.control == c; });
}

void Designer::UpdateSelectionBounds() {
  Rect s = kEmptyBounds;
  for (const Node& n : Selection)
    s = {std::min(s.l, n.bounds.l), std::min(s.t, n.bounds.t), std::max(s.r, n.bounds.r),
         std::max(s.b, n.bounds.b)};
  SelectionBounds = s;
}

// Chooses the gesture for a left press: shift toggles the selection, ctrl drags a lamp assignment,
// and a plain press moves or resizes. p is in panel coordinates.
void Designer::ShapeMouseDown(TComponent* c, Qt::MouseButton button, Mods mods, QPoint p,
                              bool left_held) {
  if (!layout.EditMode) return;
  if (button == Qt::LeftButton) {
    if (mods.shift) {
      if (IsSelected(c))
        RemoveFromSelection(c);
      else
        AddToSelection(c);
      return;
    }
    if (mods.ctrl) {
      // Only something that carries a lamp can be dragged: a lamp itself or a button whose Tag
      // says it has one.
      if (is(c, "TLamp2") || (is(c, "TzcShapeBitColBtn") && (c->Tag & kTagHasLamp))) DragSource = c;
      return;
    }
    layout.Dragging = true;
    // Remembers where the component was grabbed, so it does not jump to the pointer: a press at
    // (110, 60) on a component at (100, 50) stores (10, 10).
    ClickPos = p - QPoint(c->Left, c->Top);
    if (IsSelected(c)) {
      // ResizeEdges comes from the last move without a button held. Resizing and Dragging exclude
      // each other, so Dragging is taken back here.
      if (ResizeEdges != 0) {
        Resizing = true;
        layout.Dragging = false;
      } else {
        // A selection moves as one block, so the grab point is measured from the corner of its
        // common bounds instead of the component's.
        ClickPos = p - QPoint(SelectionBounds.l, SelectionBounds.t);
      }
    } else if (layout.inspector && layout.inspector->IsVisible() &&
               layout.inspector->ShownComponent() != c) {
      layout.CurrentComponent = c;
      layout.inspector->Update();
    }
    return;
  }
  // A right click during a left drag is ignored, so no menu opens in the middle of a move.
  if (button != Qt::RightButton || left_held) return;
  if (IsSelected(c)) {
    if (hooks.popup) hooks.popup(Popup::kAlignment);
  } else {
    // The property menu's commands act on CurrentComponent, so it must be set before the popup
    // opens.
    layout.CurrentComponent = c;
    if (hooks.popup) hooks.popup(Popup::kProperties);
  }
}

// The states are tested in a fixed order: hovering, a lamp drag, a resize, then a move. Each
// returns, so one movement serves a single gesture.
void Designer::ShapeMouseMove(TComponent* c, QPoint p, bool left_held) {
  const int x = p.x(), y = p.y();
  if (!left_held) {
    // Worked out afresh on each hover, and nonzero only over the single selected, resizable
    // component. The next press reads it to choose between moving and resizing.
    ResizeEdges = 0;
    if (layout.EditMode && Selection.size() == 1 && Selection[0].resizable &&
        Selection[0].control == c)
      ResizeEdges = EdgesAt(Selection[0].bounds, x, y);
    set_cursor(EdgeCursor(ResizeEdges));
    return;
  }
  if (DragSource) {
    constexpr int kDrag = -12, kNoDrop = -13;
    TComponent* target = panel.ComponentAt(p);
    set_cursor(DragAccepts(target) ? kDrag : kNoDrop);
    return;
  }
  if (Resizing && Selection.size() == 1) {
    Node& n = Selection[0];
    // Changes only the frame; the component keeps its size until ShapeMouseUp applies the result.
    n.bounds = ResizedFrame(n.bounds, ResizeEdges, x, y, panel.Width, panel.Height);
    UpdateSelectionBounds();
    frames_changed();
    show_bounds(n.control, n.bounds);
    return;
  }
  if (!layout.Dragging) return;
  set_edited();
  if (!Selection.empty() && IsSelected(c)) {
    const Rect& s = SelectionBounds;
    auto target = [](int v, int step, int cur, int extent, int limit) {
      // v is the frame's edge, which lies 2 before the component's. Taking 2 off the snapped value
      // puts the component itself on the grid: 40 gives a frame at 38 and a component at 40.
      if (step > 0) v = Snap(v, step) - 2;
      int hi = limit - 2 - extent;
      // A selection wider than the panel stays where it is.
      if (hi < 2) return cur;
      // Keeps the frame 2 pixels inside the panel: with a panel width of 480 and a selection 39
      // wide, the left edge ends at 439 at most.
      return std::clamp(v, 2, hi);
    };
    int l = target(x - ClickPos.x(), GridX, s.l, s.r - s.l, panel.Width);
    int t = target(y - ClickPos.y(), GridY, s.t, s.b - s.t, panel.Height);
    // Each frame moves by the same distance, so the components keep their places relative to each
    // other even when the block is stopped at an edge.
    int dx = l - s.l, dy = t - s.t;
    if (dx == 0 && dy == 0) return;
    for (Node& n : Selection) {
      n.bounds = {n.bounds.l + dx, n.bounds.t + dy, n.bounds.r + dx, n.bounds.b + dy};
      show_bounds(n.control, n.bounds);
    }
    // s refers to SelectionBounds itself. The new rectangle is complete before it is assigned, so
    // each part is still computed from the old values.
    SelectionBounds = {s.l + dx, s.t + dy, s.r + dx, s.b + dy};
    frames_changed();
    return;
  }
  // Works on the component's own edge, so there is no offset of 2 as above. A step of 0 also goes
  // to Snap here, which therefore has to cope with it.
  auto place = [](int v, int step, int cur, int extent, int limit) {
    v = Snap(v, step);
    // A component 36 wide in a panel of 480 can go no further right than 443.
    int hi = limit - extent - 1;
    if (hi < 2) return cur;
    return std::clamp(v, 2, hi);
  };
  int l = place(x - ClickPos.x(), GridX, c->Left, c->Width, panel.Width);
  int t = place(y - ClickPos.y(), GridY, c->Top, c->Height, panel.Height);
  // An unselected component has no node to hold a pending frame, so it moves straight away.
  c->SetBounds(l, t, c->Width, c->Height);
  show_bounds(c, frame_of(c));
}

// Completes the gesture that was started. A lamp drag is handled first and returns, so it never
// moves the components involved.
void Designer::ShapeMouseUp(TComponent*, Qt::MouseButton button, QPoint p) {
  if (!layout.EditMode) return;
  if (DragSource) {
    set_cursor(0);
    TComponent* target = panel.ComponentAt(p);
    if (button == Qt::LeftButton && DragAccepts(target)) DragDrop(target, p);
    // Needed even after a drop: drag_ended clears the pointer only when the dragged component was
    // a lamp, while a dragged button stays on the panel.
    DragSource = nullptr;
    return;
  }
  if (Resizing) {
    if (Selection.size() == 1) {
      Node& n = Selection[0];
      // Turns the frame back into component bounds: a frame from 8 to 47 gives a left edge of 10
      // and a width of 36.
      n.control->SetBounds(n.bounds.l + 2, n.bounds.t + 2, n.bounds.r - n.bounds.l - 3,
                           n.bounds.b - n.bounds.t - 3);
      // Read back from the component, so that the node agrees with the bounds it really has.
      n.bounds = frame_of(n.control);
    }
    Resizing = false;
    UpdateSelectionBounds();
    frames_changed();
  } else if (!Selection.empty()) {
    // Runs on any release with a selection, moved or not; an unmoved frame simply gives the old
    // position again.
    for (Node& n : Selection) {
      TComponent* s = n.control;
      s->SetBounds(n.bounds.l + 2, n.bounds.t + 2, s->Width, s->Height);
      // Frames are left where they are in the stacking order, because bringing one forward would
      // cover the components standing on it.
      if (!is(s, "TFrame2")) panel.BringToFront(s);
    }
    frames_changed();
  }
  layout.Dragging = false;
}

// A left press on the bare panel starts a selection band, a right press opens the menu for new
// components.
void Designer::MainPanelMouseDown(Qt::MouseButton button, QPoint p) {
  if (!layout.EditMode) return;
  if (button == Qt::LeftButton && !layout.Dragging) {
    ClearSelection();
    BandRect = {p.x(), p.y(), p.x(), p.y()};
    // Stays set until the pointer moves, so that a mere click in lamp drawing mode creates no
    // lamp.
    BandUndrawn = true;
    BandActive = true;
  } else if (button == Qt::RightButton) {
    layout.CurrentComponent = &panel;
    // Here ClickPos is a place on the panel, not a grab offset: the commands for new components
    // create them at this point.
    ClickPos = p;
    if (hooks.popup) hooks.popup(Popup::kNew);
  }
}

void Designer::MainPanelMouseMove(QPoint p, bool left_held) {
  if (left_held && BandActive) {
    BandRect.r = p.x();
    BandRect.b = p.y();
    BandUndrawn = false;
    frames_changed();
  }
  set_cursor(0);
}

void Designer::MainPanelMouseUp(Qt::MouseButton, QPoint) {
  if (layout.Dragging || !BandActive) return;
  BandActive = false;
  frames_changed();
  // The band may have been drawn up or to the left, so its corners are put in order before any
  // comparison.
  const Rect band = Ordered(BandRect.l, BandRect.t, BandRect.r, BandRect.b);
  if (!LampDrawMode) {
    // The matches are collected first, so the walk over the panel's components has ended before
    // AddToSelection calls the frames_changed hook.
    std::vector<TComponent*> inside;
    for (const auto& owned : panel.Components())
      if (RectInside(band, bounds_of(owned.get()))) inside.push_back(owned.get());
    for (TComponent* c : inside) AddToSelection(c);
    return;
  }
  if (BandUndrawn) return;
  const int n = FreeLamp();
  if (n < 0) return;
  // Clips the band to one pixel inside the panel, since the pointer can leave the panel while the
  // button is held.
  const int l = std::max(band.l, 1), t = std::max(band.t, 1);
  const int r = std::min(band.r, panel.Width - 1), b = std::min(band.b, panel.Height - 1);
  // The lamp is first made in the standard size, which must fit at the band's corner, and only
  // then stretched to the band.
  auto* lamp = static_cast<TLamp2*>(CreateLamp(n, n, l, t, kYellow));
  if (!lamp) return;
  // Marks the lamp as graphic, so that SetDesignLook removes its outline when edit mode ends.
  lamp->Tag |= kTagGraphic;
  lamp->SetBounds(l, t, r - l, b - t);
  lamp->SetTrans(true);
}

// Each direction is read on its own: "8" and an empty text give a grid of 8 across and none down.
// "100" and "-5" count as none. The result tells whether any grid is left.
bool Designer::SetGrid(std::string_view x, std::string_view y) {
  // Two digits at most; anything else is no grid.
  auto step = [](std::string_view s) {
    int v = number(s);
    return v >= 0 && v <= 99 ? v : 0;
  };
  GridX = step(x);
  GridY = step(y);
  return GridX != 0 || GridY != 0;
}

void Designer::PropertiesClick() {
  if (!layout.inspector) return;
  layout.inspector->Update();
  layout.inspector->Show();
}

// Finds the outermost edge in the selection and moves each component to it without changing its
// size. Right edges at 50 and 80 send the first component 30 to the right.
void Designer::Align(AlignEdge edge) {
  const bool smallest = edge == AlignEdge::kLeft || edge == AlignEdge::kTop;
  int ref = smallest ? 65535 : 0;
  auto edge_of = [edge](const TComponent* c) {
    switch (edge) {
      case AlignEdge::kLeft:
        return c->Left;
      case AlignEdge::kTop:
        return c->Top;
      case AlignEdge::kRight:
        return c->Left + c->Width;
      case AlignEdge::kBottom:
        return c->Top + c->Height;
    }
    return 0;
  };
  for (const Node& n : Selection)
    ref = smallest ? std::min(ref, edge_of(n.control)) : std::max(ref, edge_of(n.control));
  for (Node& n : Selection) {
    TComponent* c = n.control;
    const int d = ref - edge_of(c);
    if (d == 0) continue;
    const bool horizontal = edge == AlignEdge::kLeft || edge == AlignEdge::kRight;
    c->SetBounds(c->Left + (horizontal ? d : 0), c->Top + (horizontal ? 0 : d), c->Width,
                 c->Height);
    n.bounds = frame_of(c);
    set_edited();
  }
  UpdateSelectionBounds();
  frames_changed();
}

// Lines the selection up in one row or column, each component starting SpacingGap after the one
// before. Going forward from 100, three components 36 wide with a gap of 4 land at 100, 140 and
// 180.
void Designer::AlignAndSpace(bool vertical, bool forward) {
  if (Selection.empty()) return;
  const int g = SpacingGap;
  // Orders by left times top: (30, 40) gives 1200 and comes before (100, 20) with 2000. The
  // product is formed in 64 bits so that it cannot overflow.
  auto key = [](const Node& n) { return static_cast<int64_t>(n.control->Left) * n.control->Top; };
  // Equal products keep their list order.
  std::stable_sort(Selection.begin(), Selection.end(),
                   [&](const Node& a, const Node& b) { return key(a) < key(b); });
  const TComponent* start = forward ? Selection.front().control : Selection.back().control;
  int x = start->Left, y = start->Top;
  for (Node& n : Selection) {
    TComponent* c = n.control;
    c->SetBounds(x, y, c->Width, c->Height);
    n.bounds = frame_of(c);
    const int step = (vertical ? c->Height : c->Width) + g;
    (vertical ? y : x) += forward ? step : -step;
  }
  UpdateSelectionBounds();
  frames_changed();
  set_edited();
}

// A cancelled colour choice returns no value and changes nothing. Components without a lamp are
// passed over.
void Designer::ColourSelection() {
  if (!hooks.pick_colour) return;
  std::optional<TColor> colour = hooks.pick_colour();
  if (!colour) return;
  for (const Node& n : Selection) {
    TComponent* c = n.control;
    const int lamp = DecodeTag(c->Tag).lamp;
    if (auto* l = as<TLamp2>(c, "TLamp2")) {
      l->SetColour1(*colour);
      // The lamp map holds its own colour for each component, so it is changed along with the
      // lamp, and rebound makes a running board push its lamps again.
      layout.SetLampMapColour(lamp, c, *colour);
      rebound();
      set_edited();
    } else if (auto* b = as<TzcShapeBitColBtn>(c, "TzcShapeBitColBtn");
               b && (c->Tag & kTagHasLamp)) {
      b->OnColor = *colour;
      b->Invalidate();
      layout.SetLampMapColour(lamp, c, *colour);
      rebound();
      set_edited();
    }
  }
}

// Remembers the current component as the source, not its values, so later changes to it are copied
// too. The panel itself, or a class that the mask does not suit, clears the copy.
void Designer::Copy(unsigned mask) {
  CopySource = layout.CurrentComponent;
  CopyMask = mask;
  if (!CopySource || CopySource == &panel || !CopyAccepts(mask, CopySource->ClassName())) {
    CopyMask = 0;
    CopySource = nullptr;
  }
}

// Copies property by property, using tables that list for each group the source's names and the
// target's names. Names at the same position belong together, so the order within the tables
// matters.
void Designer::ApplyProperties(TComponent* target) {
  TComponent* src = CopySource;
  if (!src || !target || CopyMask == 0) return;
  const std::string_view scls = src->ClassName(), tcls = target->ClassName();
  auto copy = [&](std::string_view from, std::string_view to) {
    const PropInfo* g = src->FindProperty(std::string(from));
    const PropInfo* s = target->FindProperty(std::string(to));
    // A property missing on either side is skipped silently, which lets components of different
    // classes share a group.
    if (g && s) s->set(*target, g->get(*src));
  };
  auto source_props = [&](unsigned group) -> const std::vector<std::string_view>* {
    // An entry with an empty source name serves any class. The first matching entry wins, so the
    // table's order decides between a general and a special one.
    for (const SourceGroup& sg : SourceGroups())
      if (sg.group == group && (sg.source.empty() || sg.source == scls)) return &sg.props;
    return nullptr;
  };
  // Some properties make sense only between components of the same class and are copied only when
  // everything was asked for.
  if (CopyMask == kCopyAll)
    for (const AllOnly& a : AllOnlyGroups())
      if (a.cls == tcls && a.cls == scls)
        for (std::string_view p : a.props) copy(p, p);
  for (unsigned group : {kCopyText, kCopyFont, kCopySize, kCopyShape, kCopyColour}) {
    if (!(CopyMask & group)) continue;
    const std::vector<std::string_view>* from = source_props(group);
    if (!from) continue;
    for (const TargetGroup& tg : TargetGroups()) {
      if (tg.target != tcls || tg.group != group) continue;
      // A button without a lamp takes no lamp colour. The break ends this group's targets only;
      // the remaining groups still run.
      if (group == kCopyColour && is(target, "TzcShapeBitColBtn") && !(target->Tag & kTagHasLamp))
        break;
      // The two lists may differ in length; names beyond the shorter one have no partner.
      const size_t count = std::min(from->size(), tg.props.size());
      for (size_t i = 0; i < count; ++i) copy((*from)[i], tg.props[i]);
      if (group == kCopyColour && is(target, "TzcShapeBitColBtn"))
        layout.SetLampMapColour(DecodeTag(target->Tag).lamp, target,
                                static_cast<TzcShapeBitColBtn*>(target)->OnColor);
      rebound();
      // A changed size alone leaves the old contents behind, so an image's picture is resampled to
      // the new size and a reel is drawn again.
      if (group == kCopySize) {
        if (auto* img = as<TImage>(target, "TImage"); img && !img->Picture.isNull())
          img->Picture = img->Picture.scaled(img->Width, img->Height);
        if (auto* reel = as<TReel>(target, "TReel")) reel->DrawReels();
      }
      target->Invalidate();
    }
  }
  set_edited();
}

void Designer::ApplyToSelection() {
  if (CopyMask == 0) return;
  set_edited();
  for (Node& n : Selection) {
    ApplyProperties(n.control);
    // Copying a size changes the component but not its node, so the frame is taken again.
    if (CopyMask & kCopySize) n.bounds = frame_of(n.control);
  }
  UpdateSelectionBounds();
  frames_changed();
}

void Designer::ApplyToCurrent() {
  if (layout.CurrentComponent && layout.CurrentComponent != &panel)
    ApplyProperties(layout.CurrentComponent);
}

bool Designer::fits(int x, int y, int w, int h) const {
  return RectInside({0, 0, panel.Width, panel.Height}, {x, y, x + w, y + h});
}

// Stores handler names as event properties, so a new component carries the same kind of event
// names as one from a layout.
void Designer::bind(TComponent* c) {
  auto event = [c](const char* prop, const char* handler) {
    // Classes differ in the events they publish; one that a class lacks is left out.
    if (c->FindProperty(prop)) c->set_event_name(prop, handler);
  };
  const bool fwd = graphics32(c);
  event("OnMouseDown", fwd ? "ShapeImageMouseDown" : "ShapeMouseDown");
  event("OnMouseMove", fwd ? "ShapeImageMouseMove" : "ShapeMouseMove");
  event("OnMouseUp", fwd ? "ShapeImageMouseUp" : "ShapeMouseUp");
  if (is(c, "TLamp2")) {
    event("OnDragOver", "LampDragOverLamp");
    event("OnDragDrop", "LampDropOnLamp");
    event("OnEndDrag", "LampEndDrag");
  } else if (is(c, "TzcShapeBitColBtn")) {
    event("OnDragOver", "CheckLampToButton");
    event("OnDragDrop", "LampToButton");
  } else if (is(c, "TCheckBox")) {
    event("OnClick", "CheckBoxClick");
  }
}

// The Tag must already hold the component's number here, because registration ties the component
// to its table entry.
void Designer::finish(TComponent* c) {
  // As a read layout's components are: loaded, then bound to their numbers.
  c->Loaded();
  layout.RegisterComponent(c);
}

// A negative width or height keeps the class's default size. An unknown class or a wrong type
// gives null and leaves the panel unchanged. The panel owns the result, and the caller still has
// to set its properties and call finish.
template <class T>
T* Designer::create(const char* class_name, int x, int y, int w, int h, int32_t tag) {
  auto made = ComponentRegistry::instance().create(class_name);
  auto* typed = dynamic_cast<T*>(made.get());
  if (!typed) return nullptr;
  made->Tag = tag;
  made->SetBounds(x, y, w < 0 ? made->Width : w, h < 0 ? made->Height : h);
  bind(made.get());
  panel.Add(std::move(made));
  return typed;
}

// Returns null for a lamp number out of range or a place where the standard size does not fit.
// shown is only the number displayed as the hint and may differ from n. Marking the layout as
// edited is left to the caller.
TComponent* Designer::CreateLamp(int n, int shown, int x, int y, TColor colour) {
  if (n < 0 || n >= LayoutTables::kLamps || !fits(x, y, kLampSize, kLampSize)) return nullptr;
  auto* lamp = create<TLamp2>("TLamp2", x, y, kLampSize, kLampSize, LampTag(n));
  if (!lamp) return nullptr;
  lamp->SetShape(gstRectangle);
  lamp->SetVisible(true);
  lamp->SetPattern(0);  // bsSolid
  lamp->SetBackColor(colors::clBtnFace);
  lamp->SetColour1(colour);
  lamp->SetColour2(0xFFFFFF);
  lamp->SetRoundPerc(10);
  lamp->SetSurfaceType(stBrushOpaque);
  lamp->SetInVectorPercent(0);
  lamp->SetVectors(4);
  lamp->SetTrans(false);
  finish(lamp);
  lamp->Hint = std::to_string(shown);
  // Set after finish, so registration sees the Tag without this bit.
  lamp->Tag |= kTagHasLamp;
  return lamp;
}

TComponent* Designer::CreateButton(int input, int x, int y, const std::string& caption) {
  if (input < 0 || input >= LayoutEdit::kInputs || !fits(x, y, kButtonWidth, kButtonHeight))
    return nullptr;
  // An input has one control at most, so the old one goes first. The range and fit checks come
  // before this, so a refused request leaves it in place.
  if (TComponent* old = layout.InputControls[static_cast<size_t>(input)])
    layout.DeleteComponent(old);
  // The input number goes into the Tag from bit 8 up: input 5 gives 0x500.
  auto* btn =
      create<TzcShapeBitColBtn>("TzcShapeBitColBtn", x, y, kButtonWidth, kButtonHeight, input << 8);
  if (!btn) return nullptr;
  btn->Caption = caption.empty() ? ButtonCaption(input) : caption;
  btn->ShowFocus = false;
  btn->Hint = btn->Caption;
  finish(btn);
  return btn;
}

// Unlike a button, a check box is not tested for fitting the panel. An empty caption becomes the
// input number, and the width follows the text: "12" gives 8 * 2 + 20 = 36.
TComponent* Designer::CreateCheckBox(int input, int x, int y, const std::string& caption) {
  if (input < 0 || input >= LayoutEdit::kInputs) return nullptr;
  if (TComponent* old = layout.InputControls[static_cast<size_t>(input)])
    layout.DeleteComponent(old);
  const std::string text = caption.empty() ? std::to_string(input) : caption;
  auto* box =
      create<TCheckBox>("TCheckBox", x, y, 8 * static_cast<int>(text.size()) + 20, 25, input << 8);
  if (!box) return nullptr;
  box->Caption = text;
  box->Color = colors::clBtnFace;
  box->Hint = CheckBoxHint(input);
  finish(box);
  return box;
}

// Marks the layout as edited itself, unlike CreateLamp, so its callers need not.
TComponent* Designer::CreateLEDLamp(int n, int x, int y) {
  if (n < 0 || n >= LayoutTables::kLamps) return nullptr;
  auto* led = create<TzLed>("TzLed", x, y, kLampSize, kLampSize, kTagLedLamp | LampTag(n));
  if (!led) return nullptr;
  led->LedStyle = "lstSimpleRound";
  finish(led);
  set_edited();
  return led;
}

// Replaces a button by a check box or the reverse at the same place, keeping input number and
// caption. Other classes are ignored.
void Designer::ConvertButtonCheckBox(TComponent* c) {
  const bool button = is(c, "TzcShapeBitColBtn");
  if (!button && !is(c, "TCheckBox")) return;
  set_edited();
  const int input = (c->Tag >> 8) & 0x7F;
  const int x = c->Left, y = c->Top;
  // The replacement must fit before the old control goes.
  if (!button && !fits(x, y, kButtonWidth, kButtonHeight)) return;
  // Copied by value, since the component that holds the caption is deleted next.
  const std::string caption =
      button ? static_cast<TzcShapeBitColBtn*>(c)->Caption : static_cast<TCheckBox*>(c)->Caption;
  layout.DeleteComponent(c);
  if (button)
    CreateCheckBox(input, x, y, caption);
  else
    CreateButton(input, x, y, caption);
}

// Switches a lamp between its two forms. Number and position are read first because the old
// component is deleted before its successor is made; null does nothing.
void Designer::LampLED(TComponent* c) {
  const TagFields f = DecodeTag(c ? c->Tag : 0);
  const int x = c ? c->Left : 0, y = c ? c->Top : 0;
  if (is(c, "TLamp2")) {
    layout.DeleteComponent(c);
    CreateLEDLamp(f.lamp, x, y);
  } else if (is(c, "TzLed") && (c->Tag & kTagLedLamp)) {
    // Tested before the deletion, because CreateLamp would refuse a place that does not fit and
    // the lamp would be lost. CreateLEDLamp has no such test, so the other direction needs none.
    if (!fits(x, y, kLampSize, kLampSize)) return;
    layout.DeleteComponent(c);
    if (CreateLamp(f.lamp, f.lamp, x, y, kYellow)) set_edited();
  }
}

// Pairs each menu caption with the member function that carries it out. The table is static, so
// the returned span stays valid.
std::span<const NewItem> Designer::NewItems() {
  static const NewItem kItems[] = {
      {"Lamp", &Designer::NewLamp21Click},
      {"Lamp Matrix", &Designer::NewLampMatrixStdClick},
      {"Matrix Ext 1", &Designer::NewLampMatrixExt1Click},
      {"Matrix Ext 2", &Designer::NewLampMatrixExt2Click},
      {"Lamp Matrix (JPM)", &Designer::LampMatrixJPM1Click},
      {"Lamp Matrix (MPU5)", &Designer::LampMatrixMPU5Click},
      {"Lamp Matrix (MUX5 - 1)", &Designer::LampMatrixMUX5Click},
      {"Lamp Matrix (MUX5 - 2)", &Designer::LampMatrixMUX51Click},
      {"Lamp Matrix (M1A)", &Designer::LampMatrixM1A1Click},
      {"Button", &Designer::BitmapButtonClick},
      {"Button Matrix (MPU4)", &Designer::NewButtonMatrix1Click},
      {"Button Matrix (JPM)", &Designer::ButtonMatrixJPM1Click},
      {"Button Matrix (BFM)", &Designer::ButtonMatrixBFMClick},
      {"CheckBox", &Designer::NewCheckBoxClick},
      {"Label", &Designer::NewLabelClick},
      {"Alpha Display", &Designer::NewDisplayClick},
      {"Dot Matrix Display", &Designer::DotMatrixDisplayClick},
      {"Dot Alpha Display", &Designer::DotAlpha1Click},
      {"Reel", &Designer::NewReelClick},
      {"Fancy Reel", &Designer::FancyReelClick},
      {"Disc Reel", &Designer::DiscReelClick},
      {"Band Reel", &Designer::BandReel1Click},
      {"7 Seg Display", &Designer::NewLEDClick},
      {"BFM LED Display", &Designer::BFMLEDDisplay1Click},
      {"Bitmap", &Designer::NewBitmap},
      {"LED Segment", &Designer::LEDClick},
      {"LED Lamp", &Designer::LEDLampClick},
      {"Frame", &Designer::FrameClick},
  };
  return kItems;
}

// Finds the lowest lamp number that no component shows, or -1 when all are taken.
int Designer::FreeLamp() const {
  for (int n = 0; n < LayoutTables::kLamps; ++n)
    if (layout.tables.LampMap[static_cast<size_t>(n)].empty()) return n;
  return -1;
}

// The search ends at kInputsFree, not at the kInputs limit that CreateButton accepts, so some
// inputs may be reachable only by naming them.
int Designer::FreeInput() const {
  for (int n = 0; n < kInputsFree; ++n)
    if (!layout.InputControls[static_cast<size_t>(n)]) return n;
  return -1;
}

int Designer::FreeReel() const {
  for (int r = 0; r < LayoutTables::kReels; ++r)
    if (!layout.tables.ReelSlots[static_cast<size_t>(r)].control) return r;
  return -1;
}

void Designer::NewLamp21Click() {
  const int n = FreeLamp();
  if (n >= 0 && CreateLamp(n, n, ClickPos.x(), ClickPos.y(), kYellow)) set_edited();
}

// Creates a block of lamps from the clicked point, each at its cell's offset. Lamps already shown
// somewhere, and cells that fall outside the panel, are left out.
void Designer::lamp_matrix(LampMatrix m) {
  bool made = false;
  for (const LampCell& cell : LampMatrixCells(m)) {
    if (!layout.tables.LampMap[static_cast<size_t>(cell.lamp)].empty()) continue;
    // CreateLamp must stand before made: the other way round, || would skip the call once the
    // first lamp existed.
    made = CreateLamp(cell.lamp, cell.shown, ClickPos.x() + cell.dx, ClickPos.y() + cell.dy,
                      kYellow) ||
           made;
  }
  if (made) set_edited();
}

void Designer::BitmapButtonClick() {
  const int input = FreeInput();
  if (input >= 0 && CreateButton(input, ClickPos.x(), ClickPos.y(), "")) set_edited();
}

void Designer::button_matrix(ButtonMatrix m) {
  for (const ButtonCell& cell : ButtonMatrixCells(m)) {
    // Inputs in use are skipped, because CreateButton would otherwise delete their present
    // control.
    if (layout.InputControls[static_cast<size_t>(cell.input)]) continue;
    if (CreateButton(cell.input, ClickPos.x() + cell.dx, ClickPos.y() + cell.dy, cell.caption))
      set_edited();
  }
}

void Designer::NewCheckBoxClick() {
  const int input = FreeInput();
  if (input >= 0 && CreateCheckBox(input, ClickPos.x(), ClickPos.y(), "")) set_edited();
}

void Designer::NewLabelClick() {
  auto* label = create<TLabel>("TLabel", ClickPos.x(), ClickPos.y(), -1, -1, 0);
  if (!label) return;
  label->AutoSize = true;
  label->WordWrap = true;
  label->Layout = 1;     // tlCenter
  label->Alignment = 2;  // taCenter
  label->Caption = "Label";
  label->Transparent = true;
  // An automatic size: the caption's extent in the label's font.
  QFont font(QString::fromStdString(label->Font.name));
  // Font heights are negative pixel sizes, so -13 becomes 13. Qt needs a size above zero, hence
  // the lower limit of 1.
  font.setPixelSize(std::max(1, -label->Font.height));
  QFontMetrics fm(font);
  label->SetBounds(label->Left, label->Top, fm.horizontalAdvance("Label"), fm.height());
  finish(label);
  set_edited();
}

// Takes the first free alpha slot and uses its number as the Tag. With all slots taken nothing
// happens.
void Designer::NewDisplayClick() {
  for (size_t slot = 0; slot < layout.tables.AlphaDisplays.size(); ++slot) {
    if (layout.tables.AlphaDisplays[slot]) continue;
    auto* alpha =
        create<TAlpha>("TAlpha", ClickPos.x(), ClickPos.y(), -1, -1, static_cast<int32_t>(slot));
    if (!alpha) return;
    QImage strip = alpha_font_strip();
    alpha->SetBitmap(&strip);
    finish(alpha);
    set_edited();
    return;
  }
}

// The layout has one place for each of these three displays, so a second one of the same class is
// refused.
void Designer::single_display(const char* class_name) {
  const LayoutTables& t = layout.tables;
  const std::string_view cls = class_name;
  if ((cls == "TDotmatrix" && t.DotmatrixDisplay) || (cls == "TDotAlpha" && t.DotAlphaDisplay) ||
      (cls == "TBFMLED" && t.BFMLEDDisplay))
    return;
  if (auto* d = create<TComponent>(class_name, ClickPos.x(), ClickPos.y(), -1, -1, 0)) {
    finish(d);
    set_edited();
  }
}

void Designer::DotMatrixDisplayClick() {
  single_display("TDotmatrix");
}
void Designer::DotAlpha1Click() {
  single_display("TDotAlpha");
}
void Designer::BFMLEDDisplay1Click() {
  single_display("TBFMLED");
}

// Gives the new reel the lowest free reel number in its Tag. Nothing is created when all reels are
// taken.
void Designer::reel(const char* class_name, int w, int h, bool numbered) {
  const int r = FreeReel();
  if (r < 0) return;
  auto* c = create<TComponent>(class_name, ClickPos.x(), ClickPos.y(), w, h, ReelTag(r));
  if (!c) return;
  if (numbered) {
    // The classes are handled here as plain TComponent, so these values are set by property name,
    // and a class without the property is passed over.
    if (const PropInfo* p = c->FindProperty("Stops")) p->set(*c, stream::Value::integer(16));
    if (const PropInfo* p = c->FindProperty("Number")) p->set(*c, stream::Value::integer(r));
  }
  finish(c);
  set_edited();
}

void Designer::NewReelClick() {
  reel("TReel", 80, 140, true);
}
void Designer::FancyReelClick() {
  reel("TFancyReel", 80, 140, true);
}
void Designer::BandReel1Click() {
  reel("TBandReel", 200, 80, true);
}
void Designer::DiscReelClick() {
  reel("TDiscReel", 160, 160, false);
}

// Adds one row of eight digits. A group counts as free when its first digit is unused: with digit
// 0 taken and 8 free, digits 8 to 15 are made from left to right.
void Designer::NewLEDClick() {
  auto& digits = layout.tables.DigitSlots;
  for (int group = 0; group < LayoutTables::kDigits; group += 8) {
    if (digits[static_cast<size_t>(group)].digit) continue;
    for (int i = 0; i < 8; ++i) {
      const int d = group + i;
      const int x = ClickPos.x() + kDigitWidth * i, y = ClickPos.y();
      // Digits of the group that are already placed, or would fall outside the panel, are skipped
      // while the rest are still made.
      if (digits[static_cast<size_t>(d)].digit || !fits(x, y, kDigitWidth, kDigitHeight)) continue;
      auto* digit = create<TSevenSegment>("TSevenSegment", x, y, kDigitWidth, kDigitHeight, d);
      if (!digit) return;
      digit->SetSpace(1);
      digit->SetThickness(3);
      digit->SetHorzSpace(10);
      digit->SetVertSpace(6);
      digit->Hint = std::to_string(d);
      finish(digit);
      digit->SetValue(0xFFFF);
      set_edited();
    }
    return;
  }
}

void Designer::NewBitmap() {
  auto* img = create<TImage>("TImage", ClickPos.x(), ClickPos.y(), 25, 25, 0x10000);
  if (!img) return;
  img->Picture = QImage(25, 25, QImage::Format_RGB32);
  // A QImage made from a size has undefined pixels, so it must be filled before it is shown.
  img->Picture.fill(Qt::white);
  img->Stretch = true;
  finish(img);
  set_edited();
}

void Designer::LEDClick() {
  auto* led = create<TzLed>("TzLed", ClickPos.x(), ClickPos.y(), kLampSize, kLampSize, 4095);
  if (!led) return;
  led->LedStyle = "lstSimpleRound";
  finish(led);
  set_edited();
}

void Designer::LEDLampClick() {
  const int n = FreeLamp();
  if (n >= 0) CreateLEDLamp(n, ClickPos.x(), ClickPos.y());
}

void Designer::FrameClick() {
  auto* frame = create<TFrame2>("TFrame2", ClickPos.x(), ClickPos.y(), 50, 50, 0);
  if (!frame) return;
  frame->Shape = bsFrame;
  finish(frame);
  set_edited();
}

void Designer::Delete1Click() {
  TComponent* c = layout.CurrentComponent;
  if (!c || c == &panel) return;
  set_edited();
  layout.DeleteComponent(c);
}

// The loop ends because each deletion runs the forget hook, which takes the component out of
// Selection. Without that hook the same component would be deleted again and again.
void Designer::DeleteBlockClick() {
  if (Selection.empty()) return;
  set_edited();
  while (!Selection.empty()) layout.DeleteComponent(Selection.front().control);
}

// Empties the lamp's list by deleting each component in it; DeleteComponent is relied on to remove
// the entry.
void Designer::DeleteLampComponents(int lamp) {
  if (lamp < 0 || lamp >= LayoutTables::kLamps) return;
  auto& list = layout.tables.LampMap[static_cast<size_t>(lamp)];
  while (!list.empty()) {
    auto* c = const_cast<TComponent*>(static_cast<const TComponent*>(list.front().links.control));
    // The entry's address is only compared with the panel's components, not followed. A control
    // that is not on the panel has just its entry erased, which also lets the loop go on.
    const bool owned = std::any_of(panel.Components().begin(), panel.Components().end(),
                                   [c](const auto& p) { return p.get() == c; });
    if (owned)
      layout.DeleteComponent(c);
    else
      list.erase(list.begin());
  }
}

// Exchanges the top left corners of exactly two components; each keeps its own size.
void Designer::SwapClick() {
  if (Selection.size() != 2) return;
  TComponent* a = Selection[0].control;
  TComponent* b = Selection[1].control;
  const int ax = a->Left, ay = a->Top;
  a->SetBounds(b->Left, b->Top, a->Width, a->Height);
  b->SetBounds(ax, ay, b->Width, b->Height);
  // Selecting both again takes fresh frames. Since new nodes go to the front, adding b before a
  // restores the former order.
  ClearSelection();
  AddToSelection(b);
  AddToSelection(a);
  set_edited();
}

void Designer::SendTobackClick() {
  if (layout.CurrentComponent && layout.CurrentComponent != &panel)
    panel.SendToBack(layout.CurrentComponent);
}

// Exchanges caption and hint on each lamp, so a second call brings the first state back.
void Designer::SwapLampTexts() {
  for (const auto& owned : panel.Components())
    if (auto* lamp = as<TLamp2>(owned.get(), "TLamp2")) {
      std::string caption = lamp->Caption();
      lamp->SetCaption(lamp->Hint);
      lamp->Hint = caption;
    }
}

// Decides both the cursor during a drag and the drop itself. A null target stands for the bare
// panel, which takes a lamp only from a button. A lamp accepts lamps, a button accepts lamps and
// other buttons, and nothing accepts itself.
bool Designer::DragAccepts(const TComponent* target) const {
  const TComponent* d = DragSource;
  if (!d) return false;
  if (!target) return is(d, "TzcShapeBitColBtn");
  if (target == d) return false;
  if (is(target, "TLamp2")) return is(d, "TLamp2");
  if (is(target, "TzcShapeBitColBtn")) return is(d, "TLamp2") || is(d, "TzcShapeBitColBtn");
  return false;
}

void Designer::DragDrop(TComponent* target, QPoint p) {
  TComponent* dragged = DragSource;
  if (!DragAccepts(target)) return;
  if (!target)
    button_to_panel(dragged, p);
  else if (is(target, "TLamp2"))
    lamp_to_lamp(dragged, target);
  else
    lamp_to_button(dragged, target);
}

// The target takes over the dragged lamp's number and colour, and the dragged one disappears.
// Dropping lamp 5 on lamp 9 leaves the target showing lamp 5.
void Designer::lamp_to_lamp(TComponent* dragged, TComponent* target) {
  const TagFields f = DecodeTag(dragged->Tag);
  layout.RemoveLampMapEntry(f.lamp, dragged);
  if (f.has_lamp2) layout.RemoveLampMapEntry(f.lamp2, dragged);
  layout.RemoveLampMapEntry(DecodeTag(target->Tag).lamp, target);
  // Replaces the lamp number bits alone; the target's other Tag bits stay.
  target->Tag = (target->Tag & ~kTagLampBits) | (dragged->Tag & kTagLampBits);
  const TColor colour = static_cast<TLamp2*>(dragged)->Colour1();
  static_cast<TLamp2*>(target)->SetColour1(colour);
  layout.AddLampMapEntry(f.lamp, target, colour, 1, 0);
  rebound();
  drag_ended(dragged);
  set_edited();
}

// Gives the button the lamp number and colour of the dragged component. A dragged lamp is then
// deleted, while a dragged button stays and merely loses its lamp.
void Designer::lamp_to_button(TComponent* dragged, TComponent* target) {
  const TagFields f = DecodeTag(dragged->Tag);
  const bool lamp = is(dragged, "TLamp2");
  TColor colour;
  if (lamp) {
    colour = static_cast<TLamp2*>(dragged)->Colour1();
    if (f.has_lamp2) layout.RemoveLampMapEntry(f.lamp2, dragged);
  } else {
    colour = static_cast<TzcShapeBitColBtn*>(dragged)->OnColor;
    dragged->Tag &= ~kTagHasLamp;
  }
  layout.RemoveLampMapEntry(f.lamp, dragged);
  // A lamp the target had before must leave the map, or it would go on driving this button.
  if (target->Tag & kTagHasLamp) layout.RemoveLampMapEntry(DecodeTag(target->Tag).lamp, target);
  target->Tag = (target->Tag & ~kTagLampBits) | (dragged->Tag & kTagLampBits) | kTagHasLamp;
  layout.AddLampMapEntry(f.lamp, target, colour, 1, 0);
  rebound();
  auto* btn = static_cast<TzcShapeBitColBtn*>(target);
  btn->OnColor = colour;
  btn->Invalidate();
  if (lamp) drag_ended(dragged);
  set_edited();
}

// Takes the lamp off a button and makes it a separate lamp at the drop point, with the same number
// and colour.
void Designer::button_to_panel(TComponent* button, QPoint p) {
  auto* btn = static_cast<TzcShapeBitColBtn*>(button);
  const int n = DecodeTag(button->Tag).lamp;
  // The button keeps its lamp when no lamp can take it here.
  if (!fits(p.x(), p.y(), kLampSize, kLampSize)) return;
  // The colour is read before the button is set back to the plain face, since the new lamp needs
  // it.
  const TColor colour = btn->OnColor;
  btn->OnColor = colors::clBtnFace;
  btn->Tag &= ~kTagHasLamp;
  layout.RemoveLampMapEntry(n, button);
  btn->Invalidate();
  CreateLamp(n, n, p.x(), p.y(), colour);
  set_edited();
}

// Deletes the dragged component, so callers must have read everything they need from it.
void Designer::drag_ended(TComponent* dragged) {
  DragSource = nullptr;
  layout.DeleteComponent(dragged);
}

}  // namespace designer
