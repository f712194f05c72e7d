/*
 * Writes slots as list items and reads slot numbers and rates back from text, with a fallback
 * value where the text is no number. SampleItems pads the slot to three digits because ItemSlot
 * reads exactly the first three characters: "007 1F40" gives 7.
 */
#include "ui/tools/sample_list.h"

#include <charconv>
#include <cstdio>

#include "sound/sample.h"

namespace {

// The whole text as a decimal number, or nothing.
bool whole_number(std::string_view text, int& out) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) return false;
  // Parsing stops at the first non-digit, so the end check is what refuses "12a"; a number too
  // large for int comes back as an error.
  auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), out);
  return err == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::vector<std::string> SampleItems(Sample& engine) {
  std::vector<std::string> items;
  for (int slot = 0; slot < Sample::kSlots; ++slot) {
    const int32_t size = engine.sample_size(slot);
    if (size <= 8) continue;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%03d %X", slot, static_cast<unsigned>(size));
    items.emplace_back(buf);
  }
  return items;
}

int ItemSlot(const std::string& item) {
  int slot = 0;
  return whole_number(std::string_view(item).substr(0, 3), slot) ? slot : 0;
}

int RateFromText(const std::string& text) {
  int rate = 0;
  if (!whole_number(text, rate) || rate < kMinSampleRate || rate > kMaxSampleRate)
    return kDefaultSampleRate;
  return rate;
}

std::string WavFileName(int slot) {
  return std::to_string(slot) + ".wav";
}
