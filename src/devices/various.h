// The MPU3's free-running input toggles and its tone generator, which turns the three PTM timers
// into a square-wave stream. Driven by the MPU3 board (and the toggles by the spACE board).
#pragma once

#include <array>
#include <cstdint>

#include "platform/relaxed.h"

class various {
 public:
  // volume: the machine's volume option (2 is silent), read at each fill; unset reads as 0.
  explicit various(int32_t rate = 0, const Relaxed<int32_t>* volume = nullptr) : volume(volume) {
    reset(rate);
  }
  const Relaxed<int32_t>* volume = nullptr;

  int32_t toggle_a_count = 0, toggle_b_count = 0;
  uint8_t toggle_a_level = 0, toggle_b_level = 0;  // 0 or 2, 0 or 1
  uint8_t toggle_a_changed = 0, toggle_b_changed = 0;

  struct Timer {
    int32_t latch = 0;
    int32_t countdown = 0;
    int32_t level = 0;
    int32_t clocked = 0;
    uint8_t enabled = 0;
    uint8_t running = 0;
  };
  std::array<Timer, 3> timers{};
  int32_t rate = 0;

  void reset(int32_t output_rate);
  // One board step in run state.
  void tick() {
    toggle_a_changed = toggle_b_changed = 0;
    if (--toggle_a_count <= 0) {
      toggle_a_level ^= 2;
      toggle_a_changed = 1;
      toggle_a_count = 1800;
    }
    if (--toggle_b_count <= 0) {
      toggle_b_level ^= 1;
      toggle_b_changed = 1;
      toggle_b_count = 600;
    }
  }
  // After a PTM write: control register bit 1 internal clock, bit 4 hold, bit 7 output.
  void set_timer(int timer, uint16_t latch, uint8_t control, bool latch_written);
  // Moves the clocked timers on; with `toggle` the outputs flip when a countdown runs out.
  void advance(int32_t cycles, bool toggle);
  // The stream generator: count samples of 0 or 8192. Returns 0.
  int fill(int16_t* out, int count);

 private:
  // Remainder of the cycles per sample, so the tone keeps its pitch at every output rate.
  int64_t cycle_fraction_ = 0;
};
