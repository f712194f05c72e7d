// Drawing helpers with the platform's pixel rules: rectangles that leave out their right and
// bottom edge, lines that leave out their end pixel, pattern tints that AND the destination,
// transparent-colour blits and the stroke styles of the platform's pens.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <cstdint>
#include <vector>

#include "components/component.h"

namespace gdi {

enum PenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };

inline QColor qcolor(TColor c) {
  return QColor::fromRgb(color_to_argb(c));
}
QPen pen(TColor color, int width, int style);

// A closed figure in the platform's (left, top, right, bottom) terms.
struct Figure {
  enum Kind { Rectangle, RoundRect, Ellipse, Polygon } kind = Rectangle;
  int l = 0, t = 0, r = 0, b = 0;
  int corner = 0;  // the corner ellipse's width and height of a rounded rectangle
  QPolygon poly;
  bool empty() const;
};

void draw(QPainter& p, const Figure& f, const QPen& pen, const QBrush& brush);
// The area the platform's region of the figure covers.
QPainterPath area(const Figure& f);

// Pixels of a line from a up to, but not including, b.
std::vector<QPoint> line_pixels(QPoint a, QPoint b);
void polyline(QPainter& p, const std::vector<QPoint>& pts, QColor color);

// 8 x 8 one-bit patterns, top row first, most significant bit leftmost.
constexpr uint8_t kPattern50[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
constexpr uint8_t kPattern25[8] = {0xAA, 0x00, 0xAA, 0x00, 0xAA, 0x00, 0xAA, 0x00};

// Destination AND pattern over the local rectangle, limited to `within` (local coordinates;
// an empty path means the whole rectangle): set bits take `color`, clear bits white. The
// pattern is aligned to the panel's origin.
void tint(Canvas& c, QRect local, const QPainterPath& within, const uint8_t rows[8], TColor color);

// Draws pic at local pos; pixels equal to key leave the canvas as it was.
void transparent_blt(Canvas& c, const QImage& pic, QPoint pos, QRgb key);

// Copies a 32-bit image at local pos as opaque pixels straight into the canvas image, within
// the canvas clip; no blending, so it is the fast path of the windowless pictures.
void blit(Canvas& c, const QImage& img, QPoint pos);

// MulDiv: a * b / c rounded to nearest, halves away from zero.
int mul_div(int a, int b, int c);

QFont qfont(const FontInfo& f);

}  // namespace gdi
