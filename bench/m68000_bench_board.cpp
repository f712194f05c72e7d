/*
 * Steps the 68000 core, handing it the board as its final type.
 */
#include "m68000_bench_board.h"

#include "cpu/m68000/mc68000_impl.h"

int M68000BenchBoard::execute() {
  return step_cpu(*this);
}
