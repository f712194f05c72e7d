/*
 * Derives the payout outputs from the enables and control byte, then lets tick() time the pulses
 * that status() reports.
 */
#include "boards/scorpion4/pulse_status.h"

void pulse_status::reset() {
  timer = {};
  pulse = {};
  static_out = {};
  running = {};
  control = 0;
  phase = {};
  enable1 = enable2 = 0;
}

void pulse_status::update() {
  static_out[1] = enable1 && (control & 0x0A) == 0x0A ? kOn : 0;
  static_out[0] = enable1 && (control & 0x09) == 0x09 ? kOn : 0;
  for (int p = 0; p < 2; ++p) {
    const auto i = static_cast<std::size_t>(p);
    const bool on = enable1 && enable2 && (control >> p & 1);
    // Only an off-to-on change loads the timer, so repeating a control byte does not restart the
    // timing.
    if (on && !running[i]) {
      timer[i] = kLowTicks;
      pulse[i] = 0;
    } else if (!on) {
      timer[i] = 0;
      pulse[i] = 0;
    }
    running[i] = on;
  }
}

void pulse_status::tick() {
  for (std::size_t i = 0; i < 2; ++i) {
    if (!running[i] || --timer[i] > 0) continue;
    if (phase[i] == 0) {
      pulse[i] = kOn;
      timer[i] = kHighTicks;
      phase[i] = 1;
    } else {
      pulse[i] = 0;
      timer[i] = kLowTicks;
      phase[i] = 0;
    }
  }
}

// Equal pulse and static levels cancel. With only pulse A on and enable2 set, the result is 3 |
// 0x40 | 0x24 = 0x67.
uint8_t pulse_status::status() const {
  const auto level = static_cast<uint8_t>((pulse[0] ^ static_out[0]) + (pulse[1] ^ static_out[1]));
  return static_cast<uint8_t>(level | (enable2 ? 0x40 : 0) | 0x24);
}
