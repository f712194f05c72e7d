/*
 * Steps the core through step_with_modules, where the 68000 board uses step_cpu.
 */
#include "m68340_bench_board.h"

#include "cpu/m68000/mc68000_impl.h"

int M68340BenchBoard::execute() {
  return step_with_modules(*this);
}
