// mc68000 handlers: program flow, system control, status and control register moves.
#pragma once

#include "cpu/m68000/mc68000_arith.h"

namespace m68k {

// Bcc, BRA (Cond 0), BSR (Cond 1); Disp 8, 16 or 32.
template <class Cpu, int Cond, int Disp>
int32_t op_bcc(Cpu& c, uint32_t ir) {
  if constexpr (Disp == 32) {
    if (gated_020(c)) return op_illegal(c, ir);
  }
  // The displacement counts from the word after the opcode, whatever its size. With the opcode at
  // 0x1000, base is 0x1002, so an 8-bit displacement of 0xFE (-2) branches back to 0x1000.
  const uint32_t base = c.PC;
  uint32_t d, next;
  if constexpr (Disp == 8) {
    d = sext8(ir);
    next = base;
  } else if constexpr (Disp == 16) {
    d = sext16(rd16(c, base));
    next = base + 2;
  } else {
    d = rd32(c, base);
    next = base + 4;
  }
  // BSR has to be picked out before the condition test: cond<1> is the "false" condition and would
  // never branch. It pushes next, not base, so the return lands beyond the displacement.
  if constexpr (Cond == 1) {
    push32(c, next);
    c.PC = base + d;
    return Disp == 32 ? 7 : 18;
  } else if (cond<Cond>(c)) {
    c.PC = base + d;
    return Disp == 32 ? 6 : 10;
  } else {
    c.PC = next;
    return Disp == 32 ? 6 : Disp == 16 ? 12 : 8;
  }
}

// DBcc: a true condition leaves the loop with the counter untouched.
template <class Cpu, int Cond>
int32_t op_dbcc(Cpu& c, uint32_t ir) {
  if (cond<Cond>(c)) {
    c.PC += 2;
    return 12;
  }
  uint32_t& d = c.D[ry(ir)];
  // Only the low word counts, and the test uses its value before the decrement. A counter of 2
  // runs the loop body three times, and 0 wraps to 0xFFFF and falls through.
  const uint32_t old = d & 0xFFFF;
  set_low<2>(d, old - 1);
  if (old != 0) {
    c.PC += sext16(rd16(c, c.PC));
    return 10;
  } else {
    c.PC += 2;
    return 14;
  }
}

template <class Cpu, int Cond, int M>
int32_t op_scc(Cpu& c, uint32_t ir) {
  const bool t = cond<Cond>(c);
  if constexpr (M == Dn) {
    set_low<1>(c.D[ry(ir)], t ? 0xFF : 0);
    return t ? 6 : 4;
  } else {
    wr8(c, ea_addr<M, 1>(c, ry(ir)), t ? 0xFF : 0);
    return 8 + ea_time(M, 1);
  }
}

// TRAPcc with Operand 0, 2 or 4 bytes.
template <class Cpu, int Cond, int Operand>
int32_t op_trapcc(Cpu& c, uint32_t ir) {
  if (gated_020(c)) return op_illegal(c, ir);
  // Step over the operand first, so that PC is past the whole instruction whether or not the trap
  // is taken.
  c.PC += Operand;
  if (cond<Cond>(c)) return c.take_exception(7);
  return 4 + Operand;
}

template <class Cpu>
int32_t op_trapv(Cpu& c, uint32_t ir) {
  if (c.V) return c.take_exception(7);
  return 4;
}

template <class Cpu>
int32_t op_trap(Cpu& c, uint32_t ir) {
  // TRAP #0 to #15 use vectors 32 to 47; TRAP #3 takes 35.
  return c.take_exception(32 + (ir & 15));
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
int32_t op_jmp(Cpu& c, uint32_t ir) {
  c.PC = ea_addr<M, 4>(c, ry(ir));
  return jump_time(M);
}

template <class Cpu, int M>
int32_t op_jsr(Cpu& c, uint32_t ir) {
  // The address comes before the push for two reasons: forming it moves PC over the extension
  // words, which makes PC the return address, and a target based on A7 must see the stack pointer
  // before it drops by 4.
  const uint32_t a = ea_addr<M, 4>(c, ry(ir));
  push32(c, c.PC);
  c.PC = a;
  return jump_time(M) + 8;
}

template <class Cpu>
int32_t op_rts(Cpu& c, uint32_t ir) {
  c.PC = pop32(c);
  return 16;
}

template <class Cpu>
int32_t op_rtr(Cpu& c, uint32_t ir) {
  // Only the low byte of the popped word is used, so the system half of SR stays as it was.
  c.set_ccr(pop16(c) & 0xFF);
  c.PC = pop32(c);
  return 20;
}

template <class Cpu>
int32_t op_rtd(Cpu& c, uint32_t ir) {
  if (gated_010(c)) return op_illegal(c, ir);
  // PC must keep pointing at the displacement word until imm16 has read it, so the return address
  // waits in a local.
  const uint32_t ret = pop32(c);
  c.A[7] += sext16(imm16(c));
  c.PC = ret;
  return 16;
}

template <class Cpu>
int32_t op_rte(Cpu& c, uint32_t ir) {
  if (!c.S) return c.take_exception_at_start(8);
  // The frame is popped completely before set_sr, since an SR with S clear makes A7 the user stack
  // pointer.
  const uint32_t sr = pop16(c);
  c.PC = pop32(c);
  uint32_t format = 0;
  // Cores after the 68000 have one more word in the frame, with the format in its top four bits:
  // 0x0008 gives format 0.
  if (c.cpu_type & 0xE) format = pop16(c) >> 12;
  c.set_sr(sr);
  if (format != 0) c.PC = rd32(c, c.VBR + 56);
  return 20;
}

template <class Cpu>
int32_t op_stop(Cpu& c, uint32_t ir) {
  const uint32_t v = imm16(c);
  if (!c.S) return c.take_exception_at_start(8, 2);
  // While this is set, step_pending fetches nothing and charges 12 cycles a step.
  c.stopped = 1;
  c.set_sr(v);
  return 0;
}

template <class Cpu>
int32_t op_reset(Cpu& c, uint32_t ir) {
  if (!c.S) return c.take_exception_at_start(8);
  return 132;
}

template <class Cpu>
int32_t op_nop(Cpu& c, uint32_t ir) {
  return 4;
}

template <class Cpu>
int32_t op_bkpt(Cpu& c, uint32_t ir) {
  return (c.cpu_type & 0xE ? 11 : 0) + c.take_exception_at_start(4);
}

template <class Cpu>
int32_t op_line_a(Cpu& c, uint32_t ir) {
  return c.take_exception_at_start(10);
}

template <class Cpu>
int32_t op_line_f(Cpu& c, uint32_t ir) {
  return c.take_exception_at_start(11);
}

template <class Cpu, int M>
int32_t op_callm(Cpu& c, uint32_t ir) {
  if (gated_020(c)) return op_illegal(c, ir);
  ea_addr<M, 4>(c, ry(ir));
  c.PC += 2;
  return M == AI ? 38 : M == IX || M == PCIX ? 44 : M == AL ? 46 : 42;
}

template <class Cpu>
int32_t op_rtm(Cpu& c, uint32_t ir) {
  if (gated_020(c)) return op_illegal(c, ir);
  return 19;
}

template <class Cpu>
int32_t op_coprocessor(Cpu& c, uint32_t ir) {
  // Below the 68020 these opcodes raise the line F exception, not the illegal instruction one.
  if (gated_020(c)) return op_line_f(c, ir);
  return 0;
}

// MOVE from SR (Ccr false) and from CCR.
template <class Cpu, bool Ccr, int M>
int32_t op_move_from_sr(Cpu& c, uint32_t ir) {
  if constexpr (Ccr) {
    if (gated_010(c)) return op_illegal(c, ir);
  } else {
    // Reading SR is privileged on every core but the plain 68000, whose cpu_type is 1.
    if (c.cpu_type != 1 && !c.S) return c.take_exception_at_start(8);
  }
  const uint32_t v = Ccr ? c.get_ccr() : c.get_sr();
  ea_write<M, 2>(c, ry(ir), v);
  if constexpr (M == Dn)
    return Ccr ? 4 : 6;
  else
    return 8 + ea_time(M, 2);
}

template <class Cpu, bool Ccr, int M>
int32_t op_move_to_sr(Cpu& c, uint32_t ir) {
  if constexpr (!Ccr) {
    // Checked ahead of ea_read, so a privilege violation neither reads memory nor steps an address
    // register.
    if (!c.S) return c.take_exception_at_start(8);
  }
  const uint32_t v = ea_read<M, 2>(c, ry(ir));
  if constexpr (Ccr)
    c.set_ccr(v & 0xFF);
  else
    c.set_sr(v);
  return 12 + ea_time(M, 2);
}

template <class Cpu, bool ToUsp>
int32_t op_move_usp(Cpu& c, uint32_t ir) {
  if (!c.S) return c.take_exception_at_start(8);
  if constexpr (ToUsp)
    c.stack_bank[mc68000::kUSP] = c.A[ry(ir)];
  else
    c.A[ry(ir)] = c.stack_bank[mc68000::kUSP];
  return 4;
}

template <class Cpu, bool ToControl>
int32_t op_movec(Cpu& c, uint32_t ir) {
  if (gated_010(c)) return op_illegal(c, ir);
  if (!c.S) return c.take_exception_at_start(8);
  const uint32_t ext = imm16(c);
  const int32_t cycles = ToControl ? 10 : 12;
  uint32_t& r = ext_register(c, ext);
  const bool is020 = (c.cpu_type & 0xC) != 0;
  uint32_t* target = nullptr;
  // Bits of the source that a write stores. SFC and DFC hold three bits, so writing 0xFF leaves 7.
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
  // Unknown register numbers, and those the core type lacks, arrive here with no target and end as
  // illegal instructions.
  if (!target) return cycles + c.take_exception_at_start(4, 2);
  if constexpr (ToControl)
    *target = r & keep;
  else
    r = *target;
  return cycles;
}

template <class Cpu, int M, int Sz>
int32_t op_moves(Cpu& c, uint32_t ir) {
  if (gated_010(c)) return op_illegal(c, ir);
  if (!c.S) return c.take_exception_at_start(8);
  // The register word comes ahead of the address's own extension words, so it must be fetched
  // before ea_addr runs.
  const uint32_t ext = imm16(c);
  const uint32_t a = ea_addr<M, Sz>(c, ry(ir));
  // Long times indexed by Mode, AI (2) to AL (8); a long at DI (5) takes 12. The first two entries
  // only pad for Dn and An.
  constexpr int t[] = {0, 0, 8, 8, 10, 12, 14, 12, 16};
  constexpr int32_t cycles = Sz == 4 ? t[M] : M == AI ? 18 : M == IX || M == AL ? 24 : 20;
  uint32_t& r = ext_register(c, ext);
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
    // An address register is loaded whole, sign-extended: byte 0x80 gives 0xFFFFFF80. A data
    // register keeps its upper bits: 0x12345678 becomes 0x12345680.
    if (ext & 0x8000)
      r = sext<Sz>(v);
    else
      set_low<Sz>(r, v);
  }
  return cycles;
}

}  // namespace m68k
