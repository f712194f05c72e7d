// An mc68340 on a flat 16 MB memory that records every bus access with its chip select, and
// collects the text the modules print.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cpu/m68340/mc68340.h"

namespace testing_support {

class M68340TestBoard : public mc68340 {
 public:
  struct Access {
    char kind;  // 'f' fetch, 'o' opcode, 'r' read, 'w' write
    int size;
    uint32_t address;
    int cs;
    bool operator==(const Access&) const = default;
  };
  static constexpr uint32_t kMask = 0xFFFFFF;
  static constexpr uint32_t kHandlers = 0x4000;

  M68340TestBoard() : mem(kMask + 1) {
    output.console = [this](std::string_view t) { console += t; };
  }

  uint32_t fetch8(uint32_t a, int cs) override { return note('f', 1, a, cs, peek8(a)); }
  uint32_t fetch16(uint32_t a, int cs) override { return note('f', 2, a, cs, peek16(a)); }
  uint32_t fetch32(uint32_t a, int cs) override { return note('f', 4, a, cs, peek32(a)); }
  uint32_t fetch_opcode(uint32_t a, int cs) override { return note('o', 2, a, cs, peek16(a)); }
  uint32_t read8(uint32_t a, int cs) override { return note('r', 1, a, cs, peek8(a)); }
  uint32_t read16(uint32_t a, int cs) override { return note('r', 2, a, cs, peek16(a)); }
  uint32_t read32(uint32_t a, int cs) override { return note('r', 4, a, cs, peek32(a)); }
  void write8(uint32_t a, uint32_t v, int cs) override { poke8(a, note('w', 1, a, cs, v)); }
  void write16(uint32_t a, uint32_t v, int cs) override { poke16(a, note('w', 2, a, cs, v)); }
  void write32(uint32_t a, uint32_t v, int cs) override { poke32(a, note('w', 4, a, cs, v)); }

  uint8_t peek8(uint32_t a) const { return mem[a & kMask]; }
  uint32_t peek16(uint32_t a) const { return uint32_t{peek8(a)} << 8 | peek8(a + 1); }
  uint32_t peek32(uint32_t a) const { return peek16(a) << 16 | peek16(a + 2); }
  void poke8(uint32_t a, uint32_t v) { mem[a & kMask] = static_cast<uint8_t>(v); }
  void poke16(uint32_t a, uint32_t v) {
    poke8(a, v >> 8);
    poke8(a + 1, v);
  }
  void poke32(uint32_t a, uint32_t v) {
    poke16(a, v >> 16);
    poke16(a + 2, v);
  }

  // Reset through the vectors at 0 (SSP 0x10000, PC `pc`), every vector v from 2 on pointing at
  // kHandlers + 16 * v; the accesses of the reset are forgotten.
  void boot(uint32_t pc = 0x1000) {
    poke32(0, 0x10000);
    poke32(4, pc);
    for (uint32_t v = 2; v < 256; ++v) poke32(4 * v, kHandlers + 16 * v);
    reset();
    accesses.clear();
    console.clear();
  }
  void load(uint32_t a, const std::vector<uint16_t>& words) {
    for (uint16_t w : words) {
      poke16(a, w);
      a += 2;
    }
  }
  // The exception vector the core last entered, from the handler PC it jumped to.
  int entered_vector() const { return static_cast<int>((PC - kHandlers) / 16); }

  std::vector<uint8_t> mem;
  std::vector<Access> accesses;
  std::string console;

 private:
  uint32_t note(char kind, int size, uint32_t a, int cs, uint32_t v) {
    accesses.push_back({kind, size, a, cs});
    return v;
  }
};

}  // namespace testing_support
