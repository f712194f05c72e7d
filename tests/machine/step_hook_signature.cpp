/*
 * Instantiates run_board_step for a minimal board; defining TAVO_WRONG_HOOK drops the bool
 * parameter from its after_instruction hook.
 */
#include "machine/board_step.h"

struct SignatureBoard {
  uint32_t pc = 0;
  int32_t step_cpu(SignatureBoard&) { return 1; }
};

template <>
struct StepHooks<SignatureBoard> {
#ifdef TAVO_WRONG_HOOK
  static void after_instruction(SignatureBoard&, TraceEntry&, int32_t) {}
#else
  static void after_instruction(SignatureBoard&, TraceEntry&, int32_t, bool) {}
#endif
};

int32_t step(TSystem& sys, SignatureBoard& b) {
  return run_board_step(sys, b);
}
