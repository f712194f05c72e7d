// alpha: controller of a 16-character vacuum fluorescent display fed bit-serially (reset,
// clock and data lines) or by whole bytes; driven by the MPU4, MPU3 and several other boards.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class SnapshotReader;
class SnapshotWriter;

class alpha {
 public:
  static constexpr int kCells = 16;
  static constexpr std::size_t kStateSize = 71;

  uint8_t clock_level = 0;
  uint8_t cursor = 15;  // the first character goes to cell 0
  uint8_t shift = 0;
  uint8_t bit_count = 0;
  uint8_t digit_count = 0;  // stored only
  // Low byte the character code, bits 8-15 an attached '.' or ','.
  std::array<int32_t, kCells> cells{};
  uint8_t enabled = 0;
  uint8_t brightness = 0;  // 0-31
  // Changes not yet shown; the display refresh clears them.
  uint8_t text_changes = 0;
  uint8_t brightness_changes = 0;

  alpha() { reset(); }
  void reset();
  void set_reset_line(int level);
  void clock_bit(int clock, int data);
  void decode_byte(uint8_t byte);
  // Port bits: bit 3 enable, bit 4 clock, bit 5 data.
  void write_mpu3(uint8_t port_bits);
  void write_lines(int enable, int clock, int data);
  // Port bits: bit 0 clock, bit 1 data, bit 2 enable.
  void write_impact(uint8_t port_bits);
  void write_bytes(const uint8_t* bytes, int count);

  void save_state(SnapshotWriter& w) const;
  void load_state(SnapshotReader& r);

 private:
  void decode(uint8_t byte);
  void disable_counted();
};
