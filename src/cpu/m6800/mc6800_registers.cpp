/*
 * Gives a debugger one row per 6800 register, each with a getter and a setter that work on the
 * live CPU fields. Setters cut the incoming value to the register's width. A and B are the high
 * and low bytes of d, so writing either one also changes the D row.
 */
#include "cpu/m6800/mc6800_registers.h"

RegisterTable mc6800_registers(mc6800& cpu) {
  using F = RegisterDescriptor::Format;
  // The lambdas keep this pointer, so the CPU must outlive the table.
  mc6800* c = &cpu;
  return {
      {"M6800_PC", "PC", 4, F::Hex, [c] { return c->pc & 0xFFFF; },
       [c](uint32_t v) { c->pc = v & 0xFFFF; }},
      {"M6800_A", "A", 2, F::Hex, [c] { return uint32_t{c->a()}; },
       [c](uint32_t v) { c->d = static_cast<uint16_t>((c->d & 0x00FF) | ((v & 0xFF) << 8)); }},
      {"M6800_B", "B", 2, F::Hex, [c] { return uint32_t{c->b()}; },
       [c](uint32_t v) { c->d = static_cast<uint16_t>((c->d & 0xFF00) | (v & 0xFF)); }},
      {"M6800_D", "D", 4, F::Hex, [c] { return uint32_t{c->d}; },
       [c](uint32_t v) { c->d = static_cast<uint16_t>(v); }},
      {"M6800_X", "X", 4, F::Hex, [c] { return uint32_t{c->x}; },
       [c](uint32_t v) { c->x = static_cast<uint16_t>(v); }},
      {"M6800_S", "S", 4, F::Hex, [c] { return uint32_t{c->sp}; },
       [c](uint32_t v) { c->sp = static_cast<uint16_t>(v); }},
      {"M6800_flags", "EFHINZVC", 8, F::Binary8, [c] { return uint32_t{c->cc}; },
       [c](uint32_t v) { c->cc = static_cast<uint8_t>(v); }},
  };
}
