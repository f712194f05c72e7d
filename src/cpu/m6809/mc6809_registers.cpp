/*
 * Builds the table through which a 6809's registers are viewed and edited, pairing each row's
 * name, width and format with closures over the live CPU fields. The closures hold a reference or
 * pointer into the CPU, so it must outlive the table.
 */
#include "cpu/m6809/mc6809_registers.h"

namespace {
using F = RegisterDescriptor::Format;

// Masks both ways because the field is 32 bits wide: writing 0x12345 stores 0x2345.
RegisterDescriptor word(const char* name, const char* label, uint32_t& field) {
  return {name,
          label,
          4,
          F::Hex,
          [&field] { return field & 0xFFFF; },
          [&field](uint32_t v) { field = v & 0xFFFF; }};
}
}  // namespace

// DP has no setter; it shows bits 8-15 of dp_base, so 0x1200 reads as 0x12.
RegisterTable mc6809_registers(mc6809& cpu) {
  mc6809* c = &cpu;
  return {
      word("M6809_PC", "PC", cpu.pc),
      {"M6809_A", "A", 2, F::Hex, [c] { return uint32_t{c->a}; },
       [c](uint32_t v) { c->a = static_cast<uint8_t>(v); }},
      {"M6809_B", "B", 2, F::Hex, [c] { return uint32_t{c->b}; },
       [c](uint32_t v) { c->b = static_cast<uint8_t>(v); }},
      {"M6809_DP", "DP", 2, F::Hex, [c] { return (c->dp_base >> 8) & 0xFF; }, nullptr},
      word("M6809_D", "D", cpu.d),
      word("M6809_X", "X", cpu.x),
      word("M6809_Y", "Y", cpu.y),
      word("M6809_U", "U", cpu.u),
      word("M6809_S", "S", cpu.s),
      {"M6809_flags", "EFHISZVC", 8, F::Binary8, [c] { return uint32_t{c->cc}; },
       [c](uint32_t v) { c->cc = static_cast<uint8_t>(v); }},
  };
}
