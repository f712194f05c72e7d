// The MC68340: the module window behind MBAR, chip selects, the system integration module,
// the timers, DMA, the order the modules are clocked in, the snapshot and the debugger rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cpu/m68340/mc68340_registers.h"
#include "cpu_state_round_trip.h"
#include "m68340_test_board.h"

namespace {

using Board = testing_support::M68340TestBoard;
using Access = Board::Access;

// The window base is the tests' own choice, written through write_mbar. The module addresses
// follow from it, so a register is always a module base plus its offset.
constexpr uint32_t kMbar = 0xFFFF0000;
constexpr uint32_t kSim = kMbar;
constexpr uint32_t kTimer = kMbar + 0x600;
constexpr uint32_t kSerial = kMbar + 0x700;
constexpr uint32_t kDma = kMbar + 0x780;

// Booted, with the module window at 0xFFFF0000 for every function code.
struct Cpu final : Board {
  // Bit 0 of MBAR is the valid bit. No space mask bit is set, so the window answers for all
  // function codes.
  Cpu() {
    boot();
    write_mbar(kMbar | 1);
  }
  // Supervisor data accesses, as a program's MOVE would make them.
  void w8(uint32_t a, uint32_t v) { data_write8(a, v); }
  void w16(uint32_t a, uint32_t v) { data_write16(a, v); }
  void w32(uint32_t a, uint32_t v) { data_write32(a, v); }
  uint32_t r8(uint32_t a) { return data_read8(a); }
  uint32_t r16(uint32_t a) { return data_read16(a); }
  uint32_t r32(uint32_t a) { return data_read32(a); }
  // Chip select n: base with V, mask.
  void chip_select_regs(int n, uint32_t base, uint32_t mask) {
    // Each chip select is a pair of longs, eight bytes apart, with the mask first. The base holds
    // the V bit, so writing it last means the select becomes valid with its mask already in place.
    // For n = 3 the pair is at 0x58 and 0x5C.
    w32(kSim + 0x40 + 8 * n, mask);
    w32(kSim + 0x44 + 8 * n, base);
  }
  // 0x2000 keeps supervisor mode and lowers the interrupt mask to 0. Taking an interrupt raises
  // the mask to its level, so tests call this again before they expect a lower one.
  void open_interrupts() { set_sr(0x2000); }
  void user_mode() {
    // Clearing the S bit makes A7 the user stack pointer, so that bank gets its value before SR is
    // changed.
    stack_bank[kUSP] = 0x8000;
    set_sr(0x0000);
  }
};

TEST(M68340Window, MbarThroughCpuSpaceOpensTheWindowForEveryFunctionCode) {
  Board b;
  b.boot();
  // moveq #7,d0; movec d0,dfc; move.l #$FFFF0001,d0; movea.l #$3FF00,a0; moves.l d0,(a0);
  // movea.l #$FFFF0020,a0; move.b (a0),d1
  b.load(0x1000, {0x7007, 0x4E7B, 0x0001, 0x203C, 0xFFFF, 0x0001, 0x207C, 0x0003, 0xFF00, 0x0E90,
                  0x0800, 0x207C, 0xFFFF, 0x0020, 0x1210});
  // Before MBAR is written the module addresses belong to the board.
  EXPECT_EQ(b.data_read8(kSim + 0x20), 0u);
  // An Access is kind, width in bytes, address and chip select number. The 1 at the end is the
  // boot chip select.
  EXPECT_EQ(b.accesses.back(), (Access{'r', 1, kSim + 0x20, 1}));
  b.accesses.clear();
  // Seven instructions, one per execute(). DFC is loaded with 7, the CPU space code, which is what
  // lets the MOVES write reach MBAR.
  for (int i = 0; i < 7; ++i) b.execute();
  EXPECT_EQ(b.module_base, kMbar);
  EXPECT_EQ(b.D[1] & 0xFF, 0x0Fu) << "SWIV's reset value, read from the window";
  for (const Access& a : b.accesses) {
    EXPECT_NE(a.address, mc68340::kMbarAddress) << "the MBAR write reaches no board";
    EXPECT_NE(a.kind, 'r') << "every data access went to the window";
  }
  // The window is 4 KB: offsets 0 and 0xFFF are inside, and the bytes on either side are outside.
  for (uint32_t fc = 0; fc < 8; ++fc) {
    EXPECT_TRUE(b.in_window(kMbar, fc)) << fc;
    EXPECT_TRUE(b.in_window(kMbar + 0xFFF, fc)) << fc;
    EXPECT_FALSE(b.in_window(kMbar + 0x1000, fc)) << fc;
    EXPECT_FALSE(b.in_window(kMbar - 1, fc)) << fc;
  }
}

TEST(M68340Window, SpaceMaskBitsSwitchTheWindowOffPerFunctionCode) {
  Cpu c;
  // The mask bit for function code n sits at n + 1, since bit 0 is V. For code 5 that is bit 6.
  c.write_mbar(kMbar | 1 | (1u << (5 + 1)));  // AS5: supervisor data
  c.accesses.clear();
  c.r8(kSim + 0x20);
  ASSERT_EQ(c.accesses.size(), 1u) << "supervisor data goes to the board";
  // The address stays the same and only the function code changes from 5 to 1, whose mask bit is
  // clear.
  c.user_mode();
  EXPECT_EQ(c.r8(kSim + 0x20), 0x0Fu) << "user data still sees the module";
  c.write_mbar(kMbar);  // V clear
  EXPECT_FALSE(c.in_window(kMbar, 1));
}

TEST(M68340Window, ModuleDecodeAndTheGapsBetweenModules) {
  Cpu c;
  c.accesses.clear();
  // A long at 0x12 fills 0x12 to 0x15 with the high byte first, so the word at 0x14 reads 0x5678
  // and the byte at 0x13 reads 0x34.
  c.w32(kSim + 0x12, 0x12345678);
  EXPECT_EQ(c.r32(kSim + 0x12), 0x12345678u);
  EXPECT_EQ(c.r16(kSim + 0x14), 0x5678u);
  c.w16(kTimer + 0x0C, 0xBEEF);
  EXPECT_EQ(c.r8(kTimer + 0x0D), 0xEFu);
  c.w32(kDma + 0x0C, 0x00102030);
  EXPECT_EQ(c.r32(kDma + 0x0C), 0x00102030u);
  c.w8(kSerial + 0x04, 0x05);
  EXPECT_EQ(c.r8(kSerial + 0x04), 0x05u);
  EXPECT_EQ(c.r16(kSerial + 0x04), 0u) << "serial registers are byte-wide";
  EXPECT_EQ(c.r32(kSerial + 0x04), 0u);
  c.w16(kSerial + 0x04, 0x0707);
  EXPECT_EQ(c.r8(kSerial + 0x04), 0x05u) << "a word write to the serial module is ignored";
  // The offsets probe the edges: 0x060 follows the last chip select pair, 0x680 the second timer
  // (0x600 + 2 * 0x40) and 0x7C0 the second DMA channel (0x780 + 2 * 0x20). Writes there are
  // dropped and reads give 0.
  for (uint32_t gap : {0x060u, 0x5FFu, 0x680u, 0x722u, 0x77Fu, 0x7C0u, 0xFFFu}) {
    c.w8(kMbar + gap, 0xAA);
    EXPECT_EQ(c.r8(kMbar + gap), 0u) << std::hex << gap;
  }
  EXPECT_TRUE(c.accesses.empty()) << "no window access reaches the board";
  c.console.clear();
  EXPECT_EQ(c.peek_module(kSim + 0x13), 0x34);
  // -1 tells an address outside the window from a register that holds 0.
  EXPECT_EQ(c.peek_module(kMbar + 0x1000), -1);
}

TEST(M68340ChipSelect, BootSelectThenMasksBasesAndFunctionCodes) {
  Cpu c;
  // Results count from 1: chip select 0 gives 1, and 0 means no match. Until CS0 becomes valid it
  // answers for every address tried here.
  EXPECT_EQ(c.chip_select(0x123456, 5), 1) << "boot chip select before CS0 is valid";
  EXPECT_EQ(c.chip_select(0xFFFFFFFF, 2), 1);
  // CS0: 1 MB at 0, any space. CS1: 64 KB at 0x800000, supervisor spaces only (FC bit 2).
  c.chip_select_regs(0, 0x00000001, 0x000FFFFF);
  EXPECT_EQ(c.chip_select(0x0FFFFF, 6), 1);
  EXPECT_EQ(c.chip_select(0x100000, 6), 0) << "CS0 valid, nothing else matches";
  // Bits 7-4 hold the function code in the base and its ignore bits in the mask. Code 5 against 4
  // with ignore bits 3 matches; code 1 differs in bit 2 and fails. Address mask 0xFF00, plus the
  // low byte that is never compared, gives 64 KB, so 0x810000 misses.
  c.chip_select_regs(1, 0x00800041, 0x0000FF30);  // FC bit 2 set, FC bits 1-0 masked
  struct Case {
    uint32_t address;
    uint32_t fc;
    int cs;
  };
  for (const Case& k : std::vector<Case>{
           {0x800000, 5, 2},
           {0x8000FF, 5, 2},  // the mask register's low byte is never compared
           {0x80FFFF, 6, 2},
           {0x810000, 5, 0},
           {0x800000, 1, 0},  // user data: FC bit 2 compared and clear
           {0x800000, 7, 2},
       })
    EXPECT_EQ(c.chip_select(k.address, k.fc), k.cs) << std::hex << k.address << " fc " << k.fc;
  // An overlapping later chip select loses to the earlier one.
  c.chip_select_regs(2, 0x00000001, 0x00FFFFFF);
  EXPECT_EQ(c.chip_select(0x000010, 5), 1);
  // CS2 covers 16 MB from 0, so it takes 0x900000, which lies beyond both CS0 and CS1.
  EXPECT_EQ(c.chip_select(0x900000, 5), 3);
  // The V bit written on its own, as a byte.
  c.w8(kSim + 0x44 + 8 * 2 + 3, 0x00);
  EXPECT_EQ(c.chip_select(0x900000, 5), 0);
}

TEST(M68340ChipSelect, BusOperationsGetTheChipSelectOfTheirFunctionCode) {
  Cpu c;
  // Function code field 2 with ignore field 4 drops bit 2 from the comparison, so 2 and 6 both
  // match. The data select below does the same with code 1 for 1 and 5.
  c.chip_select_regs(0, 0x00000021, 0x00FFFF40);  // program spaces (FC 2 and 6) only
  c.chip_select_regs(1, 0x00000011, 0x00FFFF40);  // data spaces (FC 1 and 5) only
  c.load(0x1000, {0x1038, 0x2000});               // move.b $2000.w,d0
  c.PC = 0x1000;
  c.accesses.clear();
  c.execute();
  // The opcode and its extension word are program fetches and get CS0, reported as 1; the operand
  // byte is a data read and gets CS1, reported as 2.
  EXPECT_EQ(c.accesses[0], (Access{'o', 2, 0x1000, 1}));
  EXPECT_EQ(c.accesses[1], (Access{'f', 2, 0x1002, 1}));
  EXPECT_EQ(c.accesses[2], (Access{'r', 1, 0x2000, 2}));
  // MOVES takes its function code from SFC and never decodes the window.
  c.accesses.clear();
  c.space_read16(0x2000, 6);
  // Function code 7 matches neither select, so the access goes to the board with chip select 0,
  // although its address lies inside the window.
  c.space_read16(kSim, 7);
  c.space_write32(mc68340::kMbarAddress, 5, 0);
  EXPECT_EQ(c.accesses,
            (std::vector<Access>{
                {'r', 2, 0x2000, 1}, {'r', 2, kSim, 0}, {'w', 4, mc68340::kMbarAddress, 2}}));
  EXPECT_EQ(c.module_base, kMbar) << "MBAR is written only in CPU space";
}

TEST(M68340Sim, RegisterWritesAndTheirTexts) {
  Cpu c;
  c.w16(kSim + 0x04, 0x0000);
  EXPECT_EQ(c.r16(kSim + 0x04), 0x0008u) << "SLOCK is set by every SYNCR write";
  struct Case {
    uint32_t offset;
    uint32_t value;
    const char* text;
  };
  // The cases share one Cpu and their order counts: 0x06 stores 0x28, and the write to 0x07 then
  // prints that same avr of 40. Values and offsets are printed in decimal, so 0x30 appears as 48.
  for (const Case& k : std::vector<Case>{{0x06, 0x28, "avr = 40\n"},
                                         {0x07, 0x01, "avr = 40\n"},
                                         {0x20, 0x44, "Write 68 to swiv\n"},
                                         {0x21, 0x03, "Write 3 to sypcr\n"},
                                         {0x02, 0x01, "Writing to 2\n"},
                                         {0x30, 0x01, "Writing to 48\n"},
                                         {0x11, 0x01, ""},
                                         {0x26, 0x01, ""}}) {
    c.console.clear();
    c.w8(kSim + k.offset, k.value);
    EXPECT_EQ(c.console, k.text) << std::hex << k.offset;
    EXPECT_EQ(c.r8(kSim + k.offset), k.value) << "stored";
  }
}

TEST(M68340Sim, ResetSetsItsValuesAndKeepsMbarAndChipSelects) {
  Cpu c;
  // CS3's base register is at 0x44 + 3 * 8 = 0x5C, the address read back after the reset.
  c.chip_select_regs(3, 0x00200001, 0x0000FFFF);
  // These registers are first moved away from their reset values, so the checks below can tell a
  // real reset from registers left alone.
  c.w16(kSim + 0x22, 0x0640);
  c.w16(kSim + 0x24, 0x0101);
  c.w16(kSim + 0x04, 0x0000);
  c.reset();
  EXPECT_EQ(c.module_base, kMbar);
  EXPECT_EQ(c.r16(kSim + 0x00), 0x608Fu);
  EXPECT_EQ(c.r16(kSim + 0x04), 0x3F00u);
  EXPECT_EQ(c.r8(kSim + 0x20), 0x0Fu);
  EXPECT_EQ(c.r16(kSim + 0x22), 0x000Fu);
  EXPECT_EQ(c.r16(kSim + 0x24), 0u);
  EXPECT_EQ(c.r16(kSim + 0x14), 0x000Fu);
  EXPECT_EQ(c.r32(kSim + 0x5C), 0x00200001u);
}

// Interrupts taken by clocking the modules as after `cycles`-cycle instructions, the mask
// reopened after each so that every request can be seen.
std::vector<int> taken_over(Cpu& c, long long total, int cycles) {
  std::vector<int> vectors;
  for (long long done = 0; done < total; done += cycles) {
    c.open_interrupts();
    // 0x1000 is a marker: a step that takes an interrupt moves PC to the handler. A handler placed
    // at 0x1000 would go unnoticed.
    c.PC = 0x1000;
    c.clock_modules(cycles);
    if (c.PC != 0x1000) vectors.push_back(c.entered_vector());
  }
  return vectors;
}

TEST(M68340Sim, PeriodicTimerRatePrescalerAndLevel) {
  Cpu c;
  c.w16(kSim + 0x22, 0x0640);  // level 6, vector 0x40
  // The prescaler multiplies the 1,600-cycle count by 512, so a count of 2 takes 1,600 * 512 * 2 =
  // 1,638,400 cycles. The first run stops one 100-cycle step short, and the next step must bring
  // the interrupt.
  c.w16(kSim + 0x24, 0x0102);  // prescaler, count 2
  EXPECT_TRUE(taken_over(c, 1638400 - 100, 100).empty());
  EXPECT_EQ(taken_over(c, 100, 100), std::vector<int>{0x40});
  EXPECT_EQ(taken_over(c, 1638400, 100), std::vector<int>{0x40});
  c.w16(kSim + 0x24, 0x0003);  // no prescaler: 1,600 cycles per count
  // A count of 3 gives 4,800 cycles per interrupt, so 19,200 cycles hold four of them.
  EXPECT_EQ(taken_over(c, 3 * 1600 * 4, 100).size(), 4u);
  c.w16(kSim + 0x22, 0x0040);  // level 0
  EXPECT_TRUE(taken_over(c, 3 * 1600 * 4, 100).empty());
}

TEST(M68340Sim, PeriodicInterruptStaysPendingWhileMasked) {
  Cpu c;
  c.w16(kSim + 0x22, 0x0340);
  c.w16(kSim + 0x24, 0x0001);
  c.set_sr(0x2700);
  // One count of 1,600 cycles raises the request while mask 7 blocks level 3. Later steps must
  // neither drop it nor take it until the mask is lowered.
  c.clock_modules(1600);
  EXPECT_TRUE(c.sim.interrupt_pending);
  c.clock_modules(4);
  EXPECT_TRUE(c.sim.interrupt_pending);
  c.set_sr(0x2000);
  c.clock_modules(4);
  EXPECT_FALSE(c.sim.interrupt_pending);
  EXPECT_EQ(c.entered_vector(), 0x40);
}

TEST(M68340Sim, ExternalInterruptsAutovectorByAvr) {
  Cpu c;
  // The AVR bit number is the level. Level 3 therefore ignores the offered 0x60 and enters vector
  // 24 + 3 = 27, while level 5 uses the vector it brings.
  c.w8(kSim + 0x06, 1 << 3);  // autovector level 3
  for (auto [level, vector, entered] :
       std::vector<std::tuple<int, int, int>>{{3, 0x60, 24 + 3}, {5, 0x61, 0x61}}) {
    c.open_interrupts();
    EXPECT_FALSE(c.external_interrupt(level, vector));
    EXPECT_EQ(c.entered_vector(), entered) << level;
  }
  // A true result means the request was not taken. The level 5 interrupt above left the mask at 5,
  // so level 4 is refused.
  EXPECT_TRUE(c.external_interrupt(4, 0x62)) << "refused under mask 5";
}

// Timer n (0 = timer 1) registers by offset.
uint32_t timer_reg(int n, uint32_t r) {
  return kTimer + 0x40 * static_cast<uint32_t>(n) + r;
}

TEST(M68340Timer, SquareWaveComparesTimesOutAndInterrupts) {
  for (int n : {0, 1}) {
    Cpu c;
    c.w16(timer_reg(n, 0x04), 0x0550);  // level 5, vector 0x50
    // PREL1 and COM go in before the control register, because setting SWR starts the counter from
    // the PREL1 value present at that moment.
    c.w16(timer_reg(n, 0x0C), 3);       // PREL1
    c.w16(timer_reg(n, 0x10), 1);       // COM
    // SWR, TO interrupt enable, PCLK, bit 9, POT 1 (period 4), mode 1.
    c.w16(timer_reg(n, 0x06), 0x8000 | 0x4000 | 0x0400 | 0x0200 | 0x0020 | 0x0004);
    EXPECT_EQ(c.r16(timer_reg(n, 0x0A)), 3u) << "SWR loads PREL1";
    EXPECT_EQ(c.r16(timer_reg(n, 0x08)) & 0x0400, 0x0400u) << "ON";
    // Mask 7 keeps the CPU from entering the handler, so the status bits can be followed step by
    // step.
    c.set_sr(0x2700);
    c.clock_modules(4);
    c.clock_modules(4);
    // At 4 cycles a count, the counter goes from 3 to 2 and at 8 cycles to 1, which equals COM. At
    // 12 cycles it times out and reads 3 again; TC stays set, while the COM bit drops because the
    // counter is above the compare value.
    EXPECT_EQ(c.r16(timer_reg(n, 0x08)) & 0xD100, 0x1100u) << "TC and COM after 8 cycles";
    c.clock_modules(2);
    EXPECT_EQ(c.r16(timer_reg(n, 0x08)) & 0x4000, 0u);
    c.clock_modules(2);
    EXPECT_EQ(c.r16(timer_reg(n, 0x08)) & 0xD100, 0xD000u) << "TO and IRQ after 12";
    EXPECT_EQ(c.r16(timer_reg(n, 0x0A)), 3u) << "reloaded";
    c.set_sr(0x2000);
    c.clock_modules(2);
    EXPECT_EQ(c.entered_vector(), 0x50) << "timer " << n + 1;
    // Writing one to TO clears it and, with no other enabled event left, the request.
    c.w16(timer_reg(n, 0x08), 0x4000);
    EXPECT_EQ(c.r16(timer_reg(n, 0x08)) & 0xD000, 0x1000u);
    // The interrupt raised the mask to 5. Without lowering it again, the check below would pass
    // because of the mask and not because the request is gone.
    c.set_sr(0x2000);
    const uint32_t pc = c.PC;
    c.clock_modules(2);
    EXPECT_EQ(c.PC, pc) << "no further interrupt";
  }
}

TEST(M68340Timer, LongInstructionsCountAsManyShortOnes) {
  struct Case {
    uint16_t prel1, com;
  };
  // The pairs cover a compare value below, equal to and above the preload, and zero in either
  // place. With 0xFFFF at 2 cycles a count, a full run takes over 131,000 cycles.
  for (const Case& k :
       std::vector<Case>{{3, 1}, {0, 0}, {1, 0}, {5, 5}, {2, 7}, {0xFFFF, 0x10}, {4, 0}, {0, 3}}) {
    Cpu one, chunked;
    for (Cpu* c : {&one, &chunked}) {
      c->w16(timer_reg(0, 0x0C), k.prel1);
      c->w16(timer_reg(0, 0x10), k.com);
      c->w16(timer_reg(0, 0x06), 0x8000 | 0x7000 | 0x0200 | 0x0004);  // period 2, all enables
      c->set_sr(0x2700);
    }
    int done = 0;
    // Odd chunks leave half a count to carry over: 7 cycles make three counts and one spare cycle,
    // which the next 13 must use. 150000 passes at least one complete run for each preload in a
    // single call.
    for (int chunk : {7, 13, 1, 200, 3, 64, 1000, 2, 150000, 5}) {
      chunked.clock_modules(chunk);
      for (int i = 0; i < chunk; ++i) one.clock_modules(1);
      done += chunk;
      for (uint32_t r : {0x08u, 0x0Au})
        ASSERT_EQ(chunked.r16(timer_reg(0, r)), one.r16(timer_reg(0, r)))
            << "PREL1 " << k.prel1 << " COM " << k.com << " register " << r << " after " << done;
      // Acknowledge the events so that later ones show.
      for (Cpu* c : {&one, &chunked}) c->w16(timer_reg(0, 0x08), 0x7000);
    }
  }
}

TEST(M68340Timer, PrescalerPeriodsFromControl) {
  struct Case {
    uint16_t cr;
    int period;
  };
  // Without bit 0x0400 a count takes 2 cycles. With it, field n in bits 7-5 gives 2 to the power n
  // + 1, so 4 gives 32, except that 0 stands for 512.
  for (const Case& k : std::vector<Case>{{0x0000, 2},
                                         {0x0400 | 0 << 5, 512},
                                         {0x0400 | 1 << 5, 4},
                                         {0x0400 | 4 << 5, 32},
                                         {0x0400 | 7 << 5, 256}}) {
    Cpu c;
    c.w16(timer_reg(0, 0x0C), 100);
    c.w16(timer_reg(0, 0x06), 0x8000 | 0x0200 | 0x0004 | k.cr);
    // One cycle short of the period must leave the counter at 100; the next cycle must take it to
    // 99.
    c.clock_modules(k.period - 1);
    EXPECT_EQ(c.r16(timer_reg(0, 0x0A)), 100u) << std::hex << k.cr;
    c.clock_modules(1);
    EXPECT_EQ(c.r16(timer_reg(0, 0x0A)), 99u) << std::hex << k.cr;
  }
}

TEST(M68340Timer, SoftwareResetOtherModesAndReset) {
  Cpu c;
  c.w16(timer_reg(0, 0x0C), 50);
  c.w16(timer_reg(0, 0x06), 0x8000 | 0x0200 | 0x0004);
  c.clock_modules(10);
  // Ten cycles at 2 per count are five counts, so 50 becomes 45.
  EXPECT_EQ(c.r16(timer_reg(0, 0x0A)), 45u);
  c.w16(timer_reg(0, 0x08), 0x0000);
  // Dropping SWR zeroes the counter and sets the low status byte to 0xFF, and further clocks no
  // longer count.
  c.w16(timer_reg(0, 0x06), 0x0200 | 0x0004);  // SWR off
  EXPECT_EQ(c.r16(timer_reg(0, 0x0A)), 0u);
  EXPECT_EQ(c.r16(timer_reg(0, 0x08)) & 0x01FF, 0x00FFu);
  c.clock_modules(10);
  EXPECT_EQ(c.r16(timer_reg(0, 0x0A)), 0u) << "stopped";
  c.console.clear();
  // The console check spans both the write and the clocking, so the text must come exactly once
  // over the two.
  c.w16(timer_reg(1, 0x06), 0x8000 | 0x0008);  // mode 2
  c.clock_modules(4);
  EXPECT_EQ(c.console, "Not supported\r\n");
  c.reset();
  for (auto [r, v] : std::vector<std::pair<uint32_t, uint32_t>>{
           {0x04, 0x000F}, {0x06, 0}, {0x08, 0x00FF}, {0x0A, 0}, {0x0C, 0xFFFF}, {0x0E, 0xFFFF}})
    EXPECT_EQ(c.r16(timer_reg(1, r)), v) << r;
}

// DMA channel n (0 = channel 1) registers by offset.
uint32_t dma_reg(int n, uint32_t r) {
  return kDma + 0x20 * static_cast<uint32_t>(n) + r;
}

TEST(M68340Dma, BlockTransferCountsDownAndInterrupts) {
  Cpu c;
  for (uint32_t i = 0; i < 8; ++i) c.poke8(0x2000 + i, 0x10 + i);
  // The channel is set up before the control register, because that write carries the start bit
  // and the transfer uses the addresses and count already stored.
  c.w16(dma_reg(1, 0x04), 0x0460);  // level 4, vector 0x60
  c.w32(dma_reg(1, 0x0C), 0x2000);
  c.w32(dma_reg(1, 0x10), 0x3000);
  c.w32(dma_reg(1, 0x14), 8);
  // Interrupt, SAPI, DAPI, source word, destination byte, whole block, start.
  c.w16(dma_reg(1, 0x08), 0x4000 | 0x0800 | 0x0400 | 2 << 8 | 1 << 6 | 0x0001);
  EXPECT_EQ(c.console, "DMA sar 8192\nDMA btc 8\n");
  c.set_sr(0x2000);
  c.clock_modules(1);
  // Words read, their low bytes written.
  EXPECT_EQ(c.peek32(0x3000), 0x11131517u);
  // The count is in source bytes: four word reads use up 8 and move the source by 8, while four
  // byte writes move the destination by only 4.
  EXPECT_EQ(c.r32(dma_reg(1, 0x0C)), 0x2008u);
  EXPECT_EQ(c.r32(dma_reg(1, 0x10)), 0x3004u);
  EXPECT_EQ(c.r32(dma_reg(1, 0x14)), 0u);
  EXPECT_EQ(c.r8(dma_reg(1, 0x0A)), 0xC0u) << "DONE, and the summary bit over it";
  EXPECT_EQ(c.r16(dma_reg(1, 0x08)) & 1, 0u) << "start cleared";
  EXPECT_EQ(c.entered_vector(), 0x60);
  // Writing ones clears event bits. With DONE gone nothing is left to hold up the summary bit, so
  // the register reads 0.
  c.w8(dma_reg(1, 0x0A), 0x7C);
  EXPECT_EQ(c.r8(dma_reg(1, 0x0A)), 0u);
}

TEST(M68340Dma, ChannelsThatCannotRunNeverHoldTheStep) {
  struct Case {
    const char* name;
    uint16_t ccr;
    uint32_t btc;
    uint32_t btc_after;
  };
  // An unusable size code or an unanswered external request leaves the count untouched. With longs
  // and a count of 6, the first takes 4 and the second ends the block at 0 instead of wrapping
  // below it.
  for (const Case& k : std::vector<Case>{
           {"source size code 3", 3 << 8 | 1 << 6 | 1, 8, 8},
           {"destination size code 3", 1 << 8 | 3 << 6 | 1, 8, 8},
           {"external request mode", 1 << 8 | 1 << 6 | 1 << 4 | 1, 8, 8},
           {"count not a whole number of longs", 0 << 8 | 0 << 6 | 1, 6, 0},
           {"a huge block, spread over cycles", 1 << 8 | 1 << 6 | 1, 0xFFFFFFFF,
            0xFFFFFFFF - 0x10000},
       }) {
    Cpu c;
    c.w32(dma_reg(0, 0x0C), 0x2000);
    c.w32(dma_reg(0, 0x10), 0x3000);
    c.w32(dma_reg(0, 0x14), k.btc);
    c.w16(dma_reg(0, 0x08), k.ccr);
    // What the step moved, not how long it took: a step that never ends is the run's to catch.
    c.clock_modules(4);
    EXPECT_EQ(c.r32(dma_reg(0, 0x14)), k.btc_after) << k.name;
  }
}

// A long instruction is no reason to move more of a block: a step moves at most 0x10000 units.
TEST(M68340Dma, AHugeBlockMovesAtMostOneBurstPerStep) {
  for (int cycles : {1, 4, 160}) {
    Cpu c;
    c.w32(dma_reg(0, 0x0C), 0x2000);
    c.w32(dma_reg(0, 0x10), 0x3000);
    c.w32(dma_reg(0, 0x14), 0xFFFFFFFF);
    // Neither address increment bit is set, so the block reads and writes the same two bytes
    // however many units it moves.
    c.w16(dma_reg(0, 0x08), 1 << 8 | 1 << 6 | 1);  // bytes, whole block, start
    c.clock_modules(cycles);
    EXPECT_EQ(c.r32(dma_reg(0, 0x14)), 0xFFFFFFFFu - 0x10000) << cycles << " cycles";
    // The channel keeps its start bit between steps, so the second call takes the next 0x10000
    // units without a new command.
    c.clock_modules(cycles);
    EXPECT_EQ(c.r32(dma_reg(0, 0x14)), 0xFFFFFFFFu - 0x20000) << cycles << " cycles";
  }
}

TEST(M68340Dma, PacedTransferFeedsTheSerialTransmitter) {
  Cpu c;
  const std::vector<uint8_t> frame = {0x7F, 0x12, 0xD0, 0x00};
  for (std::size_t i = 0; i < frame.size(); ++i) c.poke8(0x2000 + i, frame[i]);
  // A low OP bit 6 means the transmitter can take a byte, and that signal paces the channel in
  // external request mode. The control value increments only the source, so every byte goes to the
  // one transmit register.
  c.w8(kSerial + 0x1D, 0x40);  // OPCR: OP bit 6 follows the transmitter
  c.w8(kSerial + 0x12, 0x04);  // transmitter on
  c.w32(dma_reg(0, 0x0C), 0x2000);
  c.w32(dma_reg(0, 0x10), kSerial + 0x13);  // TBA
  c.w32(dma_reg(0, 0x14), frame.size());
  c.w16(dma_reg(0, 0x08), 0x0800 | 1 << 8 | 1 << 6 | 3 << 4 | 1);
  int steps = 0;
  while (c.serial.message_length() == 0 && steps < 2000) {
    c.clock_modules(8);
    ++steps;
  }
  ASSERT_EQ(c.serial.message_length(), 4);
  EXPECT_EQ(std::vector<uint8_t>(c.serial.message(), c.serial.message() + 4), frame);
  EXPECT_EQ(c.r8(dma_reg(0, 0x0A)) & 0x40, 0x40u);
  // Three 101-clock gaps and the closing 100 clocks come to just over 400 serial clocks, so the
  // bound also shows that a call clocks the serial module about once, even when given 8 cycles.
  EXPECT_GT(steps, 400) << "one byte per character time";
}

TEST(M68340Execute, StoppedCoreStillClocksTheModules) {
  Cpu c;
  c.w16(timer_reg(0, 0x0C), 1000);
  c.w16(timer_reg(0, 0x06), 0x8000 | 0x0200 | 0x0004);  // period 2
  c.load(0x1000, {0x4E72, 0x2700});                     // stop #$2700
  c.PC = 0x1000;
  c.execute();
  // Read after the STOP instruction, whose own cycles also ran the timer. The stopped step then
  // reports 12 cycles, which at 2 per count is six counts.
  const uint32_t before = c.r16(timer_reg(0, 0x0A));
  EXPECT_EQ(c.execute(), 12);
  EXPECT_EQ(c.r16(timer_reg(0, 0x0A)), before - 6);
}

TEST(M68340Execute, ModuleInterruptsByLevelOrder) {
  Cpu c;
  // The serial module at level 2 and the periodic timer at level 6 both ask in one step.
  c.w8(kSerial + 0x04, 0x02);
  c.w8(kSerial + 0x05, 0x70);
  c.w8(kSerial + 0x15, 0x01);  // TxRDYA enabled
  c.w8(kSerial + 0x12, 0x04);
  c.w16(kSim + 0x22, 0x0641);
  c.w16(kSim + 0x24, 0x0001);
  c.set_sr(0x2000);
  c.clock_modules(1600);
  EXPECT_EQ(c.entered_vector(), 0x41) << "level 6 first; level 2 is then masked";
  EXPECT_EQ((c.get_sr() >> 8) & 7, 6u);
  // The level 6 entry left the mask at 6. Lowering it lets the waiting level 2 request through on
  // the next step, with no new serial event needed.
  c.set_sr(0x2000);
  c.clock_modules(4);
  EXPECT_EQ(c.entered_vector(), 0x70) << "the serial request is made while it holds";
}

TEST(M68340State, RoundTripMidTransferAndForeignRecords) {
  Cpu a;
  a.w16(kSim + 0x22, 0x0640);
  a.w16(kSim + 0x24, 0x0003);
  a.w16(timer_reg(0, 0x0C), 40);
  a.w16(timer_reg(0, 0x06), 0x8000 | 0x4000 | 0x0200 | 0x0004);
  a.w8(kSerial + 0x20, 0x80);  // loopback
  a.w8(kSerial + 0x13, 0x55);
  a.chip_select_regs(0, 0x00000001, 0x00FFFFFF);
  a.load(0x1000, {0x5280, 0x60FC});  // addq.l #1,d0; bra.s *-2
  a.PC = 0x1000;
  a.set_sr(0x2000);
  // Fifty steps leave the timers partway through their counts, and the looped-back byte stays
  // unread in the receive FIFO, so the snapshot has to carry more than programmed registers.
  for (int i = 0; i < 50; ++i) a.execute();
  Cpu b;
  // Both boards need the same program in memory, as the comparison goes on executing it on each of
  // them.
  b.mem = a.mem;
  expect_state_round_trip(
      a, b, [](Cpu& c) { return c.execute(); }, 400);
  EXPECT_EQ(b.chip_select(0x100, 5), 1) << "chip selects follow the restored registers";

  SnapshotWriter out;
  a.save_state(out);
  Cpu c;
  bool refused = false;
  // The last 400 bytes are damaged one at a time, so the test needs no knowledge of the record's
  // layout. The record must be at least that long, or the unsigned start index would wrap. Only
  // SnapshotError counts as a refusal; other exceptions fail the test.
  for (std::size_t at = out.size() - 400; at < out.size(); ++at) {
    std::vector<uint8_t> rec = out.data();
    rec[at] = 0xFF;
    SnapshotReader in(rec);
    try {
      c.load_state(in);
    } catch (const SnapshotError&) {
      refused = true;
    }
  }
  EXPECT_TRUE(refused) << "counts past their buffers are refused";
}

TEST(M68340Registers, DebuggerRowsReadInPlaceWithoutSideEffects) {
  Cpu c;
  c.w16(timer_reg(1, 0x0C), 0x1234);
  c.w16(dma_reg(0, 0x04), 0x0321);
  // Loopback puts 0x42 into the receive FIFO, giving the peek at the end something it could
  // wrongly take.
  c.w8(kSerial + 0x20, 0x80);
  c.w8(kSerial + 0x13, 0x42);
  c.D[3] = 0xCAFEF00D;
  RegisterTable t = mc68340_registers(c);
  std::vector<std::string> names;
  for (const RegisterDescriptor& r : t) names.push_back(r.name);
  // The whole list is compared, so adding, renaming or reordering a debugger row means changing it
  // here as well.
  const std::vector<std::string> expected = {
      "M68340PC",    "M68340D0",  "M68340D1",  "M68340D2",  "M68340D3",  "M68340D4",  "M68340D5",
      "M68340D6",    "M68340D7",  "M68340A0",  "M68340A1",  "M68340A2",  "M68340A3",  "M68340A4",
      "M68340A5",    "M68340A6",  "M68340A7",  "M68340SCR", "M68340CCR", "M68340VBR", "M68340CNTR0",
      "M68340CNTR1", "M68340PIT", "M68340SFC", "M68340DFC", "Cntr1",     "Prel11",    "Prel21",
      "Sr1",         "Cr1",       "Ir1",       "Com1",      "Mcr1",      "Cntr2",     "Prel12",
      "Prel22",      "Sr2",       "Cr2",       "Ir2",       "Com2",      "Mcr2",      "DmaCcr1",
      "DmaIr1",      "DmaMcr1",   "DmaCcr2",   "DmaIr2",    "DmaMcr2",   "SimMcr",    "SimPicr",
      "SimPitr"};
  EXPECT_EQ(names, expected);
  auto row = [&](const std::string& n) -> const RegisterDescriptor& {
    for (const RegisterDescriptor& r : t)
      if (r.name == n) return r;
    // The lambda returns a reference, so an unknown name has to throw; there is no row to refer
    // to.
    throw std::runtime_error(n);
  };
  EXPECT_EQ(row("M68340D3").read(), 0xCAFEF00Du);
  EXPECT_EQ(row("Prel12").read(), 0x1234u);
  EXPECT_EQ(row("DmaIr1").read(), 0x0321u);
  EXPECT_EQ(row("SimMcr").read(), 0x608Fu);
  EXPECT_EQ(row("SimMcr").label, "SIM40");
  EXPECT_EQ(row("M68340CCR").label, "ENZOC");
  // The write goes through the row to the live register, not to a copy held in the table.
  row("M68340A5").write(0x00ABCDEF);
  EXPECT_EQ(c.A[5], 0x00ABCDEFu);
  // A read-only row has an empty write function, so code using the table must test it before
  // calling.
  EXPECT_FALSE(row("M68340SCR").write) << "shown only";
  EXPECT_FALSE(row("Cr1").write);
  // The debugger's memory view reads the receive register without taking the byte.
  EXPECT_EQ(c.peek_module(kSerial + 0x13), 0x42);
  // The count is still 1 after the peek, whereas an ordinary read of this offset removes the byte.
  EXPECT_EQ(c.serial.channel[0].fifo_count, 1);
}

}  // namespace
