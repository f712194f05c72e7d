/*
 * Sorts log lines by the high four bits of their category, drops those whose filter is off and
 * queues the rest under a mutex until a caller takes the whole batch.
 */
#include "model/diagnostics_model.h"

std::optional<DiagnosticsModel::Filter> DiagnosticsModel::FilterOf(uint8_t category) {
  // The low four bits do not count: 0x2F is looked up as 0x20.
  switch (category & 0xF0) {
    case log_category::kMux:
      return kMux;
    case log_category::kReel:
      return kReel;
    case log_category::kPic:
      return kPic;
    case log_category::kMisc:
      return kMisc;
    default:
      return std::nullopt;
  }
}

bool DiagnosticsModel::Accepts(uint8_t category) const {
  auto f = FilterOf(category);
  return f && filter(*f);
}

void DiagnosticsModel::Log(const std::string& text, uint8_t category) {
  if (!Accepts(category)) return;
  std::lock_guard<std::mutex> l(m_);
  // Lines the memo would drop at once are not kept waiting either.
  if (pending_.size() == kMemoLines) pending_.pop_front();
  pending_.push_back(text);
}

std::vector<std::string> DiagnosticsModel::Take() {
  std::lock_guard<std::mutex> l(m_);
  // The strings are moved, not copied, which keeps the loggers' wait short.
  std::vector<std::string> out(std::make_move_iterator(pending_.begin()),
                               std::make_move_iterator(pending_.end()));
  pending_.clear();
  return out;
}

void DiagnosticsModel::Clear() {
  std::lock_guard<std::mutex> l(m_);
  pending_.clear();
}
