// The 6800 instruction code, compiled against the bus type of the caller. Include this in the
// .cpp of a board and call step_cpu(*this) from its execute.
#pragma once

#include <type_traits>

#include "cpu/m6800/mc6800.h"
#include "cpu/shared_step.h"

namespace m6800_detail {

// Runs instructions on the board object it refers to; it has no state of its own, so one can be
// built for each call. A step goes from run to dispatch, which handles the opcode itself or passes
// it to the unary, reg_op or bit_immediate helpers; these get addresses from the ea functions and
// set flags through the arithmetic helpers. Cycles then advance the counter, and clock_timer may
// enter an interrupt before the step returns.
template <class Cpu>
struct Exec {
  Cpu& c;

  static constexpr uint8_t kC = mc6800::kC, kV = mc6800::kV, kZ = mc6800::kZ, kN = mc6800::kN,
                           kI = mc6800::kI, kH = mc6800::kH;

  uint8_t rd(uint16_t a) { return c.read(a); }
  void wr(uint16_t a, uint8_t v) { c.write(a, v); }
  uint16_t rd16(uint16_t a) {
    return static_cast<uint16_t>((rd(a) << 8) | rd(static_cast<uint16_t>(a + 1)));
  }
  void wr16(uint16_t a, uint16_t v) {
    wr(a, static_cast<uint8_t>(v >> 8));
    wr(static_cast<uint16_t>(a + 1), static_cast<uint8_t>(v));
  }
  uint8_t fetch() {
    uint8_t v = rd(static_cast<uint16_t>(c.pc));
    c.pc = (c.pc + 1) & 0xFFFF;
    return v;
  }
  uint16_t fetch16() {
    // The high byte is read in a statement of its own: each fetch moves pc, and C++ does not fix
    // the order in which the operands of | are evaluated.
    uint16_t hi = fetch();
    return static_cast<uint16_t>((hi << 8) | fetch());
  }
  // The stack pointer names the next free byte: a push stores and then decrements, a pull
  // increments and then reads.
  void push(uint8_t v) {
    wr(c.sp, v);
    c.sp = static_cast<uint16_t>(c.sp - 1);
  }
  uint8_t pull() {
    c.sp = static_cast<uint16_t>(c.sp + 1);
    return rd(c.sp);
  }
  // Return address low byte first, so the high byte ends at the lower address.
  void push16(uint16_t v) {
    push(static_cast<uint8_t>(v));
    push(static_cast<uint8_t>(v >> 8));
  }
  uint16_t pull16() {
    uint16_t hi = pull();
    return static_cast<uint16_t>((hi << 8) | pull());
  }
  // Stacks seven bytes, with the flags last and lowest. From sp 0x01FF, pc fills 0x01FF and
  // 0x01FE, X the next two, A 0x01FB, B 0x01FA and the flags 0x01F9, leaving sp at 0x01F8. RTI
  // pulls in exactly the reverse order.
  void push_all() {
    push16(static_cast<uint16_t>(c.pc));
    push16(c.x);
    push(c.a());
    push(c.b());
    push(c.cc);
  }

  void interrupt(uint16_t vector) {
    // A waiting WAI has already stacked the registers, so only the vector is left to fetch, for 4
    // cycles instead of 12. Stacking again would make RTI return to the wrong frame.
    if (c.wait_state & 0x08) {
      c.extra_cycles += 4;
      c.wait_state &= static_cast<uint8_t>(~0x18);
    } else {
      push_all();
      c.extra_cycles += 12;
    }
    // Set after the flags are stacked, so RTI brings back the mask as it was before the entry.
    c.cc |= kI;
    c.pc = rd16(vector);
  }

  // Handles a compare match and an overflow that have come due, moving each point one full turn of
  // 0x10000 ahead so it does not fire twice for the same pass. When both are due, the compare
  // entry sets I, and the overflow is then only recorded in the flags.
  void clock_timer() {
    if (c.counter >= c.output_compare) {
      c.output_compare += 0x10000;
      c.tcsr |= 0x40;
      c.pending_tcsr |= 0x40;
      // Keeps a flag only if its enable bit, three places lower, is set: tcsr 0x48 shifted left by
      // 3 has bit 6 set, so irq2 becomes 0x40.
      c.recompute_irq2();
      if (!(c.cc & kI) && (c.tcsr & 0x08)) interrupt(0xFFF4);
    }
    if (c.counter >= c.overflow_point) {
      c.overflow_point += 0x10000;
      c.tcsr |= 0x20;
      c.pending_tcsr |= 0x20;
      c.recompute_irq2();
      if (!(c.cc & kI) && (c.tcsr & 0x04)) interrupt(0xFFF2);
    }
    // Keeping the earlier point here lets the step make one comparison for both events.
    c.timer_next = c.output_compare < c.overflow_point ? c.output_compare : c.overflow_point;
  }

  void pending_check() {
    if (c.irq2 & 0x80)
      interrupt(0xFFF6);
    else if (c.irq2 & 0x40)
      interrupt(0xFFF4);
    else if (c.irq2 & 0x20)
      interrupt(0xFFF2);
  }
  void pending_check_if_clear() {
    if (!(c.cc & kI)) pending_check();
  }

  // Jumps the counter to the next timer event when the program can do nothing but wait, then
  // handles that event. The counter only moves forward, and the skipped time is not part of the
  // cycle count run returns.
  void idle_speedup() {
    if (c.timer_next > c.counter) c.counter = c.timer_next;
    if (c.counter >= c.timer_next) clock_timer();
  }

  // --- flags ---
  void nz8(uint32_t r) {
    c.cc = static_cast<uint8_t>((c.cc & ~(kN | kZ)) | ((r & 0x80) ? kN : 0) |
                                ((r & 0xFF) == 0 ? kZ : 0));
  }
  void nz16(uint32_t r) {
    c.cc = static_cast<uint8_t>((c.cc & ~(kN | kZ)) | ((r & 0x8000) ? kN : 0) |
                                ((r & 0xFFFF) == 0 ? kZ : 0));
  }
  void logic8(uint8_t r) {
    nz8(r);
    c.cc &= static_cast<uint8_t>(~kV);
  }
  void logic16(uint16_t r) {
    nz16(r);
    c.cc &= static_cast<uint8_t>(~kV);
  }
  uint8_t add8(uint8_t r0, uint8_t m, uint32_t carry) {
    uint32_t r = static_cast<uint32_t>(r0) + m + carry;
    // Exclusive-or of the operands and the sum leaves the carry into each bit. Bit 4 is thus the
    // half carry, and V is set when the carry into bit 7 differs from the carry out of it. For
    // 0x7F + 0x01, r is 0x80 and t is 0xFE: carry in, none out, so V and H are set and C is clear.
    uint32_t t = r0 ^ m ^ r;
    nz8(r);
    c.cc = static_cast<uint8_t>((c.cc & ~(kH | kV | kC)) | ((t & 0x10) ? kH : 0) |
                                (((t ^ (r >> 1)) & 0x80) ? kV : 0) | ((r & 0x100) ? kC : 0));
    return static_cast<uint8_t>(r);
  }
  uint8_t sub8(uint8_t r0, uint8_t m, uint32_t borrow) {
    // Nine bits are kept so that bit 8 is the borrow: 0x00 - 0x01 gives 0x1FF, stored as 0xFF with
    // C set. H is left as it was.
    uint32_t r = (static_cast<uint32_t>(r0) - m - borrow) & 0x1FF;
    uint32_t t = r0 ^ m ^ r;
    nz8(r);
    c.cc = static_cast<uint8_t>((c.cc & ~(kV | kC)) | (((t ^ (r >> 1)) & 0x80) ? kV : 0) |
                                ((r & 0x100) ? kC : 0));
    return static_cast<uint8_t>(r);
  }
  uint16_t add16(uint16_t r0, uint16_t m) {
    uint32_t r = static_cast<uint32_t>(r0) + m;
    uint32_t t = r0 ^ m ^ r;
    nz16(r);
    c.cc = static_cast<uint8_t>((c.cc & ~(kV | kC)) | (((t ^ (r >> 1)) & 0x8000) ? kV : 0) |
                                ((r & 0x10000) ? kC : 0));
    return static_cast<uint16_t>(r);
  }
  // set_c is false for the MC6800's index compare, which leaves C as it was.
  uint16_t sub16(uint16_t r0, uint16_t m, bool set_c) {
    uint32_t r = (static_cast<uint32_t>(r0) - m) & 0x1FFFF;
    uint32_t t = r0 ^ m ^ r;
    nz16(r);
    uint8_t mask = set_c ? (kV | kC) : kV;
    c.cc = static_cast<uint8_t>((c.cc & ~mask) | (((t ^ (r >> 1)) & 0x8000) ? kV : 0) |
                                ((set_c && (r & 0x10000)) ? kC : 0));
    return static_cast<uint16_t>(r);
  }
  uint8_t carry() const { return c.cc & kC; }

  // --- unary operations by low nibble (0x40-0x7F rows); returns whether to write back ---
  template <int N>
  bool unary(uint8_t& m) {
    uint8_t old = m;
    switch (N) {
      case 0x0: {
        uint8_t r = static_cast<uint8_t>(0 - old);
        nz8(r);
        // Negating overflows only for 0x80, which stays 0x80, and borrows for every value but 0.
        c.cc = static_cast<uint8_t>((c.cc & ~(kV | kC)) | (r == 0x80 ? kV : 0) | (r ? kC : 0));
        m = r;
        return true;
      }
      case 0x3:
        m = static_cast<uint8_t>(~old);
        nz8(m);
        c.cc = static_cast<uint8_t>((c.cc & ~kV) | kC);
        return true;
      case 0x4:
        m = static_cast<uint8_t>(old >> 1);
        c.cc = static_cast<uint8_t>((c.cc & ~(kN | kZ | kC)) | (m == 0 ? kZ : 0) | (old & 1));
        return true;
      case 0x6:
        // The old carry enters at bit 7 and so is also the new N. Both reads of it come before cc
        // is replaced: with C set, 0x01 becomes 0x80 with N and C set.
        m = static_cast<uint8_t>((carry() << 7) | (old >> 1));
        c.cc = static_cast<uint8_t>((c.cc & ~(kN | kZ | kC)) | (carry() ? kN : 0) |
                                    (m == 0 ? kZ : 0) | (old & 1));
        return true;
      case 0x7:
        // The sign bit is copied back in, so 0x81 becomes 0xC0 with C set.
        m = static_cast<uint8_t>((old & 0x80) | (old >> 1));
        nz8(m);
        c.cc = static_cast<uint8_t>((c.cc & ~kC) | (old & 1));
        return true;
      case 0x8:
      case 0x9: {
        m = static_cast<uint8_t>((old << 1) | (N == 0x9 ? carry() : 0));
        nz8(m);
        // V is set when the shift changes the sign, that is when bits 7 and 6 differ: 0x40 becomes
        // 0x80 with V set and C clear.
        bool v = ((old >> 7) ^ (old >> 6)) & 1;
        c.cc = static_cast<uint8_t>((c.cc & ~(kV | kC)) | (v ? kV : 0) | ((old & 0x80) ? kC : 0));
        return true;
      }
      case 0xA:
        m = static_cast<uint8_t>(old - 1);
        nz8(m);
        // Only 0x80 going to 0x7F overflows. C is untouched, so a loop can count down while
        // carrying through a multi-byte sum.
        c.cc = static_cast<uint8_t>((c.cc & ~kV) | (m == 0x7F ? kV : 0));
        return true;
      case 0xC:
        m = static_cast<uint8_t>(old + 1);
        nz8(m);
        c.cc = static_cast<uint8_t>((c.cc & ~kV) | (m == 0x80 ? kV : 0));
        return true;
      case 0xD:
        nz8(old);
        c.cc &= static_cast<uint8_t>(~(kV | kC));
        // TST reports no result to store, so unary_mem reads the address without writing it, which
        // matters if a device answers there.
        return false;
      case 0xF:
        m = 0;
        c.cc = static_cast<uint8_t>((c.cc & ~(kN | kV | kC)) | kZ);
        return true;
    }
    return false;
  }

  template <int N>
  void unary_acc_a() {
    uint8_t v = c.a();
    if (unary<N>(v)) c.set_a(v);
  }
  template <int N>
  void unary_acc_b() {
    uint8_t v = c.b();
    if (unary<N>(v)) c.set_b(v);
  }
  template <int N>
  void unary_mem(uint16_t addr) {
    uint8_t v = rd(addr);
    if (unary<N>(v)) wr(addr, v);
  }
  // The offset is unsigned, 0 to 255, and the sum wraps at 16 bits.
  uint16_t ea_indexed() { return static_cast<uint16_t>(c.x + fetch()); }
  uint16_t ea_direct() { return fetch(); }
  uint16_t ea_extended() { return fetch16(); }

  void branch(bool take) {
    // Fetched whether or not the branch is taken, because pc must pass the offset byte and the
    // offset counts from the next instruction.
    int8_t off = static_cast<int8_t>(fetch());
    if (take) c.pc = (c.pc + static_cast<uint32_t>(static_cast<int32_t>(off))) & 0xFFFF;
  }
  void daa() {
    uint8_t a = c.a();
    uint32_t corr = 0;
    uint8_t lo = a & 0x0F, hi = a >> 4;
    if (lo > 9 || (c.cc & kH)) corr |= 0x06;
    // A high digit of 9 needs correcting too when the low digit will carry into it: 0x9A gets 0x66
    // added, giving 0x100, so A is 0x00 with C set. After 0x19 + 0x28 = 0x41 the half carry alone
    // adds 6, giving 0x47.
    if (hi > 9 || (hi > 8 && lo > 9) || (c.cc & kC)) corr |= 0x60;
    uint32_t r = a + corr;
    c.set_a(static_cast<uint8_t>(r));
    nz8(r);
    c.cc &= static_cast<uint8_t>(~kV);
    // C is set here but never cleared, so a carry from the addition before survives for the next
    // digit pair.
    if (r & 0x100) c.cc |= kC;
  }

  // Operand of the 0x80-0xFF rows: the mode is the high nibble's low two bits.
  template <int Mode>
  uint16_t ea8() {
    switch (Mode) {
      case 0: {
        // Immediate mode returns the address of the operand byte itself, so the instruction code
        // can read every mode in the same way.
        uint16_t a = static_cast<uint16_t>(c.pc);
        c.pc = (c.pc + 1) & 0xFFFF;
        return a;
      }
      case 1:
        return ea_direct();
      case 2:
        return ea_indexed();
      default:
        return ea_extended();
    }
  }
  template <int Mode>
  uint16_t ea16() {
    // A word immediate occupies two bytes; in the other modes only the address is encoded, so ea8
    // serves unchanged.
    if (Mode == 0) {
      uint16_t a = static_cast<uint16_t>(c.pc);
      c.pc = (c.pc + 2) & 0xFFFF;
      return a;
    }
    return ea8<Mode>();
  }

  // The register rows 0x80-0xFF for one mode (0 imm, 1 direct, 2 indexed, 3 extended).
  template <bool V1, int Mode>
  void reg_op(uint8_t op) {
    // Bit 6 of the opcode separates the B half from the A half: 0x8B adds to A and 0xCB to B
    // through the same case.
    bool side_b = op & 0x40;
    uint8_t r = side_b ? c.b() : c.a();
    auto store_acc = [&](uint8_t v) {
      if (side_b)
        c.set_b(v);
      else
        c.set_a(v);
    };
    switch (op & 0x0F) {
      case 0x0:
        store_acc(sub8(r, rd(ea8<Mode>()), 0));
        break;
      case 0x1:
        sub8(r, rd(ea8<Mode>()), 0);
        break;
      case 0x2:
        store_acc(sub8(r, rd(ea8<Mode>()), carry()));
        break;
      case 0x3:
        // Without the HD6301 set the opcode does nothing and its operand is not skipped, so
        // execution goes on at the byte after it.
        if (!V1) break;
        if (side_b)
          c.d = add16(c.d, rd16(ea16<Mode>()));
        else
          c.d = sub16(c.d, rd16(ea16<Mode>()), true);
        break;
      case 0x4:
        r &= rd(ea8<Mode>());
        store_acc(r);
        logic8(r);
        break;
      case 0x5:
        logic8(static_cast<uint8_t>(r & rd(ea8<Mode>())));
        break;
      case 0x6:
        r = rd(ea8<Mode>());
        store_acc(r);
        logic8(r);
        break;
      case 0x7:
        wr(ea8<Mode>(), r);
        logic8(r);
        break;
      case 0x8:
        r ^= rd(ea8<Mode>());
        store_acc(r);
        logic8(r);
        break;
      case 0x9:
        store_acc(add8(r, rd(ea8<Mode>()), carry()));
        break;
      case 0xA:
        r |= rd(ea8<Mode>());
        store_acc(r);
        logic8(r);
        break;
      case 0xB:
        store_acc(add8(r, rd(ea8<Mode>()), 0));
        break;
      case 0xC:
        if (!side_b) {
          sub16(c.x, rd16(ea16<Mode>()), V1);
        } else if (V1) {
          c.d = rd16(ea16<Mode>());
          logic16(c.d);
        } else if (Mode == 3) {
          // On the MC6800, 0xFC adds the word at the extended address to X; the other modes of
          // this column do nothing there.
          c.x = add16(c.x, rd16(ea16<Mode>()));
        }
        break;
      case 0xD:
        if (!side_b) {
          uint16_t target;
          if (Mode == 0) {
            int8_t off = static_cast<int8_t>(fetch());
            // Pushed after the offset is fetched, so the return address is the next instruction.
            // At 0x1000 with offset 0x10, 0x1002 is stacked and the target is 0x1012.
            push16(static_cast<uint16_t>(c.pc));
            target = static_cast<uint16_t>(c.pc + off);
          } else {
            target = ea8<Mode>();
            // The operand bytes are already consumed by ea8, so pc is the return address.
            push16(static_cast<uint16_t>(c.pc));
          }
          c.pc = target;
        } else if (V1) {
          wr16(ea16<Mode>(), c.d);
          logic16(c.d);
        }
        break;
      case 0xE: {
        uint16_t v = rd16(ea16<Mode>());
        if (side_b)
          c.x = v;
        else
          c.sp = v;
        logic16(v);
        break;
      }
      case 0xF: {
        uint16_t v = side_b ? c.x : c.sp;
        wr16(ea16<Mode>(), v);
        logic16(v);
        break;
      }
    }
  }

  // AIM, OIM, EIM, TIM: mask first, then the offset or direct address.
  void bit_immediate(uint8_t op, bool indexed) {
    uint8_t mask = fetch();
    uint16_t addr = indexed ? ea_indexed() : ea_direct();
    uint8_t m = rd(addr);
    uint8_t r;
    switch (op & 0x0F) {
      case 0x1:
        r = m & mask;
        wr(addr, r);
        break;
      case 0x2:
        r = m | mask;
        wr(addr, r);
        break;
      case 0x5:
        r = m ^ mask;
        wr(addr, r);
        break;
      default:
        // TIM only sets flags from the masked value and writes nothing back.
        r = m & mask;
        break;
    }
    logic8(r);
  }

  template <bool V1>
  void dispatch(uint8_t op) {
    switch (op) {
// Makes four cases from one low nibble: A, B, indexed and extended. UNARY_ROW(0x4) covers 0x44,
// 0x54, 0x64 and 0x74. The nibble is a template argument, so each case gets its own constant
// switch in unary.
#define UNARY_ROW(n)             \
  case 0x40 + n:                 \
    unary_acc_a<n>();            \
    break;                       \
  case 0x50 + n:                 \
    unary_acc_b<n>();            \
    break;                       \
  case 0x60 + n:                 \
    unary_mem<n>(ea_indexed());  \
    break;                       \
  case 0x70 + n:                 \
    unary_mem<n>(ea_extended()); \
    break;
      UNARY_ROW(0x0)
      UNARY_ROW(0x3)
      UNARY_ROW(0x4)
      UNARY_ROW(0x6)
      UNARY_ROW(0x7)
      UNARY_ROW(0x8)
      UNARY_ROW(0x9)
      UNARY_ROW(0xA)
      UNARY_ROW(0xC)
      UNARY_ROW(0xD)
#undef UNARY_ROW
      case 0x4F:
        unary_acc_a<0xF>();
        break;
      case 0x5F:
        unary_acc_b<0xF>();
        break;
      case 0x6F:
        // Indexed CLR writes without reading first, unlike 0x7F, which goes through unary_mem;
        // that is why the 0xF row is spelled out.
        wr(ea_indexed(), 0);
        c.cc = static_cast<uint8_t>((c.cc & ~(kN | kV | kC)) | kZ);
        break;
      case 0x7F:
        unary_mem<0xF>(ea_extended());
        break;
      case 0x6E:
        c.pc = ea_indexed();
        break;
      case 0x7E:
        c.pc = ea_extended();
        break;
      case 0x61:
      case 0x62:
      case 0x65:
      case 0x6B:
        if (V1) bit_immediate(op, true);
        break;
      case 0x71:
      case 0x72:
      case 0x75:
      case 0x7B:
        if (V1) bit_immediate(op, false);
        break;

      case 0x01:
        break;
      case 0x04:
        if (V1) {
          uint16_t old = c.d;
          c.d = static_cast<uint16_t>(old >> 1);
          c.cc = static_cast<uint8_t>((c.cc & ~(kN | kZ | kC)) | (c.d == 0 ? kZ : 0) | (old & 1));
        }
        break;
      case 0x05:
        if (V1) {
          uint16_t old = c.d;
          c.d = static_cast<uint16_t>(old << 1);
          nz16(c.d);
          bool n = c.d & 0x8000, cy = old & 0x8000;
          c.cc = static_cast<uint8_t>((c.cc & ~(kV | kC)) | ((n != cy) ? kV : 0) | (cy ? kC : 0));
        }
        break;
      case 0x06:
        c.cc = c.a();
        // Loading the flags may have cleared I, so a request held back by the mask is taken at
        // once.
        pending_check_if_clear();
        break;
      case 0x07:
        c.set_a(c.cc);
        break;
      case 0x08:
        c.x = static_cast<uint16_t>(c.x + 1);
        c.cc = static_cast<uint8_t>((c.cc & ~kZ) | (c.x == 0 ? kZ : 0));
        break;
      case 0x09:
        c.x = static_cast<uint16_t>(c.x - 1);
        c.cc = static_cast<uint8_t>((c.cc & ~kZ) | (c.x == 0 ? kZ : 0));
        break;
      case 0x0A:
        c.cc &= static_cast<uint8_t>(~kV);
        break;
      case 0x0B:
        c.cc |= kV;
        break;
      case 0x0C:
        c.cc &= static_cast<uint8_t>(~kC);
        break;
      case 0x0D:
        c.cc |= kC;
        break;
      case 0x0E:
        c.cc &= static_cast<uint8_t>(~kI);
        pending_check();
        break;
      case 0x0F:
        c.cc |= kI;
        break;
      case 0x10:
        c.set_a(sub8(c.a(), c.b(), 0));
        break;
      case 0x11:
        sub8(c.a(), c.b(), 0);
        break;
      case 0x16:
        c.set_b(c.a());
        logic8(c.b());
        break;
      case 0x17:
        c.set_a(c.b());
        logic8(c.a());
        break;
      case 0x18:
        if (V1) {
          uint16_t t = c.d;
          c.d = c.x;
          c.x = t;
        }
        break;
      case 0x19:
        daa();
        break;
      case 0x1B:
        c.set_a(add8(c.a(), c.b(), 0));
        break;

      case 0x20: {
        uint8_t off = fetch();
        c.pc =
            (c.pc + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(off)))) & 0xFFFF;
        // An offset of -2 branches to itself, a loop that only an interrupt can leave, so the
        // timer can skip to its next event.
        if (off == 0xFE) idle_speedup();
        break;
      }
      case 0x21:
        fetch();
        break;
      case 0x22:
        branch(!(c.cc & (kC | kZ)));
        break;
      case 0x23:
        branch(c.cc & (kC | kZ));
        break;
      case 0x24:
        branch(!(c.cc & kC));
        break;
      case 0x25:
        branch(c.cc & kC);
        break;
      case 0x26:
        branch(!(c.cc & kZ));
        break;
      case 0x27:
        branch(c.cc & kZ);
        break;
      case 0x28:
        branch(!(c.cc & kV));
        break;
      case 0x29:
        branch(c.cc & kV);
        break;
      case 0x2A:
        branch(!(c.cc & kN));
        break;
      case 0x2B:
        branch(c.cc & kN);
        break;
      case 0x2C:
        // N and V are different bits of cc; the ! turns each into a bool so that they can be
        // compared. Equal means greater or equal in a signed comparison.
        branch(!(c.cc & kN) == !(c.cc & kV));
        break;
      case 0x2D:
        branch(!(c.cc & kN) != !(c.cc & kV));
        break;
      case 0x2E:
        branch(!(c.cc & kZ) && (!(c.cc & kN) == !(c.cc & kV)));
        break;
      case 0x2F:
        branch((c.cc & kZ) || (!(c.cc & kN) != !(c.cc & kV)));
        break;

      case 0x30:
        // sp names the free byte below the stack, so X gets the address of the last byte pushed;
        // 0x35 subtracts the 1 again.
        c.x = static_cast<uint16_t>(c.sp + 1);
        break;
      case 0x31:
        c.sp = static_cast<uint16_t>(c.sp + 1);
        break;
      case 0x32:
        c.set_a(pull());
        break;
      case 0x33:
        c.set_b(pull());
        break;
      case 0x34:
        c.sp = static_cast<uint16_t>(c.sp - 1);
        break;
      case 0x35:
        c.sp = static_cast<uint16_t>(c.x - 1);
        break;
      case 0x36:
        push(c.a());
        break;
      case 0x37:
        push(c.b());
        break;
      case 0x38:
        if (V1) c.x = pull16();
        break;
      case 0x39:
        c.pc = pull16();
        break;
      case 0x3A:
        if (V1) c.x = static_cast<uint16_t>(c.x + c.b());
        break;
      case 0x3B: {
        c.cc = pull();
        c.set_b(pull());
        c.set_a(pull());
        c.x = pull16();
        c.pc = pull16();
        pending_check_if_clear();
        break;
      }
      case 0x3C:
        if (V1) push16(c.x);
        break;
      case 0x3D:
        if (V1) {
          c.d = static_cast<uint16_t>(c.a() * c.b());
          // C takes bit 7 of the product, so adding it to A rounds to the high byte: 0x10 * 0x18 =
          // 0x0180 sets C, and A goes from 1 to 2.
          c.cc = static_cast<uint8_t>((c.cc & ~kC) | ((c.d & 0x80) ? kC : 0));
        }
        break;
      case 0x3E:
        // The waiting bit is set before the check, so an interrupt taken there sees the registers
        // as already stacked. If none is taken, the bit stays set and the following steps idle in
        // run.
        c.wait_state |= 0x08;
        push_all();
        pending_check_if_clear();
        if (c.wait_state & 0x08) idle_speedup();
        break;
      case 0x3F:
        push_all();
        // Set after push_all, so the stacked flags hold the caller's mask.
        c.cc |= kI;
        c.pc = rd16(0xFFFA);
        break;

// Gathers the 32 opcodes of one addressing mode, 16 for A and 16 for B at base + 0x40, so that the
// mode is a compile-time constant in reg_op.
#define REG_ROWS(base, mode) \
  case base + 0x0:           \
  case base + 0x1:           \
  case base + 0x2:           \
  case base + 0x3:           \
  case base + 0x4:           \
  case base + 0x5:           \
  case base + 0x6:           \
  case base + 0x7:           \
  case base + 0x8:           \
  case base + 0x9:           \
  case base + 0xA:           \
  case base + 0xB:           \
  case base + 0xC:           \
  case base + 0xD:           \
  case base + 0xE:           \
  case base + 0xF:           \
  case base + 0x40 + 0x0:    \
  case base + 0x40 + 0x1:    \
  case base + 0x40 + 0x2:    \
  case base + 0x40 + 0x3:    \
  case base + 0x40 + 0x4:    \
  case base + 0x40 + 0x5:    \
  case base + 0x40 + 0x6:    \
  case base + 0x40 + 0x7:    \
  case base + 0x40 + 0x8:    \
  case base + 0x40 + 0x9:    \
  case base + 0x40 + 0xA:    \
  case base + 0x40 + 0xB:    \
  case base + 0x40 + 0xC:    \
  case base + 0x40 + 0xD:    \
  case base + 0x40 + 0xE:    \
  case base + 0x40 + 0xF:    \
    reg_op<V1, mode>(op);    \
    break;
        REG_ROWS(0x80, 0)
        REG_ROWS(0x90, 1)
        REG_ROWS(0xA0, 2)
        REG_ROWS(0xB0, 3)
#undef REG_ROWS

      default:
        break;
    }
  }

  template <bool V1>
  int run() {
    // Takes the completed turns off the counter and both event points, keeping their distances
    // while the numbers stay small. Counter 0x10005 with points 0x18000 and 0x1FFFF becomes 0x0005
    // with 0x8000 and 0xFFFF.
    uint32_t wraps = c.counter >> 16;
    c.output_compare -= wraps << 16;
    c.overflow_point -= wraps << 16;
    c.counter &= 0xFFFF;
    c.timer_next = c.output_compare < c.overflow_point ? c.output_compare : c.overflow_point;

    // An interrupt the board entered after the previous step has its cycles charged to the timer
    // here, before the next instruction runs.
    add_extra();
    // While waiting nothing is fetched: the timer skips to its next event and the step costs one
    // NOP from the current table.
    if (c.wait_state & 0x08) {
      idle_speedup();
      return c.cycle_table[0x01];
    }
    c.prev_pc = c.pc;
    uint8_t op = fetch();
    dispatch<V1>(op);
    int cycles = c.cycle_table[op];
    c.counter += static_cast<uint32_t>(cycles);
    if (c.counter >= c.timer_next) clock_timer();
    // Comes after clock_timer because an interrupt entered by the instruction or the timer has
    // added to extra_cycles. The returned count holds the instruction's cycles alone.
    add_extra();
    return cycles;
  }
  void add_extra() {
    c.counter += static_cast<uint32_t>(c.extra_cycles);
    if (c.counter >= c.timer_next) clock_timer();
    c.extra_cycles = 0;
  }
};

}  // namespace m6800_detail

// The bus is the board itself: its registers are this core's, its read/write the memory map.
template <class Bus>
int32_t mc6800::step_cpu(Bus& bus) {
  static_assert(std::is_base_of_v<mc6800, Bus>);
  if constexpr (kTakesSharedStep<mc6800, Bus>) {
    return step_cpu<mc6800>(bus);
  } else {
    m6800_detail::Exec<Bus> e{bus};
    // The variant is tested once a step and becomes a template constant, so the instruction code
    // itself does not test it at run time.
    return bus.variant ? e.template run<true>() : e.template run<false>();
  }
}

template <class Bus>
void mc6800::interrupt(Bus& bus, uint16_t vector) {
  static_assert(std::is_base_of_v<mc6800, Bus>);
  m6800_detail::Exec<Bus>{bus}.interrupt(vector);
}

// Instantiated in mc6800.cpp: the plain execute and the shared step of the sanitizer builds.
extern template int32_t mc6800::step_cpu<mc6800>(mc6800&);
