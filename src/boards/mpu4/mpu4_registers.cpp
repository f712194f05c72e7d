/*
 * Builds the debugger's register list for the board: the 6809 registers first, then the lamp
 * column, the ROM bank and the timer. Each getter reads the live board through a captured pointer,
 * so the board must outlive the table.
 */
#include "boards/mpu4/tmpu4.h"
#include "cpu/m6809/mc6809_registers.h"

RegisterTable TMPU4::DebugRegisters() {
  using F = RegisterDescriptor::Format;
  RegisterTable t = mc6809_registers(board);
  MPU4* b = &board;
  t.push_back(
      {"MPU4_mux", "MUX:", 1, F::Hex, [b] { return uint32_t{b->decoder.column}; }, nullptr});
  // Among the rows added here this one alone has a setter; writes go through select_bank.
  t.push_back({"Pagelatch", "P :", 2, F::Hex, [b] { return uint32_t{b->bank}; },
               [b](uint32_t v) { b->select_bank(static_cast<uint8_t>(v)); }});
  static const char* const kCnt[] = {"PTM_CNT1", "PTM_CNT2", "PTM_CNT3"};
  static const char* const kLat[] = {"PTM_LAT1", "PTM_LAT2", "PTM_LAT3"};
  static const char* const kCr[] = {"PTM_CR1", "PTM_CR2", "PTM_CR3"};
  for (int i = 0; i < 3; ++i) {
    t.push_back(
        {kCnt[i], "CNT", 4, F::Hex, [b, i] { return uint32_t{b->ptm.counter[i]}; }, nullptr});
    t.push_back({kLat[i], "LAT", 4, F::Hex, [b, i] { return uint32_t{b->ptm.latch[i]}; }, nullptr});
  }
  // Adding 4 skips "PTM_", so "PTM_CR1" gets the caption "CR1".
  for (int i = 0; i < 3; ++i)
    t.push_back(
        {kCr[i], kCr[i] + 4, 2, F::Hex, [b, i] { return uint32_t{b->ptm.cr[i]}; }, nullptr});
  t.push_back({"PTM_SR", "SR", 2, F::Hex, [b] { return uint32_t{b->ptm.status}; }, nullptr});
  return t;
}
