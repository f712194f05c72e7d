/*
 * Lets the debugger show CPU registers by passing the board, itself a 68000.
 */
#include "boards/impact/timpact.h"
#include "cpu/m68000/mc68000_registers.h"

RegisterTable TIMPACT::DebugRegisters() {
  return mc68000_registers(board);
}
