/*
 * Maintains the lamp shading and overlay of a reel and paints the finished output inside its
 * border. A new mask passes through take_mask, which keeps its top left pixel as the key colour,
 * and then construct_lamp_mask, which rebuilds the shade layer and calls shade_changed. Lamp
 * changes enter at the rebuild, and SetLamp also calls Draw.
 */
#include "components/zoned_reel.h"

#include "components/gdi.h"
#include "components/reel_common.h"

void ZonedReel::Paint(Canvas& c) {
  reel_art::draw_border(c.p, Width, Height, BorderWidth, BorderColour);
  if (!output_.Empty()) gdi::blit(c, output_.Image(), QPoint(BorderWidth, BorderWidth));
}

void ZonedReel::construct_lamp_mask() {
  shade_.Clear(key_);
  if (!mask_copy_.Empty()) {
    Bitmap32 m = mask_copy_;
    m.DrawMode = dmOpaque;
    m.StretchFilter = sfNearest;
    // A zone is lit by its bit or permanently by lamp number -1; lamp_bits_ of 5, binary 101,
    // lights zones 0 and 2.
    for (int k = 0; k < 5; ++k)
      if ((lamp_bits_ >> k & 1) || lamps_[static_cast<std::size_t>(k)] == -1)
        m.StretchTo(shade_, zones_[static_cast<std::size_t>(k)],
                    QRect(0, 0, m.Width(), m.Height()));
  }
  shade_changed();
}

void ZonedReel::check_layer_budget(int layers) const {
  const QSize s = output_size();
  if (int64_t{s.width()} * s.height() * 4 * layers > reel_art::kMemoryBudget)
    throw PropertyError("Invalid Layout");
}

void ZonedReel::take_mask() {
  mask_copy_.Assign(lamp_mask_);
  if (!mask_copy_.Empty()) key_ = mask_copy_.Pixel(0, 0);
}

void ZonedReel::key_overlay() {
  overlay_copy_ = reel_art::keyed(overlay_, QPoint(overlay_.width() / 2, overlay_.height() / 2));
}

void ZonedReel::SetOverlay(const QImage* img) {
  overlay_ = img ? *img : QImage();
  key_overlay();
  Invalidate();
}

void ZonedReel::SetLampMask(const QImage* img) {
  lamp_mask_ = img ? *img : QImage();
  take_mask();
  construct_lamp_mask();
  Invalidate();
}

void ZonedReel::SetLampNumber(int i, int v) {
  lamps_[static_cast<std::size_t>(i) % 5] = v;
  construct_lamp_mask();
}

void ZonedReel::SetLamp(int zone, bool on) {
  if (zone < 0 || zone > 4) return;
  lamp_bits_ = on ? lamp_bits_ | (1 << zone) : lamp_bits_ & ~(1 << zone);
  construct_lamp_mask();
  Draw();
}
