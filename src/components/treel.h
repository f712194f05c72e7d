// The stepper reel: a window onto a drum of symbol pictures. Every frame of a turn is
// rendered when a property changes, so that moving the reel only copies a ready frame.
#pragma once

#include <QImage>
#include <array>
#include <vector>

#include "components/component.h"
#include "machine/component_sinks.h"

// Keeps a full set of rendered frames beside the settings they were made from. The public fields
// have no setters of their own: the property table's setters for border, lamps and win lines
// render again, whereas a direct write shows only after the next DrawReels.
class TReel : public TComponent, public ReelSink {
 public:
  TReel();
  const char* ClassName() const override { return "TReel"; }
  const PropTable& Properties() const override { return Table(); }
  static const PropTable& Table();
  void Paint(Canvas& c) override;
  void Loaded() override;

  void SetPosition(int p) override;
  void SetLamp(int zone, bool on) override;
  void SetLamps(int bits) override;
  int GetStops() const override { return stops_; }
  int GetTotalSteps() const override { return total_steps_; }
  int GetOffset() const override { return offset_; }
  int GetFlag() const override { return Flag; }
  bool GetInverted() const override { return Inverted; }

  int Position() const { return position_; }
  void SetStops(int s);
  void SetTotalSteps(int t);
  void SetOffset(int o);
  void SetRHeight(int r);
  int RHeight() const { return rheight_; }
  void SetHorizontal(bool h);
  bool Horizontal() const { return horizontal_; }
  void SetReversed(bool r);
  bool Reversed() const { return reversed_; }
  void SetSmooth(bool s);
  bool Smooth() const { return smooth_; }
  void SetBackground(const QImage* img);
  const QImage& Background() const { return background_; }
  void SetMask(const QImage* img);
  const QImage& Mask() const { return mask_; }
  // Folds any index into range instead of refusing it: 50 gives symbol 2 and -1 gives 15.
  const QImage& GetByIndex(int i) const { return symbols_[static_cast<std::size_t>(i & 63) % 48]; }
  void SetByIndex(int i, const QImage* img);
  int GetLampNumber(int i) const { return lamps_[static_cast<std::size_t>(i) % 3]; }
  void SetLampNumber(int i, int v) { lamps_[static_cast<std::size_t>(i) % 3] = v; }
  bool LampState(int zone) const { return lamp_on_[static_cast<std::size_t>(zone) % 3]; }
  // Rounds down: 100 steps over 16 stops give 6.
  int StepsPerStop() const { return total_steps_ / stops_; }

  // Replaces every frame and lit zone; leaves none when the interior is empty or the budget is
  // exceeded.
  void DrawReels();
  // The picture the reel shows now, frame plus lit zones and overlay.
  QImage CurrentFrame() const;
  int Darkness() const { return darkness_; }
  bool Rendered() const { return rendered_; }
  std::size_t FrameCount() const { return frames_.size(); }
  QRect ZoneRect(int k) const { return zones_[static_cast<std::size_t>(k) % 3]; }

  int BorderWidth = 1;
  TColor BorderColor = 0;
  bool ReelLamps = false, WinLine = true, Toggle = false, Inverted = false, Overlay = false;
  bool CustomLamps = false;
  int WinLineWidth = 1, WinLines = 1, Coverage = 100, Flag = 0, Number = 0;
  int View = 5;

 private:
  void rerender();
  bool fits_budget() const;

  int stops_ = 16, total_steps_ = 96, position_ = 0, offset_ = 0, rheight_ = 140;
  // Overwritten by each full render with the red of the mask's corner pixel, or 255 without a
  // mask.
  int darkness_ = 50;
  bool horizontal_ = false, smooth_ = true, reversed_ = false;
  QImage background_, mask_;
  std::array<QImage, 48> symbols_;
  std::array<int, 3> lamps_{-2, -2, -2};
  std::array<bool, 3> lamp_on_{};
  // In frame coordinates, clipped to the frame; valid for the last render only.
  std::array<QRect, 3> zones_;
  // Frame i shows step 2 * i, so 96 steps make 48 frames.
  std::vector<QImage> frames_;
  // For each zone, its brightened picture per frame, indexed like frames_; empty unless ReelLamps
  // was on during rendering.
  std::array<std::vector<QImage>, 3> lit_;
  bool rendered_ = false;
  // Size at the last render by Loaded or Paint; a difference makes Paint render again.
  QSize rendered_size_;
};
