/*
 * Draws a push button cut to a chosen shape and tracks the mouse press on it. Paint asks the
 * virtual DrawFace for the face and then lays the edge over it; the derived button overrides
 * DrawFace to show a colour or a scaled picture picked by its two states. shape_polygons feeds
 * both the clipping region and the edge, so the two follow one outline. The mouse handlers share
 * pressed_ with the drawing code, which uses it to swap edge colours and to shift the caption and
 * picture by one pixel.
 */
#include "components/tzcshapebitcolbtn.h"

#include <QPainter>
#include <cmath>

#include "components/gdi.h"
#include "components/pixel_budget.h"
#include "components/prop_macros.h"
#include "components/tcanvaspanel.h"

namespace {

// Divides by three, rounding a positive remainder up: 48 gives 16 and 50 gives 17. Three thirds
// can therefore exceed the full size, 51 for 50, which is why CreateShapeRegion clips its result.
int third(int v) {
  return v / 3 + (v % 3 != 0 ? 1 : 0);
}

}  // namespace

TzcShapeColorBtn::TzcShapeColorBtn() {
  Width = 50;
  Height = 50;
  // The callback captures this, so it is valid only while this object stays where it was built.
  TextSize.OnChange = [this] { Invalidate(); };
}

// Appends the properties both button classes share. The caller must pass a table that already
// starts with the base entries, because two of them are changed by index.
void TzcShapeColorBtn::add_own(PropTable& t) {
  using T = TzcShapeColorBtn;
  // Entries 3 and 4 get the constructor's 50 as their stored default; both places must change
  // together, as must these indexes if the base table is reordered.
  t[3].stored_default = stream::Value::integer(50);
  t[4].stored_default = stream::Value::integer(50);
  t.push_back(props::help_context());
  t.push_back(props::repaint_bool<T>("ShowFocus", &T::ShowFocus, true));
  // A pointer to member lets one helper serve all four fields. The setter reports through
  // OnChange, which the constructor ties to Invalidate.
  auto text_size = [](const char* name, int TzcTextSize::*field) {
    return props::integer<T>(
        name, [field](const T& c) -> int64_t { return c.TextSize.*field; },
        [field](T& c, int64_t v) {
          c.TextSize.*field = static_cast<int>(v);
          if (c.TextSize.OnChange) c.TextSize.OnChange();
        },
        std::nullopt);
  };
  t.push_back(text_size("TextSize.Left", &TzcTextSize::Left));
  t.push_back(text_size("TextSize.Top", &TzcTextSize::Top));
  t.push_back(text_size("TextSize.Width", &TzcTextSize::Width));
  t.push_back(text_size("TextSize.Height", &TzcTextSize::Height));
  t.push_back(props::repaint_enum<T>("DefaultLook", {"dlfBold", "dlfNone"}, &T::DefaultLook, 0));
  t.push_back(props::repaint_enum<T>("HorzAlign", {"zbha_Center", "zbha_Top", "zbha_Bottom"},
                                     &T::HorzAlign, zbha_Center));
  t.push_back(props::repaint_bool<T>("MultipleLines", &T::MultipleLines, false));
  t.push_back(TAVO_FIELD_INT(T, "ModalResult", ModalResult, 0));
  t.push_back(TAVO_FIELD_BOOL(T, "Cancel", Cancel, false));
  t.push_back(TAVO_FIELD_BOOL(T, "Default", Default, false));
  t.push_back(props::repaint_bool<T>("WordWrap", &T::WordWrap, false));
  t.push_back(props::repaint_enum<T>("Alignment", {"taLeftJustify", "taRightJustify", "taCenter"},
                                     &T::Alignment, taCenter));
  // The names stand in the order of sbType, so position and enum value agree: sbPlus is the tenth
  // name and has value 9. A new shape has to go into both lists at the same place.
  t.push_back(props::repaint_enum<T>(
      "Shape",
      {"sbRectangle", "sbUpTriangle", "sbDnTriangle", "sbLTriangle", "sbRTriangle", "sbTLTriangle",
       "sbTRTriangle", "sbBLTriangle", "sbBRTriangle", "sbPlus", "sbMinus", "sbCircle",
       "sbUpTrapezoid", "sbDnTrapezoid", "sbLTrapezoid", "sbRTrapezoid", "sbOwnerDraw"},
      &T::Shape, sbRectangle));
  t.push_back(
      props::repaint_color<T>("HighLightColor", &T::HighLightColor, colors::clBtnHighlight));
  t.push_back(props::repaint_color<T>("ShadowColor", &T::ShadowColor, colors::clBtnShadow));
  t.push_back(props::event("OnPaint"));
  t.push_back(props::event("OnGetRegion"));
  t.push_back(props::event("OnOwnerDraw"));
  t.push_back(props::repaint_color<T>("Color", &T::Color, colors::clBtnFace));
  t.push_back(props::string<T>(
      "Caption", [](const T& c) { return c.Caption; },
      [](T& c, const std::string& s) {
        c.Caption = s;
        c.Invalidate();
      }));
  props::font<T>(
      t, [](T& c) -> FontInfo& { return c.Font; }, [](T& c) { c.Invalidate(); });
  t.push_back(TAVO_FIELD_BOOL(T, "ParentFont", ParentFont, true));
  t.push_back(props::event("PopupMenu"));
  // PopupMenu is built with the event helper and then changed to an identifier, so this must
  // directly follow its push_back.
  t.back().kind = PropKind::Ident;
  for (const char* e : {"OnDragDrop", "OnDragOver", "OnEndDrag"}) t.push_back(props::event(e));
  t.push_back(props::enabled());
  t.push_back(TAVO_FIELD_BOOL(T, "ParentShowHint", ParentShowHint, true));
  t.push_back(TAVO_FIELD_BOOL(T, "ShowHint", ShowHint, false));
  t.push_back(TAVO_FIELD_BOOL(T, "TabStop", TabStop, true));
  t.push_back(TAVO_FIELD_INT(T, "TabOrder", TabOrder, std::nullopt));
  t.push_back(props::visible());
  for (const char* e : {"OnClick", "OnDblClick", "OnMouseDown", "OnMouseMove", "OnMouseUp"})
    t.push_back(props::event(e));
}

const PropTable& TzcShapeColorBtn::Table() {
  // Built on the first call and shared by all instances afterwards.
  static const PropTable t = [] {
    PropTable t = base_table();
    add_own(t);
    return t;
  }();
  return t;
}

// Returns the outline in integer coordinates from 0 to W and 0 to H. The plus and the minus use
// multiples of the rounded-up third, so they may reach a pixel or two past that.
std::vector<QPolygon> TzcShapeColorBtn::shape_polygons(int shape, int W, int H) {
  const int w3 = third(W), h3 = third(H);
  auto P = [](std::initializer_list<QPoint> pts) { return QPolygon(QList<QPoint>(pts)); };
  switch (shape) {
    case sbUpTriangle:
      return {P({{W / 2, 0}, {0, H}, {W, H}})};
    case sbDnTriangle:
      return {P({{0, 0}, {W / 2, H}, {W, 0}})};
    case sbLTriangle:
      return {P({{0, H / 2}, {W, 0}, {W, H}})};
    case sbRTriangle:
      return {P({{0, 0}, {W, H / 2}, {0, H}})};
    case sbTLTriangle:
      return {P({{0, H}, {0, 0}, {W, 0}})};
    case sbTRTriangle:
      return {P({{0, 0}, {W, 0}, {W, H}})};
    case sbBLTriangle:
      return {P({{0, 0}, {0, H}, {W, H}})};
    case sbBRTriangle:
      return {P({{W, 0}, {W, H}, {0, H}})};
    case sbPlus:
      return {P({{w3, 0},
                 {2 * w3, 0},
                 {2 * w3, h3},
                 {3 * w3, h3},
                 {3 * w3, 2 * h3},
                 {2 * w3, 2 * h3},
                 {2 * w3, 3 * h3},
                 {w3, 3 * h3},
                 {w3, 2 * h3},
                 {0, 2 * h3},
                 {0, h3},
                 {w3, h3}})};
    // Three separate pieces: a block above the bar, one below it, and the bar. For 50 by 50 the
    // third is 17 and a quarter of it 4, so the upper block spans y 0 to 13, the bar 17 to 34 and
    // the lower block 37 to 51.
    case sbMinus:
      return {P({{w3, 0}, {2 * w3, 0}, {2 * w3, h3 - h3 / 4}, {w3, h3 - h3 / 4}}),
              P({{w3, 3 * h3},
                 {2 * w3, 3 * h3},
                 {2 * w3, 2 * h3 + h3 / 4 - 1},
                 {w3, 2 * h3 + h3 / 4 - 1}}),
              P({{0, h3}, {0, 2 * h3}, {W, 2 * h3}, {W, h3}})};
    case sbUpTrapezoid:
      return {P({{w3, 0}, {2 * w3, 0}, {W, H}, {0, H}})};
    case sbDnTrapezoid:
      return {P({{0, 0}, {W, 0}, {2 * w3, H}, {w3, H}})};
    case sbLTrapezoid:
      return {P({{W, 0}, {W, H}, {0, 2 * h3}, {0, h3}})};
    case sbRTrapezoid:
      return {P({{0, 0}, {0, H}, {W, 2 * h3}, {W, h3}})};
    default:
      return {};
  }
}

QRegion TzcShapeColorBtn::CreateShapeRegion(int w, int h) const {
  const QRegion bounds(0, 0, w, h);
  if (Shape == sbCircle) return QRegion(0, 0, w, h, QRegion::Ellipse) & bounds;
  if (Shape == sbOwnerDraw) {
    if (OnGetRegion) {
      // The handler takes a non-const pointer while this method is const, hence the cast. An empty
      // region from it counts as no answer and the full rectangle is used.
      QRegion r = OnGetRegion(const_cast<TzcShapeColorBtn*>(this), w, h);
      if (!r.isEmpty()) return r & bounds;
    }
    return bounds;
  }
  auto polys = shape_polygons(Shape, w, h);
  if (polys.empty()) return bounds;
  QRegion r;
  // The pieces are united, so all three parts of the minus belong to the button.
  for (const auto& p : polys) r += QRegion(p, Qt::OddEvenFill);
  return r & bounds;
}

void TzcShapeColorBtn::draw_caption(Canvas& c) {
  if (Caption.empty()) return;
  QPainter& p = c.p;
  // A QRect made from two points includes both, so a width of 50 gives x 5 to 43, which is 39
  // pixels.
  QRect box(QPoint(5, 5), QPoint(Width - 7, Height - 7));
  if (Enabled() && pressed_) box.translate(1, 1);
  p.setFont(gdi::qfont(Font));
  p.setPen(gdi::qcolor(Font.color));
  int flags = Alignment == taLeftJustify    ? Qt::AlignLeft
              : Alignment == taRightJustify ? Qt::AlignRight
                                            : Qt::AlignHCenter;
  // HorzAlign sets the vertical place of a single line. With several lines the text starts at the
  // top and HorzAlign has no effect.
  if (!MultipleLines) {
    flags |= Qt::TextSingleLine;
    flags |= HorzAlign == zbha_Top      ? Qt::AlignTop
             : HorzAlign == zbha_Bottom ? Qt::AlignBottom
                                        : Qt::AlignVCenter;
  } else {
    flags |= Qt::AlignTop;
    if (WordWrap) flags |= Qt::TextWordWrap;
  }
  p.drawText(box, flags, QString::fromStdString(Caption));
}

void TzcShapeColorBtn::DrawFace(Canvas& c) {
  draw_caption(c);
}

// Draws two nested one-pixel lines along the outline. Pressing changes only the outer dark and the
// inner light colour, which trade black and highlight; the other two stay at the shadow colour.
void TzcShapeColorBtn::draw_edge(Canvas& c) {
  QPainter& p = c.p;
  const QColor shadow = gdi::qcolor(ShadowColor), light = gdi::qcolor(HighLightColor);
  const QColor outer_light = shadow;
  const QColor outer_dark = pressed_ ? light : QColor(Qt::black);
  const QColor inner_light = pressed_ ? QColor(Qt::black) : light;
  const QColor inner_dark = shadow;
  const int W = Width, H = Height;
  if (Shape == sbRectangle || Shape == sbOwnerDraw) {
    // Where two of these lines meet the later one wins, so the order decides the corner colours:
    // the top right corner ends in outer_dark.
    gdi::polyline(p, {{0, H - 1}, {0, 0}, {W - 1, 0}}, outer_light);
    gdi::polyline(p, {{W - 2, 1}, {W - 2, H - 2}, {1, H - 2}}, inner_dark);
    gdi::polyline(p, {{1, H - 2}, {1, 1}, {W - 2, 1}}, inner_light);
    gdi::polyline(p, {{W - 1, 0}, {W - 1, H - 1}, {0, H - 1}}, outer_dark);
    return;
  }
  if (Shape == sbCircle) {
    // The two rays split the ring into an upper left and a lower right half. For a width of 50, cc
    // is 12 and b is 36, so they run through (36, 0) and (12, 49).
    const int cc = ((W - 1) / 2) / 2, b = (W - 1) / 2 + cc;
    auto arcs = [&](QRect box, QPoint ray1, QPoint ray2, QColor first, QColor second) {
      if (box.width() <= 0 || box.height() <= 0) return;
      const QPointF ctr = QRectF(box).center();
      auto ang = [&](QPoint r) {
        // Screen y grows downwards, so it is negated to get the counterclockwise angles drawArc
        // expects.
        return std::atan2(-(r.y() - ctr.y()), r.x() - ctr.x()) * 180.0 / M_PI;
      };
      double a1 = ang(ray1), a2 = ang(ray2);
      // A span of zero or less is brought into the positive range so the first arc runs
      // counterclockwise from ray1 to ray2. At 50 by 50 the outer angles are about 63 and -116
      // degrees; the difference of -179 becomes 181, and the second arc takes the remaining 179.
      double span = a2 - a1;
      while (span <= 0) span += 360;
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(first, 1));
      // drawArc counts in sixteenths of a degree.
      p.drawArc(box, static_cast<int>(a1 * 16), static_cast<int>(span * 16));
      p.setPen(QPen(second, 1));
      p.drawArc(box, static_cast<int>(a2 * 16), static_cast<int>((360 - span) * 16));
    };
    arcs(QRect(0, 0, W - 2, H - 2), QPoint(b, 0), QPoint(cc, H - 1), outer_light, outer_dark);
    arcs(QRect(1, 1, W - 4, H - 4), QPoint(b - 2, 2), QPoint(cc - 2, H - 3), inner_light,
         inner_dark);
    return;
  }
  // The size less one keeps the edge on pixels inside the button, as a vertex at W would lie just
  // outside it.
  for (const QPolygon& poly : shape_polygons(Shape, W - 1, H - 1)) {
    const int n = poly.size();
    for (int k = 0; k < n; ++k) {
      QPoint a = poly[k], e = poly[(k + 1) % n];
      // Very small sizes can collapse two vertices into one; such an edge has length zero and the
      // division by len below would fail.
      if (a == e) continue;
      const double dx = e.x() - a.x(), dy = e.y() - a.y();
      const QPointF mid = (QPointF(a) + QPointF(e)) / 2;
      QPointF nrm(dy, -dx);
      const double len = std::hypot(nrm.x(), nrm.y());
      nrm /= len;
      // Points the normal outwards by testing a spot 0.75 pixels to each side of the edge's
      // middle. It is flipped only when exactly the normal's side lies inside, so the winding
      // order of the polygons does not matter.
      if (poly.containsPoint((mid + nrm * 0.75).toPoint(), Qt::OddEvenFill) &&
          !poly.containsPoint((mid - nrm * 0.75).toPoint(), Qt::OddEvenFill))
        nrm = -nrm;
      // An edge facing mainly up or left takes the light pair. The left side of an up triangle at
      // 50 by 50 runs from (24, 0) to (0, 49); its outward normal is about (-0.90, -0.44), so it
      // is light, and both parts exceed 0.38, so the inner line moves by (1, 1).
      const bool is_light = (nrm.y() < 0 && -nrm.y() >= std::abs(nrm.x())) ||
                            (nrm.x() < 0 && -nrm.x() >= std::abs(nrm.y()));
      // Inward by one pixel along the dominant axes of the normal.
      QPoint in(std::abs(nrm.x()) > 0.38 ? (nrm.x() > 0 ? -1 : 1) : 0,
                std::abs(nrm.y()) > 0.38 ? (nrm.y() > 0 ? -1 : 1) : 0);
      gdi::polyline(p, {a, e}, is_light ? outer_light : outer_dark);
      gdi::polyline(p, {a + in, e + in}, is_light ? inner_light : inner_dark);
    }
  }
}

void TzcShapeColorBtn::Paint(Canvas& c) {
  // MouseMove does not look at the enabled state, so a button disabled during a press drops it
  // here before anything is drawn.
  if (!Enabled()) {
    pressed_ = false;
    tracking_ = false;
  }
  // Set before the branch so that an OnOwnerDraw handler starts with the button's colour as brush
  // and a black pen.
  c.p.setBrush(gdi::qcolor(Color));
  c.p.setPen(QPen(Qt::black, 1));
  // The owner-drawn shape without a handler falls through to the normal face with a rectangular
  // edge.
  if (Shape == sbOwnerDraw && OnOwnerDraw) {
    OnOwnerDraw(this, c.p, pressed_, Width, Height, ShadowColor, HighLightColor);
  } else {
    DrawFace(c);
    draw_edge(c);
  }
  if (OnPaint) OnPaint(this);
}

void TzcShapeColorBtn::MouseDown(Qt::MouseButton button, QPoint local) {
  TComponent::MouseDown(button, local);
  if (button != Qt::LeftButton || !Enabled()) return;
  if (!pressed_) {
    pressed_ = true;
    Repaint();
  }
  // Tracking outlives pressed_: dragging off the button releases it visually, and dragging back
  // presses it again until MouseUp or Click ends the tracking.
  tracking_ = true;
}

void TzcShapeColorBtn::MouseMove(QPoint local) {
  TComponent::MouseMove(local);
  if (!tracking_) return;
  // ComponentAt is asked in panel coordinates, so the button's own position is added. Comparing
  // its answer with this also releases the button when another component is found at that point.
  TComponent* under = Panel() ? Panel()->ComponentAt(local + QPoint(Left, Top), true) : nullptr;
  const bool now = under == this;
  if (now != pressed_) {
    pressed_ = now;
    Repaint();
  }
}

void TzcShapeColorBtn::MouseUp(Qt::MouseButton button, QPoint local) {
  TComponent::MouseUp(button, local);
  pressed_ = false;
  tracking_ = false;
  Repaint();
}

// Clears the press before the base class handles the click, so code run from there finds the
// button released.
void TzcShapeColorBtn::Click() {
  pressed_ = false;
  tracking_ = false;
  TComponent::Click();
}

const PropTable& TzcShapeBitColBtn::Table() {
  using T = TzcShapeBitColBtn;
  static const PropTable t = [] {
    PropTable t = base_table();
    add_own(t);
    // The same member-pointer pattern as in add_own, except that these setters call Invalidate
    // directly.
    auto offset = [](const char* name, int TzcBmpOffset::*field) {
      return props::integer<T>(
          name, [field](const T& c) -> int64_t { return c.OffsetGlyph.*field; },
          [field](T& c, int64_t v) {
            c.OffsetGlyph.*field = static_cast<int>(v);
            c.Invalidate();
          },
          std::nullopt);
    };
    t.push_back(offset("OffsetGlyph.Left", &TzcBmpOffset::Left));
    t.push_back(offset("OffsetGlyph.Top", &TzcBmpOffset::Top));
    auto picture = [](const char* name, QImage T::*field) {
      return props::bitmap<T>(
          name, [field](const T& c) -> const QImage& { return c.*field; },
          [field](T& c, const QImage& img) {
            c.*field = img;
            c.Invalidate();
          });
    };
    t.push_back(picture("OnBitmap", &T::OnBitmap));
    t.push_back(picture("OnBitmap2", &T::OnBitmap2));
    t.push_back(picture("OffBitmap", &T::OffBitmap));
    auto face = [](const char* name, TColor T::*field) {
      return props::color<T>(
          name, [field](const T& c) { return c.*field; },
          [field](T& c, TColor v) {
            c.*field = v;
            c.Invalidate();
          },
          colors::clBtnFace);
    };
    t.push_back(face("OnColor", &T::OnColor));
    t.push_back(face("OffColor", &T::OffColor));
    t.push_back(TAVO_BOOL(T, "State", State, SetState, false));
    t.push_back(TAVO_BOOL(T, "State2", State2, SetState2, false));
    t.push_back(props::boolean<T>(
        "Graphic", [](const T& c) { return c.Graphic; },
        [](T& c, bool v) {
          c.Graphic = v;
          c.Invalidate();
        },
        false));
    t.push_back(TAVO_FIELD_BOOL(T, "AutoBackColor", AutoBackColor, false));
    t.push_back(TAVO_INT(T, "Lamp2", Lamp2, SetLamp2, 0));
    return t;
  }();
  return t;
}

// Repaints at once, even when the value is unchanged. DrawFace reads state_ first, so state2_
// shows only while state_ is off.
void TzcShapeBitColBtn::SetState(bool on) {
  state_ = on;
  Repaint();
}

void TzcShapeBitColBtn::SetState2(bool on) {
  state2_ = on;
  Repaint();
}

void TzcShapeBitColBtn::SetLamp2(int v) {
  lamp2_ = v;
  Repaint();
}

// Composes the face in temp and copies it to the canvas in one step, then draws the caption over
// it. Coordinates are the button's own, and c.origin turns them into canvas pixels.
void TzcShapeBitColBtn::DrawFace(Canvas& c) {
  const int W = Width, H = Height;
  if (W <= 2 || H <= 2) {
    draw_caption(c);
    return;
  }
  // Only the face inside the panel is drawn, and the work images cover no more than that.
  const QRect visible =
      (QRect(c.origin, QSize(W - 2, H - 2)) & c.image.rect()).translated(-c.origin);
  // Nothing of the face lies on the canvas, so no work image is made and work_ keeps its content.
  if (visible.isEmpty()) {
    draw_caption(c);
    return;
  }
  // Starts as a copy of what the canvas already shows, because in picture mode the picture need
  // not cover the whole face.
  QImage temp = pixel_budget::image(visible.width(), visible.height(), QImage::Format_RGB32);
  {
    // The inner block ends this painter before temp is painted again; Qt allows one active painter
    // per image.
    QPainter tp(&temp);
    tp.drawImage(0, 0, c.image, visible.left() + c.origin.x(), visible.top() + c.origin.y(),
                 visible.width(), visible.height());
  }
  // The picture persists between paints: keep what the part still needed held before.
  const QRect needed =
      visible.translated(-OffsetGlyph.Left, -OffsetGlyph.Top).adjusted(-1, -1, 0, 0) &
      QRect(0, 0, W, H);
  // A new image is made only when the needed part changes. The extra pixel at the left and top of
  // needed covers the shift of a pressed button.
  if (work_.isNull() ? !needed.isEmpty() : QRect(work_origin_, work_.size()) != needed) {
    QImage next = pixel_budget::image(needed.width(), needed.height(), QImage::Format_RGB32);
    next.fill(Qt::black);
    if (!work_.isNull() && !next.isNull()) {
      QPainter np(&next);
      // Old pixels keep their place in the picture: when the origin moves from x 10 to x 4, the
      // old image is drawn at x 6.
      np.drawImage(work_origin_ - needed.topLeft(), work_);
    }
    work_ = next;
    work_origin_ = needed.topLeft();
  }
  const QImage* pic;
  TColor col;
  if (state_) {
    pic = &OnBitmap;
    col = OnColor;
  } else if (state2_) {
    pic = &OnBitmap2;
    col = OnColor;
  } else {
    pic = &OffBitmap;
    col = OffColor;
  }
  // With no picture for the current state work_ is left alone, so the picture drawn last stays
  // visible in Graphic mode.
  if (!pic->isNull() && !work_.isNull() && W > 4 && H > 4) {
    QPainter wp(&work_);
    // The target is the full scaled picture moved by the origin, so the part that falls into work_
    // matches a drawing of the whole.
    wp.drawImage(QRect(-work_origin_, QSize(W - 4, H - 4)), *pic);
  }
  if (Graphic) {
    // At width 50 with an offset of 2 the picture is 46 wide and covers x 2 to 47, the last column
    // of the 48-pixel face; pressed, it starts at 3.
    const int pd = pressed_ ? 1 : 0;
    QPainter tp(&temp);
    tp.drawImage(
        QPoint(OffsetGlyph.Left + pd, OffsetGlyph.Top + pd) + work_origin_ - visible.topLeft(),
        work_);
  } else {
    temp.fill(gdi::qcolor(col));
  }
  c.p.drawImage(visible.topLeft(), temp);
  draw_caption(c);
}
