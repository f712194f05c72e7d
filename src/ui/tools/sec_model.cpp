/*
 * Stores each counter's name and value as text ready to show, raising the generation with each
 * accepted update.
 */
#include "ui/tools/sec_model.h"

#include <cstdio>

namespace {
bool shown(int index) {
  return index >= 0 && index < SecModel::kCounters;
}
}  // namespace

void SecModel::SetCounterText(int index, const std::string& text) {
  if (!shown(index)) return;
  texts_[static_cast<std::size_t>(index)] = text;
  ++generation_;
}

void SecModel::SetCounterValue(int index, int value) {
  if (!shown(index)) return;
  char buf[16];
  // 42 becomes "0000042"; longer numbers are not cut, and the longest int still fits the buffer.
  std::snprintf(buf, sizeof buf, "%07d", value);
  values_[static_cast<std::size_t>(index)] = buf;
  ++generation_;
}
