// Flag arithmetic of the Z80 interpreter: results and F through the core's flag tables.
// Bits 5 and 3 of F are never taken from a result here (only DAA's table sets them).
#pragma once

#include <cstdint>

#include "cpu/z80/z80cpu.h"

namespace z80_detail {

// The DD/FD opcodes with an indexed meaning; every other byte after DD or FD drops the prefix.
constexpr bool z80_index_form(int op) {
  // The opcode splits into bit fields of 2, 3 and 3: 0x66 gives x 1, y 4, z 6.
  const int x = op >> 6, y = (op >> 3) & 7, z = op & 7;
  auto uses_hl = [](int r) { return r == 4 || r == 5 || r == 6; };
  // LD r,r' is indexed when either side is H, L or (HL). 0x76 has 6 in both fields but is HALT, so
  // it is excluded.
  if (x == 1) return op != 0x76 && (uses_hl(y) || uses_hl(z));
  if (x == 2) return uses_hl(z);
  switch (op) {
    case 0x09:
    case 0x19:
    case 0x21:
    case 0x22:
    case 0x23:
    case 0x24:
    case 0x25:
    case 0x26:
    case 0x29:
    case 0x2A:
    case 0x2B:
    case 0x2C:
    case 0x2D:
    case 0x2E:
    case 0x34:
    case 0x35:
    case 0x36:
    case 0x39:
    case 0xCB:
    case 0xE1:
    case 0xE3:
    case 0xE5:
    case 0xE9:
    case 0xF9:
      return true;
    default:
      return false;
  }
}

// The DD CB / FD CB opcodes that do something: every BIT, and the rest only on (index+d).
constexpr bool z80_index_cb_form(int op) {
  return (op >> 6) == 1 || (op & 7) == 6;
}

// Holds nothing but a reference to the CPU. The helpers rewrite AF in place; inc8, dec8 and the
// shifts also return a result that the caller has to store. The flag tables must be built first,
// which the z80cpu constructor does.
class Alu {
 public:
  explicit Alu(z80cpu& cpu) : c(cpu) {}

 protected:
  z80cpu& c;

  static constexpr uint32_t kS = z80cpu::kFlagS, kZ = z80cpu::kFlagZ, kH = z80cpu::kFlagH,
                            kPV = z80cpu::kFlagPV, kN = z80cpu::kFlagN, kC = z80cpu::kFlagC;

  uint32_t carry() const { return c.AF & kC; }
  void set_af(uint32_t a, uint32_t f) { c.AF = ((a & 0xFF) << 8) | (f & 0xFF); }

  void add8(uint8_t v, uint32_t cy) {
    const uint32_t a = c.a();
    const uint32_t res = a + v + cy;  // at most 0x1FF: bit 8 is the carry
    // 0x7F + 1 gives res 0x80 and an xor of 0xFE: bits 7 and 8 differ, so P/V is set, bit 4 sets
    // H, and F becomes 0x94.
    set_af(res, c.sz_table[res] | c.half_overflow_table[a ^ v ^ res]);
  }
  // res is the 9-bit difference, bit 8 the borrow.
  uint32_t sub_flags(uint32_t a, uint8_t v, uint32_t res) const {
    return c.sz_table[res] | c.half_overflow_table[a ^ v ^ res] | kN;
  }
  void sub8(uint8_t v, uint32_t cy) {
    const uint32_t a = c.a();
    // Nine bits keep the table index in range and leave the borrow in bit 8: 0 - 1 gives 0x1FF, so
    // A is 0xFF with carry set.
    const uint32_t res = (a - v - cy) & 0x1FF;
    set_af(res, sub_flags(a, v, res));
  }
  void cp8(uint8_t v) {
    const uint32_t a = c.a();
    const uint32_t res = (a - v) & 0x1FF;
    c.AF = (c.AF & 0xFF00) | sub_flags(a, v, res);
  }
  void and8(uint8_t v) {
    const uint32_t r = c.a() & v;
    set_af(r, c.szp_table[r] | kH);
  }
  void xor8(uint8_t v) {
    const uint32_t r = c.a() ^ v;
    set_af(r, c.szp_table[r]);
  }
  void or8(uint8_t v) {
    const uint32_t r = c.a() | v;
    set_af(r, c.szp_table[r]);
  }
  void neg() {
    const uint8_t v = c.a();
    // Only 0x80 overflows: res is 0x180, A stays 0x80, and P/V and C are set.
    const uint32_t res = (0u - v) & 0x1FF;
    set_af(res, sub_flags(0, v, res));
  }
  uint8_t inc8(uint8_t v) {
    const uint8_t r = static_cast<uint8_t>(v + 1);
    // The mask keeps A and the carry, which INC does not change.
    c.AF = (c.AF & 0xFF01) | c.inc_table[r];
    return r;
  }
  uint8_t dec8(uint8_t v) {
    const uint8_t r = static_cast<uint8_t>(v - 1);
    c.AF = (c.AF & 0xFF01) | c.dec_table[r];
    return r;
  }

  uint32_t add16(uint32_t a, uint32_t b) {
    const uint32_t res = a + b;
    // Keeps A, S, Z and P/V. H is the carry into bit 12, moved down to bit 4: 0x0FFF + 1 sets it.
    // Both operands must be 16-bit, or res >> 16 would spill beyond the carry flag.
    c.AF = (c.AF & 0xFFC4) | (((a ^ b ^ res) >> 8) & kH) | (res >> 16);
    return res & 0xFFFF;
  }
  // overflow is 0 or 0x8000, which the shift by 13 turns into P/V (0x04).
  void flags16(uint32_t hl, uint32_t v, uint32_t res, uint32_t overflow, uint32_t n) {
    const uint32_t r = res & 0xFFFF;
    c.AF = (c.AF & 0xFF00) | ((res >> 16) & kC) | ((r >> 8) & kS) | (r ? 0 : kZ) |
           (((hl ^ v ^ res) >> 8) & kH) | (overflow >> 13) | n;
    c.HL = r;
  }
  void adc16(uint32_t v) {
    const uint32_t hl = c.HL;
    const uint32_t res = hl + v + carry();
    // An addition overflows when the result's sign differs from that of both operands.
    flags16(hl, v, res, (hl ^ res) & (v ^ res) & 0x8000, 0);
  }
  void sbc16(uint32_t v) {
    const uint32_t hl = c.HL;
    const uint32_t res = (hl - v - carry()) & 0x1FFFF;
    // A subtraction overflows when the operands' signs differ and the result's sign is not that of
    // HL.
    flags16(hl, v, res, (hl ^ v) & (hl ^ res) & 0x8000, kN);
  }

  // Accumulator rotations keep S, Z, P/V and bits 5 and 3.
  void rot_a(uint32_t r, uint32_t cy) { c.AF = ((r & 0xFF) << 8) | (c.AF & 0xEC) | cy; }
  void rlca() {
    const uint32_t a = c.a();
    rot_a((a << 1) | (a >> 7), a >> 7);
  }
  void rrca() {
    const uint32_t a = c.a();
    rot_a((a >> 1) | (a << 7), a & 1);
  }
  void rla() {
    const uint32_t a = c.a();
    // The old carry enters bit 0; it is read before rot_a replaces it.
    rot_a((a << 1) | carry(), a >> 7);
  }
  void rra() {
    const uint32_t a = c.a();
    rot_a((a >> 1) | (carry() << 7), a & 1);
  }

  // r may be wider than 8 bits, so it is cut before the lookup; otherwise bit 8 would select the
  // table half with carry set. cy must be 0 or 1.
  uint8_t shift_result(uint32_t r, uint32_t cy) {
    const auto v = static_cast<uint8_t>(r);
    c.AF = (c.AF & 0xFF00) | c.szp_table[v] | cy;
    return v;
  }
  uint8_t rlc(uint8_t v) { return shift_result((v << 1) | (v >> 7), v >> 7); }
  uint8_t rrc(uint8_t v) { return shift_result((v >> 1) | (v << 7), v & 1); }
  uint8_t rl(uint8_t v) { return shift_result((v << 1) | carry(), v >> 7); }
  uint8_t rr(uint8_t v) { return shift_result((v >> 1) | (carry() << 7), v & 1); }
  uint8_t sla(uint8_t v) { return shift_result(v << 1, v >> 7); }
  // Bit 7 is copied back to keep the sign: 0x81 becomes 0xC0 with carry set.
  uint8_t sra(uint8_t v) { return shift_result((v >> 1) | (v & 0x80), v & 1); }
  uint8_t sll(uint8_t v) { return shift_result((v << 1) | 1, v >> 7); }
  uint8_t srl(uint8_t v) { return shift_result(v >> 1, v & 1); }

  void bit(int b, uint8_t v) {
    const uint32_t set = v & (1u << b);
    // S can be set only when bit 7 is the one tested.
    c.AF = (c.AF & 0xFF01) | kH | (set ? 0 : kZ) | (set & 0x80);
  }

  void set_a_szp(uint8_t a) { c.AF = (uint32_t{a} << 8) | (c.AF & kC) | c.szp_table[a]; }
  void ld_a_ir(uint8_t v) {
    c.AF = (uint32_t{v} << 8) | (c.AF & kC) | c.sz_table[v] | (c.IFF2 ? kPV : 0);
  }
  // P/V tells whether BC is nonzero, so BC must be decremented before the call. A and the carry
  // are kept.
  void block_compare(uint8_t v) {
    const uint32_t a = c.a();
    const uint32_t res = (a - v) & 0xFF;
    c.AF = (c.AF & 0xFF01) | c.sz_table[res] | ((a ^ v ^ res) & kH) | (c.BC ? kPV : 0) | kN;
  }
  // INI, IND, OUTI, OUTD and their repeats replace F whole.
  void block_io_flags() { c.AF = (c.AF & 0xFF00) | kN | ((c.BC & 0xFF00) ? 0 : kZ); }
};

}  // namespace z80_detail
