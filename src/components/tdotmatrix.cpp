/*
 * Keeps the wanted frame in target_ and the frame already drawn in shown_, and fills only the dots
 * where the two differ. SetMap replaces the wanted frame and calls Draw, and Paint shows the
 * finished dots_ bitmap.
 */
#include "components/tdotmatrix.h"

#include <algorithm>
#include <cstring>

#include "components/prop_macros.h"

TDotmatrix::TDotmatrix() {
  ScaleMode = smStretch;
  Init();
}

const PropTable& TDotmatrix::Table() {
  using T = TDotmatrix;
  static const PropTable t = [] {
    PropTable t = TImage32::Table();
    t.push_back(TAVO_INT(T, "Size", Size, SetSize, 7));
    return t;
  }();
  return t;
}

void TDotmatrix::Init() {
  gap_ = size_ < 5 ? 1 : 2;
  SetBounds(Left, Top, 65 * size_ + 2, 21 * size_ + 2);
  dots_.SetSize(Width, Height);
  Bitmap.SetSize(Width, Height);
  dots_.Clear(0xFF000000);
}

void TDotmatrix::SetSize(int s) {
  // Pitches beyond 64 pixels would make a display wider than any panel.
  s = std::clamp(s, 1, kMaxSize);
  if (s == size_) return;
  size_ = s;
  // Init blackens the bitmap, so shown_ must say that no dot is lit; Draw then fills the lit ones
  // again.
  shown_.fill(0);
  Init();
  Draw();
  Invalidate();
}

void TDotmatrix::SetMap(const uint8_t* frame189) {
  std::memcpy(target_.data(), frame189, target_.size());
  Draw();
  Invalidate();
}

void TDotmatrix::Draw() {
  filled = 0;
  for (int r = 0; r < 21; ++r)
    for (int byte = 0; byte < 9; ++byte) {
      const std::size_t i = static_cast<std::size_t>(r * 9 + byte);
      // A row is nine bytes for 65 dots, so the ninth byte supplies only its top bit. At size 7,
      // bit 1 of byte 3 is column 25, at x = 2 + 25 * 7 = 177.
      const int last = byte == 8 ? 1 : 8;
      bool changed = false;
      for (int bit = 0; bit < last; ++bit) {
        const uint8_t m = static_cast<uint8_t>(0x80 >> bit);
        if ((target_[i] & m) == (shown_[i] & m)) continue;
        changed = true;
        const int c = byte * 8 + bit;
        const int x = 2 + c * size_, y = 2 + r * size_;
        dots_.FillRect(x, y, x + size_ - gap_, y + size_ - gap_,
                       (target_[i] & m) ? 0xFFFF0000u : 0xFF000000u);
        ++filled;
      }
      if (changed) shown_[i] = target_[i];
    }
}

void TDotmatrix::Paint(Canvas& c) {
  show(c, dots_);
}
