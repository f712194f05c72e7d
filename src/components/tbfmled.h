// The four-character LED dot display: twenty columns of seven dots and three points.
#pragma once

#include <array>

#include "components/timage32.h"
#include "machine/component_sinks.h"

// Keeps twenty column values and the bitmap drawn from them. The size and spacing setters share
// set_geometry, which rebuilds the bitmap, and Loaded rebuilds it once more after streaming.
class TBFMLED : public TImage32, public LedDotSink {
 public:
  TBFMLED();
  const char* ClassName() const override { return "TBFMLED"; }
  const PropTable& Properties() const override { return Table(); }
  static const PropTable& Table();
  void Paint(Canvas& c) override;
  void Loaded() override {
    Init();
    Draw();
  }

  void SetDot(int column, int value) override;
  int SizeX() const { return size_x_; }
  void SetSizeX(int v) { set_geometry(size_x_, v); }
  int SizeY() const { return size_y_; }
  void SetSizeY(int v) { set_geometry(size_y_, v); }
  int Spacing() const { return spacing_; }
  void SetSpacing(int v) { set_geometry(spacing_, v); }
  TColor Colour() const { return colour_; }
  void SetColour(TColor c);

  void Init();
  void Draw();
  void DrawColumn(int c);
  const Bitmap32& Dots() const { return dots_; }
  // Counts calls of DrawColumn; a full Draw adds 20 and an accepted SetDot adds 1.
  int column_draws = 0;

  static constexpr int kMaxDot = 256;

 private:
  void set_geometry(int& field, int v);
  // Bit 0 is the top dot; bit 7 is read only for columns with a point.
  std::array<int, 20> columns_{};
  Bitmap32 dots_;
  int size_x_ = 4, size_y_ = 4, spacing_ = 4;
  TColor colour_ = 0x0000FF;
};
