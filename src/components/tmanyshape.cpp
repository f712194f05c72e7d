/*
 * Draws lamps as geometric figures with an optional shadow, an outline and a choice of surfaces,
 * and adds a caption in the derived lamp. Setters check and store a value and ask for a repaint;
 * painting then divides the control between shape and shadow, turns each rectangle into a figure
 * and draws the shadow first. The state picks the colour or picture that fills the figure. Solid
 * figures without a shadow are rendered once per state and kept as images, within a byte limit
 * shared by all shapes.
 */
#include "components/tmanyshape.h"

#include <QPainter>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

#include "components/pixel_budget.h"
#include "components/prop_macros.h"

TManyShape::TManyShape() {
  Width = 25;
  Height = 25;
}

// The rows are bound to the setters, so a value read through the table passes the same checks as
// one set in code: an InVectorPercent of 120 leaves the old value in place.
void TManyShape::add_own(PropTable& t) {
  using T = TManyShape;
  t.push_back(props::align());
  t.push_back(TAVO_COLOR(T, "BackColor", BackColor, SetBackColor, std::nullopt));
  t.push_back(TAVO_COLOR(T, "Colour1", Colour1, SetColour1, std::nullopt));
  t.push_back(TAVO_COLOR(T, "Colour2", Colour2, SetColour2, std::nullopt));
  t.push_back(TAVO_ENUM(T, "FillDirection",
                        (std::vector<std::string>{"gdUp", "gdDown", "gdLeft", "gdRight"}),
                        FillDirection, SetFillDirection, std::nullopt));
  t.push_back(TAVO_COLOR(T, "ForeColor", ForeColor, SetForeColor, std::nullopt));
  t.push_back(TAVO_COLOR(T, "GradientToColor", GradientToColor, SetGradientToColor, std::nullopt));
  t.push_back(TAVO_BITMAP(T, "OnImage1", OnImage1, SetOnImage1));
  t.push_back(TAVO_BITMAP(T, "OnImage2", OnImage2, SetOnImage2));
  t.push_back(TAVO_BITMAP(T, "OffImage", OffImage, SetOffImage));
  t.push_back(TAVO_INT(T, "State", GetState, SetState, 0));
  t.push_back(TAVO_INT(T, "InVectorPercent", InVectorPercent, SetInVectorPercent, std::nullopt));
  t.push_back(TAVO_COLOR(T, "OutlineColor", OutlineColor, SetOutlineColor, std::nullopt));
  t.push_back(TAVO_ENUM(T, "OutlineStyle",
                        (std::vector<std::string>{"psSolid", "psDash", "psDot", "psDashDot",
                                                  "psDashDotDot", "psClear", "psInsideFrame"}),
                        OutlineStyle, SetOutlineStyle, std::nullopt));
  t.push_back(TAVO_INT(T, "OutlineWidth", OutlineWidth, SetOutlineWidth, std::nullopt));
  t.push_back(
      TAVO_ENUM(T, "Pattern",
                (std::vector<std::string>{"bsSolid", "bsClear", "bsHorizontal", "bsVertical",
                                          "bsFDiagonal", "bsBDiagonal", "bsCross", "bsDiagCross"}),
                Pattern, SetPattern, std::nullopt));
  PropInfo popup{"PopupMenu", PropKind::Ident, nullptr, nullptr, std::nullopt, {}};
  popup.get = [](const TComponent& c) {
    const auto& s = static_cast<const T&>(c).PopupMenu;
    return s.empty() ? stream::Value::nil() : stream::Value::ident(s);
  };
  // A value other than an identifier clears the name, which the getter then reports as nil.
  popup.set = [](TComponent& c, const stream::Value& v) {
    static_cast<T&>(c).PopupMenu = v.type == stream::VType::Ident ? v.s : std::string();
  };
  t.push_back(popup);
  t.push_back(TAVO_INT(T, "RoundPerc", RoundPerc, SetRoundPerc, std::nullopt));
  t.push_back(TAVO_COLOR(T, "ShadowColor", ShadowColor, SetShadowColor, std::nullopt));
  t.push_back(TAVO_INT(T, "ShadowDepth", ShadowDepth, SetShadowDepth, std::nullopt));
  t.push_back(TAVO_ENUM(T, "ShadowOrient",
                        (std::vector<std::string>{"soNone", "soLowerRight", "soUpperRight",
                                                  "soUpperLeft", "soLowerLeft"}),
                        ShadowOrient, SetShadowOrient, std::nullopt));
  t.push_back(TAVO_ENUM(T, "ShadowFill",
                        (std::vector<std::string>{"sfSolid", "sf25Percent", "sf50Percent"}),
                        ShadowFill, SetShadowFill, sfSolid));
  t.push_back(
      TAVO_ENUM(T, "Shape",
                (std::vector<std::string>{"gstRectangle", "gstSquare", "gstRoundRect",
                                          "gstRoundSquare", "gstEllipse", "gstCircle", "gstDiamond",
                                          "gstStar", "gstPolyGon", "gstTriangleLeft",
                                          "gstTriangleRight", "gstTriangleUp", "gstTriangleDown"}),
                Shape, SetShape, gstRectangle));
  t.push_back(TAVO_INT(T, "StartingAngle", StartingAngle, SetStartingAngle, std::nullopt));
  t.push_back(TAVO_ENUM(T, "SurfaceType",
                        (std::vector<std::string>{
                            "stBrushTransparent", "stBrushOpaque", "stBrushImage", "stGradientFill",
                            "stBrush50PercentOpaque", "stBrush25PercentOpaque"}),
                        SurfaceType, SetSurfaceType, std::nullopt));
  t.push_back(TAVO_INT(T, "Vectors", Vectors, SetVectors, std::nullopt));
  t.push_back(TAVO_BOOL(T, "Trans", Trans, SetTrans, std::nullopt));
  t.push_back(TAVO_FIELD_INT(T, "Button", Button, std::nullopt));
  for (const char* e : {"OnClick", "OnDblClick", "OnDragDrop", "OnDragOver", "OnMouseDown",
                        "OnMouseMove", "OnMouseUp"})
    t.push_back(props::event(e));
}

const PropTable& TManyShape::Table() {
  static const PropTable t = [] {
    PropTable t = base_table();
    add_own(t);
    return t;
  }();
  return t;
}

// States 1 and 2 have their own colour and picture; any other number is stored but shown as off.
// The early return spares a repaint when the same state is set repeatedly.
void TManyShape::SetState(int state) {
  if (state == state_) return;
  state_ = state;
  Repaint();
}

// A value out of range is ignored, not clamped, so the previous one stays.
void TManyShape::SetInVectorPercent(int v) {
  if (v < 0 || v > 100) return;
  set_invalidate(in_vector_percent_, v);
}

void TManyShape::SetStartingAngle(int a) {
  if (a < 0 || a > 359) return;
  set_invalidate(starting_angle_, a);
}

// Three points are the fewest that enclose an area.
void TManyShape::SetVectors(int v) {
  if (v < 3 || v > 100) return;
  set_invalidate(vectors_, v);
}

// The limit depends on the present size, so the size has to be set before the depth. At 25 by 25
// the deepest shadow accepted is 12.
void TManyShape::SetShadowDepth(int d) {
  if (d > Width / 2 || d > Height / 2 || d == shadow_depth_) return;
  shadow_depth_ = d;
  Invalidate();
}

void TManyShape::SetShadowOrient(int o) {
  if (o < soNone || o > soLowerLeft) return;
  set_invalidate(shadow_orient_, o);
}

void TManyShape::SetTrans(bool t) {
  trans_ = t;
  Invalidate();
}

void TManyShape::SetShape(int s) {
  if (s == shape_) return;
  shape_ = s;
  // Alignment is dropped before the square rule runs below; otherwise that rule would turn the new
  // square shape straight back into its oblong counterpart.
  if ((s == gstSquare || s == gstRoundSquare || s == gstCircle) && Align() != alNone)
    TComponent::SetAlign(alNone);
  // A star needs an inner radius smaller than the outer one and an even spread of both, so
  // unsuitable settings are raised: ten points make five tips. The angle of 90 puts the first tip
  // at the top.
  if (s == gstStar) {
    if (in_vector_percent_ == 0) in_vector_percent_ = 50;
    if (vectors_ < 10) vectors_ = 10;
    starting_angle_ = 90;
  }
  apply_square_rule();
  Invalidate();
}

void TManyShape::SetAlign(int a) {
  TComponent::SetAlign(a);
  apply_square_rule();
  Invalidate();
}

void TManyShape::SetBounds(int left, int top, int width, int height) {
  TComponent::SetBounds(left, top, width, height);
  apply_square_rule();
}

// The platform narrows square shapes while painting; doing it here keeps the paint pass free
// of size changes.
void TManyShape::apply_square_rule() {
  bool square = shape_ == gstSquare || shape_ == gstRoundSquare || shape_ == gstCircle;
  if (!square) return;
  // An aligned control gets its size from its surroundings and can't be held square, so a circle
  // becomes an ellipse here. Clearing the alignment later does not bring the circle back.
  if (Align() != alNone) {
    shape_ = shape_ == gstSquare        ? gstRectangle
             : shape_ == gstRoundSquare ? gstRoundRect
                                        : gstEllipse;
    return;
  }
  // Only the width is cut: 40 by 25 becomes 25 by 25. The base method is called directly so that
  // this rule is not entered again.
  if (Height < Width) TComponent::SetBounds(Left, Top, Height, Height);
}

// Splits the control into two rectangles of equal size, shifted against each other by the shadow
// depth. At 25 by 25 with an outline of 1 and a depth of 3 to the lower right, the shape runs from
// 0 up to 22 and the shadow from 3 up to 25. Half the outline is left free at the edge for the
// pen.
void TManyShape::GetShadowRects(QRect& shape, QRect& shadow, bool& has_shadow) const {
  const int h = outline_width_ / 2, r = Width - outline_width_ + 1, b = Height - outline_width_ + 1;
  const int D = shadow_depth_;
  // Right and bottom are exclusive here, while QRect's two-point constructor takes the last pixel
  // inside, hence the minus one.
  auto ltrb = [](int l, int t, int rr, int bb) {
    return QRect(QPoint(l, t), QPoint(rr - 1, bb - 1));
  };
  has_shadow = shadow_orient_ != soNone;
  // A diamond's shadow moves sideways only, so upper and lower orientations give the same result.
  if (shape_ == gstDiamond && has_shadow) {
    if (shadow_orient_ == soLowerRight || shadow_orient_ == soUpperRight) {
      shadow = ltrb(h + D, h, r, b);
      shape = ltrb(h, h, r - D, b);
    } else {
      shape = ltrb(h + D, h, r, b);
      shadow = ltrb(h, h, r - D, b);
    }
    return;
  }
  switch (shadow_orient_) {
    case soLowerRight:
      shadow = ltrb(h + D, h + D, r, b);
      shape = ltrb(h, h, r - D, b - D);
      break;
    case soUpperRight:
      shadow = ltrb(h + D, h, r, b - D);
      shape = ltrb(h, h + D, r - D, b);
      break;
    case soUpperLeft:
      shadow = ltrb(h, h, r - D, b - D);
      shape = ltrb(h + D, h + D, r, b);
      break;
    case soLowerLeft:
      shadow = ltrb(h, h + D, r - D, b);
      shape = ltrb(h + D, h, r, b - D);
      break;
    default:
      shadow = QRect();
      shape = ltrb(h, h, r, b);
  }
}

// Places the points around the centre, with even ones on the outer radius and odd ones on the
// inner. A box of 25 by 25 gives an outer radius of 12 - 4 = 8; at 50 percent the inner one is 4,
// and at 0 percent both are equal, which yields a plain regular polygon.
std::vector<QPoint> TManyShape::SetPointsInPolyGonArray(int l, int t, int r, int b) const {
  const int w = r - l, ht = b - t;
  const int cx = l + w / 2, cy = t + ht / 2;
  const double ro = std::min(w / 2, ht / 2) - 4;
  const double ri = ro * (100 - in_vector_percent_) / 100.0;
  std::vector<QPoint> pts;
  const int n = std::clamp(vectors_, 3, 100);
  for (int i = 0; i < n; ++i) {
    // Subtracting the starting angle turns the figure anticlockwise on screen, because y grows
    // downwards: with 90, the first point lies straight above the centre.
    double a = (360.0 / n * i - starting_angle_) * M_PI / 180.0;
    double rad = (i % 2 == 0) ? ro : ri;
    pts.emplace_back(cx + static_cast<int>(std::nearbyint(std::cos(a) * rad)),
                     cy + static_cast<int>(std::nearbyint(std::sin(a) * rad)));
  }
  return pts;
}

// Takes a rectangle with exclusive right and bottom edges. The diamond and triangles use R - 1 and
// B - 1 so that their corners fall on the last pixel inside it.
gdi::Figure TManyShape::figure_at(int L, int T, int R, int B) const {
  gdi::Figure f;
  f.l = L;
  f.t = T;
  f.r = R;
  f.b = B;
  const int w = R - L, t = B - T;
  auto poly = [&](std::initializer_list<QPoint> pts) {
    f.kind = gdi::Figure::Polygon;
    f.poly = QPolygon(QList<QPoint>(pts));
  };
  switch (shape_) {
    case gstRoundRect:
    case gstRoundSquare:
      f.kind = gdi::Figure::RoundRect;
      // The corner follows the control's longer side, not the rectangle passed in: at 40 by 25
      // with 20 percent it is 8.
      f.corner = static_cast<int>(std::max(Width, Height) * round_perc_ / 100.0);
      break;
    case gstEllipse:
    case gstCircle:
      f.kind = gdi::Figure::Ellipse;
      break;
    case gstDiamond:
      poly({{L + w / 2, T}, {R - 1, T + t / 2}, {L + w / 2, B - 1}, {L, T + t / 2}});
      break;
    case gstTriangleLeft:
      poly({{R - 1, T}, {R - 1, B - 1}, {L, T + t / 2}});
      break;
    case gstTriangleRight:
      poly({{L, T}, {R - 1, T + t / 2}, {L, B - 1}});
      break;
    case gstTriangleUp:
      poly({{L + w / 2, T}, {L, B - 1}, {R - 1, B - 1}});
      break;
    case gstTriangleDown:
      poly({{L, T}, {L + w / 2, B - 1}, {R - 1, T}});
      break;
    case gstStar:
    case gstPolyGon: {
      f.kind = gdi::Figure::Polygon;
      auto pts = SetPointsInPolyGonArray(L, T, R, B);
      f.poly = QPolygon(QList<QPoint>(pts.begin(), pts.end()));
      break;
    }
    default:
      f.kind = gdi::Figure::Rectangle;
  }
  return f;
}

TColor TManyShape::state_color() const {
  return state_ == 1 ? colour1_ : state_ == 2 ? colour2_ : back_color_;
}

const QImage& TManyShape::state_picture() const {
  return state_ == 1 ? on_image1_ : state_ == 2 ? on_image2_ : off_image_;
}

// Paints 256 bands over the whole control; the caller's clip cuts them to the figure. Up and left
// start from the back colour at the top or left edge, the other two directions end with it.
void TManyShape::FillWithGradient(Canvas& c) {
  const bool first_back = fill_direction_ == gdUp || fill_direction_ == gdLeft;
  const QRgb a = color_to_argb(first_back ? back_color_ : gradient_to_);
  const QRgb z = color_to_argb(first_back ? gradient_to_ : back_color_);
  const bool vertical_bands = fill_direction_ == gdLeft || fill_direction_ == gdRight;
  for (int k = 0; k < 256; ++k) {
    auto ch = [k](int f, int l) { return (f + gdi::mul_div(k, l - f, 255)) & 0xFF; };
    QColor col(ch(qRed(a), qRed(z)), ch(qGreen(a), qGreen(z)), ch(qBlue(a), qBlue(z)));
    QRect band;
    // Each band ends where the next begins, so rounding leaves no gaps. In a control 25 pixels
    // wide most bands come out empty and are skipped.
    if (vertical_bands) {
      int x0 = gdi::mul_div(k, Width, 256), x1 = gdi::mul_div(k + 1, Width, 256);
      band = QRect(x0, 0, x1 - x0, Height);
    } else {
      int y0 = gdi::mul_div(k, Height, 256), y1 = gdi::mul_div(k + 1, Height, 256);
      band = QRect(0, y0, Width, y1 - y0);
    }
    if (!band.isEmpty()) c.p.fillRect(band, col);
  }
}

void TManyShape::FillWithBitmap(Canvas& c, const QImage& pic) {
  // A missing picture leaves the surface unfilled, and the caller still draws the outline. The
  // check must come first, as the next line reads a pixel.
  if (pic.height() == 0 || pic.width() == 0 || Width <= 0 || Height <= 0) return;
  // The bottom left pixel gives the transparent colour. Scaling without smoothing adds no mixed
  // colours, so the key still matches exactly in the enlarged copy.
  const QRgb key = pic.pixel(0, pic.height() - 1);
  pixel_budget::charge_pixels(Width, Height);
  QImage copy = pic.scaled(Width, Height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  if (trans_)
    gdi::transparent_blt(c, copy, QPoint(0, 0), key);
  else
    c.p.drawImage(0, 0, copy);
}

void TManyShape::Paint(Canvas& c) {
  QPainter& p = c.p;
  QRect shape_r, shadow_r;
  bool has_shadow;
  GetShadowRects(shape_r, shadow_r, has_shadow);
  // QRect's right and bottom are the last pixels inside, so one is added to return to exclusive
  // edges.
  auto fig = [&](const QRect& r) {
    return figure_at(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
  };
  const bool is_rect = shape_ == gstRectangle || shape_ == gstSquare;

  if (has_shadow) {
    gdi::Figure sf = fig(shadow_r);
    if (shadow_fill_ == sfSolid) {
      gdi::draw(p, sf, QPen(Qt::black, 1), QBrush(gdi::qcolor(shadow_color_)));
    } else if (!sf.empty()) {
      // The tint covers a rectangle, so other figures need a clip to give the shadow their form.
      // The clip is removed before the shape itself is drawn.
      p.save();
      if (!is_rect) p.setClipPath(gdi::area(sf), Qt::IntersectClip);
      gdi::tint(c, shadow_r, {}, shadow_fill_ == sf50Percent ? gdi::kPattern50 : gdi::kPattern25,
                shadow_color_);
      p.restore();
    }
  }

  gdi::Figure f = fig(shape_r);
  if (is_rect && !has_shadow && outline_width_ <= 1 &&
      (outline_style_ == gdi::psSolid || outline_style_ == gdi::psInsideFrame) &&
      (surface_ == stBrushOpaque || surface_ == stBrushTransparent)) {
    // The common lamp: plain fills give the same pixels as the stroked rectangle, faster.
    if (f.empty()) return;
    // The box is inclusive again: at 25 by 25 with an outline of 1 it spans 0 to 24, the interior
    // 1 to 23, and the four one-pixel fills make the border.
    const QRect box(QPoint(f.l, f.t), QPoint(f.r - 1, f.b - 1));
    const QColor line = gdi::qcolor(outline_color_);
    p.fillRect(box.adjusted(1, 1, -1, -1), gdi::qcolor(state_color()));
    p.fillRect(QRect(box.left(), box.top(), box.width(), 1), line);
    p.fillRect(QRect(box.left(), box.bottom(), box.width(), 1), line);
    p.fillRect(QRect(box.left(), box.top(), 1, box.height()), line);
    p.fillRect(QRect(box.right(), box.top(), 1, box.height()), line);
    return;
  }
  const QPen outline = gdi::pen(outline_color_, outline_width_, outline_style_);
  if (!f.empty()) {
    switch (surface_) {
      case stBrushImage:
      case stGradientFill:
      case stBrush50PercentOpaque:
      case stBrush25PercentOpaque:
        // These surfaces paint rectangles, so they are clipped to the figure. The clip has to be
        // gone before the outline is stroked after the switch, or the outer part of the line would
        // be cut away.
        p.save();
        p.setClipPath(gdi::area(f), Qt::IntersectClip);
        if (surface_ == stBrushImage)
          FillWithBitmap(c, state_picture());
        else if (surface_ == stGradientFill)
          FillWithGradient(c);
        else
          gdi::tint(c, shape_r, {},
                    surface_ == stBrush50PercentOpaque ? gdi::kPattern50 : gdi::kPattern25,
                    back_color_);
        p.restore();
        break;
      default:
        // The star and the polygon take their points from further settings; a shadow's tint
        // lies under the figure.
        if (!has_shadow && shape_ != gstStar && shape_ != gstPolyGon) {
          // The kept image is as large as the control and already holds the outline, so drawing it
          // at the origin finishes the job. A null image means none could be kept, and the figure
          // is drawn directly.
          const QImage& face = solid_face(f, outline);
          if (!face.isNull()) {
            p.drawImage(0, 0, face);
            return;
          }
        }
        draw_solid_figure(p, f, outline);
        return;
    }
    gdi::draw(p, f, outline, Qt::NoBrush);
  }
}

void TManyShape::draw_solid_figure(QPainter& p, const gdi::Figure& f, const QPen& outline) const {
  QBrush brush(gdi::qcolor(state_color()));
  // An ellipse is filled by drawing a figure of the control's size through a clip of the ellipse's
  // area. Its own outline follows once the clip is lifted.
  if (f.kind == gdi::Figure::Ellipse) {
    p.save();
    p.setClipPath(gdi::area(f), Qt::IntersectClip);
    gdi::Figure whole;
    whole.r = Width;
    whole.b = Height;
    gdi::draw(p, whole, outline, brush);
    p.restore();
  } else {
    gdi::draw(p, f, outline, brush);
  }
  gdi::draw(p, f, outline, Qt::NoBrush);
}

namespace {
// Bytes held by the kept images of all shapes together, at four per pixel. Relaxed ordering is
// enough because the number guards no other data.
std::atomic<int64_t> kept_face_bytes{0};
}  // namespace

int64_t TManyShape::Faces::held() {
  return kept_face_bytes.load(std::memory_order_relaxed);
}

// Must subtract exactly what get added: a 25 by 25 image counts 2500 bytes. A null image was never
// counted, hence the early return.
void TManyShape::Faces::drop(Face& f) {
  if (f.image.isNull()) return;
  kept_face_bytes.fetch_sub(int64_t{f.image.width()} * f.image.height() * 4,
                            std::memory_order_relaxed);
  f.image = QImage();
}

void TManyShape::Faces::clear() {
  for (Face& f : faces_) drop(f);
}

template <class Draw>
const QImage& TManyShape::Faces::get(std::size_t slot, const Settings& settings, int w, int h,
                                     Draw&& draw) {
  // One slot holds one image, and a change in any setting replaces it. The returned reference
  // shows the slot itself, so it holds good only until the slot is next dropped or redrawn.
  Face& face = faces_[slot];
  if (!face.image.isNull() && face.settings == settings) return face.image;
  // The old image is released first, so its bytes are available to the new one.
  drop(face);
  const int64_t bytes = int64_t{w} * h * 4;
  // The bytes are added before the total is compared, so two threads can't both claim the same
  // last space. When the limit is passed the claim is undone and the null image returned, which
  // sends the caller to direct drawing.
  if (kept_face_bytes.fetch_add(bytes, std::memory_order_relaxed) + bytes > kMostKeptFaceBytes) {
    kept_face_bytes.fetch_sub(bytes, std::memory_order_relaxed);
    return face.image;
  }
  face.settings = settings;
  face.image = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined contents; clearing it lets the background show through around the
  // figure.
  face.image.fill(Qt::transparent);
  QPainter q(&face.image);
  draw(q);
  return face.image;
}

const QImage& TManyShape::solid_face(const gdi::Figure& f, const QPen& outline) {
  static const QImage none;
  // A big figure is drawn each time rather than held three times over.
  constexpr int kMostPixels = 256 * 256;
  // The limit is 65536 pixels, so 300 by 200 is kept and 300 by 300 is not. Multiplying in 64 bits
  // avoids overflow at large sizes.
  if (Width <= 0 || Height <= 0 || int64_t{Width} * Height > kMostPixels) return none;
  // Without a shadow, the figure follows from these alone.
  const Faces::Settings settings = {shape_,
                                    Width,
                                    Height,
                                    round_perc_,
                                    static_cast<int>(state_color()),
                                    static_cast<int>(outline_color_),
                                    outline_width_,
                                    outline_style_,
                                    surface_};
  // Each of the states 0 to 2 has its own slot, so a blinking lamp switches between finished
  // images. Other states share the nearest slot, and the colour among the settings prevents a
  // wrong match.
  return faces_.get(static_cast<std::size_t>(std::clamp(state_, 0, 2)), settings, Width, Height,
                    [&](QPainter& q) { draw_solid_figure(q, f, outline); });
}

void TLamp2::SetCaption(const std::string& s) {
  if (s == caption_) return;
  caption_ = s;
  Invalidate();
}

const PropTable& TLamp2::Table() {
  using T = TLamp2;
  static const PropTable t = [] {
    // Starts from a copy of the base table, so the rows added here do not appear on a plain
    // TManyShape.
    PropTable t = TManyShape::Table();
    t.push_back(TAVO_STRING(T, "Caption", Caption, SetCaption));
    props::font<T>(
        t, [](T& c) -> FontInfo& { return c.Font; }, [](T& c) { c.FontChanged(); });
    t.push_back(props::event("OnEndDrag"));
    return t;
  }();
  return t;
}

// Moves the caption towards the broad part of a triangle. At a width of 100, the left-pointing one
// gets a box 125 wide, centring the text near 62, and the right-pointing one a box of 75, centring
// it near 37. For the upward one at a height of 100 and text of 20, the box runs from 52 to 72.
QRect TLamp2::text_box(int th) const {
  const int W = Width, H = Height;
  int l = 0, t = (H - th) / 2, r = W, b = (H + th) / 2;
  switch (shape_) {
    case gstTriangleLeft:
      r = static_cast<int>(W * 1.25);
      break;
    case gstTriangleRight:
      r = static_cast<int>(W * 0.75);
      break;
    case gstTriangleUp:
      t = static_cast<int>((static_cast<int>(H * 1.25) - th) * 0.5);
      b = static_cast<int>((static_cast<int>(H * 1.25) + th) * 0.5);
      break;
    case gstTriangleDown:
      t = static_cast<int>((static_cast<int>(H * 0.75) - th) * 0.5);
      b = static_cast<int>((static_cast<int>(H * 0.75) + th) * 0.5);
      break;
    default:
      break;
  }
  return QRect(QPoint(l, t), QPoint(r - 1, b - 1));
}

// The figure comes first so that the caption lies on top of it.
void TLamp2::Paint(Canvas& c) {
  TManyShape::Paint(c);
  if (caption_.empty()) return;
  QPainter& p = c.p;
  p.setFont(gdi::qfont(Font));
  p.setPen(gdi::qcolor(Font.color));
  const QString text = QString::fromStdString(caption_);
  const int flags = Qt::TextWordWrap | Qt::AlignHCenter | Qt::AlignTop;
  // Only the wrapped height is taken from this measurement; text_box turns it into the final
  // position.
  const int th = p.boundingRect(QRect(0, 0, Width, Height), flags, text).height();
  p.drawText(text_box(th), flags, text);
}
