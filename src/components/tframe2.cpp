/*
 * Draws a bevelled box, frame or single edge line from one-pixel strips in the system's shadow and
 * highlight colours. Style decides which of the two goes on the top and left, and Shape picks the
 * strips; changing either property asks for a repaint.
 */
#include "components/tframe2.h"

#include <QPainter>

#include "components/gdi.h"

const PropTable& TFrame2::Table() {
  using T = TFrame2;
  static const PropTable t = [] {
    PropTable t = base_table();
    t.push_back(props::align());
    t.push_back(props::enumeration<T>(
        "Shape",
        {"bsBox", "bsFrame", "bsTopLine", "bsBottomLine", "bsLeftLine", "bsRightLine", "bsSpacer"},
        [](const T& c) { return c.Shape; },
        [](T& c, int v) {
          c.Shape = v;
          c.Invalidate();
        },
        bsBox));
    t.push_back(props::enumeration<T>(
        "Style", {"bsLowered", "bsRaised"}, [](const T& c) { return c.Style; },
        [](T& c, int v) {
          c.Style = v;
          c.Invalidate();
        },
        bsLowered));
    t.push_back(props::visible());
    for (const char* e : {"OnMouseUp", "OnMouseMove", "OnMouseDown"}) t.push_back(props::event(e));
    return t;
  }();
  return t;
}

void TFrame2::Paint(Canvas& c) {
  QPainter& p = c.p;
  QColor shadow = gdi::qcolor(colors::clBtnShadow), light = gdi::qcolor(colors::clBtnHighlight);
  // Lowered puts the shadow at the top left, raised the highlight; all shapes share this one swap.
  QColor tl = Style == bsLowered ? shadow : light, br = Style == bsLowered ? light : shadow;
  const int W = Width, H = Height;
  auto hline = [&](int x0, int x1, int y, QColor col) {
    // An empty or reversed span draws nothing, which covers controls of zero size.
    if (x1 > x0) p.fillRect(QRect(x0, y, x1 - x0, 1), col);
  };
  auto vline = [&](int x, int y0, int y1, QColor col) {
    if (y1 > y0) p.fillRect(QRect(x, y0, 1, y1 - y0), col);
  };
  switch (Shape) {
    case bsBox:
      // The later strips win the shared corners, so top right and bottom left take the br colour.
      hline(0, W, 0, tl);
      vline(0, 0, H, tl);
      hline(0, W, H - 1, br);
      vline(W - 1, 0, H, br);
      break;
    case bsFrame:
      // Two outlines one pixel apart, the second drawn over the first, give a groove or a ridge.
      // At 10 by 10 the first covers 0 to 8 and the second 1 to 9 each way.
      hline(0, W - 1, 0, tl);
      vline(0, 0, H - 1, tl);
      hline(0, W - 1, H - 2, tl);
      vline(W - 2, 0, H - 1, tl);
      hline(1, W, 1, br);
      vline(1, 1, H, br);
      hline(1, W, H - 1, br);
      vline(W - 1, 1, H, br);
      break;
    case bsTopLine:
      hline(0, W, 0, tl);
      hline(0, W, 1, br);
      break;
    case bsBottomLine:
      hline(0, W, H - 2, tl);
      hline(0, W, H - 1, br);
      break;
    case bsLeftLine:
      vline(0, 0, H, tl);
      vline(1, 0, H, br);
      break;
    case bsRightLine:
      vline(W - 2, 0, H, tl);
      vline(W - 1, 0, H, br);
      break;
    // A spacer takes up room but paints nothing.
    default:
      break;
  }
}
