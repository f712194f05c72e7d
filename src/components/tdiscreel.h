// The disc reel: a circular picture turning about its centre in front of up to two rings of
// sector lamps; lit sectors show the disc at full brightness, the rest is darkened.
#pragma once

#include <array>
#include <vector>

#include "components/reel_common.h"
#include "components/timage32.h"
#include "machine/component_sinks.h"

class TDiscReel : public TImage32, public DiscReelSink {
 public:
  TDiscReel();
  const char* ClassName() const override { return "TDiscReel"; }
  const PropTable& Properties() const override { return Table(); }
  static const PropTable& Table();
  void Paint(Canvas& c) override;
  void Loaded() override;

  void SetPosition(int p) override;
  void SetState(int bits) override;
  int GetState() const override { return state_; }
  int GetStops() const override { return stops_; }
  int GetSteps() const override { return steps_; }
  int GetOffset() const override { return offset_; }
  bool GetInverted() const override { return Inverted; }

  int Position() const { return position_; }
  void SetOffset(int o);
  void SetLampOffset(int o);
  int LampOffset() const { return lamp_offset_; }
  void SetDarkness(int d);
  int Darkness() const { return darkness_; }
  void SetStops(int s);
  void SetSteps(int s);
  void SetSrc(const QImage* img);
  const QImage& Source() const { return source_; }
  void SetOverlay(const QImage* img);
  const QImage& Overlay() const { return overlay_; }
  void SetLampMask(const QImage* img);
  const QImage& LampMask() const { return lamp_mask_; }
  int GetMask(int i) const { return masks_[static_cast<std::size_t>(i) % 24]; }
  void SetMask(int i, int v) { masks_[static_cast<std::size_t>(i) % 24] = v; }
  double Angle() const { return angle_; }
  std::size_t SectorCount() const { return sectors_.size(); }
  // The composed picture at the source's size: rotated disc, shade and overlay.
  Bitmap32 Compose() const;

  void Draw();     // sector images
  void DoLamps();  // shade layer
  void ScaleRot(double degrees);

  int OuterH = 0, OuterL = 0, InnerH = 0, InnerL = 0, Lampsize = 0, Outline = 0;
  bool Inverted = false;

  // The lamp bits: sectors per ring go up to 24, and only bits 0-23 light (the inner ring
  // of a disc with more than 12 stops has images only for the bits that remain).
  static constexpr int kLampBits = 24;

 private:
  int safe_stops() const { return std::clamp(stops_, 2, kLampBits); }
  void key_copies();
  void compose_into(Bitmap32& out) const;
  // Each shade byte's multiply weight, worked out again whenever the shade or its master
  // alpha changed.
  const uint8_t* shade_weights() const;

  int state_ = 0, position_ = 0, offset_ = 0, lamp_offset_ = 0, darkness_ = 176;
  int stops_ = 12, steps_ = 96;
  double angle_ = 0;
  QImage source_, overlay_, lamp_mask_;
  Bitmap32 src_copy_, rotated_, shade_, overlay_copy_;
  std::vector<QImage> sectors_;
  std::array<int, 24> masks_;
  // Caches of the composition, kept between paints.
  mutable Bitmap32 composed_;
  mutable reel_art::SparseLayer overlay_runs_;
  mutable std::vector<uint8_t> weights_;
  mutable qint64 weights_key_ = 0;
  mutable uint32_t weights_master_ = 0;
  mutable bool weights_uniform_ = false;
};

// The multiply blend of a shade pixel F over a disc pixel B with master alpha m, rounding
// toward minus infinity.
uint32_t multiply_blend(uint32_t f, uint32_t b, uint32_t master);
