/*
 * Draws figures, lines, tints and images with control over exactly which pixels are touched.
 * Callers pass local coordinates; code that reads or writes c.image directly adds the canvas
 * origin, while code that draws through c.p relies on the painter being shifted by that same
 * origin. tint and transparent_blt copy the affected part, change it in memory and draw it back,
 * charging the pixel budget before they copy. blit writes into the canvas image itself and so
 * applies the clip on its own.
 */
#include "components/gdi.h"

#include <QFont>
#include <cstdlib>
#include <cstring>

#include "components/pixel_budget.h"

namespace gdi {

QPen pen(TColor color, int width, int style) {
  if (style == psClear) return QPen(Qt::NoPen);
  QPen p(qcolor(color));
  // Qt treats a pen of width 0 as cosmetic, so zero and negative widths become 1.
  p.setWidth(std::max(1, width));
  switch (style) {
    case psDash:
      p.setStyle(Qt::DashLine);
      break;
    case psDot:
      p.setStyle(Qt::DotLine);
      break;
    case psDashDot:
      p.setStyle(Qt::DashDotLine);
      break;
    case psDashDotDot:
      p.setStyle(Qt::DashDotDotLine);
      break;
    default:
      p.setStyle(Qt::SolidLine);
  }
  // Qt's own defaults are a bevel join and a square cap, which would cut the corners of wide
  // outlines and lengthen open ends by half the pen width.
  p.setJoinStyle(Qt::MiterJoin);
  p.setCapStyle(Qt::FlatCap);
  return p;
}

bool Figure::empty() const {
  // The four edges mean nothing for a polygon; its points decide. For the other kinds a reversed
  // box counts as empty and is not swapped round.
  if (kind == Polygon) return poly.size() < 2;
  return r <= l || b <= t;
}

void draw(QPainter& p, const Figure& f, const QPen& pen, const QBrush& brush) {
  if (f.empty()) return;
  p.setPen(pen);
  p.setBrush(brush);
  // The outline of a one-pixel pen covers left..right-1; without a pen the fill stops one
  // pixel short of the right and bottom edges, as the platform's figures do.
  QRect box(f.l, f.t, f.r - f.l - 1, f.b - f.t - 1);
  // With l = 0 and r = 10 the box is 9 wide: a one-pixel outline covers columns 0 to 9, a fill
  // without a pen 0 to 8. A figure one pixel wide leaves a box of width 0, so without a pen it
  // draws nothing.
  if (pen.style() == Qt::NoPen && f.kind != Figure::Polygon) {
    if (box.width() <= 0 || box.height() <= 0) return;
  }
  switch (f.kind) {
    case Figure::Rectangle:
      if (pen.style() == Qt::NoPen)
        p.fillRect(box, brush);
      else
        p.drawRect(box);
      break;
    case Figure::RoundRect:
      p.drawRoundedRect(box, f.corner / 2.0, f.corner / 2.0);
      break;
    case Figure::Ellipse:
      p.drawEllipse(box);
      break;
    case Figure::Polygon:
      p.drawPolygon(f.poly, Qt::OddEvenFill);
      break;
  }
}

QPainterPath area(const Figure& f) {
  QPainterPath path;
  path.setFillRule(Qt::OddEvenFill);
  if (f.empty()) return path;
  // A path's edges run between pixels, so the full width is right here, without the 1 that draw
  // takes off: 0 to 10 encloses pixels 0 to 9.
  QRectF box(f.l, f.t, f.r - f.l, f.b - f.t);
  switch (f.kind) {
    case Figure::Rectangle:
      path.addRect(box);
      break;
    case Figure::RoundRect:
      path.addRoundedRect(box, f.corner / 2.0, f.corner / 2.0);
      break;
    case Figure::Ellipse:
      path.addEllipse(box);
      break;
    case Figure::Polygon:
      path.addPolygon(QPolygonF(f.poly));
      path.closeSubpath();
      break;
  }
  return path;
}

// Bresenham's algorithm with dy kept negative; both tests can pass in one round, which gives a
// diagonal step. From (0,0) to (3,1) err starts at 2 and the result is (0,0), (1,0), (2,1). Equal
// end points give an empty list.
std::vector<QPoint> line_pixels(QPoint a, QPoint b) {
  std::vector<QPoint> out;
  int x = a.x(), y = a.y();
  const int dx = std::abs(b.x() - x), dy = -std::abs(b.y() - y);
  const int sx = x < b.x() ? 1 : -1, sy = y < b.y() ? 1 : -1;
  int err = dx + dy;
  while (x != b.x() || y != b.y()) {
    out.emplace_back(x, y);
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
  return out;
}

// Each segment leaves out its end, which the next one starts with, so a shared corner is added
// once and the last point of the whole line stays unpainted.
void polyline(QPainter& p, const std::vector<QPoint>& pts, QColor color) {
  std::vector<QPoint> px;
  for (std::size_t k = 0; k + 1 < pts.size(); ++k) {
    auto seg = line_pixels(pts[k], pts[k + 1]);
    px.insert(px.end(), seg.begin(), seg.end());
  }
  if (px.empty()) return;
  p.setPen(QPen(color, 1));
  p.drawPoints(px.data(), static_cast<int>(px.size()));
}

void tint(Canvas& c, QRect local, const QPainterPath& within, const uint8_t rows[8], TColor color) {
  local &= QRect(-c.origin.x(), -c.origin.y(), c.image.width(), c.image.height());
  if (local.isEmpty()) return;
  // Four bytes a pixel for the RGB32 copy and one for the 8-bit mask, counted even when the path
  // is empty and no mask is made.
  pixel_budget::charge_pixels(local.width(), local.height(), 5);
  QImage part = c.image.copy(local.translated(c.origin)).convertToFormat(QImage::Format_RGB32);
  QImage mask;
  if (!within.isEmpty()) {
    mask = QImage(local.size(), QImage::Format_Alpha8);
    mask.fill(0);
    QPainter mp(&mask);
    mp.translate(-local.topLeft());
    mp.fillPath(within, Qt::black);
  }
  const QRgb tone = color_to_argb(color);
  for (int y = 0; y < part.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(part.scanLine(y));
    const uint8_t* m = mask.isNull() ? nullptr : mask.constScanLine(y);
    // The phase comes from image coordinates, not from the rectangle's corner, so tints side by
    // side join without a seam.
    const int py = c.origin.y() + local.top() + y;
    const uint8_t row = rows[((py % 8) + 8) % 8];
    for (int x = 0; x < part.width(); ++x) {
      if (m && m[x] < 128) continue;
      const int px = c.origin.x() + local.left() + x;
      // A clear bit would AND with white, which changes nothing, so those pixels are skipped. The
      // tone's alpha is 0xFF and leaves the alpha byte as it was.
      if (row & (0x80 >> (((px % 8) + 8) % 8))) line[x] &= tone;
    }
  }
  c.p.drawImage(local.topLeft(), part);
}

void transparent_blt(Canvas& c, const QImage& pic, QPoint pos, QRgb key) {
  QRect local(pos, pic.size());
  QRect clipped = local & QRect(-c.origin.x(), -c.origin.y(), c.image.width(), c.image.height());
  if (clipped.isEmpty()) return;
  pixel_budget::charge_pixels(clipped.width(), clipped.height());
  pixel_budget::charge_pixels(pic.width(), pic.height());
  QImage part = c.image.copy(clipped.translated(c.origin)).convertToFormat(QImage::Format_RGB32);
  QImage src = pic.convertToFormat(QImage::Format_RGB32);
  // Alpha is forced on both sides of the comparison, so that colour alone decides what is
  // transparent.
  key |= 0xFF000000u;
  for (int y = 0; y < part.height(); ++y) {
    auto* d = reinterpret_cast<QRgb*>(part.scanLine(y));
    const auto* s = reinterpret_cast<const QRgb*>(src.constScanLine(clipped.top() - pos.y() + y));
    // Skips the source columns cut off by clipping: with the origin at 0 and pos.x at -3,
    // clipped.left() is 0 and reading starts at column 3.
    const int sx = clipped.left() - pos.x();
    for (int x = 0; x < part.width(); ++x)
      if ((s[sx + x] | 0xFF000000u) != key) d[x] = s[sx + x];
  }
  c.p.drawImage(clipped.topLeft(), part);
}

void blit(Canvas& c, const QImage& img, QPoint pos) {
  if (img.isNull() || img.depth() != 32) return;
  const QRect target = QRect(pos + c.origin, img.size()) & c.image.rect();
  const QRegion area = c.clip & target;
  // RGB32 rows are copied whole; other 32-bit formats get their alpha byte set pixel by pixel,
  // with the colour bytes taken as they stand.
  const bool opaque = img.format() == QImage::Format_RGB32;
  for (const QRect& r : area) {
    for (int y = r.top(); y <= r.bottom(); ++y) {
      const uint32_t* __restrict s =
          reinterpret_cast<const uint32_t*>(img.constScanLine(y - c.origin.y() - pos.y())) +
          (r.left() - c.origin.x() - pos.x());
      uint32_t* __restrict d = reinterpret_cast<uint32_t*>(c.image.scanLine(y)) + r.left();
      const int n = r.width();
      if (opaque)
        std::memcpy(d, s, static_cast<std::size_t>(n) * 4);
      else
        for (int x = 0; x < n; ++x) d[x] = s[x] | 0xFF000000u;
    }
  }
}

int mul_div(int a, int b, int c) {
  if (c == 0) return -1;
  int64_t n = static_cast<int64_t>(a) * b;
  int64_t q = n / c, r = n % c;
  // The remainder is doubled to test for a half without fractions: 7 * 1 / 2 gives q = 3, r = 1
  // and rounds to 4, and -7 gives -4. A zero divisor has already returned -1.
  if (2 * std::llabs(r) >= std::llabs(static_cast<int64_t>(c))) q += ((n < 0) != (c < 0)) ? -1 : 1;
  return static_cast<int>(q);
}

QFont qfont(const FontInfo& f) {
  QFont font(QString::fromStdString(f.name));
  // The sign of the height is dropped and 0 becomes 1, since Qt needs a pixel size above zero.
  font.setPixelSize(std::max(1, std::abs(f.height)));
  font.setBold(f.style & 1);
  font.setItalic(f.style & 2);
  font.setUnderline(f.style & 4);
  font.setStrikeOut(f.style & 8);
  return font;
}

}  // namespace gdi
