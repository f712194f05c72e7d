// The MC68307 processor on a bus of its own: the module window and MBAR/SCR, chip selects,
// ports, timers, the UART and the M-Bus transfers.
#include <gtest/gtest.h>

#include <cstdint>
#include <tuple>
#include <vector>

#include "cpu/m68307/mc68307.h"

namespace {

// A flat 1 MB bus that records the chip select of every board access and the hook calls.
class Bus final : public mc68307 {
 public:
  // Addresses are folded into 1 MB, so 0x400010 reads and writes mem[0x10]. last_address keeps the
  // address as the CPU gave it.
  static constexpr uint32_t kMask = 0xFFFFF;
  static constexpr uint32_t kHandlers = 0x8000;

  // The vectors must be in memory before reset(), which fetches the stack pointer and PC over this
  // bus. The call has to sit in this constructor, because the overrides aren't in effect while the
  // base class is being constructed.
  Bus() {
    // SSP, PC, and every vector pointing at kHandlers + 16 * v.
    put32(0, 0x10000);
    put32(4, 0x1000);
    for (uint32_t v = 2; v < 256; ++v) put32(4 * v, kHandlers + 16 * v);
    reset();
  }

  // The comma operator logs the access first and then yields the value; the other reads and
  // fetches do the same.
  uint32_t fetch8(uint32_t a, int cs) override { return note(a, cs), mem[a & kMask]; }
  uint32_t fetch16(uint32_t a, int cs) override { return note(a, cs), get16(a); }
  uint32_t fetch32(uint32_t a, int cs) override { return note(a, cs), get32(a); }
  uint32_t fetch_opcode(uint32_t a, int cs) override { return note(a, cs), get16(a); }
  uint32_t read8(uint32_t a, int cs) override { return note(a, cs), mem[a & kMask]; }
  uint32_t read16(uint32_t a, int cs) override { return note(a, cs), get16(a); }
  uint32_t read32(uint32_t a, int cs) override { return note(a, cs), get32(a); }
  void write8(uint32_t a, uint32_t v, int cs) override {
    note(a, cs);
    mem[a & kMask] = static_cast<uint8_t>(v);
  }
  void write16(uint32_t a, uint32_t v, int cs) override {
    note(a, cs);
    mem[a & kMask] = static_cast<uint8_t>(v >> 8);
    mem[(a + 1) & kMask] = static_cast<uint8_t>(v);
  }
  void write32(uint32_t a, uint32_t v, int cs) override {
    note(a, cs);
    put32(a, v);
  }
  void port_a_changed(uint32_t changed, uint32_t value) override {
    port_a.emplace_back(changed, value);
  }
  void port_b_changed(uint32_t changed, uint32_t value) override {
    port_b.emplace_back(changed, value);
  }
  void mbus_write(int device, uint32_t address, uint32_t data) override {
    mbus_writes.emplace_back(device, address, data);
  }
  uint32_t mbus_read(int device, uint32_t address) override {
    mbus_reads.emplace_back(device, address);
    // The value depends on the address, so a test can tell from the byte received which address
    // was read.
    return 0x40 + address;
  }

  uint32_t get16(uint32_t a) const {
    // Big-endian, with each byte's address masked separately, so a word at the last byte wraps
    // round to address 0.
    return static_cast<uint32_t>(mem[a & kMask] << 8 | mem[(a + 1) & kMask]);
  }
  uint32_t get32(uint32_t a) const { return get16(a) << 16 | get16(a + 2); }
  void put32(uint32_t a, uint32_t v) {
    for (uint32_t i = 0; i < 4; ++i) mem[(a + i) & kMask] = static_cast<uint8_t>(v >> (24 - 8 * i));
  }
  // Tests zero the counter and then check it: 0 means the processor handled the access itself, 1
  // that it reached the board.
  void note(uint32_t a, int cs) {
    last_address = a;
    last_cs = cs;
    ++accesses;
  }

  // The window where the programs put it, supervisor accesses only.
  void place_window() { data_write16(0xF2, 0xBFFF); }
  // Must agree with the value place_window writes: the low 12 bits of 0xBFFF, 0xFFF, become the
  // top of the address.
  static constexpr uint32_t kWindow = 0xFFF000;
  // Reaches the modules only after place_window and in supervisor mode, since the window is then
  // closed to user accesses.
  void sim16(uint32_t off, uint16_t v) { data_write16(kWindow + off, v); }

  // The size is given in parentheses because braces would be taken as a list of elements. The
  // initializer runs before the constructor body, which already writes vectors here.
  std::vector<uint8_t> mem = std::vector<uint8_t>(kMask + 1, 0);
  uint32_t last_address = 0;
  int last_cs = -1;
  int accesses = 0;
  std::vector<std::pair<uint32_t, uint32_t>> port_a, port_b;
  std::vector<std::tuple<int, uint32_t, uint32_t>> mbus_writes;
  std::vector<std::pair<int, uint32_t>> mbus_reads;
};

TEST(M68307Window, CpuSpaceRegistersAndMbar) {
  Bus c;
  EXPECT_EQ(c.PC, 0x1000u) << "vectors fetched through CS0 with the window off";
  EXPECT_EQ(c.data_read16(0xF2), 0xBFFFu);
  EXPECT_EQ(c.data_read16(0xF4), 0x0007u);
  EXPECT_EQ(c.data_read16(0xF6), 0xF010u);

  // Before MBAR is written the window's addresses are the board's.
  c.accesses = 0;
  c.data_read8(0xFFF027);
  EXPECT_EQ(c.accesses, 1);

  c.place_window();
  EXPECT_EQ(c.module_base, 0xFFF000u);
  EXPECT_EQ(c.space_mask, 7u) << "bit 12 set";
  c.accesses = 0;
  EXPECT_EQ(c.data_read8(0xFFF027), 0x0Fu) << "PIVR after reset, supervisor access";
  EXPECT_EQ(c.accesses, 0);
  c.S = 0;
  c.data_read8(0xFFF027);
  EXPECT_EQ(c.accesses, 1) << "user-mode data accesses bypass the window";
  c.S = 1;

  // SCR by words and as a long; a long write at 0xF2 moves the window but keeps MBAR.
  c.data_write16(0xF4, 0x1234);
  c.data_write16(0xF6, 0x5678);
  EXPECT_EQ(c.SCR, 0x12345678u);
  c.data_write32(0xF4, 0xCAFEF00D);
  EXPECT_EQ(c.SCR, 0xCAFEF00Du);
  // The low word 0x0123 does two jobs: its low 12 bits put the window at 0x123000, with bit 12
  // clear opening it to user accesses, and it replaces the low half of SCR, turning 0xCAFEF00D
  // into 0xCAFE0123.
  c.data_write32(0xF2, 0x00000123);
  EXPECT_EQ(c.module_base, 0x123000u);
  EXPECT_EQ(c.space_mask, 0u);
  EXPECT_EQ(c.MBAR, 0xBFFF);
  EXPECT_EQ(c.SCR, 0xCAFE0123u);
  c.S = 0;
  c.accesses = 0;
  EXPECT_EQ(c.data_read8(0x123027), 0x0Fu) << "space mask 0 opens it to user accesses";
  EXPECT_EQ(c.accesses, 0);

  // The rest of 0xF0-0xFF reads 0 and ignores writes without reaching the board.
  c.accesses = 0;
  // S is still 0 from the step above, so these are user-mode accesses.
  c.data_write8(0xF3, 0x55);
  EXPECT_EQ(c.data_read8(0xF3), 0u);
  EXPECT_EQ(c.data_read32(0xF4), 0u);
  EXPECT_EQ(c.accesses, 0);
  EXPECT_EQ(c.MBAR, 0xBFFF);
}

TEST(M68307Window, UnmappedModuleOffsetsAndWidths) {
  Bus c;
  c.place_window();
  c.accesses = 0;
  // Offsets that hold no register at the given width. Writes must vanish and reads give 0, and
  // none of them may fall through to the board, which the access count confirms after the loop.
  const struct {
    uint32_t offset;
    int size;
  } quiet[] = {{0x050, 1}, {0x0FF, 2}, {0x101, 2}, {0x14A, 1}, {0x141, 2}, {0xFFF, 4}};
  for (const auto& q : quiet) {
    SCOPED_TRACE(q.offset);
    const uint32_t a = Bus::kWindow + q.offset;
    if (q.size == 1) {
      c.data_write8(a, 0xFF);
      EXPECT_EQ(c.data_read8(a), 0u);
    } else if (q.size == 2) {
      c.data_write16(a, 0xFFFF);
      EXPECT_EQ(c.data_read16(a), 0u);
    } else {
      c.data_write32(a, ~0u);
      EXPECT_EQ(c.data_read32(a), 0u);
    }
  }
  EXPECT_EQ(c.accesses, 0);
  // Word and long accesses that start in the SIM's last bytes stay inside it.
  c.data_write32(Bus::kWindow + 0x4E, 0x11223344);
  // Only the high half, 0x1122, fits at 0x4E. The 0x3344 that would go past the end is dropped,
  // and the long read fills that half with 0.
  EXPECT_EQ(c.data_read16(Bus::kWindow + 0x4E), 0x1122u);
  EXPECT_EQ(c.data_read32(Bus::kWindow + 0x4E), 0x11220000u);
  c.data_write16(Bus::kWindow + 0x13E, 0xABCD);
  EXPECT_EQ(c.data_read32(Bus::kWindow + 0x13E), 0xABCD0000u);
}

TEST(M68307ChipSelects, DecodeFromBaseAndOptionRegisters) {
  Bus c;
  // The result is the chip select's number plus one, with 0 for none, so 1 means CS0. Where
  // several match, the lowest wins.
  EXPECT_EQ(c.chip_select(0x0000), 1) << "after reset all four select the first 8 KB";
  EXPECT_EQ(c.chip_select(0x1FFF), 1);
  EXPECT_EQ(c.chip_select(0x2000), 0);

  c.place_window();
  // Bit 0 of a base register enables it, and the address bits sit 11 places down: 0x0800 << 11 =
  // 0x400000. The option register is a mask on the same scale: 0x1FC0 << 11 = 0xFE0000 leaves 17
  // address bits free, which is 128 KB.
  c.sim16(0x40, 0x0001);  // CS0: 2 MB at 0
  c.sim16(0x42, 0x1C00);
  c.sim16(0x44, 0x0801);  // CS1: 128 KB at 0x400000
  c.sim16(0x46, 0x1FC0);
  c.sim16(0x48, 0x0A00);  // CS2 at 0x500000, disabled
  c.sim16(0x4A, 0x1FFC);
  c.sim16(0x4C, 0x0C01);  // CS3: 8 KB at 0x600000
  c.sim16(0x4E, 0x1FFC);
  // Each enabled range is tried at its first and last byte and just past its end. 0x500000 gives 0
  // because CS2's enable bit is clear.
  const struct {
    uint32_t address;
    int cs;
  } cases[] = {{0x000000, 1}, {0x1FFFFF, 1}, {0x200000, 0}, {0x400000, 2}, {0x41FFFF, 2},
               {0x420000, 0}, {0x500000, 0}, {0x600000, 4}, {0x601FFF, 4}, {0x602000, 0}};
  for (const auto& k : cases) EXPECT_EQ(c.chip_select(k.address), k.cs) << std::hex << k.address;
  // The argument counts from one like chip_select's result, so 2 asks for CS1.
  EXPECT_EQ(c.SIM.chip_select_base(2), 0x400000u);

  // Board accesses carry the chip select, fetches included.
  c.data_read8(0x400010);
  EXPECT_EQ(c.last_cs, 2);
  c.PC = 0x600000;
  c.fetch_imm16();
  EXPECT_EQ(c.last_cs, 4);
  c.space_write8(0x41FFFE, 1, 0);
  EXPECT_EQ(c.last_cs, 2);
}

TEST(M68307Ports, WritesReachTheHooksWithChangedBits) {
  Bus c;
  c.place_window();
  c.data_write8(Bus::kWindow + 0x15, 0x5A);
  c.data_write16(Bus::kWindow + 0x14, 0x005B);
  c.data_write16(Bus::kWindow + 0x1A, 0x7001);
  c.data_write16(Bus::kWindow + 0x1A, 0x4001);
  c.data_write32(Bus::kWindow + 0x18, 0xFFFF4301);  // PBDDR and PBDAT at once
  using P = std::pair<uint32_t, uint32_t>;
  // The first value of each pair is the old output XOR the new one: 0x5A to 0x5B changes 0x01,
  // 0x7001 to 0x4001 changes 0x3000, and 0x4001 to 0x4301 changes 0x0300.
  EXPECT_EQ(c.port_a, (std::vector<P>{{0x5A, 0x5A}, {0x01, 0x5B}}));
  EXPECT_EQ(c.port_b, (std::vector<P>{{0x7001, 0x7001}, {0x3000, 0x4001}, {0x0300, 0x4301}}));

  // PBDAT reads the input pins where PBDDR has inputs.
  c.set_port_b_input(0x8040);
  c.sim16(0x18, 0x00FF);
  // PBDDR 0x00FF makes the low byte output and the high byte input, so 0x01 comes from the latched
  // 0x4301 and 0x80 from the pins' 0x8040.
  EXPECT_EQ(c.data_read16(Bus::kWindow + 0x1A), 0x8001u);
  c.sim16(0x18, 0x0000);
  EXPECT_EQ(c.data_read16(Bus::kWindow + 0x1A), 0x8040u);
}

TEST(M68307Timer, CountsToReferenceAndRestarts) {
  const struct {
    const char* name;
    uint16_t tmr;
    uint16_t tcn_after_12;
  } cases[] = {{"free running", 0x0313, 3}, {"restart on reference", 0x031B, 1}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    timer_module t;
    t.reset();
    t.set_reg(0, timer_module::TRR, 2);
    t.write16(timer_module::TMR, k.tmr);
    t.clock(7);
    EXPECT_FALSE(t.reg(0, timer_module::TER) & timer_module::kRef);
    t.clock(1);
    EXPECT_TRUE(t.reg(0, timer_module::TER) & timer_module::kRef) << "after 8 cycles";
    EXPECT_TRUE(t.interrupt(0));
    t.clock(4);
    EXPECT_EQ(t.reg(0, timer_module::TCN), k.tcn_after_12);
    // Writing a one to REF's byte clears it.
    t.write8(timer_module::TER + 1, 0x02);
    EXPECT_EQ(t.reg(0, timer_module::TER), 0);
  }
}

// One clock of many cycles counts as many single ones, the reference included.
TEST(M68307Timer, LongClocksCountLikeSingleCycles) {
  // In the first row the count goes 1, 0, 1, 0, 1, restarting twice. Starting on the reference
  // doesn't count as reaching it, so 4 plus 30 gives 34 without an event. With the clock divided
  // by 3, 10 cycles make 3 counts and a remainder.
  const struct {
    const char* name;
    uint16_t tmr, trr, tcn;
    int cycles;
    uint16_t tcn_after;
    bool ref;
  } cases[] = {
      {"restarts twice in one clock", 0x001B, 2, 0, 5, 1, true},
      {"runs past the reference", 0x0013, 2, 0, 5, 5, true},
      {"stops short of it", 0x0013, 9, 0, 5, 5, false},
      {"at the reference already: a whole turn to the next", 0x0013, 4, 4, 30, 34, false},
      {"wraps to a reference of 0", 0x0013, 0, 0xFFFE, 3, 1, true},
      {"prescaled: whole periods only", 0x0213, 100, 0, 10, 3, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    timer_module t;
    t.reset();
    t.set_reg(0, timer_module::TRR, k.trr);
    t.set_reg(0, timer_module::TCN, k.tcn);
    // TMR is written last because it starts the timer; the reference and the starting count must
    // be in place by then, and this write must leave the count alone.
    t.write16(timer_module::TMR, k.tmr);
    t.clock(k.cycles);
    EXPECT_EQ(t.reg(0, timer_module::TCN), k.tcn_after);
    EXPECT_EQ((t.reg(0, timer_module::TER) & timer_module::kRef) != 0, k.ref);
  }
}

TEST(M68307Timer, StoppedOrExternalClockAndWatchdog) {
  timer_module t;
  t.reset();
  t.set_reg(1, timer_module::TRR, 1);
  t.write16(0x10 + timer_module::TMR, 0x0004);  // ICLK 10: not the master clock
  t.clock(100);
  EXPECT_EQ(t.reg(1, timer_module::TCN), 0);
  t.write16(0x10 + timer_module::TMR, 0x0002);  // RST clear
  t.clock(100);
  EXPECT_EQ(t.reg(1, timer_module::TCN), 0);

  t.write16(0x10 + timer_module::WRR, 0x0003);
  t.write16(0x10 + timer_module::WCN, 0);  // restart: the reset WRR already ran it
  // A restart sets the counter to 0xFFFF, so its first count brings it to 0. The 256 cycles are
  // carried over, and the next 1000 take the total past 256, yet one call to clock adds at most
  // one count.
  t.clock(256);
  EXPECT_EQ(t.reg(1, timer_module::WCN), 0xFFFF) << "not above 256 yet";
  t.clock(1000);
  EXPECT_EQ(t.reg(1, timer_module::WCN), 0) << "one count per clock";
  // Three of these four calls take the counter from 0 to 3; the fourth must leave it there.
  t.clock(1000);
  t.clock(1000);
  t.clock(1000);
  t.clock(1000);
  EXPECT_EQ(t.reg(1, timer_module::WCN), 3) << "holds at WRR";
  t.write16(0x10 + timer_module::WCN, 0);
  EXPECT_EQ(t.reg(1, timer_module::WCN), 0xFFFF) << "any write restarts it";
  EXPECT_EQ(t.watchdog_accumulator, 0);
}

// The vector the core takes when the modules' clock raises an interrupt, or -1.
int taken_vector(Bus& c, int cycles) {
  // Supervisor mode with interrupt mask 0, so a request at any level can be taken. PC starts below
  // kHandlers; if it is still there afterwards, nothing was taken. No instruction runs: a PC of
  // 0x84A0 means vector 0x4A.
  c.set_sr(0x2000);
  c.PC = 0x1000;
  c.clock_modules(cycles);
  if (c.PC < Bus::kHandlers) return -1;
  return static_cast<int>((c.PC - Bus::kHandlers) / 16);
}

TEST(M68307Interrupts, ModulesRequestTheirLevelsAndVectors) {
  Bus c;
  c.place_window();
  c.sim16(0x24, 0x5300);  // PICR: timer 1 level 5, timer 2 level 3
  c.data_write8(Bus::kWindow + 0x27, 0x40);
  c.data_write16(Bus::kWindow + 0x122, 1);  // timer 1 TRR
  // With no prescaling and a reference of 1, a single cycle is enough to raise the interrupt. Its
  // vector 0x4A combines the 0x40 from PIVR with timer 1's own low digit.
  c.data_write16(Bus::kWindow + 0x120, 0x0013);
  EXPECT_EQ(taken_vector(c, 1), 0x4A);
  EXPECT_EQ(c.interrupt_mask, 5u);

  // Timer 1 is stopped and its event cleared before timer 2 starts. Its level 5 request would
  // otherwise be taken ahead of timer 2's level 3.
  c.data_write16(Bus::kWindow + 0x120, 0);
  c.data_write8(Bus::kWindow + 0x129, 0x02);
  c.data_write16(Bus::kWindow + 0x132, 1);  // timer 2
  c.data_write16(Bus::kWindow + 0x130, 0x0013);
  EXPECT_EQ(taken_vector(c, 1), 0x4B);
  EXPECT_EQ(c.interrupt_mask, 3u);
  c.data_write16(Bus::kWindow + 0x130, 0);
  c.data_write8(Bus::kWindow + 0x139, 0x02);
  EXPECT_EQ(taken_vector(c, 1), -1);

  // UART level from PICR bits 6-4, its own vector.
  c.sim16(0x24, 0x0040);
  c.data_write8(Bus::kWindow + 0x119, 0x77);  // UIVR
  c.data_write8(Bus::kWindow + 0x10B, 0x01);  // UIER: TxRDY
  c.data_write8(Bus::kWindow + 0x105, 0x04);  // transmitter on
  EXPECT_EQ(taken_vector(c, 4), 0x77);
  // Turns the UART's interrupt off so that its still-ready transmitter can't raise a request
  // during the M-Bus steps.
  c.data_write8(Bus::kWindow + 0x10B, 0x00);

  // M-Bus: MIEN and MIF, level PICR bits 2-0.
  c.sim16(0x24, 0x0002);
  c.data_write8(Bus::kWindow + 0x145, 0xF0);  // MEN MIEN MSTA MTX
  c.data_write8(Bus::kWindow + 0x149, 0xA0);
  EXPECT_EQ(taken_vector(c, 4), -1) << "transfer still running";
  // With the checks before and after, the modules are clocked kTransferDelay times in all, and the
  // last of them must take the vector.
  for (int i = 0; i < mbus_module::kTransferDelay - 2; ++i) c.clock_modules(4);
  EXPECT_EQ(taken_vector(c, 4), 0x4D);
}

TEST(M68307Uart, TransmitterRingAndStatus) {
  uart_module u;
  u.write(0x05, 0x04);
  EXPECT_EQ(u.USR & 0x0C, 0x0C);
  EXPECT_EQ(u.UISR & 1, 1);
  // Writing the byte clears both ready and empty. The next clock moves it into the ring and sets
  // ready, but empty returns only after kTransmitSteps more clocks.
  u.write(0x07, 'A');
  EXPECT_EQ(u.USR & 0x0C, 0);
  u.clock();
  EXPECT_EQ(u.transmitted[0], 'A');
  EXPECT_EQ(u.USR & 0x0C, 0x04) << "ready again, not yet empty";
  for (int i = 0; i < uart_module::kTransmitSteps; ++i) u.clock();
  EXPECT_EQ(u.USR & 0x08, 0x08);

  // 'A' already took slot 0, so byte i lands in slot (1 + i) % 60. The last byte, 60, overwrites
  // slot 1 and leaves ring_index at 2.
  for (int i = 0; i < uart_module::kRing + 1; ++i) {
    u.write(0x07, static_cast<uint8_t>(i));
    for (int s = 0; s <= uart_module::kTransmitSteps; ++s) u.clock();
  }
  EXPECT_EQ(u.ring_index, 2) << "the ring wraps at 60";
  EXPECT_EQ(u.transmitted[1], 60);

  // Mode registers through the pointer; the output port set and clear registers.
  u.write(0x05, 0x10);
  u.write(0x01, 0x13);
  u.write(0x01, 0x07);
  EXPECT_EQ(u.UMR1, 0x13);
  EXPECT_EQ(u.UMR2, 0x07);
  // Setting 0x0F and then clearing 0x05 leaves 0x0A. Each register acts on the bits written as
  // ones.
  u.write(0x1D, 0x0F);
  u.write(0x1F, 0x05);
  EXPECT_EQ(u.UOP, 0x0A);
  u.write(0x05, 0x08);
  u.write(0x07, 'B');
  u.clock();
  EXPECT_EQ(u.ring_index, 2) << "transmitter off: nothing sent";
}

// Drives one M-Bus byte and runs its transfer to completion; returns RXAK.
int mbus_byte(mbus_module& m, uint8_t value) {
  m.write(0x09, value);
  while (m.delay > 0) m.clock();
  // The bit is set when the byte was not acknowledged, so 0 means a device answered.
  return m.MBSR & mbus_module::kRxak;
}

TEST(M68307Mbus, WriteTransferAcknowledgesAndWrites) {
  Bus c;
  mbus_module& m = c.mbus;
  // MEN, MSTA and MTX together make a start condition, so the next byte is taken as a device
  // address. After it come the address within the device and then the data.
  m.write(0x05, 0xB0);
  EXPECT_EQ(m.state, mbus_module::kDevice);
  EXPECT_EQ(mbus_byte(m, 0xA2), 0) << "page bits ignored for device 0xA0";
  EXPECT_EQ(m.page, 0);
  EXPECT_EQ(mbus_byte(m, 0x10), 0);
  EXPECT_EQ(mbus_byte(m, 0x55), 1) << "the data byte is not acknowledged";
  EXPECT_EQ(mbus_byte(m, 0x66), 1) << "a page write: the next address";
  using W = std::tuple<int, uint32_t, uint32_t>;
  EXPECT_EQ(c.mbus_writes, (std::vector<W>{{0xA0, 0x10, 0x55}, {0xA0, 0x11, 0x66}}));
  EXPECT_EQ(m.MBSR & (mbus_module::kMcf | mbus_module::kMif | mbus_module::kMbb), 0xA2);
  m.write(0x07, 0x00);
  EXPECT_EQ(m.MBSR & mbus_module::kMif, 0);
  // Clearing MSTA is the stop condition: it ends the transfer and frees the bus while the module
  // stays enabled.
  m.write(0x05, 0x80);
  EXPECT_EQ(m.state, mbus_module::kIdle);
  EXPECT_EQ(m.MBSR & mbus_module::kMbb, 0);
}

TEST(M68307Mbus, DevicesReadsAndAddressWrap) {
  Bus c;
  mbus_module& m = c.mbus;
  m.write(0x05, 0xB0);
  EXPECT_EQ(mbus_byte(m, 0x50), 1) << "no device 0x50";
  m.write(0x05, 0xB4);  // repeated start
  // 0xAA is device 0xA8 with page 1 in bits 3-1. With the address byte 0xFF that follows, the full
  // address is 0x1FF. Bit 0 asks for a read, as in 0xAB below.
  EXPECT_EQ(mbus_byte(m, 0xAA), 0) << "device 0xA8 page 1";
  EXPECT_EQ(mbus_byte(m, 0xFF), 0);
  m.write(0x05, 0xB4);
  EXPECT_EQ(mbus_byte(m, 0xAB), 0) << "read, page kept";
  // Reading the data register also starts the next transfer, which has to finish before the second
  // read. The bus returns 0x40 + 0x1FF = 0x23F, cut to 0x3F; the next address is 0x100, not 0x200,
  // and gives 0x40.
  EXPECT_EQ(m.read(0x09), 0x3Fu) << "the byte at 0x1FF";
  while (m.delay > 0) m.clock();
  EXPECT_EQ(m.read(0x09), 0x40u) << "the address wraps within its page";
  using R = std::pair<int, uint32_t>;
  EXPECT_EQ(c.mbus_reads, (std::vector<R>{{0xA8, 0x1FF}, {0xA8, 0x100}}));
  EXPECT_EQ(m.read(0x05) & mbus_module::kRsta, 0) << "RSTA reads clear";
  while (m.delay > 0) m.clock();
  m.write(0x05, 0x00);
  m.write(0x09, 0x12);
  EXPECT_EQ(m.delay, 0) << "no transfer without MSTA or MTX";
}

TEST(M68307Core, ExecutesAndClocksTheModules) {
  Bus c;
  c.place_window();
  // nop; bra.s *
  const uint16_t code[] = {0x4E71, 0x60FE};
  for (int i = 0; i < 2; ++i) {
    c.mem[0x1000 + 2 * i] = static_cast<uint8_t>(code[i] >> 8);
    c.mem[0x1001 + 2 * i] = static_cast<uint8_t>(code[i]);
  }
  // The reference is too high to be reached here, and the timer counts every master clock cycle.
  // Its count therefore equals the sum of the cycles execute() returns, provided each instruction
  // clocks the modules by exactly that amount.
  c.data_write16(Bus::kWindow + 0x122, 0xFFFF);
  c.data_write16(Bus::kWindow + 0x120, 0x0003);
  int cycles = 0;
  for (int i = 0; i < 10; ++i) cycles += c.execute();
  // The nop runs once, and the other nine steps are the branch jumping to itself at 0x1002.
  EXPECT_EQ(c.PC, 0x1002u);
  EXPECT_EQ(c.timer.reg(0, timer_module::TCN), cycles);
  EXPECT_EQ(c.last_cs, 1) << "fetches through CS0";
}

}  // namespace
