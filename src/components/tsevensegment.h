// One LED digit: seven segments and a point, or sixteen segments, lit by a bit mask.
#pragma once

#include <QPolygon>
#include <array>

#include "components/component.h"
#include "machine/component_sinks.h"

// Holds the value, geometry, colours and mode flags of one digit, and takes its value from the
// machine side through DigitSink. Apart from SetMasks, the setters pass through one private helper
// that stores the new value and then calls Invalidate, so a change needs no separate call to be
// redrawn. The geometry is not cached here: segments() is const and builds its polygons for the
// box it is given.
class TCustomSevenSegment : public TComponent, public DigitSink {
 public:
  TCustomSevenSegment();
  const char* ClassName() const override { return "TCustomSevenSegment"; }
  const PropTable& Properties() const override { return Table(); }
  static const PropTable& Table();
  void Paint(Canvas& c) override;

  void SetValue(int v) override { set(value_, v); }
  int GetValue() const override { return value_; }
  int Thickness() const { return thickness_; }
  void SetThickness(int v) { set(thickness_, v); }
  int Space() const { return space_; }
  void SetSpace(int v) { set(space_, v); }
  int HorzSpace() const { return horz_space_; }
  void SetHorzSpace(int v) { set(horz_space_, v); }
  int VertSpace() const { return vert_space_; }
  void SetVertSpace(int v) { set(vert_space_, v); }
  TColor Color() const { return color_; }
  void SetColor(TColor c) { set(color_, c); }
  TColor OnColor() const { return on_color_; }
  void SetOnColor(TColor c) { set(on_color_, c); }
  TColor OffColor() const { return off_color_; }
  void SetOffColor(TColor c) { set(off_color_, c); }
  bool DPRight() const { return dp_right_; }
  void SetDPRight(bool v) { set(dp_right_, v); }
  bool DPOn() const { return dp_on_; }
  void SetDPOn(bool v) { set(dp_on_, v); }
  bool Seg14() const { return seg14_; }
  void SetSeg14(bool v) { set(seg14_, v); }
  bool Programmable() const { return programmable_; }
  void SetProgrammable(bool v) { set(programmable_, v); }
  // The index wraps to the sixteen entries instead of failing: 16 reads entry 0 and -1 reads entry
  // 15.
  int GetMasks(int index) const { return masks_[static_cast<std::size_t>(index & 15)]; }
  void SetMasks(int index, int v) { masks_[static_cast<std::size_t>(index & 15)] = v; }

  // The segment polygons of a digit box (left, top, right, bottom): index i is bit i; the
  // seven-segment set has the point as a rectangle polygon at index 7.
  std::vector<QPolygon> segments(QRect box) const;
  void DrawSegment(int value, QPainter& p, QRect box) const;

  std::string PopupMenu;
  bool ShowHint = false, ParentShowHint = true;

 private:
  template <class V>
  void set(V& field, V v) {
    // The field is stored before Invalidate, so a repaint started by that call would already see
    // the new value.
    field = v;
    Invalidate();
  }
  int value_ = 0;
  int thickness_ = 5, space_ = 2, horz_space_ = 20, vert_space_ = 6;
  TColor color_ = colors::clBlack;
  TColor on_color_ = colors::clRed;
  // All three channels are equal, so this dark grey does not depend on the channel order.
  TColor off_color_ = 0x404040;
  bool dp_right_ = true, dp_on_ = false, seg14_ = false, programmable_ = false;
  std::array<int, 16> masks_;
};

// Adds nothing but its class name; Properties() is inherited, so both classes expose the same
// table.
class TSevenSegment : public TCustomSevenSegment {
 public:
  const char* ClassName() const override { return "TSevenSegment"; }
};
