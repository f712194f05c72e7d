/*
 * Shows sixteen characters by copying ready-made cells from a glyph sheet, charset_, onto layer_.
 * Init sizes the bitmaps and fills the sheet from the shared font; SetDisplay stores sixteen cell
 * values, and Draw copies just those that differ from shown_. Paint then blends layer_ over a
 * cleared Bitmap, with the brightness held in the layer's master alpha. A new dot size or colour
 * makes the sheet stale, so those setters go through redraw_all, which rebuilds it before copying
 * cells.
 */
#include "components/tdotalpha.h"

#include <algorithm>

#include "components/prop_macros.h"

namespace {

// A glyph is six column bytes with bit 0 as the top dot. Codes not set here stay zero and show no
// lit dots.
DotFont make_builtin() {
  DotFont f{};
  auto set = [&f](int code, std::array<uint8_t, 6> cols) {
    f[static_cast<std::size_t>(code)] = cols;
  };
  const std::array<uint8_t, 6> letters[26] = {
      {0x7E, 0x11, 0x11, 0x11, 0x7E, 0}, {0x7F, 0x49, 0x49, 0x49, 0x36, 0},
      {0x3E, 0x41, 0x41, 0x41, 0x22, 0}, {0x7F, 0x41, 0x41, 0x22, 0x1C, 0},
      {0x7F, 0x49, 0x49, 0x49, 0x41, 0}, {0x7F, 0x09, 0x09, 0x09, 0x01, 0},
      {0x3E, 0x41, 0x49, 0x49, 0x7A, 0}, {0x7F, 0x08, 0x08, 0x08, 0x7F, 0},
      {0x00, 0x41, 0x7F, 0x41, 0x00, 0}, {0x20, 0x40, 0x41, 0x3F, 0x01, 0},
      {0x7F, 0x08, 0x14, 0x22, 0x41, 0}, {0x7F, 0x40, 0x40, 0x40, 0x40, 0},
      {0x7F, 0x02, 0x0C, 0x02, 0x7F, 0}, {0x7F, 0x04, 0x08, 0x10, 0x7F, 0},
      {0x3E, 0x41, 0x41, 0x41, 0x3E, 0}, {0x7F, 0x09, 0x09, 0x09, 0x06, 0},
      {0x3E, 0x41, 0x51, 0x21, 0x5E, 0}, {0x7F, 0x09, 0x19, 0x29, 0x46, 0},
      {0x46, 0x49, 0x49, 0x49, 0x31, 0}, {0x01, 0x01, 0x7F, 0x01, 0x01, 0},
      {0x3F, 0x40, 0x40, 0x40, 0x3F, 0}, {0x1F, 0x20, 0x40, 0x20, 0x1F, 0},
      {0x3F, 0x40, 0x38, 0x40, 0x3F, 0}, {0x63, 0x14, 0x08, 0x14, 0x63, 0},
      {0x07, 0x08, 0x70, 0x08, 0x07, 0}, {0x61, 0x51, 0x49, 0x45, 0x43, 0}};
  for (int i = 0; i < 26; ++i) {
    set(0x01 + i, letters[i]);
    set(0x41 + i, letters[i]);
  }
  const std::array<uint8_t, 6> digits[10] = {
      {0x3E, 0x51, 0x49, 0x45, 0x3E, 0}, {0x00, 0x42, 0x7F, 0x40, 0x00, 0},
      {0x42, 0x61, 0x51, 0x49, 0x46, 0}, {0x21, 0x41, 0x45, 0x4B, 0x31, 0},
      {0x18, 0x14, 0x12, 0x7F, 0x10, 0}, {0x27, 0x45, 0x45, 0x45, 0x39, 0},
      {0x3C, 0x4A, 0x49, 0x49, 0x30, 0}, {0x01, 0x71, 0x09, 0x05, 0x03, 0},
      {0x36, 0x49, 0x49, 0x49, 0x36, 0}, {0x06, 0x49, 0x49, 0x29, 0x1E, 0}};
  for (int i = 0; i < 10; ++i) set(0x30 + i, digits[i]);
  set(0x22, {0x00, 0x07, 0x00, 0x07, 0x00, 0});  // "
  set(0x27, {0x00, 0x00, 0x07, 0x00, 0x00, 0});  // '
  set(0x28, {0x00, 0x1C, 0x22, 0x41, 0x00, 0});
  set(0x29, {0x00, 0x41, 0x22, 0x1C, 0x00, 0});
  set(0x2A, {0x14, 0x08, 0x3E, 0x08, 0x14, 0});
  set(0x2B, {0x08, 0x08, 0x3E, 0x08, 0x08, 0});
  set(0x2C, {0x00, 0x00, 0x00, 0x00, 0x00, 0x40});
  set(0x2D, {0x08, 0x08, 0x08, 0x08, 0x08, 0});
  set(0x2E, {0x00, 0x00, 0x00, 0x00, 0x00, 0x40});
  set(0x2F, {0x20, 0x10, 0x08, 0x04, 0x02, 0});
  set(0x3D, {0x14, 0x14, 0x14, 0x14, 0x14, 0});
  set(0x3F, {0x02, 0x01, 0x51, 0x09, 0x06, 0});
  set(0x40, {0x32, 0x49, 0x79, 0x41, 0x3E, 0});
  set(0x1B, {0x00, 0x7F, 0x41, 0x41, 0x00, 0});  // [
  set(0x1C, {0x02, 0x04, 0x08, 0x10, 0x20, 0});  // backslash
  set(0x1D, {0x00, 0x41, 0x41, 0x7F, 0x00, 0});  // ]
  set(0x1E, {0x04, 0x02, 0x01, 0x02, 0x04, 0});  // ^
  set(0x1F, {0x48, 0x7E, 0x49, 0x41, 0x42, 0});  // pound sign
  set(0x21, {0x48, 0x7E, 0x49, 0x41, 0x42, 0});
  return f;
}

}  // namespace

const DotFont& dot_alpha_builtin_font() {
  static const DotFont f = make_builtin();
  return f;
}

// Starts as a copy, so redefined characters leave the built-in table intact. Each display draws
// from its own sheet, so a changed entry reaches another display only when that one next runs
// GenerateCharSet.
DotFont& dot_alpha_font() {
  static DotFont f = dot_alpha_builtin_font();
  return f;
}

TDotAlpha::TDotAlpha() {
  ScaleMode = smStretch;
  charset_.DrawMode = dmBlend;
  layer_.DrawMode = dmBlend;
  cells_.fill(32);
  shown_.fill(32);
  Init();
}

const PropTable& TDotAlpha::Table() {
  using T = TDotAlpha;
  static const PropTable t = [] {
    PropTable t = TImage32::Table();
    t.push_back(TAVO_INT(T, "SizeX", SizeX, SetSizeX, 0));
    t.push_back(TAVO_INT(T, "SizeY", SizeY, SetSizeY, 0));
    t.push_back(TAVO_INT(T, "Intensity", Intensity, SetIntensity, 0));
    t.push_back(TAVO_COLOR(T, "Colour", Colour, SetColour, 0));
    return t;
  }();
  return t;
}

void TDotAlpha::Init() {
  // The width is a margin of 3 plus sixteen cells at a pitch of cell_w() + 2: 3 + 16 * 20 = 323
  // for size 2. The height is cell_h() plus 3 above and below, 27 for size 2.
  SetBounds(Left, Top, (2 + 6 * size_x_) * 16 + 99, 7 * size_y_ + 13);
  layer_.SetSize(Width, Height);
  Bitmap.SetSize(Width, Height);
  Bitmap.Clear(0);
  charset_.SetSize(128 * cell_w(), cell_h());
  GenerateCharSet();
}

void TDotAlpha::GenerateCharSet() {
  // This opaque black remains in the gaps between dots, while unlit dots are filled with alpha 0.
  charset_.Clear(0xFF000000);
  for (int a = 0; a < 128; ++a) GenerateChar(a);
}

void TDotAlpha::GenerateChar(int a) {
  const uint32_t col = color_to_argb(colour_);
  const auto& glyph = dot_alpha_font()[static_cast<std::size_t>(a)];
  int x = a * cell_w();
  for (int i = 0; i < 6; ++i) {
    int y = 0;
    if (i == 5) {
      // The sixth column sits one pixel further right and lower, which ends it flush with the
      // cell: at size 2 it covers x 16 and 17 of an 18-pixel cell.
      ++x;
      y = 1;
    }
    for (int j = 0; j < 7; ++j) {
      charset_.FillRect(x, y, x + size_x_, y + size_y_,
                        (glyph[static_cast<std::size_t>(i)] >> j) & 1 ? col : 0u);
      y += size_y_ + 1;
    }
    x += size_x_ + 1;
  }
}

void TDotAlpha::GenerateCustomChar(int a, const uint8_t* dots5) {
  uint64_t bits = 0;
  // The first byte ends up lowest. Dots then run row by row from bit 3, five to a row: row 0
  // column 0 is bit 3, and row 6 column 4 is bit 37.
  for (int k = 4; k >= 0; --k) bits = (bits << 8) | dots5[k];
  const uint32_t col = color_to_argb(colour_);
  int x = a * cell_w();
  for (int i = 0; i < 5; ++i) {
    int y = 0;
    for (int j = 0; j < 7; ++j) {
      charset_.FillRect(x, y, x + size_x_, y + size_y_, (bits >> (3 + 5 * j + i)) & 1 ? col : 0u);
      y += size_y_ + 1;
    }
    x += size_x_ + 1;
  }
}

void TDotAlpha::GetChar(int g, int position) {
  // A cell's low byte can be as high as 255, but the sheet has 128 glyphs.
  if (g < 0 || g >= 128) return;
  ++glyph_copies;
  charset_.DrawTo(layer_, position * (cell_w() + 2) + 3, 3,
                  QRect(g * cell_w(), 0, cell_w(), cell_h()));
}

void TDotAlpha::Draw() {
  for (int p = 0; p < 16; ++p) {
    int v = cells_[static_cast<std::size_t>(p)];
    if (v == shown_[static_cast<std::size_t>(p)]) continue;
    // The blank goes down opaque to replace the old character. The glyph and then a comma or full
    // stop are blended, so their transparent unlit dots don't wipe out what is already there.
    charset_.DrawMode = dmOpaque;
    GetChar(32, p);
    charset_.DrawMode = dmBlend;
    if (v & 0x10000) v = 32;
    GetChar(v & 0xFF, p);
    const int mark = (v >> 8) & 0xFF;
    if (mark == 0x2C || mark == 0x2E) GetChar(mark, p);
    shown_[static_cast<std::size_t>(p)] = v;
  }
}

void TDotAlpha::redraw_all() {
  Init();
  layer_.Clear(0);
  // The complement differs from the cell whatever its value, which forces Draw to copy all
  // sixteen.
  for (int p = 0; p < 16; ++p)
    shown_[static_cast<std::size_t>(p)] = ~cells_[static_cast<std::size_t>(p)];
  Draw();
  Invalidate();
}

void TDotAlpha::SetDisplay(const int* cells16) {
  std::copy(cells16, cells16 + 16, cells_.begin());
  Draw();
  Invalidate();
}

void TDotAlpha::SetChar(const uint8_t* record) {
  const int code = record[1];
  // The table holds 128 codes; a record for any other code is ignored.
  if (code >= 128) return;
  auto& entry = dot_alpha_font()[static_cast<std::size_t>(code)];
  std::copy(record + 2, record + 7, entry.begin());
  GenerateCustomChar(code, record + 2);
}

void TDotAlpha::SetIntensity(int intensity) {
  if (intensity == intensity_) return;
  intensity_ = intensity;
  // Levels 0 to 31 map to alpha 131 to 255, so the lowest level is still visible. The glyph sheet
  // needs no rebuild.
  layer_.MasterAlpha = static_cast<uint32_t>(std::clamp(intensity, 0, 31) * 4 + 131);
  Draw();
  Invalidate();
}

void TDotAlpha::SetSizeX(int v) {
  v = std::clamp(v, 0, kMaxSizeX);
  if (v == size_x_) return;
  size_x_ = v;
  redraw_all();
}

void TDotAlpha::SetSizeY(int v) {
  v = std::clamp(v, 0, kMaxSizeY);
  if (v == size_y_) return;
  size_y_ = v;
  redraw_all();
}

void TDotAlpha::SetColour(TColor c) {
  if (c == colour_) return;
  colour_ = c;
  redraw_all();
}

void TDotAlpha::Paint(Canvas& c) {
  Bitmap.Clear(0);
  layer_.DrawTo(Bitmap, 0, 0);
  show(c, Bitmap);
}
