/*
 * Runs one Z80 instruction, returning the T-states the bench adds up.
 */
#include "z80_bench_board.h"

#include "cpu/z80/z80cpu_impl.h"

int Z80BenchBoard::step() {
  return step_cpu(*this);
}
