// The part the drum reel and the band reel share: five lamp zones lit by a mask picture over a
// key colour, an overlay keyed by its centre pixel, and an output picture inside a border.
#pragma once

#include <algorithm>
#include <array>

#include "components/bitmap32.h"
#include "components/component.h"
#include "machine/component_sinks.h"

class ZonedReel : public TComponent, public ReelSink {
 public:
  void Paint(Canvas& c) override;
  void SetLamp(int zone, bool on) override;

  void SetOverlay(const QImage* img);
  const QImage& Overlay() const { return overlay_; }
  void SetLampMask(const QImage* img);
  const QImage& LampMask() const { return lamp_mask_; }
  int GetLampNumber(int i) const { return lamps_[static_cast<std::size_t>(i) % 5]; }
  void SetLampNumber(int i, int v);
  int LampBits() const { return lamp_bits_; }
  const Bitmap32& Output() const { return output_; }

  virtual void Draw() = 0;

  int BorderWidth = 1;
  TColor BorderColour = 0;

 protected:
  // Lamp1-Lamp5 (stored default 0) for a table.
  template <class T>
  static void add_lamp_numbers(PropTable& t);
  // The shade layer: the key colour, with the mask stretched into every lit zone.
  void construct_lamp_mask();
  // Called whenever the shade layer was rebuilt.
  virtual void shade_changed() {}
  void take_mask();
  void key_overlay();
  bool has_overlay() const { return !overlay_copy_.Empty() && !overlay_.isNull(); }
  // The output inside the border.
  QSize output_size() const {
    return QSize(std::max(0, Width - 2 * BorderWidth), std::max(0, Height - 2 * BorderWidth));
  }
  // Refuses the layout when `layers` pictures of the output's size would pass the budget.
  void check_layer_budget(int layers) const;

  QImage overlay_, lamp_mask_;
  Bitmap32 output_, shade_, overlay_copy_, mask_copy_;
  std::array<QRect, 5> zones_;
  int lamp_bits_ = 0;
  uint32_t key_ = 0;
  std::array<int, 5> lamps_{-2, -2, -2, -2, -2};
};

template <class T>
void ZonedReel::add_lamp_numbers(PropTable& t) {
  for (int i = 0; i < 5; ++i) {
    PropInfo p = props::integer<T>(
        "", [i](const T& c) -> int64_t { return c.GetLampNumber(i); },
        [i](T& c, int64_t v) { c.SetLampNumber(i, static_cast<int>(v)); }, 0);
    p.name = "Lamp" + std::to_string(i + 1);
    t.push_back(p);
  }
}
