// mc68000 handlers: add and subtract, logic, compare and bounds, decimal, multiply and divide.
#pragma once

#include "cpu/m68000/mc68000_ea.h"

namespace m68k {

// Enters vector 4 with the instruction's own address stacked, found as PC - 2. No extension bytes
// are passed on, so a handler has to call this before it reads any extension word; the gated
// handlers below test cpu_type first.
template <class Cpu>
int32_t op_illegal(Cpu& c, uint32_t) {
  return c.take_exception_at_start(4);
}

// cpu_type holds a single bit, and 0xC covers 4 and 8. True means that the selected model lacks
// the 68020 instruction: type 2 gives 2 & 0xC = 0 and is gated here, while gated_010 lets it
// through because 2 & 0xE is 2.
constexpr bool gated_020(const mc68000& c) {
  return (c.cpu_type & 0xC) == 0;
}
constexpr bool gated_010(const mc68000& c) {
  return (c.cpu_type & 0xE) == 0;
}

// ADD, SUB, AND, OR, CMP <ea>,Dn
template <class Cpu, int Op, int M, int Sz>
int32_t op_ea_dn(Cpu& c, uint32_t ir) {
  // The source is read in full before Dn is touched, so its extension words are consumed and any
  // address register step is done first.
  const uint32_t s = ea_read<M, Sz>(c, ry(ir));
  uint32_t& d = c.D[rx(ir)];
  const uint32_t r = alu<Op, Sz>(c, d & kMask<Sz>, s);
  // A compare drops the result and keeps the flags. Other operations replace the low Sz bytes of
  // Dn and leave the bytes above them alone.
  if constexpr (Op != kCmp) set_low<Sz>(d, r);
  constexpr bool cheap_src = M == Dn || M == IMM || (M == An && Op != kCmp);
  if constexpr (Sz != 4)
    return 4 + ea_time(M, Sz);
  else if constexpr (Op != kCmp && cheap_src)
    return 8 + ea_time(M, Sz);
  else
    return 6 + ea_time(M, Sz);
}

// ADD, SUB, AND, OR, EOR Dn,<ea>
template <class Cpu, int Op, int M, int Sz>
int32_t op_dn_ea(Cpu& c, uint32_t ir) {
  // The source is copied out before the destination changes, so EOR D0,D0 still sees the old value
  // on both sides.
  const uint32_t s = c.D[rx(ir)] & kMask<Sz>;
  ea_modify<M, Sz>(c, ry(ir), [&](uint32_t d) { return alu<Op, Sz>(c, d, s); });
  if constexpr (M == Dn)
    return Sz == 4 ? 8 : 4;
  else
    return (Sz == 4 ? 12 : 8) + ea_time(M, Sz);
}

// ADDA, SUBA, CMPA
template <class Cpu, int Op, int M, int Sz>
int32_t op_addr(Cpu& c, uint32_t ir) {
  // Word sources are sign-extended and the whole address register takes part: 0xFFFF adds as
  // 0xFFFFFFFF, which is -1. ADDA and SUBA write no flags. The register is used after the source
  // read, so ADDA.L (A0)+,A0 adds to the already incremented A0.
  const uint32_t s = sext<Sz>(ea_read<M, Sz>(c, ry(ir)));
  uint32_t& a = c.A[rx(ir)];
  if constexpr (Op == kAdd)
    a += s;
  else if constexpr (Op == kSub)
    a -= s;
  else
    alu<kCmp, 4>(c, a, s);
  if constexpr (Op == kCmp)
    return 6 + ea_time(M, Sz);
  else if constexpr (Sz == 2)
    return 8 + ea_time(M, Sz);
  else
    return (M == Dn || M == An || M == IMM ? 8 : 6) + ea_time(M, Sz);
}

// ADDI, SUBI, ANDI, ORI, EORI, CMPI
template <class Cpu, int Op, int M, int Sz>
int32_t op_imm(Cpu& c, uint32_t ir) {
  if constexpr (Op == kCmp && (M == PCDI || M == PCIX)) {
    if (gated_020(c)) return op_illegal(c, ir);
  }
  // The immediate comes before the destination's extension words in the instruction stream, so it
  // must be fetched before ea_read or ea_modify runs.
  const uint32_t s = imm<Sz>(c);
  if constexpr (Op == kCmp) {
    alu<kCmp, Sz>(c, ea_read<M, Sz>(c, ry(ir)), s);
    if constexpr (M == PCDI || M == PCIX)
      return 8;
    else if constexpr (M == Dn)
      return Sz == 4 ? 14 : 8;
    else
      return (Sz == 4 ? 12 : 8) + ea_time(M, Sz);
  } else {
    ea_modify<M, Sz>(c, ry(ir), [&](uint32_t d) { return alu<Op, Sz>(c, d, s); });
    if constexpr (M == Dn)
      return Sz != 4 ? 8 : Op == kAnd ? 14 : 16;
    else
      return (Sz == 4 ? 20 : 12) + ea_time(M, Sz);
  }
}

// ADDQ, SUBQ
template <class Cpu, int Op, int M, int Sz>
int32_t op_quick(Cpu& c, uint32_t ir) {
  const uint32_t q = quick_count(ir);
  // An address register destination changes in all 32 bits whatever Sz is, and leaves the flags
  // untouched.
  if constexpr (M == An) {
    uint32_t& a = c.A[ry(ir)];
    a = Op == kAdd ? a + q : a - q;
    return 8;
  } else {
    ea_modify<M, Sz>(c, ry(ir), [&](uint32_t d) { return alu<Op, Sz>(c, d, q); });
    if constexpr (M == Dn)
      return Sz == 4 ? 8 : 4;
    else
      return (Sz == 4 ? 12 : 8) + ea_time(M, Sz);
  }
}

// Both operands must arrive already masked to Sz. Carry and borrow are worked out from the top
// bits of d, s and r, and stay in C and X as a masked bit rather than as 1. Byte 0x7F + 0x00 with
// X set gives r = 0x80, V = 1 and C = 0.
template <int Op, int Sz>
inline uint32_t alu_x(mc68000& c, uint32_t d, uint32_t s) {
  constexpr uint32_t m = kMask<Sz>, h = kMsb<Sz>;
  const uint32_t x = c.X ? 1 : 0;
  uint32_t r;
  if constexpr (Op == kAdd) {
    r = (d + s + x) & m;
    c.V = ((s ^ r) & (d ^ r) & h) >> (8 * Sz - 1);
    c.X = c.C = ((s & d) | (~r & (s | d))) & h;
  } else {
    r = (d - s - x) & m;
    c.V = ((s ^ d) & (r ^ d) & h) >> (8 * Sz - 1);
    c.X = c.C = ((s & ~d) | (r & ~d) | (s & r)) & h;
  }
  c.N = n_word<Sz>(r);
  // Z can be cleared here but not set. A chain of ADDX or SUBX over a long number thus ends with Z
  // set only if it was set beforehand and every part came out zero.
  if (r) c.not_z = 1;
  return r;
}

// ADDX, SUBX; SrcA7/DstA7 mark the byte rows through A7.
template <class Cpu, int Op, int Sz, bool Mem, bool SrcA7, bool DstA7>
int32_t op_x(Cpu& c, uint32_t ir) {
  if constexpr (!Mem) {
    uint32_t& d = c.D[rx(ir)];
    set_low<Sz>(d, alu_x<Op, Sz>(c, d & kMask<Sz>, c.D[ry(ir)] & kMask<Sz>));
    return Sz == 4 ? 8 : 4;
  } else {
    // The source is decremented and read before the destination address is formed. When both
    // fields name the same register, the destination is therefore the operand just below the
    // source.
    const uint32_t s = mem_read<Sz>(c, ea_addr < SrcA7 ? PD7 : PD, Sz > (c, ry(ir)));
    const uint32_t a = ea_addr < DstA7 ? PD7 : PD, Sz > (c, rx(ir));
    mem_write<Sz>(c, a, alu_x<Op, Sz>(c, mem_read<Sz>(c, a), s));
    return Sz == 4 ? 30 : 18;
  }
}

enum UnaryOp { kNeg, kNegx, kNot, kClr };

template <class Cpu, int Op, int M, int Sz>
int32_t op_unary(Cpu& c, uint32_t ir) {
  constexpr uint32_t m = kMask<Sz>, h = kMsb<Sz>;
  if constexpr (Op == kClr) {
    // CLR writes without reading the operand first. Zero in not_z means that Z is set, and X keeps
    // its value.
    ea_write<M, Sz>(c, ry(ir), 0);
    c.N = c.not_z = c.V = c.C = 0;
  } else {
    ea_modify<M, Sz>(c, ry(ir), [&](uint32_t d) {
      uint32_t r;
      if constexpr (Op == kNeg) {
        r = (0 - d) & m;
        // Negation overflows for the most negative value alone: byte 0x80 negates to 0x80, so the
        // top bit is set in both d and r. Carry is set for any non-zero operand.
        c.V = (d & r & h) >> (8 * Sz - 1);
        c.X = c.C = r != 0;
        c.not_z = r;
      } else if constexpr (Op == kNegx) {
        r = (0 - d - (c.X ? 1 : 0)) & m;
        c.V = (d & r & h) >> (8 * Sz - 1);
        c.X = c.C = (d | r) & h;
        // As in alu_x, a zero result leaves Z as it was, so that NEGX can be chained over several
        // words.
        if (r) c.not_z = 1;
      } else {
        r = ~d & m;
        c.V = c.C = 0;
        c.not_z = r;
      }
      c.N = n_word<Sz>(r);
      return r;
    });
  }
  if constexpr (M == Dn)
    return Sz == 4 ? 6 : 4;
  else
    return (Sz == 4 ? 12 : 8) + ea_time(M, Sz);
}

// EXT.W (Sz 2), EXT.L (4), EXTB.L (1)
template <class Cpu, int Sz>
int32_t op_ext(Cpu& c, uint32_t ir) {
  if constexpr (Sz == 1) {
    if (gated_020(c)) return op_illegal(c, ir);
  }
  uint32_t& d = c.D[ry(ir)];
  if constexpr (Sz == 2) {
    // EXT.W keeps the upper half of the register: 0x12345680 becomes 0x1234FF80. The two long
    // forms replace all 32 bits.
    set_low<2>(d, sext8(d));
    logic_flags<2>(c, d);
  } else {
    d = Sz == 4 ? sext16(d) : sext8(d);
    logic_flags<4>(c, d);
  }
  return 4;
}

// ANDI, ORI, EORI to CCR (Sr false) and to SR.
template <class Cpu, int Op, bool Sr>
int32_t op_logic_sr(Cpu& c, uint32_t ir) {
  const uint32_t v = imm16(c);
  if constexpr (Sr) {
    // The privilege test follows the immediate fetch, so the 2 bytes already read are passed on to
    // get back to the instruction's address. Vector 8 is entered with the status register
    // unchanged.
    if (!c.S) return c.take_exception_at_start(8, 2);
    const uint32_t sr = c.get_sr();
    // set_sr may clear S, which swaps A7 for another stack pointer, and it drops the bits that the
    // selected model does not have.
    c.set_sr(Op == kAnd ? sr & v : Op == kOr ? sr | v : sr ^ v);
  } else {
    const uint32_t ccr = c.get_ccr();
    const uint32_t b = v & 0xFF;
    c.set_ccr(Op == kAnd ? ccr & b : Op == kOr ? ccr | b : ccr ^ b);
  }
  return 20;
}

// CMPM (Ay)+,(Ax)+
template <class Cpu, int Sz, bool SrcA7, bool DstA7>
int32_t op_cmpm(Cpu& c, uint32_t ir) {
  // The source is read and stepped first, so CMPM with the same register twice compares two
  // neighbouring operands. The A7 variants exist because a byte step through A7 is 2.
  const uint32_t s = mem_read<Sz>(c, ea_addr < SrcA7 ? PI7 : PI, Sz > (c, ry(ir)));
  const uint32_t d = mem_read<Sz>(c, ea_addr < DstA7 ? PI7 : PI, Sz > (c, rx(ir)));
  alu<kCmp, Sz>(c, d, s);
  return Sz == 4 ? 20 : 12;
}

template <class Cpu, int M, int Sz>
int32_t op_tst(Cpu& c, uint32_t ir) {
  // These operand modes exist for TST from the 68020 on. The others run on all models and skip the
  // test at compile time.
  constexpr bool gated = M == An || M == PCDI || M == PCIX || M == IMM;
  if constexpr (gated) {
    if (gated_020(c)) return op_illegal(c, ir);
  }
  const uint32_t v = ea_read<M, Sz>(c, ry(ir));
  logic_flags<Sz>(c, v);
  return gated ? 4 : 4 + ea_time(M, Sz);
}

template <class Cpu, int M, int Sz>
int32_t op_chk(Cpu& c, uint32_t ir) {
  if constexpr (Sz == 4) {
    if (gated_020(c)) return op_illegal(c, ir);
  }
  // Bound and value are both sign-extended to 32 bits, so the comparisons below are signed.
  const int32_t bound = static_cast<int32_t>(sext<Sz>(ea_read<M, Sz>(c, ry(ir))));
  const int32_t value = static_cast<int32_t>(sext<Sz>(c.D[rx(ir)]));
  if (value < 0) {
    // N is set before the exception entry because the entry stacks the status register. The
    // stacked PC is the one after the operand's extension words, so a return continues with the
    // next instruction.
    c.N = kNSet;
    return c.take_exception(6);
  }
  if (value > bound) {
    c.N = 0;
    return c.take_exception(6);
  }
  return (Sz == 4 ? 8 : 10) + ea_time(M, 2);
}

// CHK2 and CMP2
template <class Cpu, int M, int Sz>
int32_t op_chk2(Cpu& c, uint32_t ir) {
  if (gated_020(c)) return op_illegal(c, ir);
  // The extension word precedes the address words in the stream, so it is read before ea_addr.
  const uint32_t ext = imm16(c);
  const uint32_t a = ea_addr<M, Sz>(c, ry(ir));
  uint32_t lo = mem_read<Sz>(c, a);
  uint32_t hi = mem_read<Sz>(c, a + Sz);
  uint32_t v = ext_register(c, ext);
  // Bit 15 selects an address register, which is compared in all 32 bits against sign-extended
  // bounds. A data register is cut to Sz instead, to match bounds that were read without
  // extension.
  if (ext & 0x8000) {
    lo = sext<Sz>(lo);
    hi = sext<Sz>(hi);
  } else {
    v &= kMask<Sz>;
  }
  c.not_z = !(v == lo || v == hi);
  c.C = v < lo || v > hi;
  const int32_t cycles = 18 + ea_time(M, 2) + (Sz == 4 ? 4 : 0);
  // Bit 11 separates CHK2 from CMP2: both set the flags, but CHK2 also enters vector 6 when C is
  // set. The entry cycles are added to the instruction's own.
  if ((ext & 0x800) && c.C) return cycles + c.take_exception(6);
  return cycles;
}

template <class Cpu, int M, int Sz>
int32_t op_cas(Cpu& c, uint32_t ir) {
  if (gated_020(c)) return op_illegal(c, ir);
  const uint32_t ext = imm16(c);
  const uint32_t a = ea_addr<M, Sz>(c, ry(ir));
  const uint32_t v = mem_read<Sz>(c, a);
  uint32_t& dc = c.D[ext & 7];
  alu<kCmp, Sz>(c, v, dc & kMask<Sz>);
  // not_z is 0 when memory matched Dc. Then the register in bits 8-6 is stored; otherwise the
  // memory value goes into the low Sz bytes of Dc. The read and the write are two separate bus
  // accesses.
  if (!c.not_z)
    mem_write<Sz>(c, a, c.D[(ext >> 6) & 7]);
  else
    set_low<Sz>(dc, v);
  return 15 + ea_time(M, 2) + (Sz == 4 ? 4 : 0);
}

template <class Cpu, int Sz>
int32_t op_cas2(Cpu& c, uint32_t ir) {
  if (gated_020(c)) return op_illegal(c, ir);
  const uint32_t ext = imm32(c);
  const uint32_t w1 = ext >> 16, w2 = ext & 0xFFFF;
  const uint32_t a1 = ext_register(c, w1);
  const uint32_t a2 = ext_register(c, w2);
  // Both operands are read before either compare, so the failure path can load both compare
  // registers without touching the bus again.
  const uint32_t op1 = mem_read<Sz>(c, a1);
  const uint32_t op2 = mem_read<Sz>(c, a2);
  uint32_t& dc1 = c.D[w1 & 7];
  uint32_t& dc2 = c.D[w2 & 7];
  alu<kCmp, Sz>(c, op1, dc1 & kMask<Sz>);
  // The second compare runs only if the first one matched, so the flags left behind belong to the
  // pair that failed, or to the second pair on success. Memory gets both writes or neither.
  if (!c.not_z) alu<kCmp, Sz>(c, op2, dc2 & kMask<Sz>);
  if (!c.not_z) {
    mem_write<Sz>(c, a1, c.D[(w1 >> 6) & 7]);
    mem_write<Sz>(c, a2, c.D[(w2 >> 6) & 7]);
    return 22;
  }
  auto load = [](uint32_t& dc, uint32_t w, uint32_t v) {
    // A word goes sign-extended into the full register when bit 15 of its extension half is set,
    // and otherwise into the low half alone. If both halves name the same compare register, the
    // second load wins.
    if (Sz == 4 || (w & 0x8000))
      dc = sext<Sz>(v);
    else
      set_low<Sz>(dc, v);
  };
  load(dc1, w1, op1);
  load(dc2, w2, op2);
  return 25;
}

// ABCD, SBCD
template <bool Add>
inline uint32_t bcd(mc68000& c, uint32_t s, uint32_t d) {
  const uint32_t x = c.X ? 1 : 0;
  uint32_t r;
  if constexpr (Add) {
    uint32_t low = (s & 0x0F) + (d & 0x0F) + x;
    if (low > 9) low += 6;
    r = low + (s & 0xF0) + (d & 0xF0);
    c.X = c.C = r > 0x99;
    if (c.C) r += 0x60;
  } else {
    uint32_t low = (d & 0x0F) - (s & 0x0F) - x;
    if (low > 9) low -= 6;
    r = low + (d & 0xF0) - (s & 0xF0);
    // A borrow wraps the unsigned result to a huge value, so the same test against 0x99 catches
    // it. For 0x10 - 0x20 this sets C, and taking off 0x60 leaves 0x90.
    c.X = c.C = r > 0x99;
    if (c.C) r -= 0x60;
  }
  r &= 0xFF;
  c.N = n_word<1>(r);
  if (r) c.not_z = 1;
  return r;
}

template <class Cpu, bool Add, bool Mem, bool SrcA7, bool DstA7>
int32_t op_bcd(Cpu& c, uint32_t ir) {
  if constexpr (!Mem) {
    uint32_t& d = c.D[rx(ir)];
    set_low<1>(d, bcd<Add>(c, c.D[ry(ir)] & 0xFF, d & 0xFF));
    return 6;
  } else {
    const uint32_t s = rd8(c, ea_addr < SrcA7 ? PD7 : PD, 1 > (c, ry(ir)));
    const uint32_t a = ea_addr < DstA7 ? PD7 : PD, 1 > (c, rx(ir));
    wr8(c, a, bcd<Add>(c, s, rd8(c, a)));
    return 18;
  }
}

template <class Cpu, int M>
int32_t op_nbcd(Cpu& c, uint32_t ir) {
  auto apply = [&](uint32_t v, auto&& store) {
    // Subtracts from 0x9A, which is 100 in decimal digits with the low digit left at ten. 0x25
    // gives 0x75 directly; 0x20 gives 0x7A, whose low digit of ten is carried below to make 0x80.
    const uint32_t r = (0x9A - v - (c.X ? 1 : 0)) & 0xFF;
    // Reached for a zero operand with X clear. The result equals the operand, so nothing is stored
    // and Z stays as it was.
    if (r == 0x9A) {
      c.X = c.C = 0;
      return;
    }
    uint32_t out = r;
    if ((out & 0x0F) == 0x0A) out = ((out & 0xF0) + 0x10) & 0xFF;
    store(out);
    if (out) c.not_z = 1;
    c.X = c.C = 1;
  };
  if constexpr (M == Dn) {
    uint32_t& d = c.D[ry(ir)];
    apply(d & 0xFF, [&](uint32_t v) { set_low<1>(d, v); });
    return 6;
  } else {
    const uint32_t a = ea_addr<M, 1>(c, ry(ir));
    apply(rd8(c, a), [&](uint32_t v) { wr8(c, a, v); });
    return 8 + ea_time(M, 1);
  }
}

template <class Cpu, bool Pack, bool Mem, bool SrcA7, bool DstA7>
int32_t op_pack(Cpu& c, uint32_t ir) {
  if (gated_020(c)) return op_illegal(c, ir);
  if constexpr (!Mem) {
    const uint32_t adj = imm16(c);
    if constexpr (Pack) {
      // The adjustment is added before the digits are picked from bits 11-8 and 3-0. With an
      // adjustment of 0, 0x3735 packs to 0x75.
      const uint32_t v = c.D[ry(ir)] + adj;
      set_low<1>(c.D[rx(ir)], ((v >> 4) & 0xF0) | (v & 0x0F));
      return 6;
    } else {
      const uint32_t s = c.D[ry(ir)] & 0xFF;
      // The digits are spread out first and adjusted afterwards: 0x75 becomes 0x0705, and adding
      // 0x3030 gives 0x3735. The upper half of the destination is kept.
      set_low<2>(c.D[rx(ir)], (((s << 4) & 0x0F00) | (s & 0x0F)) + adj);
      return 8;
    }
  } else {
    // ax is the source register, from the ry field, and ay the destination, from the rx field.
    // Both are references, so the decrements below change the registers themselves.
    uint32_t& ax = c.A[ry(ir)];
    uint32_t& ay = c.A[rx(ir)];
    if constexpr (Pack) {
      uint32_t w;
      if constexpr (SrcA7) {
        // Each byte step through A7 is 2: the two bytes sit at A7 + 2 and A7, not side by side.
        ax -= 4;
        const uint32_t l = rd32(c, ax);
        w = (l & 0xFF00) | (l >> 24);
      } else {
        ax -= 2;
        const uint32_t l = rd16(c, ax);
        w = ((l & 0xFF) << 8) | (l >> 8);
      }
      const uint32_t v = w + imm16(c);
      ay -= DstA7 ? 2 : 1;
      wr8(c, ay, ((v >> 4) & 0xF0) | (v & 0x0F));
    } else {
      ax -= SrcA7 ? 2 : 1;
      const uint32_t s = rd8(c, ax);
      const uint32_t w = ((((s << 4) & 0x0F00) | (s & 0x0F)) + imm16(c)) & 0xFFFF;
      ay -= DstA7 ? 2 : 1;
      wr8(c, ay, w >> 8);
      ay -= DstA7 ? 2 : 1;
      wr8(c, ay, w & 0xFF);
    }
    return 13;
  }
}

// MULS.W, MULU.W
template <class Cpu, bool Signed, int M>
int32_t op_mul(Cpu& c, uint32_t ir) {
  const uint32_t s = ea_read<M, 2>(c, ry(ir));
  uint32_t& d = c.D[rx(ir)];
  uint32_t r;
  // Neither form can overflow 32 bits: the extremes are 0x40000000 for -32768 squared and
  // 0xFFFE0001 for 0xFFFF squared.
  if constexpr (Signed)
    r = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(s)) *
                              static_cast<int32_t>(static_cast<int16_t>(d)));
  else
    r = (s & 0xFFFF) * (d & 0xFFFF);
  d = r;
  logic_flags<4>(c, r);
  return 54 + ea_time(M, 2);
}

// DIVS.W, DIVU.W
template <class Cpu, bool Signed, int M>
int32_t op_div(Cpu& c, uint32_t ir) {
  const uint32_t s = ea_read<M, 2>(c, ry(ir));
  // C is cleared ahead of the zero test, so the status register stacked by the vector 5 entry
  // already shows it clear.
  c.C = 0;
  if (s == 0) return c.take_exception(5);
  uint32_t& d = c.D[rx(ir)];
  int64_t q, rem;
  if constexpr (Signed) {
    // 64-bit operands keep 0x80000000 divided by -1 defined; it comes out as 2147483648 and is
    // reported as overflow. The remainder takes the dividend's sign.
    const int64_t dividend = static_cast<int32_t>(d);
    const int64_t divisor = static_cast<int16_t>(s);
    q = dividend / divisor;
    rem = dividend % divisor;
    c.V = q < -32768 || q > 32767;
  } else {
    q = d / s;
    rem = d % s;
    c.V = q > 0xFFFF;
  }
  // On overflow Dn, N and Z stay as they were. Otherwise the remainder goes in the high half and
  // the quotient in the low half: 100007 / 10 gives 0x00072710.
  if (!c.V) {
    const uint32_t uq = static_cast<uint32_t>(q) & 0xFFFF;
    d = (static_cast<uint32_t>(rem) << 16) | uq;
    c.N = n_word<2>(uq);
    c.not_z = uq;
  }
  return (Signed ? 158 : 140) + ea_time(M, 2);
}

// MULS.L, MULU.L
template <class Cpu, int M>
int32_t op_mull(Cpu& c, uint32_t ir) {
  if (gated_020(c)) return op_illegal(c, ir);
  const uint32_t ext = imm16(c);
  const uint32_t s = ea_read<M, 4>(c, ry(ir));
  uint32_t& dl = c.D[(ext >> 12) & 7];
  uint32_t& dh = c.D[ext & 7];
  uint64_t p;
  bool fits;
  // Bit 11 of the extension word selects signed operands. The product is complete before either
  // register is written, since dl is also an operand.
  if (ext & 0x800) {
    const int64_t sp = static_cast<int64_t>(static_cast<int32_t>(s)) * static_cast<int32_t>(dl);
    p = static_cast<uint64_t>(sp);
    fits = sp >= INT32_MIN && sp <= INT32_MAX;
  } else {
    p = static_cast<uint64_t>(s) * dl;
    fits = p <= 0xFFFFFFFFu;
  }
  const uint32_t lo = static_cast<uint32_t>(p), hi = static_cast<uint32_t>(p >> 32);
  dl = lo;
  // Bit 10 asks for the 64-bit product, with N taken from the high half and Z from both halves.
  // The high half is written second, so it survives if both fields name one register. The 32-bit
  // form keeps the low half and reports lost bits in V.
  if (ext & 0x400) {
    dh = hi;
    c.N = hi;
    c.not_z = lo | hi;
    c.V = 0;
  } else {
    c.N = lo;
    c.not_z = lo;
    c.V = !fits;
  }
  c.C = 0;
  return 43 + ea_time(M, 4);
}

// DIVS.L, DIVU.L
template <class Cpu, int M>
int32_t op_divl(Cpu& c, uint32_t ir) {
  if (gated_020(c)) return op_illegal(c, ir);
  const uint32_t ext = imm16(c);
  const uint32_t s = ea_read<M, 4>(c, ry(ir));
  c.C = 0;
  if (s == 0) return c.take_exception(5);
  uint32_t& dq = c.D[(ext >> 12) & 7];
  uint32_t& dr = c.D[ext & 7];
  uint32_t q = 0, r = 0;
  if (ext & 0x800) {
    // Bit 10 takes the dividend from the dr:dq pair. Without it dq alone is extended to 64 bits,
    // by sign here and with zeros in the unsigned branch.
    const int64_t dividend = (ext & 0x400)
                                 ? static_cast<int64_t>((static_cast<uint64_t>(dr) << 32) | dq)
                                 : static_cast<int64_t>(static_cast<int32_t>(dq));
    const int64_t divisor = static_cast<int32_t>(s);
    // This quotient does not fit even in 64 bits, and the C++ division would be undefined, so the
    // overflow is set without dividing.
    if (dividend == INT64_MIN && divisor == -1) {
      c.V = 1;
    } else {
      const int64_t sq = dividend / divisor;
      c.V = sq < INT32_MIN || sq > INT32_MAX;
      q = static_cast<uint32_t>(sq);
      r = static_cast<uint32_t>(dividend % divisor);
    }
  } else {
    const uint64_t dividend = (ext & 0x400) ? (static_cast<uint64_t>(dr) << 32) | dq : dq;
    const uint64_t uq = dividend / s;
    c.V = uq > 0xFFFFFFFFu;
    q = static_cast<uint32_t>(uq);
    r = static_cast<uint32_t>(dividend % s);
  }
  if (!c.V) {
    // The remainder is written first, so when both fields name the same register the quotient is
    // what remains. On overflow both registers, N and Z are left alone.
    dr = r;
    dq = q;
    c.N = q;
    c.not_z = q;
  }
  return 78 + ea_time(M, 4);
}

}  // namespace m68k
