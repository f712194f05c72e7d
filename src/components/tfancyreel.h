// The drum reel: a band of symbols wrapped round a cylinder, each screen row copied from the
// band row a cylinder seen from the front puts there, with five lamp zones behind it.
#pragma once

#include <array>
#include <vector>

#include "components/reel_common.h"
#include "components/zoned_reel.h"

// Setters may run before Loaded: most then just store their value, and Loaded builds the tables
// and layers from the stored values.
class TFancyReel : public ZonedReel {
 public:
  TFancyReel();
  const char* ClassName() const override { return "TFancyReel"; }
  const PropTable& Properties() const override { return Table(); }
  static const PropTable& Table();
  void Loaded() override;

  void SetPosition(int p) override;
  void SetLamps(int bits) override;
  int GetStops() const override { return stops_; }
  int GetTotalSteps() const override { return total_steps_; }
  int GetOffset() const override { return offset_; }
  int GetFlag() const override { return Flag; }
  bool GetInverted() const override { return Inverted; }

  int Position() const { return position_; }
  void SetOffset(int o);
  void SetStops(int s);
  void SetTotalSteps(int t);
  void SetReversed(bool r);
  bool Reversed() const { return reversed_; }
  int RHeight() const { return rheight_; }
  void SetReelHeight(int r);
  void SetExpand(bool e);
  void SetBand(const QImage* band);
  const QImage& Band() const { return band_; }
  int FullDrumHeight() const { return n_; }
  const std::vector<float>& RowTable() const { return rows_; }
  double BandOffset() const { return band_offset_; }

  void Draw() override;

  int Darkness = 100;
  int Number = 0, WinLines = 1, WinLineWidth = 1, Flag = 0;
  bool Lamps = false, CustomLamps = false, Toggle = false, Inverted = false;

 protected:
  void Resized() override;

 private:
  // Stops and steps are used as divisors, so zero or negative settings count as 1.
  int S() const { return std::max(stops_, 1); }
  int T() const { return std::max(total_steps_, 1); }
  // Recomputes rows_, bounds_ and zones_ and redraws the lines and lamp mask. Pass true when n_ or
  // the band's width may have changed, so that drum_ is resized too.
  void rebuild(bool resize_drum);
  void setpos();
  void draw_win_lines();
  void size_layers();
  int band_row(int drum_row) const;

  int position_ = 0, offset_ = 0, rheight_ = 180, stops_ = 25, total_steps_ = 200;
  bool reversed_ = false, expanded_ = false;
  int saved_rheight_ = 180;
  QImage band_;
  Bitmap32 band_copy_, drum_, win_;
  // The drum's full height in rows, the band height divided by pi; 0 without a band.
  int n_ = 0;
  // For each drum row, its distance down the visible half of the band, before band_offset_ is
  // added.
  std::vector<float> rows_;
  // Six drum rows that enclose the five lamp zones.
  std::array<int, 6> bounds_{};
  double band_offset_ = 0;
  bool loaded_ = false;
  reel_art::SparseLayer win_runs_, overlay_runs_;
  reel_art::ShadeFactors shade_factors_;
};
