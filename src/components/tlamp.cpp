/*
 * Publishes the older lamp's properties and paints it. Painting works out a figure from the shape
 * number, the pen width and the control's size, fills it with the brush colour, strokes it with
 * the pen and puts the wrapped caption in the middle. The figure is worked out afresh on each
 * paint, so nothing has to be kept in step when a property changes.
 */
#include "components/tlamp.h"

#include <QPainter>

#include "components/gdi.h"
#include "components/prop_macros.h"

TLamp::TLamp() {
  Width = 65;
  Height = 65;
}

void TLamp::SetCaption(const std::string& s) {
  if (s == caption_) return;
  caption_ = s;
  Invalidate();
}

const PropTable& TLamp::Table() {
  using T = TLamp;
  static const PropTable t = [] {
    PropTable t = base_table();
    t.push_back(props::align());
    t.push_back(props::color<T>(
        "Brush.Color", [](const T& c) { return c.BrushColor; },
        [](T& c, TColor v) {
          c.BrushColor = v;
          c.Invalidate();
        },
        colors::clWhite));
    t.push_back(props::enumeration<T>(
        "Brush.Style",
        {"bsSolid", "bsClear", "bsHorizontal", "bsVertical", "bsFDiagonal", "bsBDiagonal",
         "bsCross", "bsDiagCross"},
        [](const T& c) { return c.BrushStyle; },
        [](T& c, int v) {
          c.BrushStyle = v;
          c.Invalidate();
        },
        0));
    t.push_back(props::enabled());
    t.push_back(props::color<T>(
        "Pen.Color", [](const T& c) { return c.PenColor; }, [](T& c, TColor v) { c.PenColor = v; },
        colors::clBlack));
    t.push_back(props::enumeration<T>(
        "Pen.Style",
        {"psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot", "psClear", "psInsideFrame"},
        [](const T& c) { return c.PenStyle; }, [](T& c, int v) { c.PenStyle = v; }, 0));
    t.push_back(TAVO_FIELD_INT(T, "Pen.Width", PenWidth, 1));
    t.push_back(props::enumeration<T>(
        "Shape",
        {"stRectangle", "stSquare", "stRoundRect", "stRoundSquare", "stEllipse", "stCircle"},
        [](const T& c) { return c.Shape; },
        [](T& c, int v) {
          c.Shape = v;
          c.Invalidate();
        },
        0));
    t.push_back(props::visible());
    t.push_back(TAVO_STRING(T, "Caption", Caption, SetCaption));
    t.push_back(TAVO_COLOR(T, "Colour1", Colour1, SetColour1, 0));
    t.push_back(TAVO_COLOR(T, "Colour2", Colour2, SetColour2, 0));
    props::font<T>(
        t, [](T& c) -> FontInfo& { return c.Font; }, [](T& c) { c.Invalidate(); });
    return t;
  }();
  return t;
}

void TLamp::Paint(Canvas& c) {
  QPainter& p = c.p;
  // A negative width counts as 0, which means no outline.
  const int pw = std::clamp(PenWidth, 0, 1000);
  // The pen straddles the figure's edge, so the figure is inset by half its width. With a width of
  // 65 and a pen of 3, x is 1 and w is 63, giving edges at 1 and 64.
  const int x = pw / 2;
  int w = Width - pw + 1, h = Height - pw + 1;
  // Without a pen the extra pixel is taken back, so a 65-pixel control gets a 65-pixel figure.
  if (pw == 0) {
    --w;
    --h;
  }
  // The odd numbers are the square, the round square and the circle. They take the shorter side
  // and are centred: at 100 by 65 with a pen of 1, the side is 65 and the left edge is 17.
  const bool square = Shape == 1 || Shape == 3 || Shape == 5;
  const int side = std::min(w, h);
  gdi::Figure f;
  f.l = square ? x + (w - side) / 2 : x;
  f.t = square ? x + (h - side) / 2 : x;
  f.r = f.l + (square ? side : w);
  f.b = f.t + (square ? side : h);
  f.kind = Shape <= 1   ? gdi::Figure::Rectangle
           : Shape <= 3 ? gdi::Figure::RoundRect
                        : gdi::Figure::Ellipse;
  f.corner = side / 4;
  // Brush style 1 leaves the figure unfilled; every other style fills it solidly.
  gdi::draw(p, f, gdi::pen(PenColor, pw, pw == 0 ? gdi::psClear : PenStyle),
            BrushStyle == 1 ? QBrush(Qt::NoBrush) : QBrush(gdi::qcolor(BrushColor)));
  p.setFont(gdi::qfont(Font));
  p.setPen(gdi::qcolor(Font.color));
  const QString text = QString::fromStdString(caption_);
  const int flags = Qt::TextWordWrap | Qt::AlignHCenter | Qt::AlignTop;
  // The text is aligned to the top of its box, so its wrapped height is measured first and the box
  // centred by hand. For a height of 65 and text of 15, it covers rows 25 to 39.
  const int th = p.boundingRect(QRect(0, 0, Width, Height), flags, text).height();
  p.drawText(QRect(QPoint(0, (Height - th) / 2), QPoint(Width - 1, (Height + th) / 2 - 1)), flags,
             text);
}
