// hopper: a coin payout hopper with a motor input and two coin optics; while the motor runs
// each coin darkens optic 1, pulses optic 2 and clears both. Embedded by the MPU4 (two),
// MPU5 and SCORPION2 boards, each with its own timings.
#pragma once

#include <cstddef>
#include <cstdint>

class SnapshotReader;
class SnapshotWriter;

class hopper {
 public:
  static constexpr std::size_t kStateSize = 5;
  static constexpr uint16_t kOpticTicks = 700;

  uint16_t timer = 0;              // ticks left in the current phase; 0 = stopped
  uint8_t optic1 = 0, optic2 = 0;  // 1 = beam interrupted
  uint8_t motor = 0;
  uint8_t phase = 0;  // the phase that starts when the timer expires
  int32_t pulse = 5;
  int32_t gap = 15;
  int32_t start_delay = 400;
  uint8_t invert = 0;

  explicit hopper(int32_t start_delay_ticks = 400, int32_t pulse_ticks = 5, int32_t gap_ticks = 15);
  void reset();
  void set_motor(int on);
  void tick();
  void set_invert(int flag) { invert = flag ? 1 : 0; }
  uint8_t read_optic(uint8_t mask) const { return sense(optic1, invert, mask); }
  uint8_t read_optic1(uint8_t mask, bool inverted) const { return sense(optic1, inverted, mask); }
  uint8_t read_optic2(uint8_t mask, bool inverted) const { return sense(optic2, inverted, mask); }

  void save_state(SnapshotWriter& w) const;
  void load_state(SnapshotReader& r);

 private:
  static uint8_t sense(uint8_t optic, bool inverted, uint8_t mask) {
    return (optic != 0) != inverted ? mask : 0;
  }
  static uint16_t ticks(int32_t t);
  int32_t made_start_delay_, made_pulse_, made_gap_;
};
