// Memory and operand access for the mc68000 handlers, bound statically to the core's type.
#pragma once

#include <type_traits>

#include "cpu/m68000/mc68000.h"

namespace m68k {

template <class Cpu>
constexpr bool is_base = std::is_same_v<Cpu, mc68000>;

// True when `Cpu` (or a class between it and mc68000) overrides the named access operation.
template <class F>
using base_member = F mc68000::*;
#define M68K_OVERRIDES(Cpu, name, ...) \
  (!std::is_same_v<decltype(&Cpu::name), base_member<__VA_ARGS__>>)

template <class Cpu>
inline uint32_t rd8(Cpu& c, uint32_t a) {
  if constexpr (is_base<Cpu> || M68K_OVERRIDES(Cpu, data_read8, uint32_t(uint32_t)))
    return c.data_read8(a);
  else {
    c.data_space();
    return c.Cpu::read8(a, 0);
  }
}
template <class Cpu>
inline uint32_t rd16(Cpu& c, uint32_t a) {
  if constexpr (is_base<Cpu> || M68K_OVERRIDES(Cpu, data_read16, uint32_t(uint32_t)))
    return c.data_read16(a);
  else {
    c.data_space();
    return c.Cpu::read16(a, 0);
  }
}
template <class Cpu>
inline uint32_t rd32(Cpu& c, uint32_t a) {
  if constexpr (is_base<Cpu> || M68K_OVERRIDES(Cpu, data_read32, uint32_t(uint32_t)))
    return c.data_read32(a);
  else {
    c.data_space();
    return c.Cpu::read32(a, 0);
  }
}
template <class Cpu>
inline void wr8(Cpu& c, uint32_t a, uint32_t v) {
  if constexpr (is_base<Cpu> || M68K_OVERRIDES(Cpu, data_write8, void(uint32_t, uint32_t)))
    c.data_write8(a, v);
  else {
    c.data_space();
    c.Cpu::write8(a, v, 0);
  }
}
template <class Cpu>
inline void wr16(Cpu& c, uint32_t a, uint32_t v) {
  if constexpr (is_base<Cpu> || M68K_OVERRIDES(Cpu, data_write16, void(uint32_t, uint32_t)))
    c.data_write16(a, v);
  else {
    c.data_space();
    c.Cpu::write16(a, v, 0);
  }
}
template <class Cpu>
inline void wr32(Cpu& c, uint32_t a, uint32_t v) {
  if constexpr (is_base<Cpu> || M68K_OVERRIDES(Cpu, data_write32, void(uint32_t, uint32_t)))
    c.data_write32(a, v);
  else {
    c.data_space();
    c.Cpu::write32(a, v, 0);
  }
}
template <class Cpu>
inline uint32_t imm8(Cpu& c) {
  if constexpr (is_base<Cpu> || M68K_OVERRIDES(Cpu, fetch_imm8, uint32_t()))
    return c.fetch_imm8();
  else {
    c.program_space();
    c.PC += 2;
    return c.Cpu::fetch8(c.PC - 1, 0);
  }
}
template <class Cpu>
inline uint32_t imm16(Cpu& c) {
  if constexpr (is_base<Cpu> || M68K_OVERRIDES(Cpu, fetch_imm16, uint32_t()))
    return c.fetch_imm16();
  else {
    c.program_space();
    uint32_t v = c.Cpu::fetch16(c.PC, 0);
    c.PC += 2;
    return v;
  }
}
template <class Cpu>
inline uint32_t imm32(Cpu& c) {
  if constexpr (is_base<Cpu> || M68K_OVERRIDES(Cpu, fetch_imm32, uint32_t()))
    return c.fetch_imm32();
  else {
    c.program_space();
    uint32_t v = c.Cpu::fetch32(c.PC, 0);
    c.PC += 4;
    return v;
  }
}
template <class Cpu>
inline uint32_t opcode(Cpu& c) {
  if constexpr (is_base<Cpu> || M68K_OVERRIDES(Cpu, next_opcode, uint32_t()))
    return c.next_opcode();
  else {
    uint32_t v = c.Cpu::fetch_opcode(c.PC, 0);
    c.PC += 2;
    return v;
  }
}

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
