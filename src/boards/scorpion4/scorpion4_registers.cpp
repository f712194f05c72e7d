/*
 * Builds the debugger's register table for the MC68307 board. Each entry holds a callback that
 * reads the live register whenever it is called, so the table never needs rebuilding as the CPU
 * runs. PC and the data and address registers also get a setter; SR, its flags and VBR pass null
 * instead.
 */
#include "boards/scorpion4/tscorpion4.h"

RegisterTable TSCORPION4::DebugRegisters() {
  using F = RegisterDescriptor::Format;
  SCORPION4* b = &board;
  RegisterTable t;
  t.push_back({"M68340PC", "PC", 8, F::Hex, [b] { return b->PC; }, [b](uint32_t v) { b->PC = v; }});
  static const char* const kD[] = {"M68340D0", "M68340D1", "M68340D2", "M68340D3",
                                   "M68340D4", "M68340D5", "M68340D6", "M68340D7"};
  static const char* const kA[] = {"M68340A0", "M68340A1", "M68340A2", "M68340A3",
                                   "M68340A4", "M68340A5", "M68340A6", "M68340A7"};
  // Adding 6 skips the "M68340" prefix, so "M68340D3" gives the label "D3" from the same static
  // string.
  for (int i = 0; i < 8; ++i)
    t.push_back({kD[i], kD[i] + 6, 8, F::Hex, [b, i] { return b->D[i]; },
                 [b, i](uint32_t v) { b->D[i] = v; }});
  for (int i = 0; i < 8; ++i)
    t.push_back({kA[i], kA[i] + 6, 8, F::Hex, [b, i] { return b->A[i]; },
                 [b, i](uint32_t v) { b->A[i] = v; }});
  t.push_back({"M68340SCR", "SR", 4, F::Hex, [b] { return b->get_sr(); }, nullptr});
  t.push_back({"M68340CCR", "ENZOC", 8, F::Binary8, [b] { return b->get_sr() & 0xFF; }, nullptr});
  t.push_back({"M68340VBR", "VBR", 8, F::Hex, [b] { return b->VBR; }, nullptr});
  return t;
}
