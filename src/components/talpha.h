// The sixteen-character alphanumeric display: glyphs copied out of a font strip, lit segments
// recoloured, unlit segments as a dim template, brightness as the lit layer's master alpha.
#pragma once

#include <array>

#include "components/timage32.h"
#include "machine/component_sinks.h"

class TAlpha : public TImage32, public AlphaSink {
 public:
  TAlpha();
  const char* ClassName() const override { return "TAlpha"; }
  const PropTable& Properties() const override { return Table(); }
  static const PropTable& Table();
  void Paint(Canvas& c) override;
  void Loaded() override { Setup(); }

  void SetDisplay2(const int* cells16) override;
  void SetIntensity(int intensity) override;
  void SetBitmap(const QImage* strip);
  const QImage& GetBitmap() const { return strip_; }
  int Columns() const { return columns_; }
  void SetColumns(int c);
  int DigitWidth() const { return digit_width_; }
  void SetDigitWidth(int w);
  TColor Colour() const { return colour_; }
  void SetColour(TColor c);
  int Intensity() const { return intensity_; }
  int OffBrightness() const { return off_brightness_; }
  void SetOffBrightness(int b);
  bool Reversed() const { return reversed_; }
  void SetReversed(bool r);
  void SetDisplay(const std::string&) {}

  void Setup();
  void Draw();
  // The layers, for tests and the inspector's preview.
  const Bitmap32& LitLayer() const { return lit_; }
  const Bitmap32& Background() const { return background_; }
  uint32_t LitMasterAlpha() const { return lit_.MasterAlpha; }
  int draws = 0;  // counts Draw, so that unchanged cells can be seen to cost nothing

  static constexpr int kMaxColumns = 64;
  static constexpr int kMaxDigitWidth = 256;

 private:
  void GetChar(Bitmap32& layer, int glyph, int position);
  void DrawCustom(uint32_t mask, int position);
  void GenerateOff();
  void compose_background();

  QImage strip_;
  Bitmap32 coloured_, lit_, unlit_, background_;
  // Background and lit layer combined, redone only when either layer or the brightness changes.
  Bitmap32 frame_;
  std::array<qint64, 3> frame_key_{-1, -1, -1};
  std::array<int, 16> cells_{};
  int columns_ = 16, digit_width_ = 17;
  TColor colour_ = 0x00FF00;
  int intensity_ = 0, off_brightness_ = 80;
  bool reversed_ = false;
};

// The built-in font strip "ALPHA": 64 glyphs of 17 x 30.
QImage alpha_font_strip();
