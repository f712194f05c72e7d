// A Z80 board of the tests' own, shaped as the smallest one (its memory map and ports, nothing
// more), for the StepHooks a test gives it.
#pragma once

#include <cstdint>

#include "boards/z80_board_impl.h"

class HookedZ80 final : public Z80Board {
 public:
  static constexpr uint32_t kRamBase = 0xF000;
  uint8_t in_port(uint16_t) override { return 0; }
  void out_port(uint16_t, uint8_t) override {}
  uint8_t read(uint16_t address) override { return memory[address]; }
  void write(uint16_t address, uint8_t value) override { memory[address] = value; }
  uint8_t read_op(uint16_t address) override { return read(address); }
  void write_stack(uint16_t address, uint8_t value) override { write(address, value); }
  void step() { step_as(*this); }
  void reset_board() { reset_common(); }
  int32_t own_hook_runs = 0;
};
