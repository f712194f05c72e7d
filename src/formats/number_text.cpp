/*
 * Reads decimal, hexadecimal and binary digit texts into integers without throwing; the decimal
 * reader refuses a text with any stray character, while the other two pass over what they do not
 * know.
 */
#include "formats/number_text.h"

#include <charconv>
#include <cstdint>

int text_to_int(std::string_view text, int fallback) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    // from_chars takes a minus but no plus, so the plus is removed by hand; without this test
    // "+-5" would read as -5.
    if (!text.empty() && text.front() == '-') return fallback;
  }
  if (text.empty() || text.front() == ' ') return fallback;
  int value = 0;
  auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (err != std::errc() || end != text.data() + text.size()) return fallback;
  return value;
}

int hex_to_int(std::string_view text) {
  if (text.empty()) return -1;
  uint32_t value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      continue;
    // Unsigned arithmetic wraps, so "1FFFFFFFF" ends as 0xFFFFFFFF and returns -1, like an empty
    // text.
    value = value * 16u + static_cast<uint32_t>(digit);
  }
  return static_cast<int>(value);
}

unsigned char bin_to_int(std::string_view text) {
  unsigned value = 0;
  for (std::size_t i = 0; i < text.size() && i < 8; ++i)
    if (text[i] == '1') value |= 1u << i;
  return static_cast<unsigned char>(value);
}
