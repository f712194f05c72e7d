/*
 * Shows a moving window five cells long onto a band of symbols. DrawBand cuts the band into cells
 * and lays them out as a strip, setpos turns position, offset and direction into a place on it,
 * and Draw stretches that window into the output picture, then adds lamp shading and the overlay.
 * The strip, window and zones all come from DrawBand, so it has to run before setpos when the band
 * or its layout changes.
 */
#include "components/tbandreel.h"

#include <QPainter>
#include <algorithm>

#include "components/gdi.h"
#include "components/prop_macros.h"
#include "components/reel_common.h"

TBandReel::TBandReel() {
  Width = 200;
  Height = 80;
  // The output picture covers the inside of the border, which takes its width from both sides.
  output_.SetSize(Width - 2 * BorderWidth, Height - 2 * BorderWidth);
  output_.Clear(0xFFFFFFFF);
}

const PropTable& TBandReel::Table() {
  using T = TBandReel;
  static const PropTable t = [] {
    PropTable t = base_table();
    t.push_back(TAVO_INT(T, "Position", Position, SetPosition, 0));
    t.push_back(TAVO_INT(T, "Offset", GetOffset, SetOffset, 0));
    t.push_back(TAVO_INT(T, "Stops", GetStops, SetStops, 0));
    t.push_back(TAVO_INT(T, "TotalSteps", GetTotalSteps, SetTotalSteps, 0));
    t.push_back(TAVO_BOOL(T, "Reversed", Reversed, SetReversed, false));
    t.push_back(props::integer<T>(
        "BorderWidth", [](const T& c) -> int64_t { return c.BorderWidth; },
        [](T& c, int64_t v) {
          // Negative widths become 0. Resized follows because the output picture's size depends on
          // the border.
          c.BorderWidth = static_cast<int>(std::clamp<int64_t>(v, 0, 10000));
          c.Resized();
        },
        1));
    t.push_back(props::repaint_color<T>("BorderColour", &T::BorderColour, 0));
    t.push_back(props::integer<T>(
        "Number", [](const T& c) -> int64_t { return c.Number; },
        [](T& c, int64_t v) {
          c.Number = static_cast<int>(v);
          c.Invalidate();
        },
        0));
    t.push_back(props::repaint_bool<T>("Lamps", &T::Lamps, false));
    t.push_back(TAVO_BOOL(T, "Vertical", Vertical, SetVertical, false));
    t.push_back(TAVO_BITMAP(T, "Band", Band, SetBand));
    t.push_back(TAVO_BITMAP(T, "Overlay", Overlay, SetOverlay));
    t.push_back(TAVO_BITMAP(T, "LampMask", LampMask, SetLampMask));
    add_lamp_numbers<T>(t);
    for (const char* e : {"OnMouseMove", "OnMouseUp", "OnMouseDown"}) t.push_back(props::event(e));
    return t;
  }();
  return t;
}

// Leaves the output plain white, so the reel shows again only after the next Draw.
void TBandReel::Resized() {
  const QSize s = output_size();
  output_.SetSize(s.width(), s.height());
  output_.Clear(0xFFFFFFFF);
  // An empty picture never matches a non-empty output's size, which makes Draw stretch the shade
  // afresh.
  shade_stretched_ = Bitmap32();
  Invalidate();
}

void TBandReel::DrawBand() {
  Bitmap32 band;
  band.Assign(band_);
  cell_w_ = band.Width();
  // Whole-number division: a band 100 high with S() at 12 gives cells of 8, and the last 4 rows
  // are not used.
  cell_h_ = band.Empty() ? 0 : band.Height() / S();
  // The five extra cells repeat the start of the band, so a window beginning near the end can be
  // read in one piece. With S() at 12 there are 17 cells, and cells 12 to 16 copy cells 0 to 4.
  const int cells = S() + 5;
  strip_ = Bitmap32();
  // Stay zero if no strip can be made; Draw then sees an empty strip and skips the band.
  window_ = period_ = 0;
  if (cell_w_ > 0 && cell_h_ > 0) {
    const bool fits = vertical_ ? strip_.SetSize(cell_w_, cells * cell_h_)
                                : strip_.SetSize(cells * cell_w_, cell_h_);
    if (fits && !strip_.Empty()) {
      for (int i = 0; i < cells; ++i) {
        const QRect src(0, (i % S()) * cell_h_, cell_w_, cell_h_);
        if (vertical_)
          band.DrawTo(strip_, 0, i * cell_h_, src);
        else
          band.DrawTo(strip_, i * cell_w_, 0, src);
      }
      // Both are pixel lengths along the direction of travel: what is visible at once, and the
      // distance after which the strip repeats.
      window_ = 5 * (vertical_ ? cell_h_ : cell_w_);
      period_ = S() * (vertical_ ? cell_h_ : cell_w_);
    } else {
      strip_ = Bitmap32();
    }
  }
  // The shade matches the window before stretching, five cells at the band's own scale.
  if (vertical_)
    shade_.SetSize(cell_w_, 5 * cell_h_);
  else
    shade_.SetSize(5 * cell_w_, cell_h_);
  for (int k = 0; k < 5; ++k)
    zones_[static_cast<std::size_t>(k)] = vertical_ ? QRect(0, k * cell_h_, cell_w_, cell_h_)
                                                    : QRect(k * cell_w_, 0, cell_w_, cell_h_);
  construct_lamp_mask();
}

void TBandReel::setpos() {
  // Widened to 64 bits so the subtraction cannot overflow. With T() at 200, position 5 and offset
  // 8 give -3, which wraps to 197; reversed, 203 wraps to 3.
  int64_t a = static_cast<int64_t>(position_) - offset_;
  if (reversed_) a = T() - a;
  strip_pos_ = static_cast<int>(reel_art::wrap(a, T()));
  Draw();
}

void TBandReel::Draw() {
  if (!strip_.Empty() && !output_.Empty()) {
    // Scales the position to strip pixels, multiplying first to keep precision: 50 of 200 with a
    // period of 960 starts at 240. The result stays below period_, so the window ends within the
    // strip.
    const int64_t start = reel_art::wrap(strip_pos_, T()) * period_ / T();
    const QRect src = vertical_ ? QRect(0, static_cast<int>(start), strip_.Width(), window_)
                                : QRect(static_cast<int>(start), 0, window_, strip_.Height());
    strip_.DrawMode = dmOpaque;
    strip_.StretchTo(output_, QRect(0, 0, output_.Width(), output_.Height()), src);
    if (Lamps && !shade_.Empty()) {
      if (shade_stretched_.Width() != output_.Width() ||
          shade_stretched_.Height() != output_.Height()) {
        shade_stretched_.SetSize(output_.Width(), output_.Height());
        shade_.StretchTo(shade_stretched_, QRect(0, 0, output_.Width(), output_.Height()),
                         QRect(0, 0, shade_.Width(), shade_.Height()));
      }
      // Shading darkens the output in place, so it must follow a fresh stretch of the band;
      // repeated on the same picture it would darken further each time.
      reel_art::shade(output_, shade_stretched_);
    }
  }
  // Drawn after the shading so that the lamps do not dim the overlay.
  if (has_overlay()) overlay_copy_.DrawTo(output_, 0, 0);
  Repaint();
}

void TBandReel::SetPosition(int p) {
  // An unchanged position costs no redraw.
  if (p == position_) return;
  position_ = p;
  setpos();
}

void TBandReel::SetOffset(int o) {
  offset_ = o;
  setpos();
  Invalidate();
}

void TBandReel::SetStops(int s) {
  stops_ = s;
  DrawBand();
  Invalidate();
}

void TBandReel::SetTotalSteps(int t) {
  total_steps_ = t;
  setpos();
}

void TBandReel::SetReversed(bool r) {
  reversed_ = r;
  setpos();
}

void TBandReel::SetVertical(bool v) {
  if (v == vertical_) return;
  vertical_ = v;
  DrawBand();
  // While a layout streams in, its stored size already is the turned one.
  if (!Streaming()) SetBounds(Left, Top, Height, Width);
  Invalidate();
}

void TBandReel::SetBand(const QImage* band) {
  band_ = band ? *band : QImage();
  DrawBand();
  // The picture is drawn from the band only when the reel moves: draw the new one now.
  if (!Streaming()) setpos();
  Invalidate();
}

// The order matters: DrawBand sets the cells and zones first, and setpos comes last because
// Resized has just wiped the output to white.
void TBandReel::Loaded() {
  check_layer_budget(3);
  DrawBand();
  key_overlay();
  Resized();
  take_mask();
  construct_lamp_mask();
  setpos();
}
