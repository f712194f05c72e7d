// The flat band reel: five symbol cells seen through a window, scrolling sideways or up and
// down over a strip that repeats its first five cells at the end.
#pragma once

#include <array>

#include "components/bitmap32.h"
#include "components/zoned_reel.h"

// Holds the state of a reel that is drawn from a band picture. Position, offset, stop count and
// step count arrive through setters, while the source band, the strip and the stretched shade are
// kept as separate pictures. Lamps and flags play no part: SetLamps ignores its argument, and
// GetFlag and GetInverted return constants.
class TBandReel : public ZonedReel {
 public:
  TBandReel();
  const char* ClassName() const override { return "TBandReel"; }
  const PropTable& Properties() const override { return Table(); }
  static const PropTable& Table();
  void Loaded() override;

  void SetPosition(int p) override;
  void SetLamps(int) override {}
  int GetStops() const override { return stops_; }
  int GetTotalSteps() const override { return total_steps_; }
  int GetOffset() const override { return offset_; }
  int GetFlag() const override { return 0; }
  bool GetInverted() const override { return false; }

  int Position() const { return position_; }
  void SetOffset(int o);
  void SetStops(int s);
  void SetTotalSteps(int t);
  void SetReversed(bool r);
  bool Reversed() const { return reversed_; }
  void SetVertical(bool v);
  bool Vertical() const { return vertical_; }
  void SetBand(const QImage* band);
  const QImage& Band() const { return band_; }
  int StripPosition() const { return strip_pos_; }
  const Bitmap32& Strip() const { return strip_; }

  void Draw() override;

  int Number = 0;
  bool Lamps = false;

 protected:
  void Resized() override;
  // Drops the stretched copy, which was made from the old shade and would otherwise go stale.
  void shade_changed() override { shade_stretched_ = Bitmap32(); }

 private:
  // A stored count of 0 or less reads as 1 here, while GetStops still returns the raw value.
  int S() const { return std::max(stops_, 1); }
  int T() const { return std::max(total_steps_, 1); }
  void DrawBand();
  void setpos();

  int position_ = 0, offset_ = 0, stops_ = 16, total_steps_ = 320, strip_pos_ = 0;
  bool reversed_ = false, vertical_ = false;
  QImage band_;
  Bitmap32 strip_, shade_stretched_;
  int cell_w_ = 0, cell_h_ = 0, window_ = 0, period_ = 0;
};
