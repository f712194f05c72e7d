// led: segment patterns of up to 40 strobed seven-segment digits (bits 0-6 segments a-g,
// bit 7 the point) with hold timers and per-digit change flags; fed by the board's LED wiring.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class SnapshotReader;
class SnapshotWriter;

class led {
 public:
  static constexpr int kDigits = 40;
  static constexpr int kSegmentDigits = 8;  // digits with per-segment hold timers
  static constexpr std::size_t kStateSize = 80;
  static const std::array<uint8_t, 16> kBcd;

  uint8_t last_strobes = 0;
  std::array<uint8_t, kDigits> digit_hold{};
  std::array<uint8_t, kSegmentDigits * 8> segment_hold{};  // digit * 8 + segment
  std::array<uint8_t, kDigits> pattern{};
  std::array<uint8_t, kDigits> changed{};

  led() { reset(); }
  void reset();
  bool decay();
  // Board thread: a digit the display refresh has still to push.
  bool changes_pending() const {
    uint8_t any = 0;
    for (const uint8_t c : changed) any |= c;
    return any != 0;
  }
  // Digit half * 8 - strobe + 7; a pattern of 0 is ignored. True when the pattern changed.
  bool write_strobe(uint8_t new_pattern, int strobe, int half);
  bool write_strobe_inverted(int half, uint8_t data, int column);
  void write_banked(uint8_t strobe_bits, uint8_t data, int column);
  bool write_digit(uint8_t new_pattern, int digit);
  bool write_rotated(uint8_t new_pattern, int column, int row);
  bool write_bcd(int value, int digit);
  // For each set bit i of the digit mask: segment `segment` of digit i is held lit and the
  // segment bits are ORed into that digit.
  void write_segment(uint8_t digit_mask, uint8_t segment_bits, int segment);
  void write_mpu3(uint8_t port_bits, int strobe);
  // One LED packet of `size` bytes; returns the bytes it used (never more than size).
  int write_packet(const uint8_t* packet, int size, int base, int index);

  void save_state(SnapshotWriter& w) const;
  void load_state(SnapshotReader& r);

 private:
  // Digit numbers are computed in 64 bits so that no column, row or base can overflow them.
  static bool valid(int64_t digit) { return digit >= 0 && digit < kDigits; }
  bool store(int64_t digit, uint8_t new_pattern, uint8_t hold_value);
};
