/*
 * Keeps the segment pattern of each digit alive for as long as the board strobes it. Most writers
 * convert their wiring to a digit number and a pattern and pass them to store(), which reloads the
 * hold and flags a real change. write_segment() and write_packet() alter single bits of the
 * patterns instead. decay() runs the hold timers down and clears what was not refreshed.
 */
#include "devices/led.h"

#include <algorithm>

#include "platform/snapshot.h"

const std::array<uint8_t, 16> led::kBcd = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07,
                                           0x7F, 0x6F, 0,    0,    0,    0,    0,    0};

void led::reset() {
  pattern.fill(0);
  digit_hold.fill(10);
  changed.fill(1);
  segment_hold.fill(0);
}

bool led::store(int64_t digit, uint8_t new_pattern, uint8_t hold_value) {
  if (!valid(digit)) return false;
  // Reloaded before the comparison, so a digit showing a steady pattern doesn't expire.
  digit_hold[digit] = hold_value;
  if (pattern[digit] == new_pattern) return false;
  pattern[digit] = new_pattern;
  changed[digit] = 1;
  return true;
}

bool led::decay() {
  bool expired = false;
  for (int d = 0; d < kDigits; ++d) {
    // A hold of 0 means no timer is running, so such a digit keeps its pattern.
    if (digit_hold[d] == 0) continue;
    if (--digit_hold[d] == 0) {
      pattern[d] = 0;
      changed[d] = 1;
      expired = true;
    }
  }
  // These timers clear one segment each: index 19 is digit 2, bit 3.
  for (int i = 0; i < kSegmentDigits * 8; ++i) {
    if (segment_hold[i] == 0) continue;
    if (--segment_hold[i] == 0) {
      int d = i >> 3;
      uint8_t bit = static_cast<uint8_t>(1u << (i & 7));
      if (pattern[d] & bit) {
        pattern[d] &= static_cast<uint8_t>(~bit);
        changed[d] = 1;
      }
      expired = true;
    }
  }
  return expired;
}

bool led::write_strobe(uint8_t new_pattern, int strobe, int half) {
  if (new_pattern == 0) return false;
  // Strobes count down within a half: half 1, strobe 2 gives digit 8 - 2 + 7 = 13.
  return store(int64_t{half} * 8 - strobe + 7, new_pattern, 15);
}

bool led::write_strobe_inverted(int half, uint8_t data, int column) {
  // The lines are active low, so 0xFF is a blank pattern and is ignored like 0 elsewhere.
  if (data == 0xFF) return false;
  return store(int64_t{half} * 8 - column + 7, static_cast<uint8_t>(~data), 15);
}

void led::write_banked(uint8_t strobe_bits, uint8_t data, int column) {
  // Only strobes that have just gone high store data: after 0x01, a write of 0x03 leaves 0x02,
  // which is bank 1.
  uint8_t rising = strobe_bits & static_cast<uint8_t>(~last_strobes);
  if (data != 0xFF) {
    uint8_t value = static_cast<uint8_t>(~data);
    for (int k = 0; k < 5; ++k)
      if (rising & (1u << k)) store(7 - int64_t{column} + 8 * k, value, 20);
  }
  // Remembered for blank data too, so a strobe held high is not taken as rising on the next write.
  last_strobes = strobe_bits;
}

bool led::write_digit(uint8_t new_pattern, int digit) {
  if (new_pattern == 0) return false;
  return store(digit, new_pattern, 50);
}

bool led::write_rotated(uint8_t new_pattern, int column, int row) {
  if (new_pattern == 0) return false;
  // Rotates right by one, moving bit 0 to the point in bit 7: 0x03 becomes 0x81.
  uint8_t rotated = static_cast<uint8_t>((new_pattern >> 1) | (new_pattern << 7));
  return store(int64_t{column} + int64_t{row} * 16, rotated, 12);
}

bool led::write_bcd(int value, int digit) {
  if (value < 0 || value >= static_cast<int>(kBcd.size())) return false;
  uint8_t p = kBcd[value];
  // Codes 10 to 15 have no pattern; the digit keeps its old one until its hold runs out.
  if (p == 0) return false;
  return store(digit, p, 30);
}

void led::write_segment(uint8_t digit_mask, uint8_t segment_bits, int segment) {
  if (segment < 0 || segment >= 8) return;
  for (int i = 0; i < kSegmentDigits; ++i) {
    if (!(digit_mask & (1u << i))) continue;
    segment_hold[segment + 8 * i] = 35;
    if ((pattern[i] | segment_bits) != pattern[i]) {
      pattern[i] |= segment_bits;
      changed[i] = 1;
    }
  }
}

void led::write_mpu3(uint8_t port_bits, int strobe) {
  // Swaps bits 0 and 2 and bits 4 and 6, so 0x01 becomes 0x04; input bit 7 is not used.
  static constexpr int kTo[7] = {2, 1, 0, 3, 6, 5, 4};
  uint8_t p = 0;
  for (int b = 0; b < 7; ++b)
    if (port_bits & (1u << b)) p |= static_cast<uint8_t>(1u << kTo[b]);
  write_strobe(p, strobe, 0);
}

int led::write_packet(const uint8_t* packet, int size, int base, int index) {
  if (size < 2) return std::max(size, 0);
  uint8_t mask = packet[0];
  int used = 2;
  int64_t first = int64_t{base} + int64_t{index} * 8;
  for (int i = 0; i < 8 && used < size; ++i) {
    // Mask bits run from the top, and each set one takes a data byte holding one segment for eight
    // digits. Mask 0x80 with data 0x05 sets segment 0 in digits 0 and 2 of the group and clears it
    // in the other six.
    if (!(mask & (0x80 >> i))) continue;
    uint8_t data = packet[used++];
    uint8_t bit = static_cast<uint8_t>(1u << i);
    for (int j = 0; j < 8; ++j) {
      int64_t d = first + j;
      if (!valid(d)) continue;
      if ((data >> j) & 1)
        pattern[d] |= bit;
      else
        pattern[d] &= static_cast<uint8_t>(~bit);
    }
  }
  for (int j = 0; j < 8; ++j)
    if (valid(first + j)) changed[first + j] = 1;
  return used;
}

void led::save_state(SnapshotWriter& w) const {
  w.bytes(digit_hold.data(), digit_hold.size());
  w.bytes(pattern.data(), pattern.size());
}

void led::load_state(SnapshotReader& r) {
  r.bytes(digit_hold.data(), digit_hold.size());
  r.bytes(pattern.data(), pattern.size());
  // Forces the restored patterns to be pushed to the display.
  changed.fill(1);
}
