// Effective addresses, operand sizes and flag helpers shared by the mc68000 handlers.
#pragma once

#include "cpu/m68000/mc68000_access.h"

namespace m68k {

// Addressing modes as the handlers are specialised. PI7 and PD7 are the byte forms through A7,
// which step by 2.
enum Mode : int { Dn, An, AI, PI, PD, DI, IX, AW, AL, PCDI, PCIX, IMM, PI7, PD7, kModeCount };

constexpr uint32_t bit(int m) {
  return 1u << m;
}
constexpr uint32_t kAll = bit(Dn) | bit(An) | bit(AI) | bit(PI) | bit(PD) | bit(DI) | bit(IX) |
                          bit(AW) | bit(AL) | bit(PCDI) | bit(PCIX) | bit(IMM);
constexpr uint32_t kData = kAll & ~bit(An);
constexpr uint32_t kDataB = kData | bit(PI7) | bit(PD7);
constexpr uint32_t kMemAlt = bit(AI) | bit(PI) | bit(PD) | bit(DI) | bit(IX) | bit(AW) | bit(AL);
constexpr uint32_t kMemAltB = kMemAlt | bit(PI7) | bit(PD7);
constexpr uint32_t kDataAlt = kMemAlt | bit(Dn);
constexpr uint32_t kDataAltB = kMemAltB | bit(Dn);
constexpr uint32_t kCtlAlt = bit(AI) | bit(DI) | bit(IX) | bit(AW) | bit(AL);
constexpr uint32_t kControl = kCtlAlt | bit(PCDI) | bit(PCIX);

constexpr bool fixed_reg(int m) {
  return m >= AW;
}
constexpr int mode_field(int m) {
  return m <= IX ? m : m == PI7 ? 3 : m == PD7 ? 4 : 7;
}
constexpr int reg_field(int m) {
  switch (m) {
    case AW:
      return 0;
    case AL:
      return 1;
    case PCDI:
      return 2;
    case PCIX:
      return 3;
    case IMM:
      return 4;
    case PI7:
    case PD7:
      return 7;
    default:
      return 0;
  }
}
// The six-bit mode/register field of a specialised mode (register 0 where it is free).
constexpr uint16_t ea_bits(int m) {
  return static_cast<uint16_t>(mode_field(m) << 3 | reg_field(m));
}
constexpr uint16_t ea_mask(int m) {
  return fixed_reg(m) ? 0x3F : 0x38;
}

// Published 68000 effective-address times; Sz is the operand size in bytes.
constexpr int ea_time(int m, int sz) {
  const bool l = sz == 4;
  switch (m) {
    case AI:
    case PI:
    case PI7:
      return l ? 8 : 4;
    case PD:
    case PD7:
      return l ? 10 : 6;
    case DI:
    case AW:
    case PCDI:
      return l ? 12 : 8;
    case IX:
    case PCIX:
      return l ? 14 : 10;
    case AL:
      return l ? 16 : 12;
    case IMM:
      return l ? 8 : 4;
    default:
      return 0;
  }
}

template <int Sz>
constexpr uint32_t kMask = Sz == 1   ? 0xFFu
                           : Sz == 2 ? 0xFFFFu
                                     : 0xFFFFFFFFu;
template <int Sz>
constexpr uint32_t kMsb = Sz == 1   ? 0x80u
                          : Sz == 2 ? 0x8000u
                                    : 0x80000000u;

constexpr uint32_t sext8(uint32_t v) {
  return static_cast<uint32_t>(static_cast<int8_t>(v));
}
constexpr uint32_t sext16(uint32_t v) {
  return static_cast<uint32_t>(static_cast<int16_t>(v));
}
template <int Sz>
constexpr uint32_t sext(uint32_t v) {
  if constexpr (Sz == 1)
    return sext8(v);
  else if constexpr (Sz == 2)
    return sext16(v);
  else
    return v;
}

// N is set when bit 31 of its word is: a result moved to the top of the word, as a long one is.
template <int Sz>
constexpr uint32_t n_word(uint32_t r) {
  return r << (32 - 8 * Sz);
}
constexpr uint32_t kNSet = 0x80000000u;
constexpr bool n_set(const mc68000& c) {
  return static_cast<int32_t>(c.N) < 0;
}

template <int Sz>
inline void set_low(uint32_t& r, uint32_t v) {
  r = (r & ~kMask<Sz>) | (v & kMask<Sz>);
}

// Register fields of the opcode.
constexpr unsigned ry(uint32_t ir) {
  return ir & 7;
}
constexpr unsigned rx(uint32_t ir) {
  return (ir >> 9) & 7;
}
// The count in bits 9-11 of ADDQ, SUBQ and the immediate shifts, 0 meaning 8. Adding 7 to the
// field before the shift lets one instruction copy and add.
constexpr unsigned quick_count(uint32_t ir) {
  return (((ir + 0xE00) >> 9) & 7) + 1;
}

// The register an extension word names in its bits 15-12 (index registers, MOVEC, MOVES,
// CHK2, CAS2): bit 15 picks the address registers.
inline uint32_t& ext_register(mc68000& c, uint32_t ext) {
  return c.R[(ext >> 12) & 15];
}

// Indexed address from base and the first extension word; brief and full formats.
template <class Cpu>
inline uint32_t ea_index(Cpu& c, uint32_t base, uint32_t ext) {
  uint32_t idx = ext_register(c, ext);
  if (!(ext & 0x800)) idx = sext16(idx);
  // The brief format first; the 68000 takes every extension word as one, without a scale.
  const bool full_formats = c.cpu_type & 0xC;
  idx <<= full_formats ? (ext >> 9) & 3 : 0;
  if (!(ext & 0x100) || !full_formats) [[likely]]
    return base + idx + sext8(ext);
  if (ext & 0x40) idx = 0;
  if (ext & 0x80) base = 0;
  switch ((ext >> 4) & 3) {
    case 2:
      base += sext16(imm16(c));
      break;
    case 3:
      base += imm32(c);
      break;
    default:
      break;
  }
  if ((ext & 7) == 0) return base + idx;
  uint32_t outer = 0;
  switch (ext & 3) {
    case 2:
      outer = sext16(imm16(c));
      break;
    case 3:
      outer = imm32(c);
      break;
    default:
      break;
  }
  if (ext & 4) return rd32(c, base) + idx + outer;
  return rd32(c, base + idx) + outer;
}

template <class Cpu>
inline uint32_t ea_indexed(Cpu& c, unsigned r) {
  return ea_index(c, c.A[r], imm16(c));
}
template <class Cpu>
inline uint32_t ea_pc_indexed(Cpu& c) {
  const uint32_t p = c.PC;
  const uint32_t ext = rd16(c, p);
  c.PC = p + 2;
  return ea_index(c, p, ext);
}

// Address of a memory operand, with its register step applied.
template <int M, int Sz, class Cpu>
inline uint32_t ea_addr(Cpu& c, unsigned r) {
  if constexpr (M == AI) {
    return c.A[r];
  } else if constexpr (M == PI || M == PI7) {
    const uint32_t a = c.A[r];
    c.A[r] = a + (M == PI7 && Sz == 1 ? 2 : Sz);
    return a;
  } else if constexpr (M == PD || M == PD7) {
    c.A[r] -= (M == PD7 && Sz == 1 ? 2 : Sz);
    return c.A[r];
  } else if constexpr (M == DI) {
    return c.A[r] + sext16(imm16(c));
  } else if constexpr (M == IX) {
    return ea_indexed(c, r);
  } else if constexpr (M == AW) {
    return sext16(imm16(c));
  } else if constexpr (M == AL) {
    return imm32(c);
  } else if constexpr (M == PCDI) {
    const uint32_t p = c.PC;
    const uint32_t d = rd16(c, p);
    c.PC = p + 2;
    return p + sext16(d);
  } else {
    static_assert(M == PCIX, "not a memory mode");
    return ea_pc_indexed(c);
  }
}

template <int M, int Sz, class Cpu>
inline uint32_t ea_read(Cpu& c, unsigned r) {
  if constexpr (M == Dn)
    return c.D[r] & kMask<Sz>;
  else if constexpr (M == An)
    return c.A[r] & kMask<Sz>;
  else if constexpr (M == IMM)
    return imm<Sz>(c);
  else
    return mem_read<Sz>(c, ea_addr<M, Sz>(c, r));
}

// Read-modify-write of an operand: the address is formed once.
template <int M, int Sz, class Cpu, class F>
inline void ea_modify(Cpu& c, unsigned r, F f) {
  if constexpr (M == Dn) {
    set_low<Sz>(c.D[r], f(c.D[r] & kMask<Sz>));
  } else {
    const uint32_t a = ea_addr<M, Sz>(c, r);
    mem_write<Sz>(c, a, f(mem_read<Sz>(c, a)));
  }
}

template <int M, int Sz, class Cpu>
inline void ea_write(Cpu& c, unsigned r, uint32_t v) {
  if constexpr (M == Dn)
    set_low<Sz>(c.D[r], v);
  else
    mem_write<Sz>(c, ea_addr<M, Sz>(c, r), v);
}

template <int Sz>
inline void logic_flags(mc68000& c, uint32_t r) {
  c.N = n_word<Sz>(r);
  c.not_z = r & kMask<Sz>;
  c.V = c.C = 0;
}

enum AluOp { kAdd, kSub, kCmp, kAnd, kOr, kEor };

// a + b or a - b, with the host's carry and overflow of the operation (carry as all ones,
// overflow 0 or 1). On x86-64 one instruction gives both, and the overflow goes straight to the
// low byte of its word: every writer of V leaves the other three bytes zero.
template <bool Add>
inline uint32_t add_with_flags(uint32_t a, uint32_t b, uint32_t& carry, uint32_t& overflow) {
#if defined(__x86_64__) && defined(__GNUC__)
  uint8_t& o = *reinterpret_cast<uint8_t*>(&overflow);
  if constexpr (Add)
    asm("addl %[b], %[a]\n\tseto %[o]\n\tsbbl %[c], %[c]"
        : [a] "+r"(a), [o] "=m"(o), [c] "=r"(carry)
        : [b] "ri"(b)
        : "cc");
  else
    asm("subl %[b], %[a]\n\tseto %[o]\n\tsbbl %[c], %[c]"
        : [a] "+r"(a), [o] "=m"(o), [c] "=r"(carry)
        : [b] "ri"(b)
        : "cc");
  return a;
#else
  uint32_t r;
  int32_t signed_r;
  if constexpr (Add) {
    carry = __builtin_add_overflow(a, b, &r);
    overflow = __builtin_add_overflow(static_cast<int32_t>(a), static_cast<int32_t>(b), &signed_r);
  } else {
    carry = __builtin_sub_overflow(a, b, &r);
    overflow = __builtin_sub_overflow(static_cast<int32_t>(a), static_cast<int32_t>(b), &signed_r);
  }
  return r;
#endif
}

template <int Op, int Sz>
inline uint32_t alu(mc68000& c, uint32_t d, uint32_t s) {
  constexpr uint32_t m = kMask<Sz>;
  uint32_t r;
  if constexpr (Op == kAdd || Op == kSub || Op == kCmp) {
    // At the top of the word the host's carry and overflow are the operation's, for any size.
    constexpr int shift = 32 - 8 * Sz;
    uint32_t carry;
    const uint32_t top = add_with_flags<Op == kAdd>(d << shift, s << shift, carry, c.V);
    r = top >> shift;
    c.C = carry;
    if constexpr (Op != kCmp) c.X = carry;
    c.N = top;
  } else {
    r = Op == kAnd ? (d & s) : Op == kOr ? (d | s) : (d ^ s);
    r &= m;
    c.V = c.C = 0;
    c.N = n_word<Sz>(r);
  }
  c.not_z = r;
  return r;
}

// N = V, with V as the 0 or 1 that every writer leaves in it.
constexpr bool n_equals_v(const mc68000& c) {
  return c.N >> 31 == c.V;
}

template <int Cond>
inline bool cond(const mc68000& c) {
  switch (Cond) {
    case 0:
      return true;
    case 1:
      return false;
    case 2:
      return !c.C && c.not_z;
    case 3:
      return c.C || !c.not_z;
    case 4:
      return !c.C;
    case 5:
      return c.C;
    case 6:
      return c.not_z;
    case 7:
      return !c.not_z;
    case 8:
      return !c.V;
    case 9:
      return c.V;
    case 10:
      return !n_set(c);
    case 11:
      return n_set(c);
    case 12:
      return n_equals_v(c);
    case 13:
      return !n_equals_v(c);
    case 14:
      return c.not_z && n_equals_v(c);
    default:
      return !c.not_z || !n_equals_v(c);
  }
}

template <class Cpu>
inline void push32(Cpu& c, uint32_t v) {
  c.A[7] -= 4;
  wr32(c, c.A[7], v);
}
template <class Cpu>
inline uint32_t pop32(Cpu& c) {
  const uint32_t v = rd32(c, c.A[7]);
  c.A[7] += 4;
  return v;
}
template <class Cpu>
inline uint32_t pop16(Cpu& c) {
  const uint32_t v = rd16(c, c.A[7]);
  c.A[7] += 2;
  return v;
}

}  // namespace m68k
