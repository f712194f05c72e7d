/*
 * Simulates a hopper's coin-exit optic: write() starts or stops the motor, tick() counts a timer
 * down and flips the optic when it runs out, and read_optic() applies the control inputs.
 */
#include "devices/pulse_hopper.h"

void pulse_hopper::reset() {
  timer = 0;
  optic = 0;
  running = 0;
  enable = 0;
  inhibit = 0;
}

void pulse_hopper::write(bool motor, bool inhibit_line, uint8_t enable_line) {
  inhibit = inhibit_line ? 1 : 0;
  enable = enable_line;
  if (motor) {
    // Repeated motor-on writes must not restart the delay, or a board rewriting the port every few
    // ticks would never see a coin.
    if (!running) {
      timer = kStartDelay;
      running = 1;
    }
  } else {
    timer = 0;
    optic = 0;
    running = 0;
  }
}

void pulse_hopper::tick() {
  if (timer == 0) return;
  if (--timer != 0) return;
  optic ^= 1;
  timer = optic ? kOnTicks : kOffTicks;
}

uint8_t pulse_hopper::read_optic() const {
  // Inhibit wins: it forces 0 even while enable is zero, which alone reads 1.
  if (inhibit) return 0;
  return enable ? optic : 1;
}

void pulse_hopper::save_state(SnapshotWriter& out) const {
  out.i16(timer);
  out.u8(optic);
  out.u8(running);
  out.u8(enable);
  out.u8(inhibit);
}

void pulse_hopper::load_state(SnapshotReader& in) {
  int16_t t = in.i16();
  // A negative count would run for most of the int16 range before the next coin.
  if (t < 0) {
    log.printf(log_category::kMisc, "Hopper: loaded timer %d ignored", t);
    t = 0;
  }
  timer = t;
  optic = in.u8() & 1;
  running = in.u8();
  enable = in.u8();
  inhibit = in.u8();
}
