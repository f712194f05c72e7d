/*
 * Makes reels follow their coils: step_reel() looks up the movement for the current position and
 * pattern, wraps the result into 0-95 and updates the display position and changed flag. The pair
 * writers filter out repeated patterns first, while step_reel_bits() and step_reels45() go
 * straight to it. step_two_phase() is a separate path with its own movement table, display rule
 * and optic window.
 */
#include "devices/reels.h"

#include "platform/snapshot.h"

namespace {

// Movement in half-steps for the current position mod 8 and the energised coils.
constexpr int8_t kStep[8][16] = {
    {0, 1, 3, 2, -3, 0, 0, 0, -1, 0, 0, 0, -2, 0, 0, 0},
    {0, 0, 2, 1, 0, 0, 3, 0, -2, -1, 0, 0, -3, 0, 0, 0},
    {0, -1, 1, 0, 3, 0, 2, 0, -3, -2, 0, 0, 0, 0, 0, 0},
    {0, -2, 0, -1, 2, 0, 1, 0, 0, -3, 0, 0, 3, 0, 0, 0},
    {0, -3, -1, -2, 1, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0},
    {0, 0, -2, -3, 0, 0, -1, 0, 2, 3, 0, 0, 1, 0, 0, 0},
    {0, 3, -3, 0, -1, 0, -2, 0, 1, 2, 0, 0, 0, 0, 0, 0},
    {0, 2, 0, 3, -2, 0, -3, 0, 0, 1, 0, 0, -1, 0, 0, 0},
};

// Two-coil form: position mod 8 and the phase 0-3.
constexpr int8_t kTwoPhase[8][4] = {
    {2, 0, 0, -2}, {0, 0, 0, 0}, {0, -2, 2, 0}, {0, 0, 0, 0},
    {-2, 0, 0, 2}, {0, 0, 0, 0}, {0, 2, -2, 0}, {0, 0, 0, 0},
};

int wrap(int p) {
  return ((p % reels::kSteps) + reels::kSteps) % reels::kSteps;
}

uint8_t display_of(int position) {
  return static_cast<uint8_t>(wrap(reels::kSteps - position));
}

}  // namespace

void reels::reset() {
  steps_per_symbol.fill(24);
  position.fill(2);
  display_position.fill(0);
  changed.fill(0);
  optic_byte = 0;
}

void reels::update_optic(int reel) {
  if (reel > 3) return;
  int p = position[reel];
  bool in_window;
  switch (opto_type[reel]) {
    case 0:
      in_window = p <= 3 || p > 92;
      break;
    case 1:
      in_window = p >= 5 && p <= 11;
      break;
    case 2:
      in_window = p < 3 || p > 92;
      break;
    default:
      in_window = false;
      break;
  }
  // Reel 0 has bit 6 and reel 3 has bit 3; step_two_phase() uses bits 0-3 of the same byte
  // instead.
  uint8_t bit = static_cast<uint8_t>(0x40 >> reel);
  if (in_window)
    optic_byte |= bit;
  else
    optic_byte &= static_cast<uint8_t>(~bit);
}

bool reels::step_reel(int pattern, int reel) {
  if (!valid(reel)) return false;
  pattern &= 15;
  int old = position[reel];
  // 96 is a multiple of 8, so the table row stays right across the wrap: from 94 (row 6), pattern
  // 1 gives +3 and lands on 1.
  int p = wrap(old + kStep[old & 7][pattern]);
  bool moved = p != old;
  if (moved) {
    position[reel] = p;
    display_position[reel] = display_of(p);
    changed[reel] = 1;
  }
  if (!wiring || *wiring == 0) update_optic(reel);
  return moved;
}

void reels::step_if_new(int pattern, int reel) {
  // Zero is not remembered, so the sequence 1, 0, 1 steps only once.
  if (pattern == 0 || pattern == last_pattern[reel]) return;
  last_pattern[reel] = static_cast<uint8_t>(pattern);
  step_reel(pattern, reel);
}

void reels::step_pair_low(uint8_t byte) {
  step_if_new(byte & 15, 0);
  step_if_new(byte >> 4, 1);
}

void reels::step_pair_high(uint8_t byte) {
  step_if_new(byte & 15, 2);
  step_if_new(byte >> 4, 3);
}

bool reels::step_reel_bits(uint8_t byte, int reel) {
  // Byte 0x81 has bits 7 and 0 set and gives pattern 9.
  int pattern =
      ((byte >> 7) & 1) << 3 | ((byte >> 5) & 1) << 2 | ((byte >> 3) & 1) << 1 | (byte & 1);
  return step_reel(pattern, reel);
}

void reels::step_reels45(uint8_t byte) {
  step_reel(byte & 15, 4);
  step_reel(byte >> 4, 5);
}

void reels::step_two_phase(uint8_t byte) {
  for (int i = 0; i < 4; ++i) {
    int phase = (byte >> (2 * i)) & 3;
    int old = position[i];
    // Moves are two half-steps or none, and the rows for odd positions are all 0, so a reel at an
    // odd position stays there.
    int p = wrap(old + kTwoPhase[old & 7][phase]);
    if (p != old) {
      position[i] = p;
      // A reel of fewer than 2 steps per symbol shows every step.
      int every = steps_per_symbol[i] / 2;
      // With the reset value of 24 the display moves only at multiples of 12. The every < 1 test
      // must come first, or % would divide by zero.
      if (every < 1 || p % every == 0) {
        display_position[i] = display_of(p);
        changed[i] = 1;
      }
    }
    uint8_t bit = static_cast<uint8_t>(1u << i);
    if (p < 2 || p > 92)
      optic_byte |= bit;
    else
      optic_byte &= static_cast<uint8_t>(~bit);
  }
}

void reels::save_state(SnapshotWriter& w) const {
  // Two single bytes, 40 for the positions and 20 for the two arrays make the 62 of kStateSize.
  w.u8(optic_byte);
  w.u8(selected_reel);
  for (int32_t p : position) w.i32(p);
  w.bytes(last_pattern.data(), last_pattern.size());
  w.bytes(display_position.data(), display_position.size());
}

void reels::load_state(SnapshotReader& r) {
  optic_byte = r.u8();
  selected_reel = r.u8() & 7;
  for (int32_t& p : position) p = wrap(r.i32());
  r.bytes(last_pattern.data(), last_pattern.size());
  for (uint8_t& p : last_pattern) p &= 15;
  r.bytes(display_position.data(), display_position.size());
  for (uint8_t& d : display_position) d = static_cast<uint8_t>(wrap(d));
  changed.fill(1);
}
