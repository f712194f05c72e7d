// A 68000-family core on a flat 16 MB test memory (24-bit addresses), recording its bus traffic
// when asked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cpu/m68000/mc68000.h"

namespace testing_support {

class M68000TestBus final : public mc68000 {
 public:
  struct Access {
    char kind;  // 'r' data read, 'w' write, 's' space read, 'S' space write
    int size;
    uint32_t address;
    uint32_t value;
    uint32_t fc;
    bool operator==(const Access&) const = default;
  };

  M68000TestBus();
  // Booted as `type` at 0x1000 with SSP 0x10000, every vector v from 2 on pointing at
  // kHandlers + 16 * v.
  explicit M68000TestBus(int type);
  static constexpr uint32_t kHandlers = 0x4000;

  uint32_t fetch8(uint32_t a, int) override { return peek8(a); }
  uint32_t fetch16(uint32_t a, int) override { return peek16(a); }
  uint32_t fetch32(uint32_t a, int) override { return peek32(a); }
  uint32_t fetch_opcode(uint32_t a, int) override { return peek16(a); }
  uint32_t read8(uint32_t a, int) override { return log('r', 1, a, peek8(a)); }
  uint32_t read16(uint32_t a, int) override { return log('r', 2, a, peek16(a)); }
  uint32_t read32(uint32_t a, int) override { return log('r', 4, a, peek32(a)); }
  void write8(uint32_t a, uint32_t v, int) override { poke8(a, log('w', 1, a, v & 0xFF)); }
  void write16(uint32_t a, uint32_t v, int) override { poke16(a, log('w', 2, a, v & 0xFFFF)); }
  void write32(uint32_t a, uint32_t v, int) override { poke32(a, log('w', 4, a, v)); }
  uint32_t space_read8(uint32_t a, uint32_t fc) override { return space('s', 1, a, peek8(a), fc); }
  uint32_t space_read16(uint32_t a, uint32_t fc) override {
    return space('s', 2, a, peek16(a), fc);
  }
  uint32_t space_read32(uint32_t a, uint32_t fc) override {
    return space('s', 4, a, peek32(a), fc);
  }
  void space_write8(uint32_t a, uint32_t fc, uint32_t v) override {
    poke8(a, space('S', 1, a, v & 0xFF, fc));
  }
  void space_write16(uint32_t a, uint32_t fc, uint32_t v) override {
    poke16(a, space('S', 2, a, v & 0xFFFF, fc));
  }
  void space_write32(uint32_t a, uint32_t fc, uint32_t v) override {
    poke32(a, space('S', 4, a, v, fc));
  }

  uint8_t peek8(uint32_t a) const { return mem[a & kMask]; }
  uint32_t peek16(uint32_t a) const { return static_cast<uint32_t>(peek8(a) << 8 | peek8(a + 1)); }
  uint32_t peek32(uint32_t a) const { return peek16(a) << 16 | peek16(a + 2); }
  void poke8(uint32_t a, uint32_t v) {
    mem[a & kMask] = static_cast<uint8_t>(v);
    if (track_writes) written.push_back(a & kMask);
  }
  void poke16(uint32_t a, uint32_t v) {
    poke8(a, v >> 8);
    poke8(a + 1, v);
  }
  void poke32(uint32_t a, uint32_t v) {
    poke16(a, v >> 16);
    poke16(a + 2, v);
  }
  // The debugger line at `a`, read through a peek over the memory.
  std::string disassemble(uint32_t a, int* length = nullptr) const;
  // Words at `a`, then PC = a, ready to execute.
  void load(uint32_t a, const std::vector<uint16_t>& words);
  // Reset with SSP and PC vectors, then the given type.
  void boot(int type, uint32_t ssp = 0x10000, uint32_t pc = 0x1000);
  // Runs the instruction `words` placed at 0x1000; returns its cycles.
  int step(const std::vector<uint16_t>& words) {
    load(0x1000, words);
    return execute();
  }
  void user_mode(uint32_t usp = 0x8000) {
    stack_bank[kUSP] = usp;
    set_sr(0x0000);
  }

  static constexpr uint32_t kMask = 0xFFFFFF;
  std::vector<uint8_t> mem;
  bool logging = false;
  std::vector<Access> accesses;
  bool track_writes = false;
  std::vector<uint32_t> written;

 private:
  uint32_t log(char k, int size, uint32_t a, uint32_t v) {
    if (logging) accesses.push_back({k, size, a, v, function_code});
    return v;
  }
  uint32_t space(char k, int size, uint32_t a, uint32_t v, uint32_t fc) {
    if (logging) accesses.push_back({k, size, a, v, fc});
    return v;
  }
};

}  // namespace testing_support
