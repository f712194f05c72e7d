// Our 32-bit bitmap: ARGB pixels (blue in the low byte, alpha in the high byte) with a master
// alpha, a draw mode, a combine mode and a stretch filter, and blend, combine, stretch and
// colour-key loops written out by hand so that every result is exact.
//
// The arithmetic, for a foreground pixel F drawn over a background pixel B with master alpha M
// (all channels 0-255, "/" rounding to nearest with (x + 127) / 255):
//   weight  a = Fa * M / 255
//   cmBlend: each colour channel = (F * a + B * (255 - a)) / 255, B taken as opaque;
//            alpha = a + Ba * (255 - a) / 255
//   cmMerge: alpha o = a + Ba * (255 - a) / 255; each colour channel =
//            (F * a + B * Ba * (255 - a) / 255) / o (0 when o is 0)
// dmOpaque copies F unchanged (alpha included) and ignores M; dmBlend uses the combine mode;
// dmTransparent copies F where its colour differs from OuterColor and leaves B elsewhere;
// dmCustom calls the bitmap's custom combine with (F, B, M).
#pragma once

#include <QImage>
#include <QRect>
#include <cstdint>
#include <functional>
#include <vector>

enum TDrawMode { dmOpaque, dmBlend, dmCustom, dmTransparent };
enum TCombineMode { cmBlend, cmMerge };
enum TStretchFilter { sfNearest, sfDraft, sfLinear, sfCosine, sfSpline, sfLanczos, sfMitchell };

namespace argb {
inline uint8_t a(uint32_t c) {
  return static_cast<uint8_t>(c >> 24);
}
inline uint8_t r(uint32_t c) {
  return static_cast<uint8_t>(c >> 16);
}
inline uint8_t g(uint32_t c) {
  return static_cast<uint8_t>(c >> 8);
}
inline uint8_t b(uint32_t c) {
  return static_cast<uint8_t>(c);
}
inline uint32_t make(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return (a << 24) | (r << 16) | (g << 8) | b;
}
inline uint32_t div255(uint32_t x) {
  return (x + 127) / 255;
}
uint32_t blend(uint32_t f, uint32_t b, uint32_t master);
uint32_t merge(uint32_t f, uint32_t b, uint32_t master);
}  // namespace argb

class Bitmap32 {
 public:
  Bitmap32() = default;
  Bitmap32(int w, int h) { SetSize(w, h); }

  int Width() const { return img_.width(); }
  int Height() const { return img_.height(); }
  bool Empty() const { return img_.isNull() || img_.width() == 0 || img_.height() == 0; }
  // Sizes are bounded; a refused size leaves the bitmap empty. New pixels are 0.
  bool SetSize(int w, int h);
  void Clear(uint32_t color);
  uint32_t* ScanLine(int y) { return reinterpret_cast<uint32_t*>(img_.scanLine(y)); }
  const uint32_t* ScanLine(int y) const {
    return reinterpret_cast<const uint32_t*>(img_.constScanLine(y));
  }
  uint32_t Pixel(int x, int y) const { return ScanLine(y)[x]; }
  void SetPixel(int x, int y, uint32_t c) { ScanLine(y)[x] = c; }
  // Plain writes into (x0, y0)-(x1, y1) exclusive, clipped to the bitmap.
  void FillRect(int x0, int y0, int x1, int y1, uint32_t color);

  // Draws the source rectangle of this bitmap at (x, y) of dst by this bitmap's draw mode.
  void DrawTo(Bitmap32& dst, int x, int y, QRect src) const;
  void DrawTo(Bitmap32& dst, int x, int y) const {
    DrawTo(dst, x, y, QRect(0, 0, Width(), Height()));
  }
  // Stretches the source rectangle onto the destination rectangle with the stretch filter.
  void StretchTo(Bitmap32& dst, QRect dst_rect, QRect src_rect) const;
  // The linear filter's two source rows (or columns) of destination row d when sn rows are
  // stretched to dn, centre-aligned and clamped at the edges, and the second's weight in 1/256.
  struct Tap {
    int i0, i1;
    uint32_t w;
  };
  static Tap linear_tap(int64_t d, int64_t sn, int64_t dn);
  // n pixels of out = (a * (256 - w) + b * w + 128) >> 8, every channel alike.
  static void mix_rows(const uint32_t* a, const uint32_t* b, uint32_t w, uint32_t* out, int n);
  // Every pixel whose colour (alpha ignored) equals the key's gets alpha 0.
  void MakeTransparent(uint32_t key);

  const QImage& Image() const { return img_; }
  void Assign(const QImage& img);  // converted to ARGB32

  TDrawMode DrawMode = dmOpaque;
  TCombineMode CombineMode = cmBlend;
  TStretchFilter StretchFilter = sfNearest;
  uint32_t MasterAlpha = 255;
  uint32_t OuterColor = 0;
  std::function<uint32_t(uint32_t f, uint32_t b, uint32_t master)> OnPixelCombine;

  // The stream's `Data`: i32 width, i32 height, then the pixels top row first.
  std::vector<uint8_t> SaveData() const;
  // Throws std::runtime_error unless the payload is exactly 8 + 4 * W * H bytes with W and H
  // not negative and within the size bound.
  void LoadData(const std::vector<uint8_t>& data);

  static constexpr int kMaxSide = 16384;
  static constexpr int64_t kMaxPixels = 32ll * 1024 * 1024;

 private:
  uint32_t combine(uint32_t f, uint32_t b) const;
  QImage img_;
};
