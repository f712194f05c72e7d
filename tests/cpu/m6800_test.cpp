// ctest-labels: m6800
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "cpu/m6800/mc6800.h"
#include "cpu/m6800/mc6800_disasm.h"
#include "cpu/m6800/mc6800_impl.h"
#include "cpu_state_round_trip.h"

namespace {

// Gives the processor 64 KB of plain memory with no devices, so a test can place code, set
// registers and look at the result directly. The usual order is load, then boot, then the
// registers, then step: boot resets the processor, which moves pc and sets I, so register values
// given earlier would not all survive.
class FlatBoard final : public mc6800 {
 public:
  std::array<uint8_t, 65536> mem{};
  // Counts bus reads made by the processor; a test that looks into mem directly does not change
  // it.
  int reads = 0;
  uint8_t read(uint16_t a) override {
    ++reads;
    return mem[a];
  }
  void write(uint16_t a, uint8_t v) override { mem[a] = v; }
  int step() { return mc6800::execute(); }

  // The address is 16 bits wide and wraps, so bytes loaded past 0xFFFF continue at 0x0000.
  void load(uint16_t at, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) mem[at++] = b;
  }
  // The variant and the reset vector have to be in place before reset() runs. The vector is stored
  // high byte first: the default start puts 0x10 at 0xFFFE and 0x00 at 0xFFFF.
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
  // d holds A in its high byte and B in its low byte, so ADDA #$08 on d = 0x0800 is expected to
  // leave 0x1000.
  uint16_t d, x, sp;
  uint8_t cc;
  uint16_t exp_d, exp_x, exp_sp;
  uint8_t exp_cc;
  // For branches this is the target, counted from the byte after the instruction: BRA with 0x80 at
  // 0x1000 goes to 0x1002 - 128 = 0x0F82.
  uint16_t exp_pc;
  int cycles;
};

TEST(M6800, InstructionTable) {
  // Rows that are easy to misread: ADDA of 0x7F and 1 gives 0x80, so N and V rise, and H as well
  // because the low digit carries. MUL copies bit 7 of the product into C: 0x80 * 2 = 0x0100
  // leaves C clear, while 0x0C * 0x0B = 0x0084 sets it. Opcodes without a function on a variant
  // are expected to skip one byte and return 0 cycles.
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
    // A new board for each row, so no memory or timer state leaks from one row into the next.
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

// Collects the inputs of a walk that differ from the rule and reports the first few, so that
// a wrong rule shows its pattern without thousands of lines.
class Mismatches {
 public:
  explicit Mismatches(std::string what) : what_(std::move(what)) {}
  // A copy would run the destructor's check a second time and report the same mismatches again.
  Mismatches(const Mismatches&) = delete;
  Mismatches& operator=(const Mismatches&) = delete;
  // The total is reported when the object goes out of scope, so a test declares one inside the
  // loop body for each operation it wants counted separately.
  ~Mismatches() { EXPECT_EQ(count_, 0) << what_ << ": " << count_ << " inputs differ"; }
  template <class Detail>
  void check(bool ok, Detail&& detail) {
    // The count rises for each mismatch, but detail() runs only for the first five. Callers can
    // therefore pass a lambda that builds long strings without paying for it on the inputs that
    // match.
    if (!ok && ++count_ <= 5) ADD_FAILURE() << what_ << ": " << detail();
  }

 private:
  std::string what_;
  int count_ = 0;
};

std::string hex(unsigned v) {
  char b[16];
  // Two digits are the minimum, not the limit: 5 prints as 05 and a 16-bit 0x1234 as 1234.
  std::snprintf(b, sizeof b, "%02X", v);
  return b;
}

// One instruction at 0x1000 on a board kept between runs; returns the cycles.
int run_at_1000(FlatBoard& cpu, std::initializer_list<uint8_t> bytes, uint16_t d, uint8_t cc) {
  // Only pc, d, cc and the instruction bytes are renewed. x, sp and the rest of memory carry over
  // from the previous run, so a test that depends on them sets them before each call.
  cpu.load(0x1000, bytes);
  cpu.pc = 0x1000;
  cpu.d = d;
  cpu.cc = cc;
  return cpu.step();
}

// Every A with every C and H against the decimal-adjust rule: a low correction of 6 for a low
// digit above 9 or H, a high one of 0x60 for a high digit above 9, or above 8 with a low digit
// above 9, or C; C stays set once set, V clears, H and the other bits stay.
TEST(M6800, DecimalAdjustEveryInput) {
  FlatBoard cpu;
  cpu.boot(0);
  Mismatches bad("DAA");
  // Eleven bits of input: eight for A, then C, H and the choice of the other flags.
  for (unsigned in = 0; in < 2048; ++in) {
    const unsigned a = in & 0xFF;
    const bool c_in = in & 0x100, h_in = in & 0x200;
    // Half the inputs start with N, Z, V, I and bits 6-7 set, to show which ones DAA rewrites.
    const uint8_t others = (in & 0x400) ? (N | Z | V | I | 0xC0) : 0;
    const uint8_t cc_in = static_cast<uint8_t>(others | (c_in ? C : 0) | (h_in ? H : 0));
    const unsigned lo = a & 0x0F, hi = a >> 4;
    unsigned corr = 0;
    if (lo > 9 || h_in) corr += 0x06;
    // Example: A = 0x9A has low digit 10, which adds 0x06, and high digit 9 with a low digit above
    // 9, which adds 0x60. The sum is 0x100, so A becomes 0 with Z and C set. The middle condition
    // is needed because the low correction carries into a high digit of 9.
    if (hi > 9 || (hi > 8 && lo > 9) || c_in) corr += 0x60;
    const unsigned sum = a + corr;
    const uint8_t r = static_cast<uint8_t>(sum);
    // V is left out of the kept bits, so a V that was set on entry must be gone afterwards.
    const uint8_t cc_want = static_cast<uint8_t>((cc_in & (H | I | 0xC0)) | (r & 0x80 ? N : 0) |
                                                 (r == 0 ? Z : 0) | (c_in || sum > 0xFF ? C : 0));
    // B holds a fixed pattern, which shows if the adjustment touches more than A.
    run_at_1000(cpu, {0x19}, static_cast<uint16_t>(a << 8 | 0x5A), cc_in);
    bad.check(cpu.a() == r && cpu.b() == 0x5A && cpu.cc == cc_want, [&] {
      return "A " + hex(a) + " CC " + hex(cc_in) + ": got A " + hex(cpu.a()) + " CC " +
             hex(cpu.cc) + ", want A " + hex(r) + " CC " + hex(cc_want);
    });
  }
}

// An 8-bit add or subtract read as signed and unsigned numbers, not through the bit formula:
// V when the signed result leaves -128..127, C when the unsigned one leaves 0..255 (a borrow
// for the subtractions), H the carry out of the low digit (additions; subtractions keep it).
// Returns the result and sets cc to the flags after it.
uint8_t arith8(int r0, int m, int cy, bool add, uint8_t cc_in, uint8_t& cc) {
  // Worked in int, so the result can leave the signed byte range and be seen doing so: 0x80 - 0x01
  // is -128 - 1 = -129, which sets V although the byte result is a plain 0x7F.
  const int sr = add ? static_cast<int8_t>(r0) + static_cast<int8_t>(m) + cy
                     : static_cast<int8_t>(r0) - static_cast<int8_t>(m) - cy;
  // A borrow shows as a negative number: 0x00 - 0x01 gives -1, so C is set and the low byte is
  // 0xFF.
  const int r = add ? r0 + m + cy : r0 - m - cy;
  cc = static_cast<uint8_t>(cc_in & (I | 0xC0 | (add ? 0 : H)));
  if (add && (r0 & 0x0F) + (m & 0x0F) + cy > 0x0F) cc |= H;
  if (sr < -128 || sr > 127) cc |= V;
  if (r < 0 || r > 0xFF) cc |= C;
  if ((r & 0xFF) == 0) cc |= Z;
  if (r & 0x80) cc |= N;
  return static_cast<uint8_t>(r);
}

// The 8-bit arithmetic and logic rows on both accumulators, walked over every register value,
// operand and carry in.
TEST(M6800, EightBitArithmeticAndLogicEveryInput) {
  enum Kind { kAdd, kSub, kLogic };
  struct Op {
    const char* name;
    uint8_t opcode;  // the A side, immediate; the B side is 0x40 above
    Kind kind;
    // Set for ADC and SBC. The other rows still run with C set on entry, which shows that they
    // ignore it.
    bool with_carry;
    // False for CMP and BIT, which change flags but must leave the accumulator as it was.
    bool stores;
    // Null in the add and subtract rows, whose result comes from arith8; it is called only when
    // kind is kLogic.
    int (*logic)(int r, int m);
  };
  const Op ops[] = {
      {"SUB", 0x80, kSub, false, true, nullptr},
      {"CMP", 0x81, kSub, false, false, nullptr},
      {"SBC", 0x82, kSub, true, true, nullptr},
      {"AND", 0x84, kLogic, false, true, [](int r, int m) { return r & m; }},
      {"BIT", 0x85, kLogic, false, false, [](int r, int m) { return r & m; }},
      {"LDA", 0x86, kLogic, false, true, [](int, int m) { return m; }},
      {"EOR", 0x88, kLogic, false, true, [](int r, int m) { return r ^ m; }},
      {"ADC", 0x89, kAdd, true, true, nullptr},
      {"ORA", 0x8A, kLogic, false, true, [](int r, int m) { return r | m; }},
      {"ADD", 0x8B, kAdd, false, true, nullptr},
  };
  FlatBoard cpu;
  cpu.boot(0);
  for (const Op& op : ops) {
    for (bool side_b : {false, true}) {
      Mismatches bad(std::string(op.name) + (side_b ? "B" : "A"));
      // 0x20000 inputs: 256 register values times 256 operands times both states of C.
      for (unsigned in = 0; in < 0x20000; ++in) {
        const int r0 = static_cast<int>(in & 0xFF), m = static_cast<int>((in >> 8) & 0xFF);
        const bool c_in = in & 0x10000;
        // The flags not under test alternate between all set and all clear.
        const uint8_t cc_in = static_cast<uint8_t>(
            (c_in ? C : 0) | ((in & 0x101) == 0x101 ? (V | Z | N | H | I) : 0));
        const int cy = op.with_carry && c_in ? 1 : 0;
        int r;
        uint8_t cc_want;
        if (op.kind == kLogic) {
          r = op.logic(r0, m) & 0xFF;
          cc_want = static_cast<uint8_t>((cc_in & (I | H | C | 0xC0)) | (r == 0 ? Z : 0) |
                                         (r & 0x80 ? N : 0));
        } else {
          r = arith8(r0, m, cy, op.kind == kAdd, cc_in, cc_want);
        }
        // The accumulator not under test holds this pattern, and comparing the whole of d catches
        // an operation that writes to the wrong side.
        const uint8_t other = 0xA5;
        const uint16_t d_in = static_cast<uint16_t>(side_b ? (other << 8 | r0) : (r0 << 8 | other));
        const uint16_t d_want = static_cast<uint16_t>(!op.stores ? d_in
                                                      : side_b   ? (other << 8 | r)
                                                                 : (r << 8 | other));
        // Example: SUB on A is 0x80 and on B 0xC0.
        const uint8_t opcode = static_cast<uint8_t>(op.opcode + (side_b ? 0x40 : 0));
        run_at_1000(cpu, {opcode, static_cast<uint8_t>(m)}, d_in, cc_in);
        bad.check(cpu.d == d_want && cpu.cc == cc_want && cpu.pc == 0x1002, [&] {
          return "R " + hex(r0) + " M " + hex(m) + " CC " + hex(cc_in) + ": got D " + hex(cpu.d) +
                 " CC " + hex(cpu.cc) + ", want D " + hex(d_want) + " CC " + hex(cc_want);
        });
      }
    }
  }
}

// The accumulator-to-accumulator forms follow the same rule as the memory forms.
TEST(M6800, AccumulatorPairOperationsEveryInput) {
  struct Op {
    const char* name;
    uint8_t opcode;
    int sign;  // +1 add, -1 subtract
    bool stores;
  };
  const Op ops[] = {{"SBA", 0x10, -1, true}, {"CBA", 0x11, -1, false}, {"ABA", 0x1B, 1, true}};
  FlatBoard cpu;
  cpu.boot(0);
  for (const Op& op : ops) {
    Mismatches bad(op.name);
    // The loop counter is the whole d register, A in the high byte and B in the low one, so all
    // 65536 pairs are covered.
    for (unsigned in = 0; in < 0x10000; ++in) {
      const int a = static_cast<int>(in >> 8), b = static_cast<int>(in & 0xFF);
      // Odd inputs start with C set while arith8 below is given a carry of 0: these forms must not
      // take C in.
      const uint8_t cc_in = (in & 1) ? (C | V | H) : 0;
      uint8_t cc_want;
      const uint8_t r = arith8(a, b, 0, op.sign > 0, cc_in, cc_want);
      // The result goes to A and B survives: SBA on 0x0301 gives 0x0201. CBA stores nothing, so d
      // stays as it was.
      const uint16_t d_want = static_cast<uint16_t>(op.stores ? (r << 8 | b) : in);
      run_at_1000(cpu, {op.opcode}, static_cast<uint16_t>(in), cc_in);
      bad.check(cpu.d == d_want && cpu.cc == cc_want, [&] {
        return "A " + hex(a) + " B " + hex(b) + " CC " + hex(cc_in) + ": got D " + hex(cpu.d) +
               " CC " + hex(cpu.cc) + ", want D " + hex(d_want) + " CC " + hex(cc_want);
      });
    }
  }
}

// The unary row on every value with C in, on A, on B and on an indexed location, against the
// operations' descriptions.
TEST(M6800, UnaryOperationsEveryInput) {
  struct Op {
    const char* name;
    // The low half of the opcode. The high half selects the place: 4 for A, 5 for B, 6 for
    // indexed.
    uint8_t nibble;
    // Result and the flags N Z V C, from the value and C in.
    void (*rule)(int m, bool c, int& r, int& v, int& cy);
  };
  // v or cy of -1: the flag keeps its value.
  const Op ops[] = {
      {"NEG", 0x0,
       [](int m, bool, int& r, int& v, int& cy) {
         r = (0x100 - m) & 0xFF;
         // 0x80 is the one value whose negative does not fit in a signed byte: it comes back as
         // 0x80 with V set.
         v = r == 0x80;
         // Negation is 0 - m, which borrows for each value except 0.
         cy = r != 0;
       }},
      {"COM", 0x3,
       [](int m, bool, int& r, int& v, int& cy) {
         r = ~m & 0xFF;
         v = 0;
         cy = 1;
       }},
      {"LSR", 0x4,
       [](int m, bool, int& r, int& v, int& cy) {
         r = m >> 1;
         v = -1;
         cy = m & 1;
       }},
      {"ROR", 0x6,
       [](int m, bool c, int& r, int& v, int& cy) {
         // The old C enters at bit 7 while bit 0 leaves into the new C: 0x02 with C set gives 0x81
         // and clears C.
         r = (c ? 0x80 : 0) | m >> 1;
         // The right shifts are expected to leave V as they found it, unlike the left shifts
         // below.
         v = -1;
         cy = m & 1;
       }},
      {"ASR", 0x7,
       [](int m, bool, int& r, int& v, int& cy) {
         // Bit 7 is copied back in, so the sign survives: 0x81 becomes 0xC0 and the lost bit 0
         // goes to C.
         r = (m & 0x80) | m >> 1;
         v = -1;
         cy = m & 1;
       }},
      {"ASL", 0x8,
       [](int m, bool, int& r, int& v, int& cy) {
         r = (m << 1) & 0xFF;
         // V rises when bits 7 and 6 differ, that is when the shift changes the sign: 0x40 becomes
         // 0x80 with V set and C clear.
         v = ((m >> 7) ^ (m >> 6)) & 1;
         cy = m >> 7;
       }},
      {"ROL", 0x9,
       [](int m, bool c, int& r, int& v, int& cy) {
         r = ((m << 1) | (c ? 1 : 0)) & 0xFF;
         v = ((m >> 7) ^ (m >> 6)) & 1;
         cy = m >> 7;
       }},
      {"DEC", 0xA,
       [](int m, bool, int& r, int& v, int& cy) {
         r = (m - 1) & 0xFF;
         v = m == 0x80;
         // DEC and INC leave C alone.
         cy = -1;
       }},
      {"INC", 0xC,
       [](int m, bool, int& r, int& v, int& cy) {
         r = (m + 1) & 0xFF;
         v = m == 0x7F;
         cy = -1;
       }},
      {"TST", 0xD,
       [](int m, bool, int& r, int& v, int& cy) {
         r = m;
         v = 0;
         cy = 0;
       }},
      {"CLR", 0xF,
       [](int, bool, int& r, int& v, int& cy) {
         r = 0;
         v = 0;
         cy = 0;
       }},
  };
  FlatBoard cpu;
  cpu.boot(0);
  for (const Op& op : ops) {
    for (int where = 0; where < 3; ++where) {  // A, B, indexed
      static const char* const kWhere[] = {"A", "B", " indexed"};
      Mismatches bad(std::string(op.name) + kWhere[where]);
      for (unsigned in = 0; in < 0x400; ++in) {
        const int m = static_cast<int>(in & 0xFF);
        const bool c_in = in & 0x100;
        // N, Z and V start opposite to most results, H and I set in half the inputs.
        const uint8_t cc_in =
            static_cast<uint8_t>((c_in ? C : 0) | ((in & 0x200) ? (H | I) : 0) | ((m & 1) ? V : 0) |
                                 ((m & 0x80) ? 0 : N) | (m ? Z : 0));
        // Left unset on purpose of the rule call that follows: each rule writes all three before
        // they are read.
        int r, v, cy;
        op.rule(m, c_in, r, v, cy);
        uint8_t cc_want = static_cast<uint8_t>(cc_in & (H | I | 0xC0));
        if (r & 0x80) cc_want |= N;
        if (r == 0) cc_want |= Z;
        // With -1 the expected flag is copied from the entry state, so the same two lines serve
        // the operations that set, clear or keep a flag.
        if (v == 1 || (v == -1 && (cc_in & V))) cc_want |= V;
        if (cy == 1 || (cy == -1 && (cc_in & C))) cc_want |= C;
        // Example: LSR has nibble 4, which makes 0x44 on A, 0x54 on B and 0x64 indexed.
        const uint8_t opcode = static_cast<uint8_t>(0x40 + 0x10 * where + op.nibble);
        // In the indexed case d keeps this pattern on both sides of the comparison: the operation
        // must work in memory without touching A or B.
        uint16_t d_in = 0x3CC3, d_want = d_in;
        cpu.x = 0x2000;
        cpu.mem[0x2010] = 0x77;
        if (where == 0) {
          d_in = static_cast<uint16_t>(m << 8 | 0xC3);
          d_want = static_cast<uint16_t>(r << 8 | 0xC3);
          run_at_1000(cpu, {opcode}, d_in, cc_in);
        } else if (where == 1) {
          d_in = static_cast<uint16_t>(0x3C00 | m);
          d_want = static_cast<uint16_t>(0x3C00 | r);
          run_at_1000(cpu, {opcode}, d_in, cc_in);
        } else {
          cpu.mem[0x2010] = static_cast<uint8_t>(m);
          // The offset 0x10 added to x = 0x2000 reaches the byte at 0x2010 filled just above.
          run_at_1000(cpu, {opcode, 0x10}, d_in, cc_in);
        }
        const int got_r = where == 0 ? cpu.a() : where == 1 ? cpu.b() : cpu.mem[0x2010];
        bad.check(cpu.d == d_want && got_r == r && cpu.cc == cc_want, [&] {
          return "M " + hex(static_cast<unsigned>(m)) + " CC " + hex(cc_in) + ": got " +
                 hex(static_cast<unsigned>(got_r)) + " CC " + hex(cpu.cc) + ", want " +
                 hex(static_cast<unsigned>(r)) + " CC " + hex(cc_want);
        });
      }
    }
  }
}

// Every branch under every combination of N, Z, V and C against the branch conditions.
TEST(M6800, BranchConditionsEveryFlagCombination) {
  struct Branch {
    const char* name;
    // Receives the flags as N, Z, V, C; the loop below unpacks its counter in the same order, from
    // bit 3 down to bit 0.
    bool (*taken)(bool n, bool z, bool v, bool c);
  };
  // The index is the low half of the opcode, 0x20 to 0x2F, so the order of the rows is part of the
  // test.
  const Branch branches[16] = {
      {"BRA", [](bool, bool, bool, bool) { return true; }},
      {"BRN", [](bool, bool, bool, bool) { return false; }},
      {"BHI", [](bool, bool z, bool, bool c) { return !c && !z; }},
      {"BLS", [](bool, bool z, bool, bool c) { return c || z; }},
      {"BCC", [](bool, bool, bool, bool c) { return !c; }},
      {"BCS", [](bool, bool, bool, bool c) { return c; }},
      {"BNE", [](bool, bool z, bool, bool) { return !z; }},
      {"BEQ", [](bool, bool z, bool, bool) { return z; }},
      {"BVC", [](bool, bool, bool v, bool) { return !v; }},
      {"BVS", [](bool, bool, bool v, bool) { return v; }},
      {"BPL", [](bool n, bool, bool, bool) { return !n; }},
      {"BMI", [](bool n, bool, bool, bool) { return n; }},
      {"BGE", [](bool n, bool, bool v, bool) { return n == v; }},
      {"BLT", [](bool n, bool, bool v, bool) { return n != v; }},
      {"BGT", [](bool n, bool z, bool v, bool) { return n == v && !z; }},
      {"BLE", [](bool n, bool z, bool v, bool) { return n != v || z; }},
  };
  for (uint32_t variant : {0u, 1u}) {
    FlatBoard cpu;
    cpu.boot(variant);
    for (int op = 0; op < 16; ++op) {
      for (int flags = 0; flags < 16; ++flags) {
        const bool n = flags & 8, z = flags & 4, v = flags & 2, c = flags & 1;
        const uint8_t cc =
            static_cast<uint8_t>((n ? N : 0) | (z ? Z : 0) | (v ? V : 0) | (c ? C : 0));
        run_at_1000(cpu, {static_cast<uint8_t>(0x20 + op), 0x40}, 0, cc);
        // A taken branch adds 0x40 to the address after the two-byte instruction, 0x1002 + 0x40 =
        // 0x1042; otherwise execution goes on at 0x1002.
        const uint32_t want = branches[op].taken(n, z, v, c) ? 0x1042 : 0x1002;
        EXPECT_EQ(cpu.pc, want) << branches[op].name << " with NZVC " << n << z << v << c
                                << " on variant " << variant;
        // A branch reads the flags and must not change them.
        EXPECT_EQ(cpu.cc, cc) << branches[op].name;
      }
    }
  }
}

// The 16-bit arithmetic over the values where carries, borrows and the sign change, with the
// same signed and unsigned reading as the 8-bit walk. CPX leaves C alone on the 6800 only.
TEST(M6800, SixteenBitArithmeticAtTheEdges) {
  // Values on both sides of the byte carry at 0x00FF, the sign change at 0x7FFF and the wrap at
  // 0xFFFF, with 0x1234 and 0xEDCB as ordinary values between them.
  const uint16_t values[] = {0x0000, 0x0001, 0x007F, 0x0080, 0x00FF, 0x0100, 0x1234, 0x7FFE,
                             0x7FFF, 0x8000, 0x8001, 0xEDCB, 0xFF00, 0xFFFE, 0xFFFF};
  struct Op {
    const char* name;
    uint32_t variant;
    uint8_t opcode;  // immediate form
    int sign;
    // on_x marks the compares, which work on x instead of d. sets_c is false for CPX on variant 0,
    // where C must come out as it went in.
    bool on_x, stores, sets_c;
  };
  const Op ops[] = {
      {"ADDD", 1, 0xC3, 1, false, true, true},
      {"SUBD", 1, 0x83, -1, false, true, true},
      {"CPX v0", 0, 0x8C, -1, true, false, false},
      {"CPX v1", 1, 0x8C, -1, true, false, true},
  };
  for (const Op& op : ops) {
    // The board is made anew for each operation because the variant differs between them.
    FlatBoard cpu;
    cpu.boot(op.variant);
    Mismatches bad(op.name);
    for (uint16_t r0 : values) {
      for (uint16_t m : values) {
        for (uint8_t cc_in : {uint8_t{0}, uint8_t{C | V | H}}) {
          const int r = op.sign > 0 ? r0 + m : r0 - m;
          // Example: 0x8000 + 0x8000 is -65536 when read as signed, so V is set; the unsigned sum
          // is 0x10000, so C is set, and its low 16 bits are 0, so Z is set.
          const int sr = op.sign > 0 ? static_cast<int16_t>(r0) + static_cast<int16_t>(m)
                                     : static_cast<int16_t>(r0) - static_cast<int16_t>(m);
          // C is carried over only for the operation that does not work it out. V is never carried
          // over, since all four rows recompute it.
          uint8_t cc_want = static_cast<uint8_t>(cc_in & (H | (op.sets_c ? 0 : C)));
          if (sr < -32768 || sr > 32767) cc_want |= V;
          if (op.sets_c && (r < 0 || r > 0xFFFF)) cc_want |= C;
          if ((r & 0xFFFF) == 0) cc_want |= Z;
          if (r & 0x8000) cc_want |= N;
          // The register that takes no part gets a filler, 0x4444 in x or 0x5555 in d, and the
          // check below expects to find it again.
          cpu.x = op.on_x ? r0 : 0x4444;
          run_at_1000(cpu, {op.opcode, static_cast<uint8_t>(m >> 8), static_cast<uint8_t>(m)},
                      op.on_x ? 0x5555 : r0, cc_in);
          const uint16_t want_d = op.on_x ? 0x5555 : static_cast<uint16_t>(r);
          bad.check(cpu.d == want_d && cpu.x == (op.on_x ? r0 : 0x4444) && cpu.cc == cc_want &&
                        cpu.pc == 0x1003,
                    [&] {
                      return "R " + hex(r0) + " M " + hex(m) + " CC " + hex(cc_in) + ": got D " +
                             hex(cpu.d) + " CC " + hex(cpu.cc) + ", want CC " + hex(cc_want);
                    });
        }
      }
    }
  }
}

TEST(M6800, MemoryFormsAndAddressing) {
  struct MemCase {
    const char* name;
    uint32_t variant;
    std::vector<uint8_t> bytes;
    uint16_t address;
    // The byte at address before and after the instruction. AIM with mask 0x0F turns 0xF3 into
    // 0x03; TIM makes the same kind of test with 0x80 on 0x81, sets N from the result 0x80 and
    // leaves the byte alone.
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
    // 0x1001 is the operand of the immediate store, so that byte already holds what the
    // instruction placed there and is not filled separately.
    if (c.address != 0x1001) cpu.mem[c.address] = c.before;
    int cycles = cpu.step();
    EXPECT_EQ(cpu.mem[c.address], c.after) << c.name;
    EXPECT_EQ(cpu.cc, c.exp_cc) << c.name;
    EXPECT_EQ(cycles, c.cycles) << c.name;
    // None of these cases jumps, so pc must have moved by exactly the length of the instruction.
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
      // The row label is hexadecimal but the counts are decimal. Without the switch back to
      // std::dec, a count of 10 in row 3 would be read as 16.
      line >> std::hex >> nibble >> std::dec;
      // Catches a row that was moved or left out before its counts are compared with the wrong
      // opcodes.
      ASSERT_EQ(nibble, row);
      unsigned n[16] = {};
      for (unsigned& count : n) line >> count;
      // Both halves are needed: the stream fails when a row has fewer than sixteen counts, and it
      // has not reached its end when a row has more.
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
    // Lets the whole log be compared with the expected list in one step, so a missing, additional
    // or reordered access fails as well as a wrong address or value.
    bool operator==(const Access&) const = default;
  };
  std::array<uint8_t, 65536> mem{};
  std::vector<Access> log;
  uint8_t read(uint16_t a) override {
    // Logged with the value the processor is about to receive, which lets the expected lists show
    // the opcode and operand fetches too.
    log.push_back({'r', a, mem[a]});
    return mem[a];
  }
  void write(uint16_t a, uint8_t v) override {
    log.push_back({'w', a, v});
    mem[a] = v;
  }
};

// The extended form makes a read at 0x3000 whose value does not affect the stored 0. Memory
// contents alone cannot show it, but a device on the bus could react to the read, which is why the
// log is checked.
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
      // The high byte of the reset vector; the low byte at 0xFFFF is still 0, so execution starts
      // at 0x1000.
      cpu.mem[0xFFFE] = 0x10;
      cpu.variant = variant;
      cpu.reset();
      cpu.x = 0x2000;
      // Cleared after reset, so the log begins with the opcode fetch.
      cpu.log.clear();
      cpu.execute();
      EXPECT_EQ(cpu.log, c.accesses) << c.name << " variant " << variant;
    }
  }
}

// On variant 0 opcode 0xFC adds the word at an extended address to x. Here 0x8000 + 0x8001 =
// 0x10001, so x keeps 0x0001, C records the carry, and V is set because two negative numbers gave
// a positive one. The cycle table holds 0 for this opcode, hence the expected count.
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
  // sp points at the next free byte: a push stores there and then counts down. The return address
  // 0x1003 therefore goes low byte first to 0x01FF and high byte to 0x01FE, leaving sp at 0x01FD.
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
  // A is cleared between the push and the pull, so 0x77 can only come back from the stack.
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
  // Cleared so that PULX has to bring the value back from memory.
  v1.x = 0;
  v1.step();
  EXPECT_EQ(v1.x, 0xABCD);
  EXPECT_EQ(v1.step(), 5);
  // BSR sits at 0x1002, so its offset counts from 0x1004: 0x1004 + 0x10 = 0x1014. PULX has
  // returned sp to 0x01FF, so the return address 0x1004 lands on the two bytes that held x.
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
  // Runs one NOP, so the address to be stacked is 0x1001 and differs from the start address.
  cpu.step();
  // Taken after the NOP and before the entry, so the difference at the end covers the entry and
  // one further instruction.
  uint32_t before = cpu.counter;
  cpu.interrupt(cpu, 0xFFF8);
  EXPECT_EQ(cpu.sp, 0x0200 - 7);
  // In push order from 0x0200 downwards: pc low and high, x low and high, A, B, and cc last.
  const uint8_t expect[7] = {0x01, 0x10, 0x22, 0x11, 0x33, 0x44, 0xC0};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(cpu.mem[0x0200 - i], expect[i]) << "byte " << i;
  EXPECT_EQ(cpu.pc, 0x3000u);
  EXPECT_TRUE(cpu.cc & I);
  // The entry only notes its 12 cycles here; the next step adds them to the counter along with its
  // own.
  EXPECT_EQ(cpu.extra_cycles, 12);
  cpu.mem[0x3000] = 0x01;
  EXPECT_EQ(cpu.step(), 1) << "entry cycles are not part of the returned count";
  EXPECT_EQ(cpu.counter, before + 12 + 1);
}

// SWI stacks what an interrupt stacks and enters through 0xFFFA with I set; RTI takes back
// every register, CC included, and continues after the SWI.
TEST(M6800, SoftwareInterruptAndReturnRestoreEveryRegister) {
  for (uint32_t variant : {0u, 1u}) {
    SCOPED_TRACE(variant);
    FlatBoard cpu;
    cpu.load(0x1000, {0x3F, 0x01});
    cpu.load(0x3000, {0x3B});  // RTI
    cpu.mem[0xFFFA] = 0x30;
    cpu.mem[0xFFFB] = 0x00;
    for (uint16_t v : {0xFFF8, 0xFFFC}) cpu.mem[v] = 0x50;  // other vectors lead elsewhere
    cpu.boot(variant);
    cpu.sp = 0x0200;
    cpu.x = 0x1122;
    cpu.d = 0x3344;
    cpu.cc = 0xC0 | N | V | C;
    cpu.step();
    EXPECT_EQ(cpu.pc, 0x3000u);
    EXPECT_EQ(cpu.sp, 0x0200 - 7);
    EXPECT_EQ(cpu.cc, 0xC0 | N | V | C | I);
    const uint8_t stacked[7] = {0x01, 0x10, 0x22, 0x11, 0x33, 0x44, 0xC0 | N | V | C};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(cpu.mem[0x0200 - i], stacked[i]) << "byte " << i;
    // Clearing x and d makes sure that RTI restores them from the stack instead of finding them
    // still in place.
    cpu.x = 0;
    cpu.d = 0;
    cpu.step();
    EXPECT_EQ(cpu.pc, 0x1001u);
    EXPECT_EQ(cpu.sp, 0x0200);
    EXPECT_EQ(cpu.x, 0x1122);
    EXPECT_EQ(cpu.d, 0x3344);
    EXPECT_EQ(cpu.cc, 0xC0 | N | V | C);
  }
}

TEST(M6800, WaitStacksOnceAndIdlesWithoutReadingMemory) {
  FlatBoard cpu;
  cpu.load(0x1000, {0x3E});
  cpu.mem[0xFFF8] = 0x40;
  cpu.mem[0xFFF9] = 0x00;
  cpu.boot(0);
  cpu.sp = 0x0200;
  cpu.cc = 0;
  // WAI stacks the registers at once, in its own 9 cycles, before an interrupt has arrived.
  EXPECT_EQ(cpu.step(), 9);
  EXPECT_EQ(cpu.sp, 0x0200 - 7);
  EXPECT_TRUE(cpu.wait_state & 0x08);
  int reads = cpu.reads;
  EXPECT_EQ(cpu.step(), 2) << "the NOP cycles of the variant";
  EXPECT_EQ(cpu.reads, reads) << "no fetch while waiting";
  // The registers are already on the stack, so the entry only fetches the vector and counts 4
  // cycles in place of 12. It also ends the wait by clearing bit 0x08.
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
  // Each NOP takes one cycle on this variant, so the counter reaches this value after exactly
  // 0x1000 steps, within the area filled with NOPs.
  cpu.output_compare = 0x1000;
  cpu.tcsr = 0x08;  // EOCI
  int steps = 0;
  // The second condition ends the loop, and lets the checks below fail, if the interrupt is not
  // entered.
  while (cpu.pc < 0x5000 && steps < 0x2000) {
    cpu.step();
    ++steps;
  }
  EXPECT_EQ(steps, 0x1000) << "entered right after the instruction that reached 0x1000";
  EXPECT_TRUE(cpu.tcsr & 0x40);
  EXPECT_TRUE(cpu.pending_tcsr & 0x40);
  EXPECT_EQ(cpu.irq2, 0x40);
  // The next match is moved on by one 16-bit period, 0x1000 + 0x10000, instead of staying at a
  // value the counter has already passed.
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
  // Far beyond the first overflow, so that the overflow is the next timer event and the jump stops
  // there.
  cpu.output_compare = 0x30000;
  cpu.step();
  EXPECT_EQ(cpu.pc, 0x1000u);
  EXPECT_TRUE(cpu.tcsr & 0x20) << "overflow at 0xFFFF reached in one call";
  // The next overflow lies one period on: 0xFFFF + 0x10000 = 0x1FFFF.
  EXPECT_EQ(cpu.overflow_point, 0x1FFFFu);
  EXPECT_EQ(cpu.sp, 0x0300) << "masked: not entered";
  // Leaves the endless branch by hand and goes to the CLI; the interrupt is then entered within
  // that same step.
  cpu.pc = 0x2000;
  cpu.step();
  EXPECT_EQ(cpu.pc, 0x6000u) << "the pending overflow is taken when I clears";
  EXPECT_EQ(cpu.sp, 0x0300 - 7);
}

TEST(M6800, OverflowInterruptNeedsEtoiAndIClear) {
  struct Case {
    const char* name;
    uint8_t cc, tcsr;
    bool entered;
  } cases[] = {
      {"ETOI with I clear", 0, 0x04, true},
      {"ETOI with I set", I, 0x04, false},
      {"no enable", 0, 0x00, false},
      {"the other two enables only", 0, 0x18, false},
  };
  for (const Case& k : cases) {
    FlatBoard cpu;
    cpu.load(0x1000, {0x20, 0xFE});  // BRA * jumps the counter to the overflow at once
    cpu.mem[0xFFF2] = 0x60;
    cpu.mem[0xFFF3] = 0x00;
    cpu.boot(1);
    cpu.sp = 0x0300;
    cpu.cc = k.cc;
    cpu.tcsr = k.tcsr;
    cpu.output_compare = 0x30000;
    cpu.step();
    EXPECT_TRUE(cpu.tcsr & 0x20) << k.name << ": the flag rises either way";
    EXPECT_EQ(cpu.pc, k.entered ? 0x6000u : 0x1000u) << k.name;
    EXPECT_EQ(cpu.sp, k.entered ? 0x0300 - 7 : 0x0300) << k.name;
  }
}

TEST(M6800, OverflowOncePerCounterPeriod) {
  FlatBoard cpu;
  cpu.load(0x1000, {0x20, 0xFE});
  cpu.boot(0);
  // Keeps the output compare out of the way for the whole run: 40000 periods of 65536 counts come
  // to 2,621,440,000, still below this limit.
  cpu.output_compare = 0xFFFFFFFF;
  int overflows = 0;
  uint64_t cycles = 0;
  for (int i = 0; i < 40000; ++i) {
    // The overflow flag is cleared before each step, so finding it set afterwards means that this
    // step raised it.
    cpu.tcsr = 0;
    cycles += static_cast<uint64_t>(cpu.step());
    if (cpu.tcsr & 0x20) ++overflows;
  }
  // Each BRA * jumps to the next event, so every step raises exactly one overflow.
  EXPECT_EQ(overflows, 40000);
  // The returned count is the 4 cycles of the branch alone; the counts jumped over on the way to
  // the event are not in it.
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
    // The branch at 0x100B counts from 0x100D, and 0xF6 is -10, so it returns to INCB at 0x1003
    // and passes over the LDX. Each pass changes A, B, sp, the flags and the byte at 0x8000.
    b->load(0x1000, {0xCE, 0x80, 0x00, 0x5C, 0xE7, 0x00, 0xA6, 0x00, 0x8B, 0x01, 0x31, 0x20, 0xF6});
    b->boot(1);
  }
  for (int i = 0; i < 1000; ++i) cpu.step();
  // The receiving board is given wrong values first, so a field that the load does not restore
  // shows up as a difference.
  other.d = 0xDEAD;
  other.variant = 0;
  other.tcsr = 0xFF;
  expect_state_round_trip(
      cpu, other, [](FlatBoard& b) { return b.step(); }, 200);
  EXPECT_EQ(other.pc, cpu.pc);
  // The HD6301 cycle table has to be in use after the load, although variant was set to 0 on this
  // board beforehand.
  EXPECT_EQ(other.cycle_table, mc6800::kCycles6301);
}

// The interrupt cycles a record carries into the next step are bounded: the timer is clocked by
// them, and an interrupt taken on the way adds to them.
TEST(M6800Snapshot, ExtraCyclesOfAForeignRecordAreBounded) {
  // The largest 32-bit value, to which the 12 cycles of an interrupt entry could not be added
  // without overflow, then a merely large one and a negative one.
  for (int32_t extra : {INT32_MAX, 1 << 20, -1000}) {
    FlatBoard cpu, back;
    for (FlatBoard* b : {&cpu, &back}) {
      b->load(0x1000, {0x01, 0x01});  // NOP; NOP
      b->boot(1);
    }
    // Written straight into the field after boot, so the saved record carries a count that the two
    // NOPs would not produce.
    cpu.extra_cycles = extra;
    SnapshotWriter out;
    cpu.save_state(out);
    SnapshotReader in(out.data().data(), out.size());
    back.load_state(in);
    // The bounds are checked right after the load, before a step can use the value to move the
    // timer.
    EXPECT_GE(back.extra_cycles, 0) << extra;
    EXPECT_LE(back.extra_cycles, mc6800::kMostExtraCycles) << extra;
  }
}

}  // namespace
