// The SEC's named counters where the machine keeps them: texts of 7 characters and a
// terminator, and their values.
#pragma once

#include <array>
#include <cstdint>

#include "platform/relaxed.h"

struct SecCounters {
  static constexpr int kCount = 31;
  std::array<std::array<char, 8>, kCount> texts{};
  std::array<Relaxed<int32_t>, kCount> values{};
};
