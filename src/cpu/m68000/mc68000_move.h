// mc68000 handlers: data movement.
#pragma once

#include <bit>

#include "cpu/m68000/mc68000_flow.h"

namespace m68k {

// Destination time of MOVE: -(An) costs as (An).
constexpr int move_dst_time(int m, int sz) {
  return ea_time(m == PD || m == PD7 ? AI : m, sz);
}

template <class Cpu, int Sz, int Src, int Dst>
int32_t op_move(Cpu& c, uint32_t ir) {
  // The source comes first because its extension words precede the destination's in the
  // instruction stream, and the postincrement of a shared register must be done before the
  // destination address is formed.
  const uint32_t v = ea_read<Src, Sz>(c, ry(ir));
  ea_write<Dst, Sz>(c, rx(ir), v);
  logic_flags<Sz>(c, v);
  return 4 + ea_time(Src, Sz) + move_dst_time(Dst, Sz);
}

template <class Cpu, int Sz, int Src>
int32_t op_movea(Cpu& c, uint32_t ir) {
  // A word is sign-extended so that the whole address register changes, and no flags are set. With
  // (A0)+ into A0, the later assignment wins over the increment.
  const uint32_t v = sext<Sz>(ea_read<Src, Sz>(c, ry(ir)));
  c.A[rx(ir)] = v;
  return 4 + ea_time(Src, Sz);
}

template <class Cpu>
int32_t op_moveq(Cpu& c, uint32_t ir) {
  const uint32_t v = sext8(ir);
  c.D[rx(ir)] = v;
  logic_flags<4>(c, v);
  return 4;
}

// EXG: Kind 0 Dx,Dy; 1 Ax,Ay; 2 Dx,Ay.
template <class Cpu, int Kind>
int32_t op_exg(Cpu& c, uint32_t ir) {
  uint32_t& a = Kind == 1 ? c.A[rx(ir)] : c.D[rx(ir)];
  uint32_t& b = Kind == 0 ? c.D[ry(ir)] : c.A[ry(ir)];
  const uint32_t t = a;
  a = b;
  b = t;
  return 6;
}

template <class Cpu>
int32_t op_swap(Cpu& c, uint32_t ir) {
  uint32_t& d = c.D[ry(ir)];
  d = (d >> 16) | (d << 16);
  logic_flags<4>(c, d);
  return 4;
}

constexpr int lea_time(int m) {
  switch (m) {
    case AI:
      return 4;
    case IX:
    case PCIX:
      return 12;
    case AL:
      return 12;
    default:
      return 8;
  }
}

template <class Cpu, int M>
int32_t op_lea(Cpu& c, uint32_t ir) {
  c.A[rx(ir)] = ea_addr<M, 4>(c, ry(ir));
  return lea_time(M);
}

template <class Cpu, int M>
int32_t op_pea(Cpu& c, uint32_t ir) {
  // Resolved before the push moves A7, so an A7-relative operand sees the old stack pointer: A7
  // 0x1000 with displacement 4 stores 0x1004 at 0xFFC.
  const uint32_t a = ea_addr<M, 4>(c, ry(ir));
  push32(c, a);
  return lea_time(M) + 8;
}

template <class Cpu, bool Long, bool A7>
int32_t op_link(Cpu& c, uint32_t ir) {
  if constexpr (Long) {
    if (gated_020(c)) return op_illegal(c, ir);
  }
  if constexpr (A7) {
    // LINK A7 stores the pointer as it is after the decrement: A7 0x1000 writes 0xFFC at 0xFFC.
    c.A[7] -= 4;
    wr32(c, c.A[7], c.A[7]);
  } else {
    uint32_t& a = c.A[ry(ir)];
    push32(c, a);
    a = c.A[7];
  }
  // The displacement is signed, so a negative one reserves the frame: A6 0x2000, A7 0x1000 and -8
  // leave A6 at 0xFFC and A7 at 0xFF4.
  c.A[7] += Long ? imm32(c) : sext16(imm16(c));
  return 16;
}

template <class Cpu, bool A7>
int32_t op_unlk(Cpu& c, uint32_t ir) {
  if constexpr (A7) {
    c.A[7] = rd32(c, c.A[7]);
  } else {
    uint32_t& a = c.A[ry(ir)];
    const uint32_t old = a;
    c.A[7] = old + 4;
    a = rd32(c, old);
  }
  return 12;
}

template <class Cpu, int Sz, bool ToMemory>
int32_t op_movep(Cpu& c, uint32_t ir) {
  uint32_t a = c.A[ry(ir)] + sext16(imm16(c));
  uint32_t& d = c.D[rx(ir)];
  constexpr int n = Sz;
  if constexpr (ToMemory) {
    // Bytes travel high first through alternate addresses: 0x12345678 sent to 0x100 puts 0x12,
    // 0x34, 0x56 and 0x78 at 0x100, 0x102, 0x104 and 0x106.
    for (int i = n - 1; i >= 0; --i, a += 2) wr8(c, a, (d >> (8 * i)) & 0xFF);
  } else {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i, a += 2) v = (v << 8) | (rd8(c, a) & 0xFF);
    set_low<Sz>(d, v);
  }
  return Sz == 4 ? 24 : 16;
}

constexpr int movem_base(int m, bool to_memory) {
  if (to_memory) return m == AI || m == PD ? 8 : m == IX ? 14 : m == AL ? 16 : 12;
  return m == AI || m == PI ? 12 : m == IX || m == PCIX ? 18 : m == AL ? 20 : 16;
}

// The number of the list's lowest set bit, unsigned so that it indexes without a sign extension.
inline unsigned lowest(uint32_t list) {
  // Gives 32 for zero, which is beyond the register file, so the loops test the list before
  // calling.
  return static_cast<unsigned>(std::countr_zero(list));
}

// Only the listed registers are visited, lowest mask bit first; each costs 2 cycles a byte.
template <class Cpu, int Sz, int M, bool ToMemory>
int32_t op_movem(Cpu& c, uint32_t ir) {
  // The mask word precedes any extension words of the effective address, so it must be fetched
  // first.
  uint32_t list = imm16(c);
  constexpr int32_t base = movem_base(M, ToMemory);
  if constexpr (ToMemory && M == PD) {
    uint32_t& an = c.A[ry(ir)];
    const uint32_t start = an;
    // Working on a copy leaves An unchanged until the end, so An in its own list is stored with
    // its starting value.
    uint32_t a = start;
    // Bit i names R[15 - i]: counted down from the last register, that is one negation, not a
    // subtraction from a constant held in a register of its own.
    const uint32_t* last = &c.R[15];
    for (; list; list &= list - 1) {
      a -= Sz;
      mem_write<Sz>(c, a, last[-static_cast<std::ptrdiff_t>(lowest(list))] & kMask<Sz>);
    }
    an = a;
    return base + 2 * static_cast<int32_t>(start - a);
  } else if constexpr (ToMemory) {
    const uint32_t start = ea_addr<M, Sz>(c, ry(ir));
    uint32_t a = start;
    for (; list; list &= list - 1, a += Sz) mem_write<Sz>(c, a, c.R[lowest(list)] & kMask<Sz>);
    return base + 2 * static_cast<int32_t>(a - start);
  } else {
    // Both arms of the conditional are compiled, so ea_addr is given AI in place of PI; PI itself
    // starts from the plain register.
    const uint32_t start = M == PI ? c.A[ry(ir)] : ea_addr < M == PI ? AI : M, Sz > (c, ry(ir));
    uint32_t a = start;
    for (; list; list &= list - 1, a += Sz) c.R[lowest(list)] = sext<Sz>(mem_read<Sz>(c, a));
    // Written after the loop, so the final address replaces whatever the list loaded into An.
    if constexpr (M == PI) c.A[ry(ir)] = a;
    return base + 2 * static_cast<int32_t>(a - start);
  }
}

}  // namespace m68k
