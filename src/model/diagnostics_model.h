// The diagnostics memo without widgets: any thread logs a line, which is kept when its category's
// filter is on; the window takes what has arrived on its timer, so a board that logs every step
// costs the main thread one batch per tick.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/views.h"

class DiagnosticsModel final : public DiagnosticsLog {
 public:
  // The memo keeps this many of the latest lines.
  static constexpr std::size_t kMemoLines = 10000;
  enum Filter { kMux, kReel, kPic, kMisc, kFilters };

  // The filter a category belongs to; nothing for categories no filter accepts.
  static std::optional<Filter> FilterOf(uint8_t category);

  void set_filter(Filter f, bool on) { filters_[f].store(on, std::memory_order_relaxed); }
  bool filter(Filter f) const { return filters_[f].load(std::memory_order_relaxed); }
  bool Accepts(uint8_t category) const;

  // Any thread; lines from one thread stay in the order they were logged.
  void Log(const std::string& text, uint8_t category) override;
  // Main thread: the lines logged since the last call, oldest first; at most kMemoLines.
  std::vector<std::string> Take();
  // Drops the lines not yet taken (the memo's "Clear").
  void Clear();

 private:
  std::array<std::atomic<bool>, kFilters> filters_{};
  std::mutex m_;
  std::deque<std::string> pending_;
};
