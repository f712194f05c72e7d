/*
 * Extends the 6809's debugger register table with the bank latch, so the debugger can show and
 * change the selected bank.
 */
#include "boards/scorpion2/tscorpion2.h"
#include "cpu/m6809/mc6809_registers.h"

RegisterTable TSCORPION2::DebugRegisters() {
  RegisterTable t = mc6809_registers(board);
  SCORPION2* b = &board;
  t.push_back({"Pagelatch", "P :", 2, RegisterDescriptor::Format::Hex,
               [b] { return uint32_t{b->bank_register}; },
               [b](uint32_t v) { b->bank_register = static_cast<uint8_t>(v); }});
  return t;
}
