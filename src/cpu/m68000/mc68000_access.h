// Memory and operand access for the mc68000 handlers, bound statically to the core's type.
#pragma once

#include <type_traits>

#include "cpu/m68000/mc68000.h"

namespace m68k {

// True for the plain mc68000 alone, not for classes derived from it. Its bus operations are pure
// virtual, so the accessors below must go through the virtual access operations in that case.
template <class Cpu>
constexpr bool is_base = std::is_same_v<Cpu, mc68000>;

// True when `Cpu` (or a class between it and mc68000) overrides the named access operation.
template <class F>
using base_member = F mc68000::*;
// The type of &Cpu::name names the class that declares the member. An inherited, unchanged
// operation therefore has type F mc68000::*, and an override anywhere below mc68000 gives a
// different type. The signature comes last and variadic because its own commas would otherwise
// split it into several macro arguments.
#define M68K_OVERRIDES(Cpu, name, ...) \
  (!std::is_same_v<decltype(&Cpu::name), base_member<__VA_ARGS__>>)

// Each access goes to the class's own override when it has one, else straight to the bus
// operation, setting the function code the default would set where the board reads it.
#define M68K_DATA_READ(fn, access, bus)                                              \
  template <class Cpu>                                                               \
  inline uint32_t fn(Cpu& c, uint32_t a) {                                           \
    if constexpr (is_base<Cpu> || M68K_OVERRIDES(Cpu, access, uint32_t(uint32_t))) { \
      return c.access(a);                                                            \
    } else {                                                                         \
      if constexpr (Cpu::kBusReadsFunctionCode) c.data_space();                      \
      return c.Cpu::bus(a, 0);                                                       \
    }                                                                                \
  }
// The qualified call c.Cpu::bus bypasses virtual dispatch, so Cpu has to be the object's real
// class: an override in a class derived from Cpu would be skipped.
#define M68K_DATA_WRITE(fn, access, bus)                                                   \
  template <class Cpu>                                                                     \
  inline void fn(Cpu& c, uint32_t a, uint32_t v) {                                         \
    if constexpr (is_base<Cpu> || M68K_OVERRIDES(Cpu, access, void(uint32_t, uint32_t))) { \
      c.access(a, v);                                                                      \
    } else {                                                                               \
      if constexpr (Cpu::kBusReadsFunctionCode) c.data_space();                            \
      c.Cpu::bus(a, v, 0);                                                                 \
    }                                                                                      \
  }
// The rd and wr functions take the core and an address, and leave out the chip select, which is
// passed as 0 on the direct path.
M68K_DATA_READ(rd8, data_read8, read8)
M68K_DATA_READ(rd16, data_read16, read16)
M68K_DATA_READ(rd32, data_read32, read32)
M68K_DATA_WRITE(wr8, data_write8, write8)
M68K_DATA_WRITE(wr16, data_write16, write16)
M68K_DATA_WRITE(wr32, data_write32, write32)
#undef M68K_DATA_READ
#undef M68K_DATA_WRITE

template <class Cpu>
inline uint32_t imm8(Cpu& c) {
  if constexpr (is_base<Cpu> || M68K_OVERRIDES(Cpu, fetch_imm8, uint32_t()))
    return c.fetch_imm8();
  else {
    if constexpr (Cpu::kBusReadsFunctionCode) c.program_space();
    // A byte immediate takes up a whole word of the instruction stream, with the value in its low
    // byte. With PC at 0x1000 the byte is read from 0x1001 and PC ends at 0x1002.
    c.PC += 2;
    return c.Cpu::fetch8(c.PC - 1, 0);
  }
}
// PC moves on after the fetch, so the bus operation still sees the operand's own address in PC.
// The step is the operand's size in bytes.
#define M68K_IMMEDIATE(fn, access, bus, step)                                \
  template <class Cpu>                                                       \
  inline uint32_t fn(Cpu& c) {                                               \
    if constexpr (is_base<Cpu> || M68K_OVERRIDES(Cpu, access, uint32_t())) { \
      return c.access();                                                     \
    } else {                                                                 \
      if constexpr (Cpu::kBusReadsFunctionCode) c.program_space();           \
      const uint32_t v = c.Cpu::bus(c.PC, 0);                                \
      c.PC += step;                                                          \
      return v;                                                              \
    }                                                                        \
  }
M68K_IMMEDIATE(imm16, fetch_imm16, fetch16, 2)
M68K_IMMEDIATE(imm32, fetch_imm32, fetch32, 4)
#undef M68K_IMMEDIATE

template <class Cpu>
inline uint32_t opcode(Cpu& c) {
  if constexpr (is_base<Cpu> || M68K_OVERRIDES(Cpu, next_opcode, uint32_t()))
    return c.next_opcode();
  else {
    // function_code is left as it was, just as mc68000::next_opcode leaves it. After this PC is 2
    // past the instruction's start, which take_exception_at_start relies on.
    uint32_t v = c.Cpu::fetch_opcode(c.PC, 0);
    c.PC += 2;
    return v;
  }
}

// Sz is the operand size in bytes: 1, 2 or 4. Any value other than 1 and 2 falls through to the
// long access.
template <int Sz>
inline uint32_t mem_read(auto& c, uint32_t a) {
  if constexpr (Sz == 1)
    return rd8(c, a);
  else if constexpr (Sz == 2)
    return rd16(c, a);
  else
    return rd32(c, a);
}
template <int Sz>
inline void mem_write(auto& c, uint32_t a, uint32_t v) {
  if constexpr (Sz == 1)
    wr8(c, a, v);
  else if constexpr (Sz == 2)
    wr16(c, a, v);
  else
    wr32(c, a, v);
}
// Reading an immediate advances PC, so handlers must call this in the order in which the words
// follow the opcode.
template <int Sz>
inline uint32_t imm(auto& c) {
  if constexpr (Sz == 1)
    return imm8(c);
  else if constexpr (Sz == 2)
    return imm16(c);
  else
    return imm32(c);
}

}  // namespace m68k
