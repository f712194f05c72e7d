// The Z80 bench's board: 64 KB of flat RAM, no devices. Its step lives in a unit of its own
// (z80_bench_board.cpp), as every real board's does, so that the compiler sees the interpreter
// as it sees it in the program and cannot specialise it for the bench's single caller.
#pragma once

#include <cstdint>

#include "cpu/z80/z80cpu.h"

class Z80BenchBoard final : public z80cpu {
 public:
  uint8_t mem[65536] = {};

  uint8_t in_port(uint16_t) override { return 0xFF; }
  void out_port(uint16_t, uint8_t) override {}
  uint8_t read(uint16_t a) override { return mem[a]; }
  void write(uint16_t a, uint8_t v) override { mem[a] = v; }
  uint8_t read_op(uint16_t a) override { return mem[a]; }
  void write_stack(uint16_t a, uint8_t v) override { mem[a] = v; }
  void patch(z80_register_block&) override {}
  void reti_hook() override {}
  void retn_hook() override {}
  void spare_hook() override {}
  int irq_vector() override { return kNoRequest; }

  int step();
};
