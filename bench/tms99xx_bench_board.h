// The TMS99xx bench's board: 64 KB of flat RAM that counts its writes to 0x8000, no CRU
// devices. Its step lives in a unit of its own (tms99xx_bench_board.cpp), as every real board's
// does, so that the compiler sees the interpreter as it sees it in the program and cannot
// specialise it for the bench's single caller.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cpu/tms99xx/tms99xx.h"

class Tms99xxBenchBoard final : public tms99xx {
 public:
  uint8_t mem[65536] = {};
  uint64_t writes_8000 = 0;

  uint8_t read(std::size_t address) override { return mem[address]; }
  void write(std::size_t address, uint8_t value) override {
    if (address == 0x8000) ++writes_8000;
    mem[address] = value;
  }
  uint8_t cru_read(uint32_t) override { return 0; }
  void cru_write(uint32_t, uint8_t) override {}
  int32_t execute() override;
  void reset_board(int32_t model_number);

  void word(uint16_t at, uint16_t v) {
    mem[at] = static_cast<uint8_t>(v >> 8);
    mem[at + 1] = static_cast<uint8_t>(v);
  }
};
