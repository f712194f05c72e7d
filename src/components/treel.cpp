/*
 * Renders a whole turn of the reel ahead of time, then shows it by picking a ready picture.
 * DrawReels squeezes the symbols onto a flat drum image for every second step, cuts out the
 * visible window and adds dimming, win lines and lit copies of three lamp zones. CurrentFrame
 * turns position_ plus offset_ into an index, copies that frame and lays lit zones and overlay on
 * it; Paint puts the result inside the border. A setting baked into the frames, such as the stop
 * count, goes through rerender, while position and lamps only repaint.
 */
#include "components/treel.h"

#include <QPainter>
#include <algorithm>

#include "components/gdi.h"
#include "components/pixel_budget.h"
#include "components/prop_macros.h"
#include "components/reel_common.h"

namespace {

// One row places six symbol slots along the drum's length R. A centre is a percentage of R, and a
// height of 90 equals R / 4: with R = 140, height 100 at centre 50 gives a band 38 pixels long
// around pixel 70. Slots shrink towards the ends, which makes the flat drum look round; a height
// of 0 leaves the slot undrawn.
struct Projection {
  int heights[6];
  int centres[6];
};

// From row to row the drawn centres move towards 0 and the last slot grows from nothing. After the
// last row the next stop starts again at row 0 with the symbols moved on by one slot, so the
// motion looks continuous.
const Projection kRows1225[] = {{{50, 85, 100, 85, 50, 0}, {8, 25, 50, 75, 93, 0}},
                                {{38, 79, 99, 92, 60, 13}, {5, 20, 44, 69, 89, 99}},
                                {{26, 71, 96, 96, 71, 26}, {3, 16, 38, 63, 85, 98}},
                                {{13, 60, 92, 99, 79, 38}, {1, 10, 30, 56, 80, 96}}};
const Projection kRows16[] = {{{50, 85, 100, 85, 50, 0}, {8, 25, 50, 75, 93, 0}},
                              {{34, 76, 98, 94, 64, 18}, {4, 18, 42, 67, 88, 98}},
                              {{18, 64, 94, 98, 76, 34}, {1, 12, 33, 58, 82, 95}}};
const Projection kRows20[] = {{{50, 85, 100, 85, 50, 0}, {8, 25, 50, 75, 93, 0}},
                              {{38, 79, 99, 92, 60, 13}, {5, 20, 44, 69, 89, 99}},
                              {{34, 76, 98, 94, 64, 18}, {4, 18, 42, 67, 88, 98}},
                              {{18, 64, 94, 98, 76, 34}, {1, 12, 33, 58, 82, 95}},
                              {{13, 60, 92, 99, 79, 38}, {1, 10, 30, 56, 80, 96}}};
const Projection kRows24[] = {{{50, 86, 100, 86, 50, 0}, {8, 25, 50, 75, 93, 0}},
                              {{26, 71, 96, 96, 71, 26}, {2, 15, 37, 63, 86, 98}}};

// The table of a stop count and the projection row of a step within a stop: one row per two
// steps. A stop with more steps than the table has rows for stays on its last row.
const Projection& projection(int stops, int d) {
  const Projection* rows;
  int n;
  switch (stops) {
    case 16:
      rows = kRows16, n = 3;
      break;
    case 20:
      rows = kRows20, n = 5;
      break;
    case 24:
      rows = kRows24, n = 2;
      break;
    // Reached by 12 and 25, the remaining counts that SetStops accepts.
    default:
      rows = kRows1225, n = 4;
  }
  // With 16 stops and 96 steps, d takes 0, 2 and 4 and so rows 0, 1 and 2; with 400 steps d
  // reaches 24 and the clamp holds it at row 2.
  const int row = std::clamp(d / 2, 0, n - 1);
  return rows[row];
}

}  // namespace

TReel::TReel() {
  Width = 80;
  Height = 140;
  // White keeps frames and lit zones at full brightness, because DrawReels reads the darkness from
  // the mask's corner pixel.
  mask_ = QImage(190, 190, QImage::Format_RGB32);
  mask_.fill(Qt::white);
}

const PropTable& TReel::Table() {
  using T = TReel;
  static const PropTable t = [] {
    PropTable t = base_table();
    auto rerendering_int = [](const char* name, int T::*field, std::optional<int64_t> def) {
      return props::integer<T>(
          name, [field](const T& c) -> int64_t { return c.*field; },
          [field](T& c, int64_t v) {
            // Clamping before the cast keeps the value intact in an int and leaves room for sums
            // such as Width - 2 * BorderWidth.
            const int iv = static_cast<int>(std::clamp<int64_t>(v, -1000000, 1000000));
            if (c.*field == iv) return;
            c.*field = iv;
            c.rerender();
          },
          def);
    };
    auto rerendering_bool = [](const char* name, bool T::*field, bool def) {
      return props::boolean<T>(
          name, [field](const T& c) { return c.*field; },
          [field](T& c, bool v) {
            if (c.*field == v) return;
            c.*field = v;
            c.rerender();
          },
          def);
    };
    t.push_back(rerendering_int("BorderWidth", &T::BorderWidth, 1));
    t.push_back(props::color<T>(
        "BorderColor", [](const T& c) { return c.BorderColor; },
        [](T& c, TColor v) {
          if (c.BorderColor == v) return;
          c.BorderColor = v;
          c.rerender();
        },
        0));
    t.push_back(rerendering_int("Darkness", &T::darkness_, 50));
    t.push_back(TAVO_INT(T, "Stops", GetStops, SetStops, 16));
    t.push_back(rerendering_bool("ReelLamps", &T::ReelLamps, false));
    t.push_back(TAVO_INT(T, "Position", Position, SetPosition, 0));
    // The setter discards its value, so a layout may name View without changing the field.
    t.push_back(props::integer<T>(
        "View", [](const T& c) -> int64_t { return c.View; }, [](T&, int64_t) {}, 3));
    t.push_back(rerendering_bool("WinLine", &T::WinLine, true));
    t.push_back(rerendering_int("WinLineWidth", &T::WinLineWidth, 1));
    t.push_back(rerendering_int("WinLines", &T::WinLines, 1));
    t.push_back(rerendering_int("Coverage", &T::Coverage, 100));
    t.push_back(TAVO_FIELD_BOOL(T, "Toggle", Toggle, false));
    t.push_back(TAVO_FIELD_BOOL(T, "Inverted", Inverted, false));
    t.push_back(TAVO_INT(T, "Offset", GetOffset, SetOffset, 0));
    t.push_back(TAVO_FIELD_INT(T, "Flag", Flag, 0));
    t.push_back(rerendering_int("Number", &T::Number, 0));
    t.push_back(TAVO_INT(T, "RHeight", RHeight, SetRHeight, 0));
    t.push_back(TAVO_BOOL(T, "Horizontal", Horizontal, SetHorizontal, false));
    t.push_back(TAVO_BOOL(T, "Smooth", Smooth, SetSmooth, true));
    t.push_back(TAVO_BOOL(T, "Reversed", Reversed, SetReversed, false));
    t.push_back(TAVO_FIELD_BOOL(T, "Overlay", Overlay, false));
    for (const char* e : {"OnMouseMove", "OnMouseUp", "OnMouseDown"}) t.push_back(props::event(e));
    t.push_back(TAVO_BITMAP(T, "Background", Background, SetBackground));
    t.push_back(TAVO_BITMAP(T, "Mask", Mask, SetMask));
    // Property names count from 1 and indices from 0: reel1.Data is symbol 0, the one whose corner
    // pixel also supplies the fill colour.
    for (int i = 0; i < 48; ++i) {
      PropInfo p = props::bitmap<T>(
          "", [i](const T& c) -> const QImage& { return c.GetByIndex(i); },
          [i](T& c, const QImage& img) { c.SetByIndex(i, &img); });
      p.name = "reel" + std::to_string(i + 1) + ".Data";
      t.push_back(p);
    }
    t.push_back(TAVO_INT(T, "TotalSteps", GetTotalSteps, SetTotalSteps, 96));
    for (int i = 0; i < 3; ++i) {
      PropInfo p = props::integer<T>(
          "", [i](const T& c) -> int64_t { return c.GetLampNumber(i); },
          [i](T& c, int64_t v) { c.SetLampNumber(i, static_cast<int>(v)); }, 0);
      p.name = "Lamp" + std::to_string(i + 1);
      t.push_back(p);
    }
    t.push_back(TAVO_FIELD_BOOL(T, "CustomLamps", CustomLamps, false));
    return t;
  }();
  return t;
}

// Does nothing until DrawReels has run once, so setting many properties during loading does not
// render the whole turn each time; Loaded then renders with all of them in place.
void TReel::rerender() {
  if (!rendered_) return;
  DrawReels();
  Invalidate();
}

// Any other count is ignored. Together with the counts SetTotalSteps accepts, this keeps
// StepsPerStop above zero, which DrawReels and SetPosition divide by.
void TReel::SetStops(int s) {
  if (s != 12 && s != 16 && s != 20 && s != 24 && s != 25) return;
  if (s == stops_) return;
  stops_ = s;
  rerender();
}

// The accepted totals are all even, so one frame per two steps covers the turn exactly. position_
// may now lie past the new total; CurrentFrame wraps it.
void TReel::SetTotalSteps(int t) {
  if (t != 96 && t != 100 && t != 144 && t != 200 && t != 400) return;
  if (t == total_steps_) return;
  total_steps_ = t;
  rerender();
}

// The offset only selects among finished frames, so nothing is rendered again.
void TReel::SetOffset(int o) {
  if (o == offset_) return;
  offset_ = o;
  if (rendered_) Repaint();
}

// Refuses a drum shorter than the window onto it, using the Height and BorderWidth of the moment:
// with 140 and 1, anything below 138 is dropped. Those two must therefore be set first.
void TReel::SetRHeight(int r) {
  if (r == rheight_) return;
  if (r < Height - 2 * BorderWidth) return;
  rheight_ = std::min(r, kMaxBitmapSide);
  rerender();
}

// Width and Height trade places only once the reel is rendered; before that the size is left as
// the layout gives it.
void TReel::SetHorizontal(bool h) {
  if (h == horizontal_) return;
  horizontal_ = h;
  if (rendered_) SetBounds(Left, Top, Height, Width);
  rerender();
}

// position_ keeps its value; the new direction takes effect in the next SetPosition or SetLamps
// call.
void TReel::SetReversed(bool r) {
  if (r == reversed_) return;
  reversed_ = r;
  if (rendered_) Repaint();
}

void TReel::SetSmooth(bool s) {
  if (s == smooth_) return;
  smooth_ = s;
  Invalidate();
}

// Switches Overlay on even for a null image, which is why CurrentFrame tests both.
void TReel::SetBackground(const QImage* img) {
  background_ = img ? *img : QImage();
  Overlay = true;
  if (rendered_) Repaint();
}

void TReel::SetMask(const QImage* img) {
  mask_ = img ? *img : QImage();
  rerender();
}

// An index outside 0 to 47 is ignored. Storing a symbol renders nothing: frames show it after the
// next DrawReels.
void TReel::SetByIndex(int i, const QImage* img) {
  if (i < 0 || i >= 48) return;
  symbols_[static_cast<std::size_t>(i)] =
      img ? img->convertToFormat(QImage::Format_RGB32) : QImage();
}

// Without smoothing the position drops to the start of its stop: at 6 steps per stop, 10 becomes
// 6. A position at or past the total is ignored.
void TReel::SetPosition(int p) {
  const int per = StepsPerStop();
  if (!smooth_) p = per * (p / per);
  // Mirrors the turn, so position_ holds the mirrored step: of 96, 10 becomes 86. Step 0 gives 96
  // and needs the wrap back to 0, or the range test below would refuse it.
  if (reversed_)
    p = static_cast<int>(reel_art::wrap(static_cast<int64_t>(total_steps_) - p, total_steps_));
  if (p == position_ || p >= total_steps_) return;
  position_ = p;
  if (rendered_) Repaint();
}

void TReel::SetLamp(int zone, bool on) {
  if (zone < 0 || zone > 2) return;
  lamp_on_[static_cast<std::size_t>(zone)] = on;
  if (rendered_) Repaint();
}

// Bit i switches zone i. On a reversed reel bits 0 and 2 trade places and bit 1 stays, so 1
// becomes 4. One repaint at most follows, and none if no lamp changed.
void TReel::SetLamps(int bits) {
  if (reversed_) bits = (bits & ~5) | ((bits & 1) << 2) | ((bits >> 2) & 1);
  bool changed = false;
  for (int i = 0; i < 3; ++i) {
    bool on = (bits >> i) & 1;
    changed |= lamp_on_[static_cast<std::size_t>(i)] != on;
    lamp_on_[static_cast<std::size_t>(i)] = on;
  }
  if (changed && rendered_) Repaint();
}

// Counts four bytes a pixel for all frames, doubled with ReelLamps to cover the lit zone copies,
// plus one drum. An 80 x 140 reel with border 1 and 96 steps needs 48 * 43056 + 43680 = 2110368
// bytes. The products are 64-bit so that large sizes do not overflow. An empty interior fits, as
// nothing is drawn for it.
bool TReel::fits_budget() const {
  const int64_t fw = Width - 2 * BorderWidth, fh = Height - 2 * BorderWidth;
  if (fw <= 0 || fh <= 0) return true;
  const int64_t frames = total_steps_ / 2;
  const int64_t frame_bytes = fw * fh * 4;
  const int64_t drum = (horizontal_ ? fh : fw) * static_cast<int64_t>(std::max(rheight_, 1)) * 4;
  return frames * frame_bytes * (ReelLamps ? 2 : 1) + drum <= reel_art::kMemoryBudget;
}

void TReel::DrawReels() {
  frames_.clear();
  for (auto& l : lit_) l.clear();
  // Set before the early return, so that a later property change tries again even if this size
  // yields no frames.
  rendered_ = true;
  const int B = BorderWidth, W = Width, H = Height, T = total_steps_, S = stops_,
            P = StepsPerStop();
  const int fw = W - 2 * B, fh = H - 2 * B;
  if (fw <= 0 || fh <= 0 || !fits_budget()) return;
  const int R = std::max(rheight_, 1);
  const QRgb fill = !symbols_[0].isNull() && symbols_[0].width() >= 1 ? symbols_[0].pixel(0, 0)
                                                                      : qRgb(255, 255, 255);
  darkness_ = mask_.isNull() ? 255 : qRed(mask_.pixel(0, 0));
  const QSize drum_size = horizontal_ ? QSize(R, fh) : QSize(fw, R);
  QImage drum = pixel_budget::image(drum_size.width(), drum_size.height(), QImage::Format_RGB32);
  // The window sits in the middle of the drum, along the axis the symbols move on.
  const QRect window =
      horizontal_ ? QRect(R / 2 - fw / 2, 0, fw, fh) : QRect(0, R / 2 - fh / 2, fw, fh);

  static const int kCentre[3] = {25, 50, 75}, kSize[3] = {85, 100, 85};
  for (int k = 0; k < 3; ++k) {
    // Zones are in frame coordinates, hence the window's offset is subtracted below. With R = H =
    // 140 and border 1, the middle zone is 39 long around y = 69 and covers rows 50 to 87.
    const int len = (R / 4) * (kSize[k] + 14) / 100;
    if (horizontal_) {
      const int x = R * kCentre[k] / 100 - (R - W) / 2 - B;
      zones_[static_cast<std::size_t>(k)] =
          QRect(QPoint(x - len / 2, 0), QPoint(x + len / 2 - 1, fh - 1)) & QRect(0, 0, fw, fh);
    } else {
      const int y = R * kCentre[k] / 100 - (R - H) / 2 - B;
      zones_[static_cast<std::size_t>(k)] =
          QRect(QPoint(0, y - len / 2), QPoint(fw - 1, y + len / 2 - 1)) & QRect(0, 0, fw, fh);
    }
  }
  const int dark = std::max(darkness_, 1);  // a black mask corner would divide by zero
  for (int c = 0; c < T; c += 2) {
    const int d = c % P;
    // Starting two symbols back puts symbol c / P in slot 2, the centre one: at c = 0 with 16
    // stops the slots get 14, 15, 0, 1, 2, 3.
    int s = static_cast<int>(reel_art::wrap(S + c / P - 2, S));
    const Projection& row = projection(S, d);
    drum.fill(fill);
    {
      QPainter dp(&drum);
      for (int j = 0; j < 6; ++j) {
        const int h = row.heights[j] * (R / 4) / 90;
        if (h != 0) {
          const int m = R * row.centres[j] / 100;
          const QImage& sym = symbols_[static_cast<std::size_t>(s)];
          if (!sym.isNull()) {
            QRect band = horizontal_ ? QRect(m - h / 2, 0, 2 * (h / 2), fh)
                                     : QRect(0, m - h / 2, fw, 2 * (h / 2));
            dp.drawImage(band, sym);
          }
        }
        // Runs for undrawn slots and null symbols too, or the later slots would show the wrong
        // symbol.
        s = (s + 1) % S;
      }
    }
    QImage frame = pixel_budget::image(fw, fh, QImage::Format_RGB32);
    frame.fill(fill);
    {
      QPainter fp(&frame);
      fp.drawImage(QPoint(0, 0), drum, window);
    }
    if (ReelLamps) {
      for (int y = 0; y < fh; ++y) {
        auto* line = reinterpret_cast<QRgb*>(frame.scanLine(y));
        for (int x = 0; x < fw; ++x) {
          const QRgb v = line[x];
          line[x] = qRgb(qRed(v) * darkness_ / 255, qGreen(v) * darkness_ / 255,
                         qBlue(v) * darkness_ / 255);
        }
      }
    }
    // Drawn after the dimming, so the line keeps its colour in the frame, and before the zones are
    // copied, so lit zones contain it as well.
    if (WinLine) {
      QPainter wp(&frame);
      wp.setPen(reel_art::win_line_pen(BorderColor, WinLineWidth));
      if (horizontal_) {
        if (WinLines == 1) {
          const int x = zones_[1].center().x();
          wp.drawLine(x, 0, x, fh);
        }
      } else {
        reel_art::draw_win_lines(wp, fw, zones_, WinLines, Number);
      }
    }
    if (ReelLamps) {
      for (int k = 0; k < 3; ++k) {
        const QRect zr = zones_[static_cast<std::size_t>(k)];
        if (zr.isEmpty()) {
          // A null entry keeps lit_[k] as long as frames_, since CurrentFrame uses one index for
          // both.
          lit_[static_cast<std::size_t>(k)].emplace_back();
          continue;
        }
        // The zone's copy, and the mask stretched to it and converted.
        pixel_budget::charge_pixels(zr.width(), zr.height(), mask_.isNull() ? 4 : 12);
        QImage lit = frame.copy(zr);
        QImage m = mask_.isNull()
                       ? QImage()
                       : mask_.scaled(zr.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation)
                             .convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < lit.height(); ++y) {
          auto* l = reinterpret_cast<QRgb*>(lit.scanLine(y));
          const auto* ml = m.isNull() ? nullptr : reinterpret_cast<const QRgb*>(m.constScanLine(y));
          for (int x = 0; x < lit.width(); ++x) {
            // Undoes the dimming, then applies the mask. With darkness 100, a channel of 200 was
            // stored as 78; 78 * 255 / 100 gives 198, which a white mask keeps and a mask value of
            // 128 lowers to 99. The cap stops bright win line pixels from overflowing.
            auto ch = [&](int v, int mv) { return std::min(255, mv * (v * 255 / dark) / 255); };
            const QRgb mk = ml ? ml[x] : qRgb(255, 255, 255);
            l[x] = qRgb(ch(qRed(l[x]), qRed(mk)), ch(qGreen(l[x]), qGreen(mk)),
                        ch(qBlue(l[x]), qBlue(mk)));
          }
        }
        lit_[static_cast<std::size_t>(k)].push_back(lit);
      }
    }
    frames_.push_back(frame);
  }
}

// Rejects a layout whose frames exceed the budget before any is allocated. Recording the size
// spares the first Paint a second render.
void TReel::Loaded() {
  if (!fits_budget()) throw PropertyError("Invalid Layout");
  DrawReels();
  rendered_size_ = QSize(Width, Height);
}

QImage TReel::CurrentFrame() const {
  if (frames_.empty()) return QImage();
  const int T = total_steps_;
  const int64_t s = reel_art::wrap(static_cast<int64_t>(position_) + offset_, T);
  const std::size_t count = frames_.size();
  // A horizontal reel runs through the frames backwards: of 96 steps, s = 10 picks frame 43, where
  // a vertical reel picks 5.
  const std::size_t idx = horizontal_ ? static_cast<std::size_t>(reel_art::wrap((T - s) / 2, T / 2))
                                      : static_cast<std::size_t>(s / 2);
  QImage frame = frames_[idx % count].copy();
  QPainter p(&frame);
  if (ReelLamps) {
    for (int i = 0; i < 3; ++i) {
      if (!lamp_on_[static_cast<std::size_t>(i)]) continue;
      // On a horizontal reel lamp 0 belongs to the rightmost zone.
      const std::size_t k = static_cast<std::size_t>(horizontal_ ? 2 - i : i);
      // The sizes differ when ReelLamps was switched on without a render; the zone then stays
      // unlit.
      if (lit_[k].size() != count || lit_[k][idx % count].isNull()) continue;
      p.drawImage(zones_[k].topLeft(), lit_[k][idx % count]);
    }
  }
  // Goes on last, so the overlay covers lit zones too.
  if (Overlay && !background_.isNull()) {
    const QPoint centre(background_.width() / 2, background_.height() / 2);
    p.drawImage(0, 0, reel_art::keyed(background_, centre).Image());
  }
  return frame;
}

void TReel::Paint(Canvas& c) {
  // A resize is noticed here. The drum grows to at least the new height, up to kMaxBitmapSide,
  // before the frames are rendered again. If they no longer fit the budget nothing is thrown: only
  // the border appears.
  if (QSize(Width, Height) != rendered_size_) {
    if (Height > rheight_) rheight_ = std::min(Height, kMaxBitmapSide);
    DrawReels();
    rendered_size_ = QSize(Width, Height);
  }
  reel_art::draw_border(c.p, Width, Height, BorderWidth, BorderColor);
  QImage f = CurrentFrame();
  if (!f.isNull()) gdi::blit(c, f, QPoint(BorderWidth, BorderWidth));
}
