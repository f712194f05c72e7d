// The small coin hopper of the IMPACT, M1A and MPS2 boards: a motor and two control inputs
// written by the board, and a coin-exit optic that pulses while the motor runs.
#pragma once

#include <cstdint>

#include "platform/diag_sink.h"
#include "platform/snapshot.h"

class pulse_hopper {
 public:
  static constexpr int kRecordBytes = 6;
  static constexpr int16_t kStartDelay = 20;
  static constexpr int16_t kOnTicks = 2;
  static constexpr int16_t kOffTicks = 6;

  pulse_hopper() { reset(); }

  void reset();
  void write(bool motor, bool inhibit, uint8_t enable);
  void tick();
  uint8_t read_optic() const;

  void save_state(SnapshotWriter& out) const;
  void load_state(SnapshotReader& in);

  int16_t timer = 0;  // ticks until the optic next changes; 0 = stopped
  uint8_t optic = 0;  // 1 = a coin in the exit beam
  uint8_t running = 0;
  uint8_t enable = 0;
  uint8_t inhibit = 0;

  DiagSink log;
};
