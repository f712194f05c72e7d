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
//   one_cpu_step_call                    present: the CPU's step is called from one place, so
//                                        that a big one (the 68000's) still inlines
#pragma once

#include <concepts>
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

// A hook the board declares must be one the step can call: with a wrong signature it would
// otherwise be skipped without a word.
template <class Board, class Hooks>
constexpr void check_step_hooks() {
  using Entry = TraceEntry&;
  if constexpr (requires { &Hooks::count_step; })
    static_assert(
        requires(Hooks h, Board & b) { h.count_step(b); },
        "StepHooks::count_step must take (Board&)");
  if constexpr (requires { &Hooks::step_begun; })
    static_assert(
        requires(Hooks h, Board & b, StepAction a) { h.step_begun(b, a); },
        "StepHooks::step_begun must take (Board&, StepAction)");
  if constexpr (requires { &Hooks::before_instruction; })
    static_assert(
        requires(Hooks h, Board & b) { h.before_instruction(b); },
        "StepHooks::before_instruction must take (Board&)");
  if constexpr (requires { &Hooks::open_trace; })
    static_assert(
        requires(Hooks h, Board & b, TSystem & sys, bool run) {
          { h.open_trace(b, sys, run) } -> std::same_as<Entry>;
        },
        "StepHooks::open_trace must take (Board&, TSystem&, bool) and return TraceEntry&");
  if constexpr (requires { &Hooks::run_instruction; })
    static_assert(
        requires(Hooks h, Board & b) {
          { h.run_instruction(b) } -> std::convertible_to<int32_t>;
        },
        "StepHooks::run_instruction must take (Board&) and return the cycles");
  if constexpr (requires { &Hooks::after_instruction; })
    static_assert(
        requires(Hooks h, Board & b, Entry e, int32_t cycles, bool run) {
          h.after_instruction(b, e, cycles, run);
        },
        "StepHooks::after_instruction must take (Board&, TraceEntry&, int32_t cycles, bool run)");
  if constexpr (requires { &Hooks::serve_interrupts; })
    static_assert(
        requires(Hooks h, Board & b) { h.serve_interrupts(b); },
        "StepHooks::serve_interrupts must take (Board&)");
  if constexpr (requires { &Hooks::finish_single_step; })
    static_assert(
        requires(Hooks h, Board & b, TSystem & sys) { h.finish_single_step(b, sys); },
        "StepHooks::finish_single_step must take (Board&, TSystem&)");
  if constexpr (requires { &Hooks::step_ended; })
    static_assert(
        requires(Hooks h, Board & b) { h.step_ended(b); },
        "StepHooks::step_ended must take (Board&)");
  if constexpr (requires { &Hooks::count_single_step_cycles; })
    static_assert(
        requires { bool(Hooks::count_single_step_cycles); },
        "StepHooks::count_single_step_cycles must be a static bool");
}

// A single step's instruction, kept out of line and cold.
template <class Instruction>
[[gnu::noinline, gnu::cold]] int32_t single_step_instruction(const Instruction& instruction) {
  return instruction();
}

// What follows the instruction. kRun 1 or 0 writes it apart for a run and a single step, so
// that the hooks' tests of `run` fold away; -1 tests `run` as it comes.
template <int kRun, class Board, class Hooks>
[[gnu::always_inline]] inline void finish_board_instruction(TSystem& sys, Board& b, Hooks& h,
                                                            TraceEntry& entry, int32_t cycles,
                                                            bool run) {
  if constexpr (kRun >= 0) run = kRun == 1;
  bool count = true;
  if constexpr (requires { Hooks::count_single_step_cycles; })
    count = run || Hooks::count_single_step_cycles;
  if (count) sys.cycle_total += static_cast<uint32_t>(cycles);
  if constexpr (requires { h.after_instruction(b, entry, cycles, run); })
    h.after_instruction(b, entry, cycles, run);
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

// One instruction in a run (kRun) or a single step (kOneCall: `run` says which, for the boards
// whose CPU step must be called from one place only to inline). 0 when no instruction ran.
template <bool kRun, bool kOneCall, class Board, class Hooks>
[[gnu::always_inline]] inline int32_t run_board_instruction(TSystem& sys, Board& b, Hooks& h,
                                                            bool run) {
  if constexpr (!kOneCall) run = kRun;
  if constexpr (requires { h.before_instruction(b); }) {
    if (run) {
      if constexpr (requires { bool(h.before_instruction(b)); }) {
        if (!h.before_instruction(b)) return 0;
      } else {
        h.before_instruction(b);
      }
    }
  }
  TraceEntry* entry;
  if constexpr (requires { h.open_trace(b, sys, run); })
    entry = &h.open_trace(b, sys, run);
  else
    entry = &sys.next_trace_entry(board_pc(b));
  const auto instruction = [&] {
    if constexpr (requires { h.run_instruction(b); })
      return static_cast<int32_t>(h.run_instruction(b));
    else
      return static_cast<int32_t>(b.step_cpu(b));
  };
  int32_t cycles;
  if constexpr (kRun || kOneCall)
    cycles = instruction();
  else
    cycles = single_step_instruction(instruction);
  finish_board_instruction<kOneCall ? -1 : (kRun ? 1 : 0)>(sys, b, h, *entry, cycles, run);
  return cycles;
}

// Hooks: StepHooks of the board's class, or of the base that holds its state (the Z80 boards).
// Inlined into each board's execute(): a call more per step shows in the benches.
template <class Board, class Hooks = StepHooks<Board>>
[[gnu::always_inline]] inline int32_t run_board_step(TSystem& sys, Board& b) {
  check_step_hooks<Board, Hooks>();
  // A parked board stands still: no step count, no device, no sound refill, so that what
  // the main thread reads meanwhile is one consistent machine. One look at the run state
  // serves the park check and the step.
  const uint8_t state = sys.run_state;
  if (sys.hold_if_parked(state)) return 0;
  // This step's scratch: what one hook works out for a later one stays in registers.
  [[maybe_unused]] Hooks h{};
  if constexpr (requires { h.count_step(b); }) h.count_step(b);
  const StepAction action = sys.begin_step(state);
  if constexpr (requires { h.step_begun(b, action); }) h.step_begun(b, action);
  int32_t cycles = 0;
  if constexpr (requires { Hooks::one_cpu_step_call; }) {
    if (action != StepAction::Idle)
      cycles = run_board_instruction<true, true>(sys, b, h, action == StepAction::Run);
  } else if (action == StepAction::Run) {
    cycles = run_board_instruction<true, false>(sys, b, h, true);
  } else if (action != StepAction::Idle) {
    cycles = run_board_instruction<false, false>(sys, b, h, false);
  }
  if constexpr (requires { h.step_ended(b); }) h.step_ended(b);
  return cycles;
}
