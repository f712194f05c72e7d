// The SEC window's eight name and value pairs without widgets; the window repaints from them
// when they have changed.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/views.h"

class SecModel final : public SecView {
 public:
  static constexpr int kCounters = 8;

  // Indexes past the eight shown pairs are ignored.
  void SetCounterText(int index, const std::string& text) override;
  void SetCounterValue(int index, int value) override;

  const std::string& text(int index) const { return texts_[static_cast<std::size_t>(index)]; }
  const std::string& value(int index) const { return values_[static_cast<std::size_t>(index)]; }
  // Changes with every update, so a view repaints only when it differs from the last it saw.
  uint32_t generation() const { return generation_; }

 private:
  std::array<std::string, kCounters> texts_, values_;
  uint32_t generation_ = 0;
};
