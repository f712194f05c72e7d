// The older lamp: a platform shape with a caption and two colours. Layouts still name it;
// the layout reader replaces it by a TLamp2.
#pragma once

#include "components/component.h"

class TLamp : public TComponent {
 public:
  TLamp();
  const char* ClassName() const override { return "TLamp"; }
  const PropTable& Properties() const override { return Table(); }
  static const PropTable& Table();
  void Paint(Canvas& c) override;

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& s);
  TColor Colour1() const { return colour1_; }
  void SetColour1(TColor c) { colour1_ = c; }
  TColor Colour2() const { return colour2_; }
  void SetColour2(TColor c) { colour2_ = c; }
  // stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle.
  int Shape = 0;
  TColor BrushColor = colors::clWhite;
  int BrushStyle = 0;  // bsSolid
  TColor PenColor = colors::clBlack;
  int PenStyle = 0;
  int PenWidth = 1;
  FontInfo Font;

 private:
  std::string caption_;
  TColor colour1_ = 0, colour2_ = 0;
};
