/*
 * Holds ARGB pixels in a QImage and draws, stretches, colour-keys and serialises them with integer
 * arithmetic. DrawTo and StretchTo clip first, then work row by row; opaque copies and plain
 * blends have short cuts, and other pixels go through combine, which picks the formula from the
 * source bitmap's draw mode. The destination's own modes play no part. SetSize, Assign and
 * LoadData replace the image, so row pointers taken before them must not be used afterwards.
 */
#include "components/bitmap32.h"

#include <algorithm>
#include <stdexcept>

#include "components/pixel_budget.h"

namespace argb {

uint32_t blend(uint32_t f, uint32_t bk, uint32_t master) {
  // Pixel alpha and master alpha multiply into one weight: 128 and 128 give (16384 + 127) / 255 =
  // 64.
  const uint32_t w = div255(a(f) * master);
  if (w == 0) return bk;
  auto ch = [w](uint32_t fc, uint32_t bc) { return div255(fc * w + bc * (255 - w)); };
  // The alpha sum cannot pass 255, since the background adds at most 255 - w; make relies on this,
  // as it does not mask its arguments.
  return make(w + div255(a(bk) * (255 - w)), ch(r(f), r(bk)), ch(g(f), g(bk)), ch(b(f), b(bk)));
}

uint32_t merge(uint32_t f, uint32_t bk, uint32_t master) {
  const uint32_t w = div255(a(f) * master);
  // The background counts only as far as its own alpha reaches. Over a fully transparent pixel bw
  // is 0 and o equals w, so the foreground colour comes through unchanged, whereas blend would mix
  // in the hidden background colour.
  const uint32_t bw = div255(a(bk) * (255 - w));
  const uint32_t o = w + bw;
  if (o == 0) return 0;
  // Adding o / 2 rounds to nearest for a divisor that varies by pixel.
  auto ch = [&](uint32_t fc, uint32_t bc) { return (fc * w + bc * bw + o / 2) / o; };
  return make(o, ch(r(f), r(bk)), ch(g(f), g(bk)), ch(b(f), b(bk)));
}

}  // namespace argb

bool Bitmap32::SetSize(int w, int h) {
  // An unchanged size keeps the present pixels; they are not cleared.
  if (w == Width() && h == Height() && !img_.isNull()) return true;
  // Both bounds matter: 16384 x 2048 is exactly kMaxPixels and passes, while 16384 x 2049 is
  // refused although each side is allowed. A zero side also empties the bitmap but reports
  // success.
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide ||
      static_cast<int64_t>(w) * h > kMaxPixels) {
    img_ = QImage();
    return w == 0 || h == 0;
  }
  QImage next = pixel_budget::image(w, h, QImage::Format_ARGB32);
  if (next.isNull()) {
    img_ = QImage();
    return false;
  }
  next.fill(0);
  img_ = next;
  return true;
}

void Bitmap32::Clear(uint32_t color) {
  if (!Empty()) img_.fill(color);
}

void Bitmap32::FillRect(int x0, int y0, int x1, int y1, uint32_t color) {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, Width());
  y1 = std::min(y1, Height());
  // Clipping can leave x1 below x0, for example when the rectangle lies right of the bitmap; the
  // max turns that into an empty range instead of a reversed one.
  for (int y = y0; y < y1; ++y) std::fill(ScanLine(y) + x0, ScanLine(y) + std::max(x0, x1), color);
}

uint32_t Bitmap32::combine(uint32_t f, uint32_t b) const {
  switch (DrawMode) {
    case dmOpaque:
      return f;
    case dmBlend:
      return CombineMode == cmBlend ? argb::blend(f, b, MasterAlpha)
                                    : argb::merge(f, b, MasterAlpha);
    case dmTransparent:
      return (f & 0xFFFFFF) == (OuterColor & 0xFFFFFF) ? b : f;
    case dmCustom:
      // With no callback set, the background stays as it is.
      return OnPixelCombine ? OnPixelCombine(f, b, MasterAlpha) : b;
  }
  return f;
}

void Bitmap32::DrawTo(Bitmap32& dst, int x, int y, QRect src) const {
  src &= QRect(0, 0, Width(), Height());
  if (src.isEmpty() || dst.Empty()) return;
  QRect target = QRect(x, y, src.width(), src.height()) & QRect(0, 0, dst.Width(), dst.Height());
  if (target.isEmpty()) return;
  // The source start moves by whatever clipping cut off at the left and top: drawing at x = -3
  // puts target.left() at 0, so reading begins 3 pixels into the source rectangle.
  const int sx0 = src.left() + (target.left() - x), sy0 = src.top() + (target.top() - y);
  for (int j = 0; j < target.height(); ++j) {
    const uint32_t* s = ScanLine(sy0 + j) + sx0;
    uint32_t* d = dst.ScanLine(target.top() + j) + target.left();
    if (DrawMode == dmOpaque) {
      std::copy(s, s + target.width(), d);
      continue;
    }
    if (DrawMode == dmBlend && CombineMode == cmBlend) {
      // Transparent and fully opaque pixels are the common case of layers and glyphs.
      for (int i = 0; i < target.width(); ++i) {
        const uint32_t f = s[i], fa = f >> 24;
        if (fa == 0) continue;
        // Both short cuts give what blend would: weight 0 returns the background, and weight 255
        // returns the foreground with alpha 255.
        d[i] = (fa == 255 && MasterAlpha == 255) ? f : argb::blend(f, d[i], MasterAlpha);
      }
      continue;
    }
    for (int i = 0; i < target.width(); ++i) d[i] = combine(s[i], d[i]);
  }
}

Bitmap32::Tap Bitmap32::linear_tap(int64_t d, int64_t sn, int64_t dn) {
  // This is ((d + 0.5) * sn / dn - 0.5) in 1/256 steps. Stretching 2 to 4, d = 1 gives 192 - 128 =
  // 64, so source 0 with a weight of 64 for source 1. d = 0 gives -64, raised to 0; d = 3 gives
  // 320, where i0 and i1 are both 1 and the weight no longer matters.
  const int64_t f = std::max<int64_t>(0, ((2 * d + 1) * sn * 128) / dn - 128);
  const int i0 = static_cast<int>(std::min<int64_t>(f >> 8, sn - 1));
  return {i0, std::min(i0 + 1, static_cast<int>(sn - 1)), static_cast<uint32_t>(f & 0xFF)};
}

void Bitmap32::mix_rows(const uint32_t* a, const uint32_t* b, uint32_t w, uint32_t* out, int n) {
  // Bytewise in 16-bit arithmetic (the largest sum is 255 * 256 + 128), so it vectorises.
  const auto* __restrict pb = reinterpret_cast<const uint8_t*>(a);
  const auto* __restrict qb = reinterpret_cast<const uint8_t*>(b);
  auto* __restrict ob = reinterpret_cast<uint8_t*>(out);
  const uint16_t w1 = static_cast<uint16_t>(256 - w), w2 = static_cast<uint16_t>(w);
  for (int i = 0; i < 4 * n; ++i)
    ob[i] = static_cast<uint8_t>(static_cast<uint16_t>(static_cast<uint16_t>(pb[i] * w1) +
                                                       static_cast<uint16_t>(qb[i] * w2) + 128) >>
                                 8);
}

void Bitmap32::StretchTo(Bitmap32& dst, QRect dr, QRect sr) const {
  sr &= QRect(0, 0, Width(), Height());
  if (sr.isEmpty() || dr.isEmpty() || dst.Empty()) return;
  // Only the loops use the clipped rectangle. Positions are still measured from dr, so a partly
  // hidden stretch samples the same source pixels as a fully visible one.
  const QRect clip = dr & QRect(0, 0, dst.Width(), dst.Height());
  if (clip.isEmpty()) return;
  const int64_t sw = sr.width(), sh = sr.height(), dw = dr.width(), dh = dr.height();
  // The filters from sfLinear onwards all take the linear path.
  const bool linear = StretchFilter != sfNearest && StretchFilter != sfDraft;
  const int cw = clip.width();
  // Per destination column: the source column (nearest), or the two columns and the weight
  // of the second in 1/256 (linear, centre-aligned and clamped at the edges).
  std::vector<int> col0(static_cast<std::size_t>(cw)), col1(static_cast<std::size_t>(cw));
  std::vector<uint32_t> wcol(static_cast<std::size_t>(cw));
  for (int i = 0; i < cw; ++i) {
    const int64_t dx = clip.left() + i - dr.left();
    if (!linear) {
      // Samples at the centre of the destination pixel: 2 columns stretched to 4 give 0, 0, 1, 1.
      // As 2 * dx + 1 stays below 2 * dw, the result stays inside the source rectangle.
      col0[static_cast<std::size_t>(i)] =
          static_cast<int>(sr.left() + ((2 * dx + 1) * sw) / (2 * dw));
      continue;
    }
    const Tap t = linear_tap(dx, sw, dw);
    col0[static_cast<std::size_t>(i)] = sr.left() + t.i0;
    col1[static_cast<std::size_t>(i)] = sr.left() + t.i1;
    wcol[static_cast<std::size_t>(i)] = t.w;
  }
  for (int y = clip.top(); y <= clip.bottom(); ++y) {
    uint32_t* d = dst.ScanLine(y) + clip.left();
    const int64_t dy = y - dr.top();
    if (!linear) {
      const uint32_t* s = ScanLine(static_cast<int>(sr.top() + ((2 * dy + 1) * sh) / (2 * dh)));
      if (DrawMode == dmOpaque) {
        for (int i = 0; i < cw; ++i) d[i] = s[col0[static_cast<std::size_t>(i)]];
      } else {
        for (int i = 0; i < cw; ++i) d[i] = combine(s[col0[static_cast<std::size_t>(i)]], d[i]);
      }
      continue;
    }
    const Tap ty = linear_tap(dy, sh, dh);
    const uint32_t wy = ty.w;
    const uint32_t* r0 = ScanLine(sr.top() + ty.i0);
    const uint32_t* r1 = ScanLine(sr.top() + ty.i1);
    // With equal widths linear_tap yields exactly 256 * dx, so each column has weight 0 and the
    // source columns run on consecutively from col0[0].
    if (sw == dw && DrawMode == dmOpaque) {
      // Columns map one to one: only the rows mix, with the same rounding as the general loop.
      mix_rows(r0 + col0[0], r1 + col0[0], wy, d, cw);
      continue;
    }
    for (int i = 0; i < cw; ++i) {
      const std::size_t k = static_cast<std::size_t>(i);
      const uint32_t a = r0[col0[k]], b = r0[col1[k]], c = r1[col0[k]], e = r1[col1[k]];
      const uint32_t wx = wcol[k];
      uint32_t out;
      // Four equal pixels mix to themselves, because the weights add up to 65536 and the rounding
      // term is shifted out; skipping the arithmetic changes no result.
      if (a == b && a == c && a == e) {
        out = a;
      } else {
        out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
          auto ch = [shift](uint32_t p) { return (p >> shift) & 0xFF; };
          const uint32_t top = ch(a) * (256 - wx) + ch(b) * wx;
          const uint32_t bot = ch(c) * (256 - wx) + ch(e) * wx;
          // The two weightings scale each channel by 256 * 256, hence the shift by 16 with half of
          // 65536 added to round. The largest sum, 255 * 65536 + 32768, fits in 32 bits.
          out |= (((top * (256 - wy) + bot * wy) + 32768) >> 16) << shift;
        }
      }
      d[i] = DrawMode == dmOpaque ? out : combine(out, d[i]);
    }
  }
}

// The colour bits stay, so a repeated call with the same key changes nothing further.
void Bitmap32::MakeTransparent(uint32_t key) {
  for (int y = 0; y < Height(); ++y) {
    uint32_t* s = ScanLine(y);
    for (int x = 0; x < Width(); ++x)
      if ((s[x] & 0xFFFFFF) == (key & 0xFFFFFF)) s[x] &= 0xFFFFFF;
  }
}

void Bitmap32::Assign(const QImage& img) {
  if (img.isNull() || img.width() > kMaxSide || img.height() > kMaxSide) {
    img_ = QImage();
    return;
  }
  // Shared when the format agrees, but the first write through ScanLine copies it.
  pixel_budget::charge_pixels(img.width(), img.height());
  img_ = img.convertToFormat(QImage::Format_ARGB32);
}

std::vector<uint8_t> Bitmap32::SaveData() const {
  std::vector<uint8_t> v;
  const uint32_t w = static_cast<uint32_t>(Width()), h = static_cast<uint32_t>(Height());
  v.reserve(8 + 4 * static_cast<std::size_t>(w) * h);
  // Shifting the bytes out low first fixes the stored order whatever the host's: pixel 0xAARRGGBB
  // is written as BB, GG, RR, AA. An empty bitmap becomes eight zero bytes, which LoadData
  // accepts.
  for (uint32_t x : {w, h})
    for (int k = 0; k < 4; ++k) v.push_back(static_cast<uint8_t>(x >> (8 * k)));
  for (uint32_t y = 0; y < h; ++y) {
    const uint32_t* s = ScanLine(static_cast<int>(y));
    for (uint32_t x = 0; x < w; ++x)
      for (int k = 0; k < 4; ++k) v.push_back(static_cast<uint8_t>(s[x] >> (8 * k)));
  }
  return v;
}

void Bitmap32::LoadData(const std::vector<uint8_t>& data) {
  if (data.size() < 8) throw std::runtime_error("Invalid 32-bit bitmap: short data");
  auto rd = [&](std::size_t o) {
    // The top byte is widened to unsigned first, because a value of 128 or more shifted by 24 does
    // not fit a signed int.
    return static_cast<int32_t>(data[o] | (data[o + 1] << 8) | (data[o + 2] << 16) |
                                (static_cast<uint32_t>(data[o + 3]) << 24));
  };
  const int64_t w = rd(0), h = rd(4);
  if (w < 0 || h < 0) throw std::runtime_error("Invalid 32-bit bitmap: negative size");
  // The side limits are tested before the product, which keeps w * h and the length check below
  // far from overflow.
  if (w > kMaxSide || h > kMaxSide || w * h > kMaxPixels)
    throw std::runtime_error("Invalid 32-bit bitmap: too large");
  if (static_cast<int64_t>(data.size()) != 8 + 4 * w * h)
    throw std::runtime_error("Invalid 32-bit bitmap: size disagrees with its data");
  if (w == 0 || h == 0) {
    img_ = QImage();
    return;
  }
  // The checks above throw with the old image intact; a failure here leaves the bitmap empty.
  if (!SetSize(static_cast<int>(w), static_cast<int>(h)) || Empty())
    throw std::runtime_error("Invalid 32-bit bitmap: out of memory");
  std::size_t o = 8;
  for (int y = 0; y < h; ++y) {
    uint32_t* d = ScanLine(y);
    for (int x = 0; x < w; ++x, o += 4) d[x] = static_cast<uint32_t>(rd(o));
  }
}
