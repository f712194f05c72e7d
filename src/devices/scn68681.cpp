/*
 * Runs two coin-pulse generators that share run() and step(): a motor line going on starts a
 * delay, tick() then alternates the pulse, and read() returns both pulses on bits 4 and 5 after
 * inversion.
 */
#include "devices/scn68681.h"

#include "platform/snapshot.h"

namespace {
constexpr uint16_t kStartTicks = 10, kHighTicks = 5, kLowTicks = 15;
}

void scn68681::reset() {
  timer_a = timer_b = 0;
  pulse_a = pulse_b = 0;
  motor_a = motor_b = 0;
  invert_a = invert_b = 0;
}

void scn68681::step(uint16_t& timer, uint8_t& pulse) {
  if (timer == 0 || --timer != 0) return;
  pulse ^= 1;
  // The first pulse comes 10 ticks after the start, then 5 high and 15 low make one coin every 20
  // ticks.
  timer = pulse ? kHighTicks : kLowTicks;
}

void scn68681::tick() {
  step(timer_a, pulse_a);
  step(timer_b, pulse_b);
}

void scn68681::run(int on, uint8_t& motor, uint16_t& timer, uint8_t& pulse) {
  if (!on) {
    timer = 0;
    pulse = 0;
    motor = 0;
  } else if (!motor) {
    // Only a change from off to on starts the delay; repeated calls leave the timing alone.
    motor = 1;
    timer = kStartTicks;
  }
}

void scn68681::set_motor(uint8_t port_byte) {
  run(port_byte & 0x10, motor_a, timer_a, pulse_a);
}

void scn68681::set_lines(int invert_line_a, int motor_line_a, int invert_line_b, int motor_line_b) {
  invert_a = invert_line_a ? 0 : 1;
  run(motor_line_a, motor_a, timer_a, pulse_a);
  invert_b = invert_line_b ? 0 : 1;
  run(motor_line_b, motor_b, timer_b, pulse_b);
}

void scn68681::write(int reg, uint8_t byte) {
  switch (reg & 15) {
    case 13:
      register13 = byte;
      break;
    case 14:
      output_port |= byte;
      break;
    case 15:
      output_port &= static_cast<uint8_t>(~byte);
      break;
    default:
      break;
  }
  // Runs for every register, so any write replaces the invert_a that set_lines() stored.
  invert_a = (output_port >> 3) & 1;
}

uint8_t scn68681::read(int reg) const {
  if ((reg & 15) != 13) return 0;
  // An idle generator with inversion reads 1: invert_b alone gives 0x20.
  int a = (pulse_a << 4) ^ (invert_a ? 0x10 : 0);
  int b = (pulse_b << 5) ^ (invert_b ? 0x20 : 0);
  return static_cast<uint8_t>(a + b);
}

void scn68681::save_state(SnapshotWriter& w) const {
  w.u8(register13);
  w.u16(timer_a);
  w.u16(timer_b);
  for (uint8_t v : {pulse_a, pulse_b, motor_a, invert_a, motor_b, invert_b, spare, output_port})
    w.u8(v);
}

void scn68681::load_state(SnapshotReader& r) {
  register13 = r.u8();
  timer_a = r.u16();
  timer_b = r.u16();
  // read() shifts the pulses into place, so a value other than 0 or 1 would spill into
  // neighbouring bits.
  for (uint8_t* v : {&pulse_a, &pulse_b, &motor_a, &invert_a, &motor_b, &invert_b})
    *v = r.u8() ? 1 : 0;
  spare = r.u8();
  output_port = r.u8();
}
