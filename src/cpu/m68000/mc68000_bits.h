// mc68000 handlers: shifts and rotates, single-bit operations, TAS and bit fields.
#pragma once

#include "cpu/m68000/mc68000_move.h"

namespace m68k {

// Executes the shift, rotate, single-bit, test-and-set and bit-field instructions on the emulated
// processor state. The handlers are templates fixed on operation and addressing mode, so those
// choices cost nothing at run time; each takes the opcode word, fetches extension words in
// instruction order, updates a register or memory, and returns its time. Both shift handlers leave
// arithmetic and flags to shift. The zero flag is kept inverted in not_z: a non-zero value there
// means Z is clear. Several enums also index timing tables, so their order matters.
enum ShiftOp { kAs, kLs, kRox, kRo };

// One shift or rotate of a Sz-byte value by n (0-63); sets the flags and returns the result.
template <int Op, bool Left, int Sz>
inline uint32_t shift(mc68000& c, uint32_t v, unsigned n) {
  constexpr unsigned w = Sz * 8;
  constexpr uint32_t m = kMask<Sz>;
  uint32_t r = v;
  // A zero count leaves X alone, and C is cleared except that a rotate through X copies X into it.
  // It needs its own branch because the right shift below uses n - 1.
  if (n == 0) {
    c.V = 0;
    c.C = Op == kRox ? (c.X ? 1 : 0) : 0;
  } else if constexpr (Op == kRo) {
    // A byte rotated by 8 has k = 0 and keeps its value, yet C is still taken from the result.
    const unsigned k = n % w;
    if (k) r = Left ? ((v << k) | (v >> (w - k))) & m : ((v >> k) | (v << (w - k))) & m;
    c.C = Left ? r & 1 : (r >> (w - 1)) & 1;
    c.V = 0;
  } else if constexpr (Op == kRox) {
    // X acts as one extra bit above the value, so a byte rotates through 9 positions and a long
    // through 33, which is why the work is done in 64 bits.
    const unsigned k = n % (w + 1);
    const uint64_t m1 = (uint64_t{1} << (w + 1)) - 1;
    uint64_t val = (static_cast<uint64_t>(c.X ? 1 : 0) << w) | v;
    if (k)
      val = Left ? ((val << k) | (val >> (w + 1 - k))) & m1
                 : ((val >> k) | (val << (w + 1 - k))) & m1;
    r = static_cast<uint32_t>(val) & m;
    c.X = c.C = static_cast<uint32_t>(val >> w) & 1;
    c.V = 0;
  } else if constexpr (Left) {
    // In 64 bits every count up to 63 shifts as the processor does, and the last bit out is
    // bit w of the wide result.
    const uint64_t wide = uint64_t{v} << n;
    r = static_cast<uint32_t>(wide) & m;
    c.C = static_cast<uint32_t>(wide >> w) & 1;
    if constexpr (Op == kAs) {
      if (n < w) {
        // V means the sign changed at some step, so the top n + 1 bits must not be mixed. For a
        // byte shifted by 1, top is 0xC0; v = 0x40 gives t = 0x40, neither 0 nor 0xC0, so V is
        // set.
        const uint32_t top =
            static_cast<uint32_t>(~(uint64_t{m} >> (n + 1))) & m;  // top n + 1 bits
        const uint32_t t = v & top;
        c.V = t != 0 && t != top;
      } else {
        // Zeros have reached the sign bit by now, so any non-zero value changed sign on the way.
        c.V = v != 0;
      }
    } else {
      c.V = 0;
    }
    c.X = c.C;
  } else {
    // The same in 64 bits; a logical shift's value is never negative there. Bit 0 of the
    // value shifted by one less is the last bit out.
    const int64_t wide = Op == kAs ? int64_t{static_cast<int32_t>(sext<Sz>(v))} : int64_t{v};
    const int64_t out = wide >> (n - 1);
    r = static_cast<uint32_t>(out >> 1) & m;
    c.C = static_cast<uint32_t>(out) & 1;
    c.V = 0;
    c.X = c.C;
  }
  c.N = n_word<Sz>(r);
  c.not_z = r;
  return r;
}

// Register forms: count from bits 9-11 (immediate 1-8) or from Dx modulo 64.
template <class Cpu, int Op, bool Left, int Sz, bool CountReg>
int32_t op_shift_reg(Cpu& c, uint32_t ir) {
  // The count is copied before the write, so a register that shifts itself uses its old value.
  const unsigned n = CountReg ? c.D[rx(ir)] & 63 : quick_count(ir);
  uint32_t& d = c.D[ry(ir)];
  set_low<Sz>(d, shift<Op, Left, Sz>(c, d & kMask<Sz>, n));
  return (Sz == 4 ? 8 : 6) + 2 * static_cast<int>(n);
}

template <class Cpu, int Op, bool Left, int M>
int32_t op_shift_mem(Cpu& c, uint32_t ir) {
  ea_modify<M, 2>(c, ry(ir), [&](uint32_t v) { return shift<Op, Left, 2>(c, v, 1); });
  return 8 + ea_time(M, 2);
}

enum BitOp { kBtst, kBchg, kBclr, kBset };

template <class Cpu, int Op, int M, bool Static>
int32_t op_bit(Cpu& c, uint32_t ir) {
  // The immediate bit number precedes the address's extension words, so it must be fetched before
  // ea_read or ea_modify.
  const uint32_t number = Static ? imm8(c) : c.D[rx(ir)];
  if constexpr (M == Dn) {
    uint32_t& d = c.D[ry(ir)];
    const uint32_t mask = 1u << (number & 31);
    // Z reports the bit as it was, so this must come before the change.
    c.not_z = d & mask;
    if constexpr (Op == kBchg) d ^= mask;
    if constexpr (Op == kBclr) d &= ~mask;
    if constexpr (Op == kBset) d |= mask;
    constexpr int t[] = {6, 8, 10, 8};
    return t[Op] + (Static ? 4 : 0);
  } else {
    const uint32_t mask = 1u << (number & 7);
    if constexpr (Op == kBtst) {
      c.not_z = ea_read<M, 1>(c, ry(ir)) & mask;
    } else {
      ea_modify<M, 1>(c, ry(ir), [&](uint32_t v) {
        c.not_z = v & mask;
        return Op == kBchg ? v ^ mask : Op == kBclr ? v & ~mask : v | mask;
      });
    }
    return (Op == kBtst ? 4 : 8) + (Static ? 4 : 0) + ea_time(M, 1);
  }
}

template <class Cpu, int M>
int32_t op_tas(Cpu& c, uint32_t ir) {
  ea_modify<M, 1>(c, ry(ir), [&](uint32_t v) {
    // The flags describe the byte before bit 7 is set.
    logic_flags<1>(c, v);
    return v | 0x80;
  });
  return M == Dn ? 4 : 14 + ea_time(M, 1);
}

enum BitFieldOp { kBftst, kBfextu, kBfchg, kBfexts, kBfclr, kBfffo, kBfset, kBfins };

template <class Cpu, int Op, int M>
int32_t op_bitfield(Cpu& c, uint32_t ir) {
  const uint32_t ext = imm16(c);
  const uint32_t raw_offset = (ext & 0x800) ? c.D[(ext >> 6) & 7] : (ext >> 6) & 31;
  const uint32_t raw_width = (ext & 0x20) ? c.D[ext & 7] : ext & 31;
  // A field of 0 means 32: (0 - 1) & 31 is 31, plus 1. A register value of 33 gives 1.
  const unsigned width = ((raw_width - 1) & 31) + 1;
  uint32_t& reg = c.D[(ext >> 12) & 7];
  const uint32_t top = width == 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> width);  // top width bits
  uint32_t field;
  uint32_t insert = 0;
  if constexpr (Op == kBfins) insert = width == 32 ? reg : reg << (32 - width);
  // Sign extension flips the field's top bit and subtracts it: width 4 with f = 0xA gives 2 - 8 =
  // -6.
  auto extract = [&](uint32_t f) {
    if constexpr (Op == kBfextu) reg = f;
    if constexpr (Op == kBfexts)
      reg = width == 32 ? f : ((f ^ (1u << (width - 1))) - (1u << (width - 1)));
  };
  auto ffo = [&](uint32_t f, uint32_t base) {
    // count leading zeros of the field, in its own width
    const uint32_t aligned = width == 32 ? f : f << (32 - width);
    // __builtin_clz is undefined for 0, so an empty field yields its width.
    unsigned lz = aligned ? static_cast<unsigned>(__builtin_clz(aligned)) : width;
    if (lz > width) lz = width;
    reg = base + lz;
  };
  auto flags = [&](uint32_t value_top) {
    c.N = value_top;
    c.not_z = value_top;
    c.V = c.C = 0;
  };
  if constexpr (M == Dn) {
    const unsigned o = raw_offset & 31;
    uint32_t& d = c.D[ry(ir)];
    const uint32_t rotated = o ? (d << o) | (d >> (32 - o)) : d;
    field = width == 32 ? rotated : rotated >> (32 - width);
    // The field may wrap from bit 0 to bit 31: offset 28 and width 8 give the mask 0xF000000F.
    const uint32_t mask = o ? (top >> o) | (top << (32 - o)) : top;
    if constexpr (Op == kBfins) {
      const uint32_t ins = o ? (insert >> o) | (insert << (32 - o)) : insert;
      flags(insert);
      d = (d & ~mask) | ins;
    } else {
      flags(rotated & top);
      if constexpr (Op == kBfchg) d ^= mask;
      if constexpr (Op == kBfclr) d &= ~mask;
      if constexpr (Op == kBfset) d |= mask;
    }
    extract(field);
    if constexpr (Op == kBfffo) ffo(field, o);
    constexpr int t[] = {6, 8, 12, 8, 12, 18, 12, 10};
    return t[Op];
  } else {
    const uint32_t e = ea_addr<M, 1>(c, ry(ir));
    const int32_t so =
        (ext & 0x800) ? static_cast<int32_t>(raw_offset) : static_cast<int32_t>(raw_offset);
    // The arithmetic shift rounds down, so offset -1 means the byte before e, with b = 7.
    const uint32_t b_addr = e + static_cast<uint32_t>(so >> 3);
    const unsigned b = static_cast<unsigned>(so) & 7;
    // A field starting at bit b can reach into a fifth byte. This implies b >= 1, so the shifts by
    // 8 - b stay within 7.
    const bool fifth = b + width > 32;
    const uint32_t l = rd32(c, b_addr);
    uint32_t f = 0;
    if (fifth && Op != kBfins) f = rd8(c, b_addr + 4);
    const uint32_t hi = (l << b) | (b ? (f >> (8 - b)) : 0);
    field = width == 32 ? hi : hi >> (32 - width);
    if constexpr (Op == kBfins) {
      flags(insert);
      wr32(c, b_addr, (l & ~(top >> b)) | (insert >> b));
      if (fifth) {
        const uint32_t f2 = rd8(c, b_addr + 4);
        // With b = 5 and width 30, three bits spill over and fm is 0xE0.
        const uint32_t fm = (top << (8 - b)) & 0xFF;
        wr8(c, b_addr + 4, (f2 & ~fm) | ((insert << (8 - b)) & 0xFF));
      }
    } else {
      flags(hi & top);
      if constexpr (Op == kBfchg || Op == kBfclr || Op == kBfset) {
        auto combine = [](uint32_t v, uint32_t mask) {
          return Op == kBfchg ? v ^ mask : Op == kBfclr ? v & ~mask : v | mask;
        };
        const uint32_t l2 = rd32(c, b_addr);
        wr32(c, b_addr, combine(l2, top >> b));
        if (fifth) {
          const uint32_t f2 = rd8(c, b_addr + 4);
          wr8(c, b_addr + 4, combine(f2, (top << (8 - b)) & 0xFF) & 0xFF);
        }
      }
    }
    extract(field);
    if constexpr (Op == kBfffo) ffo(field, raw_offset);
    constexpr int t[] = {17, 19, 24, 19, 24, 32, 24, 21};
    return t[Op] + ea_time(M, 1);
  }
}

}  // namespace m68k
