// A 6809 on 64 KB of flat RAM that records what the CPU writes, for the CPU tests.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "cpu/m6809/mc6809_impl.h"

class FlatRam6809 final : public mc6809 {
 public:
  std::array<uint8_t, 65536> mem{};
  std::vector<uint16_t> reads;
  std::vector<uint16_t> writes;
  bool record = false;

  uint8_t read(uint16_t address) override {
    if (record) reads.push_back(address);
    return mem[address];
  }
  void write(uint16_t address, uint8_t value) override {
    if (record) writes.push_back(address);
    mem[address] = value;
  }
  int32_t execute() override { return step_cpu(*this); }

  void load(uint16_t address, std::initializer_list<uint8_t> bytes) {
    for (uint8_t v : bytes) mem[address++] = v;
  }
  uint8_t peek(uint16_t address) const { return mem[address]; }
};
