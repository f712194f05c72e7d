// A final board for the TMS99xx tests: 64 KB of memory, CRU input bits, and logs of the
// memory and CRU traffic.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "cpu/tms99xx/tms99xx_impl.h"

struct CruWrite {
  uint32_t address;
  uint8_t value;
  bool operator==(const CruWrite&) const = default;
};

class Tms99xxTestBus final : public tms99xx {
 public:
  std::array<uint8_t, 65536> mem{};
  std::array<uint8_t, 0x8000> cru_in{};  // what cru_read returns, by bit address
  std::vector<CruWrite> cru_writes;
  std::vector<uint32_t> cru_reads;
  // With log_bus set, one entry per memory access: "r3040", "w3041".
  bool log_bus = false;
  std::vector<std::string> bus_log;
  int reads = 0, writes = 0;

  int32_t step() { return tms99xx::execute(); }

  uint8_t read(std::size_t a) override {
    ++reads;
    log('r', a);
    return mem[a];
  }
  void write(std::size_t a, uint8_t v) override {
    ++writes;
    log('w', a);
    mem[a] = v;
  }
  uint8_t cru_read(uint32_t a) override {
    cru_reads.push_back(a);
    return a < cru_in.size() ? cru_in[a] : 0;
  }
  void cru_write(uint32_t a, uint8_t v) override { cru_writes.push_back({a, v}); }

  // Memory as the CPU addresses it: the TMS9980A sees 14 bits.
  uint16_t bus_address(uint16_t a) const {
    return model == kTms9980A ? static_cast<uint16_t>(a & 0x3FFF) : a;
  }
  void set_word(uint16_t a, uint16_t v) {
    a = bus_address(a);
    mem[a] = static_cast<uint8_t>(v >> 8);
    mem[static_cast<uint16_t>(a + 1)] = static_cast<uint8_t>(v);
  }
  uint16_t word(uint16_t a) const {
    a = bus_address(a);
    return static_cast<uint16_t>(mem[a] << 8 | mem[static_cast<uint16_t>(a + 1)]);
  }
  void load(uint16_t at, std::initializer_list<uint16_t> words) {
    load(at, std::vector<uint16_t>(words));
  }
  void load(uint16_t at, const std::vector<uint16_t>& words) {
    for (uint16_t w : words) {
      set_word(at, w);
      at = static_cast<uint16_t>(at + 2);
    }
  }
  uint16_t reg(int n) const { return word(static_cast<uint16_t>(wp() + 2 * n)); }
  void set_reg(int n, uint16_t v) { set_word(static_cast<uint16_t>(wp() + 2 * n), v); }

  uint8_t peek(uint32_t a) const { return mem[a & 0xFFFF]; }

 private:
  // The address as the core passed it, so that one past 0xFFFF shows.
  void log(char kind, std::size_t a) {
    if (!log_bus) return;
    char b[16];
    std::snprintf(b, sizeof b, "%c%04zx", kind, a);
    bus_log.emplace_back(b);
  }
};
