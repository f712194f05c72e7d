// The memory ceiling of a layout's pictures. While a layout loads, every picture its components
// make is charged here before its pixels are allocated, so that a small file asking for
// gigabytes is refused at once rather than after allocating them. The charge only grows: it
// bounds the load's peak whatever is freed along the way.
#pragma once

#include <QImage>
#include <cstdint>

namespace pixel_budget {

// For the whole layout, whatever it holds: with the decoded layout beside it (at most 128 MB)
// and the program itself, a load stays well under half a gigabyte.
constexpr int64_t kLayoutCeiling = 192ll << 20;

// Opens the budget on this thread for its lifetime; a scope opened inside another shares the
// outer one's budget.
class LoadScope {
 public:
  LoadScope();
  // Carries the charge of a load built in slices, with other work on the thread in between: the
  // scope resumes from `carried` and leaves its total there when it closes.
  explicit LoadScope(int64_t& carried);
  ~LoadScope();
  LoadScope(const LoadScope&) = delete;
  LoadScope& operator=(const LoadScope&) = delete;
  // What the open budget was charged so far.
  int64_t charged() const;

 private:
  friend void charge(int64_t bytes);
  bool owner_ = false;
  int64_t charged_ = 0;
  int64_t* carried_ = nullptr;
};

// Throws PropertyError, naming the ceiling, when the bytes would take the open budget past its
// ceiling; does nothing while no layout loads.
void charge(int64_t bytes);
inline void charge_pixels(int64_t w, int64_t h, int64_t bytes_per_pixel = 4) {
  if (w > 0 && h > 0) charge(w * h * bytes_per_pixel);
}
// A picture of this size, charged first.
QImage image(int w, int h, QImage::Format format);

}  // namespace pixel_budget
