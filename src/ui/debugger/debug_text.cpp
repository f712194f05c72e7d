/*
 * Turns debugger values into text and typed text back into values, without any Qt types. The
 * functions share no state, so each can be called alone and in any order. Flags and registers go
 * both ways: register_text and register_value hand eight-bit flag registers to the binary pair and
 * treat the others as hex.
 */
#include "ui/debugger/debug_text.h"

#include <cctype>
#include <cstdio>

#include "formats/number_text.h"

namespace {
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

// "12*4" gives value 0x1204 and mask 0xFFFFFF0F. Past eight positions the earliest digits are
// shifted out.
WatchPattern parse_watch(std::string_view text) {
  if (text.empty()) return {0, 0};
  uint32_t value = 0, mask = 0xFFFFFFFFu;
  for (char c : text) {
    int d = hex_digit(c);
    if (d >= 0) {
      value = (value << 4) | static_cast<uint32_t>(d);
      mask = (mask << 4) | 0xF;
    } else if (c == '*') {
      value <<= 4;
      mask <<= 4;
    }
  }
  return {static_cast<int32_t>(value), static_cast<int32_t>(mask)};
}

std::string flags_to_text(uint8_t flags) {
  std::string s(8, '0');
  for (int i = 0; i < 8; ++i)
    if (flags & (0x80 >> i)) s[i] = '1';
  return s;
}

uint8_t text_to_flags(std::string_view text) {
  uint8_t v = 0;
  for (std::size_t i = 0; i < text.size() && i < 8; ++i)
    if (text[i] == '1') v |= static_cast<uint8_t>(0x80 >> i);
  return v;
}

std::string memory_line(uint32_t address, const std::function<int32_t(uint32_t)>& read) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08X ", address);
  std::string line = buf;
  for (uint32_t i = 0; i < 16; ++i) {
    int32_t b = read(address + i);
    if (b < 0) {
      line += " --";
    } else {
      std::snprintf(buf, sizeof buf, " %02X", static_cast<unsigned>(b & 0xFF));
      line += buf;
    }
  }
  line += "  ";
  for (uint32_t i = 0; i < 16; ++i) {
    int32_t b = read(address + i);
    // An unmapped byte is negative, so it fails the range test and shows as a dot.
    line += (b >= 0x20 && b < 0x7F) ? static_cast<char>(b) : '.';
  }
  return line;
}

std::vector<std::pair<uint32_t, uint8_t>> split_write(uint32_t address, uint32_t value,
                                                      WriteWidth width) {
  int n = width == WriteWidth::DWord ? 4 : width == WriteWidth::Word ? 2 : 1;
  std::vector<std::pair<uint32_t, uint8_t>> out;
  // A Word 0x1234 at 0x100 becomes 0x12 at 0x100, then 0x34 at 0x101.
  for (int i = 0; i < n; ++i)
    out.emplace_back(address + static_cast<uint32_t>(i),
                     static_cast<uint8_t>(value >> (8 * (n - 1 - i))));
  return out;
}

std::string register_text(const RegisterDescriptor& r, uint32_t value) {
  if (r.format == RegisterDescriptor::Format::Binary8)
    return flags_to_text(static_cast<uint8_t>(value));
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", r.digits, value);
  return buf;
}

uint32_t register_value(const RegisterDescriptor& r, std::string_view text) {
  if (r.format == RegisterDescriptor::Format::Binary8) return text_to_flags(text);
  uint32_t v = static_cast<uint32_t>(hex_to_int(text));
  // Eight digits need no cut, and a shift by 32 would be undefined. With four digits the mask is
  // 0xFFFF, so -1 becomes 0xFFFF.
  if (r.digits < 8) v &= (1u << (4 * r.digits)) - 1;
  return v;
}

std::string code_line_address(std::string_view line) {
  // Without a blank, find gives npos and substr keeps the whole line.
  auto blank = line.find(' ');
  return std::string(line.substr(0, blank));
}
