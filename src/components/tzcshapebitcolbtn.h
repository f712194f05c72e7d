// The layout's push button: a windowed control cut to one of seventeen shapes, with a
// three-dimensional edge, whose face shows a colour or a picture chosen by two lamp states.
#pragma once

#include <QImage>
#include <QPolygon>
#include <functional>

#include "components/component.h"
#include "machine/component_sinks.h"

enum sbType {
  sbRectangle,
  sbUpTriangle,
  sbDnTriangle,
  sbLTriangle,
  sbRTriangle,
  sbTLTriangle,
  sbTRTriangle,
  sbBLTriangle,
  sbBRTriangle,
  sbPlus,
  sbMinus,
  sbCircle,
  sbUpTrapezoid,
  sbDnTrapezoid,
  sbLTrapezoid,
  sbRTrapezoid,
  sbOwnerDraw
};
enum zbHorzAlign { zbha_Center, zbha_Top, zbha_Bottom };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };

struct TzcTextSize {
  int Left = 7, Top = 7, Width = 36, Height = 36;
  std::function<void()> OnChange;
};

struct TzcBmpOffset {
  int Left = 2, Top = 2;
  std::function<void()> OnChange;
};

class TzcShapeColorBtn : public TComponent {
 public:
  TzcShapeColorBtn();
  const char* ClassName() const override { return "TzcShapeColorBtn"; }
  const PropTable& Properties() const override { return Table(); }
  static const PropTable& Table();
  bool Windowed() const override { return true; }
  void Paint(Canvas& c) override;
  QRegion ShapeRegion() const override { return CreateShapeRegion(Width, Height); }

  void MouseDown(Qt::MouseButton button, QPoint local) override;
  void MouseMove(QPoint local) override;
  void MouseUp(Qt::MouseButton button, QPoint local) override;
  void Click() override;

  virtual QRegion CreateShapeRegion(int w, int h) const;
  virtual void DrawFace(Canvas& c);

  // Polygons of a shape for a width and height (the region uses the size, the edge the size
  // less one); empty for the rectangle, the circle and the owner-drawn shape.
  static std::vector<QPolygon> shape_polygons(int shape, int w, int h);

  bool ShowFocus = true;
  TzcTextSize TextSize;
  int DefaultLook = 0;
  int HorzAlign = zbha_Center;
  bool MultipleLines = false;
  int ModalResult = 0;
  bool Cancel = false;
  bool Default = false;
  bool WordWrap = false;
  int Alignment = taCenter;
  int Shape = sbRectangle;
  TColor HighLightColor = colors::clBtnHighlight;
  TColor ShadowColor = colors::clBtnShadow;
  TColor Color = colors::clBtnFace;
  std::string Caption;
  FontInfo Font;
  bool ParentFont = true;
  bool ShowHint = false;
  bool ParentShowHint = true;
  bool TabStop = true;
  int TabOrder = 0;
  std::function<QRegion(TzcShapeColorBtn*, int, int)> OnGetRegion;
  std::function<void(TzcShapeColorBtn*, QPainter&, bool, int, int, TColor, TColor)> OnOwnerDraw;
  std::function<void(TzcShapeColorBtn*)> OnPaint;

  bool pressed() const { return pressed_; }
  bool tracking() const { return tracking_; }

 protected:
  static void add_own(PropTable& t);
  void draw_edge(Canvas& c);
  void draw_caption(Canvas& c);
  bool pressed_ = false;
  bool tracking_ = false;
};

class TzcShapeBitColBtn : public TzcShapeColorBtn, public ButtonSink {
 public:
  const char* ClassName() const override { return "TzcShapeBitColBtn"; }
  const PropTable& Properties() const override { return Table(); }
  static const PropTable& Table();
  void DrawFace(Canvas& c) override;

  void SetState(bool on) override;
  void SetState2(bool on) override;
  void SetEnabled(bool e) override { TComponent::SetEnabled(e); }
  int32_t GetTag() const override { return Tag; }
  bool State() const { return state_; }
  bool State2() const { return state2_; }
  int Lamp2() const { return lamp2_; }
  void SetLamp2(int v);

  TzcBmpOffset OffsetGlyph;
  QImage OnBitmap, OnBitmap2, OffBitmap;
  TColor OnColor = colors::clBtnFace;
  TColor OffColor = colors::clBtnFace;
  bool Graphic = false;
  bool AutoBackColor = false;

 private:
  bool state_ = false, state2_ = false;
  int lamp2_ = 0;
  // The work image holds only the part of the scaled picture the visible face shows; its
  // top-left corner in the button's full-size picture coordinates.
  QImage work_;
  QPoint work_origin_;
};
