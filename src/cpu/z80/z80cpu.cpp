#include "cpu/z80/z80cpu.h"

#include <algorithm>
#include <bit>

#include "cpu/z80/z80cpu_impl.h"

template int32_t z80cpu::step_cpu<z80cpu>(z80cpu&);

z80cpu::z80cpu() {
  build_flag_tables();
}

void z80cpu::build_flag_tables() {
  for (int i = 0; i < 512; ++i) {
    const int v = i & 0xFF;
    const uint8_t carry = i >= 256 ? kFlagC : 0;
    parity_table[i] = static_cast<uint8_t>(
        (std::popcount(static_cast<unsigned>(v)) % 2 == 0 ? kFlagPV : 0) | carry);
    sz_table[i] = static_cast<uint8_t>((v & 0x80) | (v == 0 ? kFlagZ : 0) | carry);
    szp_table[i] = static_cast<uint8_t>(sz_table[i] | parity_table[i]);
    const bool overflow = ((i >> 7) ^ (i >> 8)) & 1;
    half_overflow_table[i] = static_cast<uint8_t>((i & kFlagH) | (overflow ? kFlagPV : 0));
  }
  for (int r = 0; r < 256; ++r) {
    const uint8_t sz = sz_table[r];
    inc_table[r] =
        static_cast<uint8_t>(sz | ((r & 0x0F) == 0 ? kFlagH : 0) | (r == 0x80 ? kFlagPV : 0));
    dec_table[r] = static_cast<uint8_t>(sz | ((r & 0x0F) == 0x0F ? kFlagH : 0) |
                                        (r == 0x7F ? kFlagPV : 0) | kFlagN);
  }
}

void z80cpu::reset() {
  static_cast<z80_register_block&>(*this) = z80_register_block{};
  IFF1 = IFF2 = halted = IM = I = r_written = 0;
  SP = 0xF000;
  // A 0-32767 value like the C library's generator, but from this core's own state.
  r_seed_ = r_seed_ * 1103515245u + 12345u;
  R = (r_seed_ >> 16) & 0x7FFF;
  cycle_period = cycle_budget = 20000;
}

int32_t z80cpu::execute() {
  return step_cpu(*this);
}

int32_t z80cpu::run_vector_opcode(int32_t spent, uint8_t op) {
  return z80_detail::Engine<z80cpu>::unpolled(*this, spent, op);
}

void z80cpu::save_state(SnapshotWriter& out) const {
  for (uint32_t pair : {AF, BC, DE, HL, IX, IY, PC, SP, AF_, BC_, DE_, HL_}) out.u16(pair & 0xFFFF);
  out.u8(static_cast<uint8_t>(IFF1));
  out.u8(static_cast<uint8_t>(IFF2));
  out.u8(static_cast<uint8_t>(halted));
  out.u8(static_cast<uint8_t>(IM));
  out.u8(static_cast<uint8_t>(I));
  out.u32(R);
  out.u8(static_cast<uint8_t>(r_written));
  out.i32(cycle_period);
  out.i32(cycle_budget);
  out.u32(r_seed_);
}

namespace {
// Longer than any one step (an instruction with an interrupt entry), so that a refill always
// leaves a positive budget.
constexpr int32_t kMinCyclePeriod = 256;
constexpr int32_t kMaxCyclePeriod = 1 << 24;
}  // namespace

// Every field is brought into the range the interpreter keeps it in, so that a foreign record
// cannot leave a wide register or an interrupt mode the step does not know.
void z80cpu::load_state(SnapshotReader& in) {
  for (uint32_t* pair : {&AF, &BC, &DE, &HL, &IX, &IY, &PC, &SP, &AF_, &BC_, &DE_, &HL_})
    *pair = in.u16();
  IFF1 = in.u8() ? 1 : 0;
  IFF2 = in.u8() ? 1 : 0;
  halted = in.u8() ? 1 : 0;
  IM = in.u8() % 3;
  I = in.u8();
  R = in.u32();
  r_written = in.u8();
  // Between steps the budget lies in 1..period; wider values would overflow it.
  cycle_period = std::clamp(in.i32(), kMinCyclePeriod, kMaxCyclePeriod);
  cycle_budget = std::clamp(in.i32(), 1, cycle_period);
  r_seed_ = in.u32();
}
