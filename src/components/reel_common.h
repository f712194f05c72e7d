// Pieces the reels share: the border, the win lines, the lamp shading combine, position
// arithmetic and the memory budget of pre-rendered pictures.
#pragma once

#include <QImage>
#include <QPainter>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "components/bitmap32.h"
#include "components/component.h"

namespace reel_art {

// One closed line of pen width b through the border's middle, skipped when b is 0.
void draw_border(QPainter& p, int w, int h, int b, TColor color);

// The pen of a reel's win lines: the border colour, at least one pixel wide.
QPen win_line_pen(TColor color, int width);
// The win lines of a vertical reel across a frame of width fw, for its three zones (top to
// bottom): horizontal lines by `count`, diagonals for 4 and 6 chosen by `number`.
void draw_win_lines(QPainter& p, int fw, std::span<const QRect, 3> zones, int count, int number);

// Each colour channel of dst becomes dst * shade >> 8; dst's alpha stays.
void shade(Bitmap32& dst, const Bitmap32& shade);
// The same for n pixels of one row.
void shade_row(uint32_t* d, const uint32_t* shade, int n);
// A shade as one factor per byte, 256 for the alpha bytes and wherever it does not reach, so
// that shading is a single multiply: (v * f) >> 8 equals shade_row's result for every byte.
// Follows the shade's picture: any write to it makes the factors be worked out again.
class ShadeFactors {
 public:
  // The factors of a w x h picture's rows, 4 * w to a row.
  const uint16_t* Rows(const Bitmap32& shade, int w, int h);

 private:
  qint64 key_ = 0;
  int w_ = -1, h_ = -1;
  std::vector<uint16_t> f_;
};
// n pixels of Bitmap32::mix_rows(a, b, w) shaded by the factors f.
void mix_shade_row(const uint32_t* a, const uint32_t* b, uint32_t w, const uint16_t* f,
                   uint32_t* out, int n);

// (a mod m) in 0..m-1 for any a, computed in 64 bits.
inline int64_t wrap(int64_t a, int64_t m) {
  if (m <= 0) return 0;
  int64_t r = a % m;
  return r < 0 ? r + m : r;
}

// Pre-rendered pictures of one reel may take at most this many bytes.
constexpr int64_t kMemoryBudget = 128ll * 1024 * 1024;

// A reel's copy of a picture keyed by one of its pixels: that colour becomes transparent.
Bitmap32 keyed(const QImage& img, QPoint key_at);

// The pixels of a blend layer that are not fully transparent, as runs along its rows, so that
// drawing a mostly clear layer (win lines, overlays) touches only what it covers. The runs
// follow the layer's picture: any write to it makes them be found again.
class SparseLayer {
 public:
  // Exactly layer.DrawTo(dst, 0, 0).
  void DrawTo(const Bitmap32& layer, Bitmap32& dst);

 private:
  struct Run {
    int y, x0, x1;
    bool opaque;
  };
  void find_runs(const Bitmap32& layer);
  qint64 key_ = 0;
  std::vector<Run> runs_;
};

}  // namespace reel_art
