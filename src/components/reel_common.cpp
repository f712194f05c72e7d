#include "components/reel_common.h"

#include <vector>

#include "components/gdi.h"

namespace reels {

void draw_border(QPainter& p, int w, int h, int b, TColor color) {
  if (b <= 0) return;
  QPen pen(gdi::qcolor(color), b);
  pen.setJoinStyle(Qt::MiterJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  const QPoint pts[4] = {{b / 2, b / 2},
                         {w - (b + 1) / 2, b / 2},
                         {w - (b + 1) / 2, h - (b + 1) / 2},
                         {b / 2, h - (b + 1) / 2}};
  p.drawPolygon(pts, 4);
}

void draw_win_lines(QPainter& p, int fw, const std::array<std::pair<int, int>, 3>& zones, int count,
                    int number) {
  auto mid = [&](int k) { return (zones[k].first + zones[k].second) / 2; };
  p.drawLine(0, mid(1), fw, mid(1));
  if (count >= 2) p.drawLine(0, mid(2), fw, mid(2));
  if (count >= 3) p.drawLine(0, mid(0), fw, mid(0));
  if (count < 4) return;
  auto falling = [&](int k) { p.drawLine(0, zones[k].first + 2, fw, zones[k].second - 2); };
  auto rising = [&](int k) { p.drawLine(0, zones[k].second - 2, fw, zones[k].first + 2); };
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

void shade(Bitmap32& dst, const Bitmap32& s) {
  const int w = std::min(dst.Width(), s.Width()), h = std::min(dst.Height(), s.Height());
  std::vector<uint8_t> tmp(4 * static_cast<std::size_t>(std::max(w, 0)));
  for (int y = 0; y < h; ++y) {
    // Two plain passes that vectorise: every byte multiplied, then the alpha bytes put back.
    uint32_t* __restrict d = dst.ScanLine(y);
    const auto* __restrict db = reinterpret_cast<const uint8_t*>(d);
    const auto* __restrict mb = reinterpret_cast<const uint8_t*>(s.ScanLine(y));
    uint8_t* __restrict t = tmp.data();
    for (int i = 0; i < 4 * w; ++i) t[i] = static_cast<uint8_t>((uint16_t(db[i]) * mb[i]) >> 8);
    const auto* __restrict t32 = reinterpret_cast<const uint32_t*>(t);
    for (int x = 0; x < w; ++x) d[x] = (t32[x] & 0x00FFFFFFu) | (d[x] & 0xFF000000u);
  }
}

Bitmap32 keyed(const QImage& img, QPoint key_at) {
  Bitmap32 b;
  b.Assign(img);
  b.DrawMode = dmBlend;
  if (!b.Empty() && QRect(0, 0, b.Width(), b.Height()).contains(key_at))
    b.MakeTransparent(b.Pixel(key_at.x(), key_at.y()));
  return b;
}

}  // namespace reels
