// The multi-shape lamp: thirteen shapes filled with a colour, a picture, a gradient or a
// screen-door tint, with a drop shadow and an outline, in an off state and two on states.
#pragma once

#include <QImage>
#include <QRect>
#include <array>
#include <cstdint>

#include "components/component.h"
#include "components/gdi.h"
#include "machine/component_sinks.h"

enum TGPShapeType {
  gstRectangle,
  gstSquare,
  gstRoundRect,
  gstRoundSquare,
  gstEllipse,
  gstCircle,
  gstDiamond,
  gstStar,
  gstPolyGon,
  gstTriangleLeft,
  gstTriangleRight,
  gstTriangleUp,
  gstTriangleDown
};
enum TSurfaceType {
  stBrushTransparent,
  stBrushOpaque,
  stBrushImage,
  stGradientFill,
  stBrush50PercentOpaque,
  stBrush25PercentOpaque
};
enum TShadowOrient { soNone, soLowerRight, soUpperRight, soUpperLeft, soLowerLeft };
enum TShadowFill { sfSolid, sf25Percent, sf50Percent };
enum TFillDirection { gdUp, gdDown, gdLeft, gdRight };

class TManyShape : public TComponent, public LampSink {
 public:
  TManyShape();
  const char* ClassName() const override { return "TManyShape"; }
  const PropTable& Properties() const override { return Table(); }
  static const PropTable& Table();
  void Paint(Canvas& c) override;
  void Loaded() override { apply_square_rule(); }
  void SetBounds(int left, int top, int width, int height) override;
  void SetAlign(int a) override;

  void SetState(int state) override;
  int GetState() const override { return state_; }

  TColor BackColor() const { return back_color_; }
  void SetBackColor(TColor c) { set_repaint(back_color_, c); }
  TColor Colour1() const { return colour1_; }
  void SetColour1(TColor c) { set_repaint(colour1_, c); }
  TColor Colour2() const { return colour2_; }
  void SetColour2(TColor c) { set_repaint(colour2_, c); }
  int FillDirection() const { return fill_direction_; }
  void SetFillDirection(int v) { set_repaint(fill_direction_, v); }
  TColor ForeColor() const { return fore_color_; }
  void SetForeColor(TColor c) { set_repaint(fore_color_, c); }
  TColor GradientToColor() const { return gradient_to_; }
  void SetGradientToColor(TColor c) { set_repaint(gradient_to_, c); }
  const QImage& OnImage1() const { return on_image1_; }
  void SetOnImage1(const QImage* img) { set_picture(on_image1_, img); }
  const QImage& OnImage2() const { return on_image2_; }
  void SetOnImage2(const QImage* img) { set_picture(on_image2_, img); }
  const QImage& OffImage() const { return off_image_; }
  void SetOffImage(const QImage* img) { set_picture(off_image_, img); }
  int InVectorPercent() const { return in_vector_percent_; }
  void SetInVectorPercent(int v);
  TColor OutlineColor() const { return outline_color_; }
  void SetOutlineColor(TColor c) { set_repaint(outline_color_, c); }
  int OutlineStyle() const { return outline_style_; }
  // The outline's style and width change what the figure covers: what lay under the old one is
  // drawn again.
  void SetOutlineStyle(int s) { set_invalidate(outline_style_, s); }
  int OutlineWidth() const { return outline_width_; }
  void SetOutlineWidth(int w) { set_invalidate(outline_width_, w); }
  int Pattern() const { return pattern_; }
  void SetPattern(int p) { set_repaint(pattern_, p); }
  int RoundPerc() const { return round_perc_; }
  void SetRoundPerc(int v) { set_invalidate(round_perc_, v); }
  TColor ShadowColor() const { return shadow_color_; }
  void SetShadowColor(TColor c) { set_repaint(shadow_color_, c); }
  int ShadowDepth() const { return shadow_depth_; }
  void SetShadowDepth(int d);
  int ShadowOrient() const { return shadow_orient_; }
  void SetShadowOrient(int o);
  int ShadowFill() const { return shadow_fill_; }
  void SetShadowFill(int f) { set_repaint(shadow_fill_, f); }
  int Shape() const { return shape_; }
  void SetShape(int s);
  int StartingAngle() const { return starting_angle_; }
  void SetStartingAngle(int a);
  int SurfaceType() const { return surface_; }
  void SetSurfaceType(int s) { set_repaint(surface_, s); }
  int Vectors() const { return vectors_; }
  void SetVectors(int v);
  bool Trans() const { return trans_; }
  void SetTrans(bool t);
  int Button = 0;
  std::string PopupMenu;

  // Shape and shadow rectangles (left, top, right, bottom); the shadow is empty for soNone.
  void GetShadowRects(QRect& shape, QRect& shadow, bool& has_shadow) const;
  // The first `Vectors` star vertices inside the rectangle (l, t, r, b).
  std::vector<QPoint> SetPointsInPolyGonArray(int l, int t, int r, int b) const;
  gdi::Figure figure_at(int l, int t, int r, int b) const;
  // The bytes that every shape's kept figures hold, and the most they may.
  static int64_t KeptFaceBytes() { return Faces::held(); }
  static constexpr int64_t kMostKeptFaceBytes = 64ll << 20;

 protected:
  static void add_own(PropTable& t);
  void apply_square_rule();
  TColor state_color() const;
  const QImage& state_picture() const;
  void FillWithGradient(Canvas& c);
  void FillWithBitmap(Canvas& c, const QImage& pic);
  // A figure filled with one colour and outlined, drawn onto `p` in the shape's own coordinates.
  void draw_solid_figure(QPainter& p, const gdi::Figure& f, const QPen& outline) const;

  template <class V>
  void set_repaint(V& field, V v) {
    if (field == v) return;
    field = v;
    Repaint();
  }
  template <class V>
  void set_invalidate(V& field, V v) {
    if (field == v) return;
    field = v;
    Invalidate();
  }
  void set_picture(QImage& field, const QImage* img) {
    field = img ? *img : QImage();
    Invalidate();
  }

  TColor back_color_ = colors::clWhite;
  TColor colour1_ = 0, colour2_ = 0;
  int fill_direction_ = gdUp;
  TColor fore_color_ = 0, gradient_to_ = 0;
  QImage on_image1_, on_image2_, off_image_;
  int state_ = 0;
  int in_vector_percent_ = 50;
  TColor outline_color_ = 0;
  int outline_style_ = gdi::psSolid;
  int outline_width_ = 1;
  int pattern_ = 1;  // bsClear
  int round_perc_ = 25;
  TColor shadow_color_ = 0;
  int shadow_depth_ = 5;
  int shadow_orient_ = soNone;
  int shadow_fill_ = sfSolid;
  int shape_ = gstRectangle;
  int starting_angle_ = 90;
  int surface_ = stBrushOpaque;
  int vectors_ = 10;
  bool trans_ = false;

 private:
  // A lamp flashes between its states for as long as the game runs, and stroking an outlined
  // figure costs many times what copying its pixels does: each state's figure is kept as drawn,
  // with every setting that shaped it, and copied while they stay the same. All shapes together
  // hold at most kMostKeptFaceBytes of them; past that a figure is drawn each time, so that a
  // layout of thousands of big lamps costs time, not memory. A copied shape starts with none.
  class Faces {
   public:
    using Settings = std::array<int, 9>;
    Faces() = default;
    Faces(const Faces&) {}
    Faces& operator=(const Faces&) {
      clear();
      return *this;
    }
    ~Faces() { clear(); }
    // The face of `slot` as drawn with `settings`, drawn now by `draw` onto a clear w x h image
    // when the one held differs; a null image when the budget would be exceeded.
    template <class Draw>
    const QImage& get(std::size_t slot, const Settings& settings, int w, int h, Draw&& draw);
    void clear();
    // What every shape holds, in bytes.
    static int64_t held();

   private:
    struct Face {
      Settings settings{};
      QImage image;
    };
    void drop(Face& f);
    std::array<Face, 3> faces_;
  };
  Faces faces_;
  const QImage& solid_face(const gdi::Figure& f, const QPen& outline);
};

// The lamp layouts contain: the multi-shape lamp with a caption.
class TLamp2 : public TManyShape {
 public:
  const char* ClassName() const override { return "TLamp2"; }
  const PropTable& Properties() const override { return Table(); }
  static const PropTable& Table();
  void Paint(Canvas& c) override;

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& s);
  FontInfo Font;
  void FontChanged() { Invalidate(); }
  // The caption's box for a text height th.
  QRect text_box(int th) const;

 private:
  std::string caption_;
};
