// The 6809 core: flags and cycles of the instruction families, the indexed decoder, reset,
// interrupt entry, CWAI and SYNC waits, bus traffic and the snapshot record.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "m6809_test_board.h"

namespace {

// Each expected CC value in the tables below is an OR of these masks, and it is compared as a
// whole byte, so a flag left out of the OR is checked to be clear.
constexpr uint8_t C = mc6809::kFlagC, V = mc6809::kFlagV, Z = mc6809::kFlagZ, N = mc6809::kFlagN,
                  I = mc6809::kFlagI, H = mc6809::kFlagH, F = mc6809::kFlagF, E = mc6809::kFlagE;

// Register values to set before or to expect after; unset ones are left alone or not checked.
struct Regs {
  // A and B are the high and low halves of D, so a case may give either the pair or the whole:
  // 0x5678 in D reads back as 0x56 in A and 0x78 in B.
  std::optional<uint32_t> a = {}, b = {}, d = {}, x = {}, y = {}, u = {}, s = {}, dp = {}, pc = {};
  std::optional<uint8_t> cc = {};
};

// Writes only the fields that are set. D goes first so that a case naming both D and one of its
// halves ends with the half's own value.
void apply(FlatRam6809& cpu, const Regs& r) {
  if (r.d) cpu.d = *r.d;
  if (r.a) cpu.a = static_cast<uint8_t>(*r.a);
  if (r.b) cpu.b = static_cast<uint8_t>(*r.b);
  if (r.x) cpu.x = *r.x;
  if (r.y) cpu.y = *r.y;
  if (r.u) cpu.u = *r.u;
  if (r.s) cpu.s = *r.s;
  // Cases give the direct page as a page number, while the core keeps it as a ready base address:
  // 0x12 becomes 0x1200, to which a direct operand such as 0x34 is added to reach 0x1234.
  if (r.dp) cpu.dp_base = *r.dp << 8;
  if (r.pc) cpu.pc = *r.pc;
  if (r.cc) cpu.cc = *r.cc;
}

// Compares only the fields that are set, with non-fatal checks, so one failing case reports every
// wrong register, and the cases after it still run.
void expect(const FlatRam6809& cpu, const Regs& r, const std::string& name) {
  auto check = [&](const char* field, const std::optional<uint32_t>& want, uint32_t got) {
    if (want) {
      EXPECT_EQ(got, *want) << name << ": " << field;
    }
  };
  check("a", r.a, cpu.a);
  check("b", r.b, cpu.b);
  check("d", r.d, cpu.d);
  check("x", r.x, cpu.x);
  check("y", r.y, cpu.y);
  check("u", r.u, cpu.u);
  check("s", r.s, cpu.s);
  check("dp", r.dp, cpu.dp_base >> 8);
  check("pc", r.pc, cpu.pc);
  // CC has its own check because its optional holds a byte and does not fit the lambda's 32-bit
  // parameter.
  if (r.cc) {
    EXPECT_EQ(cpu.cc, *r.cc) << name << ": cc";
  }
}

// A CPU with a short program loaded and the program counter on its first byte. The two stack
// pointers start at different addresses far from the code, so pushes neither overwrite the program
// nor mix the stacks. Members are public, and tests override these defaults before running.
struct Fixture {
  FlatRam6809 cpu;
  explicit Fixture(std::initializer_list<uint8_t> code, uint16_t at = 0x1000) {
    cpu.load(at, code);
    cpu.pc = at;
    cpu.s = 0x8000;
    cpu.u = 0x7000;
  }
  // Runs `count` instructions and returns their cycles.
  int run(int count = 1) {
    // The sum covers only what execute() returns. Interrupt inputs are not sampled here, so a test
    // that wants an interrupt taken calls service_interrupts() itself between runs.
    int total = 0;
    for (int i = 0; i < count; ++i) total += cpu.execute();
    return total;
  }
};

// One row: registers set before, registers expected after, and the cycles of all instructions run.
// A field left out of the expected set is not checked, so a row that omits CC says nothing about
// the flags.
struct InstrCase {
  const char* name;
  // The list only refers to its bytes. They live as long as the table that was initialised with
  // them, so do not copy a row's list into something that outlives the table.
  std::initializer_list<uint8_t> code;  // at 0x1000
  Regs before;
  Regs after;
  int cycles;
  int count = 1;  // instructions to run
};

TEST(M6809Instructions, FlagsResultsAndCycles) {
  // Some rows worked through. DAA after 19 + 28: ADDA gives 0x41 with H set, since 9 + 8 carries
  // out of the low digit, and DAA adds 6 to reach 0x47. ABX: 0xFF10 + 0x00FF wraps to 0x000F.
  // LBRA: the offset counts from the next instruction, so 0x1003 + 0xF000 wraps to 0x0003. PSHS
  // then PULS of everything: each takes 5 cycles plus one per byte, 17, and the pulled PC is the
  // 0x1002 that PSHS stacked.
  const InstrCase cases[] = {
      {"ADDA overflow into bit 7",
       {0x8B, 0x01},
       {.a = 0x7F, .cc = 0},
       {.a = 0x80, .cc = H | N | V},
       2},
      {"ADDA carry out, Z", {0x8B, 0x01}, {.a = 0xFF, .cc = 0}, {.a = 0x00, .cc = H | Z | C}, 2},
      {"ADCA adds the carry", {0x89, 0x10}, {.a = 0x0F, .cc = C}, {.a = 0x20, .cc = H}, 2},
      {"SUBA borrow keeps H", {0x80, 0x01}, {.a = 0x00, .cc = H}, {.a = 0xFF, .cc = H | N | C}, 2},
      {"SBCA subtracts the carry", {0x82, 0x00}, {.a = 0x80, .cc = C}, {.a = 0x7F, .cc = V}, 2},
      {"CMPA stores nothing", {0x81, 0x42}, {.a = 0x42, .cc = N | V | C}, {.a = 0x42, .cc = Z}, 2},
      {"CMPX overflow", {0x8C, 0x00, 0x01}, {.x = 0x8000, .cc = 0}, {.x = 0x8000, .cc = V}, 4},
      {"SUBD borrow", {0x83, 0x00, 0x02}, {.d = 0x0001, .cc = 0}, {.d = 0xFFFF, .cc = N | C}, 4},
      {"ADDD carry and zero", {0xC3, 0x00, 0x01}, {.d = 0xFFFF, .cc = 0}, {.d = 0, .cc = Z | C}, 4},
      {"ANDA clears V, keeps C", {0x84, 0x0F}, {.a = 0xF0, .cc = V | C}, {.a = 0, .cc = Z | C}, 2},
      {"BITB leaves B", {0xC5, 0x80}, {.b = 0x80, .cc = 0}, {.b = 0x80, .cc = N}, 2},
      {"EORB", {0xC8, 0xFF}, {.b = 0x0F, .cc = 0}, {.b = 0xF0, .cc = N}, 2},
      {"ORA", {0x8A, 0x00}, {.a = 0x00, .cc = V}, {.a = 0, .cc = Z}, 2},
      {"LDD immediate, N from bit 15",
       {0xCC, 0x80, 0x00},
       {.cc = V},
       {.a = 0x80, .b = 0, .cc = N},
       3},
      {"DAA after 19 + 28 keeps H and C",
       {0x8B, 0x28, 0x19},
       {.a = 0x19, .cc = 0},
       {.a = 0x47, .cc = H},
       4,
       2},
      {"DAA on 9A", {0x19}, {.a = 0x9A, .cc = 0}, {.a = 0x00, .cc = Z | C}, 2},
      {"DAA never clears C", {0x19}, {.a = 0x12, .cc = C}, {.a = 0x72, .cc = C}, 2},
      {"NEG of 0x80", {0x40}, {.a = 0x80, .cc = 0}, {.a = 0x80, .cc = N | V | C}, 2},
      {"NEG of 0", {0x50}, {.b = 0, .cc = C}, {.b = 0, .cc = Z}, 2},
      {"COM sets C", {0x43}, {.a = 0xFF, .cc = V}, {.a = 0, .cc = Z | C}, 2},
      {"LSR of 1 keeps V", {0x44}, {.a = 0x01, .cc = N | V}, {.a = 0, .cc = V | Z | C}, 2},
      {"ROR brings C into bit 7", {0x46}, {.a = 0x02, .cc = C}, {.a = 0x81, .cc = N}, 2},
      {"ASR keeps bit 7", {0x57}, {.b = 0x81, .cc = 0}, {.b = 0xC0, .cc = N | C}, 2},
      {"ASL overflow", {0x48}, {.a = 0x40, .cc = 0}, {.a = 0x80, .cc = N | V}, 2},
      {"ROL brings C into bit 0", {0x59}, {.b = 0x80, .cc = C}, {.b = 0x01, .cc = V | C}, 2},
      {"DEC to 7F sets V, keeps C", {0x4A}, {.a = 0x80, .cc = C}, {.a = 0x7F, .cc = V | C}, 2},
      {"INC to 80 sets V", {0x5C}, {.b = 0x7F, .cc = 0}, {.b = 0x80, .cc = N | V}, 2},
      {"INC to 0", {0x4C}, {.a = 0xFF, .cc = N | V}, {.a = 0, .cc = Z}, 2},
      {"TST clears V, keeps C", {0x4D}, {.a = 0x80, .cc = V | C}, {.a = 0x80, .cc = N | C}, 2},
      {"CLR", {0x5F}, {.b = 0x55, .cc = N | V | C}, {.b = 0, .cc = Z}, 2},
      {"SEX negative", {0x1D}, {.b = 0x80, .cc = V | Z}, {.a = 0xFF, .b = 0x80, .cc = N}, 2},
      {"SEX zero", {0x1D}, {.a = 0x12, .b = 0x00, .cc = N}, {.a = 0, .cc = Z}, 2},
      {"MUL 80 x 02",
       {0x3D},
       {.a = 0x80, .b = 0x02, .cc = N | V | Z | C},
       {.d = 0x0100, .cc = N | V},
       11},
      {"MUL 10 x 10", {0x3D}, {.a = 0x10, .b = 0x10, .cc = 0}, {.d = 0x0100, .cc = 0}, 11},
      {"MUL C from bit 7", {0x3D}, {.a = 0x01, .b = 0x80, .cc = 0}, {.d = 0x0080, .cc = C}, 11},
      {"MUL zero", {0x3D}, {.a = 0x00, .b = 0x80, .cc = 0}, {.d = 0, .cc = Z}, 11},
      {"ABX unsigned B", {0x3A}, {.b = 0xFF, .x = 0xFF10, .cc = 0}, {.x = 0x000F, .cc = 0}, 3},
      {"ORCC", {0x1A, 0x50}, {.cc = 0x01}, {.cc = 0x51}, 3},
      {"ANDCC", {0x1C, 0xAF}, {.cc = 0xFF}, {.cc = 0xAF}, 3},
      {"TFR A,X: 16-bit receives 0x00FF", {0x1F, 0x81}, {.a = 0x12, .x = 0x3456}, {.x = 0x00FF}, 6},
      {"TFR X,A: A receives 0xFF", {0x1F, 0x18}, {.a = 0x12, .x = 0x3456}, {.a = 0xFF}, 6},
      {"TFR code 6 to X", {0x1F, 0x61}, {.x = 0x3456}, {.x = 0x00FF}, 6},
      {"TFR X to code 6 changes nothing",
       {0x1F, 0x16},
       {.d = 0x1122, .x = 0x3456},
       {.d = 0x1122, .x = 0x3456},
       6},
      {"TFR from code 12 moves FF", {0x1F, 0xC8}, {.a = 0x00}, {.a = 0xFF}, 6},
      {"TFR B,DP", {0x1F, 0x9B}, {.b = 0x42}, {.dp = 0x42}, 6},
      {"TFR A,CC replaces every bit", {0x1F, 0x8A}, {.a = 0xFF, .cc = 0}, {.cc = 0xFF}, 6},
      {"TFR D,PC jumps", {0x1F, 0x05}, {.d = 0x4000}, {.pc = 0x4000}, 6},
      {"EXG A,X: both FF", {0x1E, 0x81}, {.a = 0x12, .x = 0x3456}, {.a = 0xFF, .x = 0x00FF}, 8},
      {"EXG X,Y", {0x1E, 0x12}, {.x = 0x1111, .y = 0x2222}, {.x = 0x2222, .y = 0x1111}, 8},
      {"EXG A,B", {0x1E, 0x89}, {.a = 0x12, .b = 0x34}, {.a = 0x34, .b = 0x12}, 8},
      {"EXG X with code 6", {0x1E, 0x16}, {.x = 0x1111}, {.x = 0x00FF}, 8},
      {"EXG CC,DP", {0x1E, 0xAB}, {.dp = 0x12, .cc = 0x34}, {.dp = 0x34, .cc = 0x12}, 8},
      {"BRA backwards", {0x20, 0xFE}, {}, {.pc = 0x1000}, 3},
      {"BNE not taken", {0x26, 0x10}, {.cc = Z}, {.pc = 0x1002}, 3},
      {"BGT taken", {0x2E, 0x10}, {.cc = N | V}, {.pc = 0x1012}, 3},
      {"BLE taken on N != V", {0x2F, 0x10}, {.cc = N}, {.pc = 0x1012}, 3},
      {"BHI not taken on C", {0x22, 0x10}, {.cc = C}, {.pc = 0x1002}, 3},
      {"LBEQ taken", {0x10, 0x27, 0x01, 0x00}, {.cc = Z}, {.pc = 0x1104}, 6},
      {"LBEQ not taken", {0x10, 0x27, 0x01, 0x00}, {.cc = 0}, {.pc = 0x1004}, 5},
      {"LBRN", {0x10, 0x21, 0x01, 0x00}, {.cc = 0}, {.pc = 0x1004}, 5},
      {"LBRA wraps", {0x16, 0xF0, 0x00}, {}, {.pc = 0x0003}, 5},
      {"LBSR", {0x17, 0x00, 0x10}, {.s = 0x8000}, {.s = 0x7FFE, .pc = 0x1013}, 9},
      {"BSR", {0x8D, 0x10}, {.s = 0x8000}, {.s = 0x7FFE, .pc = 0x1012}, 7},
      {"JSR extended", {0xBD, 0x20, 0x00}, {.s = 0x8000}, {.s = 0x7FFE, .pc = 0x2000}, 8},
      {"JMP direct", {0x0E, 0x34}, {.dp = 0x12}, {.pc = 0x1234}, 3},
      {"LDS direct", {0x10, 0xDE, 0x00}, {.dp = 0x00}, {.s = 0x0000, .cc = Z}, 6},
      {"LEAX sets Z", {0x30, 0x1F}, {.x = 0x0001, .cc = 0}, {.x = 0, .cc = Z}, 5},
      {"LEAS leaves the flags", {0x32, 0x7F}, {.s = 0x0001, .cc = 0}, {.s = 0, .cc = 0}, 5},
      {"PSHS everything then PULS everything",
       {0x34, 0xFF, 0x35, 0xFF},
       {.a = 1, .b = 2, .x = 0x3344, .y = 0x5566, .u = 0x7788, .s = 0x8000, .dp = 9, .cc = 0x0A},
       {.a = 1, .b = 2, .x = 0x3344, .y = 0x5566, .u = 0x7788, .s = 0x8000, .dp = 9, .pc = 0x1002},
       17 + 17,
       2},
      {"undefined page-1 opcode", {0x01, 0x55}, {.cc = 0}, {.pc = 0x1001, .cc = 0}, 2},
      {"undefined indexed-row opcode takes no postbyte", {0x61, 0x9F}, {}, {.pc = 0x1001}, 2},
      {"undefined page-2 byte", {0x10, 0x00}, {}, {.pc = 0x1002}, 0},
      {"undefined page-3 byte", {0x11, 0x8E}, {}, {.pc = 0x1002}, 0},
      {"NOP", {0x12}, {}, {.pc = 0x1001}, 2},
  };
  for (const auto& c : cases) {
    // A new CPU for each row keeps registers and memory written by one row from reaching the next.
    Fixture f(c.code);
    // Must follow the Fixture constructor, which sets PC, S and U itself; a row's own values for
    // these replace the defaults.
    apply(f.cpu, c.before);
    EXPECT_EQ(f.run(c.count), c.cycles) << c.name << ": cycles";
    expect(f.cpu, c.after, c.name);
  }
}

// Checks timing only, one or more rows for each addressing mode. The indexed rows use postbyte
// 0x84, plain ,X, which adds no cycles of its own, so their counts are the base cost of the
// indexed column.
TEST(M6809Instructions, CyclesOfEveryAddressingColumn) {
  struct Case {
    const char* name;
    std::initializer_list<uint8_t> code;
    int cycles;
  };
  const Case cases[] = {
      {"LDA direct", {0x96, 0x00}, 4},
      {"LDA indexed ,X", {0xA6, 0x84}, 4},
      {"LDA extended", {0xB6, 0x00, 0x00}, 5},
      {"STD direct", {0xDD, 0x00}, 5},
      {"STD extended", {0xFD, 0x00, 0x00}, 6},
      {"LDX extended", {0xBE, 0x00, 0x00}, 6},
      {"SUBD direct", {0x93, 0x00}, 6},
      {"INC direct", {0x0C, 0x00}, 6},
      {"INC indexed ,X", {0x6C, 0x84}, 6},
      {"INC extended", {0x7C, 0x00, 0x00}, 7},
      {"JMP extended", {0x7E, 0x00, 0x00}, 4},
      {"JSR direct", {0x9D, 0x00}, 7},
      {"CMPD immediate", {0x10, 0x83, 0, 0}, 5},
      {"CMPY direct", {0x10, 0x9C, 0}, 7},
      {"CMPD indexed ,X", {0x10, 0xA3, 0x84}, 7},
      {"CMPS extended", {0x11, 0xBC, 0, 0}, 8},
      {"LDY immediate", {0x10, 0x8E, 0, 0}, 4},
      {"STY extended", {0x10, 0xBF, 0, 0}, 7},
      {"STS indexed ,X", {0x10, 0xEF, 0x84}, 6},
      {"CMPU direct", {0x11, 0x93, 0}, 7},
      {"SWI", {0x3F}, 19},
      {"SWI2", {0x10, 0x3F}, 20},
      {"SWI3", {0x11, 0x3F}, 20},
      {"CWAI", {0x3C, 0xFF}, 20},
      {"SYNC", {0x13}, 4},
      {"RTS", {0x39}, 5},
      {"PSHU A,B", {0x36, 0x06}, 7},
      {"PULU X", {0x37, 0x10}, 7},
  };
  for (const auto& c : cases) {
    Fixture f(c.code);
    // Keeps the indexed operands at 0x2000, clear of the program at 0x1000, for the rows that
    // write through X.
    f.cpu.x = 0x2000;
    EXPECT_EQ(f.run(), c.cycles) << c.name;
  }
}

TEST(M6809Instructions, OpcodeFieldKeepsThePrefixOfAPrefixedInstruction) {
  // Two instructions: LDY immediate, which is 0x10 0x8E plus a word, then LDA immediate, 0x86.
  Fixture f({0x10, 0x8E, 0x12, 0x34, 0x86, 0x01});
  f.run();
  // The field holds the prefix byte 0x10 and not the 0x8E that follows it. The field is part of
  // the snapshot record, so a change here also changes saved states.
  EXPECT_EQ(f.cpu.opcode, 0x10);
  EXPECT_EQ(f.cpu.y, 0x1234u);
  f.run();
  // The next unprefixed instruction replaces the prefix, so the old value does not linger.
  EXPECT_EQ(f.cpu.opcode, 0x86);
}

// A store with an immediate operand takes the address of the operand bytes as its target, so the
// instruction overwrites its own operand in memory and PC still moves past it.
TEST(M6809Instructions, UndefinedStoreImmediateWritesItsOwnOperand) {
  struct Case {
    const char* name;
    std::initializer_list<uint8_t> code;
    std::vector<uint8_t> written;  // at 0x1001 (0x1002 for page 2)
    uint16_t pc;
    int cycles;
  };
  const Case cases[] = {
      {"87 STA", {0x87, 0x00}, {0x5A}, 0x1002, 2},
      {"C7 STB", {0xC7, 0x00}, {0xA5}, 0x1002, 2},
      {"8F STX", {0x8F, 0, 0}, {0x12, 0x34}, 0x1003, 2},
      {"CD STD", {0xCD, 0, 0}, {0x5A, 0xA5}, 0x1003, 2},
      {"CF STU", {0xCF, 0, 0}, {0x56, 0x78}, 0x1003, 3},
      {"10 8F STY", {0x10, 0x8F, 0, 0}, {0x9A, 0xBC}, 0x1004, 4},
      {"10 CF STS", {0x10, 0xCF, 0, 0}, {0x80, 0x00}, 0x1004, 4},
  };
  for (const auto& c : cases) {
    Fixture f(c.code);
    // Every register gets a different pattern, so a store from the wrong one shows up in the
    // bytes. The two halves of D also differ in bit 7, which makes STA expect N clear and STB
    // expect N set.
    f.cpu.d = 0x5AA5;
    f.cpu.x = 0x1234;
    f.cpu.u = 0x5678;
    f.cpu.y = 0x9ABC;
    f.cpu.s = 0x8000;
    // V and Z start set and N clear, so the flag check below fails if the store leaves the flags
    // alone.
    f.cpu.cc = V | Z;
    EXPECT_EQ(f.run(), c.cycles) << c.name;
    // The operand starts one byte later when the opcode has a 0x10 prefix.
    const uint16_t at = c.code.begin()[0] == 0x10 ? 0x1002 : 0x1001;
    for (size_t i = 0; i < c.written.size(); ++i)
      EXPECT_EQ(f.cpu.mem[at + i], c.written[i]) << c.name << " byte " << i;
    EXPECT_EQ(f.cpu.pc, c.pc) << c.name;
    EXPECT_EQ(f.cpu.ea, at) << c.name;
    // N follows bit 7 of the first byte written, which for a word is its high byte: 0x9A from Y
    // gives N, 0x12 from X does not. V and Z must be clear; C is masked out and not checked.
    EXPECT_EQ(f.cpu.cc & (N | Z | V), c.written[0] & 0x80 ? N : 0) << c.name;
  }
}

// RTI pulls CC first, and the E bit in that pulled byte, not the one in the live register, decides
// whether the other registers follow or only PC.
TEST(M6809Instructions, RtiPullsThreeOrTwelveBytesByE) {
  for (bool entire : {false, true}) {
    Fixture f({0x3B});
    f.cpu.s = 0x0100;
    // A full frame in pull order from the lowest address: CC, A, B, DP, X, Y, U, PC, with words
    // high byte first. It is 12 bytes long.
    f.cpu.load(0x0100, {static_cast<uint8_t>(entire ? E | 0x05 : 0x05), 0x11, 0x22, 0x33, 0x44,
                        0x55, 0x66, 0x77, 0x88, 0x99, 0x20, 0x00});
    // In the short frame PC comes directly after CC, so 0x3000 replaces the bytes that the full
    // frame uses for A and B.
    if (!entire) f.cpu.load(0x0101, {0x30, 0x00});
    const int cycles = f.run();
    EXPECT_EQ(cycles, entire ? 15 : 6);
    // S moves up by the size of the frame: 0x0100 + 12 = 0x010C, or 0x0100 + 3 = 0x0103.
    EXPECT_EQ(f.cpu.s, entire ? 0x010Cu : 0x0103u);
    EXPECT_EQ(f.cpu.pc, entire ? 0x2000u : 0x3000u);
    if (entire) {
      EXPECT_EQ(f.cpu.a, 0x11);
      EXPECT_EQ(f.cpu.b, 0x22);
      EXPECT_EQ(f.cpu.dp_base, 0x3300u);
      EXPECT_EQ(f.cpu.x, 0x4455u);
      EXPECT_EQ(f.cpu.y, 0x6677u);
      EXPECT_EQ(f.cpu.u, 0x8899u);
    }
  }
}

// Fixes the byte layout in memory, which pushing and then pulling cannot show: a push and a pull
// with the same wrong order would still cancel out.
TEST(M6809Instructions, StacksHoldWordsHighByteFirst) {
  Fixture f({0x34, 0xFF});
  // The register values count upwards in frame order, so the stacked bytes read 0x0A for CC and
  // then 01 to 09, and a swapped register or byte stands out.
  f.cpu.d = 0x0102;
  f.cpu.dp_base = 0x0300;
  f.cpu.x = 0x0405;
  f.cpu.y = 0x0607;
  f.cpu.u = 0x0809;
  f.cpu.cc = 0x0A;
  f.cpu.s = 0x2000;
  f.run();
  EXPECT_EQ(f.cpu.s, 0x1FF4u);
  // Twelve bytes below 0x2000. The last two are 0x10 0x02, the address of the instruction after
  // the PSHS at 0x1000.
  const std::vector<uint8_t> image(f.cpu.mem.begin() + 0x1FF4, f.cpu.mem.begin() + 0x2000);
  EXPECT_EQ(image, (std::vector<uint8_t>{0x0A, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09,
                                         0x10, 0x02}));
  // PSHU pushes S where PSHS pushes U.
  Fixture g({0x36, 0x40});
  // Postbyte bit 6 names the other stack pointer, so U here is the stack being pushed to and S is
  // the data.
  g.cpu.u = 0x3000;
  g.cpu.s = 0xABCD;
  g.run();
  EXPECT_EQ(g.cpu.mem[0x2FFE], 0xAB);
  EXPECT_EQ(g.cpu.mem[0x2FFF], 0xCD);
}

// One postbyte form with the effective address it must give and its cost beyond the instruction's
// base cycles.
struct IndexedCase {
  const char* name;
  std::initializer_list<uint8_t> post;  // postbyte and what follows it
  uint32_t ea;
  int extra_cycles;
  int bytes;        // postbyte included
  // Needed only for the auto-increment and auto-decrement forms; the default, with nothing set,
  // checks no register.
  Regs after = {};  // register side effects
};

// LEAU loads ea into U with no flag change, base 4 cycles; X = 0x2000, Y = 0x3000,
// S = 0x8000, D = 0xF080. Memory from 0x1FFE holds 11 22 45 67.
TEST(M6809Indexed, EveryFormGivesItsAddressCyclesAndLength) {
  // Some rows worked through. A,X: A is 0xF0, or -16, giving 0x1FF0. D,X: 0x2000 + 0xF080 wraps to
  // 0x1080. off8,PCR counts from the byte after the offset: 0x1003 - 2 = 0x1001. [,-X] first
  // lowers X to 0x1FFF, then reads 22 45 there as the pointer 0x2245. Indirection adds 3 cycles to
  // the defined forms, except form F, which costs 5 with or without it.
  const IndexedCase cases[] = {
      {"5-bit +15", {0x0F}, 0x200F, 1, 1},
      {"5-bit -1", {0x1F}, 0x1FFF, 1, 1},
      {"5-bit -16 on Y", {0x30}, 0x2FF0, 1, 1},
      {",X+", {0x80}, 0x2000, 2, 1, {.x = 0x2001}},
      {",X++", {0x81}, 0x2000, 3, 1, {.x = 0x2002}},
      {",-X", {0x82}, 0x1FFF, 2, 1, {.x = 0x1FFF}},
      {",--X", {0x83}, 0x1FFE, 3, 1, {.x = 0x1FFE}},
      {",X", {0x84}, 0x2000, 0, 1},
      {"B,X signed", {0x85}, 0x1F80, 1, 1},
      {"A,X signed", {0x86}, 0x1FF0, 1, 1},
      {"undefined form 7", {0x87}, 0, 0, 1},
      {"off8,X negative", {0x88, 0xFE}, 0x1FFE, 1, 2},
      {"off16,S", {0xE9, 0x80, 0x00}, 0x0000, 4, 3},
      {"undefined form A", {0x8A}, 0, 0, 1},
      {"D,X", {0x8B}, 0x1080, 4, 1},
      {"off8,PCR", {0x8C, 0xFE}, 0x1001, 1, 2},
      {"off16,PCR", {0x8D, 0x10, 0x00}, 0x2004, 5, 3},
      {"undefined form E", {0x8E}, 0, 0, 1},
      {"form F without indirection", {0x8F, 0x12, 0x34}, 0x1234, 5, 3},
      {"[,X+] is accepted", {0x90}, 0x4567, 5, 1, {.x = 0x2001}},
      {"[,X++]", {0x91}, 0x4567, 6, 1, {.x = 0x2002}},
      {"[,-X] is accepted", {0x92}, 0x2245, 5, 1, {.x = 0x1FFF}},
      {"[,--X]", {0x93}, 0x1122, 6, 1, {.x = 0x1FFE}},
      {"[,X]", {0x94}, 0x4567, 3, 1},
      {"[B,X]", {0x95}, 0x0000, 4, 1},
      {"[off8,X]", {0x98, 0x00}, 0x4567, 4, 2},
      {"[off16,X]", {0x99, 0x00, 0x00}, 0x4567, 7, 3},
      {"[D,X]", {0x9B}, 0x0000, 7, 1},
      {"[off8,PCR]", {0x9C, 0x00}, 0x0000, 4, 2},
      {"[off16,PCR]", {0x9D, 0x0F, 0xFC}, 0x4567, 8, 3},
      {"undefined form 7 indirect reads no pointer", {0x97}, 0, 0, 1},
      {"[off16] extended indirect", {0x9F, 0x20, 0x00}, 0x4567, 5, 3},
      {",--S", {0xE3}, 0x7FFE, 3, 1, {.s = 0x7FFE}},
  };
  for (const auto& c : cases) {
    // Only the LEAU opcode is loaded here; the row's postbyte and offset are placed right behind
    // it at 0x1001.
    Fixture f({0x33});
    f.cpu.load(0x1001, c.post);
    f.cpu.x = 0x2000;
    f.cpu.y = 0x3000;
    f.cpu.s = 0x8000;
    f.cpu.d = 0xF080;
    // Pointers for the indirect rows: 0x1122 at 0x1FFE, 0x2245 at 0x1FFF and 0x4567 at 0x2000, so
    // the value read tells which address it came from.
    f.cpu.load(0x1FFE, {0x11, 0x22, 0x45, 0x67});
    const int cycles = f.cpu.execute();
    EXPECT_EQ(cycles, 4 + c.extra_cycles) << c.name;
    EXPECT_EQ(f.cpu.ea, c.ea) << c.name;
    EXPECT_EQ(f.cpu.u, c.ea) << c.name;
    // The length matters for the undefined forms too, because a wrong count would make the CPU
    // decode the next instruction from the wrong byte.
    EXPECT_EQ(f.cpu.pc, 0x1001u + c.bytes) << c.name;
    expect(f.cpu, c.after, c.name);
  }
}

// Reset loads PC from 0xFFFE, clears the direct page, the interrupt inputs and the waits, and
// leaves D, X and S as they were.
TEST(M6809Core, ResetLoadsTheVectorAndMasksInterrupts) {
  FlatRam6809 cpu;
  cpu.load(0xFFFE, {0x12, 0x34});
  cpu.cc = E | H | N | Z | V | C;
  cpu.dp_base = 0x4200;
  cpu.d = 0x1122;
  cpu.x = 0x3344;
  cpu.s = 0x5566;
  cpu.irq_line = cpu.firq_line = cpu.nmi_line = 1;
  cpu.wait_flags = mc6809::kCwaiWait | mc6809::kSyncWait;
  cpu.reset();
  EXPECT_EQ(cpu.pc, 0x1234u);
  EXPECT_EQ(cpu.cc, E | F | H | I | N | Z | V | C);
  EXPECT_EQ(cpu.dp_base, 0u);
  EXPECT_EQ(cpu.d, 0x1122u);
  EXPECT_EQ(cpu.x, 0x3344u);
  EXPECT_EQ(cpu.s, 0x5566u);
  EXPECT_EQ(cpu.irq_line | cpu.firq_line | cpu.nmi_line | cpu.wait_flags, 0);
  cpu.cc = 0;
  cpu.reset();
  EXPECT_EQ(cpu.cc, I | F);
}

// A word access at 0xFFFF takes its low byte from 0x0000, and the high byte is read first. The
// order is part of the check, since the recorded addresses are compared as a sequence.
TEST(M6809Core, Read16WrapsAtTheTopOfMemory) {
  FlatRam6809 cpu;
  cpu.mem[0xFFFF] = 0xAB;
  cpu.mem[0x0000] = 0xCD;
  cpu.record = true;
  EXPECT_EQ(cpu.read16(0xFFFF), 0xABCD);
  EXPECT_EQ(cpu.reads, (std::vector<uint16_t>{0xFFFF, 0x0000}));
  cpu.write16(0xFFFF, 0x1234);
  EXPECT_EQ(cpu.mem[0xFFFF], 0x12);
  EXPECT_EQ(cpu.mem[0x0000], 0x34);
}

// Input levels and CC before sampling, and the state expected after. When no bytes are stacked,
// the stacked CC is not looked at.
struct EntryCase {
  const char* name;
  uint8_t nmi, firq, irq;
  uint8_t cc_before;
  uint16_t pc_after;  // 0x1000 when nothing is taken
  int stacked;        // bytes
  int cycles;
  uint8_t cc_after;
  uint8_t stacked_cc;
};

TEST(M6809Interrupts, EntryStacksMasksAndVectors) {
  const EntryCase cases[] = {
      {"IRQ", 0, 0, 1, Z, 0x3000, 12, 19, Z | I | E, Z | E},
      {"IRQ keeps F", 0, 0, 1, F, 0x3000, 12, 19, F | I | E, F | E},
      {"FIRQ", 0, 1, 0, E | N, 0x4000, 3, 10, N | I | F, N},
      {"NMI", 1, 0, 0, I | F, 0x5000, 12, 19, E | I | F, E | I | F},
      {"NMI before FIRQ and IRQ", 1, 1, 1, 0, 0x5000, 12, 19, E | I | F, E},
      {"FIRQ before IRQ", 0, 1, 1, 0, 0x4000, 3, 10, I | F, 0},
      {"IRQ when FIRQ is masked", 0, 1, 1, F, 0x3000, 12, 19, E | I | F, E | F},
      {"masked IRQ", 0, 0, 1, I, 0x1000, 0, 0, I, 0},
      {"masked FIRQ", 0, 1, 0, F, 0x1000, 0, 0, F, 0},
      {"no input", 0, 0, 0, 0, 0x1000, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    FlatRam6809 cpu;
    // The vectors from 0xFFF6 up: FIRQ 0x4000, IRQ 0x3000, an unused zero word, NMI 0x5000. The
    // handler reached therefore tells which input won.
    cpu.load(0xFFF6, {0x40, 0x00, 0x30, 0x00, 0x00, 0x00, 0x50, 0x00});
    cpu.pc = 0x1000;
    cpu.s = 0x1000;
    cpu.d = 0x0102;
    cpu.cc = c.cc_before;
    cpu.nmi_line = c.nmi;
    cpu.firq_line = c.firq;
    cpu.irq_line = c.irq;
    // Starting in a SYNC wait lets every row also check that an asserted input ends the wait, even
    // when it is masked, and that no input leaves it in place.
    cpu.wait_flags = mc6809::kSyncWait;
    // A nonzero start shows that the entry cost is added to the count and does not replace it.
    cpu.cycles = 2;
    cpu.service_interrupts();
    EXPECT_EQ(cpu.pc, c.pc_after) << c.name;
    EXPECT_EQ(cpu.s, 0x1000u - c.stacked) << c.name;
    EXPECT_EQ(cpu.cycles, 2 + c.cycles) << c.name;
    EXPECT_EQ(cpu.cc, c.cc_after) << c.name;
    EXPECT_EQ(cpu.wait_flags, (c.nmi | c.firq | c.irq) ? 0 : mc6809::kSyncWait) << c.name;
    EXPECT_EQ(cpu.irq_line, c.irq) << c.name << ": the core never clears an input";
    if (c.stacked) {
      // CC is pushed last and so lies at the lowest address of the frame: 0x0FF4 for 12 bytes,
      // 0x0FFD for 3.
      EXPECT_EQ(cpu.mem[0x1000 - c.stacked], c.stacked_cc) << c.name;
      EXPECT_EQ(cpu.mem[0x0FFE], 0x10) << c.name << ": return address high";
      EXPECT_EQ(cpu.mem[0x0FFF], 0x00) << c.name << ": return address low";
    }
    if (c.stacked == 12) {
      EXPECT_EQ(cpu.mem[0x0FF5], 0x01) << c.name << ": A";
      EXPECT_EQ(cpu.mem[0x0FF6], 0x02) << c.name << ": B";
    }
  }
}

// The core treats NMI as a level and does not remember having served it, so whoever drives the
// line must drop it before the next sampling, or a second frame is pushed.
TEST(M6809Interrupts, NmiIsTakenAgainWhileTheInputStaysAsserted) {
  FlatRam6809 cpu;
  cpu.load(0xFFFC, {0x50, 0x00});
  cpu.pc = 0x1000;
  cpu.s = 0x1000;
  cpu.nmi_line = 1;
  cpu.service_interrupts();
  EXPECT_EQ(cpu.pc, 0x5000u);
  cpu.service_interrupts();
  EXPECT_EQ(cpu.pc, 0x5000u);
  EXPECT_EQ(cpu.s, 0x1000u - 24);
  // The first frame ends at 0x0FF4, so the second one's PC lies at 0x0FF2 and 0x0FF3.
  EXPECT_EQ(cpu.mem[0x0FF2], 0x50) << "the second entry stacked the handler's address";
}

TEST(M6809Interrupts, CwaiStacksThenWaitsAndTheEntryPushesNothing) {
  Fixture f({0x3C, 0xEF, 0x12});
  f.cpu.load(0xFFF8, {0x30, 0x00});
  f.cpu.load(0x3000, {0x3B});  // RTI
  f.cpu.s = 0x1000;
  f.cpu.cc = I | C;
  f.cpu.d = 0xAABB;
  EXPECT_EQ(f.run(), 20);
  EXPECT_EQ(f.cpu.wait_flags, mc6809::kCwaiWait);
  EXPECT_EQ(f.cpu.s, 0x0FF4u);
  EXPECT_EQ(f.cpu.mem[0x0FF4], E | C) << "CC stacked after the AND, with E";
  EXPECT_EQ(f.cpu.cc, E | C);

  // Recording starts only after CWAI has fetched and stacked, so the lists show just what happens
  // during the wait and the entry.
  f.cpu.record = true;
  EXPECT_EQ(f.run(), 2);
  EXPECT_EQ(f.run(), 2);
  EXPECT_TRUE(f.cpu.reads.empty()) << "a waiting CPU fetches nothing";
  EXPECT_EQ(f.cpu.pc, 0x1002u);

  f.cpu.irq_line = 1;
  f.cpu.service_interrupts();
  // The last waiting step left the count at 2, and the entry adds 7, against 19 when it also has
  // to push the 12 bytes.
  EXPECT_EQ(f.cpu.cycles, 2 + 7);
  EXPECT_EQ(f.cpu.pc, 0x3000u);
  EXPECT_EQ(f.cpu.s, 0x0FF4u) << "nothing pushed";
  EXPECT_TRUE(f.cpu.writes.empty());
  EXPECT_EQ(f.cpu.wait_flags, 0);
  f.cpu.irq_line = 0;
  // Spoils D so that the value seen after RTI can only come from the frame that CWAI stacked.
  f.cpu.d = 0;
  EXPECT_EQ(f.run(), 15) << "RTI restores the entire state";
  EXPECT_EQ(f.cpu.pc, 0x1002u);
  EXPECT_EQ(f.cpu.d, 0xAABBu);
  EXPECT_EQ(f.cpu.s, 0x1000u);
}

TEST(M6809Interrupts, SyncWaitsAndAMaskedInputResumesAfterIt) {
  Fixture f({0x13, 0x12});
  // Both maskable inputs are masked, so FIRQ can end the wait but cannot be taken.
  f.cpu.cc = I | F;
  f.cpu.s = 0x1000;
  EXPECT_EQ(f.run(), 4);
  EXPECT_EQ(f.cpu.wait_flags, mc6809::kSyncWait);
  f.cpu.record = true;
  EXPECT_EQ(f.run(), 2);
  EXPECT_TRUE(f.cpu.reads.empty());
  f.cpu.service_interrupts();  // nothing asserted: still waiting
  EXPECT_EQ(f.cpu.wait_flags, mc6809::kSyncWait);
  f.cpu.firq_line = 1;
  f.cpu.service_interrupts();
  EXPECT_EQ(f.cpu.wait_flags, 0);
  EXPECT_EQ(f.cpu.s, 0x1000u) << "masked: no entry";
  EXPECT_EQ(f.run(), 2);
  // A waiting step also costs 2 cycles, so the cycle count alone does not prove that the NOP ran;
  // the moved PC does.
  EXPECT_EQ(f.cpu.pc, 0x1002u) << "continued with the NOP after SYNC";
}

TEST(M6809Interrupts, SoftwareInterruptsUseTheirVectorsAndMasks) {
  struct Case {
    const char* name;
    std::initializer_list<uint8_t> code;
    uint16_t pc;
    uint8_t cc;
  };
  const Case cases[] = {
      {"SWI", {0x3F}, 0x6000, E | I | F},
      {"SWI2", {0x10, 0x3F}, 0x7000, E},
      {"SWI3", {0x11, 0x3F}, 0x8000, E},
  };
  for (const auto& c : cases) {
    Fixture f(c.code);
    // The vectors from 0xFFF2 up: SWI3 0x8000, SWI2 0x7000, two zero words for inputs not used
    // here, then SWI 0x6000.
    f.cpu.load(0xFFF2, {0x80, 0x00, 0x70, 0x00, 0, 0, 0, 0, 0x60, 0x00});
    f.cpu.s = 0x1000;
    f.cpu.cc = 0;
    f.run();
    EXPECT_EQ(f.cpu.pc, c.pc) << c.name;
    EXPECT_EQ(f.cpu.cc, c.cc) << c.name;
    EXPECT_EQ(f.cpu.s, 0x0FF4u) << c.name;
    // CC is stacked before SWI sets its masks, so all three rows expect E alone here.
    EXPECT_EQ(f.cpu.mem[0x0FF4], E) << c.name;
    // The code starts at 0x1000, so the low byte of the return address equals the instruction's
    // length: 1 for SWI, 2 for the prefixed ones.
    EXPECT_EQ(f.cpu.mem[0x0FFF], c.code.size()) << c.name << ": return address";
  }
}

// Reads have side effects on the boards, so their number and place are fixed.
TEST(M6809Bus, EachInstructionTouchesMemoryOnlyAsItMust) {
  // Reads include opcode and operand fetches. Each list is compared in order, but reads and writes
  // are recorded apart, so their order relative to each other is not checked.
  struct Case {
    const char* name;
    std::initializer_list<uint8_t> code;
    std::vector<uint16_t> reads, writes;
  };
  const Case cases[] = {
      {"INC direct reads once, writes once", {0x0C, 0x40}, {0x1000, 0x1001, 0x2040}, {0x2040}},
      {"CLR does not read its operand", {0x7F, 0x30, 0x00}, {0x1000, 0x1001, 0x1002}, {0x3000}},
      {"TST only reads", {0x0D, 0x40}, {0x1000, 0x1001, 0x2040}, {}},
      {"JMP reads only its operand bytes", {0x7E, 0x30, 0x00}, {0x1000, 0x1001, 0x1002}, {}},
      {"LEAX [,Y] reads the pointer only", {0x30, 0xB4}, {0x1000, 0x1001, 0x5000, 0x5001}, {}},
      {"STD extended", {0xFD, 0x30, 0x00}, {0x1000, 0x1001, 0x1002}, {0x3000, 0x3001}},
      {"JSR pushes low byte first", {0xAD, 0x84}, {0x1000, 0x1001}, {0x7FFF, 0x7FFE}},
      {"PULS CC,PC", {0x35, 0x81}, {0x1000, 0x1001, 0x8000, 0x8001, 0x8002}, {}},
  };
  for (const auto& c : cases) {
    Fixture f(c.code);
    // Direct operand 0x40 thus lands at 0x2040, and X and Y point to areas of their own, so each
    // recorded address shows which register formed it.
    f.cpu.dp_base = 0x2000;
    f.cpu.y = 0x5000;
    f.cpu.x = 0x4000;
    f.cpu.record = true;
    f.run();
    EXPECT_EQ(f.cpu.reads, c.reads) << c.name;
    EXPECT_EQ(f.cpu.writes, c.writes) << c.name;
  }
}

TEST(M6809Snapshot, RecordIs42BytesInFieldOrder) {
  FlatRam6809 cpu;
  // The register values differ almost throughout, so most swapped fields would show in the bytes
  // compared below.
  cpu.pc = 0x1234;
  cpu.d = 0x5678;
  cpu.dp_base = 0x9A00;
  cpu.u = 0xBCDE;
  cpu.s = 0xF012;
  cpu.x = 0x3456;
  cpu.y = 0x789A;
  cpu.ea = 0xBCDE;
  cpu.cc = 0xD5;
  cpu.opcode = 0x10;
  cpu.irq_line = 1;
  cpu.firq_line = 2;
  cpu.nmi_line = 3;
  cpu.wait_flags = mc6809::kCwaiWait;
  SnapshotWriter out;
  cpu.save_state(out);
  ASSERT_EQ(out.size(), static_cast<size_t>(mc6809::kStateSize));
  const std::vector<uint8_t> head(out.data().begin(), out.data().begin() + 12);
  // Words are saved as 32 bits, low byte first, so a PC of 0x1234 becomes 34 12 00 00. The third
  // word is D, at offset 8.
  EXPECT_EQ(head, (std::vector<uint8_t>{0x34, 0x12, 0, 0, 0, 0, 0, 0, 0x78, 0x56, 0, 0}));
  // The record ends with six single bytes: CC, the opcode field, the IRQ, FIRQ and NMI inputs, and
  // the wait flags.
  const std::vector<uint8_t> tail(out.data().end() - 6, out.data().end());
  EXPECT_EQ(tail, (std::vector<uint8_t>{0xD5, 0x10, 1, 2, 3, mc6809::kCwaiWait}));

  FlatRam6809 back;
  SnapshotReader in(out.data());
  back.load_state(in);
  EXPECT_EQ(in.remaining(), 0u);
  // Saving the restored CPU again must give the same bytes, so a field that is written but not
  // loaded back is caught when its value differs from a new CPU's.
  SnapshotWriter again;
  back.save_state(again);
  EXPECT_EQ(again.data(), out.data());
  // A and B are restored through D, which holds them both.
  EXPECT_EQ(back.a, 0x56);
  EXPECT_EQ(back.b, 0x78);

  // One byte short of a full record must raise an error and not load quietly.
  SnapshotReader short_record(out.data().data(), 41);
  EXPECT_THROW(back.load_state(short_record), SnapshotError);
}

// The board's own instantiation and the virtual one run the same code.
TEST(M6809Core, BoardPathAndVirtualPathAgree) {
  FlatRam6809 one, two;
  // A fixed seed gives the same memory and start addresses on every run, so a failing instruction
  // number can be reproduced.
  std::mt19937 rng(6809);
  for (auto& v : one.mem) v = static_cast<uint8_t>(rng());
  two.mem = one.mem;
  for (int i = 0; i < 200000; ++i) {
    // No input is ever raised here, so a SYNC or CWAI met in the random bytes would idle for the
    // rest of the loop. Clearing the waits and jumping elsewhere every 64 steps keeps real
    // instructions running; both CPUs must get the same address.
    if (i % 64 == 0) {
      one.wait_flags = two.wait_flags = 0;
      one.pc = two.pc = rng() & 0xFFFF;
    }
    const int c1 = one.step_cpu(one);
    // The qualified name selects the base class's execute() directly, while the other CPU passes
    // its own board type to step_cpu().
    const int c2 = two.mc6809::execute();
    // Fatal on purpose of the loop: after the first difference the two CPUs run apart, and later
    // mismatches would tell nothing.
    ASSERT_EQ(c1, c2) << "instruction " << i;
    SnapshotWriter s1, s2;
    one.save_state(s1);
    two.save_state(s2);
    ASSERT_EQ(s1.data(), s2.data()) << "instruction " << i;
  }
  // Memory is compared once at the end, so a wrong write that never affected a register or a cycle
  // count is still found, though without its instruction number.
  EXPECT_EQ(one.mem, two.mem);
}

}  // namespace
