#include "cpu/z80/z80_registers.h"

namespace {
using F = RegisterDescriptor::Format;

// Both closures keep the reference to field. Masking on write keeps the slot a 16-bit value, which
// the 16-bit arithmetic relies on.
RegisterDescriptor pair(const char* name, const char* label, uint32_t& field) {
  return {name,
          label,
          4,
          F::Hex,
          [&field] { return field & 0xFFFF; },
          [&field](uint32_t v) { field = v & 0xFFFF; }};
}

RegisterDescriptor shown(const char* name, const char* label, int digits, F format,
                         std::function<uint32_t()> read) {
  return {name, label, digits, format, std::move(read), nullptr};
}
}  // namespace

RegisterTable z80_registers(z80cpu& cpu) {
  z80cpu* c = &cpu;
  return {
      pair("Z80_PC", "PC", cpu.PC),
      pair("Z80_AF", "AF", cpu.AF),
      pair("Z80_BC", "BC", cpu.BC),
      pair("Z80_DE", "DE", cpu.DE),
      pair("Z80_HL", "HL", cpu.HL),
      pair("Z80_IX", "IX", cpu.IX),
      pair("Z80_IY", "IY", cpu.IY),
      pair("Z80_SP", "SP", cpu.SP),
      pair("Z80_AAF", "AF':", cpu.AF_),
      pair("Z80_ABC", "BC':", cpu.BC_),
      pair("Z80_ADE", "DE':", cpu.DE_),
      pair("Z80_AHL", "HL':", cpu.HL_),
      shown("Z80_FLAGS", "SZ5H3VNC", 8, F::Binary8, [c] { return uint32_t{c->f()}; }),
      shown("Z80_IM", "IM", 1, F::Hex, [c] { return c->IM & 0xF; }),
      shown("Z80_I", "I", 2, F::Hex, [c] { return c->I & 0xFF; }),
  };
}
