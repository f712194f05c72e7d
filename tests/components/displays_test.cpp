// ctest-labels: displays
#include "component_fixture.h"
#include "components/bitmap32.h"
#include "components/talpha.h"
#include "components/tbfmled.h"
#include "components/tdotalpha.h"
#include "components/tdotmatrix.h"

namespace {

// The rectangle is clipped to the bitmap first, so a cell partly outside is safe to ask for. With
// no overlap the bounds are empty, neither loop runs and the count is 0.
int count_pixels(const Bitmap32& b, QRect r, std::function<bool(uint32_t)> pred) {
  int n = 0;
  r &= QRect(0, 0, b.Width(), b.Height());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += pred(b.Pixel(x, y));
  return n;
}

// Builds stored bitmap data: width and height as little-endian 32-bit numbers, then four filler
// bytes per pixel. The pixel count is separate from w * h so that a test can make the two
// disagree; -1 is written as four 0xFF bytes.
std::vector<uint8_t> data32(int32_t w, int32_t h, std::size_t pixels) {
  std::vector<uint8_t> v;
  for (int32_t x : {w, h})
    for (int k = 0; k < 4; ++k)
      v.push_back(static_cast<uint8_t>(static_cast<uint32_t>(x) >> (8 * k)));
  v.resize(8 + 4 * pixels, 0x11);
  return v;
}

}  // namespace

TEST(Bitmap32Formulas, BlendMergeAndModesOnAHandWrittenTable) {
  struct Case {
    const char* name;
    uint32_t f, b, master;
    uint32_t blend, merge;
  };
  // Blend and merge agree wherever the background is opaque. They part over nothing: blend scales
  // red to 255 * 128 / 255 = 128, while merge keeps it at 255 and carries the weight in alpha
  // alone.
  const std::vector<Case> cases = {
      {"opaque over", 0xFF102030, 0xFF405060, 255, 0xFF102030, 0xFF102030},
      {"transparent over", 0x00102030, 0xFF405060, 255, 0xFF405060, 0xFF405060},
      // a = 128: channel (0x00*128 + 0xFF*127 + 127)/255 = 127; alpha 128 + 255*127/255 = 255
      {"half white over black", 0x80FFFFFF, 0xFF000000, 255, 0xFF808080, 0xFF808080},
      // master 128 on an opaque pixel weighs like alpha 128
      {"master alpha", 0xFFFFFFFF, 0xFF000000, 128, 0xFF808080, 0xFF808080},
      // over a transparent background merge keeps the foreground colour at its alpha
      {"over nothing", 0x80FF0000, 0x00000000, 255, 0x80800000, 0x80FF0000},
      {"master zero", 0xFFFFFFFF, 0xFF123456, 0, 0xFF123456, 0xFF123456},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(argb::blend(c.f, c.b, c.master), c.blend) << c.name;
    EXPECT_EQ(argb::merge(c.f, c.b, c.master), c.merge) << c.name;
  }
  Bitmap32 src(2, 1), dst(2, 1);
  src.SetPixel(0, 0, 0x80FFFFFF);
  src.SetPixel(1, 0, 0xFF00FF00);
  for (TDrawMode mode : {dmOpaque, dmBlend, dmTransparent}) {
    // Each mode starts again from black, or a pixel left out by one mode would show what the mode
    // before it drew.
    dst.Clear(0xFF000000);
    src.DrawMode = mode;
    // The alpha here is 0 but the source pixel's is 255, so a match on colour alone is enough for
    // the transparent mode to skip the pixel.
    src.OuterColor = 0x0000FF00;
    src.DrawTo(dst, 0, 0);
    // Only the blend mode mixes with the target. The other two copy the pixel as it is, including
    // its alpha of 0x80.
    const uint32_t want0 = mode == dmOpaque  ? 0x80FFFFFF
                           : mode == dmBlend ? 0xFF808080
                                             : 0x80FFFFFF;
    const uint32_t want1 = mode == dmTransparent ? 0xFF000000 : 0xFF00FF00;
    EXPECT_EQ(dst.Pixel(0, 0), want0) << "mode " << mode;
    EXPECT_EQ(dst.Pixel(1, 0), want1) << "mode " << mode;
  }
}

TEST(Bitmap32Formulas, NearestAndLinearStretch) {
  Bitmap32 src(2, 1), dst(4, 1);
  src.SetPixel(0, 0, 0xFF000000);
  src.SetPixel(1, 0, 0xFFFFFFFF);
  src.StretchTo(dst, QRect(0, 0, 4, 1), QRect(0, 0, 2, 1));
  EXPECT_EQ(dst.Pixel(1, 0), 0xFF000000u);
  EXPECT_EQ(dst.Pixel(2, 0), 0xFFFFFFFFu);
  src.StretchFilter = sfLinear;
  src.StretchTo(dst, QRect(0, 0, 4, 1), QRect(0, 0, 2, 1));
  EXPECT_EQ(dst.Pixel(0, 0), 0xFF000000u) << "clamped at the edge";
  // Sampling goes by pixel centres: target 1 maps to (1 + 0.5) * 2 / 4 - 0.5 = 0.25, and a quarter
  // of 255 rounds to 0x40. Target 2 maps to 0.75, giving 0xBF. The outer two fall at -0.25 and
  // 1.25 and are held to the source.
  EXPECT_EQ(dst.Pixel(1, 0) & 0xFF, 0x40u) << "a quarter of the way";
  EXPECT_EQ(dst.Pixel(2, 0) & 0xFF, 0xBFu);
  EXPECT_EQ(dst.Pixel(3, 0), 0xFFFFFFFFu);
}

TEST(Bitmap32Formulas, DataRoundTripAndBounds) {
  Bitmap32 b(2, 1);
  b.SetPixel(0, 0, 0xFFFF0000);
  b.SetPixel(1, 0, 0x80000000);
  auto d = b.SaveData();
  // Two sizes of four bytes, low byte first, then blue, green, red and alpha for each pixel.
  // Opaque red becomes 00 00 FF FF.
  const std::vector<uint8_t> want = {2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0x80};
  EXPECT_EQ(d, want);
  Bitmap32 c;
  c.LoadData(d);
  EXPECT_EQ(c.Pixel(1, 0), 0x80000000u);
  struct Bad {
    const char* name;
    std::vector<uint8_t> data;
  };
  // The data length has to match the stated size exactly. The last two sizes need more than 32
  // bits for the pixel count: 0x40000 squared is 2 to the power 36, and 0x10000 * 0x10001 is just
  // above 2 to the power 32.
  for (const auto& bad :
       {Bad{"short", {1, 0, 0}}, Bad{"negative", data32(-1, 1, 0)},
        Bad{"one pixel missing", data32(2, 2, 3)}, Bad{"one pixel extra", data32(2, 2, 5)},
        Bad{"huge but short", data32(0x40000, 0x40000, 1)},
        Bad{"product overflows 32 bits", data32(0x10000, 0x10001, 0)}})
    EXPECT_THROW(c.LoadData(bad.data), std::runtime_error) << bad.name;
}

TEST(AlphaFont, BuiltInStripHasItsFixedLayout) {
  QImage strip = alpha_font_strip();
  ASSERT_EQ(strip.width(), 1088);
  ASSERT_EQ(strip.height(), 30);
  // 64 glyphs of 17 columns make the width of 1088, with glyph g starting at column g * 17. Each
  // pixel must be black, the grey of the outline or the white of a lit segment.
  for (int g = 0; g < 64; ++g) {
    int grey = 0, white = 0, other = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = g * 17; x < g * 17 + 17; ++x) {
        QRgb p = strip.pixel(x, y) & 0xFFFFFF;
        grey += p == 0x404040;
        white += p == 0xFFFFFF;
        other += p != 0x404040 && p != 0xFFFFFF && p != 0;
      }
    EXPECT_EQ(other, 0) << "glyph " << g;
    EXPECT_GT(grey, 0) << "glyph " << g << " carries the outline";
    if (g == 31) {
      EXPECT_EQ(white, 0) << "the space is the unlit template";
    } else if (g != 43 && g != 45) {
      EXPECT_GT(white, 0) << "glyph " << g;
    }
  }
}

class AlphaTest : public PanelTest {
 protected:
  void SetUp() override {
    a_ = add<TAlpha>(0, 0, 10, 10);
    QImage strip = alpha_font_strip();
    a_->SetBitmap(&strip);
  }
  // Counts the pixels of one 17-column position that are not fully transparent in the lit layer,
  // so the unlit outline does not count.
  int lit_in(int position) {
    return count_pixels(a_->LitLayer(), QRect(position * 17, 0, 17, 30),
                        [](uint32_t p) { return argb::a(p) != 0; });
  }
  // The display is handed a bare pointer to these and reads up to sixteen cells from it.
  std::array<int, 16> cells_{};
  TAlpha* a_ = nullptr;
};

TEST_F(AlphaTest, CellsLightTheirGlyphsRightToLeft) {
  EXPECT_EQ(a_->Width, 272);
  EXPECT_EQ(a_->Height, 30);
  int draws = a_->draws;
  a_->SetDisplay2(cells_.data());
  EXPECT_EQ(a_->draws, draws) << "sixteen zeros on a new display change nothing";
  // A code n selects glyph n - 1: 1 is glyph 0, 0x20 is glyph 31 and 0x40 is glyph 63.
  cells_[0] = 1;  // A
  a_->SetDisplay2(cells_.data());
  EXPECT_GT(lit_in(15), 0) << "cell 0 is the rightmost";
  EXPECT_EQ(lit_in(0), 0);
  draws = a_->draws;
  a_->SetDisplay2(cells_.data());
  EXPECT_EQ(a_->draws, draws);
  // Cell 0 moves from position 15 to position 0 without the cells being sent again.
  a_->SetReversed(true);
  EXPECT_GT(lit_in(0), 0);
  EXPECT_EQ(lit_in(15), 0);
  // A with a point: glyphs 0 and 45 at one position.
  cells_[0] = 0x2E01;
  a_->SetDisplay2(cells_.data());
  const QImage& lit = a_->LitLayer().Image();
  EXPECT_NE(qAlpha(lit.pixel(15, 26)), 0) << "the point";
  cells_[0] = 0x20;
  a_->SetDisplay2(cells_.data());
  EXPECT_EQ(lit_in(0), 0) << "space lights nothing";
  cells_[0] = 0x30000;  // segment glyphs 64 and 65: not in the built-in strip
  a_->SetDisplay2(cells_.data());
  EXPECT_EQ(lit_in(0), 0);
  cells_[0] = 0x40;  // glyph 63 ends exactly at the strip's edge
  a_->SetDisplay2(cells_.data());
  EXPECT_GT(lit_in(0), 0);
}

TEST_F(AlphaTest, BrightnessAndTheUnlitTemplate) {
  EXPECT_EQ(a_->LitMasterAlpha(), 255u);
  a_->SetIntensity(0);
  EXPECT_EQ(a_->LitMasterAlpha(), 255u) << "a first zero changes nothing";
  a_->SetIntensity(5);
  // The values here fit 8 * intensity + 7: 5 gives 47, 0 gives 7 and 31 gives 255, so even the
  // lowest setting leaves a trace.
  EXPECT_EQ(a_->LitMasterAlpha(), 47u);
  a_->SetIntensity(0);
  EXPECT_EQ(a_->LitMasterAlpha(), 7u);
  a_->SetIntensity(99);
  EXPECT_EQ(a_->LitMasterAlpha(), 255u) << "out-of-range intensity is held to 31";

  a_->SetReversed(true);  // cell 0 at the left, inside the panel
  cells_[0] = 8;          // H: both verticals lit
  a_->SetDisplay2(cells_.data());
  // Returns the brightest green on the panel within the first cell. Lit segments are green, so
  // this follows the intensity.
  auto green_at = [&](int intensity) {
    a_->SetIntensity(intensity);
    a_->Invalidate();
    QRgb max = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 17; ++x) max = std::max(max, static_cast<QRgb>(qGreen(px(x, y))));
    return max;
  };
  EXPECT_LT(green_at(1), green_at(16));
  EXPECT_EQ(green_at(31), 255u);

  // The template glyph shows the unlit segments by OffBrightness.
  const QImage& bg = a_->Background().Image();
  // Measured in red, because the unlit outline is grey and the brightest red equals its
  // brightness.
  auto template_level = [&] {
    int max = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 17; ++x) max = std::max(max, qRed(bg.pixel(x, y)));
    return max;
  };
  EXPECT_EQ(template_level(), 80);
  a_->SetOffBrightness(0);
  EXPECT_EQ(template_level(), 0);
  a_->SetOffBrightness(255);
  EXPECT_EQ(template_level(), 255);
}

TEST_F(AlphaTest, RepaintsFollowTheCellsAtItsOwnSizeAndStretched) {
  a_->SetReversed(true);  // cell 0 at the left, inside the panel
  auto max_green = [&](int scale) {
    a_->Invalidate();
    int max = 0;
    for (int y = 0; y < 30 * scale; ++y)
      for (int x = 0; x < 17 * scale; ++x) max = std::max(max, qGreen(px(x, y)));
    return max;
  };
  // Both sizes go through the same change from a letter to a space, so a stale picture at either
  // size would still show 255 at the second check.
  for (int scale : {1, 2}) {
    a_->SetBounds(0, 0, 272 * scale, 30 * scale);
    cells_[0] = 8;  // H
    a_->SetDisplay2(cells_.data());
    EXPECT_EQ(max_green(scale), 255) << scale;
    cells_[0] = 0x20;
    a_->SetDisplay2(cells_.data());
    EXPECT_EQ(max_green(scale), 80) << "only the unlit template, at scale " << scale;
  }
}

TEST_F(AlphaTest, DarkStripPixelsBecomeTransparent) {
  QImage strip(17 * 2, 4, QImage::Format_RGB32);
  strip.fill(Qt::black);
  strip.setPixel(0, 0, qRgb(99, 99, 99));
  // The limit lies between 99 and 100: a pixel whose brightest channel is 99 is dropped, while red
  // at 100 is kept as 0xFF640000.
  strip.setPixel(1, 0, qRgb(100, 0, 0));
  strip.setPixel(2, 0, qRgb(255, 255, 255));
  a_->SetBitmap(&strip);
  cells_[0] = 1;  // glyph 0
  a_->SetDisplay2(cells_.data());
  const QImage& lit = a_->LitLayer().Image();
  // The display is not reversed here, so cell 0 is at position 15.
  const int x = 15 * 17;
  EXPECT_EQ(qAlpha(lit.pixel(x, 0)), 0);
  EXPECT_EQ(lit.pixel(x + 1, 0), 0xFF640000u) << "red stays as it is";
  EXPECT_EQ(lit.pixel(x + 2, 0), 0xFF00FF00u) << "white becomes Colour";
}

TEST_F(AlphaTest, SizesFromAFileAreBounded) {
  // Column counts and digit widths beyond the limits are brought back into range, at both ends, so
  // that a later draw works with sizes it can handle.
  a_->SetColumns(100000);
  EXPECT_EQ(a_->Columns(), TAlpha::kMaxColumns);
  cells_.fill(1);
  a_->SetDisplay2(cells_.data());  // positions beyond sixteen cells read no cell
  a_->Setup();
  a_->Draw();
  EXPECT_EQ(a_->Width, 64 * 17);
  a_->SetDigitWidth(-3);
  EXPECT_EQ(a_->DigitWidth(), 1);
  a_->SetDigitWidth(1 << 30);
  EXPECT_EQ(a_->DigitWidth(), TAlpha::kMaxDigitWidth);
  a_->SetColumns(-1);
  EXPECT_EQ(a_->Columns(), 0);
  // Renders with zero columns left over from the call above, which must draw nothing rather than
  // fail.
  panel_.Render();
  TAlpha empty;
  empty.Setup();
  empty.Draw();  // no strip: an empty picture
}

TEST_F(PanelTest, DotmatrixRedrawsOnlyChangedDots) {
  auto* d = place<TDotmatrix>(0, 0);
  // 65 dots at a pitch of 7 and a margin of 2 give 457; 21 rows give 149.
  EXPECT_EQ(d->Width, 457);
  EXPECT_EQ(d->Height, 149);
  // 21 rows of 9 bytes, with the high bit as the leftmost dot. A row has 65 dots, so the ninth
  // byte counts only through its top bit.
  std::array<uint8_t, 189> frame{};
  frame[0] = 0x80;       // row 0, dot 0
  frame[9 + 8] = 0x7F;   // row 1, byte 8: dot 64 stays dark
  frame[18 + 8] = 0x80;  // row 2, dot 64
  d->SetMap(frame.data());
  // Counts the dots painted by the last call, which shows that a dot is touched only when it
  // differs from the frame before.
  EXPECT_EQ(d->filled, 2);
  const Bitmap32& dots = d->Dots();
  EXPECT_EQ(dots.Pixel(2, 2), 0xFFFF0000u);
  // A dot is 5 pixels wide at this pitch, so offset 4 is its last pixel and offset 5 is already
  // gap.
  EXPECT_EQ(dots.Pixel(2 + 4, 2 + 4), 0xFFFF0000u);
  EXPECT_EQ(dots.Pixel(2 + 5, 2), 0xFF000000u) << "the gap";
  EXPECT_EQ(dots.Pixel(2 + 64 * 7, 2 + 7), 0xFF000000u);
  EXPECT_EQ(dots.Pixel(2 + 64 * 7, 2 + 14), 0xFFFF0000u);
  d->SetMap(frame.data());
  EXPECT_EQ(d->filled, 0) << "the same frame fills nothing";
  frame[0] = 0;
  d->SetMap(frame.data());
  EXPECT_EQ(d->filled, 1);
  EXPECT_EQ(dots.Pixel(2, 2), 0xFF000000u);
  EXPECT_EQ(px(0, 0) & 0xFFFFFF, 0u) << "shown on the panel";

  d->SetSize(4);
  EXPECT_EQ(d->Width, 262);
  EXPECT_EQ(d->Height, 86);
  // Lights dots 0 and 1, so that the start and the end of the second dot can be probed at the new
  // pitch.
  frame[0] = 0xC0;
  d->SetMap(frame.data());
  EXPECT_EQ(d->Dots().Pixel(2 + 4 + 2, 2), 0xFFFF0000u) << "3 x 3 dots at a pitch of 4";
  EXPECT_EQ(d->Dots().Pixel(2 + 4 + 3, 2), 0xFF000000u);
  d->SetSize(5);
  d->SetMap(frame.data());
  EXPECT_EQ(d->Dots().Pixel(2 + 5 + 2, 2 + 2), 0xFFFF0000u) << "3 x 3 dots at a pitch of 5";
  EXPECT_EQ(d->Dots().Pixel(2 + 5 + 3, 2), 0xFF000000u) << "the gap is 2 from pitch 5";
  EXPECT_EQ(d->Dots().Pixel(2 + 5, 2 + 3), 0xFF000000u);
  for (int bad : {0, -7, 1 << 20}) {
    d->SetSize(bad);
    EXPECT_GE(d->Size(), 1);
    EXPECT_LE(d->Size(), TDotmatrix::kMaxSize);
  }
  // The size stands at its limit after the loop, so this draws a frame with the largest dots
  // allowed.
  d->SetMap(frame.data());
}

TEST_F(PanelTest, DotAlphaCharactersAndUserDefinedOnes) {
  auto* d = place<TDotAlpha>(0, 0);
  // 16 characters of 20 pixels and a margin of 3 give 323. A character is six columns at a pitch
  // of 3, plus 2.
  EXPECT_EQ(d->Width, 323);
  EXPECT_EQ(d->Height, 27);
  std::array<int, 16> cells;
  cells.fill(32);
  int copies = d->glyph_copies;
  d->SetDisplay(cells.data());
  EXPECT_EQ(d->glyph_copies, copies) << "cells already shown copy nothing";
  // '1' with a point at position 0: columns 0x00 0x42 0x7F 0x40 0x00, dots 2 x 2, pitch 3.
  cells[0] = 0x2E31;
  d->SetDisplay(cells.data());
  EXPECT_EQ(d->glyph_copies, copies + 3);
  const Bitmap32& l = d->Layer();
  // Gives the first pixel of a dot. Column 5 is the point, which sits one pixel further right and
  // down than the grid.
  auto dot = [&](int pos, int col, int row) {
    return l.Pixel(pos * 20 + 3 + col * 3 + (col == 5 ? 1 : 0), 3 + row * 3 + (col == 5 ? 1 : 0));
  };
  EXPECT_EQ(dot(0, 2, 0), 0xFF00FFFFu) << "column 2 of '1' is full";
  EXPECT_EQ(dot(0, 2, 6), 0xFF00FFFFu);
  EXPECT_EQ(argb::a(dot(0, 0, 3)), 0u);
  EXPECT_EQ(dot(0, 5, 6), 0xFF00FFFFu) << "the point's dot";
  cells[1] = 0x10041;  // bit 16: a space
  cells[2] = 0x80;     // beyond the font: cleared, nothing drawn
  d->SetDisplay(cells.data());
  for (int pos : {1, 2})
    EXPECT_EQ(count_pixels(l, QRect(pos * 20 + 3, 3, 18, 21),
                           [](uint32_t p) { return (p & 0xFFFFFF) == 0xFFFF00; }),
              0)
        << "position " << pos;

  // Byte 1 is the character code and five pattern bytes follow. They hold 5 + 24 + 6 = 35 set
  // bits, one for each of the 5 by 7 dots, so the first drawing is full.
  const uint8_t record[7] = {0, 0x60, 0xF8, 0xFF, 0xFF, 0xFF, 0x3F};
  d->SetChar(record);
  EXPECT_EQ(dot_alpha_font()[0x60][0], 0xF8) << "the shared table keeps the bytes";
  cells[3] = 0x60;
  d->SetDisplay(cells.data());
  int lit = 0;
  for (int c = 0; c < 5; ++c)
    for (int r = 0; r < 7; ++r) lit += dot(3, c, r) == 0xFF00FFFFu;
  EXPECT_EQ(lit, 35);
  // After a colour change the entry is drawn again from the same bytes read as columns.
  d->SetColour(0x0000FF);
  EXPECT_EQ(dot(3, 0, 3), 0xFFFF0000u) << "0xF8 has row 3 set";
  EXPECT_EQ(argb::a(dot(3, 0, 0)), 0u) << "0xF8 has row 0 clear";
  const uint8_t beyond[7] = {0, 200, 1, 2, 3, 4, 5};
  d->SetChar(beyond);  // no entry for it: ignored
  // The table is shared by the whole process, so the entry is put back for the tests that follow.
  dot_alpha_font()[0x60] = dot_alpha_builtin_font()[0x60];

  d->SetIntensity(31);
  EXPECT_EQ(d->LayerMasterAlpha(), 255u);
  d->SetIntensity(0);
  // At the lowest intensity the layer still keeps about half its weight, so the text stays
  // readable.
  EXPECT_EQ(d->LayerMasterAlpha(), 131u);
  d->SetSizeX(3);
  // Dots of 3 have a pitch of 4, so a character takes 6 * 4 + 2 = 26 pixels, and 16 * 26 + 3 =
  // 419.
  EXPECT_EQ(d->Width, 419);
  d->SetSizeX(1 << 20);
  EXPECT_EQ(d->SizeX(), TDotAlpha::kMaxSizeX);
  d->SetSizeY(-4);
  EXPECT_EQ(d->SizeY(), 0);
  panel_.Render();
}

TEST(DotAlphaFont, RowsTheFormatFixes) {
  // Each row holds five columns, with bit 0 as the top dot, followed by a sixth byte for the
  // point. 0x40 there is the bottom one of the seven rows.
  const DotFont& f = dot_alpha_builtin_font();
  using Row = std::array<uint8_t, 6>;
  EXPECT_EQ(f[0x01], (Row{0x7E, 0x11, 0x11, 0x11, 0x7E, 0}));
  EXPECT_EQ(f[0x41], f[0x01]);
  EXPECT_EQ(f[0x30], (Row{0x3E, 0x51, 0x49, 0x45, 0x3E, 0}));
  EXPECT_EQ(f[0x31], (Row{0x00, 0x42, 0x7F, 0x40, 0x00, 0}));
  EXPECT_EQ(f[0x2C], (Row{0, 0, 0, 0, 0, 0x40}));
  EXPECT_EQ(f[0x2E], f[0x2C]);
  EXPECT_EQ(f[0x1F], (Row{0x48, 0x7E, 0x49, 0x41, 0x42, 0}));
  EXPECT_EQ(f[0x21], f[0x1F]);
  // These codes are blank in the built-in font.
  for (int code : {0x00, 0x23, 0x24, 0x25, 0x26, 0x3A, 0x3B, 0x3C, 0x3E, 0x5B, 0x60, 0x7F})
    EXPECT_EQ(f[static_cast<std::size_t>(code)], Row{}) << "code " << code;
}

TEST_F(PanelTest, LedDotColumns) {
  auto* d = place<TBFMLED>(0, 0);
  EXPECT_EQ(d->Width, 119);
  EXPECT_EQ(d->Height, 46);
  const int draws = d->column_draws;
  // Columns run from 0 to 19, five for each of four characters. A column outside that range is
  // ignored and costs no drawing.
  d->SetDot(20, 0xFF);
  d->SetDot(39, 1);
  d->SetDot(-1, 1);
  EXPECT_EQ(d->column_draws, draws);
  d->SetDot(0, 0x02);  // LED byte 0x01 for digit 0: dot row 1
  EXPECT_EQ(d->column_draws, draws + 1);
  const Bitmap32& b = d->Dots();
  // Bit n is dot row n, at a pitch of 5 below a margin of 4, so 0x02 lands at y 9 and the row
  // above stays empty.
  EXPECT_EQ(b.Pixel(3, 4 + 5), 0xFFFF0000u);
  EXPECT_EQ(b.Pixel(3, 4), 0u);
  d->SetDot(4, 0x80);  // the point after the first character
  // Column 4 is at 4 * 5 plus the margin of 3, and the point is moved one more pitch to the right,
  // into the space between the characters.
  const int x4 = 0 * 4 + 4 * 5 + 3 + 5;
  EXPECT_EQ(b.Pixel(x4, 4 + 7 * 5), 0xFFFF0000u);
  d->SetDot(19, 0x80);
  // A dot is 4 by 4 pixels, so 16 lit pixels in this row are exactly one point.
  EXPECT_EQ(count_pixels(b, QRect(0, 4 + 7 * 5, b.Width(), 4), [](uint32_t p) { return p != 0; }),
            16)
      << "only column 4's point is lit";
  d->SetSpacing(0);
  // The spacing of 4 after each of the four characters is gone: 119 - 16 = 103.
  EXPECT_EQ(d->Width, 103);
  d->SetSizeX(1 << 20);
  EXPECT_EQ(d->SizeX(), TBFMLED::kMaxDot);
  panel_.Render();
}

TEST_F(PanelTest, BothBitmapFormatsRoundTrip) {
  auto* a = add<TAlpha>(0, 0, 1, 1);
  QImage strip = alpha_font_strip();
  a->SetBitmap(&strip);
  a->SetColour(0x0000FF);
  auto* m = add<TDotmatrix>(0, 200, 1, 1);
  m->Bitmap.SetSize(3, 2);
  // The last pixel, half transparent, shows that the whole bitmap and its alpha survive.
  m->Bitmap.SetPixel(2, 1, 0x80123456);
  m->Bitmap.MasterAlpha = 100;
  auto bytes = stream::write_resource("Layout", panel_.SaveLayout());
  TCanvasPanel other;
  other.LoadLayout(stream::read_resource(bytes));
  // Components come back in the order they were added. A wrong type gives null, which the
  // assertion below catches before either pointer is used.
  auto* a2 = dynamic_cast<TAlpha*>(other.Components()[0].get());
  auto* m2 = dynamic_cast<TDotmatrix*>(other.Components()[1].get());
  ASSERT_TRUE(a2 && m2);
  EXPECT_EQ(a2->GetBitmap().size(), strip.size());
  EXPECT_EQ(a2->GetBitmap().pixel(40, 10), strip.pixel(40, 10));
  EXPECT_EQ(a2->Colour(), 0x0000FF);
  EXPECT_EQ(m2->Bitmap.Pixel(2, 1), 0x80123456u);
  EXPECT_EQ(m2->Bitmap.MasterAlpha, 100u);
  // Saving the loaded panel again must give the same bytes, which covers the stored properties not
  // compared one by one above.
  EXPECT_EQ(stream::write_resource("Layout", other.SaveLayout()), bytes);
}
