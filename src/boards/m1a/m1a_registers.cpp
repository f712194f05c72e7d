/*
 * Extends the shared 6809 register table with one row that reads the DUART counter live at each
 * refresh.
 */
#include "boards/m1a/tm1a.h"
#include "cpu/m6809/mc6809_registers.h"

RegisterTable TM1A::DebugRegisters() {
  RegisterTable t = mc6809_registers(board);
  M1A* b = &board;
  t.push_back({"scnCnt", "CNT", 4, RegisterDescriptor::Format::Hex,
               [b] { return uint32_t{b->duart.counter}; }, nullptr});
  return t;
}
