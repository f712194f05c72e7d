/*
 * Composes a disc picture from a turned source, a lamp shade multiplied onto it and an overlay.
 * Position and offset give the angle at which ScaleRot fills rotated_. Apart from that, Draw
 * prepares one light picture per lamp in sectors_, and DoLamps merges those whose state bits are
 * set into shade_, so Draw must come before DoLamps. Paint then joins the layers, using cached
 * weights for the shade. Rotation, sectors and shade take their size from src_copy_, so key_copies
 * has to run ahead of them.
 */
#include "components/tdiscreel.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "components/pixel_budget.h"
#include "components/prop_macros.h"
#include "components/reel_common.h"

// Moves each colour of b towards b * f / 256 by the weight w and keeps the alpha of b. With f =
// 128, b = 200 and both alphas 255, w is 254 and the product 100; -100 * 254 >> 8 is -100, which
// leaves 100.
uint32_t multiply_blend(uint32_t f, uint32_t b, uint32_t master) {
  const int32_t w = static_cast<int32_t>((argb::a(f) * master) >> 8);
  if (w == 0) return b;
  // The product is negative or zero: an arithmetic shift is the floor of the division.
  auto ch = [&](int32_t bc, int32_t fc) {
    return static_cast<uint32_t>(bc + (((((bc * fc) >> 8) - bc) * w) >> 8));
  };
  return argb::make(argb::a(b), ch(argb::r(b), argb::r(f)), ch(argb::g(b), argb::g(f)),
                    ch(argb::b(b), argb::b(f)));
}

TDiscReel::TDiscReel() {
  Width = 160;
  Height = 160;
  ScaleMode = smStretch;
  Color = colors::clWhite;
  masks_.fill(256);
  // Blending lets the reel show through where the keyed overlay is transparent.
  overlay_copy_.DrawMode = dmBlend;
}

const PropTable& TDiscReel::Table() {
  using T = TDiscReel;
  static const PropTable t = [] {
    PropTable t = TImage32::Table();
    t.push_back(TAVO_FIELD_INT(T, "OuterH", OuterH, 0));
    t.push_back(TAVO_FIELD_INT(T, "OuterL", OuterL, 0));
    t.push_back(TAVO_FIELD_INT(T, "InnerH", InnerH, 0));
    t.push_back(TAVO_FIELD_INT(T, "InnerL", InnerL, 0));
    t.push_back(TAVO_INT(T, "State", GetState, SetState, 0));
    t.push_back(TAVO_FIELD_INT(T, "Lampsize", Lampsize, 0));
    t.push_back(TAVO_FIELD_INT(T, "Outline", Outline, 0));
    t.push_back(TAVO_INT(T, "Position", Position, SetPosition, 0));
    t.push_back(TAVO_INT(T, "Offset", GetOffset, SetOffset, 0));
    t.push_back(TAVO_INT(T, "LampOffset", LampOffset, SetLampOffset, 0));
    t.push_back(TAVO_INT(T, "Darkness", Darkness, SetDarkness, 0));
    t.push_back(TAVO_INT(T, "Stops", GetStops, SetStops, 12));
    t.push_back(TAVO_INT(T, "Steps", GetSteps, SetSteps, 96));
    t.push_back(TAVO_FIELD_BOOL(T, "Inverted", Inverted, false));
    t.push_back(TAVO_BITMAP(T, "Source", Source, SetSrc));
    t.push_back(TAVO_BITMAP(T, "Overlay", Overlay, SetOverlay));
    t.push_back(TAVO_BITMAP(T, "LampMask", LampMask, SetLampMask));
    for (int i = 0; i < 24; ++i) {
      // The loop index is captured by value, so each property keeps its own mask: "mask1" reads
      // index 0 and "mask24" index 23.
      PropInfo p = props::integer<T>(
          "", [i](const T& c) -> int64_t { return c.GetMask(i); },
          [i](T& c, int64_t v) { c.SetMask(i, static_cast<int>(v)); }, 0);
      p.name = "mask" + std::to_string(i + 1);
      t.push_back(p);
    }
    for (const char* e : {"OnMouseMove", "OnMouseUp", "OnMouseDown"}) t.push_back(props::event(e));
    return t;
  }();
  return t;
}

// Works backwards: for each target pixel it finds the source pixel that lands there, so turning
// leaves no holes.
void TDiscReel::ScaleRot(double degrees) {
  const int w = src_copy_.Width(), h = src_copy_.Height();
  rotated_.SetSize(w, h);
  // Opaque white is what remains where the source is transparent or the turned picture does not
  // reach.
  rotated_.Clear(0xFFFFFFFF);
  if (src_copy_.Empty()) return;
  const double cx = (w - 1) / 2, cy = (h - 1) / 2;
  const double a = degrees * M_PI / 180.0, ca = std::cos(a), sa = std::sin(a);
  // A source point right of the centre moves to (cos a, -sin a): counter-clockwise on screen.
  // Source coordinates step by (cos a, sin a) along a row, in 16.16 fixed point.
  const int64_t one = 1 << 16;
  const int64_t step_x = std::llround(ca * one), step_y = std::llround(sa * one);
  const QImage& src = src_copy_.Image();
  const uchar* bits = src.constBits();
  const qsizetype stride = src.bytesPerLine();
  for (int y = 0; y < h; ++y) {
    uint32_t* d = rotated_.ScanLine(y);
    const double dy = y - cy;
    // The added 0.5 turns the later shift by 16, which rounds down, into rounding to the nearest
    // pixel.
    int64_t fx = std::llround((-ca * cx - sa * dy + cx + 0.5) * one);
    int64_t fy = std::llround((-sa * cx + ca * dy + cy + 0.5) * one);
    for (int x = 0; x < w; ++x, fx += step_x, fy += step_y) {
      const int64_t sx = fx >> 16, sy = fy >> 16;
      if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
      const uint32_t f = reinterpret_cast<const uint32_t*>(bits + sy * stride)[sx];
      const uint32_t fa = argb::a(f);
      if (fa == 255)
        d[x] = f;
      else if (fa != 0)
        d[x] = argb::blend(f, d[x], 255);
    }
  }
}

void TDiscReel::Draw() {
  sectors_.clear();
  const int w = src_copy_.Width(), h = src_copy_.Height();
  if (w <= 0 || h <= 0) return;
  const int stops = safe_stops();
  const double cx = w / 2, cy = h / 2;
  // With 12 stops this is pi / 6, or 30 degrees a sector.
  const double step = M_PI / (stops / 2);
  auto qt_angle = [&](double s) {
    // Turns an angle measured clockwise from the top into Qt's degrees, counter-clockwise from the
    // right: 0 becomes 90. Scaling by cx and cy fits it to pictures that are not square.
    return std::atan2(std::cos(s) * cy, std::sin(s) * cx) * 180.0 / M_PI;
  };
  auto ring = [&](int outer, int inner) {
    // Starting half a stop on centres the first sector on the top when the lamp offset is 0: with
    // 12 stops it runs from -15 to 15 degrees.
    double s = M_PI / stops + lamp_offset_ * M_PI / 180.0;
    // The size check spans both rings, so together they make at most kLampBits pictures.
    for (int k = 0; k < stops && sectors_.size() < kLampBits; ++k) {
      QImage work = pixel_budget::image(w, h, QImage::Format_RGB32);
      QImage mask = pixel_budget::image(w, h, QImage::Format_RGB32);
      work.fill(Qt::black);
      mask.fill(Qt::black);
      {
        QPainter p(&work);
        QPen pen(Qt::black, std::max(1, Outline));
        p.setPen(pen);
        p.setBrush(Qt::white);
        const QRectF circle(cx - outer, cy - outer, 2.0 * outer, 2.0 * outer);
        const double a0 = qt_angle(s), a1 = qt_angle(s - step);
        // atan2 jumps from 180 to -180 degrees, so a sector across the left side comes out
        // negative: from 165 to -165 gives -330, which the loop below turns into 30.
        double span = a1 - a0;
        while (span <= 0) span += 360;
        // Qt takes pie angles in sixteenths of a degree.
        p.drawPie(circle, static_cast<int>(a0 * 16), static_cast<int>(span * 16));
        p.setBrush(Qt::black);
        // Blacks out the middle, leaving only the part of the sector between the inner and outer
        // radius.
        p.drawEllipse(QRectF(cx - inner, cy - inner, 2.0 * inner, 2.0 * inner));
      }
      const int r = (outer + inner) / 2;
      // The lamp sits halfway between the radii, on the middle line of its sector.
      const int lx = static_cast<int>(std::trunc(std::sin(s - M_PI / stops) * r + cx));
      const int ly = static_cast<int>(std::trunc(cy - std::cos(s - M_PI / stops) * r));
      // Without a lamp picture or a size the mask stays black, and so does the whole sector after
      // the AND below.
      if (!lamp_mask_.isNull() && Lampsize > 0) {
        QPainter mp(&mask);
        mp.drawImage(QRect(lx - Lampsize, ly - Lampsize, 2 * Lampsize, 2 * Lampsize), lamp_mask_);
      }
      for (int y = 0; y < h; ++y) {
        auto* wl = reinterpret_cast<QRgb*>(work.scanLine(y));
        const auto* ml = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        // Keeps the lamp's light only inside the sector, so it does not spill over to its
        // neighbours.
        for (int x = 0; x < w; ++x) wl[x] &= ml[x];
      }
      sectors_.push_back(work);
      s += step;
    }
  };
  ring(OuterH, OuterL);
  // Inner lamps follow the outer ones in sectors_, so with 12 stops their state bits start at 12.
  if (InnerH != 0) ring(InnerH, InnerL);
}

void TDiscReel::DoLamps() {
  const int w = src_copy_.Width(), h = src_copy_.Height();
  shade_.SetSize(w, h);
  // The clamp to 255 also meets the limit compose_into sets for its row-wise blend.
  shade_.MasterAlpha = static_cast<uint32_t>(std::clamp(darkness_, 0, 255));
  if (shade_.Empty()) return;
  QImage composite = pixel_budget::image(w, h, QImage::Format_RGB32);
  composite.fill(Qt::black);
  const int bits = std::min(2 * safe_stops(), kLampBits);
  for (int i = 0; i < bits && i < static_cast<int>(sectors_.size()); ++i) {
    if (!((state_ >> i) & 1)) continue;
    const QImage& s = sectors_[static_cast<std::size_t>(i)];
    for (int y = 0; y < h; ++y) {
      auto* c = reinterpret_cast<QRgb*>(composite.scanLine(y));
      const auto* sl = reinterpret_cast<const QRgb*>(s.constScanLine(y));
      // Lit sectors are merged by OR onto black, so places no lit lamp reaches stay black and are
      // darkened most.
      for (int x = 0; x < w; ++x) c[x] |= sl[x];
    }
  }
  shade_.Assign(composite);
  shade_.MasterAlpha = static_cast<uint32_t>(std::clamp(darkness_, 0, 255));
}

void TDiscReel::key_copies() {
  src_copy_ = reel_art::keyed(source_, QPoint(0, 0));
  overlay_copy_ = reel_art::keyed(overlay_, QPoint(0, 0));
}

void TDiscReel::SetSrc(const QImage* img) {
  source_ = img ? *img : QImage();
  key_copies();
  angle_ = 0;
  ScaleRot(0);
  Draw();
  DoLamps();
  Invalidate();
}

void TDiscReel::SetOverlay(const QImage* img) {
  overlay_ = img ? *img : QImage();
  overlay_copy_ = reel_art::keyed(overlay_, QPoint(0, 0));
  Invalidate();
}

void TDiscReel::SetLampMask(const QImage* img) {
  lamp_mask_ = img ? *img : QImage();
  Draw();
  DoLamps();
  Invalidate();
}

void TDiscReel::SetPosition(int p) {
  // Turning touches every pixel, so a repeated position is dropped early.
  if (p == position_) return;
  position_ = p;
  // Widened to 64 bits before the multiplication so that a large position cannot overflow. The
  // division gives whole degrees: with 96 steps, position 8 gives 30 and position 1 gives 3.
  angle_ = offset_ + static_cast<double>((static_cast<int64_t>(p) * 360) / std::max(steps_, 1));
  ScaleRot(angle_);
  Invalidate();
}

void TDiscReel::SetState(int bits) {
  if (bits == state_) return;
  state_ = bits;
  DoLamps();
  Invalidate();
}

void TDiscReel::SetOffset(int o) {
  offset_ = o;
  angle_ =
      offset_ + static_cast<double>((static_cast<int64_t>(position_) * 360) / std::max(steps_, 1));
  ScaleRot(angle_);
  Invalidate();
}

void TDiscReel::SetLampOffset(int o) {
  lamp_offset_ = o;
  Invalidate();
}

void TDiscReel::SetDarkness(int d) {
  darkness_ = d;
  // Only the strength changes, so the lamps need no merging; shade_weights notices the new master
  // alpha.
  shade_.MasterAlpha = static_cast<uint32_t>(std::clamp(d, 0, 255));
  Invalidate();
}

void TDiscReel::SetStops(int s) {
  stops_ = s;
  Invalidate();
}

void TDiscReel::SetSteps(int s) {
  steps_ = s;
  Invalidate();
}

void TDiscReel::Loaded() {
  // The keyed copies come first because the calls below take their size from them, and Draw
  // precedes DoLamps, which reads its sectors.
  key_copies();
  angle_ =
      offset_ + static_cast<double>((static_cast<int64_t>(position_) * 360) / std::max(steps_, 1));
  ScaleRot(angle_);
  Draw();
  DoLamps();
}

namespace {

// multiply_blend over n pixels, with each byte's weight given (0 for the alpha bytes): with
// x = b - (b * f >> 8) >= 0 the blend is b - ceil(x * w / 256), all in 16 bits, so it
// vectorises.
void multiply_row(const uint32_t* f, const uint8_t* w, const uint32_t* b, uint32_t* out, int n) {
  // __restrict promises that out overlaps none of the inputs, so callers must pass a separate
  // output row.
  const auto* __restrict fb = reinterpret_cast<const uint8_t*>(f);
  const uint8_t* __restrict wb = w;
  const auto* __restrict bb = reinterpret_cast<const uint8_t*>(b);
  auto* __restrict ob = reinterpret_cast<uint8_t*>(out);
  for (int i = 0; i < 4 * n; ++i) {
    const uint16_t bc = bb[i];
    const uint16_t x = static_cast<uint16_t>(bc - static_cast<uint16_t>(bc * fb[i] >> 8));
    // Adding 255 rounds the amount taken off upwards, as the floor in multiply_blend does: b =
    // 200, f = 128 and weight 254 give x = 100, and 25655 >> 8 is 100, leaving 100. A weight of 0
    // takes nothing off.
    ob[i] = static_cast<uint8_t>(bc - (static_cast<uint16_t>(x * wb[i] + 255) >> 8));
  }
}

}  // namespace

// Rebuilds the weights only when the shade's pixels or its master alpha changed. The shade must
// not be empty, since its first pixel is read.
const uint8_t* TDiscReel::shade_weights() const {
  const qint64 key = shade_.Image().cacheKey();
  if (key == weights_key_ && shade_.MasterAlpha == weights_master_ && !weights_.empty())
    return weights_.data();
  const int w = shade_.Width(), h = shade_.Height();
  const uint32_t alpha0 = argb::a(shade_.Pixel(0, 0));
  weights_uniform_ = true;
  for (int y = 0; y < h && weights_uniform_; ++y) {
    const uint32_t* s = shade_.ScanLine(y);
    for (int x = 0; x < w; ++x) weights_uniform_ = weights_uniform_ && argb::a(s[x]) == alpha0;
  }
  // An even alpha, as a shade drawn from opaque pictures has, needs only one row of weights.
  const int rows = weights_uniform_ ? 1 : h;
  const std::size_t n = 4 * static_cast<std::size_t>(w) * static_cast<std::size_t>(rows);
  // Only growth beyond the memory already held is charged to the budget.
  if (n > weights_.capacity()) pixel_budget::charge(static_cast<int64_t>(n));
  weights_.assign(n, 0);
  for (int y = 0; y < rows; ++y) {
    const uint32_t* s = shade_.ScanLine(y);
    uint8_t* d = weights_.data() + 4 * static_cast<std::size_t>(w) * y;
    for (int x = 0; x < w; ++x) {
      // The master alpha is at most 255, so a weight fits a byte and x * w + 255 16 bits.
      const auto wt = static_cast<uint8_t>((argb::a(s[x]) * shade_.MasterAlpha) >> 8);
      // The fourth byte keeps the 0 from assign, so the alpha of the reel passes through
      // unchanged.
      d[4 * x] = d[4 * x + 1] = d[4 * x + 2] = wt;
    }
  }
  weights_key_ = key;
  weights_master_ = shade_.MasterAlpha;
  return weights_.data();
}

void TDiscReel::compose_into(Bitmap32& out) const {
  out.SetSize(rotated_.Width(), rotated_.Height());
  if (out.Empty()) return;
  const int w = out.Width();
  // The row-wise blend reads a shade pixel for each output pixel and needs weights that fit a
  // byte, hence the size and alpha conditions.
  const bool shaded = !shade_.Empty() && shade_.Width() >= w && shade_.Height() >= out.Height() &&
                      shade_.MasterAlpha <= 255;
  const uint8_t* weights = shaded ? shade_weights() : nullptr;
  for (int y = 0; y < out.Height(); ++y) {
    const uint32_t* r = rotated_.ScanLine(y);
    uint32_t* d = out.ScanLine(y);
    if (weights)
      multiply_row(
          shade_.ScanLine(y),
          weights + (weights_uniform_ ? 0 : 4 * static_cast<std::size_t>(shade_.Width()) * y), r, d,
          w);
    else
      std::copy(r, r + w, d);
  }
  if (!shaded && !shade_.Empty()) {
    for (int y = 0; y < out.Height(); ++y) {
      uint32_t* d = out.ScanLine(y);
      const uint32_t* s = shade_.ScanLine(y);
      for (int x = 0; x < out.Width(); ++x) d[x] = multiply_blend(s[x], d[x], shade_.MasterAlpha);
    }
  }
  // Drawn last, so the lamp shade does not darken the overlay.
  if (!overlay_copy_.Empty()) overlay_runs_.DrawTo(overlay_copy_, out);
}

Bitmap32 TDiscReel::Compose() const {
  Bitmap32 out;
  compose_into(out);
  return out;
}

void TDiscReel::Paint(Canvas& c) {
  // composed_ is kept between paints, so its memory can be reused; Compose returns a separate
  // bitmap.
  compose_into(composed_);
  show(c, composed_);
}
