// meters: up to eight electromechanical coin meters on one output byte, with the pulse
// timing that decides when a pulse is counted; driven by the MPU4, MPU3 and other boards.
#pragma once

#include <cstddef>
#include <cstdint>

class SnapshotReader;
class SnapshotWriter;

class meters {
 public:
  static constexpr std::size_t kStateSize = 2;
  static constexpr int32_t kPulseTicks = 10;

  uint8_t sense = 0;  // 1 while the meter byte is non-zero
  uint8_t meter_byte = 0;
  int32_t pulse_timer = 0;

  void reset();
  // 1 when the byte differs from the last one (and restarts or stops the pulse), else 0.
  int write(uint8_t byte);
  // True on the tick that ends the pulse: the board then counts the meters set in meter_byte.
  bool tick();

  void save_state(SnapshotWriter& w) const;
  void load_state(SnapshotReader& r);
};
