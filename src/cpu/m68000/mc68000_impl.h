// The dispatch table built from the opcode table's rows, and step_cpu. A board's .cpp includes
// this header to instantiate the handlers for its own final class.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <memory>
#include <mutex>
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
using DispatchTable = std::array<void (*)(Cpu&), 65536>;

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

// Built once per core type, whichever thread gets there first.
template <class Cpu>
const DispatchTable<Cpu>& dispatch_table() {
  static std::once_flag once;
  static std::unique_ptr<DispatchTable<Cpu>> table;
  std::call_once(once, [] {
    table = std::make_unique<DispatchTable<Cpu>>();
    fill_dispatch_table(*table);
  });
  return *table;
}

}  // namespace m68k

template <class Bus>
int32_t mc68000::step_cpu(Bus& c) {
  static_assert(std::is_base_of_v<mc68000, Bus>);
  if constexpr (kTakesSharedStep<mc68000, Bus>) {
    return step_cpu<mc68000>(c);
  } else {
    static const auto& table = m68k::dispatch_table<Bus>();
    c.instruction_cycles = c.carried_cycles;
    c.carried_cycles = 0;
    if (c.stopped) {
      c.instruction_cycles += 12;
      return c.instruction_cycles;
    }
    c.executing = true;
    c.PPC = c.PC;
    c.IR = m68k::opcode(c);
    table[c.IR](c);
    c.executing = false;
    return c.instruction_cycles;
  }
}

// Instantiated in mc68000.cpp for the plain execute; a file that only looks at the plain core's
// table does not compile every handler again.
extern template int32_t mc68000::step_cpu<mc68000>(mc68000&);
extern template std::vector<m68k::OpcodeRow<mc68000>> m68k::opcode_rows<mc68000>();
extern template const m68k::DispatchTable<mc68000>& m68k::dispatch_table<mc68000>();
