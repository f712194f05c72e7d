/*
 * Draws one segment digit as filled polygons whose lit state comes from the bits of a value. Paint
 * clears the background and insets the box vertically, segments turns the box and the thickness
 * and spacing settings into polygons, and DrawSegment fills each in the on or off colour. The
 * order in which segments lists its polygons is the bit order of the value, so changing one means
 * changing the other. The property table ties the settings to their setters.
 */
#include "components/tsevensegment.h"

#include <QPainter>

#include "components/gdi.h"
#include "components/prop_macros.h"

TCustomSevenSegment::TCustomSevenSegment() {
  Width = 200;
  Height = 50;
  masks_.fill(256);
}

// Built on first use and then shared by all instances, so the accessors take the object as an
// argument.
const PropTable& TCustomSevenSegment::Table() {
  using T = TCustomSevenSegment;
  static const PropTable t = [] {
    PropTable t = base_table();
    t.push_back(TAVO_INT(T, "Value", GetValue, SetValue, std::nullopt));
    t.push_back(TAVO_INT(T, "Thickness", Thickness, SetThickness, std::nullopt));
    t.push_back(TAVO_INT(T, "Space", Space, SetSpace, std::nullopt));
    t.push_back(TAVO_INT(T, "HorzSpace", HorzSpace, SetHorzSpace, std::nullopt));
    t.push_back(TAVO_INT(T, "VertSpace", VertSpace, SetVertSpace, std::nullopt));
    t.push_back(TAVO_COLOR(T, "Color", Color, SetColor, colors::clWindow));
    t.push_back(TAVO_COLOR(T, "OnColor", OnColor, SetOnColor, std::nullopt));
    t.push_back(TAVO_COLOR(T, "OffColor", OffColor, SetOffColor, std::nullopt));
    t.push_back(TAVO_BOOL(T, "DPRight", DPRight, SetDPRight, std::nullopt));
    t.push_back(TAVO_BOOL(T, "DPOn", DPOn, SetDPOn, std::nullopt));
    t.push_back(TAVO_BOOL(T, "Seg14", Seg14, SetSeg14, std::nullopt));
    t.push_back(TAVO_BOOL(T, "Programmable", Programmable, SetProgrammable, std::nullopt));
    // Here names and indices both count from 0: Mask0 is mask 0 and Mask15 the last.
    for (int i = 0; i < 16; ++i) {
      std::string name = "Mask" + std::to_string(i);
      PropInfo p = props::integer<T>(
          "", [i](const T& c) -> int64_t { return c.GetMasks(i); },
          [i](T& c, int64_t v) { c.SetMasks(i, static_cast<int>(v)); }, std::nullopt);
      p.name = name;
      t.push_back(p);
    }
    t.push_back(props::align());
    // Starts as an event entry and has its kind changed to Ident before it is added.
    PropInfo popup = props::event("PopupMenu");
    popup.kind = PropKind::Ident;
    t.push_back(TAVO_FIELD_BOOL(T, "ParentShowHint", ParentShowHint, true));
    t.push_back(popup);
    t.push_back(TAVO_FIELD_BOOL(T, "ShowHint", ShowHint, false));
    t.push_back(props::visible());
    for (const char* e : {"OnClick", "OnDblClick", "OnDragDrop", "OnDragOver", "OnEndDrag",
                          "OnMouseDown", "OnMouseMove", "OnMouseUp", "OnStartDrag"})
      t.push_back(props::event(e));
    return t;
  }();
  return t;
}

// Returns 8 polygons in the plain mode and 16 with seg14_. Neighbours are kept apart by s, and
// half of it at the pointed tips. A 200 x 50 box with thickness 8, space 2 and no horizontal space
// gives k = 8, h = 4, e = 1 and ym = 25; the upper right segment then ends in a tip at (196, 24)
// and the lower right one starts at (196, 26).
std::vector<QPolygon> TCustomSevenSegment::segments(QRect box) const {
  // QRect's right() and bottom() name the last pixel inside, so one is added to get the outer
  // edges that the polygons are measured from.
  const int left = box.left(), top = box.top(), right = box.right() + 1, bottom = box.bottom() + 1;
  const int y0 = top, y1 = bottom, ym = (top + bottom) / 2, xm = (left + right) / 2;
  // Half the horizontal space is taken from each side; the decimal point is placed in that strip.
  const int x0 = left + horz_space_ / 2, x1 = right - horz_space_ / 2;
  const int k = thickness_, h = k / 2, s = space_, e = s / 2;
  auto P = [](std::initializer_list<QPoint> pts) { return QPolygon(QList<QPoint>(pts)); };
  // The four side strokes have the same form in both modes and are built once. Their outer ends
  // are cut at 45 degrees to meet the top and bottom bars, while the inner ends taper to a point
  // at the middle.
  const QPolygon upper_right = P({{x1, ym - h - s},
                                  {x1 - h, ym - e},
                                  {x1 - k, ym - h - s},
                                  {x1 - k, y0 + k + s},
                                  {x1, y0 + s}});
  const QPolygon lower_right = P({{x1, y1 - s},
                                  {x1 - k, y1 - k - s},
                                  {x1 - k, ym + h + s},
                                  {x1 - h, ym + e},
                                  {x1, ym + h + s}});
  const QPolygon lower_left = P({{x0, ym + h + s},
                                 {x0 + h, ym + e},
                                 {x0 + k, ym + h + s},
                                 {x0 + k, y1 - k - s},
                                 {x0, y1 - s}});
  const QPolygon upper_left = P({{x0, y0 + s},
                                 {x0 + k, y0 + k + s},
                                 {x0 + k, ym - h - s},
                                 {x0 + h, ym - e},
                                 {x0, ym - h - s}});
  if (!seg14_) {
    // The point lies outside x0 and x1, so with a horizontal space of 0 it falls outside the box.
    QRect dp = dp_right_ ? QRect(QPoint(x1 + h, y1 - k), QPoint(x1 + h + k - 1, y1 - 1))
                         : QRect(QPoint(x0 - 2 * k, y1 - k), QPoint(x0 - h - 1, y1 - 1));
    // Bits 0 to 5 run clockwise from the top bar, bit 6 is the middle bar and bit 7 the decimal
    // point. A value of 6 lights the two right strokes and so shows a 1.
    return {P({{x0 + s, y0}, {x0 + k + s, y0 + k}, {x1 - k - s, y0 + k}, {x1 - s, y0}}),
            upper_right,
            lower_right,
            P({{x0 + s, y1}, {x0 + k + s, y1 - k}, {x1 - k - s, y1 - k}, {x1 - s, y1}}),
            lower_left,
            upper_left,
            P({{x0 + s + h, ym},
               {x0 + s + k, ym - h},
               {x1 - s - k, ym - h},
               {x1 - s - h, ym},
               {x1 - s - k, ym + h},
               {x0 + s + k, ym + h}}),
            QPolygon(dp, true)};
  }
  // Top, bottom and middle bars are split at xm. Bits 0 to 7 run clockwise from the left half of
  // the top bar, so 255 lights the whole outline; 8 and 9 are the middle halves, 10 to 12 the
  // upper inner strokes from left to right, and 13 to 15 the lower ones from right to left. There
  // is no decimal point in this mode.
  return {
      P({{x0 + s, y0},
         {x0 + k + s, y0 + k},
         {xm - h - s, y0 + k},
         {xm - e, y0 + h},
         {xm - h - s, y0}}),
      P({{xm + h + s, y0},
         {xm + e, y0 + h},
         {xm + h + s, y0 + k},
         {x1 - k - s, y0 + k},
         {x1 - s, y0}}),
      upper_right,
      lower_right,
      P({{xm + h + s, y1 - k},
         {xm + e, y1 - h},
         {xm + h + s, y1},
         {x1 - s, y1},
         {x1 - k - s, y1 - k}}),
      P({{x0 + k + s, y1 - k},
         {xm - h - s, y1 - k},
         {xm - e, y1 - h},
         {xm - h - s, y1},
         {x0 + s, y1}}),
      lower_left,
      upper_left,
      P({{x0 + h + s, ym},
         {x0 + k + s, ym - h},
         {xm - h - s, ym - h},
         {xm - s, ym},
         {xm - h - s, ym + h},
         {x0 + k + s, ym + h}}),
      P({{xm + s, ym},
         {xm + h + s, ym - h},
         {x1 - k - s, ym - h},
         {x1 - h - s, ym},
         {x1 - k - s, ym + h},
         {xm + h + s, ym + h}}),
      P({{x0 + k + s, y0 + k + s},
         {x0 + 2 * k + s, y0 + k + s},
         {xm - h - s, ym - k - h - s},
         {xm - h - s, ym - h - s},
         {xm - k - h - s, ym - h - s},
         {x0 + k + s, y0 + 2 * k + s}}),
      P({{xm, y0 + h + s},
         {xm + h, y0 + k + s},
         {xm + h, ym - h - s},
         {xm, ym - s},
         {xm - h, ym - h - s},
         {xm - h, y0 + k + s}}),
      P({{x1 - 2 * k - s, y0 + k + s},
         {x1 - k - s, y0 + k + s},
         {x1 - k - s, y0 + 2 * k + s},
         {xm + k + h + s, ym - h - s},
         {xm + h + s, ym - h - s},
         {xm + h + s, ym - k - h - s}}),
      P({{xm + h + s, ym + h + s},
         {xm + k + h + s, ym + h + s},
         {x1 - k - s, y1 - 2 * k - s},
         {x1 - k - s, y1 - k - s},
         {x1 - 2 * k - s, y1 - k - s},
         {xm + h + s, ym + k + h + s}}),
      P({{xm, ym + s},
         {xm + h, ym + h + s},
         {xm + h, y1 - k - s},
         {xm, y1 - h - s},
         {xm - h, y1 - k - s},
         {xm - h, ym + h + s}}),
      P({{x0 + k + s, y1 - k - s},
         {x0 + k + s, y1 - 2 * k - s},
         {xm - k - h - s, ym + h + s},
         {xm - h - s, ym + h + s},
         {xm - h - s, ym + h + k + s},
         {x0 + 2 * k + s, y1 - k - s}}),
  };
}

void TCustomSevenSegment::DrawSegment(int value, QPainter& p, QRect box) const {
  const auto segs = segments(box);
  const QColor on = gdi::qcolor(on_color_), off = gdi::qcolor(off_color_);
  // A pen would widen each polygon and eat into the gaps between segments.
  p.setPen(Qt::NoPen);
  for (std::size_t i = 0; i < segs.size(); ++i) {
    // Unlit segments are painted too, in the off colour, so the whole digit stays visible unless
    // that colour matches the background.
    bool lit = (value >> i) & 1;
    // Index 7 is the decimal point only in the plain mode; with seg14_ it is the upper left
    // stroke. Either bit 7 or dp_on_ lights the point.
    if (!seg14_ && i == 7) {
      lit = lit || dp_on_;
      p.fillRect(segs[i].boundingRect(), lit ? on : off);
      continue;
    }
    p.setBrush(lit ? on : off);
    p.drawPolygon(segs[i], Qt::OddEvenFill);
  }
}

void TCustomSevenSegment::Paint(Canvas& c) {
  c.p.fillRect(QRect(0, 0, Width, Height), gdi::qcolor(color_));
  // Only the vertical space is taken off here, as segments handles the horizontal one. With height
  // 50 and a vertical space of 10 the box covers rows 5 to 44.
  QRect box(QPoint(0, vert_space_ / 2), QPoint(Width - 1, Height - vert_space_ / 2 - 1));
  DrawSegment(value_, c.p, box);
}
