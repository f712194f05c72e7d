// The TMS99xx core on both models: every instruction group against hand-checked results and
// cycle counts, the bus and CRU rules, interrupts, IDLE, the decrementer, the illegal opcodes,
// the debugger's register access and the snapshot record.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tms99xx_test_bus.h"

namespace {

// Code, data and workspace all in the TMS9995's on-chip RAM, so that its cycle counts are the
// instruction's own; the TMS9980A sees the same addresses through its 14-bit bus.
constexpr uint16_t kCode = 0xF000, kWp = 0xF0C0;
// Bits of InstrCase::models: run_cases tests the bit of the model it is on, and kBoth is the two
// together.
constexpr int k80 = 1, k95 = 2, kBoth = 3;
// Short names let an expected status in the tables read as a sum of its bits, such as L | A | C.
constexpr uint16_t L = tms99xx::kStLgt, A = tms99xx::kStAgt, EQ = tms99xx::kStEq, C = tms99xx::kStC,
                   OV = tms99xx::kStOv, OP = tms99xx::kStOp;

// Puts the reset vector (WP at 0, PC at 2) in memory and lets reset take it, so the core starts at
// kCode with its workspace at kWp. Code and registers must be loaded after this call, since reset
// itself can store into R13-R15 of the new workspace. Null options leave the TMS9995's wait states
// on; a pointer to 0 turns them off.
void boot(Tms99xxTestBus& cpu, int model, const int32_t* options = nullptr) {
  cpu.model = model;
  cpu.set_word(0, kWp);
  cpu.set_word(2, kCode);
  cpu.reset(options, model);
}

const char* model_name(int model) {
  return model == tms99xx::kTms9995 ? "TMS9995" : "TMS9980A";
}

// The core works OP out from the parity of last_byte, so setting the status bit alone would be
// lost. A last_byte of 1 has one bit set and reads back as OP, 0 reads back as no OP. Tests that
// want the two to disagree call cpu.set_status directly.
void set_status(tms99xx& cpu, uint16_t st) {
  cpu.set_status(st);
  cpu.last_byte = st & OP ? 1 : 0;
}

// The number may go past 15: the MPY case uses register 16 for the word that follows the
// workspace.
struct Reg {
  int n;
  uint16_t v;
};
struct Word {
  uint16_t a;
  uint16_t v;
};

// One instruction from a fresh core: state before, state after and the cycles on each model. The
// rows are positional, so a field added anywhere but at the end shifts all of them. A model left
// out of `models` has 0 as its cycle count, which is never compared.
struct InstrCase {
  const char* name;
  int models;
  std::vector<uint16_t> code;
  std::vector<Reg> regs;
  std::vector<Word> mem;
  uint16_t st;
  std::vector<Reg> regs_after;
  std::vector<Word> mem_after;
  // The whole status word, interrupt mask and OP included, so a bit that an instruction must keep
  // has to appear here as well as in st.
  uint16_t st_after;
  uint16_t pc_after;
  int cycles_9980a;
  int cycles_9995;
  // Last and defaulted, so that only rows that change the workspace (BLWP, LWPI, LWP) need to give
  // it.
  uint16_t wp_after = kWp;
};

// Each case runs on each model it names with a new core, so nothing carries over from row to row.
// Registers are written after boot, when WP already points at kWp.
void run_cases(const std::vector<InstrCase>& cases) {
  for (const InstrCase& c : cases) {
    for (int model : {tms99xx::kTms9980A, tms99xx::kTms9995}) {
      // Skips the model whose bit is missing, as for the TMS9995-only LST, LWP, DIVS and MPYS
      // rows.
      if (!(c.models & (model == tms99xx::kTms9995 ? k95 : k80))) continue;
      SCOPED_TRACE(std::string(c.name) + " on the " + model_name(model));
      Tms99xxTestBus cpu;
      boot(cpu, model);
      cpu.load(kCode, c.code);
      for (const Reg& r : c.regs) cpu.set_reg(r.n, r.v);
      for (const Word& w : c.mem) cpu.set_word(w.a, w.v);
      set_status(cpu, c.st);
      // step() runs one instruction and returns its cycles. These are EXPECTs, so a wrong count
      // still lets the state checks below report.
      EXPECT_EQ(cpu.step(), model == tms99xx::kTms9995 ? c.cycles_9995 : c.cycles_9980a);
      EXPECT_EQ(cpu.pc, c.pc_after);
      EXPECT_EQ(cpu.wp(), c.wp_after);
      EXPECT_EQ(cpu.status(), c.st_after);
      for (const Reg& r : c.regs_after) EXPECT_EQ(cpu.reg(r.n), r.v) << "R" << r.n;
      for (const Word& w : c.mem_after) EXPECT_EQ(cpu.word(w.a), w.v) << std::hex << w.a;
    }
  }
}

// Cycles: the TMS9980A pays 2 per memory access on top of the charges; the TMS9995 pays 4 per
// charge unit and nothing for on-chip accesses.
TEST(Tms99xx, TwoOperandWordInstructions) {
  // A R1,R2 on the TMS9980A makes four word accesses (opcode, source, destination read and write):
  // 14 + 4 x 2 = 22. C does not write, hence 20. S computes destination minus source and sets C
  // when there is no borrow: 5 - 3 sets it, 1 - 2 = 0xFFFF clears it. C compares source against
  // destination both ways: 0x0001 against 0xFFFF is 1 > -1 when signed but lower when unsigned, so
  // A is set and L is not.
  run_cases({
      {"A R1,R2",
       kBoth,
       {0xA081},
       {{1, 0x1234}, {2, 0x1111}},
       {},
       0,
       {{1, 0x1234}, {2, 0x2345}},
       {},
       L | A,
       0xF002,
       22,
       16},
      {"A carry and overflow",
       kBoth,
       {0xA081},
       {{1, 0x8000}, {2, 0x8000}},
       {},
       0,
       {{2, 0}},
       {},
       EQ | C | OV,
       0xF002,
       22,
       16},
      {"S borrow leaves C clear",
       kBoth,
       {0x6081},
       {{1, 2}, {2, 1}},
       {},
       C,
       {{2, 0xFFFF}},
       {},
       L,
       0xF002,
       22,
       16},
      {"S without borrow sets C",
       kBoth,
       {0x6081},
       {{1, 3}, {2, 5}},
       {},
       0,
       {{2, 2}},
       {},
       L | A | C,
       0xF002,
       22,
       16},
      {"S overflow",
       kBoth,
       {0x6081},
       {{1, 1}, {2, 0x8000}},
       {},
       0,
       {{2, 0x7FFF}},
       {},
       L | A | C | OV,
       0xF002,
       22,
       16},
      {"C source greater as signed only, C and OV kept",
       kBoth,
       {0x8081},
       {{1, 0x0001}, {2, 0xFFFF}},
       {},
       C | OV,
       {{1, 1}, {2, 0xFFFF}},
       {},
       A | C | OV,
       0xF002,
       20,
       16},
      {"C source greater as unsigned only",
       kBoth,
       {0x8081},
       {{1, 0xFFFF}, {2, 0x0001}},
       {},
       0,
       {},
       {},
       L,
       0xF002,
       20,
       16},
      {"C equal",
       kBoth,
       {0x8081},
       {{1, 0x1234}, {2, 0x1234}},
       {},
       L | A,
       {},
       {},
       EQ,
       0xF002,
       20,
       16},
      {"SOC",
       kBoth,
       {0xE081},
       {{1, 0x00F0}, {2, 0x0F00}},
       {},
       0,
       {{2, 0x0FF0}},
       {},
       L | A,
       0xF002,
       22,
       16},
      {"SZC to zero",
       kBoth,
       {0x4081},
       {{1, 0xFFFF}, {2, 0x00F0}},
       {},
       L | A | C,
       {{2, 0}},
       {},
       EQ | C,
       0xF002,
       22,
       16},
      {"MOV symbolic to indexed",
       kBoth,
       {0xC8E0, 0xF040, 0x0002},
       {{3, 0xF050}},
       {{0xF040, 0x8001}, {0xF052, 0x1111}},
       0,
       {},
       {{0xF052, 0x8001}},
       L,
       0xF006,
       44,
       28},
      {"MOV post-increment both",
       kBoth,
       {0xCCB1},
       {{1, 0xF040}, {2, 0xF050}},
       {{0xF040, 0x0000}, {0xF050, 0x5555}},
       0,
       {{1, 0xF042}, {2, 0xF052}},
       {{0xF050, 0}},
       EQ,
       0xF002,
       46,
       36},
      {"MOV indirect forces the word address even",
       kBoth,
       {0xC091},
       {{1, 0xF041}},
       {{0xF040, 0x7FFF}},
       0,
       {{2, 0x7FFF}},
       {},
       L | A,
       0xF002,
       28,
       16},
      {"MOV *R1+ with R1 pointing at itself reads after the increment",
       kBoth,
       {0xC0B1},
       {{1, kWp + 2}},
       {},
       0,
       {{1, kWp + 4}, {2, kWp + 4}},
       {},
       L,
       0xF002,
       34,
       24},
  });
}

// Byte instructions use the high byte of a register and leave the low byte alone. In memory the
// address picks the half: MOVB to 0xF041 turns 0x1234 at 0xF040 into 0x1280.
TEST(Tms99xx, TwoOperandByteInstructions) {
  // AB of 0x7F and 0x01 gives 0x80: negative, so L without A, with signed overflow, and a single
  // bit set, so OP. The low byte 0x55 stays. Auto-increment moves by one here, where the word
  // instructions move by two: *R1+ from 0xF041 reads 0x02 and leaves 0xF042.
  run_cases({
      {"MOVB register high byte to an odd address",
       kBoth,
       {0xD801, 0xF041},
       {{1, 0x80FF}},
       {{0xF040, 0x1234}},
       0,
       {},
       {{0xF040, 0x1280}},
       L | OP,
       0xF004,
       32,
       16},
      {"MOVB memory to register keeps the low byte",
       kBoth,
       {0xD060, 0xF041},
       {{1, 0x1234}},
       {{0xF040, 0xAA00}},
       0,
       {{1, 0x0034}},
       {},
       EQ,
       0xF004,
       32,
       16},
      {"AB overflow into the sign",
       kBoth,
       {0xB081},
       {{1, 0x7F00}, {2, 0x0155}},
       {},
       0,
       {{2, 0x8055}},
       {},
       L | OV | OP,
       0xF002,
       22,
       16},
      {"AB carry",
       kBoth,
       {0xB081},
       {{1, 0xFF00}, {2, 0x0100}},
       {},
       0,
       {{2, 0x0000}},
       {},
       EQ | C,
       0xF002,
       22,
       16},
      {"SB borrow",
       kBoth,
       {0x7081},
       {{1, 0x0100}, {2, 0x0055}},
       {},
       C,
       {{2, 0xFF55}},
       {},
       L,
       0xF002,
       22,
       16},
      {"CB stores the source byte for OP",
       kBoth,
       {0x9081},
       {{1, 0x0700}, {2, 0x0700}},
       {},
       0,
       {},
       {},
       EQ | OP,
       0xF002,
       20,
       16},
      {"CB signed and unsigned",
       kBoth,
       {0x9081},
       {{1, 0x8000}, {2, 0x0100}},
       {},
       0,
       {},
       {},
       L | OP,
       0xF002,
       20,
       16},
      {"SOCB",
       kBoth,
       {0xF081},
       {{1, 0x0300}, {2, 0x0C34}},
       {},
       0,
       {{2, 0x0F34}},
       {},
       L | A,
       0xF002,
       22,
       16},
      {"SZCB",
       kBoth,
       {0x5081},
       {{1, 0x0F00}, {2, 0x0F34}},
       {},
       OP,
       {{2, 0x0034}},
       {},
       EQ,
       0xF002,
       22,
       16},
      {"MOVB *R1+ increments by one",
       kBoth,
       {0xD0B1},
       {{1, 0xF041}},
       {{0xF040, 0x0102}},
       0,
       {{1, 0xF042}, {2, 0x0200}},
       {},
       L | A | OP,
       0xF002,
       32,
       24},
  });
}

// COC and CZC change EQ alone: COC sets it when every 1 bit of the source is 1 in the register,
// CZC when every one is 0. With 0x0003 against 0x00F3 COC sets EQ, and CZC clears it while C
// stays.
TEST(Tms99xx, RegisterSourceInstructions) {
  // MPY leaves a 32-bit product in Rd and the next word: 0x1234 x 0x0100 = 0x00123400 as 0x0012
  // and 0x3400. DIV divides that pair: 0x00010005 by 0x10 is 0x1000, remainder 5. When the high
  // word is not below the divisor the quotient cannot fit 16 bits, so DIV sets OV, leaves both
  // words as they were and ends early, at 22 cycles instead of 104. A divisor of 0 meets the same
  // condition.
  run_cases({
      {"COC all set",
       kBoth,
       {0x2081},
       {{1, 0x0003}, {2, 0x00F3}},
       {},
       L | A,
       {},
       {},
       L | A | EQ,
       0xF002,
       20,
       16},
      {"CZC not all clear",
       kBoth,
       {0x2481},
       {{1, 0x0003}, {2, 0x00F3}},
       {},
       EQ | C,
       {},
       {},
       C,
       0xF002,
       20,
       16},
      {"XOR",
       kBoth,
       {0x2881},
       {{1, 0xFF00}, {2, 0x0FF0}},
       {},
       0,
       {{2, 0xF0F0}},
       {},
       L,
       0xF002,
       22,
       16},
      {"MPY leaves status alone",
       kBoth,
       {0x3881},
       {{1, 0x1234}, {2, 0x0100}},
       {},
       EQ,
       {{2, 0x0012}, {3, 0x3400}},
       {},
       EQ,
       0xF002,
       62,
       92},
      {"MPY into R15 and the word after the workspace",
       kBoth,
       {0x3BC1},
       {{1, 0xFFFF}, {15, 0xFFFF}},
       {},
       0,
       {{15, 0xFFFE}, {16, 0x0001}},
       {},
       0,
       0xF002,
       62,
       92},
      {"DIV",
       kBoth,
       {0x3C81},
       {{1, 0x0010}, {2, 0x0001}, {3, 0x0005}},
       {},
       OV,
       {{2, 0x1000}, {3, 0x0005}},
       {},
       0,
       0xF002,
       104,
       112},
      {"DIV overflow when Rd equals the divisor",
       kBoth,
       {0x3C81},
       {{1, 5}, {2, 5}, {3, 7}},
       {},
       0,
       {{2, 5}, {3, 7}},
       {},
       OV,
       0xF002,
       22,
       24},
      {"DIV by zero",
       kBoth,
       {0x3C81},
       {{1, 0}, {2, 0}, {3, 9}},
       {},
       0,
       {{2, 0}, {3, 9}},
       {},
       OV,
       0xF002,
       22,
       24},
  });
}

// The cycle counts grow with the shift count n: 18 + 2n on the TMS9980A and 20 + 4n on the
// TMS9995, each with its constant raised to 28 when the count comes from R0. SRA by 4 costs 26 and
// 36, and a shift of 16 through R0 costs 60 and 92.
TEST(Tms99xx, ShiftInstructions) {
  // SLA sets OV if the sign changes at any step, not just between start and end. 0x4000 by 2
  // passes through 0x8000 and ends at 0, so it sets OV; 0xE000 goes through 0xC000 to 0x8000,
  // negative throughout, and clears it. R0 = 0x0013 counts as 3, its low four bits.
  run_cases({
      {"SRA keeps the sign and OV",
       kBoth,
       {0x0841},
       {{1, 0x8010}},
       {},
       OV,
       {{1, 0xF801}},
       {},
       L | OV,
       0xF002,
       26,
       36},
      {"SRL carry is the last bit out",
       kBoth,
       {0x0911},
       {{1, 0x0003}},
       {},
       0,
       {{1, 0x0001}},
       {},
       L | A | C,
       0xF002,
       20,
       24},
      {"SLA sign change sets OV",
       kBoth,
       {0x0A21},
       {{1, 0x4000}},
       {},
       0,
       {{1, 0}},
       {},
       EQ | C | OV,
       0xF002,
       22,
       28},
      {"SLA without a sign change clears OV",
       kBoth,
       {0x0A21},
       {{1, 0xE000}},
       {},
       OV,
       {{1, 0x8000}},
       {},
       L | C,
       0xF002,
       22,
       28},
      {"SRC", kBoth, {0x0B41}, {{1, 0x1234}}, {}, C, {{1, 0x4123}}, {}, L | A, 0xF002, 26, 36},
      {"SRC carry is the new bit 15",
       kBoth,
       {0x0B11},
       {{1, 0x0001}},
       {},
       0,
       {{1, 0x8000}},
       {},
       L | C,
       0xF002,
       20,
       24},
      {"SRA by R0 = 0 shifts 16",
       kBoth,
       {0x0801},
       {{0, 0}, {1, 0x8000}},
       {},
       0,
       {{1, 0xFFFF}},
       {},
       L | C,
       0xF002,
       60,
       92},
      {"SLA by R0 uses its low four bits",
       kBoth,
       {0x0A01},
       {{0, 0x0013}, {1, 0x0001}},
       {},
       0,
       {{1, 0x0008}},
       {},
       L | A,
       0xF002,
       34,
       40},
  });
}

// CLR, SETO, SWPB, B and BL leave the status as it was, so those rows expect st unchanged even
// where the result would have set other bits.
TEST(Tms99xx, SingleOperandInstructions) {
  // X takes its operand as an opcode: R1 = 0x0582 runs INC R2. An immediate of that instruction
  // comes from the word after X, so PC ends at 0xF004 for LI. BLWP drops the low bit of the new PC
  // (0xF011 to 0xF010) and stores old WP, PC and ST in R13-R15 of the new workspace, 0xF080 + 26,
  // 28 and 30. ABS takes L, A and EQ from the value before the change: 0xFFFE becomes 2 yet gives
  // L alone.
  run_cases({
      {"CLR symbolic",
       kBoth,
       {0x04E0, 0xF040},
       {},
       {{0xF040, 0x1234}},
       L,
       {},
       {{0xF040, 0}},
       L,
       0xF004,
       24,
       16},
      {"SETO", kBoth, {0x0701}, {}, {}, 0, {{1, 0xFFFF}}, {}, 0, 0xF002, 14, 12},
      {"NEG", kBoth, {0x0501}, {{1, 1}}, {}, C, {{1, 0xFFFF}}, {}, L, 0xF002, 18, 12},
      {"NEG of 0 sets C", kBoth, {0x0501}, {{1, 0}}, {}, 0, {{1, 0}}, {}, EQ | C, 0xF002, 18, 12},
      {"NEG of 0x8000 sets OV",
       kBoth,
       {0x0501},
       {{1, 0x8000}},
       {},
       0,
       {{1, 0x8000}},
       {},
       L | OV,
       0xF002,
       18,
       12},
      {"INV", kBoth, {0x0541}, {{1, 0x00FF}}, {}, 0, {{1, 0xFF00}}, {}, L, 0xF002, 16, 12},
      {"INC overflow",
       kBoth,
       {0x0581},
       {{1, 0x7FFF}},
       {},
       0,
       {{1, 0x8000}},
       {},
       L | OV,
       0xF002,
       16,
       12},
      {"INCT carry", kBoth, {0x05C1}, {{1, 0xFFFE}}, {}, 0, {{1, 0}}, {}, EQ | C, 0xF002, 16, 12},
      {"DEC borrow", kBoth, {0x0601}, {{1, 0}}, {}, C, {{1, 0xFFFF}}, {}, L, 0xF002, 16, 12},
      {"DECT", kBoth, {0x0641}, {{1, 5}}, {}, 0, {{1, 3}}, {}, L | A | C, 0xF002, 16, 12},
      {"SWPB", kBoth, {0x06C1}, {{1, 0x1234}}, {}, EQ, {{1, 0x3412}}, {}, EQ, 0xF002, 16, 52},
      {"ABS of a negative",
       kBoth,
       {0x0741},
       {{1, 0xFFFE}},
       {},
       C | OV,
       {{1, 2}},
       {},
       L,
       0xF002,
       20,
       12},
      {"ABS of a positive", kBoth, {0x0741}, {{1, 5}}, {}, 0, {{1, 5}}, {}, L | A, 0xF002, 16, 12},
      {"ABS of 0x8000",
       kBoth,
       {0x0741},
       {{1, 0x8000}},
       {},
       0,
       {{1, 0x8000}},
       {},
       L | OV,
       0xF002,
       20,
       12},
      {"B *R11", kBoth, {0x045B}, {{11, 0xF020}}, {}, 0, {}, {}, 0, 0xF020, 16, 16},
      {"BL symbolic", kBoth, {0x06A0, 0xF030}, {}, {}, 0, {{11, 0xF004}}, {}, 0, 0xF030, 26, 24},
      {"X runs the register as an instruction",
       kBoth,
       {0x0481},
       {{1, 0x0582}, {2, 5}},
       {},
       0,
       {{2, 6}},
       {},
       L | A,
       0xF002,
       22,
       20},
      {"X of an instruction with an immediate takes it after X",
       kBoth,
       {0x0481, 0x1234},
       {{1, 0x0202}},
       {},
       0,
       {{2, 0x1234}},
       {},
       L | A,
       0xF004,
       24,
       20},
      {"BLWP stores the old context in the new workspace",
       kBoth,
       {0x0420, 0xF040},
       {},
       {{0xF040, 0xF080}, {0xF042, 0xF011}},
       L | 3,
       {},
       {{0xF09A, kWp}, {0xF09C, 0xF004}, {0xF09E, L | 3}},
       L | 3,
       0xF010,
       48,
       48,
       0xF080},
  });
}

// The rows marked k95 are opcodes that only the TMS9995 has; what the TMS9980A does with LST is in
// IllegalOpcodes.
TEST(Tms99xx, ImmediateAndControlInstructions) {
  // LIMI keeps the low four bits of its operand: 0xFFF3 sets mask 3. DIVS divides the signed pair
  // R0,R1, truncating towards zero: -10 by -3 is 3 remainder -1, and 7 by -2 is -3 remainder 1. A
  // quotient that does not fit a signed word, as 0x10000 by 1 or 0x80000000 by -1, sets OV and
  // leaves the pair as it was. MPYS of -2 and 3 gives -6 as 0xFFFF, 0xFFFA.
  run_cases({
      {"LI", kBoth, {0x0201, 0x8000}, {}, {}, 0, {{1, 0x8000}}, {}, L, 0xF004, 18, 12},
      {"AI carry to zero",
       kBoth,
       {0x0221, 0x0001},
       {{1, 0xFFFF}},
       {},
       0,
       {{1, 0}},
       {},
       EQ | C,
       0xF004,
       22,
       16},
      {"ANDI",
       kBoth,
       {0x0241, 0x0F0F},
       {{1, 0x1234}},
       {},
       0,
       {{1, 0x0204}},
       {},
       L | A,
       0xF004,
       22,
       16},
      {"ORI", kBoth, {0x0261, 0x8000}, {{1, 1}}, {}, 0, {{1, 0x8001}}, {}, L, 0xF004, 22, 16},
      {"CI compares the register first",
       kBoth,
       {0x0281, 0x0005},
       {{1, 0xFFFF}},
       {},
       A,
       {},
       {},
       L,
       0xF004,
       20,
       16},
      {"STWP", kBoth, {0x02A1}, {}, {}, 0, {{1, kWp}}, {}, 0, 0xF002, 12, 12},
      {"STST", kBoth, {0x02C1}, {}, {}, L | A | 3, {{1, L | A | 3}}, {}, L | A | 3, 0xF002, 12, 12},
      {"LWPI", kBoth, {0x02E0, 0xF080}, {}, {}, 0, {}, {}, 0, 0xF004, 14, 16, 0xF080},
      {"LIMI", kBoth, {0x0300, 0xFFF3}, {}, {}, L, {}, {}, L | 3, 0xF004, 20, 20},
      {"RSET clears the mask", kBoth, {0x0360}, {}, {}, L | 7, {}, {}, L, 0xF002, 14, 28},
      {"LST", k95, {0x0081}, {{1, L | A | OP | 3}}, {}, 0, {}, {}, L | A | OP | 3, 0xF002, 0, 28},
      {"LWP", k95, {0x0091}, {{1, 0xF080}}, {}, 0, {}, {}, 0, 0xF002, 0, 24, 0xF080},
      {"DIVS",
       k95,
       {0x0182},
       {{0, 0xFFFF}, {1, 0xFFF6}, {2, 0xFFFD}},
       {},
       OV,
       {{0, 3}, {1, 0xFFFF}},
       {},
       L | A,
       0xF002,
       0,
       132},
      {"DIVS remainder takes the dividend's sign",
       k95,
       {0x0182},
       {{0, 0x0000}, {1, 0x0007}, {2, 0xFFFE}},
       {},
       0,
       {{0, 0xFFFD}, {1, 0x0001}},
       {},
       L,
       0xF002,
       0,
       132},
      {"DIVS quotient out of range",
       k95,
       {0x0182},
       {{0, 0x0001}, {1, 0}, {2, 1}},
       {},
       0,
       {{0, 1}, {1, 0}},
       {},
       OV,
       0xF002,
       0,
       40},
      {"DIVS most negative by -1",
       k95,
       {0x0182},
       {{0, 0x8000}, {1, 0}, {2, 0xFFFF}},
       {},
       0,
       {{0, 0x8000}, {1, 0}},
       {},
       OV,
       0xF002,
       0,
       40},
      {"DIVS by zero",
       k95,
       {0x0182},
       {{0, 3}, {1, 4}, {2, 0}},
       {},
       0,
       {{0, 3}, {1, 4}},
       {},
       OV,
       0xF002,
       0,
       40},
      {"MPYS",
       k95,
       {0x01C2},
       {{0, 0xFFFE}, {2, 3}},
       {},
       0,
       {{0, 0xFFFF}, {1, 0xFFFA}},
       {},
       L,
       0xF002,
       0,
       100},
  });
}

// Each condition with a status that takes the jump and, for most, one that does not;
// JumpsEveryStatusCombination covers the rest without cycle counts.
TEST(Tms99xx, JumpConditions) {
  struct Case {
    const char* name;
    uint16_t opcode;  // displacement +2
    uint16_t st;
    // Given apart from st so that a case can make them disagree: JOP must follow the parity of
    // this byte. 0x07 has three bits and jumps, 0x03 has two and does not, even with the OP bit
    // set in st.
    uint8_t last_byte;
    bool taken;
  };
  const Case cases[] = {
      {"JMP", 0x1002, 0, 0, true},
      {"JLT negative", 0x1102, L, 0, true},
      {"JLT positive", 0x1102, L | A, 0, false},
      {"JLT equal", 0x1102, EQ, 0, false},
      {"JLE unsigned lower", 0x1202, 0, 0, true},
      {"JLE equal", 0x1202, L | EQ, 0, true},
      {"JLE higher", 0x1202, L, 0, false},
      {"JEQ", 0x1302, EQ, 0, true},
      {"JEQ not equal", 0x1302, L, 0, false},
      {"JHE higher", 0x1402, L, 0, true},
      {"JHE equal", 0x1402, EQ, 0, true},
      {"JHE lower", 0x1402, 0, 0, false},
      {"JGT", 0x1502, L | A, 0, true},
      {"JGT negative", 0x1502, L, 0, false},
      {"JNE", 0x1602, 0, 0, true},
      {"JNE equal", 0x1602, EQ, 0, false},
      {"JNC", 0x1702, 0, 0, true},
      {"JNC carry", 0x1702, C, 0, false},
      {"JOC", 0x1802, C, 0, true},
      {"JNO", 0x1902, 0, 0, true},
      {"JNO overflow", 0x1902, OV, 0, false},
      {"JL", 0x1A02, 0, 0, true},
      {"JL higher", 0x1A02, L, 0, false},
      {"JL equal", 0x1A02, EQ, 0, false},
      {"JH", 0x1B02, L, 0, true},
      {"JH equal", 0x1B02, L | EQ, 0, false},
      {"JOP odd byte", 0x1C02, 0, 0x07, true},
      {"JOP even byte, stale OP bit ignored", 0x1C02, OP, 0x03, false},
  };
  for (const Case& c : cases) {
    for (int model : {tms99xx::kTms9980A, tms99xx::kTms9995}) {
      SCOPED_TRACE(std::string(c.name) + " on the " + model_name(model));
      Tms99xxTestBus cpu;
      boot(cpu, model);
      cpu.set_word(kCode, c.opcode);
      // The core's own set_status, not the helper above, which would overwrite the pairing of st
      // and last_byte that the JOP cases need.
      cpu.set_status(c.st);
      cpu.last_byte = c.last_byte;
      const int cycles = cpu.step();
      // The displacement counts words from the next instruction: 0xF002 + 2 x 2 = 0xF006.
      EXPECT_EQ(cpu.pc, c.taken ? 0xF006 : 0xF002);
      // A jump costs the TMS9995 12 cycles whether taken or not; the TMS9980A saves 2 when it
      // falls through.
      EXPECT_EQ(cycles, model == tms99xx::kTms9995 ? 12 : (c.taken ? 12 : 10));
    }
  }
  // The displacement is signed: 0xF7 is -9, and 0xF012 - 18 = 0xF000.
  Tms99xxTestBus back;
  boot(back, tms99xx::kTms9995);
  back.set_word(0xF010, 0x10F7);  // JMP -9 words
  back.pc = 0xF010;
  back.step();
  EXPECT_EQ(back.pc, 0xF000);
}

// Two ways for OP to reach JOP and STST: from the parity of the last byte operation, and from a
// status word loaded as a whole.
TEST(Tms99xx, OpFollowsTheLastByteResult) {
  for (int model : {tms99xx::kTms9980A, tms99xx::kTms9995}) {
    SCOPED_TRACE(model_name(model));
    Tms99xxTestBus cpu;
    boot(cpu, model);
    // CB R1,R2 with a three-bit source / JOP +1 / STST R3
    cpu.load(kCode, {0x9081, 0x1C01, 0x0000, 0x02C3});
    // The source byte 0x07 has odd parity. The compare gives L and A but no EQ, so the jump at
    // 0xF002 can only come from OP; it skips the 0x0000 word to reach STST.
    cpu.set_reg(1, 0x0700);
    cpu.set_reg(2, 0x0100);
    cpu.step();
    cpu.step();
    EXPECT_EQ(cpu.pc, 0xF006) << "JOP jumps";
    cpu.step();
    EXPECT_TRUE(cpu.reg(3) & OP);
  }

  // LST with OP set and no byte instruction since: STST shows it and JOP jumps.
  Tms99xxTestBus cpu;
  // LST R1, STST R2, JOP +1: no byte instruction has run, so the loaded OP bit itself has to
  // survive into the parity the core keeps. The jump at 0xF004 goes to 0xF006 + 2 = 0xF008.
  boot(cpu, tms99xx::kTms9995);
  cpu.load(kCode, {0x0081, 0x02C2, 0x1C01, 0x0000});
  cpu.set_reg(1, OP | L);
  cpu.step();
  cpu.step();
  EXPECT_EQ(cpu.reg(2), OP | L);
  cpu.step();
  EXPECT_EQ(cpu.pc, 0xF008);
}

// Runs `words` at kCode with R1 and R2 and ST set on a core kept between runs.
void run_with(Tms99xxTestBus& cpu, std::initializer_list<uint16_t> words, uint16_t r1, uint16_t r2,
              uint16_t st) {
  // Cheap enough to call hundreds of thousands of times, because it does not boot again. Only PC,
  // the code, R1, R2 and the status are set; other registers and memory keep what the last run
  // left. ShiftsEveryCount relies on that to pass a count in R0.
  cpu.pc = kCode;
  cpu.load(kCode, words);
  cpu.set_reg(1, r1);
  cpu.set_reg(2, r2);
  set_status(cpu, st);
  cpu.step();
}

// L>, A> and EQ of a word result.
uint16_t lae_of(uint16_t r) {
  // A nonzero result is above 0 as an unsigned number, so L is just the opposite of EQ. 0x8000
  // gives L, 0x0001 gives L | A, 0 gives EQ.
  return static_cast<uint16_t>((r ? L : EQ) | (static_cast<int16_t>(r) > 0 ? A : 0));
}

// Groups the instructions by how they set the status, not by what they compute: MOV, SOC and SZC
// all count as logic.
enum class TwoOp { kLogic, kAdd, kSub, kCompare };

// ST after a two-operand instruction of `bits` width with source s, destination d and result
// r: L>, A> and EQ from the result or, for a compare, from source against destination; carry
// and signed overflow for additions and subtractions (C meaning no borrow); the interrupt mask
// kept, and C and OV where the instruction does not set them.
uint16_t two_operand_status(TwoOp kind, int bits, int s, int d, int r, uint16_t st_in) {
  // For 8 bits top is 0x80 and all is 0xFF; sign turns 0x80 into 0x80 - 0x100 = -128. Working in
  // int leaves room for sums and differences beyond the operand's width, which is how carry and
  // overflow show below.
  const int top = 1 << (bits - 1), all = (1 << bits) - 1;
  const auto sign = [&](int v) { return (v & top) ? v - (all + 1) : v; };
  const int ss = sign(s), sd = sign(d);
  // Only the interrupt mask is taken over here. OP is not worked out at all: the byte test adds it
  // from the parity.
  auto st = static_cast<uint16_t>(st_in & 0x000F);
  if (kind == TwoOp::kCompare)
    st |= s == d ? EQ : static_cast<uint16_t>((ss > sd ? A : 0) | (s > d ? L : 0));
  else
    st |= static_cast<uint16_t>((r ? L : EQ) | (sign(r) > 0 ? A : 0));
  // Carry is the unsigned sum passing the width, overflow the signed sum leaving its range. In
  // bytes 0x7F + 0x01 = 128 sets OV without C, while 0xFF + 0x01 = 256 sets C and, being -1 + 1,
  // no OV.
  if (kind == TwoOp::kAdd) {
    if (s + d > all) st |= C;
    if (ss + sd < -top || ss + sd >= top) st |= OV;
  } else if (kind == TwoOp::kSub) {
    // No borrow means C set, also when both are equal. 0x80 - 0x01 is -129 when signed, outside a
    // byte, so it sets C and OV together.
    if (d >= s) st |= C;
    if (sd - ss < -top || sd - ss >= top) st |= OV;
  } else {
    st |= st_in & (C | OV);
  }
  return st;
}

// The byte two-operand instructions R1 onto R2 for every pair of bytes, on both models: the
// result in R2's high byte, L>, A> and EQ from the result (from the comparison for CB, source
// first), carry and signed overflow for AB and SB (C meaning no borrow), and OP the odd parity
// of the result byte, or of the source byte for CB, which writes nothing. C and OV are kept
// where an instruction does not set them.
TEST(Tms99xx, ByteInstructionsEveryOperandPair) {
  // The table computes results separately from the core, with s and d as plain byte values; kind
  // selects the status rule.
  struct Op {
    const char* name;
    uint16_t opcode;
    TwoOp kind;
    int (*result)(int s, int d);
  };
  // CB returns d because it writes nothing: the check that R2 is unchanged then falls out of the
  // common comparison.
  const Op ops[] = {
      {"SZCB", 0x5081, TwoOp::kLogic, [](int s, int d) { return d & ~s & 0xFF; }},
      {"SB", 0x7081, TwoOp::kSub, [](int s, int d) { return (d - s) & 0xFF; }},
      {"CB", 0x9081, TwoOp::kCompare, [](int, int d) { return d; }},
      {"AB", 0xB081, TwoOp::kAdd, [](int s, int d) { return (s + d) & 0xFF; }},
      {"MOVB", 0xD081, TwoOp::kLogic, [](int s, int) { return s; }},
      {"SOCB", 0xF081, TwoOp::kLogic, [](int s, int d) { return d | s; }},
  };
  const auto odd_parity = [](int v) {
    int bits = 0;
    for (; v; v >>= 1) bits += v & 1;
    return (bits & 1) != 0;
  };
  for (int model : {tms99xx::kTms9980A, tms99xx::kTms9995}) {
    Tms99xxTestBus cpu;
    boot(cpu, model);
    for (const Op& op : ops) {
      int wrong = 0;
      // One counter holds the whole case: bits 0-7 are s, bits 8-15 d, and bit 16 picks the
      // starting status, so every pair runs with C and OV both clear and set.
      for (int in = 0; in < 0x20000; ++in) {
        const int s = in & 0xFF, d = (in >> 8) & 0xFF;
        const uint16_t st_in = (in & 0x10000) ? (C | OV | 0x0005) : 0x0003;
        // The low bytes 0x5A and 0xA5 must play no part: 0xA5 has to survive in R2, and 0x5A must
        // not get into the result.
        run_with(cpu, {op.opcode}, static_cast<uint16_t>(s << 8 | 0x5A),
                 static_cast<uint16_t>(d << 8 | 0xA5), st_in);
        const int r = op.result(s, d);
        uint16_t st = two_operand_status(op.kind, 8, s, d, r, st_in);
        // CB leaves no result byte, so its parity is that of the source.
        if (odd_parity(op.kind == TwoOp::kCompare ? s : r)) st |= OP;
        const uint16_t r2 = static_cast<uint16_t>(r << 8 | 0xA5);
        // Every mismatch is counted, since ++wrong runs whenever one of the comparisons fails, but
        // only the first five are printed; otherwise a broken instruction could write up to 131072
        // messages.
        if ((cpu.reg(2) != r2 || cpu.status() != st || cpu.pc != kCode + 2) && ++wrong <= 5)
          ADD_FAILURE() << op.name << " on the " << model_name(model) << " s " << std::hex << s
                        << " d " << d << " st " << st_in << ": got R2 " << cpu.reg(2) << " ST "
                        << cpu.status() << ", want R2 " << r2 << " ST " << st;
      }
      EXPECT_EQ(wrong, 0) << op.name << " on the " << model_name(model);
    }
  }
}

// The single-operand instructions on R1 for every word value, on both models. C and OV start
// set in half the runs so that the ones an instruction keeps show.
TEST(Tms99xx, SingleOperandInstructionsEveryValue) {
  // What a rule expects: the new R1, the status bits that come out set, and the mask of bits the
  // instruction decides. Bits outside `changes` must come through from the starting status.
  struct Want {
    uint16_t r;
    uint16_t st;       // C, OV and L> A> EQ
    uint16_t changes;  // which of them the instruction sets
  };
  struct Op {
    const char* name;
    uint16_t opcode;
    Want (*rule)(uint16_t v, int model);
  };
  // INV sets only the three comparison bits; the arithmetic instructions set C and OV as well, and
  // SWPB, CLR and SETO change none.
  constexpr uint16_t kLae = L | A | EQ, kAll = L | A | EQ | C | OV;
  const Op ops[] = {
      {"NEG", 0x0501,
       [](uint16_t v, int) {
         // Only 0 carries, and 0x8000 is its own negative, the one value whose result does not
         // fit.
         const auto r = static_cast<uint16_t>(-v);
         return Want{
             r, static_cast<uint16_t>(lae_of(r) | (v == 0 ? C : 0) | (r == 0x8000 ? OV : 0)), kAll};
       }},
      {"INV", 0x0541,
       [](uint16_t v, int) {
         const auto r = static_cast<uint16_t>(~v);
         return Want{r, lae_of(r), kLae};
       }},
      {"INC", 0x0581,
       [](uint16_t v, int) {
         const auto r = static_cast<uint16_t>(v + 1);
         return Want{
             r, static_cast<uint16_t>(lae_of(r) | (v == 0xFFFF ? C : 0) | (v == 0x7FFF ? OV : 0)),
             kAll};
       }},
      {"INCT", 0x05C1,
       [](uint16_t v, int) {
         // Adding 2 crosses a limit from two values each: 0xFFFE and 0xFFFF carry, 0x7FFE and
         // 0x7FFF overflow into 0x8000 and 0x8001.
         const auto r = static_cast<uint16_t>(v + 2);
         return Want{r,
                     static_cast<uint16_t>(lae_of(r) | (v >= 0xFFFE ? C : 0) |
                                           (v == 0x7FFE || v == 0x7FFF ? OV : 0)),
                     kAll};
       }},
      {"DEC", 0x0601,
       [](uint16_t v, int) {
         // C means no borrow, so it is set for every value except 0. Only 0x8000 overflows, to
         // 0x7FFF.
         const auto r = static_cast<uint16_t>(v - 1);
         return Want{
             r, static_cast<uint16_t>(lae_of(r) | (v >= 1 ? C : 0) | (v == 0x8000 ? OV : 0)), kAll};
       }},
      {"DECT", 0x0641,
       [](uint16_t v, int) {
         // 0 and 1 borrow and so leave C clear. 0x8000 and 0x8001 overflow, to 0x7FFE and 0x7FFF.
         const auto r = static_cast<uint16_t>(v - 2);
         return Want{r,
                     static_cast<uint16_t>(lae_of(r) | (v >= 2 ? C : 0) |
                                           (v == 0x8000 || v == 0x8001 ? OV : 0)),
                     kAll};
       }},
      {"SWPB", 0x06C1,
       [](uint16_t v, int) {
         // The shift works in int and runs past 16 bits; the cast drops the excess: 0x1234 gives
         // 0x123412, then 0x3412.
         return Want{static_cast<uint16_t>(v << 8 | v >> 8), 0, 0};
       }},
      {"ABS", 0x0741,
       [](uint16_t v, int) {
         // The comparison bits come from v, not from r: 0xFFFE becomes 2 but is still reported as
         // negative. C is in the changed bits and never in the set ones, so it has to end up
         // clear.
         const bool negative = v & 0x8000;
         const auto r = negative ? static_cast<uint16_t>(-v) : v;
         return Want{r, static_cast<uint16_t>(lae_of(v) | (v == 0x8000 ? OV : 0)), kAll};
       }},
      {"CLR", 0x04C1,
       [](uint16_t, int) {
         return Want{0, 0, 0};
       }},
      {"SETO", 0x0701,
       [](uint16_t, int) {
         return Want{0xFFFF, 0, 0};
       }},
  };
  for (int model : {tms99xx::kTms9980A, tms99xx::kTms9995}) {
    Tms99xxTestBus cpu;
    boot(cpu, model);
    for (const Op& op : ops) {
      int wrong = 0;
      // Runs each value twice; bit 16, which the cast to v drops, picks the starting status.
      for (uint32_t in = 0; in < 0x20000; ++in) {
        const auto v = static_cast<uint16_t>(in);
        // The two starting statuses complement each other: C, OV and L are set in one, A and EQ in
        // the other. Each bit is thus once set and once clear beforehand, so a bit that is wrongly
        // kept or wrongly changed shows.
        const uint16_t st_in = (in & 0x10000) ? (C | OV | L | 0x0002) : (A | EQ | 0x0001);
        run_with(cpu, {op.opcode}, v, 0x1234, st_in);
        const Want w = op.rule(v, model);
        const auto st = static_cast<uint16_t>((st_in & ~w.changes) | w.st);
        // R2 is given 0x1234 only to catch a write to the wrong register.
        if ((cpu.reg(1) != w.r || cpu.reg(2) != 0x1234 || cpu.status() != st) && ++wrong <= 5)
          ADD_FAILURE() << op.name << " on the " << model_name(model) << " of " << std::hex << v
                        << " st " << st_in << ": got " << cpu.reg(1) << " ST " << cpu.status()
                        << ", want " << w.r << " ST " << st;
      }
      EXPECT_EQ(wrong, 0) << op.name << " on the " << model_name(model);
    }
  }
}

// The word two-operand instructions R1 onto R2 over the values where carries, borrows and the
// sign change, on both models.
TEST(Tms99xx, WordInstructionsAtTheEdges) {
  // Neighbours on both sides of 0, 0x7FFF/0x8000 and 0xFFFF, and around the byte boundary at
  // 0x0100. All 196 ordered pairs run, so each value is source and destination in turn.
  const uint16_t values[] = {0x0000, 0x0001, 0x0002, 0x00FF, 0x0100, 0x1234, 0x7FFE,
                             0x7FFF, 0x8000, 0x8001, 0xA5A5, 0xFF00, 0xFFFE, 0xFFFF};
  struct Op {
    const char* name;
    uint16_t opcode;
    TwoOp kind;
    uint16_t (*result)(uint16_t s, uint16_t d);
  };
  const Op ops[] = {
      {"SZC", 0x4081, TwoOp::kLogic,
       [](uint16_t s, uint16_t d) { return static_cast<uint16_t>(d & ~s); }},
      {"S", 0x6081, TwoOp::kSub,
       [](uint16_t s, uint16_t d) { return static_cast<uint16_t>(d - s); }},
      {"C", 0x8081, TwoOp::kCompare, [](uint16_t, uint16_t d) { return d; }},
      {"A", 0xA081, TwoOp::kAdd,
       [](uint16_t s, uint16_t d) { return static_cast<uint16_t>(d + s); }},
      {"MOV", 0xC081, TwoOp::kLogic, [](uint16_t s, uint16_t) { return s; }},
      {"SOC", 0xE081, TwoOp::kLogic,
       [](uint16_t s, uint16_t d) { return static_cast<uint16_t>(d | s); }},
  };
  for (int model : {tms99xx::kTms9980A, tms99xx::kTms9995}) {
    Tms99xxTestBus cpu;
    boot(cpu, model);
    for (const Op& op : ops) {
      for (uint16_t sv : values) {
        for (uint16_t dv : values) {
          // One start with C and OV clear, one with both set: MOV, SOC, SZC and C must keep them,
          // A and S must replace them. The mask differs too, and has to come through.
          for (uint16_t st_in : {uint16_t{0x0001}, uint16_t{C | OV | 0x0004}}) {
            run_with(cpu, {op.opcode}, sv, dv, st_in);
            const uint16_t r = op.result(sv, dv);
            const uint16_t st = two_operand_status(op.kind, 16, sv, dv, r, st_in);
            EXPECT_EQ(cpu.reg(2), r) << op.name << " " << std::hex << sv << "," << dv;
            EXPECT_EQ(cpu.status(), st) << op.name << " " << std::hex << sv << "," << dv << " from "
                                        << st_in << " on the " << model_name(model);
          }
        }
      }
    }
  }
}

// Each shift of R1 by every count, 0 taking the count from R0 (0 there meaning 16), bit by bit:
// C the last bit shifted out (the new bit 15 for SRC), L> A> EQ from the result, OV kept
// except by SLA, which sets it when the sign changes at any step.
TEST(Tms99xx, ShiftsEveryCount) {
  const uint16_t values[] = {0x0001, 0x4000, 0x8000, 0x8001, 0xA5A5,
                             0x7FFF, 0xFFFF, 0x0000, 0x1234};
  struct Op {
    const char* name;
    uint16_t base;
  };
  // The bases already name R1 in the low four bits; the count field goes into bits 4-7. The order
  // of the rows matters, since the switch below and the SLA check use the index k.
  const Op ops[] = {{"SRA", 0x0801}, {"SRL", 0x0901}, {"SLA", 0x0A01}, {"SRC", 0x0B01}};
  for (int model : {tms99xx::kTms9980A, tms99xx::kTms9995}) {
    Tms99xxTestBus cpu;
    boot(cpu, model);
    for (int k = 0; k < 4; ++k) {
      for (uint16_t v : values) {
        for (int field = 0; field < 16; ++field) {
          for (uint16_t r0 : {uint16_t{0}, uint16_t{0x0003}, uint16_t{0xFFF5}}) {
            // With a count in the instruction R0 is not consulted, so one value of R0 is enough
            // there.
            if (field != 0 && r0 != 0) continue;
            // The low four bits of R0 count, and 0 there means 16: 0xFFF5 shifts by 5, 0 by 16.
            const int count = field ? field : (r0 & 15) ? (r0 & 15) : 16;
            // The expected value comes from single steps, so the carry is naturally the last bit
            // moved out and SLA can look at the sign on the way. r is wider than the register,
            // hence the mask after a left shift.
            uint32_t r = v;
            bool carry = false, sign_changed = false;
            for (int i = 0; i < count; ++i) {
              switch (k) {
                case 0:
                  carry = r & 1;
                  r = (r >> 1) | (r & 0x8000);
                  break;
                case 1:
                  carry = r & 1;
                  r >>= 1;
                  break;
                case 2:
                  carry = r & 0x8000;
                  // Compares bit 15 with bit 14, the bit about to replace it, and remembers any
                  // difference: 0x4000 shifted by 2 ends at 0 but has been negative on the way.
                  sign_changed |= ((r ^ (r << 1)) & 0x8000) != 0;
                  r = (r << 1) & 0xFFFF;
                  break;
                default:
                  carry = r & 1;
                  r = (r >> 1) | ((r & 1) << 15);
                  break;
              }
            }
            for (uint16_t st_in : {uint16_t{0x0002}, uint16_t{OV | C | L | A | EQ}}) {
              // Has to be set here, as run_with writes only R1 and R2. Where the field is not 0
              // this value is not the count.
              cpu.set_reg(0, r0);
              run_with(cpu, {static_cast<uint16_t>(ops[k].base | field << 4)}, v, 0, st_in);
              uint16_t st = static_cast<uint16_t>(
                  (st_in & 0x000F) | lae_of(static_cast<uint16_t>(r)) | (carry ? C : 0));
              // SLA decides OV afresh, setting or clearing it, while the other three hand on the
              // OV they started with.
              if (k == 2 ? sign_changed : (st_in & OV) != 0) st |= OV;
              EXPECT_EQ(cpu.reg(1), r) << ops[k].name << " " << std::hex << v << " by " << count;
              EXPECT_EQ(cpu.status(), st) << ops[k].name << " " << std::hex << v << " by "
                                          << std::dec << count << " on the " << model_name(model);
            }
          }
        }
      }
    }
  }
}

// Every jump under every combination of L>, A>, EQ, C, OV and the parity of the last byte.
TEST(Tms99xx, JumpsEveryStatusCombination) {
  // The conditions are stated again as plain logic over the six flags, apart from the core's own
  // tests.
  struct Jump {
    const char* name;
    bool (*taken)(bool l, bool a, bool eq, bool c, bool ov, bool op);
  };
  // Rows follow the opcodes: row j is tested as 0x10 + j in the high byte, JMP at 0x10 up to JOP
  // at 0x1C. Inserting or reordering a row would pair conditions with the wrong opcodes.
  const Jump jumps[] = {
      {"JMP", [](bool, bool, bool, bool, bool, bool) { return true; }},
      {"JLT", [](bool, bool a, bool eq, bool, bool, bool) { return !a && !eq; }},
      {"JLE", [](bool l, bool, bool eq, bool, bool, bool) { return !l || eq; }},
      {"JEQ", [](bool, bool, bool eq, bool, bool, bool) { return eq; }},
      {"JHE", [](bool l, bool, bool eq, bool, bool, bool) { return l || eq; }},
      {"JGT", [](bool, bool a, bool, bool, bool, bool) { return a; }},
      {"JNE", [](bool, bool, bool eq, bool, bool, bool) { return !eq; }},
      {"JNC", [](bool, bool, bool, bool c, bool, bool) { return !c; }},
      {"JOC", [](bool, bool, bool, bool c, bool, bool) { return c; }},
      {"JNO", [](bool, bool, bool, bool, bool ov, bool) { return !ov; }},
      {"JL", [](bool l, bool, bool eq, bool, bool, bool) { return !l && !eq; }},
      {"JH", [](bool l, bool, bool eq, bool, bool, bool) { return l && !eq; }},
      {"JOP", [](bool, bool, bool, bool, bool, bool op) { return op; }},
  };
  for (int model : {tms99xx::kTms9980A, tms99xx::kTms9995}) {
    Tms99xxTestBus cpu;
    boot(cpu, model);
    for (int j = 0; j < 13; ++j) {
      // Six flags give 64 combinations, including ones a comparison does not leave, such as A>
      // together with EQ; a status loaded as a whole can hold them.
      for (int bits = 0; bits < 64; ++bits) {
        const bool l = bits & 1, a = bits & 2, eq = bits & 4, c = bits & 8, ov = bits & 16,
                   op = bits & 32;
        const auto st = static_cast<uint16_t>((l ? L : 0) | (a ? A : 0) | (eq ? EQ : 0) |
                                              (c ? C : 0) | (ov ? OV : 0) | (op ? OP : 0));
        // run_with goes through set_status, which brings last_byte into line with OP, so JOP sees
        // the wanted parity. A displacement of 5 lands at 0xF002 + 10, which is kCode + 12.
        run_with(cpu, {static_cast<uint16_t>((0x10 + j) << 8 | 0x05)}, 0, 0, st);
        EXPECT_EQ(cpu.pc, jumps[j].taken(l, a, eq, c, ov, op) ? kCode + 12 : kCode + 2)
            << jumps[j].name << " with ST " << std::hex << st << " on the " << model_name(model);
        // Jumps only read the status.
        EXPECT_EQ(cpu.status(), st) << jumps[j].name;
      }
    }
  }
}

// An instruction that sets some status bits keeps the others as the one before left them, and
// what an instruction leaves is what the next one reads.
TEST(Tms99xx, StatusBitsPassFromOneInstructionToTheNext) {
  struct Case {
    const char* name;
    std::vector<uint16_t> code;
    std::vector<Reg> regs;
    uint16_t st_after;
    uint16_t pc_after;
    // Last and defaulted to empty, since only the STST row looks at a register.
    std::vector<Reg> regs_after = {};
  };
  // Each row holds two instructions, and st_after mixes bits from both. In the first, 0x7FFF + 1
  // leaves L and OV; COC of R3 with R4, both 0, then adds EQ and must not touch the rest. In the
  // DIV row R6 = 5 is not below the divisor 1, so OV joins the L, A and C left by 3 - 1.
  const Case cases[] = {
      {"A overflows, COC sets EQ alone",
       {0xA081, 0x2103},
       {{1, 0x7FFF}, {2, 1}},
       L | EQ | OV,
       0xF004},
      {"S carries, DIV sets OV alone",
       {0x6081, 0x3D85},
       {{1, 1}, {2, 3}, {5, 1}, {6, 5}},
       L | A | C | OV,
       0xF004},
      {"A overflows, SRA keeps OV",
       {0xA081, 0x0813},
       {{1, 0x7FFF}, {2, 1}, {3, 2}},
       L | A | OV,
       0xF004},
      {"MOVB of a negative byte, TB sets EQ", {0xD081, 0x1F00}, {{1, 0x8000}}, L | EQ | OP, 0xF004},
      {"DEC past 0x8000, STST",
       {0x0601, 0x02C2},
       {{1, 0x8000}},
       L | A | C | OV,
       0xF004,
       {{2, L | A | C | OV}}},
      {"INC to 0 carries, JNC stays", {0x0581, 0x1701}, {{1, 0xFFFF}}, EQ | C, 0xF004},
      {"AB wraps to 0 with overflow, JOC jumps",
       {0xB081, 0x1801},
       {{1, 0x8000}, {2, 0x8000}},
       EQ | C | OV,
       0xF006},
      {"CI leaves A> alone, COC sets EQ", {0x0281, 0xFFFF, 0x2103}, {{1, 3}}, A | EQ, 0xF006},
  };
  for (const Case& c : cases) {
    for (int model : {tms99xx::kTms9980A, tms99xx::kTms9995}) {
      SCOPED_TRACE(std::string(c.name) + " on the " + model_name(model));
      Tms99xxTestBus cpu;
      boot(cpu, model);
      cpu.load(kCode, c.code);
      for (const Reg& r : c.regs) cpu.set_reg(r.n, r.v);
      // Input bit 0 reads as 1, which TB 0 in the MOVB row turns into EQ. The other rows do not
      // read the CRU.
      cpu.cru_in[0] = 1;
      cpu.step();
      cpu.step();
      EXPECT_EQ(cpu.status(), c.st_after);
      EXPECT_EQ(cpu.pc, c.pc_after);
      for (const Reg& r : c.regs_after) EXPECT_EQ(cpu.reg(r.n), r.v) << "R" << r.n;
    }
  }
}

TEST(Tms99xx, RtwpRestoresTheContextAndMasksTheTms9980AStatus) {
  for (int model : {tms99xx::kTms9980A, tms99xx::kTms9995}) {
    SCOPED_TRACE(model_name(model));
    Tms99xxTestBus cpu;
    boot(cpu, model);
    cpu.set_word(kCode, 0x0380);
    // RTWP takes WP, PC and ST from R13, R14 and R15, the places where BLWP and interrupts store
    // them, so filling these by hand is enough to return.
    cpu.set_reg(13, 0xF080);
    cpu.set_reg(14, 0xF020);
    cpu.set_reg(15, L | A | OP | 0x0025);
    // The model is used as a truth value here and in later tests, which works as long as kTms9980A
    // is 0 and kTms9995 is not.
    EXPECT_EQ(cpu.step(), model ? 24 : 22);
    EXPECT_EQ(cpu.wp(), 0xF080);
    EXPECT_EQ(cpu.pc, 0xF020);
    // The 0x0020 in R15 is kept by the TMS9995 and dropped by the TMS9980A; both take the mask 5
    // and the upper bits.
    EXPECT_EQ(cpu.status(), model ? L | A | OP | 0x0025 : L | A | OP | 0x0005);
  }
}

TEST(Tms99xx, XopSwitchesThroughItsVectorAndPassesTheOperandAddress) {
  for (int model : {tms99xx::kTms9980A, tms99xx::kTms9995}) {
    SCOPED_TRACE(model_name(model));
    Tms99xxTestBus cpu;
    boot(cpu, model);
    cpu.load(kCode, {0x2CE0, 0xF041});  // XOP @>F041,3
    // XOP vectors start at 0x0040, four bytes each, so number 3 is at 0x0040 + 12: new WP first,
    // then new PC.
    cpu.load(0x004C, {0xF080, 0xF020});
    // Logging starts after the setup so that the search below sees only what the XOP itself does.
    cpu.log_bus = true;
    cpu.step();
    EXPECT_EQ(cpu.wp(), 0xF080);
    EXPECT_EQ(cpu.pc, 0xF020);
    EXPECT_EQ(cpu.reg(11), 0xF040) << "the word address of the operand";
    EXPECT_EQ(cpu.reg(13), kWp);
    EXPECT_EQ(cpu.reg(14), 0xF004);
    EXPECT_EQ(cpu.reg(15), 0) << "stored before X is set";
    EXPECT_EQ(cpu.status(), tms99xx::kStX);
    // The TMS9980A reads the operand even though XOP only passes its address, and the read shows
    // at 0x3040, which is 0xF040 cut to 14 bits. The TMS9995 must not make that access.
    const bool read_operand = std::find(cpu.bus_log.begin(), cpu.bus_log.end(),
                                        model ? "rf040" : "r3040") != cpu.bus_log.end();
    EXPECT_EQ(read_operand, model == tms99xx::kTms9980A);
  }
}

TEST(Tms99xx, Tms9980AMemoryAccessesGoThroughTheWholeWord) {
  Tms99xxTestBus cpu;
  boot(cpu, tms99xx::kTms9980A);
  cpu.load(kCode, {0xD801, 0xF041, 0xD803, 0xC040, 0xC800, 0xF040});
  cpu.set_reg(1, 0xAB00);
  cpu.log_bus = true;
  cpu.step();  // MOVB R1,@>F041
  // In order: the opcode, R1, the address word, the whole destination word, then the other byte
  // again before both are written. The addresses are those of the 14-bit bus, so 0xF000 shows as
  // 0x3000 and 0xF0C2 as 0x30C2.
  const std::vector<std::string> movb = {"r3000", "r3001", "r30c2", "r30c3", "r3002", "r3003",
                                         "r3040", "r3041", "r3040", "w3040", "w3041"};
  EXPECT_EQ(cpu.bus_log, movb) << "byte write reads the other byte, then writes both";

  cpu.bus_log.clear();
  cpu.step();  // MOVB R3,@>C040: the address wraps into 14 bits
  // 0xC040 cut to 14 bits is 0x0040. R3 was never set and supplies 0; the last write is the odd
  // byte because the whole word goes out.
  EXPECT_EQ(cpu.word(0x0040) >> 8, 0u);
  EXPECT_EQ(cpu.bus_log.back(), "w0041");

  cpu.bus_log.clear();
  cpu.step();  // MOV R0,@>F040: MOV reads its destination first
  const std::vector<std::string> mov = {"r3008", "r3009", "r30c0", "r30c1", "r300a",
                                        "r300b", "r3040", "r3041", "w3040", "w3041"};
  EXPECT_EQ(cpu.bus_log, mov);
}

TEST(Tms99xx, Tms9995AddressesWrapAt64K) {
  struct Case {
    const char* name;
    uint16_t wp, pc;
    std::vector<uint16_t> code;
    std::vector<Reg> regs;
    std::vector<std::string> log;
    std::vector<Reg> regs_after;
  };
  // On external memory a byte operand is one access (r0000, then r0002 and w0002), while opcodes
  // and words are two. Register addresses wrap as WP + 2n: R8 with WP 0xFFF0 is at 0x0000. An
  // index wraps too, 0xFFFF + 2 being 0x0001, and a word operand at 0xFFFF is read from 0xFFFE.
  const Case cases[] = {
      {"a register past the top",  // MOVB R8,R9
       0xFFF0,
       kCode,
       {0xD248},
       {},
       {"rf000", "rf001", "r0000", "r0002", "w0002"},
       {}},
      {"an indexed byte past the top",  // MOVB @>FFFF(R1),R2
       kWp,
       kCode,
       {0xD0A1, 0xFFFF},
       {{1, 2}},
       {"rf000", "rf001", "rf002", "rf003", "rf0c2", "rf0c3", "r0001", "rf0c4", "wf0c4"},
       {}},
      {"a word at the odd top address",  // MOV @>FFFF,R2
       kWp,
       kCode,
       {0xC0A0, 0xFFFF},
       {},
       {"rf000", "rf001", "rf002", "rf003", "rfffe", "rffff", "rf0c4", "rf0c5", "wf0c4", "wf0c5"},
       {}},
      {"an auto-increment past the top",  // MOVB *R1+,R2
       kWp,
       kCode,
       {0xD0B1},
       {{1, 0xFFFF}},
       {"rf000", "rf001", "rf0c2", "rf0c3", "wf0c2", "wf0c3", "rffff", "rf0c4", "wf0c4"},
       {{1, 0x0000}}},
      {"an immediate fetched past the top",  // LI R0,>1234
       kWp,
       0xFFFE,
       {0x0200, 0x1234},
       {},
       {"rfffe", "rffff", "r0000", "r0001", "wf0c0", "wf0c1"},
       {{0, 0x1234}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tms99xxTestBus cpu;
    boot(cpu, tms99xx::kTms9995);
    cpu.load(c.pc, c.code);
    cpu.set_wp(c.wp);
    cpu.pc = c.pc;
    // Follows set_wp on purpose, so that the values go into the workspace the case asks for.
    for (const Reg& r : c.regs) cpu.set_reg(r.n, r.v);
    cpu.log_bus = true;
    cpu.step();
    EXPECT_EQ(cpu.bus_log, c.log);
    for (const Reg& r : c.regs_after) EXPECT_EQ(cpu.reg(r.n), r.v) << "R" << r.n;
  }
}

TEST(Tms99xx, WritesThatDoNotReadTheirOperand) {
  // CLR @>F040 / SETO R1 / ABS R2 (positive: the TMS9980A leaves it unwritten)
  for (int model : {tms99xx::kTms9980A, tms99xx::kTms9995}) {
    SCOPED_TRACE(model_name(model));
    Tms99xxTestBus cpu;
    boot(cpu, model);
    cpu.load(kCode, {0x04E0, 0xF040, 0x0701, 0x0742});
    cpu.set_reg(2, 5);
    const int before = cpu.reads;
    cpu.step();
    // The counters count bytes: two words make 4 reads on either model, which leaves none for the
    // operand about to be cleared.
    EXPECT_EQ(cpu.reads - before, 4) << "CLR: opcode and address word only";
    cpu.step();
    const int writes = cpu.writes;
    cpu.step();
    // The TMS9995 writes the positive value of ABS back as one word, 2 bytes.
    EXPECT_EQ(cpu.writes - writes, model ? 2 : 0);
  }
}

TEST(Tms99xx, Tms9995WaitStatesByArea) {
  struct Case {
    const char* name;
    std::vector<uint16_t> code;
    bool no_wait_option;
    int cycles;
  };
  // MOV and MOVB each make three accesses to their operands: source read, destination read and
  // destination write. An external word adds 12 cycles with wait states and 4 without, an external
  // byte 4 and 0. From the on-chip 20 this gives 20 + 36 = 56 and 20 + 12 = 32 for words, and the
  // same 32 and 20 for bytes. The last two rows place the edges: 0xF0FC and 0xFFF8 are external,
  // 0xFFFC is not.
  const Case cases[] = {
      {"external words", {0xC820, 0x1000, 0x2000}, false, 56},
      {"external words, no wait states", {0xC820, 0x1000, 0x2000}, true, 32},
      {"external bytes", {0xD820, 0x1000, 0x2001}, false, 32},
      {"external bytes, no wait states", {0xD820, 0x1000, 0x2001}, true, 20},
      {"on-chip RAM and the top four bytes", {0xC820, 0xF040, 0xFFFC}, false, 20},
      {"between them is external", {0xC820, 0xF0FC, 0xFFF8}, false, 56},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tms99xxTestBus cpu;
    const int32_t none = 0;
    // Null and a pointer to 0 are different requests: null keeps the wait states, 0 removes them.
    boot(cpu, tms99xx::kTms9995, c.no_wait_option ? &none : nullptr);
    cpu.load(kCode, {c.code[0], c.code[1], c.code[2]});
    EXPECT_EQ(cpu.step(), c.cycles);
  }
  // A nonzero option gives the same wait states as none at all. The two fields are the extra
  // cycles of one external byte and one external word.
  Tms99xxTestBus cpu;
  const int32_t some = 1;
  boot(cpu, tms99xx::kTms9995, &some);
  EXPECT_EQ(cpu.byte_wait, 4);
  EXPECT_EQ(cpu.word_wait, 12);
}

// Wherever WP puts the workspace, each register follows the rules of its own address:
// across an area boundary, over the decrementer, past the top of the bus, at an odd WP.
TEST(Tms99xx, EachRegisterFollowsTheRulesOfItsAddress) {
  constexpr int k9995 = tms99xx::kTms9995, k9980 = tms99xx::kTms9980A;
  constexpr uint16_t kDecrementer = 0xFFFA;
  struct Case {
    int model;
    uint16_t wp;
    uint16_t r0, r15;  // the words A R0,R15 reaches
    int a_cycles, movb_cycles;
    const char* movb_last;  // MOVB R15,R0's last access
  };
  // On the TMS9995 A costs 16 on-chip, plus 12 if R0 is external (one read) and 24 if R15 is (read
  // and write): 28, 40 or 52. MOVB costs 12, plus 4 for R15 and 8 for R0. A register over the
  // decrementer adds nothing. The TMS9980A charges 22 everywhere and only wraps: 0x3FE2 + 30 =
  // 0x4000 becomes 0x0000.
  const Case cases[] = {
      {k9995, 0x3000, 0x3000, 0x301E, 52, 24, "w3000"},
      {k9995, 0xEFF0, 0xEFF0, 0xF00E, 28, 20, "weff0"},
      {k9995, 0xF000, 0xF000, 0xF01E, 16, 12, "wf000"},
      {k9995, 0xF0DC, 0xF0DC, 0xF0FA, 16, 12, "wf0dc"},
      {k9995, 0xF0DE, 0xF0DE, 0xF0FC, 40, 16, "wf0de"},
      {k9995, 0xF0FC, 0xF0FC, 0xF11A, 52, 24, "wf0fc"},
      {k9995, 0xFFDA, 0xFFDA, 0xFFF8, 52, 24, "wffda"},
      {k9995, 0xFFDC, 0xFFDC, kDecrementer, 28, 20, "wffdc"},
      {k9995, 0xFFF0, 0xFFF0, 0x000E, 52, 24, "wfff0"},
      {k9995, 0x3001, 0x3000, 0x301E, 52, 24, "w3001"},
      {k9980, 0x2000, 0x2000, 0x201E, 22, 22, "w2001"},
      {k9980, 0x3FE0, 0x3FE0, 0x3FFE, 22, 22, "w3fe1"},
      {k9980, 0x3FE2, 0x3FE2, 0x0000, 22, 22, "w3fe3"},
      {k9980, 0x7FE0, 0x3FE0, 0x3FFE, 22, 22, "w3fe1"},
      {k9980, 0x2001, 0x2000, 0x201E, 22, 22, "w2001"},
  };
  // Builds an entry in the same form as bus_log, a letter and four hex digits; with '>' it also
  // labels the case.
  auto log_of = [](char kind, uint16_t a) {
    char b[8];
    std::snprintf(b, sizeof b, "%c%04x", kind, a);
    return std::string(b);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(model_name(c.model)) + " WP " + log_of('>', c.wp));
    Tms99xxTestBus cpu;
    boot(cpu, c.model);
    cpu.load(kCode, {0xA3C0, 0xD00F});  // A R0,R15 / MOVB R15,R0
    // Moves the workspace without running an instruction, then logging starts. The values in the
    // registers do not matter, only where and how they are accessed.
    cpu.set_wp(c.wp);
    cpu.log_bus = true;
    EXPECT_EQ(cpu.step(), c.a_cycles);
    // The code address passes through the model's own bus width, 0xF000 on the TMS9995 and 0x3000
    // on the TMS9980A.
    const uint16_t code = cpu.bus_address(kCode);
    std::vector<std::string> want = {log_of('r', code), log_of('r', code + 1), log_of('r', c.r0),
                                     log_of('r', c.r0 + 1)};
    // When R15 lies on the decrementer, neither its read nor its write may appear in the log.
    // Otherwise A reads both of its bytes and then writes both.
    if (c.r15 != kDecrementer)
      for (char kind : {'r', 'w'})
        for (int i = 0; i < 2; ++i) want.push_back(log_of(kind, static_cast<uint16_t>(c.r15 + i)));
    EXPECT_EQ(cpu.bus_log, want);
    cpu.bus_log.clear();
    EXPECT_EQ(cpu.step(), c.movb_cycles);
    ASSERT_FALSE(cpu.bus_log.empty());
    EXPECT_EQ(cpu.bus_log.back(), c.movb_last);
  }

  // WP changed by an instruction, and by a loaded record, counts from the next access.
  Tms99xxTestBus cpu;
  // 28 cycles means R0 already counts as external, in the very next instruction after LWPI.
  boot(cpu, k9995);
  cpu.load(kCode, {0x02E0, 0xEFF0, 0xA3C0});  // LWPI >EFF0 / A R0,R15
  cpu.step();
  EXPECT_EQ(cpu.step(), 28);
  SnapshotWriter out;
  cpu.save_state(out);
  Tms99xxTestBus loaded;
  boot(loaded, k9995);
  // Starts the second core with a workspace that would cost 52, so 28 proves that loading replaced
  // whatever it had worked out for the old WP. Memory is copied by hand, and PC goes back to the A
  // at kCode + 4.
  loaded.set_wp(0x3000);
  loaded.mem = cpu.mem;
  SnapshotReader in(out.data());
  loaded.load_state(in);
  loaded.pc = kCode + 4;
  EXPECT_EQ(loaded.step(), 28);
}

TEST(Tms99xx, Tms9995DecrementerTimerMode) {
  Tms99xxTestBus cpu;
  boot(cpu, tms99xx::kTms9995);
  // A loop of known length serves as the clock: each step is 12 cycles and changes nothing else.
  cpu.set_word(kCode, 0x10FF);  // JMP $, 12 cycles
  // The decrementer is level 3, so its vector is at 4 x 3 = 0x000C. CRU bit 0xF71, set next,
  // enables it.
  cpu.load(0x000C, {0xF080, 0xF020});
  cpu.cru_write_field(0xF71, 1, 1);
  cpu.log_bus = true;
  cpu.write_word(0xFFFA, 10);
  EXPECT_EQ(cpu.read_word(0xFFFA), 85) << "340 cycles, read in units of 4";
  EXPECT_EQ(cpu.read_byte(0xFFFB), 85);
  EXPECT_TRUE(cpu.bus_log.empty()) << "the decrementer never reaches the board";
  // Mask 3 is the lowest that lets level 3 through.
  set_status(cpu, 3);

  // 28 x 12 = 336 cycles leave the 340-cycle count just short; the 29th step reaches 348, 8 too
  // many. The restart takes these off, 340 - 8 = 332, so the period does not drift with the length
  // of instructions.
  for (int i = 0; i < 28; ++i) cpu.step();
  EXPECT_EQ(cpu.cru_read_field(0xF73, 1), 0) << "336 cycles";
  cpu.step();
  EXPECT_EQ(cpu.cru_read_field(0xF73, 1), 1) << "348 cycles";
  EXPECT_EQ(cpu.read_word(0xFFFA), 332 / 4) << "restarted with the 8 cycles past";
  // The step in which the count ran out only raised the flag; the interrupt is taken at the end of
  // the next one, and the mask drops to level - 1.
  cpu.step();
  EXPECT_EQ(cpu.pc, 0xF020);
  EXPECT_EQ(cpu.status() & 0xF, 2);
  EXPECT_EQ(cpu.cru_read_field(0xF73, 1), 0) << "taking it clears the flag";

  // A write of a byte sets both halves; disabling stops the count.
  cpu.write_byte(0xFFFB, 0x01);
  // One byte written alone is doubled into both halves of the interval, 0x01 giving 0x0101.
  EXPECT_EQ(cpu.dec_interval, 0x0101);
  cpu.cru_write_field(0xF71, 1, 0);
  EXPECT_EQ(cpu.read_word(0xFFFA), 0);
  EXPECT_EQ(cpu.timer_count, 0);
}

TEST(Tms99xx, Tms9995DecrementerEventMode) {
  Tms99xxTestBus cpu;
  boot(cpu, tms99xx::kTms9995);
  cpu.cru_write_field(0xF70, 2, 3);  // event mode, enabled
  cpu.write_word(0xFFFA, 3);
  EXPECT_EQ(cpu.read_word(0xFFFA), 3);
  // Only a change from low to high counts: the repeated 1 and the return to 0 leave the count
  // alone. The third edge uses up the interval of 3 and raises the decrementer's flag.
  for (int edge = 1; edge <= 3; ++edge) {
    cpu.set_irq_line(1, 1);
    cpu.set_irq_line(1, 1);  // no change, no count
    cpu.set_irq_line(1, 0);
    EXPECT_EQ(cpu.cru_read_field(0xF73, 1), edge == 3 ? 1 : 0) << "edge " << edge;
  }
  EXPECT_EQ(cpu.read_word(0xFFFA), 96) << "the count starts again from interval x 32";
  EXPECT_EQ(cpu.cru_read_field(0xF74, 1), 0) << "INT4 counts instead of latching";
  EXPECT_EQ(cpu.int_level, 3);
}

// Handlers at 0xF010 + 4 x level, all with workspace 0xF080.
void load_vectors(Tms99xxTestBus& cpu) {
  // Vectors are at 4 x level, so levels 1-4 fill 0x0004-0x0013 and lead to 0xF014, 0xF018, 0xF01C
  // and 0xF020. The PC alone then tells which level was taken.
  for (uint16_t level = 1; level <= 4; ++level)
    cpu.load(static_cast<uint16_t>(4 * level), {0xF080, static_cast<uint16_t>(0xF010 + 4 * level)});
}

TEST(Tms99xx, Tms9995InterruptLevels) {
  struct Case {
    const char* name;
    // Called once the vectors, the code and the status are in place, just before the single step.
    void (*raise)(Tms99xxTestBus&);
    uint16_t code;  // the instruction before the interrupt is taken
    int level;
  };
  // 0x1000 is a jump by 0, which does nothing but go on to 0xF002, so the request is taken right
  // after it. The overflow case has no line to raise: INC R1 from 0x7FFF sets OV, and the enable
  // bit in the status turns that into level 2.
  const Case cases[] = {
      {"INT1", [](Tms99xxTestBus& c) { c.set_irq_line(0, 1); }, 0x1000, 1},
      {"INT4", [](Tms99xxTestBus& c) { c.set_irq_line(1, 1); }, 0x1000, 4},
      {"INT1 before INT4",
       [](Tms99xxTestBus& c) {
         c.set_irq_line(1, 1);
         c.set_irq_line(0, 1);
       },
       0x1000, 1},
      {"INT1 latched after the line falls",
       [](Tms99xxTestBus& c) {
         c.set_irq_line(0, 1);
         c.set_irq_line(0, 0);
       },
       0x1000, 1},
      {"decrementer",
       [](Tms99xxTestBus& c) {
         c.cru_write_field(0xF70, 2, 3);  // counting INT4 edges, one to go
         c.write_word(0xFFFA, 1);
         c.set_irq_line(1, 1);
       },
       0x1000, 3},
      {"arithmetic overflow with the enable bit", [](Tms99xxTestBus& c) { c.set_reg(1, 0x7FFF); },
       0x0581, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tms99xxTestBus cpu;
    boot(cpu, tms99xx::kTms9995);
    load_vectors(cpu);
    cpu.set_word(kCode, c.code);
    // Mask 15 admits every level; the overflow enable bit is on for all cases and must be gone
    // once the handler is entered.
    set_status(cpu, tms99xx::kStOverflowEnable | 0xF);
    c.raise(cpu);
    cpu.step();
    EXPECT_EQ(cpu.pc, 0xF010 + 4 * c.level);
    EXPECT_EQ(cpu.status() & 0x01FF, c.level - 1) << "mask level - 1, bits 0x01F0 cleared";
    // R14 of the new workspace, at 0xF080 + 28, holds the address after the instruction that ran
    // before the interrupt.
    EXPECT_EQ(cpu.word(0xF080 + 28), 0xF002);
    EXPECT_EQ(cpu.idle, 0);
  }

  // The mask holds a level back until it allows it.
  Tms99xxTestBus cpu;
  boot(cpu, tms99xx::kTms9995);
  load_vectors(cpu);
  // INT4 is pending all along. LIMI 3 leaves it waiting and goes on to 0xF004; LIMI 4 lets it in,
  // to 0xF010 + 16 = 0xF020, and taking it clears its latch.
  cpu.load(kCode, {0x0300, 0x0003, 0x0300, 0x0004});
  cpu.set_irq_line(1, 1);
  cpu.step();
  EXPECT_EQ(cpu.pc, 0xF004);
  cpu.step();
  EXPECT_EQ(cpu.pc, 0xF020);
  EXPECT_EQ(cpu.cru_read_field(0xF74, 1), 0);
}

// The TMS9980A's interrupt code stays presented: a level is taken whenever the mask allows it.
TEST(Tms99xx, Tms9980AInterruptCodes) {
  Tms99xxTestBus cpu;
  boot(cpu, tms99xx::kTms9980A);
  load_vectors(cpu);
  // LIMI 1 and then LIMI 2 at kCode: the first mask holds level 2 back, the second admits it in
  // the same step.
  cpu.load(kCode, {0x0300, 0x0001, 0x0300, 0x0002});
  cpu.load(0xF018, {0x0300, 0x0002});  // the level-2 handler opens the mask again
  cpu.step();
  // On this model the first argument is the interrupt code: 3 is level 1 and 4 is level 2.
  cpu.set_irq_line(4, 1);  // level 2
  EXPECT_EQ(cpu.int_pending, 0) << "mask 1";
  // 20 for LIMI, 22 for the switch and 10 for its five word accesses at 2 each: two for the
  // vector, three to store WP, PC and ST.
  EXPECT_EQ(cpu.step(), 20 + 22 + 10) << "LIMI 2 and the context switch";
  EXPECT_EQ(cpu.pc, 0xF018);
  EXPECT_EQ(cpu.wp(), 0xF080);
  EXPECT_EQ(cpu.status() & 0xF, 1);
  EXPECT_EQ(cpu.reg(13), kWp);
  EXPECT_EQ(cpu.reg(14), 0xF008);
  EXPECT_EQ(cpu.reg(15), 2) << "ST with the mask that let it in";
  // The handler's own LIMI 2 runs, and the request that is still presented enters the handler
  // again.
  cpu.step();
  EXPECT_EQ(cpu.pc, 0xF018) << "taken again: the code is still there";

  cpu.set_irq_line(7, 1);
  EXPECT_EQ(cpu.int_level, tms99xx::kNoLevel) << "code 7 is no request";
  // Raising and dropping a code leaves nothing pending. This differs from the TMS9995, whose INT1
  // stays latched after the line falls.
  cpu.set_irq_line(3, 1);
  cpu.set_irq_line(3, 0);
  EXPECT_EQ(cpu.int_level, tms99xx::kNoLevel);

  // Codes 0 and 1 reset the CPU.
  cpu.set_irq_line(1, 1);
  // No step is needed: the reset happens inside set_irq_line, and PC and WP come from the vector
  // that boot stored.
  EXPECT_EQ(cpu.pc, kCode);
  EXPECT_EQ(cpu.wp(), kWp);
  EXPECT_EQ(cpu.status(), 0);
}

TEST(Tms99xx, NoMaskableInterruptDirectlyAfterBlwpOrXop) {
  struct Case {
    const char* name;
    int model;
    std::vector<uint16_t> code;
    // Raises the request that no mask can hold back, LOAD or NMI, in place of a level-1 interrupt.
    bool load;
    uint16_t pc_after_first;  // 0xF030 is the new context, 0xF020 the interrupt handler
  };
  const Case cases[] = {
      {"BLWP", tms99xx::kTms9980A, {0x0420, 0xF040}, false, 0xF030},
      {"XOP", tms99xx::kTms9980A, {0x2C41}, false, 0xF030},
      {"BLWP", tms99xx::kTms9995, {0x0420, 0xF040}, false, 0xF030},
      {"XOP", tms99xx::kTms9995, {0x2C41}, false, 0xF030},
      {"the illegal-opcode trap", tms99xx::kTms9995, {0x0000}, false, 0xF030},
      {"BLWP then LOAD", tms99xx::kTms9980A, {0x0420, 0xF040}, true, 0xF020},
      {"BLWP then NMI", tms99xx::kTms9995, {0x0420, 0xF040}, true, 0xF020},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " on the " + model_name(c.model));
    Tms99xxTestBus cpu;
    boot(cpu, c.model);
    // The level-1, illegal-opcode, XOP 1 and BLWP vectors all give the same context, workspace
    // 0xF080 and PC 0xF030. Only the LOAD vector at 0xFFFC leads elsewhere, to 0xF020.
    for (uint16_t v : {0x0004, 0x0008, 0x0044, 0xF040}) cpu.load(v, {0xF080, 0xF030});
    cpu.load(0xFFFC, {0xF0A0, 0xF020});
    cpu.load(kCode, c.code);
    cpu.set_word(0xF030, 0x1000);
    set_status(cpu, 0xF);
    // The request is raised before the step, with the mask fully open, so it is already waiting
    // when the context switch completes. Code 2 is LOAD on the TMS9980A and code 3 is level 1.
    if (c.model == tms99xx::kTms9995) {
      cpu.set_irq_line(0, 1);
      if (c.load) cpu.set_irq_line(tms99xx::kNmiLine, 1);
    } else {
      cpu.set_irq_line(c.load ? 2 : 3, 1);
    }
    cpu.step();
    EXPECT_EQ(cpu.pc, c.pc_after_first);
    // LOAD may come right after the switch, so the first step already ends in its handler and
    // there is no delay left to test.
    if (c.load) {
      EXPECT_EQ(cpu.status() & 0xF, 0) << "LOAD clears the mask";
      EXPECT_EQ(cpu.load_request, 0);
      continue;
    }
    cpu.step();
    EXPECT_EQ(cpu.pc, 0xF030) << "taken after the next instruction (vector 4 also leads here)";
    // PC is 0xF030 either way, so the stored return address is the proof: 0xF032 shows that the
    // jump by 0 at 0xF030 ran before the interrupt was taken.
    EXPECT_EQ(cpu.word(0xF080 + 28), 0xF032);
  }
}

TEST(Tms99xx, IdleWaitsForAnInterrupt) {
  struct Case {
    int model;
    // The charge of each further step while the CPU waits.
    int idle_cycles;
    uint32_t signal;
  };
  for (const Case& c : {Case{tms99xx::kTms9980A, 2, 0x1000}, Case{tms99xx::kTms9995, 8, 0x10000}}) {
    SCOPED_TRACE(model_name(c.model));
    Tms99xxTestBus cpu;
    boot(cpu, c.model);
    load_vectors(cpu);
    cpu.set_word(kCode, 0x0340);
    set_status(cpu, 0xF);
    // IDLE moves PC past itself and signals once. Each waiting step signals again, which makes
    // four writes after three more steps, while PC stays at 0xF002.
    cpu.step();
    EXPECT_EQ(cpu.cru_writes, (std::vector<CruWrite>{{c.signal, 0}}));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(cpu.step(), c.idle_cycles);
    EXPECT_EQ(cpu.pc, 0xF002);
    EXPECT_EQ(cpu.cru_writes.size(), 4u);
    EXPECT_EQ(cpu.cru_writes.back(), (CruWrite{c.signal, 0}));
    // Either line asks for level 1, whose handler is at 0xF014. The step that takes it also ends
    // the idle state.
    if (c.model == tms99xx::kTms9995)
      cpu.set_irq_line(0, 1);
    else
      cpu.set_irq_line(3, 1);
    cpu.step();
    EXPECT_EQ(cpu.idle, 0);
    EXPECT_EQ(cpu.pc, 0xF014);
  }
}

TEST(Tms99xx, ExternalInstructionSignals) {
  struct Case {
    uint16_t opcode;
    CruWrite on_9980a, on_9995;
  };
  // Bits 5-7 of the opcode form the signal. The TMS9995 puts them above the address: RSET has 3,
  // and 3 x 0x8000 = 0x18000, with data 0. The TMS9980A puts the lower two in steps of 0x0800 and
  // sends the upper one as data: CKON has 5, binary 101, giving 0x0800 with 1. IDLE, with 2, fits
  // both in the test before.
  const Case cases[] = {
      {0x0360, {0x1800, 0}, {0x18000, 0}},  // RSET
      {0x03A0, {0x0800, 1}, {0x28000, 0}},  // CKON
      {0x03C0, {0x1000, 1}, {0x30000, 0}},  // CKOF
      {0x03E0, {0x1800, 1}, {0x38000, 0}},  // LREX
  };
  for (const Case& c : cases) {
    for (int model : {tms99xx::kTms9980A, tms99xx::kTms9995}) {
      SCOPED_TRACE(std::to_string(c.opcode) + " on the " + model_name(model));
      Tms99xxTestBus cpu;
      boot(cpu, model);
      cpu.set_word(kCode, c.opcode);
      cpu.step();
      EXPECT_EQ(cpu.cru_writes,
                (std::vector<CruWrite>{model == tms99xx::kTms9995 ? c.on_9995 : c.on_9980a}));
    }
  }
}

TEST(Tms99xx, CruBitAndFieldInstructions) {
  for (int model : {tms99xx::kTms9980A, tms99xx::kTms9995}) {
    SCOPED_TRACE(model_name(model));
    Tms99xxTestBus cpu;
    boot(cpu, model);
    // SBO 3 / SBZ -1 / TB 5 / LDCR R2,3 / LDCR R3,0 (16) / STCR R4,4 / STCR R5,0 (16)
    cpu.load(kCode, {0x1D03, 0x1EFF, 0x1F05, 0x30C2, 0x3003, 0x3504, 0x3405});
    // R12 holds twice the bit number, so 0x0040 means bit 0x20. SBO 3 then sets bit 0x23 and SBZ
    // -1 clears bit 0x1F.
    cpu.set_reg(12, 0x0040);  // base 0x20
    cpu.set_reg(2, 0x0500);   // the high byte: bits 0 and 2
    // Transfers of up to 8 bits use the high byte of the register, longer ones the whole word. The
    // lowest bit goes first to the base address.
    cpu.set_reg(3, 0x8001);
    cpu.set_reg(4, 0xFFFF);
    cpu.cru_in[0x25] = 0x01;
    cpu.cru_in[0x21] = 0x03;
    // An input returns a whole byte of which only bit 0 is the CRU bit, so 0xFE must read as 0.
    cpu.cru_in[0x23] = 0xFE;  // only bit 0 counts
    cpu.cru_in[0x2F] = 0x01;
    EXPECT_EQ(cpu.step(), model ? 32 : 16);
    cpu.step();
    EXPECT_EQ(cpu.cru_writes, (std::vector<CruWrite>{{0x23, 1}, {0x1F, 0}}));
    cpu.step();
    EXPECT_TRUE(cpu.status() & EQ);

    cpu.cru_writes.clear();
    EXPECT_EQ(cpu.step(), model ? 4 * 15 : 26 + 6);
    // 0x05 is binary 101, sent lowest bit first to 0x20, 0x21 and 0x22. Its even parity leaves OP
    // clear.
    EXPECT_EQ(cpu.cru_writes, (std::vector<CruWrite>{{0x20, 1}, {0x21, 0}, {0x22, 1}}));
    EXPECT_EQ(cpu.status() & (L | A | EQ | OP), L | A) << "byte status, 0x05 has two bits";
    cpu.cru_writes.clear();
    cpu.step();
    ASSERT_EQ(cpu.cru_writes.size(), 16u);
    // A count of 0 means 16: 0x8001 puts a 1 at the first address, 0x20, and at the last, 0x2F.
    EXPECT_EQ(cpu.cru_writes.front(), (CruWrite{0x20, 1}));
    EXPECT_EQ(cpu.cru_writes.back(), (CruWrite{0x2F, 1}));
    EXPECT_EQ(cpu.status() & (L | A | EQ), L);

    cpu.step();
    // The low byte 0xFF stays, and the unused upper bits of the high byte become 0. The value 0x02
    // has one bit set, hence OP.
    EXPECT_EQ(cpu.reg(4), 0x02FF) << "bits 0x20-0x23 = 0,1,0,0 into the high byte";
    EXPECT_EQ(cpu.status() & (L | A | EQ | OP), L | A | OP);
    EXPECT_EQ(cpu.step(), model ? 4 * 43 : 60 + 8);
    // Bits 0x21, 0x25 and 0x2F read as 1 and land in bits 1, 5 and 15: 0x0002 + 0x0020 + 0x8000.
    EXPECT_EQ(cpu.reg(5), 0x8022);
  }
}

TEST(Tms99xx, CruAddressWidths) {
  struct Case {
    int model;
    // The last bit number each model can send and read, and the one that follows it after
    // wrapping.
    uint32_t out_start, out_wrapped, in_start, in_wrapped;
  };
  for (const Case& c : {Case{tms99xx::kTms9980A, 0x7FF, 0x000, 0xFF, 0x00},
                        Case{tms99xx::kTms9995, 0x7FFF, 0x0000, 0xFFF, 0x000}}) {
    SCOPED_TRACE(model_name(c.model));
    Tms99xxTestBus cpu;
    boot(cpu, c.model);
    // Adding 0x10000 checks that address bits beyond the model's width are dropped, and the
    // two-bit field crosses the top: the second bit goes to 0. Both data bits are 1 to tell them
    // from a cleared line.
    cpu.cru_write_field(c.out_start + 0x10000, 2, 3);
    EXPECT_EQ(cpu.cru_writes, (std::vector<CruWrite>{{c.out_start, 1}, {c.out_wrapped, 1}}));
    cpu.cru_read_field(c.in_start, 2);
    EXPECT_EQ(cpu.cru_reads, (std::vector<uint32_t>{c.in_start, c.in_wrapped}));
  }
}

TEST(Tms99xx, Tms9995InternalCruBits) {
  Tms99xxTestBus cpu;
  boot(cpu, tms99xx::kTms9995);
  // Bits 0xF70-0xF7F live inside the chip. 0xFFFC has bits 0 and 1 clear; dropping the read-only
  // 2-4 leaves 0xFFE0. Neither this nor bit 0xFED may reach the external CRU, which the empty logs
  // confirm.
  cpu.cru_write_field(0xF70, 16, 0xFFFC);  // bits 2-15 set; 2-4 are read-only
  EXPECT_TRUE(cpu.cru_writes.empty());
  EXPECT_EQ(cpu.flag, 0xFFE0);
  EXPECT_EQ(cpu.cru_read_field(0xF70, 16), 0xFFE0);
  EXPECT_EQ(cpu.cru_read_field(0xFED, 1), 0);
  cpu.cru_write_field(0xFED, 1, 1);
  EXPECT_EQ(cpu.cru_read_field(0xFED, 1), 1);
  EXPECT_TRUE(cpu.cru_reads.empty());
  // Bits 0xF72-0xF74 show the pending INT1, decrementer and INT4. They follow the lines without a
  // step having run.
  cpu.set_irq_line(0, 1);
  EXPECT_EQ(cpu.cru_read_field(0xF72, 1), 1) << "INT1 pending";
}

TEST(Tms99xx, IllegalOpcodes) {
  struct Case {
    const char* name;
    int model;
    std::vector<uint16_t> code;
    bool trap;
    uint16_t pc_after;
    // Compared only in the rows without a trap; the trap rows give 0 and have their one shared
    // count checked below.
    int cycles;
  };
  // What the TMS9995 traps, the TMS9980A runs or passes over: 0x0210 has an extra bit and still
  // works as LI, and 0x0320 costs 8 cycles and does nothing. 0x07B1 names *R1+ and costs 20, as
  // its operand address is formed even though nothing is done with it.
  const Case cases[] = {
      {"LI with bit 4 set", tms99xx::kTms9995, {0x0210, 0x1234}, true, 0xF030, 0},
      {"0x0320", tms99xx::kTms9995, {0x0320}, true, 0xF030, 0},
      {"LWPI with a low bit", tms99xx::kTms9995, {0x02E1, 0xF080}, true, 0xF030, 0},
      {"0x0C00", tms99xx::kTms9995, {0x0C00}, true, 0xF030, 0},
      {"LI with bit 4 set is LI", tms99xx::kTms9980A, {0x0210, 0x1234}, false, 0xF004, 18},
      {"0x0320", tms99xx::kTms9980A, {0x0320}, false, 0xF002, 8},
      {"LST", tms99xx::kTms9980A, {0x0081}, false, 0xF002, 8},
      {"0x0780 forms its address first", tms99xx::kTms9980A, {0x07B1}, false, 0xF002, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " on the " + model_name(c.model));
    Tms99xxTestBus cpu;
    boot(cpu, c.model);
    // The trap goes through the level-2 vector at 0x0008.
    cpu.load(0x0008, {0xF080, 0xF030});
    cpu.load(kCode, c.code);
    cpu.set_reg(1, 0xF040);
    set_status(cpu, L | 0x0025);
    const int cycles = cpu.step();
    EXPECT_EQ(cpu.pc, c.pc_after);
    if (c.trap) {
      // The old status is stored with all its bits, 0x0025 included, but the running one loses the
      // 0x01F0 group and gets mask 1, one below the trap's level.
      EXPECT_EQ(cpu.status(), L | 1) << "bits 0x01F0 cleared, mask 1";
      EXPECT_EQ(cpu.cru_read_field(0xFED, 1), 1);
      EXPECT_EQ(cpu.word(0xF080 + 26), kWp);
      EXPECT_EQ(cpu.word(0xF080 + 30), L | 0x0025);
      EXPECT_EQ(cycles, 24) << "no charge of its own: only the vector's two external words";
    } else {
      EXPECT_EQ(cycles, c.cycles);
      EXPECT_EQ(cpu.wp(), kWp);
    }
  }
  Tms99xxTestBus cpu;
  boot(cpu, tms99xx::kTms9995);
  cpu.load(0x0008, {0xF080, 0xF030});
  cpu.set_word(kCode, 0x07B1);
  cpu.set_reg(1, 0xF040);
  cpu.step();
  // Read by address because WP has moved to the trap's workspace, where R1 would be another word.
  // The step is 2, from 0xF040 to 0xF042.
  EXPECT_EQ(cpu.word(kWp + 2), 0xF042) << "the operand's increment happens before the trap";
}

// X may name another X, and here R0 holds the very X R0 that runs it, so the chain has no end. The
// step has to give up after some cycles and leave PC on the first X, or the call would not return.
TEST(Tms99xx, RunawayExecuteChainEndsTheStep) {
  Tms99xxTestBus cpu;
  boot(cpu, tms99xx::kTms9995);
  cpu.load(kCode, {0x0480});  // X R0
  cpu.set_reg(0, 0x0480);     // ... which is X R0
  const int cycles = cpu.step();
  EXPECT_GT(cycles, 0);
  EXPECT_EQ(cpu.pc, kCode) << "starts again next step";
}

TEST(Tms99xx, ResetTakesTheVectorAndStoresTheOldContext) {
  Tms99xxTestBus cpu;
  // Both vector words are odd; WP and PC must come out even, as 0x3100 and 0x0202.
  cpu.load(0x0000, {0x3101, 0x0203});
  // R13-R15 of the workspace at 0x3100, filled with 0xFFFF so that the zeros below can only come
  // from the reset storing the old context.
  cpu.load(0x311A, {0xFFFF, 0xFFFF, 0xFFFF});
  cpu.reset(nullptr, tms99xx::kTms9980A);
  EXPECT_EQ(cpu.wp(), 0x3100);
  EXPECT_EQ(cpu.pc, 0x0202);
  EXPECT_EQ(cpu.word(0x311A), 0);
  EXPECT_EQ(cpu.word(0x311C), 0);
  EXPECT_EQ(cpu.word(0x311E), 0);

  // The TMS9995's reset clears IDLE, MID and the decrementer but keeps a LOAD request.
  Tms99xxTestBus nine;
  boot(nine, tms99xx::kTms9995);
  // The value 2 over two bits sets 0xF71 alone: the decrementer runs, in timer mode. Together with
  // the interval, MID, the idle state and the NMI, each thing the reset has to treat is nonzero
  // beforehand.
  nine.cru_write_field(0xF70, 2, 2);
  nine.write_word(0xFFFA, 5);
  nine.cru_write_field(0xFED, 1, 1);
  nine.idle = 1;
  nine.set_irq_line(tms99xx::kNmiLine, 1);
  nine.reset(nullptr, tms99xx::kTms9995);
  EXPECT_EQ(nine.idle, 0);
  EXPECT_EQ(nine.mid, 0);
  EXPECT_EQ(nine.flag, 0);
  EXPECT_EQ(nine.dec_enabled, 0);
  EXPECT_EQ(nine.timer_count, 0);
  // The request survives the reset and stays pending, so it is taken once the CPU runs.
  EXPECT_EQ(nine.load_request, 1);
  EXPECT_EQ(nine.int_pending, 1);
}

// Register numbers as the debugger sees them: 1 is PC, 2 WP, 3 ST, 4 the instruction register, and
// 5-20 are R0-R15. The numbers 0 and 21 on either side read as 0.
TEST(Tms99xx, DebuggerRegistersUseThePeekAndChargeNothing) {
  for (int model : {tms99xx::kTms9980A, tms99xx::kTms9995}) {
    SCOPED_TRACE(model_name(model));
    Tms99xxTestBus cpu;
    boot(cpu, model);
    cpu.set_reg(15, 0xBEEF);
    cpu.set_reg(0, 0x1234);
    cpu.ir = 0x0581;
    cpu.last_byte = 1;
    // Taken together with the access counters: reading a register for display must change neither
    // the cycle budget nor what the bus has seen.
    cpu.budget = 77;
    const int reads = cpu.reads, writes = cpu.writes;
    // The workspace registers are in memory, so the debugger hands in its own access functions.
    // These two go straight to the array and bypass the counted reads and writes.
    auto peek = [&](uint32_t a) { return cpu.peek(a); };
    auto poke = [&](uint32_t a, uint8_t v) { cpu.mem[a & 0xFFFF] = v; };
    EXPECT_EQ(cpu.get_register(20, peek), 0xBEEF) << "R15 at WP + 30";
    EXPECT_EQ(cpu.get_register(5, peek), 0x1234);
    EXPECT_EQ(cpu.get_register(1, peek), kCode);
    EXPECT_EQ(cpu.get_register(2, peek), kWp);
    EXPECT_EQ(cpu.get_register(3, peek), OP) << "OP brought up to date";
    EXPECT_EQ(cpu.get_register(4, peek), 0x0581);
    EXPECT_EQ(cpu.get_register(0, peek), 0);
    EXPECT_EQ(cpu.get_register(21, peek), 0);
    cpu.set_register(6, 0x5678, poke);
    // One past R15, so it names no register; the checks that follow must still hold after it.
    cpu.set_register(21, 0xFFFF, poke);
    EXPECT_EQ(cpu.reg(1), 0x5678);
    // last_byte was odd, and reading the status would bring OP back if the edit did not also
    // replace that parity.
    cpu.set_register(3, L, poke);
    EXPECT_EQ(cpu.status(), L) << "an edited OP bit is kept";
    cpu.set_register(1, 0xF010, poke);
    EXPECT_EQ(cpu.pc, 0xF010);
    EXPECT_EQ(cpu.reads, reads);
    EXPECT_EQ(cpu.writes, writes);
    EXPECT_EQ(cpu.budget, 77);
  }

  // A TMS9995 workspace over 0xFFFA shows the decrementer there.
  Tms99xxTestBus cpu;
  boot(cpu, tms99xx::kTms9995);
  cpu.cru_write_field(0xF71, 1, 1);
  cpu.write_word(0xFFFA, 10);
  cpu.set_wp(0xFFE0);
  auto peek = [&](uint32_t a) { return cpu.peek(a); };
  // R13 is at 0xFFE0 + 26 = 0xFFFA. The value is the running count in units of 4 cycles, 85 for an
  // interval of 10 as in the timer test, and not the memory underneath.
  EXPECT_EQ(cpu.get_register(5 + 13, peek), 85);
}

TEST(Tms99xx, SnapshotRoundTripAndRefusal) {
  Tms99xxTestBus a;
  boot(a, tms99xx::kTms9995);
  // The state to be saved has something in each corner: a running timer, a latched INT4 and
  // registers changed by a short loop of INC R1 and a jump back to it.
  a.cru_write_field(0xF71, 1, 1);
  a.write_word(0xFFFA, 7);
  a.set_irq_line(1, 1);
  a.load(kCode, {0x0581, 0x10FE});
  a.step();
  a.step();
  SnapshotWriter out;
  a.save_state(out);
  EXPECT_EQ(out.size(), static_cast<std::size_t>(tms99xx::kStateSize));

  // This core is never booted: model, PC, WP and timing all have to come from the record. Memory
  // is not part of it and is copied separately.
  Tms99xxTestBus b;
  b.mem = a.mem;
  SnapshotReader in(out.data());
  b.load_state(in);
  // Comparing the cycles of every step over 40 steps shows a difference in hidden state, such as
  // the timer or the wait states, that the final values alone might miss.
  for (int i = 0; i < 40; ++i) EXPECT_EQ(a.step(), b.step()) << "step " << i;
  EXPECT_EQ(a.pc, b.pc);
  EXPECT_EQ(a.status(), b.status());
  EXPECT_EQ(a.timer_count, b.timer_count);
  EXPECT_EQ(a.int_latches, b.int_latches);
  EXPECT_EQ(a.mem, b.mem);

  // One byte missing at the end is enough: a short record has to be refused with SnapshotError.
  std::vector<uint8_t> shortened(out.data().begin(), out.data().end() - 1);
  SnapshotReader short_in(shortened);
  EXPECT_THROW(b.load_state(short_in), SnapshotError);

  std::vector<uint8_t> foreign = out.data();
  // The model is the first byte of the record, and 7 is neither of the two known ones. The record
  // was saved on a TMS9995, so a core that still says kTms9980A afterwards took nothing from it.
  foreign[0] = 7;  // model
  SnapshotReader foreign_in(foreign);
  Tms99xxTestBus c;
  EXPECT_THROW(c.load_state(foreign_in), SnapshotError);
  EXPECT_EQ(c.model, tms99xx::kTms9980A) << "nothing taken from a refused record";
}

}  // namespace
