/*
 * Draws and combines the picture parts that reels have in common: borders, win lines, lamp shading
 * and sparse overlays. Shading comes in two forms that must agree to the bit: shade_row multiplies
 * a finished row in place, while ShadeFactors prepares factors that mix_shade_row applies as it
 * blends two rows. ShadeFactors and SparseLayer cache what they derive from a picture and compare
 * QImage cache keys to notice a change.
 */
#include "components/reel_common.h"

#include <algorithm>

#include "components/gdi.h"
#include "components/pixel_budget.h"

namespace reel_art {

// The corners are inset by half the pen so that the whole stroke stays inside w x h. With b = 3
// and w = 10 the sides run at x = 1 and x = 8, covering 0..2 and 7..9.
void draw_border(QPainter& p, int w, int h, int b, TColor color) {
  if (b <= 0) return;
  QPen pen(gdi::qcolor(color), b);
  // A mitred join keeps the outer corners square; Qt's default bevel would cut them off.
  pen.setJoinStyle(Qt::MiterJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  const QPoint pts[4] = {{b / 2, b / 2},
                         {w - (b + 1) / 2, b / 2},
                         {w - (b + 1) / 2, h - (b + 1) / 2},
                         {b / 2, h - (b + 1) / 2}};
  p.drawPolygon(pts, 4);
}

QPen win_line_pen(TColor color, int width) {
  return QPen(gdi::qcolor(color), std::max(1, width));
}

void draw_win_lines(QPainter& p, int fw, std::span<const QRect, 3> zones, int count, int number) {
  // Each zone as its top and the row past its bottom.
  auto top = [&](int k) { return zones[k].top(); };
  // QRect::bottom() is top + height - 1, so the row past the end is worked out from the height.
  auto end = [&](int k) { return zones[k].top() + zones[k].height(); };
  auto mid = [&](int k) { return (top(k) + end(k)) / 2; };
  // Lines are added as count rises: middle zone, then bottom, then top.
  p.drawLine(0, mid(1), fw, mid(1));
  if (count >= 2) p.drawLine(0, mid(2), fw, mid(2));
  if (count >= 3) p.drawLine(0, mid(0), fw, mid(0));
  if (count < 4) return;
  auto falling = [&](int k) { p.drawLine(0, top(k) + 2, fw, end(k) - 2); };
  auto rising = [&](int k) { p.drawLine(0, end(k) - 2, fw, top(k) + 2); };
  // Indexed by number; the value is a zone and -1 means no line. Number 2 with count 4 gives a
  // falling line in zone 2 and a rising one in zone 0. The two tables ending in 6 add a second
  // pair when count is at least 6, and only for numbers 4 to 6.
  static const int kFalling[7] = {0, 1, 2, 0, 1, 2, -1};
  static const int kRising[7] = {2, 1, 0, 2, 1, 0, -1};
  static const int kFalling6[7] = {-1, -1, -1, -1, 0, 1, 2};
  static const int kRising6[7] = {-1, -1, -1, -1, 2, 1, 0};
  if (number < 0 || number > 6) return;
  if (kFalling[number] >= 0) falling(kFalling[number]);
  if (kRising[number] >= 0) rising(kRising[number]);
  if (count >= 6) {
    if (kFalling6[number] >= 0) falling(kFalling6[number]);
    if (kRising6[number] >= 0) rising(kRising6[number]);
  }
}

void shade_row(uint32_t* d, const uint32_t* m, int n) {
  // Two plain passes that vectorise, a chunk at a time in a buffer on the stack: every byte
  // multiplied, then the alpha bytes put back.
  constexpr int kChunk = 256;
  alignas(16) uint32_t tmp[kChunk];
  for (int x0 = 0; x0 < n; x0 += kChunk) {
    const int k = std::min(kChunk, n - x0);
    uint32_t* __restrict dc = d + x0;
    const auto* __restrict db = reinterpret_cast<const uint8_t*>(dc);
    const auto* __restrict mb = reinterpret_cast<const uint8_t*>(m + x0);
    auto* __restrict t = reinterpret_cast<uint8_t*>(tmp);
    // The product is at most 255 * 255 = 65025, which fits 16 bits. The shift divides by 256, so
    // even a shade of 255 darkens slightly: 200 becomes 199.
    for (int i = 0; i < 4 * k; ++i) t[i] = static_cast<uint8_t>((uint16_t(db[i]) * mb[i]) >> 8);
    const uint32_t* __restrict t32 = tmp;
    for (int x = 0; x < k; ++x) dc[x] = (t32[x] & 0x00FFFFFFu) | (dc[x] & 0xFF000000u);
  }
}

const uint16_t* ShadeFactors::Rows(const Bitmap32& shade, int w, int h) {
  // Qt gives an image a new cache key when its pixels are modified, so comparing keys replaces
  // comparing pixels.
  const qint64 key = shade.Image().cacheKey();
  if (key == key_ && w == w_ && h == h_ && !f_.empty()) return f_.data();
  const std::size_t row = 4 * static_cast<std::size_t>(std::max(w, 0));
  const std::size_t n = row * static_cast<std::size_t>(std::max(h, 0));
  // Charged only when the vector has to grow, and before it does.
  if (n > f_.capacity()) pixel_budget::charge(static_cast<int64_t>(n * sizeof(uint16_t)));
  // 256 is the neutral factor: (v * 256) >> 8 is v again.
  f_.assign(n, 256);
  const int sw = std::min(w, shade.Width()), sh = std::min(h, shade.Height());
  for (int y = 0; y < sh; ++y) {
    const auto* m = reinterpret_cast<const uint8_t*>(shade.ScanLine(y));
    uint16_t* f = f_.data() + row * static_cast<std::size_t>(y);
    for (int i = 0; i < 4 * sw; ++i) f[i] = (i & 3) == 3 ? 256 : m[i];
  }
  key_ = key;
  w_ = w;
  h_ = h;
  return f_.data();
}

// w is the weight of b in 256ths and must lie in 0..256, or 256 - w wraps. For bytes 100 and 200
// with w = 64 the mix is (19200 + 12800 + 128) >> 8 = 125, and a factor of 128 then makes it 62.
void mix_shade_row(const uint32_t* a, const uint32_t* b, uint32_t w, const uint16_t* f,
                   uint32_t* out, int n) {
  // Both steps in 16-bit arithmetic (at most 255 * 256 + 128, then 255 * 256): it vectorises.
  const auto* __restrict pb = reinterpret_cast<const uint8_t*>(a);
  const auto* __restrict qb = reinterpret_cast<const uint8_t*>(b);
  const uint16_t* __restrict fb = f;
  auto* __restrict ob = reinterpret_cast<uint8_t*>(out);
  const uint16_t w1 = static_cast<uint16_t>(256 - w), w2 = static_cast<uint16_t>(w);
  for (int i = 0; i < 4 * n; ++i) {
    const uint16_t v =
        static_cast<uint16_t>(static_cast<uint16_t>(static_cast<uint16_t>(pb[i] * w1) +
                                                    static_cast<uint16_t>(qb[i] * w2) + 128) >>
                              8);
    ob[i] = static_cast<uint8_t>(static_cast<uint16_t>(v * fb[i]) >> 8);
  }
}

// Covers only the area both pictures share; pixels of dst beyond the shade stay as they are.
void shade(Bitmap32& dst, const Bitmap32& s) {
  const int w = std::min(dst.Width(), s.Width()), h = std::min(dst.Height(), s.Height());
  for (int y = 0; y < h; ++y) shade_row(dst.ScanLine(y), s.ScanLine(y), w);
}

Bitmap32 keyed(const QImage& img, QPoint key_at) {
  Bitmap32 b;
  b.Assign(img);
  b.DrawMode = dmBlend;
  // An empty picture or a key point outside it is left without a keyed colour, though it is still
  // drawn as a blend layer.
  if (!b.Empty() && QRect(0, 0, b.Width(), b.Height()).contains(key_at))
    b.MakeTransparent(b.Pixel(key_at.x(), key_at.y()));
  return b;
}

// Splits rows wherever alpha changes between clear, partial and full. Alphas 0, 255, 255, 128, 0
// give an opaque run from 1 to 3 and a partial one from 3 to 4, with x1 exclusive.
void SparseLayer::find_runs(const Bitmap32& layer) {
  runs_.clear();
  for (int y = 0; y < layer.Height(); ++y) {
    const uint32_t* s = layer.ScanLine(y);
    for (int x = 0; x < layer.Width();) {
      const uint32_t a = s[x] >> 24;
      if (a == 0) {
        ++x;
        continue;
      }
      const int x0 = x;
      const bool opaque = a == 255;
      for (; x < layer.Width(); ++x) {
        const uint32_t b = s[x] >> 24;
        if (b == 0 || (b == 255) != opaque) break;
      }
      // A picture of stripes has as many runs as half its pixels.
      if (runs_.size() == runs_.capacity())
        pixel_budget::charge(
            static_cast<int64_t>(std::max<std::size_t>(2 * runs_.capacity(), 1) * sizeof(Run)));
      runs_.push_back({y, x0, x, opaque});
    }
  }
  key_ = layer.Image().cacheKey();
}

void SparseLayer::DrawTo(const Bitmap32& layer, Bitmap32& dst) {
  // The runs only describe plain alpha blending, so other modes go through the full draw.
  if (layer.DrawMode != dmBlend || layer.CombineMode != cmBlend) {
    layer.DrawTo(dst, 0, 0);
    return;
  }
  if (layer.Empty() || dst.Empty()) return;
  if (layer.Image().cacheKey() != key_) find_runs(layer);
  const uint32_t m = layer.MasterAlpha;
  for (const Run& r : runs_) {
    // Runs are stored top to bottom, so none after this one can be inside dst.
    if (r.y >= dst.Height()) break;
    const int x1 = std::min(r.x1, dst.Width());
    if (x1 <= r.x0) continue;
    const uint32_t* s = layer.ScanLine(r.y);
    uint32_t* d = dst.ScanLine(r.y);
    // Full alpha at full MasterAlpha replaces the destination, so the run can be copied without
    // blending.
    if (r.opaque && m == 255) {
      std::copy(s + r.x0, s + x1, d + r.x0);
      continue;
    }
    for (int x = r.x0; x < x1; ++x)
      d[x] = (s[x] >> 24 == 255 && m == 255) ? s[x] : argb::blend(s[x], d[x], m);
  }
}

}  // namespace reel_art
