// Controls placed on a drawing panel as a read layout places them (front-end tests only).
#pragma once

#include <QRect>
#include <cstdint>
#include <memory>

#include "components/tcanvaspanel.h"

namespace testing_support {

template <class T>
T* add_control(TCanvasPanel& panel, int32_t tag, QRect bounds = QRect(0, 0, 20, 20)) {
  auto c = std::make_unique<T>();
  c->Tag = tag;
  c->SetBounds(bounds.x(), bounds.y(), bounds.width(), bounds.height());
  return static_cast<T*>(panel.Add(std::move(c)));
}

}  // namespace testing_support
