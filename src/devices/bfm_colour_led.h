// Receiver for the SCORPION4's colour LED display: it follows the same three-line serial
// protocol as the BFM alphanumeric display and assembles bytes, but interprets none of them,
// so that the board's writes to that output have a defined receiver.
#pragma once

#include <array>
#include <cstdint>

class BFMColourLED {
 public:
  static constexpr int kCells = 16;

  BFMColourLED() { reset(); }

  void reset();
  void write_lines(bool enable, bool clock, bool data);

  uint8_t clock_level = 0;
  uint8_t shift = 0;
  uint8_t bit_count = 0;
  uint8_t enabled = 0;
  // Mirrors the alphanumeric controller's display; only ever reset.
  std::array<int32_t, kCells> cells{};
  uint8_t brightness = 31;
  uint8_t window_start = 0, window_end = 15;
  uint8_t cursor = 0;
  uint8_t text_changes = 0;
  uint8_t brightness_changes = 0;
};
