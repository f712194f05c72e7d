// The Z80 core's own rules: reset, the cycle budget, HALT, EI's delay, interrupt entry in every
// mode, ignored prefixes, the hooks, and the flag bits that the vector data cannot check.
#include <gtest/gtest.h>

#include <cstdint>

#include "cpu/z80/z80cpu_impl.h"
#include "cpu_state_round_trip.h"
#include "z80_test_bus.h"

namespace {

// GoogleTest builds a new fixture for each test, so every test starts from a freshly reset core.
// Table-driven tests create their own bus per case to keep cases from affecting one another.
class Z80 : public ::testing::Test {
 protected:
  Z80TestBus cpu;
  void SetUp() override { cpu.reset(); }
};

TEST_F(Z80, ResetState) {
  Z80TestBus fresh;
  EXPECT_EQ(fresh.cycle_period, 50000);
  // Registers get nonzero values first, so that the zeros checked below can come only from
  // reset().
  fresh.AF = fresh.PC = fresh.HL_ = 0x1234;
  fresh.IFF1 = fresh.IFF2 = fresh.halted = 1;
  fresh.IM = 2;
  fresh.r_written = 0x80;
  fresh.reset();
  EXPECT_EQ(fresh.PC, 0u);
  EXPECT_EQ(fresh.SP, 0xF000u);
  EXPECT_EQ(fresh.AF, 0u);
  EXPECT_EQ(fresh.HL_, 0u);
  EXPECT_EQ(fresh.IM, 0u);
  // The OR is zero only if all four fields are zero.
  EXPECT_EQ(fresh.IFF1 | fresh.IFF2 | fresh.halted | fresh.r_written, 0u);
  EXPECT_EQ(fresh.cycle_period, 20000);
  EXPECT_EQ(fresh.cycle_budget, 20000);
  EXPECT_LE(fresh.R, 32767u);

  const uint32_t start_r = fresh.R;
  fresh.load(0, {0xED, 0x5F});  // LD A,R
  fresh.step();
  // Both opcode bytes of LD A,R count as refresh fetches before R is read, hence the + 2. The mask
  // keeps seven bits: a start of 0x7F would give 0x01.
  EXPECT_EQ(fresh.a(), (start_r + 2) & 0x7F);
}

TEST_F(Z80, ResetRefreshValueComesFromTheCoreItself) {
  Z80TestBus a, b;
  a.reset();
  b.reset();
  // Equal values after the same number of resets show a repeatable sequence per core, which a
  // shared counter would break.
  EXPECT_EQ(a.R, b.R) << "no state shared between cores";
  const uint32_t first = a.R;
  a.reset();
  EXPECT_NE(a.R, first) << "each reset draws a new value";
}

TEST_F(Z80, HaltUsesUpTheBudgetUntilAnInterrupt) {
  cpu.load(0, {0x00, 0x76, 0x00});  // NOP; HALT
  EXPECT_EQ(cpu.step(), 4);
  // HALT charges whatever is left of the budget: 20000 - 4 = 19996. The refill then makes the next
  // HALT step cost a full 20000.
  EXPECT_EQ(cpu.step(), 19996) << "the rest of the period";
  EXPECT_EQ(cpu.PC, 1u) << "PC stays on the HALT opcode";
  EXPECT_EQ(cpu.halted, 1u);
  const uint32_t r = cpu.R;
  EXPECT_EQ(cpu.step(), 20000);
  EXPECT_EQ(cpu.R, r + 1) << "each re-execution is a refresh fetch";

  cpu.IM = 1;
  cpu.IFF1 = 1;
  cpu.request = 0xFF;
  cpu.request_once = true;
  // The halted step still uses its 20000 cycles before the request is taken, and IM 1 entry adds
  // 11. Although PC rested on the HALT at 1, the pushed address is 2; otherwise the handler would
  // return into the HALT.
  EXPECT_EQ(cpu.step(), 20000 + 11);
  EXPECT_EQ(cpu.PC, 0x38u);
  EXPECT_EQ(cpu.halted, 0u);
  EXPECT_EQ(cpu.mem[0xEFFE] | (cpu.mem[0xEFFF] << 8), 2) << "returns past the HALT";
}

TEST_F(Z80, BudgetRefillsWhenItRunsOut) {
  cpu.load(0, {0x3E, 0x01, 0x00});
  cpu.cycle_budget = 5;
  EXPECT_EQ(cpu.step(), 7);
  // The overshoot is carried into the next period instead of being dropped: 5 - 7 = -2, so the
  // refill gives 19998.
  EXPECT_EQ(cpu.cycle_budget, 5 - 7 + 20000);
  cpu.cycle_budget = 4;
  EXPECT_EQ(cpu.step(), 4);
  EXPECT_EQ(cpu.cycle_budget, 20000) << "a budget of exactly 0 refills too";
}

// EI and the instruction it runs ahead are one step: one charge to the budget, one refill.
TEST_F(Z80, EiAndTheNextInstructionShareTheBudget) {
  struct Case {
    const char* name;
    uint8_t next;
    int32_t budget;
    int cycles;
    int32_t budget_after;
  } cases[] = {
      {"NOP across the end of the budget", 0x00, 6, 8, 6 - 8 + 20000},
      {"NOP within it", 0x00, 100, 8, 92},
      {"HALT takes the rest", 0x76, 100, 100, 20000},
  };
  for (const Case& c : cases) {
    Z80TestBus t;
    t.reset();
    t.load(0, {0xFB, c.next});
    t.cycle_budget = c.budget;
    // EI costs 4 of the shared budget, so a following HALT gets the other 96 of 100, for a total
    // of 100. With NOP the sum is 8, and a budget of 6 ends at -2 before its single refill.
    EXPECT_EQ(t.step(), c.cycles) << c.name;
    EXPECT_EQ(t.cycle_budget, c.budget_after) << c.name;
    // HALT leaves PC on its own opcode at 1, while NOP moves it on to 2.
    EXPECT_EQ(t.PC, c.next == 0x76 ? 1u : 2u) << c.name;
  }
}

// EI; NOP with a request waiting: the request is taken after the NOP, within the same step.
TEST_F(Z80, InterruptEntryAfterEi) {
  struct Case {
    const char* name;
    uint32_t im;
    int vector;
    uint32_t pc;
    int cycles;
  };
  // IM 2 and non-maskable entry add no cycles in this core, whereas IM 1 and the RST of IM 0 add
  // 11. For IM 2, I = 0x30 and vector 0x42 form the address 0x3042, where the bytes 21 43 give
  // 0x4321.
  const Case cases[] = {
      {"IM 0 runs the vector byte (RST 28h)", 0, 0xEF, 0x0028, 4 + 4 + 11},
      {"IM 1", 1, 0x00, 0x0038, 4 + 4 + 11},
      {"IM 2 reads the table at I:vector", 2, 0x42, 0x4321, 4 + 4},
      {"non-maskable", 1, z80cpu::kNmiRequest, 0x0066, 4 + 4},
  };
  for (const auto& c : cases) {
    Z80TestBus t;
    t.reset();
    t.load(0, {0xFB, 0x00, 0x00});
    t.load(0x3042, {0x21, 0x43});
    t.I = 0x30;
    t.IM = c.im;
    // Starting from 0 shows that the 1 expected afterwards was set by EI and survived the entry,
    // which clears IFF1 alone.
    t.IFF2 = 0;
    t.request = c.vector;
    t.request_once = true;
    EXPECT_EQ(t.step(), c.cycles) << c.name;
    EXPECT_EQ(t.PC, c.pc) << c.name;
    EXPECT_EQ(t.polls, 1) << c.name << ": one poll, after the NOP";
    EXPECT_EQ(t.IFF1, 0u) << c.name;
    EXPECT_EQ(t.IFF2, 1u) << c.name << ": entry leaves IFF2 alone";
    EXPECT_EQ(t.SP, 0xEFFEu) << c.name;
    EXPECT_EQ(t.mem[0xEFFE] | (t.mem[0xEFFF] << 8), 2) << c.name << ": pushed PC";
  }
}

TEST_F(Z80, EiWithInterruptsAlreadyOnDoesNotRunAhead) {
  cpu.load(0, {0xFB, 0x00});
  // With IFF1 already set, EI is an ordinary 4-cycle step that stops before the NOP. It still sets
  // IFF2, which is why that flag starts at 0.
  cpu.IFF1 = 1;
  cpu.IFF2 = 0;
  EXPECT_EQ(cpu.step(), 4);
  EXPECT_EQ(cpu.PC, 1u);
  EXPECT_EQ(cpu.IFF2, 1u);
}

TEST_F(Z80, MaskedRequestIsNotRemembered) {
  cpu.load(0, {0x00, 0x00, 0xFB, 0x00, 0x00});
  cpu.IM = 1;
  cpu.request = 0x00;
  cpu.request_once = true;
  cpu.step();
  EXPECT_EQ(cpu.PC, 1u) << "IFF1 clear: ignored";
  cpu.step();
  cpu.step();  // EI; NOP, with nothing requested any more
  // Three steps cover four instructions, because EI takes its follower along: PC goes 1, 2, 4. A
  // remembered request would have ended at 0x38 with IFF1 clear.
  EXPECT_EQ(cpu.PC, 4u);
  EXPECT_EQ(cpu.IFF1, 1u);
}

TEST_F(Z80, NmiIsTakenWithInterruptsOff) {
  cpu.load(0, {0x00});
  cpu.IFF2 = 1;
  cpu.request = z80cpu::kNmiRequest;
  cpu.request_once = true;
  // Reset left IFF1 at 0, so a maskable request would be ignored here. The 4 cycles are those of
  // the NOP alone.
  EXPECT_EQ(cpu.step(), 4);
  EXPECT_EQ(cpu.PC, 0x66u);
  EXPECT_EQ(cpu.IFF2, 1u);
}

TEST_F(Z80, Im0TakesOperandsFromMemoryAtPc) {
  cpu.load(0, {0x00, 0x34, 0x12});
  cpu.IFF1 = 1;
  cpu.request = 0x01;  // LD BC,nn
  cpu.request_once = true;
  const uint32_t r = cpu.R;
  // The NOP runs first and leaves PC at 1. The supplied opcode 0x01 then takes its operand from
  // addresses 1 and 2, low byte first, so PC ends at 3.
  EXPECT_EQ(cpu.step(), 4 + 10);
  EXPECT_EQ(cpu.BC, 0x1234u);
  EXPECT_EQ(cpu.PC, 3u);
  EXPECT_EQ(cpu.R, r + 1) << "the vector byte is not a refresh fetch";
}

TEST_F(Z80, IgnoredPrefixEndsTheStep) {
  cpu.load(0, {0xDD, 0x00, 0xFD, 0x76});
  const uint32_t r = cpu.R;
  EXPECT_EQ(cpu.step(), 0);
  EXPECT_EQ(cpu.PC, 1u);
  // The byte after the prefix is fetched as well, so R rises by 2, but PC steps back to it and the
  // next step executes it in full.
  EXPECT_EQ(cpu.R, r + 2);
  EXPECT_EQ(cpu.step(), 4);
  EXPECT_EQ(cpu.PC, 2u);
  // The charge for an ignored prefix depends on what follows: 0 before the NOP above, 19 before
  // HALT. HALT itself has not run yet.
  EXPECT_EQ(cpu.step(), 19) << "before HALT";
  EXPECT_EQ(cpu.PC, 3u);
  EXPECT_EQ(cpu.halted, 0u);

  // An interrupt can come between the prefix and its byte.
  cpu.PC = 0;
  cpu.IFF1 = 1;
  cpu.IM = 1;
  cpu.request = 0;
  cpu.request_once = true;
  cpu.step();
  EXPECT_EQ(cpu.PC, 0x38u);
  EXPECT_EQ(cpu.mem[cpu.SP], 1) << "returns to the byte after the prefix";
}

TEST_F(Z80, PatchHookSeesAndChangesTheRegisters) {
  cpu.load(0, {0xED, 0xFE});
  cpu.BC = 0x1111;
  cpu.HL_ = 0x2222;
  // The hook runs with PC already past the two opcode bytes. Whatever it writes to the block
  // becomes the core's state, so setting PC acts as a jump.
  cpu.on_patch = [](z80_register_block& r) {
    EXPECT_EQ(r.BC, 0x1111u);
    EXPECT_EQ(r.HL_, 0x2222u);
    EXPECT_EQ(r.PC, 2u);
    r.PC = 0x4000;
    r.DE = 0x5555;
  };
  EXPECT_EQ(cpu.step(), 0);
  EXPECT_EQ(cpu.patches, 1);
  EXPECT_EQ(cpu.PC, 0x4000u);
  EXPECT_EQ(cpu.DE, 0x5555u);
}

TEST_F(Z80, ReturnHooks) {
  cpu.load(0, {0xED, 0x4D, 0xED, 0x55});  // RETI; RETN (alias 55)
  // Two return addresses, low byte first: RETI pops 0x0002, where the RETN alias lies, and that
  // pops 0x5000.
  cpu.load(0xE000, {0x02, 0x00, 0x00, 0x50});
  cpu.SP = 0xE000;
  cpu.IFF1 = 0;
  cpu.IFF2 = 1;
  EXPECT_EQ(cpu.step(), 14);
  EXPECT_EQ(cpu.retis, 1);
  EXPECT_EQ(cpu.IFF1, 0u) << "RETI leaves IFF1";
  EXPECT_EQ(cpu.PC, 2u);
  EXPECT_EQ(cpu.step(), 14);
  EXPECT_EQ(cpu.retns, 1);
  EXPECT_EQ(cpu.retis, 1);
  EXPECT_EQ(cpu.IFF1, 1u) << "RETN copies IFF2";
  EXPECT_EQ(cpu.PC, 0x5000u);
}

// Which bus operation serves each access: boards may map opcode and stack traffic apart.
TEST_F(Z80, AccessKinds) {
  struct Case {
    const char* name;
    std::vector<uint8_t> code;
    const char* kinds;
  };
  // Operand bytes and the reads of POP and RET are served as opcode fetches, and pushes have a
  // kind of their own, while EX (SP),HL reaches the stack through ordinary data reads and writes.
  // An untaken JP does not read its operand at all.
  const Case cases[] = {
      {"PUSH BC", {0xC5}, "oss"},
      {"POP BC", {0xC1}, "ooo"},
      {"CALL nn", {0xCD, 0x00, 0x10}, "oooss"},
      {"RET", {0xC9}, "ooo"},
      {"RST 08h", {0xCF}, "oss"},
      {"EX (SP),HL", {0xE3}, "orrww"},
      {"LD A,(nn)", {0x3A, 0x00, 0x40}, "ooor"},
      {"LD (IX+d),n", {0xDD, 0x36, 0x01, 0x02}, "oooow"},
      {"INC (HL)", {0x34}, "orw"},
      {"RLC (IY+d)", {0xFD, 0xCB, 0x01, 0x06}, "oooorw"},
      {"untaken JP NZ,nn", {0xC2, 0x00, 0x10}, "o"},
      {"LDI", {0xED, 0xA0}, "oorw"},
  };
  for (const auto& c : cases) {
    Z80TestBus t;
    t.reset();
    for (size_t i = 0; i < c.code.size(); ++i) t.mem[i] = c.code[i];
    t.AF = 0x0040;  // Z set: NZ fails
    t.log_kinds = true;
    t.step();
    EXPECT_EQ(t.kinds, c.kinds) << c.name;
  }

  Z80TestBus t;
  t.reset();
  t.IFF1 = 1;
  t.IM = 2;
  t.request = 0x10;
  t.log_kinds = true;
  t.step();
  EXPECT_EQ(t.kinds, "ossrr") << "IM 2 entry reads its table as data";
}

TEST_F(Z80, RepeatingBlockInstructionsRunOneIterationPerStep) {
  cpu.load(0, {0xED, 0xB0});  // LDIR
  cpu.load(0x4000, {1, 2, 3});
  cpu.HL = 0x4000;
  cpu.DE = 0x5000;
  cpu.BC = 3;
  // Each iteration fetches both opcode bytes again, which makes 6 refresh counts for three
  // iterations. A repeating iteration costs 21 cycles and the last one 16.
  const uint32_t r = cpu.R;
  EXPECT_EQ(cpu.step(), 21);
  EXPECT_EQ(cpu.step(), 21);
  EXPECT_EQ(cpu.step(), 16);
  EXPECT_EQ(cpu.PC, 2u);
  EXPECT_EQ(cpu.R, r + 6);
  EXPECT_EQ(cpu.mem[0x5002], 3);

  cpu.PC = 0;
  cpu.BC = 0;
  // Source and destination must be the same address here: the copy covers all 64 KB, and an offset
  // would overwrite the LDIR while it is still repeating.
  cpu.HL = cpu.DE = 0;  // copies memory onto itself, program included
  int steps = 0;
  // The final 16-cycle iteration ends the loop but is counted too, as steps goes up before the
  // call. The limit of 70000 stops a copy that would never finish.
  do ++steps;
  while (cpu.step() == 21 && steps < 70000);
  EXPECT_EQ(steps, 65536) << "BC = 0 runs 65536 times";
}

TEST_F(Z80, AddressesWrapAt64K) {
  cpu.mem[0xFFFF] = 0x3C;  // INC A
  cpu.PC = 0xFFFF;
  cpu.step();
  EXPECT_EQ(cpu.PC, 0u);
  EXPECT_EQ(cpu.a(), 1);

  // PC has wrapped to 0, so the new code runs without setting it. IX + 2 = 0x10001 wraps to
  // 0x0001, which holds the opcode byte 0x34, and the increment makes it 0x35.
  cpu.load(0, {0xDD, 0x34, 0x02});  // INC (IX+2)
  cpu.IX = 0xFFFF;
  cpu.step();
  EXPECT_EQ(cpu.mem[0x0001], 0x35) << "(IX+d) wrapped onto the instruction byte";
}

TEST_F(Z80, VirtualAndDevirtualisedStepsAgree) {
  // LD HL,8000h; loop: INC BC; LD (HL),C; LD A,(HL); ADD A,B; DEC E; RL C; JP loop. It mixes
  // memory, arithmetic and jumps, so a difference between the two ways of stepping can show in
  // cycles, registers or memory.
  const std::initializer_list<uint8_t> program = {0x21, 0x00, 0x80, 0x03, 0x71, 0x7E, 0x80,
                                                  0x1D, 0xCB, 0x11, 0xC3, 0x03, 0x00};
  Z80TestBus other;
  cpu.load(0, program);
  other.load(0, program);
  other.reset();
  other.R = cpu.R;
  // ASSERT stops at the first step whose cycle counts differ and prints its index.
  for (int i = 0; i < 200; ++i) ASSERT_EQ(cpu.step_cpu(cpu), other.step()) << i;
  EXPECT_EQ(cpu.AF, other.AF);
  EXPECT_EQ(cpu.BC, other.BC);
  EXPECT_EQ(cpu.DE, other.DE);
  EXPECT_EQ(cpu.mem, other.mem);
}

// Bits 5 and 3 of F: cleared by every flag-setting instruction, passed through by those that
// leave F partly alone, taken from the result by DAA only.
TEST_F(Z80, UndocumentedFlagBits) {
  struct Case {
    const char* name;
    std::vector<uint8_t> code;
    uint8_t a, f;
    uint8_t want_f;
  };
  // Bits 5 and 3 together are 0x28. CCF turns 0x29 into 0x38: the old carry moves to H (0x10),
  // carry clears and 0x28 stays. DAA leaves A at 0x28, copies those bits and adds 0x04 for even
  // parity, giving 0x2C.
  const Case cases[] = {
      {"ADD A,n clears them", {0xC6, 0x28}, 0x00, 0x28, 0x00},
      {"CP n clears them", {0xFE, 0x00}, 0x28, 0x00, 0x02},
      {"INC A clears them", {0x3C}, 0x27, 0x29, 0x01},
      {"ADD HL,BC clears them", {0x09}, 0x00, 0x28, 0x00},
      {"BIT 5,A clears them", {0xCB, 0x6F}, 0x28, 0x00, 0x10},
      {"SCF passes them", {0x37}, 0x00, 0x28, 0x29},
      {"CCF passes them", {0x3F}, 0x00, 0x29, 0x38},
      {"CPL passes them", {0x2F}, 0x00, 0x28, 0x3A},
      {"RLCA passes them", {0x07}, 0x80, 0xE8, 0xE9},
      {"LDI passes them", {0xED, 0xA0}, 0x00, 0x28, 0x2C},
      {"DAA takes them from A", {0x27}, 0x28, 0x00, 0x2C},
  };
  for (const auto& c : cases) {
    Z80TestBus t;
    t.reset();
    for (size_t i = 0; i < c.code.size(); ++i) t.mem[i] = c.code[i];
    t.AF = (uint32_t{c.a} << 8) | c.f;
    // These values make ADD HL,BC produce 0x0828, whose high byte has bit 3 set, so the cleared
    // flag is a real check. They also leave BC nonzero after LDI, which accounts for its 0x04.
    t.BC = 0x0028;
    t.HL = 0x0800;
    t.step();
    EXPECT_EQ(t.f(), c.want_f) << c.name;
  }
}

TEST(Z80Snapshot, RoundTripMakesTheSameMachine) {
  Z80TestBus cpu, other;
  // LD HL,8000h; loop: INC BC; LD (HL),C; LD A,(HL); ADD A,B; EXX; DEC E; JP loop
  for (Z80TestBus* b : {&cpu, &other}) {
    b->load(0, {0x21, 0x00, 0x80, 0x03, 0x71, 0x7E, 0x80, 0xD9, 0x1D, 0xC3, 0x03, 0x00});
    b->reset();
  }
  // One LD HL and 1000 loop steps make 142 passes of seven instructions plus six more. EXX has
  // then run 143 times, an odd number, so the register sets are swapped when the state is saved.
  for (int i = 0; i < 1001; ++i) cpu.step();
  cpu.IM = 2;
  cpu.I = 0x12;
  // The target is made to differ first, so that fields which loading fails to restore can show up.
  other.AF_ = 0xBEEF;
  other.IFF1 = 1;
  expect_state_round_trip(
      cpu, other, [](Z80TestBus& b) { return b.step(); }, 200);
  EXPECT_EQ(other.BC_, cpu.BC_);
  EXPECT_EQ(other.r_visible(), cpu.r_visible());
}

// A foreign record's cycle counts are brought into the range the step keeps them in, so that the
// budget is refilled to a positive count and never overflows.
TEST(Z80Snapshot, CycleCountsOfAForeignRecordAreBounded) {
  struct Case {
    const char* name;
    int32_t period, budget;
  };
  const Case cases[] = {
      {"zero period", 0, 0},
      {"negative period", -20000, 5},
      {"lowest budget", 20000, INT32_MIN},
      {"both at the extremes", INT32_MIN, INT32_MIN + 4},
      {"budget above the period", 100, INT32_MAX},
  };
  for (const Case& c : cases) {
    Z80TestBus cpu;
    cpu.reset();
    // The fields are set directly, after reset, because reset would put both back to 20000.
    cpu.cycle_period = c.period;
    cpu.cycle_budget = c.budget;
    SnapshotWriter out;
    cpu.save_state(out);
    Z80TestBus back;
    SnapshotReader in(out.data().data(), out.size());
    back.load_state(in);
    for (int i = 0; i < 3; ++i) {
      // Several steps are run so that the refill is exercised too. A zero period would add nothing
      // to an exhausted budget, and one refill of 20000 could not lift INT32_MIN above zero.
      EXPECT_GT(back.step(), 0) << c.name;
      EXPECT_GT(back.cycle_budget, 0) << c.name;
      EXPECT_LE(back.cycle_budget, back.cycle_period) << c.name;
    }
  }
}

}  // namespace
