// The one board step every board runs: the park check, the run state, the trace entry, one
// instruction and its cycles, the single-step end or the breakpoint test. A board adds its own
// work through the hooks below, each optional and public (the step cannot see a private one
// and would skip it), and is instantiated over its final class so that the hooks and its bus
// calls inline (boards mark their hooks always_inline: this is the hottest loop there is).
//
//   count_step()                    its step counter (not while parked)
//   step_begun(StepAction)          after the run-state handling, in every unparked state
//   before_instruction() -> [bool]  run state 0 only; false: no instruction in this step
//   open_trace(sys, run) -> entry   default: a new entry at the board's PC
//   run_instruction() -> cycles     default: the CPU's step_cpu
//   after_instruction(entry, cycles, run)
//   serve_interrupts()              state 0, unless a read watchpoint has just hit
//   finish_single_step(sys)         default: TSystem::end_single_step
//   step_ended()                    last, in every unparked state
//   count_single_step_cycles        false: a single step leaves the cycle total alone
#pragma once

#include <cstdint>

#include "machine/tsystem.h"

template <class Board>
uint32_t board_pc(const Board& b) {
  if constexpr (requires { b.pc; })
    return static_cast<uint32_t>(b.pc);
  else
    return static_cast<uint32_t>(b.PC);
}

template <class Board>
int32_t run_board_step(TSystem& sys, Board& b) {
  // A parked board stands still: no step count, no device, no sound refill, so that what
  // the main thread reads meanwhile is one consistent machine.
  // Read once for both: the step counts as one look at the run state.
  const uint8_t state = sys.run_state;
  if (sys.hold_if_parked(state)) return 0;
  if constexpr (requires { b.count_step(); }) b.count_step();
  const StepAction action = sys.begin_step(state);
  if constexpr (requires { b.step_begun(action); }) b.step_begun(action);
  int32_t cycles = 0;
  if (action != StepAction::Idle) {
    const bool run = action == StepAction::Run;
    bool execute = true;
    if constexpr (requires { b.before_instruction(); }) {
      if (run) {
        if constexpr (requires { bool(b.before_instruction()); })
          execute = b.before_instruction();
        else
          b.before_instruction();
      }
    }
    if (execute) {
      TraceEntry* entry;
      if constexpr (requires { b.open_trace(sys, run); })
        entry = &b.open_trace(sys, run);
      else
        entry = &sys.next_trace_entry(board_pc(b));
      if constexpr (requires { b.run_instruction(); })
        cycles = b.run_instruction();
      else
        cycles = b.step_cpu(b);
      bool count = true;
      if constexpr (requires { Board::count_single_step_cycles; })
        count = run || Board::count_single_step_cycles;
      if (count) sys.cycle_total += static_cast<uint32_t>(cycles);
      if constexpr (requires { b.after_instruction(*entry, cycles, run); })
        b.after_instruction(*entry, cycles, run);
      if (!run) {
        if constexpr (requires { b.finish_single_step(sys); })
          b.finish_single_step(sys);
        else
          sys.end_single_step();
      } else if (sys.run_state.load() != run_states::kReadWatchHit) {
        if constexpr (requires { b.serve_interrupts(); }) b.serve_interrupts();
        sys.check_breakpoint(board_pc(b));
      }
    }
  }
  if constexpr (requires { b.step_ended(); }) b.step_ended();
  return cycles;
}
