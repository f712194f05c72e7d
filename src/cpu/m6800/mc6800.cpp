#include "cpu/m6800/mc6800.h"

#include <algorithm>

#include "cpu/m6800/mc6800_impl.h"

template int32_t mc6800::step_cpu<mc6800>(mc6800&);

const uint8_t mc6800::kCycles6800[256] = {
    0, 2, 0, 0, 0, 0, 2, 2, 4, 4, 2, 2,  2, 2, 2, 2,   // 0
    2, 2, 0, 0, 0, 0, 2, 2, 0, 2, 0, 2,  0, 0, 0, 0,   // 1
    4, 0, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,  4, 4, 4, 4,   // 2
    4, 4, 4, 4, 4, 4, 4, 4, 0, 5, 0, 10, 0, 0, 9, 12,  // 3
    2, 0, 0, 2, 2, 0, 2, 2, 2, 2, 2, 0,  2, 2, 0, 2,   // 4
    2, 0, 0, 2, 2, 0, 2, 2, 2, 2, 2, 0,  2, 2, 0, 2,   // 5
    7, 0, 0, 7, 7, 0, 7, 7, 7, 7, 7, 0,  7, 7, 4, 7,   // 6
    6, 0, 0, 6, 6, 0, 6, 6, 6, 6, 6, 0,  6, 6, 3, 6,   // 7
    2, 2, 2, 0, 2, 2, 2, 0, 2, 2, 2, 2,  3, 8, 3, 0,   // 8
    3, 3, 3, 0, 3, 3, 3, 4, 3, 3, 3, 3,  4, 0, 4, 5,   // 9
    5, 5, 5, 0, 5, 5, 5, 6, 5, 5, 5, 5,  6, 8, 6, 7,   // A
    4, 4, 4, 0, 4, 4, 4, 5, 4, 4, 4, 4,  5, 9, 5, 6,   // B
    2, 2, 2, 0, 2, 2, 2, 0, 2, 2, 2, 2,  0, 0, 3, 0,   // C
    3, 3, 3, 0, 3, 3, 3, 4, 3, 3, 3, 3,  0, 0, 4, 5,   // D
    5, 5, 5, 0, 5, 5, 5, 6, 5, 5, 5, 5,  0, 0, 6, 7,   // E
    4, 4, 4, 0, 4, 4, 4, 5, 4, 4, 4, 4,  0, 0, 5, 6,   // F
};

const uint8_t mc6800::kCycles6301[256] = {
    0, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1,  1, 1, 1, 1,   // 0
    1, 1, 0, 0, 0, 0, 1, 1, 2, 2, 4, 1,  0, 0, 0, 0,   // 1
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,  3, 3, 3, 3,   // 2
    1, 1, 3, 3, 1, 1, 4, 4, 4, 5, 1, 10, 5, 7, 9, 12,  // 3
    1, 0, 0, 1, 1, 0, 1, 1, 1, 1, 1, 0,  1, 1, 9, 1,   // 4
    1, 0, 0, 1, 1, 0, 1, 1, 1, 1, 1, 0,  1, 1, 0, 1,   // 5
    6, 7, 7, 6, 6, 7, 6, 6, 6, 6, 6, 5,  6, 4, 3, 5,   // 6
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 4,  6, 4, 3, 5,   // 7
    2, 2, 2, 3, 2, 2, 2, 0, 2, 2, 2, 2,  3, 5, 3, 0,   // 8
    3, 3, 3, 4, 3, 3, 3, 3, 3, 3, 3, 3,  4, 5, 4, 4,   // 9
    4, 4, 4, 5, 4, 4, 4, 4, 4, 4, 4, 4,  5, 5, 5, 5,   // A
    4, 4, 4, 5, 4, 4, 4, 4, 4, 4, 4, 4,  5, 6, 5, 5,   // B
    2, 2, 2, 3, 2, 2, 2, 0, 2, 2, 2, 2,  3, 0, 3, 0,   // C
    3, 3, 3, 4, 3, 3, 3, 3, 3, 3, 3, 3,  4, 4, 4, 4,   // D
    4, 4, 4, 5, 4, 4, 4, 4, 4, 4, 4, 4,  5, 5, 5, 5,   // E
    4, 4, 4, 5, 4, 4, 4, 4, 4, 4, 4, 4,  5, 5, 5, 5,   // F
};

int mc6800::execute() {
  return step_cpu(*this);
}

void mc6800::interrupt(uint16_t vector) {
  interrupt(*this, vector);
}

void mc6800::clock_timer() {
  m6800_detail::Exec<mc6800>{*this}.clock_timer();
}

void mc6800::reset() {
  cc |= kI;
  pc = read16(0xFFFE);
  cycle_table = variant == 0 ? kCycles6800 : kCycles6301;
  wait_state = 0;
  port1_ddr = port2_ddr = 0;
  tcsr = pending_tcsr = irq2 = 0;
  counter = 0;
  output_compare = 0xFFFF;
  overflow_point = 0xFFFF;
  ram_control |= 0x40;
}

void mc6800::save_state(SnapshotWriter& out) const {
  out.u32(prev_pc);
  out.u32(pc);
  out.u16(sp);
  out.u16(x);
  out.u16(d);
  out.u8(cc);
  out.u8(wait_state);
  out.i32(extra_cycles);
  out.u8(port1_ddr);
  out.u8(port2_ddr);
  out.u8(tcsr);
  out.u8(pending_tcsr);
  out.u8(irq2);
  out.u8(ram_control);
  out.u32(counter);
  out.u32(output_compare);
  out.u16(input_capture);
  out.u32(overflow_point);
  out.u32(variant);
  out.u32(timer_next);
  out.u16(ea);
}

// The cycle table follows the variant rather than being stored, so that a record can never
// point the core at foreign memory; the program counters are 16-bit in every field.
void mc6800::load_state(SnapshotReader& in) {
  prev_pc = in.u32() & 0xFFFF;
  pc = in.u32() & 0xFFFF;
  sp = in.u16();
  x = in.u16();
  d = in.u16();
  cc = in.u8();
  wait_state = in.u8();
  // Interrupt entries waiting for the next step: a dozen cycles each. A foreign count would
  // overflow as the next entry adds to it, and clock the timer by billions of cycles.
  extra_cycles = std::clamp(in.i32(), 0, kMostExtraCycles);
  port1_ddr = in.u8();
  port2_ddr = in.u8();
  tcsr = in.u8();
  pending_tcsr = in.u8();
  irq2 = in.u8();
  ram_control = in.u8();
  counter = in.u32();
  output_compare = in.u32();
  input_capture = in.u16();
  overflow_point = in.u32();
  variant = in.u32() ? 1 : 0;
  timer_next = in.u32();
  ea = in.u16();
  cycle_table = variant == 0 ? kCycles6800 : kCycles6301;
}
