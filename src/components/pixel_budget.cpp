/*
 * Keeps one running byte count per thread: the outermost scope owns it and is found through
 * open_scope, inner scopes defer to it, and charge either adds to it or throws with the count
 * unchanged.
 */
#include "components/pixel_budget.h"

#include <algorithm>

#include "components/component.h"
#include "platform/file_util.h"

namespace pixel_budget {

namespace {
thread_local LoadScope* open_scope = nullptr;
}

LoadScope::LoadScope() {
  if (!open_scope) {
    open_scope = this;
    owner_ = true;
  }
}

LoadScope::LoadScope(int64_t& carried) : LoadScope() {
  if (owner_) {
    charged_ = carried;
    carried_ = &carried;
  }
}

LoadScope::~LoadScope() {
  if (!owner_) return;
  if (carried_) *carried_ = charged_;
  open_scope = nullptr;
}

int64_t LoadScope::charged() const {
  return owner_ ? charged_ : open_scope->charged_;
}

void charge(int64_t bytes) {
  if (!open_scope || bytes <= 0) return;
  // Comparing with what is left, instead of adding first, keeps a huge request from overflowing
  // the sum.
  if (bytes > kLayoutCeiling - open_scope->charged_)
    throw PropertyError("its pictures would be " + larger_than(kLayoutCeiling));
  open_scope->charged_ += bytes;
}

QImage image(int w, int h, QImage::Format format) {
  charge_pixels(w, h, std::max(1, QImage::toPixelFormat(format).bitsPerPixel() / 8));
  return QImage(w, h, format);
}

}  // namespace pixel_budget
