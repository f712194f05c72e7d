/*
 * Draws a dot display into an off-screen bitmap that Paint then shows. The twenty column values
 * outlive a change of size or colour: Init resizes and blanks the bitmaps, so Draw has to follow
 * it to bring the dots back. SetDot redraws just the column it changes.
 */
#include "components/tbfmled.h"

#include <algorithm>

#include "components/prop_macros.h"

TBFMLED::TBFMLED() {
  ScaleMode = smStretch;
  Init();
}

const PropTable& TBFMLED::Table() {
  using T = TBFMLED;
  static const PropTable t = [] {
    PropTable t = TImage32::Table();
    t.push_back(TAVO_INT(T, "SizeX", SizeX, SetSizeX, 0));
    t.push_back(TAVO_INT(T, "SizeY", SizeY, SetSizeY, 0));
    t.push_back(TAVO_INT(T, "Spacing", Spacing, SetSpacing, 0));
    t.push_back(TAVO_COLOR(T, "Colour", Colour, SetColour, 0));
    return t;
  }();
  return t;
}

void TBFMLED::set_geometry(int& field, int v) {
  // Dots and gaps from a file are kept to sizes a panel can show.
  v = std::clamp(v, 0, kMaxDot);
  if (v == field) return;
  field = v;
  Init();
  Draw();
  Invalidate();
}

void TBFMLED::SetColour(TColor c) {
  if (c == colour_) return;
  colour_ = c;
  Draw();
  Invalidate();
}

void TBFMLED::Init() {
  // With all sizes at 4 this gives 119 by 46; the last column ends at x = 114 and the points at y
  // = 43.
  SetBounds(Left, Top, (spacing_ + 5 * size_x_) * 4 + 23, 8 * size_y_ + 14);
  dots_.SetSize(Width, Height);
  Bitmap.SetSize(Width, Height);
  Bitmap.Clear(0);
}

void TBFMLED::Draw() {
  dots_.Clear(0);
  for (int c = 0; c < 20; ++c) DrawColumn(c);
}

void TBFMLED::DrawColumn(int c) {
  ++column_draws;
  // Columns 4, 9 and 14 close the first three characters and have an eighth dot, the point.
  const int dots = (c == 4 || c == 9 || c == 14) ? 8 : 7;
  int x = (c / 5) * spacing_ + c * (size_x_ + 1) + 3;
  int y = 4;
  const uint32_t lit = color_to_argb(colour_);
  for (int r = 0; r < dots; ++r) {
    // The point sits one column further right, in the gap before the next character.
    if (r == 7) x += size_x_ + 1;
    dots_.FillRect(x, y, x + size_x_, y + size_y_,
                   (columns_[static_cast<std::size_t>(c)] >> r) & 1 ? lit : 0u);
    y += size_y_ + 1;
  }
}

void TBFMLED::SetDot(int column, int value) {
  if (column < 0 || column > 19) return;
  columns_[static_cast<std::size_t>(column)] = value;
  DrawColumn(column);
  Invalidate();
}

void TBFMLED::Paint(Canvas& c) {
  show(c, dots_);
}
