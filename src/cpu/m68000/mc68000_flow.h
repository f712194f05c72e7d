// mc68000 handlers: program flow, system control, status and control register moves.
#pragma once

#include "cpu/m68000/mc68000_arith.h"

namespace m68k {

// Bcc, BRA (Cond 0), BSR (Cond 1); Disp 8, 16 or 32.
template <class Cpu, int Cond, int Disp>
void op_bcc(Cpu& c) {
  if constexpr (Disp == 32) {
    if (gated_020(c)) return op_illegal(c);
  }
  const uint32_t base = c.PC;
  uint32_t d, next;
  if constexpr (Disp == 8) {
    d = sext8(c.IR);
    next = base;
  } else if constexpr (Disp == 16) {
    d = sext16(rd16(c, base));
    next = base + 2;
  } else {
    d = rd32(c, base);
    next = base + 4;
  }
  if constexpr (Cond == 1) {
    push32(c, next);
    c.PC = base + d;
    c.carried_cycles += Disp == 32 ? 7 : 18;
  } else if (cond<Cond>(c)) {
    c.PC = base + d;
    c.carried_cycles += Disp == 32 ? 6 : 10;
  } else {
    c.PC = next;
    c.carried_cycles += Disp == 32 ? 6 : Disp == 16 ? 12 : 8;
  }
}

template <class Cpu, int Cond>
void op_dbcc(Cpu& c) {
  if (cond<Cond>(c)) {
    c.PC += 2;
    c.carried_cycles += 12;
    return;
  }
  uint32_t& d = c.D[ry(c)];
  const uint32_t old = d & 0xFFFF;
  set_low<2>(d, old - 1);
  if (old != 0) {
    c.PC += sext16(rd16(c, c.PC));
    c.carried_cycles += 10;
  } else {
    c.PC += 2;
    c.carried_cycles += 14;
  }
}

template <class Cpu, int Cond, int M>
void op_scc(Cpu& c) {
  const bool t = cond<Cond>(c);
  if constexpr (M == Dn) {
    set_low<1>(c.D[ry(c)], t ? 0xFF : 0);
    c.carried_cycles += t ? 6 : 4;
  } else {
    wr8(c, ea_addr<M, 1>(c, ry(c)), t ? 0xFF : 0);
    c.carried_cycles += 8 + ea_time(M, 1);
  }
}

// TRAPcc with Operand 0, 2 or 4 bytes.
template <class Cpu, int Cond, int Operand>
void op_trapcc(Cpu& c) {
  if (gated_020(c)) return op_illegal(c);
  c.PC += Operand;
  if (cond<Cond>(c))
    c.take_exception(7);
  else
    c.carried_cycles += 4 + Operand;
}

template <class Cpu>
void op_trapv(Cpu& c) {
  if (c.V)
    c.take_exception(7);
  else
    c.carried_cycles += 4;
}

template <class Cpu>
void op_trap(Cpu& c) {
  c.take_exception(32 + (c.IR & 15));
}

constexpr int jump_time(int m) {
  switch (m) {
    case AI:
      return 8;
    case IX:
    case PCIX:
      return 14;
    case AL:
      return 12;
    default:
      return 10;
  }
}

template <class Cpu, int M>
void op_jmp(Cpu& c) {
  c.PC = ea_addr<M, 4>(c, ry(c));
  c.carried_cycles += jump_time(M);
}

template <class Cpu, int M>
void op_jsr(Cpu& c) {
  const uint32_t a = ea_addr<M, 4>(c, ry(c));
  push32(c, c.PC);
  c.PC = a;
  c.carried_cycles += jump_time(M) + 8;
}

template <class Cpu>
void op_rts(Cpu& c) {
  c.PC = pop32(c);
  c.carried_cycles += 16;
}

template <class Cpu>
void op_rtr(Cpu& c) {
  c.set_ccr(pop16(c) & 0xFF);
  c.PC = pop32(c);
  c.carried_cycles += 20;
}

template <class Cpu>
void op_rtd(Cpu& c) {
  if (gated_010(c)) return op_illegal(c);
  const uint32_t ret = pop32(c);
  c.A[7] += sext16(imm16(c));
  c.PC = ret;
  c.carried_cycles += 16;
}

template <class Cpu>
void op_rte(Cpu& c) {
  if (!c.S) return c.take_exception_at_ppc(8);
  const uint32_t sr = pop16(c);
  c.PC = pop32(c);
  uint32_t format = 0;
  if (c.cpu_type & 0xE) format = pop16(c) >> 12;
  c.set_sr(sr);
  if (format != 0) c.PC = rd32(c, c.VBR + 56);
  c.carried_cycles += 20;
}

template <class Cpu>
void op_stop(Cpu& c) {
  const uint32_t v = imm16(c);
  if (!c.S) return c.take_exception_at_ppc(8);
  c.stopped = 1;
  c.set_sr(v);
}

template <class Cpu>
void op_reset(Cpu& c) {
  if (!c.S) return c.take_exception_at_ppc(8);
  c.carried_cycles += 132;
}

template <class Cpu>
void op_nop(Cpu& c) {
  c.carried_cycles += 4;
}

template <class Cpu>
void op_bkpt(Cpu& c) {
  if (c.cpu_type & 0xE) c.carried_cycles += 11;
  c.take_exception_at_ppc(4);
}

template <class Cpu>
void op_line_a(Cpu& c) {
  c.take_exception_at_ppc(10);
}

template <class Cpu>
void op_line_f(Cpu& c) {
  c.take_exception_at_ppc(11);
}

template <class Cpu, int M>
void op_callm(Cpu& c) {
  if (gated_020(c)) return op_illegal(c);
  ea_addr<M, 4>(c, ry(c));
  c.PC += 2;
  c.carried_cycles += M == AI ? 38 : M == IX || M == PCIX ? 44 : M == AL ? 46 : 42;
}

template <class Cpu>
void op_rtm(Cpu& c) {
  if (gated_020(c)) return op_illegal(c);
  c.carried_cycles += 19;
}

template <class Cpu>
void op_coprocessor(Cpu& c) {
  if (gated_020(c)) return op_line_f(c);
}

// MOVE from SR (Ccr false) and from CCR.
template <class Cpu, bool Ccr, int M>
void op_move_from_sr(Cpu& c) {
  if constexpr (Ccr) {
    if (gated_010(c)) return op_illegal(c);
  } else {
    if (c.cpu_type != 1 && !c.S) return c.take_exception_at_ppc(8);
  }
  const uint32_t v = Ccr ? c.get_ccr() : c.get_sr();
  ea_write<M, 2>(c, ry(c), v);
  if constexpr (M == Dn)
    c.carried_cycles += Ccr ? 4 : 6;
  else
    c.carried_cycles += 8 + ea_time(M, 2);
}

template <class Cpu, bool Ccr, int M>
void op_move_to_sr(Cpu& c) {
  if constexpr (!Ccr) {
    if (!c.S) return c.take_exception_at_ppc(8);
  }
  const uint32_t v = ea_read<M, 2>(c, ry(c));
  if constexpr (Ccr)
    c.set_ccr(v & 0xFF);
  else
    c.set_sr(v);
  c.carried_cycles += 12 + ea_time(M, 2);
}

template <class Cpu, bool ToUsp>
void op_move_usp(Cpu& c) {
  if (!c.S) return c.take_exception_at_ppc(8);
  if constexpr (ToUsp)
    c.stack_bank[mc68000::kUSP] = c.A[ry(c)];
  else
    c.A[ry(c)] = c.stack_bank[mc68000::kUSP];
  c.carried_cycles += 4;
}

template <class Cpu, bool ToControl>
void op_movec(Cpu& c) {
  if (gated_010(c)) return op_illegal(c);
  if (!c.S) return c.take_exception_at_ppc(8);
  const uint32_t ext = imm16(c);
  c.carried_cycles += ToControl ? 10 : 12;
  uint32_t& r = c.register_file[(ext >> 15) & 1][(ext >> 12) & 7];
  const bool is020 = (c.cpu_type & 0xC) != 0;
  uint32_t* target = nullptr;
  uint32_t keep = 0xFFFFFFFFu;
  switch (ext & 0xFFF) {
    case 0x000:
      target = &c.SFC, keep = 7;
      break;
    case 0x001:
      target = &c.DFC, keep = 7;
      break;
    case 0x002:
      target = is020 ? &c.CACR : nullptr;
      break;
    case 0x800:
      target = &c.stack_bank[mc68000::kUSP];
      break;
    case 0x801:
      target = &c.VBR;
      break;
    case 0x802:
      target = is020 ? &c.CAAR : nullptr;
      break;
    case 0x803:
      target = is020 ? &c.stack_bank[mc68000::kMSP] : nullptr;
      break;
    case 0x804:
      target = is020 ? &c.stack_bank[mc68000::kISP] : nullptr;
      break;
    default:
      break;
  }
  if (!target) return op_illegal(c);
  if constexpr (ToControl)
    *target = r & keep;
  else
    r = *target;
}

template <class Cpu, int M, int Sz>
void op_moves(Cpu& c) {
  if (gated_010(c)) return op_illegal(c);
  if (!c.S) return c.take_exception_at_ppc(8);
  const uint32_t ext = imm16(c);
  const uint32_t a = ea_addr<M, Sz>(c, ry(c));
  if constexpr (Sz == 4) {
    constexpr int t[] = {0, 0, 8, 8, 10, 12, 14, 12, 16};
    c.carried_cycles += t[M];
  } else {
    c.carried_cycles += M == AI ? 18 : M == IX || M == AL ? 24 : 20;
  }
  uint32_t& r = c.register_file[(ext >> 15) & 1][(ext >> 12) & 7];
  if (ext & 0x800) {
    const uint32_t v = r & kMask<Sz>;
    if constexpr (Sz == 1)
      c.space_write8(a, c.DFC, v);
    else if constexpr (Sz == 2)
      c.space_write16(a, c.DFC, v);
    else
      c.space_write32(a, c.DFC, v);
  } else {
    uint32_t v;
    if constexpr (Sz == 1)
      v = c.space_read8(a, c.SFC);
    else if constexpr (Sz == 2)
      v = c.space_read16(a, c.SFC);
    else
      v = c.space_read32(a, c.SFC);
    if (ext & 0x8000)
      r = sext<Sz>(v);
    else
      set_low<Sz>(r, v);
  }
}

}  // namespace m68k
