// The 65 x 21 dot-matrix display: frames of 189 bytes, only changed dots redrawn.
#pragma once

#include <array>

#include "components/timage32.h"
#include "machine/component_sinks.h"

class TDotmatrix : public TImage32, public DotmatrixSink {
 public:
  TDotmatrix();
  const char* ClassName() const override { return "TDotmatrix"; }
  const PropTable& Properties() const override { return Table(); }
  static const PropTable& Table();
  void Paint(Canvas& c) override;
  void Loaded() override { Draw(); }

  void SetMap(const uint8_t* frame189) override;
  int Size() const { return size_; }
  void SetSize(int s);
  void Init();
  void Draw();
  const Bitmap32& Dots() const { return dots_; }
  int filled = 0;  // dots filled by the last Draw

  static constexpr int kMaxSize = 64;

 private:
  std::array<uint8_t, 189> target_{}, shown_{};
  Bitmap32 dots_;
  int size_ = 7, gap_ = 2;
};
