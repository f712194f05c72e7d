#include "cpu/z80/z80cpu.h"

#include <bit>

#include "cpu/z80/z80cpu_exec.h"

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

int z80cpu::execute() {
  return execute_as<z80cpu>();
}
