/*
 * Steps and resets the 6809 core on this board's RAM.
 */
#include "m6809_bench_board.h"

#include "cpu/m6809/mc6809_impl.h"

int32_t M6809BenchBoard::execute() {
  return step_cpu(*this);
}

// Fill the vector at 0xFFFE first; the bench stores 0x0400 there.
void M6809BenchBoard::reset_board() {
  reset(*this);
}
