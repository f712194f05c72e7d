// The 68000-family core: object, exceptions, dispatch table, addressing and the 68010/68020
// forms that the 68000 vectors cannot reach.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <thread>

#include "cpu/m68000/mc68000_impl.h"
#include "cpu_state_round_trip.h"
#include "m68000_test_bus.h"

namespace {

using testing_support::M68000TestBus;
using Bus = M68000TestBus;
// Every core type builds its table from the same rows; the plain core's is compiled once, in
// the core.
using TableBus = mc68000;

// Runs short instruction sequences on the 68000-family core and checks registers, stack frames,
// memory, bus accesses and returned cycles. A test picks a CPU type (1, 2, 4 or 8), presets fields
// directly and calls step, which runs the given opcode words from 0x1000 and returns the cycle
// count. Exceptions are recognised by the PC they end at: vector n has its handler at kHandlers +
// 16 * n. The dispatch tests look at the opcode table itself instead, and the snapshot tests save
// one core and load it into another.
constexpr uint32_t kHandlers = Bus::kHandlers;

// The first reset replaces the type chosen before it with 8, while a type set after that reset
// survives the next one.
TEST(M68000Core, ResetSelectsThe68020OnceAndKeepsLaterTypes) {
  Bus c;
  c.set_cpu_type(1);
  c.poke32(0, 0x1234);
  c.poke32(4, 0x2000);
  c.reset();
  EXPECT_EQ(c.cpu_type, 8);
  EXPECT_EQ(c.A[7], 0x1234u);
  EXPECT_EQ(c.PC, 0x2000u);
  // The high byte after reset means supervisor state, interrupt mask 7, trace off and the
  // interrupt stack selected.
  EXPECT_EQ(c.get_sr() & 0xFF00, 0x2700u);
  c.set_cpu_type(2);
  c.reset();
  EXPECT_EQ(c.cpu_type, 2);
  // 3 is not kept as a type: the core falls to 1 and does not stay at the 2 set before.
  c.set_cpu_type(3);
  EXPECT_EQ(c.cpu_type, 1);
}

// Writing all ones shows which status bits exist. Type 1 keeps 0xA71F: T1, S, the three mask bits
// and five condition codes. Type 8 also keeps T0 and M, hence 0xF71F.
TEST(M68000Core, StatusRegisterMaskAndStackSwitch) {
  Bus c1(1);
  c1.set_sr(0xFFFF);
  EXPECT_EQ(c1.get_sr(), 0xA71Fu);
  Bus c(8);
  c.set_sr(0xFFFF);
  EXPECT_EQ(c.get_sr(), 0xF71Fu);

  Bus s(8);
  s.A[7] = 0x5000;
  s.stack_bank[mc68000::kUSP] = 0x6000;
  s.stack_bank[mc68000::kMSP] = 0x7000;
  // Clearing S must save the live A7 in the slot of the stack being left, here ISP, before A7
  // takes the USP slot. Setting S and M together with 0x3000 then selects MSP, whose slot was not
  // disturbed in between.
  s.set_sr(0x0000);
  EXPECT_EQ(s.stack_bank[mc68000::kISP], 0x5000u);
  EXPECT_EQ(s.A[7], 0x6000u);
  s.set_sr(0x3000);
  EXPECT_EQ(s.stack_bank[mc68000::kUSP], 0x6000u);
  EXPECT_EQ(s.A[7], 0x7000u);

  // Flags are kept in a lazy form: not_z is zero when Z is set, and N has its own set pattern.
  // get_sr has to fold them into bits 3 and 2, giving 0xC.
  Bus f(8);
  f.not_z = 0;
  f.N = m68k::kNSet;
  EXPECT_EQ(f.get_sr() & 0xC, 0xCu);
}

TEST(M68000Core, StoppedCoreIdles) {
  Bus c(8);
  EXPECT_EQ(c.step({0x4E72, 0x2700}), 0);
  EXPECT_TRUE(c.stopped);
  EXPECT_EQ(c.interrupt_mask, 7u);
  const uint32_t pc = c.PC, d0 = c.D[0];
  // A stopped core still returns 12 cycles per call, so time goes on for the caller while PC and
  // registers stand still.
  EXPECT_EQ(c.execute(), 12);
  EXPECT_EQ(c.PC, pc);
  EXPECT_EQ(c.D[0], d0);
  // An interrupt wakes it; the frame resumes after STOP's operand.
  EXPECT_FALSE(c.request_interrupt(7, 64));
  EXPECT_FALSE(c.stopped);
  EXPECT_EQ(c.PC, kHandlers + 16 * 64);
  EXPECT_EQ(c.peek32(c.A[7] + 2), 0x1004u);
  // Its entry cycles are charged to the next instruction.
  c.poke16(c.PC, 0x4E71);
  // The NOP's own 4 cycles plus the 4 carried over from the interrupt entry.
  EXPECT_EQ(c.execute(), 4 + 4);
}

// Memory is big-endian, so the word 0x12AB has 0xAB at the odd address. A byte immediate still
// takes a whole word from the instruction stream, which keeps PC even.
TEST(M68000Core, FetchImm8ReadsTheOddByte) {
  Bus c(8);
  c.load(0x1000, {0x12AB});
  EXPECT_EQ(c.fetch_imm8(), 0xABu);
  EXPECT_EQ(c.PC, 0x1002u);
}

// The type 1 frame is 6 bytes, SR then PC. Type 8 adds a word with the frame format and vector
// offset: format 0 and 4 * 4 = 0x0010 for vector 4. An illegal instruction stacks its own address,
// 0x1000, not the next one.
TEST(M68000Exceptions, IllegalFramePerType) {
  for (int type : {1, 8}) {
    Bus c(type);
    c.user_mode(0x8000);
    // Must be read after user_mode, since only then does the bank hold the supervisor stack that
    // the exception will push on.
    const uint32_t isp = c.stack_bank[mc68000::kISP];
    const int cycles = c.step({0x4AFC});
    const uint32_t frame = type == 1 ? 6 : 8;
    EXPECT_EQ(c.S, 1u);
    EXPECT_EQ(c.stack_bank[mc68000::kUSP], 0x8000u);
    EXPECT_EQ(c.A[7], isp - frame) << type;
    EXPECT_EQ(c.peek16(isp - frame), 0x0000u);
    EXPECT_EQ(c.peek32(isp - frame + 2), 0x1000u);
    if (type == 8) {
      EXPECT_EQ(c.peek16(isp - 2), 0x0010u);
    }
    EXPECT_EQ(c.PC, kHandlers + 16 * 4);
    EXPECT_EQ(cycles, 34);
  }
}

// TRAP #3 uses vector 32 + 3 = 35. Its stacked PC is 0x1002, past the opcode, so a return does not
// run the trap again.
TEST(M68000Exceptions, TrapStacksTheNextAddress) {
  Bus c(1);
  c.step({0x4E43});
  EXPECT_EQ(c.PC, kHandlers + 16 * 35);
  EXPECT_EQ(c.peek32(c.A[7] + 2), 0x1002u);
}

// request_interrupt returns true while the request is refused and false once it is taken. A level
// must be above the mask: 3 is refused at mask 3 and taken at mask 2. Level 7 gets through even at
// mask 7, and level 0 is refused.
TEST(M68000Exceptions, InterruptAcceptance) {
  Bus c(8);
  c.interrupt_mask = 3;
  const uint32_t sp = c.A[7];
  EXPECT_TRUE(c.request_interrupt(3, 27));
  EXPECT_EQ(c.A[7], sp);
  c.interrupt_mask = 2;
  EXPECT_FALSE(c.request_interrupt(3, 27));
  // The stacked SR must hold the mask from before the interrupt, 2, so that a return restores it,
  // while the live mask rises to the accepted level.
  EXPECT_EQ((c.peek16(c.A[7]) >> 8) & 7, 2u);
  EXPECT_EQ(c.interrupt_mask, 3u);
  c.interrupt_mask = 7;
  EXPECT_FALSE(c.request_interrupt(7, 31));
  EXPECT_TRUE(c.request_interrupt(0, 31));
  // A mask lowered by MOVE to SR takes nothing by itself.
  Bus d(8);
  d.step({0x46FC, 0x2000});
  EXPECT_EQ(d.PC, 0x1004u);
}

TEST(M68000Dispatch, RowsByMask) {
  const auto rows = m68k::opcode_rows<TableBus>();
  // The counts in the map below add up to this total, so adding or removing a row changes both.
  EXPECT_EQ(rows.size(), 1962u);
  std::map<uint16_t, int> by_mask;
  for (const auto& r : rows) ++by_mask[r.mask];
  // Zero bits in a mask are opcode bits the row leaves free. 0xF1F8 frees two register fields, so
  // one such row covers 64 opcodes, while 0xFFFF describes a single one.
  const std::map<uint16_t, int> want = {{0xF000, 2},   {0xF100, 1},   {0xF180, 1}, {0xF1C0, 2},
                                        {0xFF00, 16},  {0xF1F8, 533}, {0xFFF0, 2}, {0xF1FF, 343},
                                        {0xFFF8, 592}, {0xFFFF, 470}};
  EXPECT_EQ(by_mask, want);
}

TEST(M68000Dispatch, IllegalAndSpecialEntries) {
  const auto& t = m68k::dispatch_table<TableBus>();
  const auto illegal = &m68k::op_illegal<TableBus>;
  int count = 0;
  for (auto h : t) count += h == illegal;
  // Line A and line F opcodes have handlers of their own and are not part of this count.
  EXPECT_EQ(count, 9925);
  // Comparing handler addresses checks the exact template instance. For branches, displacement
  // byte 0x00 selects the 16-bit form and 0xFF the 32-bit form, while 0x01 and 0xFE stay 8-bit.
  // Byte steps on A7 need separate instances because they move it by 2.
  struct Case {
    uint16_t op;
    int32_t (*want)(TableBus&, uint32_t);
  } cases[] = {
      {0x4AFC, illegal},
      {0x4E7C, illegal},
      {0x1048, illegal},
      {0x7100, illegal},
      {0xA000, &m68k::op_line_a<TableBus>},
      {0xAFFF, &m68k::op_line_a<TableBus>},
      {0x6000, &m68k::op_bcc<TableBus, 0, 16>},
      {0x60FF, &m68k::op_bcc<TableBus, 0, 32>},
      {0x6001, &m68k::op_bcc<TableBus, 0, 8>},
      {0x60FE, &m68k::op_bcc<TableBus, 0, 8>},
      {0x1EDF, &m68k::op_move<TableBus, 1, m68k::PI7, m68k::PI7>},
      {0xCF0F, &m68k::op_bcd<TableBus, true, true, true, true>},
      {0xF000, &m68k::op_coprocessor<TableBus>},
      {0xF200, &m68k::op_coprocessor<TableBus>},
      {0xF100, &m68k::op_line_f<TableBus>},
      {0xF140, &m68k::op_line_f<TableBus>},
      {0x7000, &m68k::op_moveq<TableBus>},
      {0x70FF, &m68k::op_moveq<TableBus>},
      {0x7E00, &m68k::op_moveq<TableBus>},
  };
  for (const auto& k : cases) EXPECT_EQ(t[k.op], k.want) << std::hex << k.op;
}

// Each thread has its own core and writes only its own element of results, so the threads need no
// lock. The values are read after the joins.
TEST(M68000Dispatch, CoresOnSeveralThreads) {
  std::vector<std::thread> threads;
  std::vector<uint32_t> results(4);
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([i, &results] {
      auto c = std::make_unique<Bus>(8);
      c->D[0] = static_cast<uint32_t>(i);
      c->step({0x5280});  // addq.l #1,d0
      results[i] = c->D[0];
    });
  for (auto& t : threads) t.join();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(results[i], static_cast<uint32_t>(i + 1));
}

TEST(M68000Addressing, IndexedFormats) {
  // Extension 0x2200 is a brief format with index D2.W scaled by 2: 0x1000 + 3 * 2 = 0x1006, or
  // 0x1003 when type 1 ignores the scale. In the last row the base displacement gives 0x1000 +
  // 0x2000 = 0x3000, the pointer there is 0x5555, and only then are the index 3 and the outer
  // displacement 0x10 added.
  struct Case {
    const char* name;
    int type;
    std::vector<uint16_t> words;  // lea ...,a1
    uint32_t want;
  } cases[] = {
      {"scaled brief on 68020", 8, {0x43F0, 0x2200}, 0x1006},
      {"scale ignored on 68000", 1, {0x43F0, 0x2200}, 0x1003},
      {"full, base and index suppressed, long bd", 8, {0x43F0, 0x01F0, 0x0002, 0x0000}, 0x20000},
      {"full, memory indirect pre-indexed", 8, {0x43F0, 0x01F1, 0x0000, 0x3000}, 0x5555},
      {"full, word bd, post-indexed, word od",
       8,
       {0x43F0, 0x2126, 0x2000, 0x0010},
       0x5555 + 3 + 0x10},
  };
  for (const auto& k : cases) {
    Bus c(k.type);
    c.A[0] = 0x1000;
    c.D[2] = 3;
    c.poke32(0x3000, 0x5555);
    c.step(k.words);
    EXPECT_EQ(c.A[1], k.want) << k.name;
  }
}

TEST(M68000Addressing, StepsAndPcRelative) {
  Bus c(8);
  c.A[7] = 0x2000;
  // A byte step on A7 moves it by 2 to keep the stack even; the same step on A0 below moves by 1.
  c.step({0x101F});  // move.b (a7)+,d0
  EXPECT_EQ(c.A[7], 0x2002u);
  c.A[0] = 0x2000;
  c.step({0x1018});  // move.b (a0)+,d0
  EXPECT_EQ(c.A[0], 0x2001u);
  // The PC base is the address of the extension word, 0x1002, not that of the opcode.
  c.step({0x41FA, 0x0000});  // lea (0,pc),a0
  EXPECT_EQ(c.A[0], 0x1002u);
  c.logging = true;
  c.A[1] = 0x2001;
  // The odd address must reach the bus unchanged, as no address error is raised. The data read is
  // the last access logged, and function code 5 is supervisor data.
  c.step({0x3011 | 0x0200});  // move.w (a1),d1
  ASSERT_FALSE(c.accesses.empty());
  EXPECT_EQ(c.accesses.back().address, 0x2001u);
  EXPECT_EQ(c.accesses.back().fc, 5u);
}

TEST(M68000Flow, BranchesAndLoops) {
  // The z column is stored in not_z, so 1 means that Z is clear. Branch targets count from 0x1002,
  // the address after the opcode: 0x1002 + 0x10 = 0x1012. DBF counts in the low word only, so
  // 0x12340000 becomes 0x1234FFFF and the loop ends.
  struct Case {
    const char* name;
    std::vector<uint16_t> words;
    uint32_t d0_before, z;
    uint32_t pc, d0, cycles;
  } cases[] = {
      {"dbf, counter 0", {0x51C8, 0x0010}, 0x12340000, 1, 0x1004, 0x1234FFFF, 14},
      {"dbf, counter 1", {0x51C8, 0x0010}, 0x12340001, 1, 0x1012, 0x12340000, 10},
      {"beq.b not taken", {0x6710}, 0, 1, 0x1002, 0, 8},
      {"beq.w not taken", {0x6700, 0x0010}, 0, 1, 0x1004, 0, 12},
      {"bne.w taken", {0x6600, 0x0010}, 0, 1, 0x1012, 0, 10},
      {"bra.b to itself", {0x60FE}, 0, 0, 0x1000, 0, 10},
      {"bra.l", {0x60FF, 0x0000, 0x0100}, 0, 0, 0x1102, 0, 6},
      {"trapeq.w false", {0x57FA, 0x1234}, 0, 1, 0x1004, 0, 6},
      {"coprocessor no-op", {0xF200}, 0, 0, 0x1002, 0, 0},
  };
  for (const auto& k : cases) {
    Bus c(8);
    c.D[0] = k.d0_before;
    c.not_z = k.z;
    const int cycles = c.step(k.words);
    EXPECT_EQ(c.PC, k.pc) << k.name;
    EXPECT_EQ(c.D[0], k.d0) << k.name;
    EXPECT_EQ(cycles, static_cast<int>(k.cycles)) << k.name;
  }
}

TEST(M68000Flow, CallsReturnsAndTraps) {
  Bus c(8);
  c.step({0x6100, 0x0100});  // bsr.w
  EXPECT_EQ(c.peek32(c.A[7]), 0x1004u);

  Bus t(8);
  t.not_z = 0;
  t.step({0x57FA, 0x1234});  // trapeq.w, taken
  EXPECT_EQ(t.PC, kHandlers + 16 * 7);
  // The operand word is skipped before the trap is taken, so the stacked address is 0x1004.
  EXPECT_EQ(t.peek32(t.A[7] + 2), 0x1004u);

  Bus r(8);  // rte with a non-zero format reads the vector-14 slot
  r.A[7] = 0x8000;
  r.poke16(0x8000, 0x2000);
  r.poke32(0x8002, 0x3000);
  r.poke16(0x8006, 0x2018);
  r.step({0x4E73});
  EXPECT_EQ(r.PC, kHandlers + 16 * 14);
  // The 8-byte frame is popped and no new one is pushed. The stacked PC, 0x3000, is not where
  // execution goes on.
  EXPECT_EQ(r.A[7], 0x8008u);

  Bus d(8);  // rtd
  d.A[7] = 0x8000;
  d.poke32(0x8000, 0x3000);
  EXPECT_EQ(d.step({0x4E74, 0x0010}), 16);
  EXPECT_EQ(d.PC, 0x3000u);
  // RTD pops the 4-byte return address and then adds its displacement: 0x8000 + 4 + 0x10.
  EXPECT_EQ(d.A[7], 0x8014u);

  Bus b(8);
  // BKPT is charged 11 cycles of its own and then the 34 of the illegal instruction entry.
  EXPECT_EQ(b.step({0x4848}), 11 + 34);
  EXPECT_EQ(b.PC, kHandlers + 16 * 4);

  Bus lf(1);
  lf.step({0xF200});
  EXPECT_EQ(lf.PC, kHandlers + 16 * 11);
}

// Forms the 68000 lacks run ILLEGAL there and work on the 68020.
TEST(M68000Gates, TypeGatedForms) {
  struct Case {
    const char* name;
    std::vector<uint16_t> words;
    int min_type;  // 2: 68010 and later, 4: 68EC020 and later
  } cases[] = {
      {"extb.l", {0x49C0}, 4},         {"link.l", {0x4808, 0x0000, 0x0010}, 4},
      {"tst.l a0", {0x4A88}, 4},       {"cmpi.w #,(d16,pc)", {0x0C7A, 0x0001, 0x0002}, 4},
      {"chk.l d1,d0", {0x4101}, 4},    {"move ccr,d0", {0x42C0}, 2},
      {"rtd", {0x4E74, 0x0000}, 2},    {"pack", {0x8340, 0x0000}, 4},
      {"mulu.l", {0x4C00, 0x1000}, 4}, {"bra.l", {0x60FF, 0x0000, 0x0010}, 4},
  };
  for (const auto& k : cases)
    for (int type : {1, 2, 4, 8}) {
      Bus c(type);
      // RTD needs a valid return address here: on the types that have it, PC must end somewhere
      // other than the illegal handler.
      c.A[7] = 0x9000;
      c.poke32(0x9000, 0x1100);
      c.step(k.words);
      const bool illegal = c.PC == kHandlers + 16 * 4;
      // Works because the type numbers rise with the capability of the processor.
      EXPECT_EQ(illegal, type < k.min_type) << k.name << " type " << type;
    }
}

TEST(M68000Control, PrivilegeAndControlRegisters) {
  Bus m1(1);
  m1.user_mode();
  m1.step({0x40C0});  // move sr,d0 is unprivileged on the 68000
  EXPECT_EQ(m1.D[0] & 0xFFFF, 0x0000u);
  EXPECT_EQ(m1.PC, 0x1002u);

  Bus m8(8);
  m8.user_mode();
  const uint32_t usp = m8.A[7];
  m8.step({0x40E7});  // move sr,-(a7)
  EXPECT_EQ(m8.PC, kHandlers + 16 * 8);
  // The privilege check has to come before the predecrement. Otherwise the user stack pointer
  // would return from the exception already moved.
  EXPECT_EQ(m8.stack_bank[mc68000::kUSP], usp);

  Bus ccr(2);
  ccr.D[1] = 0xFFFFFFFF;
  ccr.set_ccr(0x15);
  ccr.step({0x42C1});
  // MOVE from CCR writes a full word with a zero upper byte and keeps the register's high half.
  EXPECT_EQ(ccr.D[1], 0xFFFF0015u);

  Bus u(8);
  u.A[0] = 0x1234;
  const uint32_t a7 = u.A[7];
  u.step({0x4E60});  // move a0,usp
  EXPECT_EQ(u.stack_bank[mc68000::kUSP], 0x1234u);
  // In supervisor state the move changes only the banked USP; the active A7 must stay as it was.
  EXPECT_EQ(u.A[7], a7);

  // In the extension word, bit 15 selects an address register, the next three bits its number, and
  // the low 12 bits the control register. Opcode 0x4E7B writes the control register and 0x4E7A
  // reads it.
  struct Movec {
    const char* name;
    int type;
    uint16_t op, ext;
    uint32_t d0, a0;
    bool illegal;
  } movec[] = {
      {"a0 to vbr", 8, 0x4E7B, 0x8801, 0, 0x12345678, false},
      {"d0 to sfc keeps 3 bits", 8, 0x4E7B, 0x0000, 0xFF, 0, false},
      {"d0 to isp", 8, 0x4E7B, 0x0804, 0x8000, 0, false},
      {"caar on the 68010", 2, 0x4E7B, 0x0802, 0, 0, true},
      {"cacr on the 68010", 2, 0x4E7A, 0x0002, 0, 0, true},
      {"unassigned code", 8, 0x4E7A, 0x0003, 0, 0, true},
  };
  for (const auto& k : movec) {
    Bus c(k.type);
    c.D[0] = k.d0;
    c.A[0] = k.a0;
    const int cycles = c.step({k.op, k.ext});
    EXPECT_EQ(c.PC == kHandlers + 16 * 4, k.illegal) << k.name;
    if (k.illegal) {
      // A refused MOVEC still pays for its own time, 10 cycles for a write or 12 for a read, on
      // top of the 34 for the exception.
      EXPECT_EQ(cycles, (k.op & 1 ? 10 : 12) + 34) << k.name;
      // The frame holds the MOVEC's own address, though its extension word has been read.
      EXPECT_EQ(c.peek32(c.A[7] + 2), 0x1000u) << k.name;
    }
  }
  // The table above only tells whether a trap occurred; the values that reach the registers are
  // checked here.
  Bus v(8);
  v.A[0] = 0x12345678;
  v.D[0] = 0xFF;
  v.step({0x4E7B, 0x8801});
  EXPECT_EQ(v.VBR, 0x12345678u);
  v.step({0x4E7B, 0x0000});
  EXPECT_EQ(v.SFC, 7u);
  v.D[0] = 0x8000;
  v.step({0x4E7B, 0x0804});
  EXPECT_EQ(v.stack_bank[mc68000::kISP], 0x8000u);
}

TEST(M68000Control, MovesUsesTheFunctionCodeRegisters) {
  Bus c(8);
  c.DFC = 5;
  c.SFC = 1;
  c.A[0] = 0x3000;
  c.D[0] = 0xCAFEF00D;
  c.logging = true;
  c.step({0x0E90, 0x0800});  // moves.l d0,(a0)
  ASSERT_FALSE(c.accesses.empty());
  // Bit 11 of the extension word makes this a store, so the access must carry DFC, 5, and not SFC.
  EXPECT_EQ(c.accesses.back(), (Bus::Access{'S', 4, 0x3000, 0xCAFEF00D, 5}));
  c.poke8(0x3000, 0x80);
  c.D[1] = 0x11111111;
  c.step({0x0E10, 0x1000});  // moves.b (a0),d1
  // A byte loaded into a data register replaces only the low byte, while one loaded into an
  // address register is sign-extended to 32 bits.
  EXPECT_EQ(c.D[1], 0x11111180u);
  c.step({0x0E10, 0x9000});  // moves.b (a0),a1
  EXPECT_EQ(c.A[1], 0xFFFFFF80u);
  Bus user(2);
  user.user_mode();
  user.step({0x0E10, 0x1000});
  EXPECT_EQ(user.PC, kHandlers + 16 * 8);
}

TEST(M68000Compare, Chk2AndCmp2CompareUnsigned) {
  // Extension bit 11 turns CMP2 into CHK2, which traps through vector 6 when out of bounds. In the
  // last row the lower bound 0x8000 extends to 0xFFFF8000; compared unsigned, 0x2000 lies below it
  // and traps, though a signed comparison would accept it.
  struct Case {
    const char* name;
    uint16_t op, ext;
    uint32_t lo, hi;  // bounds as stored (byte or word)
    uint32_t d0, a1;
    bool z, c, trap;
  } cases[] = {
      {"cmp2.b at upper bound", 0x00D0, 0x0000, 0x10, 0x20, 0xFFFFFF20, 0, true, false, false},
      {"cmp2.b above", 0x00D0, 0x0000, 0x10, 0x20, 0x21, 0, false, true, false},
      {"chk2.b above traps", 0x00D0, 0x0800, 0x10, 0x20, 0x21, 0, false, true, true},
      {"chk2.w address register in range", 0x02D0, 0x9800, 0x1000, 0x7FFF, 0, 0x2000, false, false,
       false},
      {"chk2.w sign-extended bounds", 0x02D0, 0x9800, 0x8000, 0x7FFF, 0, 0x2000, false, true, true},
  };
  for (const auto& k : cases) {
    Bus c(8);
    c.A[0] = 0x3000;
    c.D[0] = k.d0;
    c.A[1] = k.a1;
    // Size bits of zero mean byte bounds, stored next to each other; word bounds lie two bytes
    // apart.
    if ((k.op & 0x0600) == 0) {
      c.poke8(0x3000, k.lo);
      c.poke8(0x3001, k.hi);
    } else {
      c.poke16(0x3000, k.lo);
      c.poke16(0x3002, k.hi);
    }
    c.step({k.op, k.ext});
    EXPECT_EQ(c.not_z == 0, k.z) << k.name;
    EXPECT_EQ(c.C != 0, k.c) << k.name;
    EXPECT_EQ(c.PC == kHandlers + 16 * 6, k.trap) << k.name;
  }
}

TEST(M68000Compare, CasAndCas2) {
  Bus c(8);
  c.A[0] = 0x3000;
  c.poke16(0x3000, 0x1234);
  c.D[1] = 0xAAAA1234;
  c.D[2] = 0x5678;
  c.step({0x0CD0, 0x0081});  // cas.w d1,d2,(a0)
  EXPECT_EQ(c.peek16(0x3000), 0x5678u);
  EXPECT_EQ(c.not_z, 0u);
  // The same words now fail, because memory holds 0x5678 and D1 still 0x1234. Memory is loaded
  // into the low word of D1, and the high half 0xAAAA stays.
  c.step({0x0CD0, 0x0081});
  EXPECT_EQ(c.D[1], 0xAAAA5678u);
  EXPECT_NE(c.not_z, 0u);

  Bus s(8);  // cas2.l d0:d1,d2:d3,(a0):(a1)
  s.A[0] = 0x3000;
  s.A[1] = 0x3010;
  s.poke32(0x3000, 1);
  s.poke32(0x3010, 2);
  s.D[0] = 1;
  s.D[1] = 2;
  s.D[2] = 10;
  s.D[3] = 20;
  EXPECT_EQ(s.step({0x0EFC, 0x8080, 0x90C1}), 22);
  EXPECT_EQ(s.peek32(0x3000), 10u);
  EXPECT_EQ(s.peek32(0x3010), 20u);
  // One mismatch is enough to stop both stores. A failed CAS2 loads both compare registers from
  // memory, here 10 and 20.
  s.D[1] = 99;
  EXPECT_EQ(s.step({0x0EFC, 0x8080, 0x90C1}), 25);
  EXPECT_EQ(s.D[0], 10u);
  EXPECT_EQ(s.D[1], 20u);

  Bus w(8);  // cas2.w failing: an address-register pointer sign-extends into Dc1
  w.A[0] = 0x3000;
  w.A[1] = 0x3010;
  w.poke16(0x3000, 0x8000);
  w.D[0] = 0x12340000;
  w.D[1] = 0x56780000;
  w.step({0x0CFC, 0x8080, 0x10C1});
  // Unlike CAS.W above, which keeps the upper half, this load replaces all of D0: 0x8000 becomes
  // 0xFFFF8000.
  EXPECT_EQ(w.D[0], 0xFFFF8000u);
}

TEST(M68000Snapshot, RoundTripMakesTheSameMachine) {
  // movea.l #$8000,A0; loop: addq.l #1,D0; move.l D0,(A0); move.l (A0),D1; add.l D1,D2; bra loop
  const std::vector<uint16_t> program = {0x207C, 0x0000, 0x8000, 0x5280,
                                         0x2080, 0x2210, 0xD481, 0x60F6};
  auto cpu = std::make_unique<M68000TestBus>(8);
  // The receiving core starts with another type, and below with a stray D3, so that anything the
  // load fails to overwrite shows up.
  auto other = std::make_unique<M68000TestBus>(1);
  cpu->load(0x1000, program);
  other->load(0x1000, program);
  for (int i = 0; i < 1000; ++i) cpu->execute();
  // Going to user mode before the save puts a banked supervisor stack and a separate user stack
  // into the record.
  cpu->user_mode(0x9000);
  cpu->set_ccr(0x15);
  other->D[3] = 0xDEADBEEF;
  expect_state_round_trip(
      *cpu, *other, [](M68000TestBus& b) { return b.execute(); }, 200);
  EXPECT_EQ(other->A[7], 0x9000u);
  EXPECT_EQ(other->get_sr(), cpu->get_sr());
}

// The exception cycles a record carries into the next step are bounded: the step's count is
// what every module of the board is clocked by.
TEST(M68000Snapshot, CarriedCyclesOfAForeignRecordAreBounded) {
  // INT32_MAX would overflow once an instruction's cycles were added, 1 << 20 would give a huge
  // step, and -1000 a negative one.
  for (int carried : {INT32_MAX, 1 << 20, -1000}) {
    auto cpu = std::make_unique<M68000TestBus>(1);
    cpu->load(0x1000, {0x4E71, 0x4E71});  // nop
    cpu->carried_cycles = carried;
    SnapshotWriter out;
    cpu->save_state(out);
    auto back = std::make_unique<M68000TestBus>(1);
    SnapshotReader in(out.data().data(), out.size());
    back->load_state(in);
    const int cycles = back->execute();
    EXPECT_GT(cycles, 0) << carried;
    EXPECT_LE(cycles, 2000) << carried;
  }
}

}  // namespace
