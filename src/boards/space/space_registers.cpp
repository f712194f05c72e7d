/*
 * Gives the debugger the 6800 register table for this board.
 */
#include "boards/space/tspace.h"
#include "cpu/m6800/mc6800_registers.h"

RegisterTable TSPACE::DebugRegisters() {
  return mc6800_registers(board);
}
