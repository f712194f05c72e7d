// The 6800 bench's board: 64 KB of flat RAM that counts its writes to 0x8000. Its step lives in
// a unit of its own (m6800_bench_board.cpp), as every real board's does, so that the compiler
// sees the interpreter as it sees it in the program and cannot specialise it for the bench's
// single caller.
#pragma once

#include <array>
#include <cstdint>

#include "cpu/m6800/mc6800.h"

class M6800BenchBoard final : public mc6800 {
 public:
  std::array<uint8_t, 65536> mem{};
  uint64_t writes_8000 = 0;
  uint8_t read(uint16_t a) override { return mem[a]; }
  void write(uint16_t a, uint8_t v) override {
    if (a == 0x8000) ++writes_8000;
    mem[a] = v;
  }
  int step();
};
