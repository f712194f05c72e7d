/*
 * Renders character cells as glyphs cut from a font strip. Setup derives the recoloured glyphs and
 * the dim background from the strip, colour and digit width; Draw then stamps the current cells
 * into the lit layer, and Paint joins both layers in a cached frame. Setup resizes the layers, so
 * a change that needs both must run Setup before Draw.
 */
#include "components/talpha.h"

#include <QFile>
#include <algorithm>

#include "components/prop_macros.h"

TAlpha::TAlpha() {
  ScaleMode = smStretch;
  Bitmap.StretchFilter = sfNearest;
  lit_.DrawMode = dmBlend;
  unlit_.DrawMode = dmBlend;
  coloured_.DrawMode = dmBlend;
  Width = columns_ * digit_width_;
  Height = 30;
}

const PropTable& TAlpha::Table() {
  using T = TAlpha;
  static const PropTable t = [] {
    PropTable t = base_table();
    add_head(t);
    t.push_back(props::bitmap<T>(
        "Bitmap", [](const T& c) -> const QImage& { return c.strip_; },
        [](T& c, const QImage& img) { c.SetBitmap(&img); }));
    add_tail(t);
    t.push_back(TAVO_INT(T, "Columns", Columns, SetColumns, 0));
    t.push_back(TAVO_INT(T, "DigitWidth", DigitWidth, SetDigitWidth, 17));
    t.push_back(TAVO_COLOR(T, "Colour", Colour, SetColour, 0));
    t.push_back(props::string<T>(
        "Display", [](const T&) { return std::string(); },
        [](T& c, const std::string& s) { c.SetDisplay(s); }));
    t.push_back(TAVO_INT(T, "Intensity", Intensity, SetIntensity, 0));
    t.push_back(TAVO_INT(T, "OffBrightness", OffBrightness, SetOffBrightness, 0));
    t.push_back(TAVO_BOOL(T, "Reversed", Reversed, SetReversed, false));
    return t;
  }();
  return t;
}

// cells16 must point to at least sixteen ints. Identical cells return before any drawing, which
// keeps frequent refreshes cheap.
void TAlpha::SetDisplay2(const int* cells16) {
  if (std::equal(cells_.begin(), cells_.end(), cells16)) return;
  std::copy(cells16, cells16 + 16, cells_.begin());
  Draw();
  Invalidate();
}

void TAlpha::SetIntensity(int intensity) {
  if (intensity == intensity_) return;
  intensity_ = intensity;
  // Maps 0..31 to an alpha of 7..255, so the lowest level is still faintly visible. The glyphs are
  // not redrawn, since brightness is applied when the layers are combined.
  lit_.MasterAlpha = static_cast<uint32_t>(std::clamp(intensity, 0, 31) * 8 + 7);
  Invalidate();
}

// A null pointer or null picture clears the strip and keeps the present height.
void TAlpha::SetBitmap(const QImage* strip) {
  strip_ = strip ? *strip : QImage();
  coloured_.Assign(strip_);
  SetBounds(Left, Top, digit_width_ * columns_, strip_.isNull() ? Height : strip_.height());
  Setup();
  Draw();
  Invalidate();
}

void TAlpha::SetColumns(int c) {
  c = std::clamp(c, 0, kMaxColumns);
  if (c == columns_) return;
  columns_ = c;
  SetBounds(Left, Top, columns_ * digit_width_, strip_.isNull() ? Height : strip_.height());
  Draw();
  Invalidate();
}

void TAlpha::SetDigitWidth(int w) {
  w = std::clamp(w, 1, kMaxDigitWidth);
  if (w == digit_width_) return;
  digit_width_ = w;
  Setup();
  Draw();
  Invalidate();
}

void TAlpha::SetColour(TColor c) {
  if (c == colour_) return;
  colour_ = c;
  Setup();
  Draw();
  Invalidate();
}

void TAlpha::SetOffBrightness(int b) {
  if (b == off_brightness_) return;
  off_brightness_ = b;
  unlit_.MasterAlpha = static_cast<uint32_t>(std::clamp(b, 0, 255));
  compose_background();
  Invalidate();
}

void TAlpha::SetReversed(bool r) {
  if (r == reversed_) return;
  reversed_ = r;
  Draw();
  Invalidate();
}

void TAlpha::compose_background() {
  // Starts from opaque black so that the template's MasterAlpha sets how bright the unlit segments
  // look.
  background_.Clear(0xFF000000);
  unlit_.DrawTo(background_, 0, 0);
}

// Builds the unlit template from glyph 31 and repeats it in each column. Any pixel that is not
// pure black turns white, so a dark grey of 40, which Setup makes transparent in the lit glyphs,
// still appears here.
void TAlpha::GenerateOff() {
  const int h = coloured_.Height();
  Bitmap32 cell(digit_width_, h);
  if (cell.Empty()) return;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < digit_width_; ++x) {
      const int sx = 31 * digit_width_ + x;
      // With 17-pixel digits the glyph starts at x = 527. Columns past the end of a shorter strip
      // count as black.
      const uint32_t p = sx < coloured_.Width() ? coloured_.Pixel(sx, y) : 0xFF000000;
      cell.SetPixel(x, y, (p & 0xFFFFFF) != 0 ? 0xFFFFFFFF : 0xFF000000);
    }
  for (int pos = 0; pos < columns_; ++pos) cell.DrawTo(unlit_, pos * digit_width_, 0);
}

void TAlpha::Setup() {
  const int w = digit_width_ * columns_;
  const int h = strip_.isNull() ? 0 : strip_.height();
  for (Bitmap32* b : {&unlit_, &background_, &lit_}) b->SetSize(w, h);
  unlit_.Clear(0xFF000000);
  // Recolouring overwrites the white pixels it looks for, so it must start from the untouched
  // strip each time.
  coloured_.Assign(strip_);
  if (!coloured_.Empty()) {
    GenerateOff();
    const uint32_t col = color_to_argb(colour_);
    for (int y = 0; y < coloured_.Height(); ++y) {
      uint32_t* s = coloured_.ScanLine(y);
      for (int x = 0; x < coloured_.Width(); ++x) {
        // Pixels with all three channels below 100 become transparent and pure white takes the
        // display colour; anything else keeps its own colour.
        if (argb::r(s[x]) < 100 && argb::g(s[x]) < 100 && argb::b(s[x]) < 100)
          s[x] &= 0x00FFFFFF;
        else if ((s[x] & 0xFFFFFF) == 0xFFFFFF)
          s[x] = col;
      }
    }
  }
  unlit_.MasterAlpha = static_cast<uint32_t>(std::clamp(off_brightness_, 0, 255));
  compose_background();
}

void TAlpha::GetChar(Bitmap32& layer, int glyph, int position) {
  const int64_t end = static_cast<int64_t>(glyph + 1) * digit_width_;
  // A glyph that is not wholly inside the strip is skipped. A strip 1088 wide with 17-pixel digits
  // offers glyphs 0 to 63.
  if (glyph < 0 || end > coloured_.Width()) return;
  coloured_.DrawTo(layer, position * digit_width_, 0,
                   QRect(glyph * digit_width_, 0, digit_width_, coloured_.Height()));
}

// Bit i of the mask draws glyph 64 + i, all at the same position, so a character is built up from
// single segments. Bits whose glyph the strip lacks draw nothing.
void TAlpha::DrawCustom(uint32_t mask, int position) {
  for (int i = 0; i < 16; ++i)
    if (mask & (1u << i)) GetChar(lit_, 64 + i, position);
}

void TAlpha::Draw() {
  ++draws;
  lit_.Clear(0);
  for (int c = 0; c < columns_; ++c) {
    // Positions beyond the sixteen cells show a blank cell.
    const uint32_t v = c < 16 ? static_cast<uint32_t>(cells_[static_cast<std::size_t>(c)]) : 0;
    // Unless reversed, cell 0 goes to the rightmost column: position 15 of 16.
    const int p = reversed_ ? c : columns_ - 1 - c;
    // A value with anything in its upper 16 bits is a segment mask; its lower half is then
    // ignored.
    if (v >= 0x10000) {
      DrawCustom(v >> 16, p);
      continue;
    }
    // Cell values count from one, with 0 standing for glyph 31. For 0x2C02, d is 0x2C01: glyph 1
    // is drawn, and the high byte 0x2C adds glyph 0x2B on top of it.
    const uint32_t d = v == 0 ? 31 : ((v - 1) & 0xFFFF);
    GetChar(lit_, static_cast<int>(d & 0x3F), p);
    const uint32_t high = d >> 8;
    if (high == 0x2C || high == 0x2E) GetChar(lit_, static_cast<int>(high) - 1, p);
  }
}

void TAlpha::Paint(Canvas& c) {
  // MasterAlpha is part of the key because changing it leaves the lit layer's pixels, and so its
  // cache key, untouched. The unlit brightness needs no entry, being already blended into the
  // background.
  const std::array<qint64, 3> key{background_.Image().cacheKey(), lit_.Image().cacheKey(),
                                  lit_.MasterAlpha};
  if (key != frame_key_) {
    frame_.SetSize(background_.Width(), background_.Height());
    frame_.Clear(0);
    background_.DrawTo(frame_, 0, 0);
    lit_.DrawTo(frame_, 0, 0);
    frame_key_ = key;
  }
  show(c, frame_);
}

QImage alpha_font_strip() {
  // The resource lives in a static library, where its registration is not linked by itself.
  Q_INIT_RESOURCE(components);
  // If the picture cannot be loaded, the result is a null image.
  QImage img(":/components/ALPHA.bmp");
  return img.convertToFormat(QImage::Format_RGB32);
}
