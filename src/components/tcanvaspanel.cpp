/*
 * Paints a panel and its components into one lasting image and copies that to the screen.
 * InvalidateRect gathers a dirty region, which paintEvent has Render repaint before it copies the
 * exposed rectangles; DrawNow paints a single component at once instead. Windowless components are
 * painted below windowed ones, and ComponentAt searches in the reverse order, so a click lands on
 * what is seen. A press captures its component until the release. LayoutBuild replaces the
 * contents in resumable stages: stream the components, adopt them, then call Loaded on them.
 */
#include "components/tcanvaspanel.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>

#include "components/gdi.h"
#include "components/pixel_budget.h"

TCanvasPanel::TCanvasPanel(QWidget* parent) : QWidget(parent) {
  resize_backing(1, 1);
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  register_layout_classes();
}

TCanvasPanel::~TCanvasPanel() {
  capture_ = nullptr;
}

const PropTable& TCanvasPanel::Properties() const {
  return Table();
}

const PropTable& TCanvasPanel::Table() {
  using T = TCanvasPanel;
  static const PropTable t = [] {
    PropTable t = base_table();
    t.push_back(props::help_context());
    t.push_back(props::align());
    std::vector<std::string> bevels = {"bvNone", "bvLowered", "bvRaised", "bvSpace"};
    t.push_back(props::enumeration<T>(
        "BevelInner", bevels, [](const T& c) { return c.bevel_inner_; },
        [](T& c, int v) {
          c.bevel_inner_ = v;
          c.Invalidate();
        },
        0));
    t.push_back(props::enumeration<T>(
        "BevelOuter", bevels, [](const T& c) { return c.bevel_outer_; },
        [](T& c, int v) {
          c.bevel_outer_ = v;
          c.Invalidate();
        },
        2));
    t.push_back(props::integer<T>(
        "BevelWidth", [](const T& c) { return c.bevel_width_; },
        [](T& c, int64_t v) {
          c.bevel_width_ = static_cast<int>(std::clamp<int64_t>(v, 1, 100));
          c.Invalidate();
        },
        1));
    t.push_back(props::string<T>(
        "Caption", [](const T& c) { return c.caption_; },
        [](T& c, const std::string& s) {
          c.caption_ = s;
          c.Invalidate();
        }));
    t.push_back(props::color<T>(
        "Color", [](const T& c) { return c.color_; }, [](T& c, TColor v) { c.SetColor(v); },
        colors::clBtnFace));
    t.push_back(props::enabled());
    t.push_back(props::visible());
    t.push_back(props::bitmap<T>(
        "Background", [](const T& c) -> const QImage& { return c.background_; },
        [](T& c, const QImage& img) { c.LoadBackground(&img); }));
    t.push_back(props::boolean<T>(
        "Flicker", [](const T& c) { return c.flicker_; }, [](T& c, bool v) { c.SetFlicker(v); },
        false));
    t.push_back(props::event("OnPaint"));
    return t;
  }();
  return t;
}

void TCanvasPanel::SetColor(TColor c) {
  color_ = c;
  InvalidateRect(QRect(0, 0, back_.width(), back_.height()));
}

void TCanvasPanel::SetBevels(int inner, int outer) {
  bevel_inner_ = std::clamp(inner, 0, 3);
  bevel_outer_ = std::clamp(outer, 0, 3);
  Invalidate();
}

void TCanvasPanel::SetBounds(int left, int top, int width, int height) {
  // A size from a file is bounded before it sizes the backing image.
  width = std::clamp(width, 0, kMaxSide);
  height = std::clamp(height, 0, kMaxSide);
  Left = left;
  Top = top;
  Width = width;
  Height = height;
  setGeometry(left, top, width, height);
  // A hidden widget gets its resize event only before it is shown, so the image is resized here as
  // well. When the event comes with the same size, resize_backing returns early.
  resize_backing(width, height);
}

void TCanvasPanel::resizeEvent(QResizeEvent*) {
  Width = width();
  Height = height();
  resize_backing(width(), height());
}

void TCanvasPanel::resize_backing(int w, int h) {
  // The lower bound of 1 matters because a QImage with a zero side is null and cannot be painted
  // on.
  w = std::clamp(w, 1, kMaxSide);
  h = std::clamp(h, 1, kMaxSide);
  // An unchanged size keeps the painted pixels; any other size starts from a fresh image that is
  // dirty all over.
  if (back_.width() == w && back_.height() == h) return;
  back_ = pixel_budget::image(w, h, QImage::Format_RGB32);
  back_.fill(Qt::white);
  dirty_ = QRegion(0, 0, w, h);
  update();
}

void TCanvasPanel::Paint(Canvas& c) {
  QPainter& p = c.p;
  p.fillRect(QRect(0, 0, Width, Height), gdi::qcolor(color_));
  int inset = 0;
  auto bevel = [&](int kind) {
    if (kind == 1 || kind == 2) {
      QColor light = gdi::qcolor(colors::clBtnHighlight), dark = gdi::qcolor(colors::clBtnShadow);
      if (kind == 1) std::swap(light, dark);
      for (int k = 0; k < bevel_width_; ++k) {
        // Each pass draws a frame one pixel further in. With Width 100, inset 0 and a bevel width
        // of 2, the right edge is drawn at x = 99 and then at 98.
        int l = inset + k, t = inset + k, r = Width - 1 - inset - k, b = Height - 1 - inset - k;
        p.fillRect(QRect(l, t, r - l + 1, 1), light);
        p.fillRect(QRect(l, t, 1, b - t + 1), light);
        p.fillRect(QRect(l, b, r - l + 1, 1), dark);
        p.fillRect(QRect(r, t, 1, b - t + 1), dark);
      }
    }
    // Kind 3 draws nothing but still takes up its width, so an inner bevel moves inwards by that
    // much.
    if (kind != 0) inset += bevel_width_;
  };
  bevel(bevel_outer_);
  bevel(bevel_inner_);
  if (!caption_.empty()) {
    p.setPen(gdi::qcolor(colors::clBtnText));
    p.drawText(QRect(0, 0, Width, Height), Qt::AlignCenter, QString::fromStdString(caption_));
  }
  if (!background_.isNull()) p.drawImage(0, 0, background_);
}

TComponent* TCanvasPanel::Add(std::unique_ptr<TComponent> c) {
  TComponent* raw = c.get();
  raw->panel_ = this;
  // The layer is fixed on joining. Painting, hit tests and the count in Remove use this stored
  // value, so they agree with each other.
  raw->windowed_ = raw->Windowed();
  if (raw->windowed_) ++windowed_count_;
  comps_.push_back(std::move(c));
  raw->Invalidate();
  return raw;
}

std::unique_ptr<TComponent> TCanvasPanel::Remove(TComponent* c) {
  auto it = std::find_if(comps_.begin(), comps_.end(), [c](auto& p) { return p.get() == c; });
  if (it == comps_.end()) return nullptr;
  // Invalidated while the component still has its panel_, which is cleared below.
  c->Invalidate();
  std::unique_ptr<TComponent> out = std::move(*it);
  comps_.erase(it);
  out->panel_ = nullptr;
  if (out->windowed_) --windowed_count_;
  // Without this, the next mouse move or release would go to a component the panel no longer owns.
  if (capture_ == c) capture_ = nullptr;
  return out;
}

void TCanvasPanel::Clear() {
  capture_ = nullptr;
  comps_.clear();
  windowed_count_ = 0;
  InvalidateRect(QRect(0, 0, back_.width(), back_.height()));
}

void TCanvasPanel::BringToFront(TComponent* c) {
  auto it = std::find_if(comps_.begin(), comps_.end(), [c](auto& p) { return p.get() == c; });
  if (it == comps_.end()) return;
  // Moves c to the end and keeps the order of the rest: A, B, C with c = B becomes A, C, B. The
  // end is painted last within its layer.
  std::rotate(it, it + 1, comps_.end());
  c->Invalidate();
}

void TCanvasPanel::SendToBack(TComponent* c) {
  auto it = std::find_if(comps_.begin(), comps_.end(), [c](auto& p) { return p.get() == c; });
  if (it == comps_.end()) return;
  // The reverse move: A, B, C with c = C becomes C, A, B.
  std::rotate(comps_.begin(), it, it + 1);
  c->Invalidate();
}

void TCanvasPanel::InvalidateRect(const QRect& r) {
  QRect clipped = r & QRect(0, 0, back_.width(), back_.height());
  if (clipped.isEmpty()) return;
  dirty_ += clipped;
  update(clipped);
}

const QImage& TCanvasPanel::Render() {
  if (!dirty_.isEmpty()) {
    QRegion rgn = dirty_;
    // Emptied before painting, so that whatever a component or OnPaint invalidates meanwhile stays
    // marked for the next Render.
    dirty_ = QRegion();
    paint_region(rgn);
    if (OnPaint) OnPaint(this);
  }
  return back_;
}

void TCanvasPanel::paint_component(QPainter& p, TComponent* c, const QRegion& clip) {
  QRegion r = clip & c->BoundsRect();
  // The shape is in the component's own coordinates, so it is moved to its place on the panel
  // before it cuts the clip.
  if (c->Windowed()) r &= c->ShapeRegion().translated(c->Left, c->Top);
  if (r.isEmpty()) return;
  p.save();
  p.setClipRegion(r);
  p.translate(c->Left, c->Top);
  Canvas cv{p, back_, QPoint(c->Left, c->Top), r};
  c->Paint(cv);
  p.restore();
}

// Repaints from the bottom up within rgn: the panel's face, the windowless components, then the
// windowed ones.
void TCanvasPanel::paint_region(const QRegion& rgn) {
  QPainter p(&back_);
  p.setClipRegion(rgn);
  {
    Canvas cv{p, back_, QPoint(0, 0), rgn};
    Paint(cv);
  }
  // The bounding rectangle gives a cheap first test; the exact region test runs only for
  // components that pass it.
  const QRect bounds = rgn.boundingRect();
  for (int layer = 0; layer < 2; ++layer)
    for (auto& c : comps_)
      if (c->windowed_ == (layer == 1) && c->Visible() && bounds.intersects(c->BoundsRect()) &&
          rgn.intersects(c->BoundsRect()))
        paint_component(p, c.get(), rgn);
}

QRegion TCanvasPanel::windowed_cover() const {
  QRegion cover;
  for (const auto& c : comps_)
    if (c->windowed_ && c->Visible()) cover += c->ShapeRegion().translated(c->Left, c->Top);
  return cover;
}

// Paints into the backing image straight away and leaves dirty_ alone, so areas invalidated
// earlier still wait for Render.
void TCanvasPanel::DrawNow(TComponent* c) {
  QRect r = c->BoundsRect() & QRect(0, 0, back_.width(), back_.height());
  if (r.isEmpty()) return;
  if (c->Windowed()) {
    // A windowed control shows what lies beneath its face: repaint its rectangle whole.
    paint_region(QRegion(r));
  } else {
    QRegion clip(r);
    // Windowed controls lie above this one, so their shapes are cut out to keep it from painting
    // over them.
    if (windowed_count_ > 0) clip -= windowed_cover();
    if (clip.isEmpty()) return;
    QPainter p(&back_);
    paint_component(p, c, clip);
  }
  update(r);
}

TComponent* TCanvasPanel::ComponentAt(QPoint pos, bool include_disabled) const {
  // Takes the windowed layer first and walks each layer from its end, the opposite of
  // paint_region.
  for (int layer = 1; layer >= 0; --layer)
    for (auto it = comps_.rbegin(); it != comps_.rend(); ++it) {
      TComponent* c = it->get();
      if (!c->Visible() || c->windowed_ != (layer == 1)) continue;
      if (!include_disabled && !c->Enabled()) continue;
      if (!c->BoundsRect().contains(pos)) continue;
      // A point inside the rectangle but outside the component's own shape falls through to
      // whatever lies beneath.
      if (c->HitTest(pos - QPoint(c->Left, c->Top))) return c;
    }
  return nullptr;
}

void TCanvasPanel::paintEvent(QPaintEvent* e) {
  Render();
  QPainter p(this);
  for (const QRect& r : e->region()) p.drawImage(r.topLeft(), back_, r);
}

void TCanvasPanel::mousePressEvent(QMouseEvent* e) {
  QPoint pos = e->position().toPoint();
  TComponent* c = ComponentAt(pos);
  if (!c) {
    if (OnMouseDown) OnMouseDown(this, e->button(), pos);
    return;
  }
  // Set before MouseDown runs, so that if the handler removes the component, Remove can clear the
  // capture.
  capture_ = c;
  c->MouseDown(e->button(), pos - QPoint(c->Left, c->Top));
}

void TCanvasPanel::mouseMoveEvent(QMouseEvent* e) {
  QPoint pos = e->position().toPoint();
  // During a drag the captured component gets the moves even beyond its bounds, in its own
  // coordinates, and the cursor stays as it was.
  if (capture_) {
    capture_->MouseMove(pos - QPoint(capture_->Left, capture_->Top));
    return;
  }
  update_cursor(pos);
  TComponent* c = ComponentAt(pos);
  if (c)
    c->MouseMove(pos - QPoint(c->Left, c->Top));
  else if (OnMouseMove)
    OnMouseMove(this, pos);
}

void TCanvasPanel::mouseReleaseEvent(QMouseEvent* e) {
  QPoint pos = e->position().toPoint();
  TComponent* c = capture_;
  if (!c) {
    if (OnMouseUp) OnMouseUp(this, e->button(), pos);
    return;
  }
  // Cleared before the handlers run, so a press or removal made by them starts from no capture.
  capture_ = nullptr;
  QPoint local = pos - QPoint(c->Left, c->Top);
  // Dragging off the component before letting go cancels the click, though MouseUp is still sent.
  bool inside = c->BoundsRect().contains(pos) && c->HitTest(local);
  if (inside && e->button() == Qt::LeftButton) c->Click();
  // The click may have removed the control; only a control still owned gets the release.
  for (auto& owned : comps_)
    if (owned.get() == c) {
      c->MouseUp(e->button(), local);
      break;
    }
  update_cursor(pos);
}

void TCanvasPanel::mouseDoubleClickEvent(QMouseEvent* e) {
  // Handled as a press, so the release that follows finds a captured component.
  mousePressEvent(e);
}

void TCanvasPanel::update_cursor(QPoint pos) {
  // Disabled components count here, so they still show their own cursor.
  TComponent* c = ComponentAt(pos, true);
  setCursor(cursor_shape(c ? c->Cursor : Cursor));
}

bool TCanvasPanel::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* he = static_cast<QHelpEvent*>(e);
    TComponent* c = ComponentAt(he->pos(), true);
    // The panel's hint is used only where no component lies; a component with an empty hint hides
    // the tooltip.
    std::string hint = c ? c->Hint : Hint;
    if (hint.empty())
      QToolTip::hideText();
    else
      QToolTip::showText(he->globalPos(), QString::fromStdString(hint), this);
    return true;
  }
  return QWidget::event(e);
}

void TCanvasPanel::LoadBackground(const QImage* picture) {
  background_ = picture ? *picture : QImage();
  InvalidateRect(QRect(0, 0, back_.width(), back_.height()));
}

void TCanvasPanel::LoadLayout(const stream::Component& root) {
  LayoutBuild build(*this, root);
  // With no deadline and the default component limit, the build runs on until it is finished or
  // throws.
  while (!build.Step(std::chrono::steady_clock::time_point::max())) {
  }
}

bool TCanvasPanel::LayoutBuild::Step(std::chrono::steady_clock::time_point until,
                                     std::size_t components) {
  // charged_ belongs to the build, so the charge carries over from one step to the next.
  pixel_budget::LoadScope budget(charged_);
  try {
    return step(until, components);
  } catch (...) {
    // Components not yet adopted live in made_ and adopted ones in the panel, so both are emptied
    // before the exception goes on.
    made_.clear();
    panel_.Clear();
    throw;
  }
}

bool TCanvasPanel::LayoutBuild::step(std::chrono::steady_clock::time_point until,
                                     std::size_t components) {
  std::size_t done = 0;
  // Called after a unit of work, so a step gets something done even when its deadline has passed.
  // With a limit of 3 it returns true twice and then false, which ends the step after three units.
  auto more_time = [until, components, &done] {
    return ++done < components && std::chrono::steady_clock::now() < until;
  };
  if (!started_) {
    started_ = true;
    panel_.Clear();
    panel_.background_ = QImage();
    panel_.unknown.clear();
    panel_.events.clear();
    component_from_stream(panel_, root_);
    if (!more_time()) return false;
  }
  // Every component is streamed before any joins the panel, so that a bad one leaves it empty.
  const auto& children = root_.children;
  while (!adopted_ && made_count_ < children.size()) {
    // Advanced as the record is taken, so the next step resumes with the following child.
    const auto& rec = children[made_count_++];
    auto c = ComponentRegistry::instance().create(rec.class_name);
    if (!c) throw PropertyError("Class " + rec.class_name + " not found");
    if (!rec.children.empty())
      throw PropertyError("Component " + rec.name + " has children it cannot hold");
    component_from_stream(*c, rec);
    made_.push_back(std::move(c));
    if (!more_time()) return false;
  }
  // There is no return within this block, so the panel never stands with only some of the children
  // adopted between steps.
  if (!adopted_) {
    adopted_ = true;
    for (auto& c : made_) {
      c->panel_ = &panel_;
      c->windowed_ = c->Windowed();
      if (c->windowed_) ++panel_.windowed_count_;
      panel_.comps_.push_back(std::move(c));
    }
    made_.clear();
    // The counter starts over, now counting calls of Loaded.
    made_count_ = 0;
  }
  while (made_count_ < panel_.comps_.size()) {
    panel_.comps_[made_count_++]->Loaded();
    // After the last component the time is not asked for, so the build finishes in this step
    // rather than needing one more.
    if (made_count_ < panel_.comps_.size() && !more_time()) return false;
  }
  // Adoption bypassed Add and its invalidation, so the whole panel is marked once at the end.
  panel_.InvalidateRect(QRect(0, 0, panel_.back_.width(), panel_.back_.height()));
  return true;
}

stream::Component TCanvasPanel::SaveLayout() const {
  stream::Component root = component_to_stream(*this);
  // Saved in z-order, which LayoutBuild restores by adopting the children in the same sequence.
  for (const auto& c : comps_) root.children.push_back(component_to_stream(*c));
  return root;
}

// Several numbers share a shape, and those without a case, such as 0, -2 and -5, give the arrow.
Qt::CursorShape cursor_shape(int cursor) {
  switch (cursor) {
    case -1:
      return Qt::BlankCursor;
    case -3:
      return Qt::CrossCursor;
    case -4:
      return Qt::IBeamCursor;
    case -6:
      return Qt::SizeBDiagCursor;
    case -7:
      return Qt::SizeVerCursor;
    case -8:
      return Qt::SizeFDiagCursor;
    case -9:
      return Qt::SizeHorCursor;
    case -10:
      return Qt::UpArrowCursor;
    case -11:
    case -17:
      return Qt::WaitCursor;
    case -12:
    case -16:
      return Qt::DragMoveCursor;
    case -13:
    case -18:
      return Qt::ForbiddenCursor;
    case -14:
      return Qt::SplitHCursor;
    case -15:
      return Qt::SplitVCursor;
    case -19:
      return Qt::BusyCursor;
    case -20:
      return Qt::WhatsThisCursor;
    case -21:
      return Qt::PointingHandCursor;
    case -22:
      return Qt::SizeAllCursor;
    default:
      return Qt::ArrowCursor;
  }
}
