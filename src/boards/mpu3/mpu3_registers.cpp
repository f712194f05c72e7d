/*
 * Extends the 6800 core's register list for the debugger with a live view of the strobe decoder's
 * column.
 */
#include "boards/mpu3/tmpu3.h"
#include "cpu/m6800/mc6800_registers.h"

RegisterTable TMPU3::DebugRegisters() {
  RegisterTable t = mc6800_registers(board);
  MPU3* b = &board;
  t.push_back({"MPU3_mux", "MUX:", 1, RegisterDescriptor::Format::Hex,
               [b] { return uint32_t{b->decoder.column}; }, nullptr});
  return t;
}
