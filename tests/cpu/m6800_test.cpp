// ctest-labels: m6800
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <sstream>
#include <vector>

#include "cpu/m6800/mc6800.h"
#include "cpu/m6800/mc6800_disasm.h"
#include "cpu/m6800/mc6800_impl.h"
#include "cpu_state_round_trip.h"

namespace {

class FlatBoard final : public mc6800 {
 public:
  std::array<uint8_t, 65536> mem{};
  int reads = 0;
  uint8_t read(uint16_t a) override {
    ++reads;
    return mem[a];
  }
  void write(uint16_t a, uint8_t v) override { mem[a] = v; }
  int step() { return mc6800::execute(); }

  void load(uint16_t at, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) mem[at++] = b;
  }
  void boot(uint32_t v, uint16_t start = 0x1000) {
    variant = v;
    mem[0xFFFE] = static_cast<uint8_t>(start >> 8);
    mem[0xFFFF] = static_cast<uint8_t>(start);
    reset();
  }
};

constexpr uint8_t C = mc6800::kC, V = mc6800::kV, Z = mc6800::kZ, N = mc6800::kN, I = mc6800::kI,
                  H = mc6800::kH;

// One instruction at 0x1000 from a given state; expected registers, flags and cycles were
// worked out by hand from the instruction descriptions.
struct Case {
  const char* name;
  uint32_t variant;
  std::vector<uint8_t> bytes;
  uint16_t d, x, sp;
  uint8_t cc;
  uint16_t exp_d, exp_x, exp_sp;
  uint8_t exp_cc;
  uint16_t exp_pc;
  int cycles;
};

TEST(M6800, InstructionTable) {
  const Case cases[] = {
      // name                       var bytes                  D       X       SP      CC
      {"ADDA imm sets H", 0, {0x8B, 0x08}, 0x0800, 0, 0x100, 0, 0x1000, 0, 0x100, H, 0x1002, 2},
      {"ADDA overflow",
       0,
       {0x8B, 0x01},
       0x7F00,
       0,
       0x100,
       0,
       0x8000,
       0,
       0x100,
       N | V | H,
       0x1002,
       2},
      {"ADDA carry", 0, {0x8B, 0x01}, 0xFF00, 0, 0x100, 0, 0x0000, 0, 0x100, Z | C | H, 0x1002, 2},
      {"ADCA adds C", 0, {0x89, 0x01}, 0x0100, 0, 0x100, C, 0x0300, 0, 0x100, 0, 0x1002, 2},
      {"SUBA keeps H",
       0,
       {0x80, 0x01},
       0x0000,
       0,
       0x100,
       H,
       0xFF00,
       0,
       0x100,
       N | C | H,
       0x1002,
       2},
      {"SUBA overflow", 0, {0x80, 0x01}, 0x8000, 0, 0x100, 0, 0x7F00, 0, 0x100, V, 0x1002, 2},
      {"SBCB borrow in", 0, {0xC2, 0x00}, 0x0000, 0, 0x100, C, 0x00FF, 0, 0x100, N | C, 0x1002, 2},
      {"CMPA equal", 0, {0x81, 0x42}, 0x4200, 0, 0x100, N | C, 0x4200, 0, 0x100, Z, 0x1002, 2},
      {"LSRA of 1", 0, {0x44}, 0x0100, 0, 0x100, V | N, 0x0000, 0, 0x100, Z | C | V, 0x1001, 2},
      {"ASLA of 0x40", 0, {0x48}, 0x4000, 0, 0x100, 0, 0x8000, 0, 0x100, N | V, 0x1001, 2},
      {"NEGA of 0x80", 0, {0x40}, 0x8000, 0, 0x100, 0, 0x8000, 0, 0x100, N | V | C, 0x1001, 2},
      {"NEGA of 0", 0, {0x40}, 0x0000, 0, 0x100, C, 0x0000, 0, 0x100, Z, 0x1001, 2},
      {"RORB old C to bit 7", 0, {0x56}, 0x0002, 0, 0x100, C, 0x0081, 0, 0x100, N, 0x1001, 2},
      {"ASRA keeps sign", 0, {0x47}, 0x8100, 0, 0x100, 0, 0xC000, 0, 0x100, N | C, 0x1001, 2},
      {"ROLA", 0, {0x49}, 0x8000, 0, 0x100, C, 0x0100, 0, 0x100, V | C, 0x1001, 2},
      {"DECA to 0x7F", 0, {0x4A}, 0x8000, 0, 0x100, C, 0x7F00, 0, 0x100, V | C, 0x1001, 2},
      {"INCB to 0x80", 0, {0x5C}, 0x007F, 0, 0x100, 0, 0x0080, 0, 0x100, N | V, 0x1001, 2},
      {"COMA", 0, {0x43}, 0x0F00, 0, 0x100, V, 0xF000, 0, 0x100, N | C, 0x1001, 2},
      {"TSTB clears V C", 0, {0x5D}, 0x0080, 0, 0x100, V | C, 0x0080, 0, 0x100, N, 0x1001, 2},
      {"CLRA", 0, {0x4F}, 0x1234, 0, 0x100, N | V | C, 0x0034, 0, 0x100, Z, 0x1001, 2},
      {"DAA 0x41 with H", 0, {0x19}, 0x4100, 0, 0x100, H, 0x4700, 0, 0x100, H, 0x1001, 2},
      {"DAA 0x9A", 0, {0x19}, 0x9A00, 0, 0x100, 0, 0x0000, 0, 0x100, Z | C, 0x1001, 2},
      {"TAB", 0, {0x16}, 0x8012, 0, 0x100, V, 0x8080, 0, 0x100, N, 0x1001, 2},
      {"ABA", 0, {0x1B}, 0x0808, 0, 0x100, 0, 0x1008, 0, 0x100, H, 0x1001, 2},
      {"SBA", 0, {0x10}, 0x0301, 0, 0x100, 0, 0x0201, 0, 0x100, 0, 0x1001, 2},
      {"INX to 0 sets Z only", 0, {0x08}, 0, 0xFFFF, 0x100, N, 0, 0x0000, 0x100, N | Z, 0x1001, 4},
      {"TSX", 0, {0x30}, 0, 0, 0x01FF, 0, 0, 0x0200, 0x01FF, 0, 0x1001, 4},
      {"TXS", 0, {0x35}, 0, 0x0300, 0, 0, 0, 0x0300, 0x02FF, 0, 0x1001, 4},
      {"TPA", 0, {0x07}, 0, 0, 0x100, 0xC5, 0xC500, 0, 0x100, 0xC5, 0x1001, 2},
      {"TAP all 8 bits", 0, {0x06}, 0xEF00, 0, 0x100, 0, 0xEF00, 0, 0x100, 0xEF, 0x1001, 2},
      {"LDAA imm", 0, {0x86, 0x80}, 0, 0, 0x100, V | Z, 0x8000, 0, 0x100, N, 0x1002, 2},
      {"LDX imm", 0, {0xCE, 0x80, 0x00}, 0, 0, 0x100, 0, 0, 0x8000, 0x100, N, 0x1003, 3},
      {"LDS imm", 0, {0x8E, 0x00, 0x00}, 0, 0, 0x100, N, 0, 0, 0x0000, Z, 0x1003, 3},
      {"CPX v0 keeps C",
       0,
       {0x8C, 0x20, 0x00},
       0,
       0x1000,
       0x100,
       0,
       0,
       0x1000,
       0x100,
       N,
       0x1003,
       3},
      {"CPX v1 sets C",
       1,
       {0x8C, 0x20, 0x00},
       0,
       0x1000,
       0x100,
       0,
       0,
       0x1000,
       0x100,
       N | C,
       0x1003,
       3},
      {"BNE taken", 0, {0x26, 0x10}, 0, 0, 0x100, 0, 0, 0, 0x100, 0, 0x1012, 4},
      {"BEQ not taken", 0, {0x27, 0x10}, 0, 0, 0x100, 0, 0, 0, 0x100, 0, 0x1002, 4},
      {"BRA back", 0, {0x20, 0x80}, 0, 0, 0x100, 0, 0, 0, 0x100, 0, 0x0F82, 4},
      {"BRN skips and is free", 0, {0x21, 0x10}, 0, 0, 0x100, 0, 0, 0, 0x100, 0, 0x1002, 0},
      {"BGT N=V Z=0", 0, {0x2E, 0x02}, 0, 0, 0x100, N | V, 0, 0, 0x100, N | V, 0x1004, 4},
      {"BLT N!=V", 0, {0x2D, 0x02}, 0, 0, 0x100, N, 0, 0, 0x100, N, 0x1004, 4},
      {"BHI C=0 Z=0", 0, {0x22, 0x02}, 0, 0, 0x100, C, 0, 0, 0x100, C, 0x1002, 4},
      {"XGDX v0 is a free no-op",
       0,
       {0x18},
       0x1234,
       0x5678,
       0x100,
       0,
       0x1234,
       0x5678,
       0x100,
       0,
       0x1001,
       0},
      {"XGDX v1", 1, {0x18}, 0x1234, 0x5678, 0x100, 0, 0x5678, 0x1234, 0x100, 0, 0x1001, 2},
      {"NOP v0", 0, {0x01}, 0, 0, 0x100, 0, 0, 0, 0x100, 0, 0x1001, 2},
      {"NOP v1", 1, {0x01}, 0, 0, 0x100, 0, 0, 0, 0x100, 0, 0x1001, 1},
      {"sleep v1", 1, {0x1A}, 0, 0, 0x100, 0, 0, 0, 0x100, 0, 0x1001, 4},
      {"LSRD v1", 1, {0x04}, 0x0001, 0, 0x100, N | V, 0x0000, 0, 0x100, Z | C | V, 0x1001, 1},
      {"ASLD v1", 1, {0x05}, 0x4000, 0, 0x100, 0, 0x8000, 0, 0x100, N | V, 0x1001, 1},
      {"ABX v1 unsigned B",
       1,
       {0x3A},
       0x00FF,
       0x1000,
       0x100,
       0,
       0x00FF,
       0x10FF,
       0x100,
       0,
       0x1001,
       1},
      {"MUL 0x80*2", 1, {0x3D}, 0x8002, 0, 0x100, C, 0x0100, 0, 0x100, 0, 0x1001, 7},
      {"MUL 0x0C*0x0B", 1, {0x3D}, 0x0C0B, 0, 0x100, 0, 0x0084, 0, 0x100, C, 0x1001, 7},
      {"ADDD v1",
       1,
       {0xC3, 0x80, 0x00},
       0x8000,
       0,
       0x100,
       0,
       0x0000,
       0,
       0x100,
       Z | V | C,
       0x1003,
       3},
      {"SUBD v1", 1, {0x83, 0x00, 0x01}, 0x0000, 0, 0x100, 0, 0xFFFF, 0, 0x100, N | C, 0x1003, 3},
      {"LDD imm v1", 1, {0xCC, 0x12, 0x34}, 0, 0, 0x100, V, 0x1234, 0, 0x100, 0, 0x1003, 3},
      {"LDD imm v0 is a no-op", 0, {0xCC, 0x12, 0x34}, 0, 0, 0x100, 0, 0, 0, 0x100, 0, 0x1001, 0},
      {"SEC SEV CLC CLV", 0, {0x0D}, 0, 0, 0x100, 0, 0, 0, 0x100, C, 0x1001, 2},
      {"SEI", 0, {0x0F}, 0, 0, 0x100, 0, 0, 0, 0x100, I, 0x1001, 2},
  };
  for (const auto& c : cases) {
    FlatBoard cpu;
    for (size_t i = 0; i < c.bytes.size(); ++i) cpu.mem[0x1000 + i] = c.bytes[i];
    cpu.boot(c.variant);
    cpu.d = c.d;
    cpu.x = c.x;
    cpu.sp = c.sp;
    cpu.cc = c.cc;
    int cycles = cpu.step();
    EXPECT_EQ(cpu.d, c.exp_d) << c.name;
    EXPECT_EQ(cpu.x, c.exp_x) << c.name;
    EXPECT_EQ(cpu.sp, c.exp_sp) << c.name;
    EXPECT_EQ(cpu.cc, c.exp_cc) << c.name;
    EXPECT_EQ(cpu.pc, c.exp_pc) << c.name;
    EXPECT_EQ(cycles, c.cycles) << c.name;
  }
}

TEST(M6800, MemoryFormsAndAddressing) {
  struct MemCase {
    const char* name;
    uint32_t variant;
    std::vector<uint8_t> bytes;
    uint16_t address;
    uint8_t before, after;
    uint8_t exp_cc;
    int cycles;
  };
  // X = 0x2000, A = 0x5A, CC = 0 before each.
  const MemCase cases[] = {
      {"INC indexed", 0, {0x6C, 0x10}, 0x2010, 0x7F, 0x80, N | V, 7},
      {"NEG extended", 0, {0x70, 0x30, 0x00}, 0x3000, 0x01, 0xFF, N | C, 6},
      {"CLR indexed", 0, {0x6F, 0xFF}, 0x20FF, 0x55, 0x00, Z, 7},
      {"STAA direct", 0, {0x97, 0x40}, 0x0040, 0x00, 0x5A, 0, 4},
      {"STAA indexed wraps", 0, {0xA7, 0xFF}, 0x20FF, 0x00, 0x5A, 0, 6},
      {"STAA immediate over its operand", 0, {0x87, 0x00}, 0x1001, 0x00, 0x5A, 0, 0},
      {"AIM indexed", 1, {0x61, 0x0F, 0x05}, 0x2005, 0xF3, 0x03, 0, 7},
      {"OIM direct", 1, {0x72, 0x80, 0x44}, 0x0044, 0x01, 0x81, N, 6},
      {"EIM direct", 1, {0x75, 0xFF, 0x44}, 0x0044, 0xFF, 0x00, Z, 6},
      {"TIM leaves memory", 1, {0x7B, 0x80, 0x44}, 0x0044, 0x81, 0x81, N, 4},
  };
  for (const auto& c : cases) {
    FlatBoard cpu;
    for (size_t i = 0; i < c.bytes.size(); ++i) cpu.mem[0x1000 + i] = c.bytes[i];
    cpu.boot(c.variant);
    cpu.x = 0x2000;
    cpu.set_a(0x5A);
    cpu.cc = 0;
    if (c.address != 0x1001) cpu.mem[c.address] = c.before;
    int cycles = cpu.step();
    EXPECT_EQ(cpu.mem[c.address], c.after) << c.name;
    EXPECT_EQ(cpu.cc, c.exp_cc) << c.name;
    EXPECT_EQ(cycles, c.cycles) << c.name;
    EXPECT_EQ(cpu.pc, 0x1000u + c.bytes.size()) << c.name;
  }
}

// The reference cycle counts of both variants, one line per high nibble: the nibble, then the
// counts of low nibbles 0 to F. Kept as text so that they read as the reference tables do.
const char* const kReferenceCycles[2][16] = {
    {
        "0 0 2 0 0 0 0 2 2 4 4 2 2 2 2 2 2",
        "1 2 2 0 0 0 0 2 2 0 2 0 2 0 0 0 0",
        "2 4 0 4 4 4 4 4 4 4 4 4 4 4 4 4 4",
        "3 4 4 4 4 4 4 4 4 0 5 0 10 0 0 9 12",
        "4 2 0 0 2 2 0 2 2 2 2 2 0 2 2 0 2",
        "5 2 0 0 2 2 0 2 2 2 2 2 0 2 2 0 2",
        "6 7 0 0 7 7 0 7 7 7 7 7 0 7 7 4 7",
        "7 6 0 0 6 6 0 6 6 6 6 6 0 6 6 3 6",
        "8 2 2 2 0 2 2 2 0 2 2 2 2 3 8 3 0",
        "9 3 3 3 0 3 3 3 4 3 3 3 3 4 0 4 5",
        "A 5 5 5 0 5 5 5 6 5 5 5 5 6 8 6 7",
        "B 4 4 4 0 4 4 4 5 4 4 4 4 5 9 5 6",
        "C 2 2 2 0 2 2 2 0 2 2 2 2 0 0 3 0",
        "D 3 3 3 0 3 3 3 4 3 3 3 3 0 0 4 5",
        "E 5 5 5 0 5 5 5 6 5 5 5 5 0 0 6 7",
        "F 4 4 4 0 4 4 4 5 4 4 4 4 0 0 5 6",
    },
    {
        "0 0 1 0 0 1 1 1 1 1 1 1 1 1 1 1 1",
        "1 1 1 0 0 0 0 1 1 2 2 4 1 0 0 0 0",
        "2 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3",
        "3 1 1 3 3 1 1 4 4 4 5 1 10 5 7 9 12",
        "4 1 0 0 1 1 0 1 1 1 1 1 0 1 1 9 1",
        "5 1 0 0 1 1 0 1 1 1 1 1 0 1 1 0 1",
        "6 6 7 7 6 6 7 6 6 6 6 6 5 6 4 3 5",
        "7 6 6 6 6 6 6 6 6 6 6 6 4 6 4 3 5",
        "8 2 2 2 3 2 2 2 0 2 2 2 2 3 5 3 0",
        "9 3 3 3 4 3 3 3 3 3 3 3 3 4 5 4 4",
        "A 4 4 4 5 4 4 4 4 4 4 4 4 5 5 5 5",
        "B 4 4 4 5 4 4 4 4 4 4 4 4 5 6 5 5",
        "C 2 2 2 3 2 2 2 0 2 2 2 2 3 0 3 0",
        "D 3 3 3 4 3 3 3 3 3 3 3 3 4 4 4 4",
        "E 4 4 4 5 4 4 4 4 4 4 4 4 5 5 5 5",
        "F 4 4 4 5 4 4 4 4 4 4 4 4 5 5 5 5",
    },
};

TEST(M6800, CycleTablesMatchTheReference) {
  const uint8_t* const tables[2] = {mc6800::kCycles6800, mc6800::kCycles6301};
  for (int variant = 0; variant < 2; ++variant) {
    for (int row = 0; row < 16; ++row) {
      std::istringstream line(kReferenceCycles[variant][row]);
      int nibble = -1;
      line >> std::hex >> nibble >> std::dec;
      ASSERT_EQ(nibble, row);
      unsigned n[16] = {};
      for (unsigned& count : n) line >> count;
      ASSERT_TRUE(line && line.eof()) << kReferenceCycles[variant][row];
      for (int col = 0; col < 16; ++col) {
        const int op = row * 16 + col;
        EXPECT_EQ(tables[variant][op], n[col])
            << "variant " << variant << " opcode 0x" << std::hex << op;
      }
    }
  }
  // What execute returns is the table's count (an undefined opcode shows it as well).
  for (int variant = 0; variant < 2; ++variant) {
    FlatBoard cpu;
    cpu.load(0x1000, {0xB6, 0x20, 0x00});  // LDAA extended
    cpu.boot(static_cast<uint32_t>(variant));
    EXPECT_EQ(cpu.step(), tables[variant][0xB6]) << "variant " << variant;
  }
}

// Every bus access of one instruction, in order.
class LoggingBoard final : public mc6800 {
 public:
  struct Access {
    char kind;
    uint16_t address;
    uint8_t value;
    bool operator==(const Access&) const = default;
  };
  std::array<uint8_t, 65536> mem{};
  std::vector<Access> log;
  uint8_t read(uint16_t a) override {
    log.push_back({'r', a, mem[a]});
    return mem[a];
  }
  void write(uint16_t a, uint8_t v) override {
    log.push_back({'w', a, v});
    mem[a] = v;
  }
};

TEST(M6800, ClearExtendedReadsItsLocationBeforeWritingAndIndexedOnlyWrites) {
  using A = LoggingBoard::Access;
  struct BusCase {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<A> accesses;
  };
  // X = 0x2000; the target bytes hold 0x55.
  const BusCase cases[] = {
      {"CLR extended",
       {0x7F, 0x30, 0x00},
       {{'r', 0x1000, 0x7F},
        {'r', 0x1001, 0x30},
        {'r', 0x1002, 0x00},
        {'r', 0x3000, 0x55},
        {'w', 0x3000, 0x00}}},
      {"CLR indexed",
       {0x6F, 0x10},
       {{'r', 0x1000, 0x6F}, {'r', 0x1001, 0x10}, {'w', 0x2010, 0x00}}},
  };
  for (const auto& c : cases) {
    for (uint32_t variant : {0u, 1u}) {
      LoggingBoard cpu;
      for (size_t i = 0; i < c.bytes.size(); ++i) cpu.mem[0x1000 + i] = c.bytes[i];
      cpu.mem[0x3000] = cpu.mem[0x2010] = 0x55;
      cpu.mem[0xFFFE] = 0x10;
      cpu.variant = variant;
      cpu.reset();
      cpu.x = 0x2000;
      cpu.log.clear();
      cpu.execute();
      EXPECT_EQ(cpu.log, c.accesses) << c.name << " variant " << variant;
    }
  }
}

TEST(M6800, AddToXOnVariantZero) {
  FlatBoard cpu;
  cpu.load(0x1000, {0xFC, 0x30, 0x00});
  cpu.mem[0x3000] = 0x80;
  cpu.mem[0x3001] = 0x01;
  cpu.boot(0);
  cpu.x = 0x8000;
  cpu.cc = 0;
  EXPECT_EQ(cpu.step(), 0);
  EXPECT_EQ(cpu.x, 0x0001);
  EXPECT_EQ(cpu.cc, V | C);
}

TEST(M6800, SubroutinesAndStack) {
  FlatBoard cpu;
  cpu.load(0x1000, {0xBD, 0x20, 0x00, 0x36, 0x32});  // JSR $2000; PSHA; PULA
  cpu.load(0x2000, {0x39});                          // RTS
  cpu.boot(0);
  cpu.sp = 0x01FF;
  EXPECT_EQ(cpu.step(), 9);
  EXPECT_EQ(cpu.pc, 0x2000u);
  EXPECT_EQ(cpu.sp, 0x01FD);
  EXPECT_EQ(cpu.mem[0x01FE], 0x10) << "high byte at the lower address";
  EXPECT_EQ(cpu.mem[0x01FF], 0x03);
  EXPECT_EQ(cpu.step(), 5);
  EXPECT_EQ(cpu.pc, 0x1003u);
  cpu.set_a(0x77);
  cpu.step();
  cpu.set_a(0);
  cpu.step();
  EXPECT_EQ(cpu.a(), 0x77);
  EXPECT_EQ(cpu.sp, 0x01FF);

  FlatBoard v1;
  v1.load(0x1000, {0x3C, 0x38, 0x8D, 0x10});  // PSHX; PULX; BSR +16
  v1.boot(1);
  v1.sp = 0x01FF;
  v1.x = 0xABCD;
  v1.step();
  EXPECT_EQ(v1.mem[0x01FF], 0xCD);
  EXPECT_EQ(v1.mem[0x01FE], 0xAB);
  v1.x = 0;
  v1.step();
  EXPECT_EQ(v1.x, 0xABCD);
  EXPECT_EQ(v1.step(), 5);
  EXPECT_EQ(v1.pc, 0x1014u);
  EXPECT_EQ(v1.mem[0x01FE], 0x10);
  EXPECT_EQ(v1.mem[0x01FF], 0x04);
}

TEST(M6800, InterruptEntryPushesSevenBytesAndCountsTwelveCycles) {
  FlatBoard cpu;
  cpu.load(0x1000, {0x01, 0x01});
  cpu.mem[0xFFF8] = 0x30;
  cpu.mem[0xFFF9] = 0x00;
  cpu.boot(1);
  cpu.sp = 0x0200;
  cpu.x = 0x1122;
  cpu.d = 0x3344;
  cpu.cc = 0xC0;
  cpu.step();
  uint32_t before = cpu.counter;
  cpu.interrupt(cpu, 0xFFF8);
  EXPECT_EQ(cpu.sp, 0x0200 - 7);
  const uint8_t expect[7] = {0x01, 0x10, 0x22, 0x11, 0x33, 0x44, 0xC0};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(cpu.mem[0x0200 - i], expect[i]) << "byte " << i;
  EXPECT_EQ(cpu.pc, 0x3000u);
  EXPECT_TRUE(cpu.cc & I);
  EXPECT_EQ(cpu.extra_cycles, 12);
  cpu.mem[0x3000] = 0x01;
  EXPECT_EQ(cpu.step(), 1) << "entry cycles are not part of the returned count";
  EXPECT_EQ(cpu.counter, before + 12 + 1);
}

TEST(M6800, WaitStacksOnceAndIdlesWithoutReadingMemory) {
  FlatBoard cpu;
  cpu.load(0x1000, {0x3E});
  cpu.mem[0xFFF8] = 0x40;
  cpu.mem[0xFFF9] = 0x00;
  cpu.boot(0);
  cpu.sp = 0x0200;
  cpu.cc = 0;
  EXPECT_EQ(cpu.step(), 9);
  EXPECT_EQ(cpu.sp, 0x0200 - 7);
  EXPECT_TRUE(cpu.wait_state & 0x08);
  int reads = cpu.reads;
  EXPECT_EQ(cpu.step(), 2) << "the NOP cycles of the variant";
  EXPECT_EQ(cpu.reads, reads) << "no fetch while waiting";
  cpu.interrupt(cpu, 0xFFF8);
  EXPECT_EQ(cpu.sp, 0x0200 - 7) << "nothing pushed again";
  EXPECT_EQ(cpu.extra_cycles, 4);
  EXPECT_FALSE(cpu.wait_state & 0x08);
  EXPECT_EQ(cpu.pc, 0x4000u);
}

TEST(M6800, OutputCompareInterruptAndNextMatchOnePeriodLater) {
  FlatBoard cpu;
  for (int i = 0; i < 0x1000; ++i) cpu.mem[0x1000 + i] = 0x01;  // NOPs
  cpu.mem[0xFFF4] = 0x50;
  cpu.mem[0xFFF5] = 0x00;
  cpu.mem[0x5000] = 0x01;
  cpu.boot(1);
  cpu.cc = 0;
  cpu.sp = 0x0300;
  cpu.output_compare = 0x1000;
  cpu.tcsr = 0x08;  // EOCI
  int steps = 0;
  while (cpu.pc < 0x5000 && steps < 0x2000) {
    cpu.step();
    ++steps;
  }
  EXPECT_EQ(steps, 0x1000) << "entered right after the instruction that reached 0x1000";
  EXPECT_TRUE(cpu.tcsr & 0x40);
  EXPECT_TRUE(cpu.pending_tcsr & 0x40);
  EXPECT_EQ(cpu.irq2, 0x40);
  EXPECT_EQ(cpu.output_compare, 0x11000u);
}

TEST(M6800, MaskedTimerFlagsWaitForCli) {
  FlatBoard cpu;
  cpu.load(0x1000, {0x20, 0xFE});  // BRA * jumps the counter to the next timer event
  cpu.load(0x2000, {0x0E});        // CLI
  cpu.mem[0xFFF2] = 0x60;
  cpu.mem[0xFFF3] = 0x00;
  cpu.boot(1);
  cpu.sp = 0x0300;
  cpu.tcsr = 0x04;  // ETOI, but I is set after reset
  cpu.output_compare = 0x30000;
  cpu.step();
  EXPECT_EQ(cpu.pc, 0x1000u);
  EXPECT_TRUE(cpu.tcsr & 0x20) << "overflow at 0xFFFF reached in one call";
  EXPECT_EQ(cpu.overflow_point, 0x1FFFFu);
  EXPECT_EQ(cpu.sp, 0x0300) << "masked: not entered";
  cpu.pc = 0x2000;
  cpu.step();
  EXPECT_EQ(cpu.pc, 0x6000u) << "the pending overflow is taken when I clears";
  EXPECT_EQ(cpu.sp, 0x0300 - 7);
}

TEST(M6800, OverflowOncePerCounterPeriod) {
  FlatBoard cpu;
  cpu.load(0x1000, {0x20, 0xFE});
  cpu.boot(0);
  cpu.output_compare = 0xFFFFFFFF;
  int overflows = 0;
  uint64_t cycles = 0;
  for (int i = 0; i < 40000; ++i) {
    cpu.tcsr = 0;
    cycles += static_cast<uint64_t>(cpu.step());
    if (cpu.tcsr & 0x20) ++overflows;
  }
  // Each BRA * jumps to the next event, so every step raises exactly one overflow.
  EXPECT_EQ(overflows, 40000);
  EXPECT_EQ(cycles, 40000u * 4);
}

TEST(M6800, Disassembly) {
  struct DCase {
    uint32_t variant;
    uint16_t address;
    std::vector<uint8_t> bytes;
    const char* text;
    int length;
  };
  const DCase cases[] = {
      {0, 0xC000, {0x86, 0x12}, "C000  86 12       LDA  #12", 2},
      {0, 0x0100, {0x26, 0xFE}, "0100  26 FE       BNE  $0100", 2},
      {0, 0x1234, {0xCC, 0x12, 0x34}, "1234    ??", 1},
      {1, 0x1234, {0xCC, 0x12, 0x34}, "1234  CC 12 34    LDD  #1234", 3},
      {1, 0x2000, {0x71, 0x0F, 0x80}, "2000  71 0F 80    AIM  #0F,80", 3},
      {1, 0x2000, {0x12}, "2000  12          ASX1 [s+1]", 1},
      {0, 0x2000, {0x12}, "2000    ??", 1},
      {1, 0x2000, {0x00}, "2000  00          ??   ", 1},
      {0, 0x2000, {0x96, 0x40}, "2000  96 40       LDA  $0040", 2},
      {0, 0x2000, {0xA7, 0x05}, "2000  A7 05       STA  [x+05]", 2},
      {1, 0x2000, {0x6B, 0x80, 0x10}, "2000  6B 80 10    TIM  #80,[x+$10]", 3},
      {0, 0x2000, {0x7E, 0xC0, 0x00}, "2000  7E C0 00    JMP  $C000", 3},
      {0, 0x2000, {0x8D, 0x02}, "2000  8D 02       BSR  $2004", 2},
      {0, 0x2000, {0xFC, 0x30, 0x00}, "2000  FC 30 00    ADDX $3000", 3},
  };
  for (const auto& c : cases) {
    std::array<uint8_t, 65536> mem{};
    for (size_t i = 0; i < c.bytes.size(); ++i) mem[(c.address + i) & 0xFFFF] = c.bytes[i];
    std::string text;
    const auto disassemble = c.variant ? disassemble6301 : disassemble6800;
    int len = disassemble([&](uint32_t a) { return mem[a & 0xFFFF]; }, c.address, text);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(len, c.length) << c.text;
  }
}

// HD6301 with its timer running, so the timer fields are live when the record is taken.
TEST(M6800Snapshot, RoundTripMakesTheSameMachine) {
  FlatBoard cpu, other;
  // LDX #$8000; loop: INCB; STAB 0,X; LDAA 0,X; ADDA #1; INS; BRA loop
  for (FlatBoard* b : {&cpu, &other}) {
    b->load(0x1000, {0xCE, 0x80, 0x00, 0x5C, 0xE7, 0x00, 0xA6, 0x00, 0x8B, 0x01, 0x31, 0x20, 0xF6});
    b->boot(1);
  }
  for (int i = 0; i < 1000; ++i) cpu.step();
  other.d = 0xDEAD;
  other.variant = 0;
  other.tcsr = 0xFF;
  expect_state_round_trip(
      cpu, other, [](FlatBoard& b) { return b.step(); }, 200);
  EXPECT_EQ(other.pc, cpu.pc);
  EXPECT_EQ(other.cycle_table, mc6800::kCycles6301);
}

}  // namespace
