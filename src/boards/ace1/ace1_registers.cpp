/*
 * Builds the debug register table from the board's own Z80 state.
 */
#include "boards/ace1/tace1.h"
#include "cpu/z80/z80_registers.h"

RegisterTable TACE1::DebugRegisters() {
  return z80_registers(board);
}
