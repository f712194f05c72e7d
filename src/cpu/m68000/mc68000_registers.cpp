/*
 * Builds the register rows as closures over one live mc68000: a row reads the processor at the
 * moment it is called, the PC, data and address rows also write to it, and the table must not
 * outlive that object.
 */
#include "cpu/m68000/mc68000_registers.h"

#include <string>

namespace {
using F = RegisterDescriptor::Format;

// Both closures hold a reference to the field, so callers must pass a member that stays in place.
// A write is a bare store, for PC as well.
RegisterDescriptor long_word(std::string name, std::string label, uint32_t& field) {
  return {std::move(name), std::move(label),           8,
          F::Hex,          [&field] { return field; }, [&field](uint32_t v) { field = v; }};
}
}  // namespace

RegisterTable mc68000_registers(mc68000& cpu) {
  mc68000* c = &cpu;
  RegisterTable t;
  t.push_back(long_word("M68000PC", "PC", cpu.PC));
  for (int i = 0; i < 8; ++i) {
    const std::string n = std::to_string(i);
    t.push_back(long_word("M68000D" + n, "D" + n, cpu.D[i]));
  }
  for (int i = 0; i < 8; ++i) {
    const std::string n = std::to_string(i);
    t.push_back(long_word("M68000A" + n, "A" + n, cpu.A[i]));
  }
  t.push_back({"M68000SCR", "SR", 4, F::Hex, [c] { return c->get_sr() & 0xFFFF; }, nullptr});
  t.push_back({"M68000CCR", "ENZOC", 8, F::Binary8, [c] { return c->get_sr() & 0xFF; }, nullptr});
  t.push_back({"M68000SFC", "SFC", 2, F::Hex, [c] { return c->SFC & 0xFF; }, nullptr});
  t.push_back({"M68000DFC", "DFC", 2, F::Hex, [c] { return c->DFC & 0xFF; }, nullptr});
  return t;
}
