// The 6809 bench's board: 64 KB of flat RAM that counts its writes to 0x8000. Its step lives in
// a unit of its own (m6809_bench_board.cpp), as every real board's does, so that the compiler
// sees the interpreter as it sees it in the program and cannot specialise it for the bench's
// single caller.
#pragma once

#include <cstdint>

#include "cpu/m6809/mc6809.h"

class M6809BenchBoard final : public mc6809 {
 public:
  uint8_t mem[65536] = {};
  uint64_t writes_8000 = 0;

  uint8_t read(uint16_t address) override { return mem[address]; }
  void write(uint16_t address, uint8_t value) override {
    if (address == 0x8000) ++writes_8000;
    mem[address] = value;
  }
  int32_t execute() override;
  void reset_board();
};
