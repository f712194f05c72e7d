// The sixteen-character display of 5 x 7 dot characters, with characters the machine can
// redefine in one table that every such display shares.
#pragma once

#include <array>

#include "components/timage32.h"
#include "machine/component_sinks.h"

using DotFont = std::array<std::array<uint8_t, 6>, 128>;

// The font every dot alpha display draws from; user characters change it for the rest of the
// program's run.
DotFont& dot_alpha_font();
// The built-in contents, for tests and for a fresh start.
const DotFont& dot_alpha_builtin_font();

class TDotAlpha : public TImage32, public DotAlphaSink {
 public:
  TDotAlpha();
  const char* ClassName() const override { return "TDotAlpha"; }
  const PropTable& Properties() const override { return Table(); }
  static const PropTable& Table();
  void Paint(Canvas& c) override;
  void Loaded() override {
    Init();
    Draw();
  }

  void SetDisplay(const int* cells16) override;
  void SetChar(const uint8_t* record7) override;
  void SetIntensity(int intensity) override;
  int SizeX() const { return size_x_; }
  void SetSizeX(int v);
  int SizeY() const { return size_y_; }
  void SetSizeY(int v);
  int Intensity() const { return intensity_; }
  TColor Colour() const { return colour_; }
  void SetColour(TColor c);

  void Init();
  void Draw();
  const Bitmap32& Layer() const { return layer_; }
  uint32_t LayerMasterAlpha() const { return layer_.MasterAlpha; }
  int glyph_copies = 0;

  static constexpr int kMaxSizeX = 20;  // 128 glyph cells must fit one bitmap row
  static constexpr int kMaxSizeY = 64;

 private:
  int cell_w() const { return 6 * size_x_ + 6; }
  int cell_h() const { return 7 * size_y_ + 7; }
  void GenerateCharSet();
  void GenerateChar(int a);
  void GenerateCustomChar(int a, const uint8_t* dots5);
  void GetChar(int g, int position);
  void redraw_all();

  Bitmap32 charset_, layer_;
  std::array<int, 16> cells_, shown_;
  int size_x_ = 2, size_y_ = 2, intensity_ = 0;
  TColor colour_ = 0xFFFF00;
};
