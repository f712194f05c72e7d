/*
 * Plays each coin as a four-phase countdown: tick() lowers the timer and, when it reaches 0,
 * switches one optic and loads the time to the next phase. set_motor() starts the cycle with the
 * start delay, and the last phase restarts it while the motor runs.
 */
#include "devices/hopper.h"

#include <algorithm>

#include "platform/snapshot.h"

hopper::hopper(int32_t start_delay_ticks, int32_t pulse_ticks, int32_t gap_ticks)
    : made_start_delay_(start_delay_ticks), made_pulse_(pulse_ticks), made_gap_(gap_ticks) {
  reset();
}

// The timer is 16 bits wide; a timing outside it would never expire or wrap.
uint16_t hopper::ticks(int32_t t) {
  return static_cast<uint16_t>(std::clamp<int32_t>(t, 1, 0xFFFF));
}

void hopper::reset() {
  timer = 0;
  optic1 = optic2 = 0;
  motor = 0;
  phase = 0;
  invert = 0;
  pulse = made_pulse_;
  gap = made_gap_;
  start_delay = made_start_delay_;
}

void hopper::set_motor(int on) {
  if (!on) {
    motor = 0;
    return;
  }
  // A repeated "on" must not restart the delay, or a board that rewrites its port would never see
  // a coin.
  if (motor) return;
  timer = ticks(start_delay);
  motor = 1;
  phase = 0;
}

void hopper::tick() {
  if (timer == 0 || --timer != 0) return;
  switch (phase) {
    case 0:
      optic1 = 1;
      timer = kOpticTicks;
      phase = 1;
      break;
    case 1:
      optic2 = 1;
      timer = ticks(pulse);
      phase = 2;
      break;
    case 2:
      optic1 = 0;
      timer = kOpticTicks;
      phase = 3;
      break;
    default:
      optic2 = 0;
      // With the motor off the timer stays 0, so the cycle ends here with both optics clear.
      if (motor) timer = ticks(gap);
      phase = 0;
      break;
  }
}

void hopper::save_state(SnapshotWriter& w) const {
  w.u16(timer);
  w.u8(motor);
  w.u8(optic1);
  w.u8(invert);
}

void hopper::load_state(SnapshotReader& r) {
  timer = r.u16();
  motor = r.u8() ? 1 : 0;
  optic1 = r.u8() ? 1 : 0;
  invert = r.u8() ? 1 : 0;
}
