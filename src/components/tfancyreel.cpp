/*
 * Turns a flat band of symbols into the front view of a cylinder. rebuild works out, for each drum
 * row, how far down the visible half of the band it lies, and setpos turns the reel position into
 * an offset added to that distance. Draw looks up both through band_row, stretches the visible
 * drum rows onto output_, then adds shade, win lines and overlay. The band copy, n_ and the layer
 * sizes must be in place before rebuild, and rebuild must run before Draw can index rows_.
 */
#include "components/tfancyreel.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "components/gdi.h"
#include "components/pixel_budget.h"
#include "components/prop_macros.h"
#include "components/reel_common.h"

TFancyReel::TFancyReel() {
  Width = 80;
  Height = 140;
  band_ = QImage(80, stops_ * 56, QImage::Format_RGB32);
  band_.fill(Qt::white);
  size_layers();
}

const PropTable& TFancyReel::Table() {
  using T = TFancyReel;
  static const PropTable t = [] {
    PropTable t = base_table();
    auto layer_int = [](const char* name, int T::*field, int def) {
      return props::integer<T>(
          name, [field](const T& c) -> int64_t { return c.*field; },
          [field](T& c, int64_t v) {
            c.*field = static_cast<int>(std::clamp<int64_t>(v, -100000, 100000));
            // Before loading, only the field is stored; Loaded sizes the layers and draws the
            // lines once all properties are in.
            if (c.loaded_) {
              c.size_layers();
              c.draw_win_lines();
            }
            c.Invalidate();
          },
          def);
    };
    t.push_back(TAVO_INT(T, "Position", Position, SetPosition, 0));
    t.push_back(TAVO_INT(T, "Offset", GetOffset, SetOffset, 0));
    t.push_back(props::integer<T>(
        "Darkness", [](const T& c) -> int64_t { return c.Darkness; },
        [](T& c, int64_t v) {
          c.Darkness = static_cast<int>(v);
          // The property keeps the number as given, while the blend uses it limited to 0 to 255.
          c.shade_.MasterAlpha = static_cast<uint32_t>(std::clamp<int64_t>(v, 0, 255));
          c.Draw();
        },
        0));
    t.push_back(TAVO_INT(T, "RHeight", RHeight, SetReelHeight, 0));
    t.push_back(TAVO_INT(T, "Stops", GetStops, SetStops, 0));
    t.push_back(TAVO_INT(T, "TotalSteps", GetTotalSteps, SetTotalSteps, 0));
    t.push_back(TAVO_BOOL(T, "Reversed", Reversed, SetReversed, false));
    t.push_back(layer_int("BorderWidth", &T::BorderWidth, 1));
    t.push_back(props::color<T>(
        "BorderColour", [](const T& c) { return c.BorderColour; },
        [](T& c, TColor v) {
          c.BorderColour = v;
          if (c.loaded_) c.draw_win_lines();
          c.Invalidate();
        },
        0));
    t.push_back(layer_int("Number", &T::Number, 0));
    t.push_back(layer_int("WinLines", &T::WinLines, 1));
    t.push_back(layer_int("WinLineWidth", &T::WinLineWidth, 1));
    t.push_back(TAVO_FIELD_INT(T, "Flag", Flag, 0));
    t.push_back(props::repaint_bool<T>("Lamps", &T::Lamps, false));
    t.push_back(TAVO_FIELD_BOOL(T, "CustomLamps", CustomLamps, false));
    t.push_back(props::repaint_bool<T>("Toggle", &T::Toggle, false));
    t.push_back(props::repaint_bool<T>("Inverted", &T::Inverted, false));
    t.push_back(TAVO_BITMAP(T, "Band", Band, SetBand));
    t.push_back(TAVO_BITMAP(T, "Overlay", Overlay, SetOverlay));
    t.push_back(TAVO_BITMAP(T, "LampMask", LampMask, SetLampMask));
    add_lamp_numbers<T>(t);
    for (const char* e : {"OnMouseMove", "OnMouseUp", "OnMouseDown"}) t.push_back(props::event(e));
    return t;
  }();
  return t;
}

void TFancyReel::size_layers() {
  const QSize s = output_size();
  const int ow = s.width(), oh = s.height();
  // An unchanged size keeps the picture already drawn.
  if (output_.Width() != ow || output_.Height() != oh) {
    output_.SetSize(ow, oh);
    output_.Clear(0xFFFFFFFF);
  }
  shade_.SetSize(ow, oh);
}

void TFancyReel::Resized() {
  size_layers();
  output_.Clear(0xFFFFFFFF);
  if (loaded_) {
    draw_win_lines();
    construct_lamp_mask();
  }
  Invalidate();
}

void TFancyReel::rebuild(bool resize_drum) {
  const int bh = band_copy_.Height(), bw = band_copy_.Width();
  // A drum height set before a shorter band arrived is cut down as its setter would.
  if (n_ > 0 && rheight_ > n_) rheight_ = n_;
  if (resize_drum) drum_.SetSize(bw, n_);
  rows_.assign(static_cast<std::size_t>(n_), 0.0f);
  const int half = n_ / 2;
  // A drum under two rows has no half to divide by: it shows nothing.
  if (half > 0) {
    // The acos turns a height on the drum's face into an angle, so rows near the edges skip more
    // of the band than rows in the middle. For a band of 1400 rows n_ is 445 and half is 222: row
    // 0 gives 0.5, row 222 gives 350.5 and row 444 gives 700.5, half the band.
    for (int i = 0; i < n_; ++i) {
      const double q = std::clamp(static_cast<double>(half - i) / half, -1.0, 1.0);
      rows_[static_cast<std::size_t>(i)] =
          static_cast<float>(std::acos(q) * (1.0 / M_PI) * (bh / 2) + 0.5);
    }
  }
  const int sh = bh / S();
  // The six thresholds bound five symbols centred on the middle of the visible half. With 1400
  // rows and 25 stops a symbol is 56 high, and they run 210, 266, 322, 378, 434, 490. Each bound
  // is the first drum row to reach its threshold.
  int threshold = bh / 4 - sh / 2 - 2 * sh;
  int found = 0;
  bounds_.fill(0);
  for (int i = 0; i < n_ && found < 6; ++i) {
    if (rows_[static_cast<std::size_t>(i)] >= threshold) {
      bounds_[static_cast<std::size_t>(found++)] = i;
      threshold += sh;
    }
  }
  const int ow = output_.Width(), oh = output_.Height();
  const int R = std::max(rheight_, 1);
  // Scales drum rows to window rows about the centre. In the example above the middle zone spans
  // drum rows 194 to 250; with 180 rows shown in a window 140 high, that becomes y 49 to 91.
  for (int k = 0; k < 5; ++k) {
    const int64_t y0 =
        static_cast<int64_t>(oh) * (bounds_[static_cast<std::size_t>(k)] - n_ / 2) / R + oh / 2;
    const int64_t y1 =
        static_cast<int64_t>(oh) * (bounds_[static_cast<std::size_t>(k) + 1] - n_ / 2) / R + oh / 2;
    zones_[static_cast<std::size_t>(k)] =
        QRect(0, static_cast<int>(y0), ow, static_cast<int>(std::max<int64_t>(0, y1 - y0))) &
        QRect(0, 0, ow, oh);
  }
  draw_win_lines();
  construct_lamp_mask();
}

void TFancyReel::draw_win_lines() {
  const int ow = output_.Width(), oh = output_.Height();
  win_.SetSize(ow, oh);
  win_.DrawMode = dmBlend;
  if (win_.Empty()) return;
  // White is the key colour that MakeTransparent removes below, so with no lines wanted the whole
  // layer turns transparent.
  QImage img = pixel_budget::image(ow, oh, QImage::Format_RGB32);
  img.fill(Qt::white);
  if (WinLines != 0) {
    QPainter p(&img);
    p.setPen(reel_art::win_line_pen(BorderColour, WinLineWidth));
    // The middle three of the five zones are the ones the lines cross.
    reel_art::draw_win_lines(p, ow, std::span<const QRect, 3>(zones_.data() + 1, 3), WinLines,
                             Number);
  }
  win_.Assign(img);
  win_.MakeTransparent(0xFFFFFF);
}

void TFancyReel::setpos() {
  int64_t a = static_cast<int64_t>(position_) + offset_;
  if (reversed_) a = reel_art::wrap(T() - a, T());
  const int64_t bh = band_copy_.Height(), sh = bh / S();
  // Puts the middle of a stop on the drum's centre row. With 1400 band rows, 25 stops and 200
  // steps, position 8 gives 56 + 28 - 350 + 1400 = 1134; the centre row adds 350.5, and band_row
  // wraps 1484 to 84, the middle of the second symbol.
  band_offset_ = static_cast<double>(bh * a / T() + sh / 2 - (sh * S()) / 4 + bh);
  Draw();
}

int TFancyReel::band_row(int drum_row) const {
  return static_cast<int>(reel_art::wrap(
      static_cast<int64_t>(std::trunc(rows_[static_cast<std::size_t>(drum_row)] + band_offset_)),
      band_copy_.Height()));
}

void TFancyReel::Draw() {
  const int bh = band_copy_.Height();
  if (bh > 0 && n_ > 1 && !output_.Empty() && !drum_.Empty()) {
    // Centres the visible rows on the drum: 180 of 445 rows gives v0 = 132 and v1 = 312. A
    // negative height counts as one row.
    const int R = std::min(std::max(rheight_, 1), n_);
    const int v0 = std::max(0, (n_ - R) / 2), v1 = std::min(n_, (n_ + R) / 2);
    const Bitmap32& band = band_copy_;
    const int ow = output_.Width(), oh = output_.Height();
    if (v1 > v0 && band.Width() == ow) {
      // The linear stretch of the visible drum rows onto the window mixes only rows when the
      // widths agree: each window row is mixed straight from its two band rows and shaded
      // while it is in the cache, without building the drum.
      const uint16_t* f = Lamps ? shade_factors_.Rows(shade_, ow, oh) : nullptr;
      for (int y = 0; y < oh; ++y) {
        const Bitmap32::Tap t = Bitmap32::linear_tap(y, v1 - v0, oh);
        const uint32_t* a = band.ScanLine(band_row(v0 + t.i0));
        const uint32_t* b = band.ScanLine(band_row(v0 + t.i1));
        uint32_t* d = output_.ScanLine(y);
        if (f)
          reel_art::mix_shade_row(a, b, t.w, f + 4 * static_cast<std::size_t>(ow) * y, d, ow);
        else
          Bitmap32::mix_rows(a, b, t.w, d, ow);
      }
    } else {
      for (int i = v0; i < v1; ++i) {
        const uint32_t* row = band.ScanLine(band_row(i));
        std::copy(row, row + band.Width(), drum_.ScanLine(i));
      }
      drum_.DrawMode = dmOpaque;
      drum_.StretchFilter = sfLinear;
      if (v1 > v0)
        drum_.StretchTo(output_, QRect(0, 0, ow, oh), QRect(0, v0, drum_.Width(), v1 - v0));
      if (Lamps) reel_art::shade(output_, shade_);
    }
  }
  // Lines and overlay go on after the shade, so the lamps don't darken them.
  if (WinLines != 0) win_runs_.DrawTo(win_, output_);
  if (has_overlay()) overlay_runs_.DrawTo(overlay_copy_, output_);
  Repaint();
}

void TFancyReel::SetPosition(int p) {
  if (p == position_) return;
  position_ = p;
  setpos();
}

void TFancyReel::SetOffset(int o) {
  offset_ = o;
  setpos();
  Invalidate();
}

void TFancyReel::SetStops(int s) {
  stops_ = s;
  if (loaded_) rebuild(false);
  Invalidate();
}

void TFancyReel::SetTotalSteps(int t) {
  total_steps_ = t;
  setpos();
}

void TFancyReel::SetReversed(bool r) {
  reversed_ = r;
  setpos();
}

void TFancyReel::SetReelHeight(int r) {
  if (r == rheight_ || r == 0) return;
  // While no band has been set n_ is 0 and the height can't be checked against it; rebuild cuts it
  // down later.
  if (r > n_ && n_ != 0) r = n_;
  rheight_ = std::clamp(r, -kMaxBitmapSide, kMaxBitmapSide);
  if (loaded_) rebuild(true);
  Invalidate();
}

void TFancyReel::SetExpand(bool e) {
  if (!Toggle || e == expanded_ || n_ == 0) return;
  expanded_ = e;
  if (e) {
    // Expanding shows the whole drum; the former height is kept for collapsing.
    saved_rheight_ = rheight_;
    rheight_ = n_;
  } else {
    rheight_ = saved_rheight_;
  }
  rebuild(true);
  Invalidate();
}

void TFancyReel::SetBand(const QImage* band) {
  // A null band leaves an empty picture and n_ at 0, for which Draw skips the drum.
  band_ = band ? *band : QImage();
  band_copy_.Assign(band_);
  n_ = static_cast<int>(band_copy_.Height() * (1.0 / M_PI));
  rebuild(true);
  // The picture is drawn from the band only when the reel moves: draw the new one now.
  if (loaded_) setpos();
  Invalidate();
}

void TFancyReel::SetLamps(int bits) {
  if (bits == lamp_bits_) return;
  // A reversed reel mirrors the lamps about the middle one: bit value 2 becomes 8, 8 becomes 2,
  // and 4 stays.
  lamp_bits_ = reversed_ ? (bits & 4) | ((bits & 2) << 2) | ((bits & 8) >> 2) : bits;
  construct_lamp_mask();
  Draw();
}

void TFancyReel::Loaded() {
  check_layer_budget(4);
  band_copy_.Assign(band_);
  if (overlay_.isNull()) {
    overlay_copy_.SetSize(Width, Height);
    overlay_copy_.Clear(0);
    overlay_copy_.DrawMode = dmBlend;
  } else {
    key_overlay();
  }
  n_ = static_cast<int>(band_copy_.Height() * (1.0 / M_PI));
  size_layers();
  take_mask();
  // From here setters rebuild at once. rebuild needs the band copy, n_ and the layer sizes set
  // above, and setpos comes last because its Draw reads the tables that rebuild fills.
  loaded_ = true;
  rebuild(true);
  setpos();
}
