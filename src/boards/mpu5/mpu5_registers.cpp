/*
 * Hands the board's processor to mc68340_registers to build the debugger's table.
 */
#include "boards/mpu5/tmpu5.h"
#include "cpu/m68340/mc68340_registers.h"

RegisterTable TMPU5::DebugRegisters() {
  return mc68340_registers(board);
}
