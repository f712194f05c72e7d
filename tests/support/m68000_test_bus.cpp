/*
 * Fills a zeroed memory with vectors and instruction words and sets the core to start on them.
 */
#include "m68000_test_bus.h"

#include "cpu/m68000/mc68000_disasm.h"

namespace testing_support {

M68000TestBus::M68000TestBus() : mem(kMask + 1, 0) {}

M68000TestBus::M68000TestBus(int type) : M68000TestBus() {
  boot(type);
  // Starts at 2 because boot has put SSP and PC in the first two vectors; vector 2, at address 8,
  // gets 0x4020.
  for (uint32_t v = 2; v < 256; ++v) poke32(4 * v, kHandlers + 16 * v);
}

std::string M68000TestBus::disassemble(uint32_t a, int* length) const {
  std::string text;
  const int n = disassemble68000([this](uint32_t p) { return peek8(p); }, a, text);
  if (length) *length = n;
  return text;
}

void M68000TestBus::load(uint32_t a, const std::vector<uint16_t>& words) {
  for (size_t i = 0; i < words.size(); ++i) poke16(a + 2 * static_cast<uint32_t>(i), words[i]);
  PC = a;
}

void M68000TestBus::boot(int type, uint32_t ssp, uint32_t pc) {
  poke32(0, ssp);
  poke32(4, pc);
  reset();
  set_cpu_type(type);
}

}  // namespace testing_support
