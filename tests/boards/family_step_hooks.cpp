// A board of each CPU family, stepped the way that family's boards step, with StepHooks of its
// own. As written it builds; with TAVO_WRONG_HOOK each board has one hook of a signature the
// shared step cannot call, a different hook in each family, and the build must stop naming
// every one of them (tests/machine/step_hook_signature.cmake).
#include <cstdint>

#include "cpu/m6800/mc6800.h"
#include "cpu/m68000/mc68000.h"
#include "cpu/m6809/mc6809.h"
#include "cpu/tms99xx/tms99xx.h"
#include "hooked_z80.h"
#include "machine/board_step.h"

template <>
struct StepHooks<HookedZ80> : Z80StepHooks {
#ifdef TAVO_WRONG_HOOK
  static void after_instruction(HookedZ80&, TraceEntry&, int32_t) {}
#else
  static void after_instruction(HookedZ80& self, TraceEntry& e, int32_t c, bool run) {
    Z80StepHooks::after_instruction(self, e, c, run);
    ++self.own_hook_runs;
  }
#endif
};

void step(HookedZ80& b) {
  b.step();
}

// The other families have no hooks of their own: a board's execute() runs the shared step
// over itself, as each of their boards does from its execute().
template <class Cpu, int kFamily>
class Hooked final : public Cpu {
 public:
  TSystem* owner = nullptr;
  int32_t hook_runs = 0;
  int32_t step() { return run_board_step(*owner, *this); }
};

using M6809Hooked = Hooked<mc6809, 1>;
using M6800Hooked = Hooked<mc6800, 2>;
using M68000Hooked = Hooked<mc68000, 3>;
using Tms99xxHooked = Hooked<tms99xx, 4>;

#ifdef TAVO_WRONG_HOOK
template <>
struct StepHooks<M6809Hooked> {
  static void count_step(M6809Hooked&, int) {}
};
template <>
struct StepHooks<M6800Hooked> {
  static void step_ended() {}
};
template <>
struct StepHooks<M68000Hooked> {
  static void serve_interrupts(const int&) {}
};
template <>
struct StepHooks<Tms99xxHooked> {
  static void before_instruction(Tms99xxHooked&, bool) {}
};
#else
template <class Cpu, int kFamily>
struct StepHooks<Hooked<Cpu, kFamily> > {
  static void step_ended(Hooked<Cpu, kFamily>& self) { ++self.hook_runs; }
};
#endif

template class Hooked<mc6809, 1>;
template class Hooked<mc6800, 2>;
template class Hooked<mc68000, 3>;
template class Hooked<tms99xx, 4>;
