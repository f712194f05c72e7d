// The TMS99xx disassembler: lines for every instruction format of the TMS9900 set, and a sweep
// of every opcode whose lengths must agree with what the CPU itself consumes.
#include "cpu/tms99xx/tms99xx_disasm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tms99xx_test_bus.h"

namespace {

// Serves as the disassembler's read function: the object itself is passed and called with a byte
// address. Both load and the call operator mask to 16 bits, so an instruction that runs past
// 0xFFFF continues at 0x0000.
struct Memory {
  std::vector<uint8_t> mem = std::vector<uint8_t>(65536);
  // Stores each word high byte first. The address wraps per byte, so three words at 0xFFFC fill
  // 0xFFFC-0xFFFF and then 0x0000-0x0001.
  void load(uint32_t address, const std::vector<uint16_t>& words) {
    for (uint16_t w : words) {
      mem[address++ & 0xFFFF] = static_cast<uint8_t>(w >> 8);
      mem[address++ & 0xFFFF] = static_cast<uint8_t>(w);
    }
  }
  uint8_t operator()(uint32_t a) const { return mem[a & 0xFFFF]; }
};

// The text after the address and the six byte columns.
std::string text_of(const std::string& line) {
  // Column 25 is four address digits, three spaces and six byte columns of three characters (4 + 3
  // + 18). A line too short to hold text gives an empty string, so the comparison fails with a
  // message instead of substr throwing.
  return line.size() > 25 ? line.substr(25) : std::string();
}

TEST(Disassemble99xx, LinesHaveTheAddressAndSixByteColumns) {
  Memory m;
  std::string line;
  m.load(0x0100, {0x1000});
  EXPECT_EQ(disassemble99xx(m, 0x0100, line), 2);
  EXPECT_EQ(line, "0100   10 00 " + std::string(12, ' ') + "jmp  $0102");

  // With six bytes no padding remains before the text. The source operand takes the first
  // following word (0x1234, indexed by R5) and the destination the second.
  m.load(0x2000, {0xC825, 0x1234, 0x5678});
  EXPECT_EQ(disassemble99xx(m, 0x2000, line), 6);
  EXPECT_EQ(line, "2000   c8 25 12 34 56 78 mov  @$1234(R5),@$5678");

  // The address 0xABCE also fixes the letter case: address digits print in capitals, byte columns
  // in lower case.
  m.load(0xABCE, {0x0000});
  EXPECT_EQ(disassemble99xx(m, 0xABCE, line), 2);
  EXPECT_EQ(line, "ABCE   00 00 " + std::string(12, ' ') + "data $0000");
}

TEST(Disassemble99xx, InstructionFormats) {
  struct Case {
    uint32_t address;
    std::vector<uint16_t> words;
    const char* text;
    int length;
  };
  // Jump targets count in words from the instruction after the jump: 0x10FF at 0x0100 gives 0x0102
  // - 2 = 0x0100, and 0x1380 at 0 gives 2 - 256, which wraps to 0xFF02. The address field matters
  // only to those rows.
  const Case cases[] = {
      // Two general operands.
      {0, {0xA081}, "a    R1,R2", 2},
      {0, {0xCCB1}, "mov  *R1+,*R2+", 2},
      {0, {0xD091}, "movb *R1,R2", 2},
      {0, {0xC8E0, 0xF040, 0x0002}, "mov  @$f040,@$0002(R3)", 6},
      {0, {0xDC2F, 0x0001}, "movb @$0001(R15),*R0+", 4},
      {0, {0x4000}, "szc  R0,R0", 2},
      {0, {0x5000}, "szcb R0,R0", 2},
      {0, {0x6000}, "s    R0,R0", 2},
      {0, {0x7000}, "sb   R0,R0", 2},
      {0, {0x8000}, "c    R0,R0", 2},
      {0, {0x9081}, "cb   R1,R2", 2},
      {0, {0xB000}, "ab   R0,R0", 2},
      {0, {0xE000}, "soc  R0,R0", 2},
      {0, {0xF000}, "socb R0,R0", 2},
      // Source operand and register or number.
      {0, {0x2081}, "coc  R1,R2", 2},
      {0, {0x2481}, "czc  R1,R2", 2},
      {0, {0x2881}, "xor  R1,R2", 2},
      {0, {0x3881}, "mpy  R1,R2", 2},
      {0, {0x3FE0, 0x1000}, "div  @$1000,R15", 4},
      {0, {0x2CE0, 0xF041}, "xop  @$f041,3", 4},
      {0, {0x30C2}, "ldcr R2,3", 2},
      {0, {0x3003}, "ldcr R3,16", 2},
      {0, {0x3405}, "stcr R5,16", 2},
      {0, {0x3631}, "stcr *R1+,8", 2},
      // Jumps show their target, CRU bits their displacement.
      {0x0100, {0x10FF}, "jmp  $0100", 2},
      {0x0000, {0x1380}, "jeq  $ff02", 2},
      {0xFFFE, {0x1601}, "jne  $0002", 2},
      {0x2000, {0x1105}, "jlt  $200c", 2},
      {0x2000, {0x1205}, "jle  $200c", 2},
      {0x2000, {0x1405}, "jhe  $200c", 2},
      {0x2000, {0x1505}, "jgt  $200c", 2},
      {0x2000, {0x1705}, "jnc  $200c", 2},
      {0x2000, {0x1805}, "joc  $200c", 2},
      {0x2000, {0x1905}, "jno  $200c", 2},
      {0x2000, {0x1A05}, "jl   $200c", 2},
      {0x2000, {0x1B05}, "jh   $200c", 2},
      {0x2000, {0x1C05}, "jop  $200c", 2},
      {0, {0x1D03}, "sbo  $0003", 2},
      {0, {0x1EFF}, "sbz  $ffff", 2},
      {0, {0x1F80}, "tb   $ff80", 2},
      // Shifts keep a count of 0 as written.
      {0, {0x0841}, "sra  R1,4", 2},
      {0, {0x0801}, "sra  R1,0", 2},
      {0, {0x0911}, "srl  R1,1", 2},
      {0, {0x0A21}, "sla  R1,2", 2},
      {0, {0x0BF5}, "src  R5,15", 2},
      // One general operand.
      {0, {0x0420, 0xF040}, "blwp @$f040", 4},
      {0, {0x045B}, "b    *R11", 2},
      {0, {0x0481}, "x    R1", 2},
      {0, {0x04E0, 0xF040}, "clr  @$f040", 4},
      {0, {0x0501}, "neg  R1", 2},
      {0, {0x0541}, "inv  R1", 2},
      {0, {0x0581}, "inc  R1", 2},
      {0, {0x05C1}, "inct R1", 2},
      {0, {0x0601}, "dec  R1", 2},
      {0, {0x0641}, "dect R1", 2},
      {0, {0x06A0, 0xF030}, "bl   @$f030", 4},
      {0, {0x06C1}, "swpb R1", 2},
      {0, {0x07F3}, "data $07f3", 2},
      {0, {0x0701}, "seto R1", 2},
      {0, {0x0741}, "abs  R1", 2},
      // Immediate and control.
      {0, {0x0201, 0x8000}, "li   R1,$8000", 4},
      {0, {0x0210, 0x1234}, "li   R0,$1234", 4},
      {0, {0x0221, 0x0001}, "ai   R1,$0001", 4},
      {0, {0x0241, 0x0F0F}, "andi R1,$0f0f", 4},
      {0, {0x0261, 0x8000}, "ori  R1,$8000", 4},
      {0, {0x028F, 0xFFFF}, "ci   R15,$ffff", 4},
      {0, {0x02A1}, "stwp R1", 2},
      {0, {0x02C1}, "stst R1", 2},
      {0, {0x02E0, 0xF080}, "lwpi $f080", 4},
      {0, {0x0300, 0x0003}, "limi $0003", 4},
      {0, {0x0320}, "data $0320", 2},
      {0, {0x0340}, "idle", 2},
      {0, {0x0360}, "rset", 2},
      {0, {0x0380}, "rtwp", 2},
      {0, {0x03A0}, "ckon", 2},
      {0, {0x03C0}, "ckof", 2},
      {0, {0x03E0}, "lrex", 2},
      // Not TMS9900 instructions (the TMS9995's own among them).
      {0, {0x0081}, "data $0081", 2},
      {0, {0x0091}, "data $0091", 2},
      {0, {0x0182}, "data $0182", 2},
      {0, {0x01C2}, "data $01c2", 2},
      {0, {0x0C00}, "data $0c00", 2},
      {0, {0x0FFF}, "data $0fff", 2},
  };
  for (const Case& c : cases) {
    Memory m;
    m.load(c.address, c.words);
    std::string line;
    const int length = disassemble99xx(m, c.address, line);
    EXPECT_EQ(text_of(line), c.text) << line;
    EXPECT_EQ(length, c.length) << c.text;
  }
}

// Flow-changing instructions leave PC elsewhere; X may consume its target's words; the
// unnamed 0x0780-0x07FF still form an operand address on the CPU but show as data.
bool outside_the_length_check(uint16_t op) {
  // In order the terms cover the unnamed group, the jumps, BLWP with B, X, BL, XOP and RTWP. The
  // jump range ends before 0x1D00 because SBO, SBZ and TB go on to the next word and stay checked.
  return (op & 0xFF80) == 0x0780 || (op >= 0x1000 && op < 0x1D00) || (op & 0xFF80) == 0x0400 ||
         (op & 0xFFC0) == 0x0480 || (op & 0xFFC0) == 0x0680 || (op & 0xFC00) == 0x2C00 ||
         (op & 0xFFE0) == 0x0380;
}

TEST(Disassemble99xx, EveryOpcodeHasALineAndTheLengthTheCpuConsumes) {
  // The words after the opcode may be operands or nothing at all; varying them shows that the
  // length depends on the opcode alone.
  const uint16_t follow_ons[] = {0x0000, 0xFFFF, 0x1234};
  // At 0xFFFC a six-byte instruction takes its third word from 0x0000, so the sweep covers the
  // wrap as well.
  const uint32_t addresses[] = {0x0100, 0xFFFC};
  Tms99xxTestBus cpu;
  cpu.reset(nullptr, tms99xx::kTms9980A);
  Memory m;
  std::string line;
  for (uint32_t op = 0; op < 0x10000; ++op) {
    for (uint16_t follow : follow_ons) {
      int length_at_0100 = 0;
      for (uint32_t at : addresses) {
        m.load(at, {static_cast<uint16_t>(op), follow, follow});
        const int length = disassemble99xx(m, at, line);
        ASSERT_TRUE(length == 2 || length == 4 || length == 6) << std::hex << op;
        ASSERT_GT(line.size(), 25u) << std::hex << op;
        char columns[16];
        std::snprintf(columns, sizeof columns, "%02x %02x ", op >> 8, op & 0xFF);
        ASSERT_EQ(line.substr(7, 6), columns) << line;
        // The first unused column is at 7 + 3 * length: a two-byte instruction must leave 12
        // blanks from column 13, a six-byte one none from column 25. The size check above keeps
        // both substr calls in range.
        ASSERT_EQ(line.substr(7 + 3 * length, 18 - 3 * length), std::string(18 - 3 * length, ' '))
            << line;
        // Only this length is kept, because the CPU runs the instruction at 0x0100.
        if (at == 0x0100) length_at_0100 = length;
      }
      // Skips only the CPU run; the line and its columns have been checked by now for these
      // opcodes too.
      if (outside_the_length_check(static_cast<uint16_t>(op))) continue;
      // The TMS9980A runs the TMS9900 set: it must step over exactly the same words.
      cpu.load(0x0100, {static_cast<uint16_t>(op), follow, follow});
      // Everything an earlier opcode can have changed is set again: LWPI moves WP, 0x0340 leaves
      // the CPU idle and LIMI changes the status. The workspace at 0x0200 does not overlap the
      // code at 0x0100-0x0105.
      cpu.set_wp(0x0200);
      cpu.pc = 0x0100;
      cpu.idle = 0;
      cpu.set_status(0);
      cpu.execute();  // through the virtual buses, so this file does not compile the core again
      ASSERT_EQ(cpu.pc, 0x0100 + length_at_0100) << std::hex << op << " " << follow;
    }
  }
}

}  // namespace
