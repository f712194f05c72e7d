// The one board step every board runs: the park check, the run state, the trace entry, one
// instruction and its cycles, the single-step end or the breakpoint test. A board adds its own
// work by specialising StepHooks for its class in its .cpp, before its execute(), with any of
// the members below (each optional, `self` the board). Each step makes a StepHooks object of
// its own, so that a hook can leave a value for a later one of the same step. The step is
// instantiated over the board's final class so that the hooks and its bus calls inline (hooks
// are marked always_inline: this is the hottest loop there is); the board names the
// specialisation its friend so that the hooks reach its private parts.
//
//   count_step(self)                     its step counter (not while parked)
//   step_begun(self, StepAction)         after the run-state handling, in every unparked state
//   before_instruction(self) -> [bool]   run state 0 only; false: no instruction in this step
//   open_trace(self, sys, run) -> entry  default: a new entry at the board's PC
//   run_instruction(self) -> cycles      default: the CPU's step_cpu
//   after_instruction(self, entry, cycles, run)
//   serve_interrupts(self)               state 0, unless a read watchpoint has just hit
//   finish_single_step(self, sys)        default: TSystem::end_single_step
//   step_ended(self)                     last, in every unparked state
//   count_single_step_cycles             false: a single step leaves the cycle total alone
#pragma once

#include <cstdint>

#include "machine/step_hooks.h"
#include "machine/tsystem.h"

template <class Board>
struct StepHooks {};

template <class Board>
uint32_t board_pc(const Board& b) {
  if constexpr (requires { b.pc; })
    return static_cast<uint32_t>(b.pc);
  else
    return static_cast<uint32_t>(b.PC);
}

// Hooks: StepHooks of the board's class, or of the base that holds its state (the Z80 boards).
// Inlined into each board's execute(): a call more per step shows in the benches.
template <class Board, class Hooks = StepHooks<Board>>
[[gnu::always_inline]] inline int32_t run_board_step(TSystem& sys, Board& b) {
  // A parked board stands still: no step count, no device, no sound refill, so that what
  // the main thread reads meanwhile is one consistent machine.
  // Read once for both: the step counts as one look at the run state.
  const uint8_t state = sys.run_state;
  if (sys.hold_if_parked(state)) return 0;
  // This step's scratch: what one hook works out for a later one stays in registers.
  [[maybe_unused]] Hooks h{};
  if constexpr (requires { h.count_step(b); }) h.count_step(b);
  const StepAction action = sys.begin_step(state);
  if constexpr (requires { h.step_begun(b, action); }) h.step_begun(b, action);
  int32_t cycles = 0;
  if (action != StepAction::Idle) {
    const bool run = action == StepAction::Run;
    bool execute = true;
    if constexpr (requires { h.before_instruction(b); }) {
      if (run) {
        if constexpr (requires { bool(h.before_instruction(b)); })
          execute = h.before_instruction(b);
        else
          h.before_instruction(b);
      }
    }
    if (execute) {
      TraceEntry* entry;
      if constexpr (requires { h.open_trace(b, sys, run); })
        entry = &h.open_trace(b, sys, run);
      else
        entry = &sys.next_trace_entry(board_pc(b));
      if constexpr (requires { h.run_instruction(b); })
        cycles = h.run_instruction(b);
      else
        cycles = b.step_cpu(b);
      bool count = true;
      if constexpr (requires { Hooks::count_single_step_cycles; })
        count = run || Hooks::count_single_step_cycles;
      if (count) sys.cycle_total += static_cast<uint32_t>(cycles);
      if constexpr (requires { h.after_instruction(b, *entry, cycles, run); })
        h.after_instruction(b, *entry, cycles, run);
      if (!run) {
        if constexpr (requires { h.finish_single_step(b, sys); })
          h.finish_single_step(b, sys);
        else
          sys.end_single_step();
      } else if (sys.run_state.load() != run_states::kReadWatchHit) {
        if constexpr (requires { h.serve_interrupts(b); }) h.serve_interrupts(b);
        sys.check_breakpoint(board_pc(b));
      }
    }
  }
  if constexpr (requires { h.step_ended(b); }) h.step_ended(b);
  return cycles;
}
