// A decorative frame: the platform's bevel with its mouse events published for the designer.
#pragma once

#include "components/component.h"

enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum TBevelStyle { bsLowered, bsRaised };

class TFrame2 : public TComponent {
 public:
  TFrame2() {
    Width = 50;
    Height = 50;
  }
  const char* ClassName() const override { return "TFrame2"; }
  const PropTable& Properties() const override { return Table(); }
  static const PropTable& Table();
  void Paint(Canvas& c) override;

  int Shape = bsBox;
  int Style = bsLowered;
};
