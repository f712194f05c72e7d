// The dispatch table built from the opcode table's rows, and step_cpu. A board's .cpp includes
// this header to instantiate the handlers for its own final class.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <type_traits>
#include <utility>
#include <vector>

#include "cpu/m68000/mc68000_table.h"
#include "cpu/shared_step.h"

namespace m68k {

template <class Cpu>
std::vector<OpcodeRow<Cpu>> opcode_rows() {
  return OpcodeTable<Cpu>().handlers;
}

template <class Cpu>
using DispatchTable = std::array<int32_t (*)(Cpu&, uint32_t), 65536>;

template <class Cpu>
void fill_dispatch_table(DispatchTable<Cpu>& table) {
  auto rows = opcode_rows<Cpu>();
  std::sort(rows.begin(), rows.end(), [](const OpcodeRow<Cpu>& a, const OpcodeRow<Cpu>& b) {
    if (a.bits() != b.bits()) return a.bits() < b.bits();
    if (a.mask != b.mask) return a.mask < b.mask;
    return a.match < b.match;
  });
  table.fill(&op_illegal<Cpu>);
  for (const auto& r : rows) {
    const uint16_t free_bits = static_cast<uint16_t>(~r.mask);
    // Walk every subset of the free bits.
    uint32_t sub = 0;
    do {
      table[r.match | sub] = r.handler;
      sub = (sub - free_bits) & free_bits;
    } while (sub != 0);
  }
}

// One table per core type, built before main: the step reads it without a guard. A core must
// not be stepped from another static initialiser.
template <class Cpu>
struct Dispatch {
  Dispatch() { fill_dispatch_table(table); }
  DispatchTable<Cpu> table;
};
template <class Cpu>
inline const Dispatch<Cpu> dispatch;

template <class Cpu>
const DispatchTable<Cpu>& dispatch_table() {
  return dispatch<Cpu>.table;
}

// Fetches and runs the instruction at PC; returns its cycles.
template <class Cpu>
[[gnu::always_inline]] inline int32_t next_instruction(Cpu& c) {
  const uint32_t op = opcode(c);
  return dispatch<Cpu>.table[op](c, op);
}

}  // namespace m68k

template <class Bus>
int32_t mc68000::step_cpu(Bus& c) {
  static_assert(std::is_base_of_v<mc68000, Bus>);
  if constexpr (kTakesSharedStep<mc68000, Bus>) {
    return step_cpu<mc68000>(c);
  } else {
    if (c.pending()) [[unlikely]]
      return c.step_pending(c);
    return m68k::next_instruction(c);
  }
}

// The step of a stopped core, or of one with exception entries to count.
template <class Bus>
[[gnu::noinline]] int32_t mc68000::step_pending(Bus& c) {
  const int32_t carried = c.carried_cycles;
  c.carried_cycles = 0;
  if (c.stopped) return carried + 12;
  return carried + m68k::next_instruction(c);
}

// Instantiated in mc68000.cpp for the plain execute; a file that only looks at the plain core's
// table does not compile every handler again.
extern template int32_t mc68000::step_cpu<mc68000>(mc68000&);
extern template int32_t mc68000::step_pending<mc68000>(mc68000&);
extern template std::vector<m68k::OpcodeRow<mc68000>> m68k::opcode_rows<mc68000>();
extern template const m68k::Dispatch<mc68000> m68k::dispatch<mc68000>;
