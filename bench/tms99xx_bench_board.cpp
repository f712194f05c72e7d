/*
 * Steps and resets the CPU by handing the interpreter the concrete board.
 */
#include "tms99xx_bench_board.h"

#include "cpu/tms99xx/tms99xx_impl.h"

int32_t Tms99xxBenchBoard::execute() {
  return step_cpu(*this);
}

void Tms99xxBenchBoard::reset_board(int32_t model_number) {
  reset(*this, nullptr, model_number);
}
