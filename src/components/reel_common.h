// Pieces the reels share: the border, the win lines, the lamp shading combine, position
// arithmetic and the memory budget of pre-rendered pictures.
#pragma once

#include <QImage>
#include <QPainter>
#include <array>
#include <cstdint>

#include "components/bitmap32.h"
#include "components/component.h"

namespace reels {

// One closed line of pen width b through the border's middle, skipped when b is 0.
void draw_border(QPainter& p, int w, int h, int b, TColor color);

// The win lines of a vertical reel across a frame of width fw, for its three zones (top and
// bottom of each): horizontal lines by `count`, diagonals for 4 and 6 chosen by `number`.
void draw_win_lines(QPainter& p, int fw, const std::array<std::pair<int, int>, 3>& zones, int count,
                    int number);

// Each colour channel of dst becomes dst * shade >> 8; dst's alpha stays.
void shade(Bitmap32& dst, const Bitmap32& shade);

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

}  // namespace reels
