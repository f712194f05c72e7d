// The image control the 32-bit displays and the disc reel derive from: a windowed control
// that shows its 32-bit bitmap, opaque, at its own size or stretched to the control.
#pragma once

#include "components/bitmap32.h"
#include "components/component.h"

enum TScaleMode { smNormal, smStretch, smScale, smResize, smOptimal, smOptimalScaled };
enum TBitmapAlign { baTopLeft, baCenter, baTile, baCustom };

class TImage32 : public TComponent {
 public:
  const char* ClassName() const override { return "TImage32"; }
  const PropTable& Properties() const override { return Table(); }
  static const PropTable& Table();
  bool Windowed() const override { return true; }
  void Paint(Canvas& c) override;

  Bitmap32 Bitmap;
  int BitmapAlign = baTopLeft;
  int ScaleMode = smNormal;
  double Scale = 1.0;
  bool AutoSize = false;
  TColor Color = colors::clBtnFace;
  bool ParentColor = false, ParentShowHint = true, ShowHint = false, TabStop = false;
  int TabOrder = 0;

 protected:
  // Rows up to and including `Bitmap`, then the rest; displays with their own `Bitmap`
  // replace the middle.
  static void add_head(PropTable& t);
  static void add_bitmap32(PropTable& t);
  static void add_tail(PropTable& t);
  // Shows an image on the canvas by ScaleMode, nearest neighbour, copying alpha unblended.
  void show(Canvas& c, const Bitmap32& img) const;

 private:
  // The last stretched picture, kept until the image or the control's size changes.
  mutable Bitmap32 stretched_;
  mutable qint64 stretched_key_ = 0;
};
