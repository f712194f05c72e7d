/*
 * Steps the 6800 core; the bench sums the returned values as cycles.
 */
#include "m6800_bench_board.h"

#include "cpu/m6800/mc6800_impl.h"

int M6800BenchBoard::step() {
  return step_cpu(*this);
}
