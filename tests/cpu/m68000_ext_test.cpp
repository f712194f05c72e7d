// The 68000-family core: shifts, multiply and divide, decimal, bit and bit-field operations,
// including the 68020 forms the 68000 vectors cannot reach.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "m68000_test_bus.h"

namespace {

using Bus = testing_support::M68000TestBus;

// One instruction and what it must do. setup may be null when the starting state is enough; check
// is required and also receives the cycles that step() returned.
struct Case {
  const char* name;
  std::vector<uint16_t> words;
  std::function<void(Bus&)> setup;
  std::function<void(Bus&, int)> check;
};

// Every case gets a new bus, so no register, flag or memory content carries over to the next. type
// selects the processor; 1 is the 68000.
void run_cases(const std::vector<Case>& cases, int type = 8) {
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Bus c(type);
    // Set before setup runs, so a case can rely on (A0) being 0x3000 or choose its own address.
    c.A[0] = 0x3000;
    if (k.setup) k.setup(c);
    const int cycles = c.step(k.words);
    k.check(c, cycles);
  }
}

// The core keeps this flag inverted: zero in not_z means Z is set. Cases that write not_z directly
// have to mind that.
bool z(const Bus& c) {
  return c.not_z == 0;
}
// Bit 3 of the condition codes is N.
bool n(const Bus& c) {
  return c.get_ccr() & 8;
}

// Counts at and beyond the operand size are where the flags are easy to get wrong: C and X take
// the last bit shifted out, and V on asl reports a sign change at any step, not just between start
// and end.
TEST(M68000Shifts, CountsAndFlags) {
  run_cases({
      {"asl.b #1 of 0x40 overflows",
       {0xE300},
       [](Bus& c) { c.D[0] = 0x40; },
       [](Bus& c, int) {
         // 0x40 becomes 0x80: the sign goes from 0 to 1, so V is set, while the bit shifted out is
         // 0.
         EXPECT_EQ(c.D[0], 0x80u);
         EXPECT_TRUE(c.V);
         EXPECT_FALSE(c.C);
         EXPECT_FALSE(c.X);
       }},
      {"asl.b #1 of 0xc0",
       {0xE300},
       [](Bus& c) { c.D[0] = 0xC0; },
       [](Bus& c, int) {
         // 0xC0 doubled is 0x180: the sign stays 1, so V is clear, and the 1 that falls out sets C
         // and X.
         EXPECT_EQ(c.D[0], 0x80u);
         EXPECT_FALSE(c.V);
         EXPECT_TRUE(c.C && c.X);
       }},
      {"asl.l by 32",
       {0xE3A0},
       [](Bus& c) { c.D[0] = 1, c.D[1] = 32; },
       [](Bus& c, int) {
         // The single 1 passes through bit 31, which sets V, and is the last bit to leave, which
         // sets C and X. One shift more, as in the case by 33, pushes out a 0.
         EXPECT_EQ(c.D[0], 0u);
         EXPECT_TRUE(c.C && c.X && c.V && z(c));
       }},
      {"asl.l by 31 tests the whole long",
       {0xE3A0},
       [](Bus& c) { c.D[0] = 1, c.D[1] = 31; },
       [](Bus& c, int) {
         // The sign changes only on the very last shift, so a V test that looks at fewer bits than
         // the whole long would miss it.
         EXPECT_EQ(c.D[0], 0x80000000u);
         EXPECT_TRUE(c.V);
       }},
      {"asl.l by 33",
       {0xE3A0},
       [](Bus& c) { c.D[0] = 1, c.D[1] = 33; },
       [](Bus& c, int) { EXPECT_FALSE(c.C || c.X); }},
      {"asr.w by 40 fills with the sign",
       {0xE260},
       [](Bus& c) { c.D[0] = 0x8000, c.D[1] = 40; },
       [](Bus& c, int) {
         // Past 16 shifts both the result and the last bit out are copies of the sign. A host
         // shift by the raw count would not be usable for this in a 16-bit value.
         EXPECT_EQ(c.D[0], 0xFFFFu);
         EXPECT_TRUE(c.C && c.X && n(c));
       }},
      {"lsr.b by 8",
       {0xE228},
       [](Bus& c) { c.D[0] = 0x80, c.D[1] = 8; },
       [](Bus& c, int) {
         // The eighth shift brings out the old bit 7, a 1. The next case shifts once more and
         // brings out a 0.
         EXPECT_EQ(c.D[0], 0u);
         EXPECT_TRUE(c.C && c.X);
       }},
      {"lsr.b by 9",
       {0xE228},
       [](Bus& c) { c.D[0] = 0x80, c.D[1] = 9; },
       [](Bus& c, int) { EXPECT_FALSE(c.C || c.X); }},
      {"roxl.b by 9 is a full turn",
       {0xE330},
       [](Bus& c) { c.D[0] = 0x5A, c.D[1] = 9, c.X = 1; },
       [](Bus& c, int) {
         // Eight data bits and X form a ring of nine, so nine steps restore both; C ends up equal
         // to X.
         EXPECT_EQ(c.D[0], 0x5Au);
         EXPECT_TRUE(c.X && c.C);
       }},
      {"count 64 is count 0",
       {0xE3A8},
       [](Bus& c) { c.D[0] = 0xF0, c.D[1] = 64, c.C = 1, c.X = 1; },
       [](Bus& c, int cycles) {
         // A register count is taken modulo 64. With a count of 0 the data and X stay, but C is
         // cleared, which is why both flags start as 1.
         EXPECT_EQ(c.D[0], 0xF0u);
         EXPECT_FALSE(c.C);
         EXPECT_TRUE(c.X);
         EXPECT_EQ(cycles, 8);
       }},
      {"rol.l by 32",
       {0xE3B8},
       [](Bus& c) { c.D[0] = 0x80000001, c.D[1] = 32; },
       [](Bus& c, int) {
         // A full turn leaves the value alone but still sets C from the last bit moved, here the 1
         // that ends in bit 0; this differs from a count of 0.
         EXPECT_EQ(c.D[0], 0x80000001u);
         EXPECT_TRUE(c.C);
       }},
      {"roxl.l #8", {0xE190}, nullptr, [](Bus&, int cycles) { EXPECT_EQ(cycles, 24); }},
      {"roxr.l #8", {0xE090}, nullptr, [](Bus&, int cycles) { EXPECT_EQ(cycles, 24); }},
      {"lsl.w (a0) by one",
       {0xE3D0},
       [](Bus& c) { c.poke16(0x3000, 0x8001); },
       [](Bus& c, int cycles) {
         // 0x8001 doubled is 0x10002: the word keeps 0x0002 and the top bit goes to C.
         EXPECT_EQ(c.peek16(0x3000), 0x0002u);
         EXPECT_TRUE(c.C);
         EXPECT_EQ(cycles, 12);
       }},
  });
}

// Products and quotients at the edges of their size, including the long forms with an extension
// word. Where a 64-bit product has one register for both halves, the high half remains: 0x80000000
// * 4 is 2^33, so D0 ends as 2.
TEST(M68000MulDiv, WordAndLongForms) {
  run_cases({
      {"mulu.w",
       {0xC0C1},
       [](Bus& c) { c.D[0] = 0xFFFF, c.D[1] = 0xFFFF; },
       [](Bus& c, int cycles) {
         // 65535 * 65535 is 0xFFFE0001; N comes from bit 31 of the full product.
         EXPECT_EQ(c.D[0], 0xFFFE0001u);
         EXPECT_TRUE(n(c));
         EXPECT_EQ(cycles, 54);
       }},
      {"muls.w",
       {0xC1C1},
       [](Bus& c) { c.D[0] = 0xFFFF, c.D[1] = 2; },
       [](Bus& c, int) { EXPECT_EQ(c.D[0], 0xFFFFFFFEu); }},
      {"muls.l overflowing",
       {0x4C01, 0x0800},
       [](Bus& c) { c.D[0] = 0x10000, c.D[1] = 0x10000; },
       [](Bus& c, int cycles) {
         // The product is 2^32. The 32-bit form keeps the low long, so Z is set although the
         // product is not zero, and V reports the lost part.
         EXPECT_EQ(c.D[0], 0u);
         EXPECT_TRUE(z(c) && c.V);
         EXPECT_EQ(cycles, 43);
       }},
      {"muls.l fitting",
       {0x4C01, 0x0800},
       [](Bus& c) { c.D[0] = 2, c.D[1] = 3; },
       [](Bus& c, int) {
         EXPECT_EQ(c.D[0], 6u);
         EXPECT_FALSE(c.V);
       }},
      {"mulu.l to the sign bit",
       {0x4C01, 0x0000},
       [](Bus& c) { c.D[0] = 0x80000000, c.D[1] = 1; },
       [](Bus& c, int) {
         // 0x80000000 fits 32 bits unsigned, so V stays clear; testing the product against the
         // signed range would set it.
         EXPECT_FALSE(c.V);
         EXPECT_TRUE(n(c));
       }},
      {"mulu.l 64-bit into one register",
       {0x4C01, 0x0400},
       [](Bus& c) { c.D[0] = 0x80000000, c.D[1] = 4; },
       [](Bus& c, int) { EXPECT_EQ(c.D[0], 2u); }},
      {"divu.w overflow",
       {0x80C1},
       [](Bus& c) { c.D[0] = 0x10000, c.D[1] = 1; },
       [](Bus& c, int cycles) {
         // The quotient 65536 needs 17 bits, so V is set and the dividend stays in D0 whole.
         EXPECT_TRUE(c.V);
         EXPECT_EQ(c.D[0], 0x10000u);
         EXPECT_EQ(cycles, 140);
       }},
      {"divs.w most negative by -1",
       {0x81C1},
       [](Bus& c) { c.D[0] = 0x80000000, c.D[1] = 0xFFFF, c.C = 1; },
       [](Bus& c, int cycles) {
         // The quotient would be +2^31, far beyond 16 bits. C starts as 1 to show that an
         // overflowing divide clears it.
         EXPECT_TRUE(c.V);
         EXPECT_FALSE(c.C);
         EXPECT_EQ(c.D[0], 0x80000000u);
         EXPECT_EQ(cycles, 158);
       }},
      {"divs.w rounds toward zero",
       {0x81C1},
       [](Bus& c) { c.D[0] = static_cast<uint32_t>(-7), c.D[1] = 2; },
       [](Bus& c, int) { EXPECT_EQ(c.D[0], 0xFFFFFFFDu); }},
      {"divu.l 64-bit",
       {0x4C42, 0x0401},
       [](Bus& c) { c.D[1] = 1, c.D[0] = 0, c.D[2] = 2; },
       [](Bus& c, int cycles) {
         // D1:D0 holds 2^32, and half of it is 0x80000000, which fits unsigned: V is clear, N is
         // bit 31 of the quotient, and the remainder 0 goes to D1.
         EXPECT_EQ(c.D[0], 0x80000000u);
         EXPECT_EQ(c.D[1], 0u);
         EXPECT_TRUE(n(c));
         EXPECT_FALSE(c.V);
         EXPECT_EQ(cycles, 78);
       }},
      {"divs.l with Dr = Dq keeps the quotient",
       {0x4C42, 0x0800},
       [](Bus& c) { c.D[0] = static_cast<uint32_t>(-9), c.D[2] = 2; },
       [](Bus& c, int) { EXPECT_EQ(c.D[0], static_cast<uint32_t>(-4)); }},
      {"divs.l most negative by -1",
       {0x4C42, 0x0801},
       [](Bus& c) { c.D[0] = 0x80000000, c.D[2] = 0xFFFFFFFF; },
       [](Bus& c, int) {
         // +2^31 does not fit a signed long. The same division on 32-bit host integers is
         // undefined in C++, so the core cannot simply carry it out.
         EXPECT_TRUE(c.V);
         EXPECT_EQ(c.D[0], 0x80000000u);
       }},
      {"divs.l 64-bit most negative by -1",
       {0x4C42, 0x0C01},
       [](Bus& c) { c.D[1] = 0x80000000, c.D[0] = 0, c.D[2] = 0xFFFFFFFF; },
       [](Bus& c, int) {
         // Here D1:D0 is -2^63 and the quotient would be +2^63, out of range even for signed
         // 64-bit host arithmetic.
         EXPECT_TRUE(c.V);
         EXPECT_EQ(c.D[1], 0x80000000u);
       }},
      {"zero divisor",
       {0x4C42, 0x0401},
       [](Bus& c) { c.D[0] = 5, c.set_ccr(0x0D); },
       [](Bus& c, int) {
         // Zero divide is vector 5, and the bus places its handlers 16 bytes apart.
         EXPECT_EQ(c.PC, Bus::kHandlers + 16 * 5);
         // The stack frame starts with the status word, so the saved PC is at A7 + 2. It points
         // behind the two-word instruction, so a return goes on after the divide.
         EXPECT_EQ(c.peek32(c.A[7] + 2), 0x1004u);
         EXPECT_EQ(c.D[0], 5u);
         // The condition codes start as 0x0D, with N, Z and C set: N survives the trap and C does
         // not.
         EXPECT_TRUE(n(c));
         EXPECT_FALSE(c.C);
       }},
  });
}

// Quotients on both sides of the 16-bit limits, the remainder taking the dividend's sign. An
// overflow keeps D0, N and Z; C is always cleared. CCR before: X N Z V C as given.
TEST(M68000MulDiv, WordDivideAtTheQuotientLimits) {
  struct Div {
    const char* name;
    uint16_t opcode;  // DIVU.W or DIVS.W D1,D0
    uint32_t dividend;
    uint16_t divisor;
    bool overflow;
    // The remainder is in the upper word and the quotient in the lower. Overflow rows hold 0 here
    // and are checked against the dividend instead.
    uint32_t d0_after;  // when it fits
  };
  constexpr uint16_t kDivu = 0x80C1, kDivs = 0x81C1;
  // The cast is needed because a negative constant inside the braces would be a narrowing
  // conversion to uint32_t, which does not compile.
  const auto neg = [](int32_t v) { return static_cast<uint32_t>(v); };
  // Two rows worked out: 0xFFFF * 0xFFFF + 0xFFFE is 0xFFFEFFFF, the largest dividend whose
  // quotient still fits that divisor; and -98306 is 3 * -32768 - 2, so the upper word holds -2,
  // 0xFFFE, and the lower 0x8000.
  const Div cases[] = {
      {"divu 0xFFFF fits", kDivu, 0x0001FFFE, 2, false, 0x0000FFFF},
      {"divu 0xFFFF with the largest remainder", kDivu, 0xFFFEFFFF, 0xFFFF, false, 0xFFFEFFFF},
      {"divu 0x10000 overflows", kDivu, 0x00020000, 2, true, 0},
      {"divu 0x10001 overflows", kDivu, 0xFFFF0000, 0xFFFF, true, 0},
      {"divu 0 is zero", kDivu, 0x00000001, 2, false, 0x00010000},
      {"divs 32767 fits", kDivs, 98303, 3, false, 0x00027FFF},
      {"divs 32768 overflows", kDivs, 98304, 3, true, 0},
      {"divs -32768 fits", kDivs, neg(-98304), 3, false, 0x00008000},
      {"divs -32768 with remainder -2", kDivs, neg(-98306), 3, false, 0xFFFE8000},
      {"divs -32769 overflows", kDivs, neg(-98307), 3, true, 0},
      {"divs -32768 by a negative divisor", kDivs, 98304, 0xFFFD, false, 0x00008000},
      {"divs 32768 by a negative divisor overflows", kDivs, neg(-98304), 0xFFFD, true, 0},
      {"divs 2^30 by -32768 fits", kDivs, 0x40000000, 0x8000, false, 0x00008000},
      {"divs -2^31 by -32768 overflows", kDivs, 0x80000000, 0x8000, true, 0},
      {"divs 32767 by -1 with remainder 0", kDivs, 0x00007FFF, 0xFFFF, false, 0x00008001},
  };
  for (const Div& k : cases) {
    // Starting from all clear and from all set tells a flag that is kept from one that is written.
    for (uint32_t ccr : {0x00u, 0x1Fu}) {
      SCOPED_TRACE(std::string(k.name) + (ccr ? ", flags set" : ", flags clear"));
      Bus c(1);
      c.D[0] = k.dividend;
      // The junk in the upper word must be ignored: the divisor is only the low 16 bits of D1.
      c.D[1] = 0xABCD0000u | k.divisor;
      c.set_ccr(ccr);
      c.step({k.opcode});
      // One word further on: an overflow sets V but takes no trap.
      EXPECT_EQ(c.PC, 0x1002u);
      const uint32_t got = c.get_ccr() & 0x1F;
      if (k.overflow) {
        EXPECT_EQ(c.D[0], k.dividend);
        // 0x1C selects X, N and Z: starting from 0x1F the result is 0x1E, starting from 0 it is
        // 0x02.
        EXPECT_EQ(got, (ccr & 0x1C) | 0x02) << "X, N and Z kept, V set, C clear";
      } else {
        EXPECT_EQ(c.D[0], k.d0_after);
        const uint32_t q = k.d0_after & 0xFFFF;
        // N and Z follow the 16-bit quotient, not the whole register. Quotient 0x8000 with all
        // flags set before gives 0x18: X kept, N set, the rest clear.
        EXPECT_EQ(got, (ccr & 0x10) | (q & 0x8000 ? 0x08 : 0) | (q == 0 ? 0x04 : 0));
      }
    }
  }
}

// ABCD, SBCD and NBCD on every pair of bytes and both values of X, against the decimal
// correction that fixes every byte value, decimal digits or not. Z is only ever cleared, V
// never changes, NBCD keeps N, and an NBCD that leaves 0 writes nothing.
TEST(M68000Decimal, EveryByteValueAgainstTheCorrection) {
  struct Want {
    uint32_t result;
    // written is false only for an NBCD that leaves its operand alone; the flag check below needs
    // to know, as Z is then kept whatever the byte is.
    bool carry, written;
  };
  struct Op {
    const char* name;
    uint16_t opcode;
    bool unary, keeps_n;
    // Destination, source and X in, expected outcome out. A plain function pointer, so the rules
    // below cannot capture anything.
    Want (*rule)(int d, int s, int x);
  };
  const Op ops[] = {
      {"ABCD", 0xC101, false, false,
       [](int d, int s, int x) {
         // 45 + 38: the low digits give 13, corrected to 19, and with the tens 0x13 + 0x70 = 0x83.
         // 99 + 01: 0x10 + 0x90 = 0xA0 is above 0x99, so 0x60 is added, leaving 0x00 with carry.
         int low = (s & 0x0F) + (d & 0x0F) + x;
         if (low > 9) low += 6;
         int r = low + (s & 0xF0) + (d & 0xF0);
         const bool carry = r > 0x99;
         if (carry) r += 0x60;
         return Want{static_cast<uint32_t>(r & 0xFF), carry, true};
       }},
      // In signed arithmetic: a digit that goes below zero is corrected like one above 9.
      {"SBCD", 0x8101, false, false,
       [](int d, int s, int x) {
         // 83 - 38: the low digits give -5, corrected to -11, and -11 + 0x80 - 0x30 is 0x45. 00 -
         // 01: -1 becomes -7, which is negative, so carry is set and -7 - 0x60 leaves 0x99.
         int low = (d & 0x0F) - (s & 0x0F) - x;
         if (low < 0 || low > 9) low -= 6;
         int r = low + (d & 0xF0) - (s & 0xF0);
         const bool carry = r < 0 || r > 0x99;
         if (carry) r -= 0x60;
         return Want{static_cast<uint32_t>(r & 0xFF), carry, true};
       }},
      {"NBCD", 0x4800, true, true,
       [](int d, int, int x) {
         // 0x9A minus the operand is the decimal complement before correction. For 0xA0 without X
         // it is 0xFA; the low digit 0xA carries into the upper one and the byte becomes 0x00.
         // 0x9A itself means that nothing was subtracted modulo 256.
         int r = (0x9A - d - x) & 0xFF;
         if (r == 0x9A) return Want{static_cast<uint32_t>(d), false, false};
         if ((r & 0x0F) == 0x0A) r = ((r & 0xF0) + 0x10) & 0xFF;
         return Want{static_cast<uint32_t>(r), true, true};
       }},
  };
  // One bus serves all rounds, so each round sets D0, D1 and the condition codes afresh before
  // stepping.
  Bus c(1);
  for (const Op& op : ops) {
    int wrong = 0;
    // The destination byte, then the source byte (binary forms only), X, and N, Z and V
    // starting all set or all clear.
    const int source_bits = op.unary ? 0 : 8;
    // The input is a packed counter: 8 destination bits, the source bits, X and one bit for N, Z
    // and V together. That makes 2^18 rounds for ABCD and SBCD and 2^10 for NBCD, where the source
    // mask is 0.
    for (int in = 0; in < (1 << (10 + source_bits)); ++in) {
      const int d = in & 0xFF, s = (in >> 8) & ((1 << source_bits) - 1);
      const int x = (in >> (8 + source_bits)) & 1;
      const uint32_t nzv = ((in >> (9 + source_bits)) & 1) ? 0x0E : 0x00;
      // The upper 24 bits carry a pattern, so a byte operation that touches more than its byte is
      // caught.
      c.D[0] = 0x12345600u | static_cast<uint32_t>(d);
      c.D[1] = 0x9ABCDE00u | static_cast<uint32_t>(s);
      // C starts equal to X, so the expected value of both comes from the rule's carry alone.
      c.set_ccr((x ? 0x11 : 0) | nzv);
      c.step({op.opcode});
      const Want w = op.rule(d, s, x);
      // Carry goes to X and C together; V is expected as it was.
      uint32_t want_ccr = (w.carry ? 0x11 : 0) | (nzv & 0x02);
      want_ccr |= op.keeps_n ? (nzv & 0x08) : (w.result & 0x80 ? 0x08 : 0);
      // A zero result leaves Z as it was, so it can stay set but never become set. This lets a
      // chain over several bytes test the whole number.
      if ((nzv & 0x04) && w.result == 0) want_ccr |= 0x04;
      // Matters for 0xFF with X set: 0x9A - 0xFF - 1 is again 0x9A, so nothing is written and Z
      // stays although the byte is not zero.
      if (!w.written && (nzv & 0x04)) want_ccr |= 0x04;
      const uint32_t got_ccr = c.get_ccr() & 0x1F;
      // D1 has to come through unchanged. The counter stands last in the condition, so it rises
      // only on a mismatch, and only the first five of each operation are printed.
      if ((c.D[0] != (0x12345600u | w.result) ||
           c.D[1] != (0x9ABCDE00u | static_cast<uint32_t>(s)) || got_ccr != want_ccr) &&
          ++wrong <= 5)
        ADD_FAILURE() << op.name << " d " << std::hex << d << " s " << s << " x " << x << " nzv "
                      << nzv << ": got " << (c.D[0] & 0xFF) << " ccr " << got_ccr << ", want "
                      << w.result << " ccr " << want_ccr;
    }
    EXPECT_EQ(wrong, 0) << op.name;
  }
}

TEST(M68000Decimal, AbcdSbcdNbcdPackUnpk) {
  auto bcd = [](const char* name, uint16_t op, uint32_t dst, uint32_t src, uint32_t x,
                uint32_t want, bool carry) {
    // The lambdas capture by value because they run after bcd() has returned. Z starts set, so it
    // must survive exactly when the result is 0.
    return Case{name,
                {op},
                [=](Bus& c) { c.D[0] = dst, c.D[1] = src, c.X = x, c.not_z = 0; },
                [=](Bus& c, int) {
                  EXPECT_EQ(c.D[0] & 0xFF, want);
                  EXPECT_EQ(c.C != 0, carry);
                  EXPECT_EQ(c.X != 0, carry);
                  EXPECT_EQ(z(c), want == 0);
                }};
  };
  run_cases({
      bcd("abcd 45+38", 0xC101, 0x45, 0x38, 0, 0x83, false),
      bcd("abcd 99+01", 0xC101, 0x99, 0x01, 0, 0x00, true),
      bcd("abcd 99+99+x", 0xC101, 0x99, 0x99, 1, 0x99, true),
      bcd("abcd ff+ff+x", 0xC101, 0xFF, 0xFF, 1, 0x65, true),
      bcd("abcd 0a+00", 0xC101, 0x0A, 0x00, 0, 0x10, false),
      bcd("sbcd 83-38", 0x8101, 0x83, 0x38, 0, 0x45, false),
      bcd("sbcd 00-01", 0x8101, 0x00, 0x01, 0, 0x99, true),
      {"nbcd of 0 without x changes nothing",
       {0x4800},
       [](Bus& c) { c.D[0] = 0x1200, c.X = 0, c.C = 1, c.not_z = 1; },
       [](Bus& c, int) {
         // not_z starts as 1, Z clear, and the zero result must not set it; C is cleared.
         EXPECT_EQ(c.D[0], 0x1200u);
         EXPECT_FALSE(c.X || c.C);
         EXPECT_FALSE(z(c));
       }},
      {"nbcd of 0 with x",
       {0x4800},
       [](Bus& c) { c.D[0] = 0, c.X = 1; },
       [](Bus& c, int) {
         // 0x9A - 0 - 1 is 0x99: the borrow from X alone makes a result, with carry.
         EXPECT_EQ(c.D[0], 0x99u);
         EXPECT_TRUE(c.X && c.C && !z(c));
       }},
      {"nbcd of a0",
       {0x4800},
       [](Bus& c) { c.D[0] = 0xFFFFFFA0, c.X = 0; },
       [](Bus& c, int) {
         // The byte goes from 0xA0 to 0x00 and the 24 bits above it stay.
         EXPECT_EQ(c.D[0], 0xFFFFFF00u);
         EXPECT_TRUE(c.X && c.C);
       }},
      {"nbcd (a0) of 0 reads without writing",
       {0x4810},
       [](Bus& c) { c.logging = true; },
       [](Bus& c, int cycles) {
         // The single access is the read: an operand left as it is causes no write cycle.
         EXPECT_EQ(c.accesses.size(), 1u);
         EXPECT_EQ(cycles, 12);
       }},
      {"pack registers",
       {0x8340, 0x0000},
       [](Bus& c) { c.D[0] = 0x0304, c.D[1] = 0xAAAAAAAA; },
       [](Bus& c, int) { EXPECT_EQ(c.D[1], 0xAAAAAA34u); }},
      {"unpk registers",
       {0x8380, 0x3030},
       [](Bus& c) { c.D[0] = 0x12; },
       [](Bus& c, int) { EXPECT_EQ(c.D[1] & 0xFFFF, 0x3132u); }},
      {"pack memory",
       {0x8348, 0x0000},
       [](Bus& c) { c.poke8(0x2FFF, 0x31), c.poke8(0x2FFE, 0x32), c.A[1] = 0x5000; },
       [](Bus& c, int cycles) {
         // The byte read from 0x2FFF gives the upper digit and the one from 0x2FFE the lower: 0x31
         // and 0x32 pack to 0x12.
         EXPECT_EQ(c.peek8(0x4FFF), 0x12u);
         EXPECT_EQ(c.A[0], 0x2FFEu);
         EXPECT_EQ(c.A[1], 0x4FFFu);
         EXPECT_EQ(cycles, 13);
       }},
      {"unpk memory",
       {0x8388, 0x3030},
       [](Bus& c) { c.poke8(0x2FFF, 0x12), c.A[1] = 0x5000; },
       [](Bus& c, int) {
         // 0x12 spreads to 0x0102, and the adjustment 0x3030 makes it 0x3132; the upper byte goes
         // to the first address below A1, the lower byte to the next.
         EXPECT_EQ(c.peek8(0x4FFF), 0x31u);
         EXPECT_EQ(c.peek8(0x4FFE), 0x32u);
       }},
  });
  // PACK and UNPK are 68020 forms: nothing is fetched or changed on the 68000.
  Bus c(1);
  // A value that a register PACK into D1 would overwrite.
  c.D[1] = 0x77;
  c.step({0x8340, 0x0000});
  // Vector 4, illegal instruction. Unlike the zero divide, the saved PC is the opcode's own
  // address, 0x1000.
  EXPECT_EQ(c.PC, Bus::kHandlers + 16 * 4);
  EXPECT_EQ(c.peek32(c.A[7] + 2), 0x1000u);
  EXPECT_EQ(c.D[1], 0x77u);
}

// A byte step through A7 is 2, so PACK's source bytes through A7 sit at A7 + 2 and A7, and
// UNPK's destination bytes at A7 - 2 and A7 - 4. The bytes between hold 0xEE.
TEST(M68000Decimal, PackAndUnpkThroughA7) {
  // Lays 0xEE over the 16 bytes around the address and then the given bytes on top, so a stray
  // read or write shows. An empty list leaves just the guard bytes. Calls on overlapping areas
  // would erase each other's data.
  auto fill = [](Bus& c, uint32_t from, std::initializer_list<uint8_t> bytes) {
    for (uint32_t a = from - 8; a < from + 8; ++a) c.poke8(a, 0xEE);
    for (uint8_t b : bytes) c.poke8(from++, b);
  };
  run_cases({
      {"pack -(a7),-(a1)",
       {0x834F, 0x0000},
       [&](Bus& c) {
         // From 0x6004 the steps of 2 read 0x31 at 0x6002 and 0x32 at 0x6000. Steps of 1 would
         // meet 0x66 first and give another digit.
         fill(c, 0x6000, {0x32, 0x77, 0x31, 0x66}), c.A[7] = 0x6004, c.A[1] = 0x5000;
       },
       [](Bus& c, int cycles) {
         EXPECT_EQ(c.peek8(0x4FFF), 0x12u);
         EXPECT_EQ(c.A[7], 0x6000u);
         EXPECT_EQ(c.A[1], 0x4FFFu);
         EXPECT_EQ(cycles, 13);
       }},
      {"pack -(a7),-(a1) with an adjustment",
       {0x834F, 0x0101},
       [&](Bus& c) {
         // The adjustment is added before packing: 0x3132 + 0x0101 is 0x3233, which packs to 0x23.
         fill(c, 0x6000, {0x32, 0x77, 0x31, 0x66}), c.A[7] = 0x6004, c.A[1] = 0x5000;
       },
       [](Bus& c, int) { EXPECT_EQ(c.peek8(0x4FFF), 0x23u); }},
      {"pack -(a0),-(a7)",
       {0x8F48, 0x0000},
       [&](Bus& c) {
         fill(c, 0x2FFE, {0x32, 0x31}), fill(c, 0x6000, {}), c.A[7] = 0x6000;
       },
       [](Bus& c, int) {
         // Through A0 the two source bytes are adjacent; only the A7 side moves by 2, so the byte
         // at 0x5FFF keeps its guard value.
         EXPECT_EQ(c.peek8(0x5FFE), 0x12u);
         EXPECT_EQ(c.peek8(0x5FFF), 0xEEu);
         EXPECT_EQ(c.A[0], 0x2FFEu);
         EXPECT_EQ(c.A[7], 0x5FFEu);
       }},
      {"pack -(a7),-(a7)",
       {0x8F4F, 0x0000},
       [&](Bus& c) {
         fill(c, 0x6000, {0x32, 0x77, 0x31, 0x66}), c.A[7] = 0x6004;
       },
       [](Bus& c, int) {
         // One register serves both operands: A7 drops by 4 for the source bytes, to 0x6000, and
         // by 2 more for the destination.
         EXPECT_EQ(c.peek8(0x5FFE), 0x12u);
         EXPECT_EQ(c.peek8(0x5FFF), 0xEEu);
         EXPECT_EQ(c.A[7], 0x5FFEu);
       }},
      {"unpk -(a7),-(a1)",
       {0x838F, 0x3030},
       [&](Bus& c) { fill(c, 0x6000, {0x12}), c.A[7] = 0x6002, c.A[1] = 0x5000; },
       [](Bus& c, int cycles) {
         // The source step through A7 is 2, from 0x6002 to 0x6000, while the two bytes through A1
         // remain adjacent.
         EXPECT_EQ(c.peek8(0x4FFF), 0x31u);
         EXPECT_EQ(c.peek8(0x4FFE), 0x32u);
         EXPECT_EQ(c.A[7], 0x6000u);
         EXPECT_EQ(c.A[1], 0x4FFEu);
         EXPECT_EQ(cycles, 13);
       }},
      {"unpk -(a0),-(a7)",
       {0x8F88, 0x3030},
       [&](Bus& c) { fill(c, 0x2FFF, {0x12}), fill(c, 0x6000, {}), c.A[7] = 0x6000; },
       [](Bus& c, int) {
         // The two digits land 2 apart, and the guard bytes at the odd addresses show that each
         // write is one byte wide.
         EXPECT_EQ(c.peek8(0x5FFE), 0x31u);
         EXPECT_EQ(c.peek8(0x5FFC), 0x32u);
         EXPECT_EQ(c.peek8(0x5FFF), 0xEEu);
         EXPECT_EQ(c.peek8(0x5FFD), 0xEEu);
         EXPECT_EQ(c.A[7], 0x5FFCu);
       }},
      {"unpk -(a7),-(a7)",
       {0x8F8F, 0x3030},
       [&](Bus& c) { fill(c, 0x6000, {0x12}), c.A[7] = 0x6002; },
       [](Bus& c, int) {
         // A7 goes to 0x6000 for the source and from there down to 0x5FFE and 0x5FFC for the two
         // digits.
         EXPECT_EQ(c.peek8(0x5FFE), 0x31u);
         EXPECT_EQ(c.peek8(0x5FFC), 0x32u);
         EXPECT_EQ(c.peek8(0x5FFD), 0xEEu);
         EXPECT_EQ(c.A[7], 0x5FFCu);
       }},
  });

  // UNPK and then PACK over the same area with opposite adjustments give every byte back: A7 is
  // set back to where UNPK began writing, so PACK reads the two bytes UNPK wrote.
  struct Trip {
    const char* name;
    uint16_t unpk;
    uint32_t a7_for_unpk;
    uint16_t pack;
    // Where PACK leaves its byte. In the second trip it reads 0x5FFE and 0x5FFC and writes one
    // step further down, at 0x5FFA.
    uint32_t result_at;
  } trips[] = {
      {"unpk -(a0),-(a7) then pack -(a7),-(a1)", 0x8F88, 0x6000, 0x834F, 0x4FFF},
      {"unpk -(a7),-(a7) then pack -(a7),-(a7)", 0x8F8F, 0x6002, 0x8F4F, 0x5FFA},
  };
  for (const Trip& t : trips) {
    int wrong = 0;
    for (uint32_t b = 0; b < 256; ++b) {
      Bus c(8);
      for (uint32_t a = 0x5FF0; a < 0x6010; ++a) c.poke8(a, 0xEE);
      c.A[0] = 0x3000;
      c.A[1] = 0x5000;
      c.poke8(0x2FFF, b);  // UNPK's source through A0
      c.poke8(0x6000, b);  // and through A7
      c.A[7] = t.a7_for_unpk;
      // For 0x12 this writes 0x31 at 0x5FFE and 0x32 at 0x5FFC.
      c.step({t.unpk, 0x3030});
      c.A[7] = 0x6000;
      // 0xCFD0 is -0x3030 in 16 bits: 0x3132 + 0xCFD0 wraps to 0x0102, which packs to 0x12 again.
      c.step({t.pack, 0xCFD0});
      if (c.peek8(t.result_at) != b && ++wrong <= 3)
        ADD_FAILURE() << t.name << ": 0x" << std::hex << b << " came back as 0x"
                      << int{c.peek8(t.result_at)};
    }
    EXPECT_EQ(wrong, 0) << t.name;
  }
}

// Bit numbers wrap at the operand size, 32 in a data register and 8 in memory. Z reports the
// tested bit as it was before any change.
TEST(M68000Bits, SingleBitAndTas) {
  run_cases({
      {"btst register bit modulo 32",
       {0x0300},
       [](Bus& c) { c.D[0] = 2, c.D[1] = 33; },
       [](Bus& c, int cycles) {
         // 33 modulo 32 is bit 1, which is set in 2, so Z is clear.
         EXPECT_FALSE(z(c));
         EXPECT_EQ(cycles, 6);
       }},
      {"bset memory bit modulo 8",
       {0x03D0},
       [](Bus& c) { c.D[1] = 9, c.logging = true; },
       [](Bus& c, int) {
         // 9 modulo 8 is bit 1, so the byte becomes 0x02, with one read followed by one write.
         EXPECT_EQ(c.peek8(0x3000), 0x02u);
         ASSERT_EQ(c.accesses.size(), 2u);
         EXPECT_EQ(c.accesses[0].kind, 'r');
         EXPECT_EQ(c.accesses[1].kind, 'w');
       }},
      {"bchg static uses the low byte",
       {0x0840, 0xFF03},
       nullptr,
       [](Bus& c, int) {
         // Of the extension word 0xFF03 only 0x03 counts, giving bit 3; the whole word is still
         // skipped, as the PC shows.
         EXPECT_EQ(c.D[0], 0x08u);
         EXPECT_EQ(c.PC, 0x1004u);
       }},
      {"btst dn,#imm",
       {0x013C, 0x0081},
       [](Bus& c) { c.D[0] = 7; },
       [](Bus& c, int) {
         // The tested operand is the immediate byte 0x81, whose bit 7 is set; its word must be
         // consumed as well.
         EXPECT_FALSE(z(c));
         EXPECT_EQ(c.PC, 0x1004u);
       }},
      {"bclr (a7)+ steps by 2",
       {0x019F},
       [](Bus& c) { c.A[7] = 0x2000; },
       [](Bus& c, int) { EXPECT_EQ(c.A[7], 0x2002u); }},
      {"bclr #5,d0 cycles",
       {0x0880, 0x0005},
       nullptr,
       [](Bus&, int cycles) { EXPECT_EQ(cycles, 14); }},
      {"btst d1,(d16,pc) cycles",
       {0x033A, 0x0000},
       nullptr,
       [](Bus&, int cycles) { EXPECT_EQ(cycles, 12); }},
      {"bset #1,abs.l cycles",
       {0x08F9, 0x0001, 0x0000, 0x3000},
       nullptr,
       [](Bus&, int cycles) { EXPECT_EQ(cycles, 24); }},
      {"tas d0",
       {0x4AC0},
       [](Bus& c) { c.D[0] = 0x12345600; },
       [](Bus& c, int) {
         // The flags describe the byte before its top bit is set: 0x00 gives Z, although 0x80 is
         // written.
         EXPECT_EQ(c.D[0], 0x12345680u);
         EXPECT_TRUE(z(c));
         EXPECT_FALSE(n(c));
       }},
      {"tas -(a0) writes back and clears v and c",
       {0x4AE0},
       [](Bus& c) { c.poke8(0x2FFF, 0x80), c.V = 1, c.C = 1, c.X = 1; },
       [](Bus& c, int cycles) {
         // The byte already has its top bit, so N is set and the value stays; X has to survive
         // while V and C are cleared.
         EXPECT_EQ(c.peek8(0x2FFF), 0x80u);
         EXPECT_TRUE(n(c) && c.X);
         EXPECT_FALSE(c.V || c.C);
         EXPECT_EQ(cycles, 20);
       }},
  });
}

// Offsets count from the top, so offset 0 is bit 31, and width 0 stands for 32. bfffo returns the
// offset of the first set bit, or offset plus width for an empty field: 8 + 8 = 16. A register
// offset of 40 wraps to 8 on a data register, but in memory it moves five bytes on, to 0x3005,
// where 0x08 has its first set bit at 40 + 4 = 44.
TEST(M68000BitFields, RegisterAndMemoryFields) {
  run_cases({
      {"bfextu wraps around bit 0",
       {0xE9C0, 0x1708},
       [](Bus& c) { c.D[0] = 0xF000000F; },
       [](Bus& c, int cycles) {
         // Offset 28 and width 8 take bits 3 to 0 and then bits 31 to 28, two nibbles of 0xF.
         EXPECT_EQ(c.D[1], 0xFFu);
         EXPECT_EQ(cycles, 8);
       }},
      {"bfchg inverts only the field",
       {0xEAC0, 0x0108},
       [](Bus& c) { c.D[0] = 0; },
       [](Bus& c, int) { EXPECT_EQ(c.D[0], 0x0FF00000u); }},
      {"bfexts width 32",
       {0xEBC0, 0x1000},
       [](Bus& c) { c.D[0] = 0x80000001; },
       [](Bus& c, int) { EXPECT_EQ(c.D[1], 0x80000001u); }},
      {"bfexts width 4",
       {0xEBC0, 0x1004},
       [](Bus& c) { c.D[0] = 0x80000000; },
       [](Bus& c, int) { EXPECT_EQ(c.D[1], static_cast<uint32_t>(-8)); }},
      {"bfffo",
       {0xEDC0, 0x1208},
       [](Bus& c) { c.D[0] = 1u << 20; },
       [](Bus& c, int) { EXPECT_EQ(c.D[1], 11u); }},
      {"bfffo of an empty field",
       {0xEDC0, 0x1208},
       [](Bus& c) { c.D[0] = 0xFF00FFFF; },
       [](Bus& c, int) { EXPECT_EQ(c.D[1], 16u); }},
      {"bfffo register offset 40 on a register",
       {0xEDC0, 0x1888},
       [](Bus& c) { c.D[2] = 40, c.D[0] = 1u << 20; },
       [](Bus& c, int) { EXPECT_EQ(c.D[1], 11u); }},
      {"bfffo register offset 40 in memory",
       {0xEDD0, 0x1888},
       [](Bus& c) { c.D[2] = 40, c.poke8(0x3005, 0x08); },
       [](Bus& c, int) { EXPECT_EQ(c.D[1], 44u); }},
      {"width register 33 is 1",
       {0xE9C0, 0x1023},
       [](Bus& c) { c.D[0] = 0x80000000, c.D[3] = 33; },
       [](Bus& c, int) { EXPECT_EQ(c.D[1], 1u); }},
      {"negative register offset",
       {0xE9D0, 0x1881},
       [](Bus& c) { c.D[2] = static_cast<uint32_t>(-1), c.poke8(0x2FFF, 0x01), c.logging = true; },
       [](Bus& c, int) {
         // Offset -1 is the last bit of the byte before A0, so the address must be rounded down,
         // not toward zero.
         EXPECT_EQ(c.D[1], 1u);
         EXPECT_EQ(c.accesses[0].address, 0x2FFFu);
       }},
      {"bfins across a fifth byte",
       {0xEFD0, 0x111E},
       [](Bus& c) {
         // Offset 4 and width 30 end at bit 34, two bits into the byte at 0x3004. Memory is all
         // ones, so the inserted zeros and the bits kept can both be seen.
         c.D[1] = 0;
         c.poke32(0x3000, 0xFFFFFFFF);
         c.poke8(0x3004, 0xFF);
         c.logging = true;
       },
       [](Bus& c, int) {
         // The long is read and written before the fifth byte is touched; the order is part of
         // what the test pins.
         ASSERT_EQ(c.accesses.size(), 4u);
         const char* kinds = "rwrw";
         const uint32_t where[] = {0x3000, 0x3000, 0x3004, 0x3004};
         for (int i = 0; i < 4; ++i) {
           EXPECT_EQ(c.accesses[i].kind, kinds[i]);
           EXPECT_EQ(c.accesses[i].address, where[i]);
         }
         // The first 4 bits stay, 28 zeros follow, and the last 2 zeros clear the top of the fifth
         // byte: 0xFF becomes 0x3F.
         EXPECT_EQ(c.peek32(0x3000), 0xF0000000u);
         EXPECT_EQ(c.peek8(0x3004), 0x3Fu);
         EXPECT_TRUE(z(c));
       }},
      {"bfset a whole long",
       {0xEED0, 0x0000},
       [](Bus& c) { c.logging = true; },
       [](Bus& c, int) {
         // A field that ends with the long needs no fifth byte, so there is a single write, at the
         // end.
         ASSERT_EQ(c.accesses.size(), 3u);
         EXPECT_EQ(c.accesses[2].kind, 'w');
         EXPECT_EQ(c.peek32(0x3000), 0xFFFFFFFFu);
       }},
      {"flags: v and c cleared, x kept",
       {0xE8C0, 0x0000},
       [](Bus& c) { c.D[0] = 0x80000000, c.V = c.C = c.X = 1; },
       [](Bus& c, int) {
         // The field is the whole register, so N is its top bit; X is the one flag that bit-field
         // operations leave alone.
         EXPECT_FALSE(c.V || c.C);
         EXPECT_TRUE(c.X && n(c));
       }},
      {"bfffo (a0) cycles",
       {0xEDD0, 0x0008},
       nullptr,
       [](Bus&, int cycles) { EXPECT_EQ(cycles, 36); }},
      {"bfins abs.l cycles",
       {0xEFF9, 0x0008, 0x0000, 0x3000},
       nullptr,
       [](Bus&, int cycles) { EXPECT_EQ(cycles, 33); }},
  });
}

}  // namespace
