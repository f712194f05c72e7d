/*
 * Hands the board's processor to z80_registers to build the debugger's table.
 */
#include "boards/proconn/tproconn.h"
#include "cpu/z80/z80_registers.h"

RegisterTable TProconn::DebugRegisters() {
  return z80_registers(board);
}
