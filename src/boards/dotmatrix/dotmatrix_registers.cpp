/*
 * Gives the debugger the register table of the board's 6809.
 */
#include "boards/dotmatrix/tdotmatrix_thread.h"
#include "cpu/m6809/mc6809_registers.h"

RegisterTable TDOTMATRIX::DebugRegisters() {
  return mc6809_registers(board);
}
