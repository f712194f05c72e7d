// ctest-labels: system80 tms99xx thread
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "boards/board_table.h"
#include "boards/system80/tsys80.h"
#include "formats/machine_state.h"
#include "layout_fakes.h"
#include "machine/settings.h"
#include "platform/ui_executor.h"
#include "test_support.h"
#include "tms99xx_fixtures.h"

namespace f = layout_fakes;
namespace fx = tms99xx_fixtures::sys80;
using namespace std::chrono_literals;
using testing_support::TempDir;
using testing_support::write_bytes;

namespace {

// The host keeps plain pointers to its sibling members and to the caller's executor, so a rig has
// to stay where it was built and outlive the boards made from it.
struct Rig {
  explicit Rig(UiExecutor& ui) {
    host.ui = &ui;
    host.layout = &layout;
    host.main = &bridge;
    host.log = &log;
  }
  LayoutTables layout;
  f::Bridge bridge;
  testing_support::RecordingLog log;
  BoardHost host;
};

// A ROM of the reset vector (workspace >3800, entry >0100), the level 1 and 2 vectors and
// `program` at >0100.
std::vector<uint8_t> rom_of(const std::vector<uint16_t>& program,
                            const std::vector<uint16_t>& handler = {0x0380}) {
  // The image ends just below >3000, where RAM begins, and words not set here stay zero. Levels 1
  // and 2 share the handler at >0200 but enter it with their own workspaces, >3820 and >3840. The
  // default handler is a lone RTWP.
  std::vector<uint8_t> rom(0x3000, 0);
  tms99xx_fixtures::put_words(rom, 0, {0x3800, 0x0100, 0x3820, 0x0200, 0x3840, 0x0200});
  tms99xx_fixtures::put_words(rom, 0x0100, program);
  tms99xx_fixtures::put_words(rom, 0x0200, handler);
  return rom;
}

class System80Test : public ::testing::Test {
 protected:
  // The settings are shared by the whole process, so a port map or delay set by one test is
  // cleared on both sides of it and cannot leak into the next.
  void SetUp() override { reset_settings(); }
  void TearDown() override { reset_settings(); }

  // Builds a board from files already in the temporary directory. The ROMs are loaded before the
  // reset because the reset takes its workspace and entry point from the vector at address 0.
  std::unique_ptr<TSYS80> board(std::vector<std::string> roms) {
    auto t =
        std::make_unique<TSYS80>(rig.host, "game.gam", dir.path().string(), std::move(roms), false);
    t->LoadRoms();
    t->ResetBoard();
    return t;
  }
  std::unique_ptr<TSYS80> board_with(const std::vector<uint8_t>& rom) {
    write_bytes(dir / "a.bin", rom);
    return board({"a.bin"});
  }
  // Steps the processor on the test's own thread, one instruction per call, so the state can be
  // inspected between steps without parking a board thread.
  static void run(TSYS80& t, int steps) {
    for (int i = 0; i < steps; ++i) t.board.execute();
  }
  // Words are stored high byte first: 0x12 at a and 0x34 at a + 1 give 0x1234. It reads the array
  // directly, so a look at RAM does not go through the memory map and cannot stop the board.
  uint16_t word_at(const TSYS80& t, uint16_t a) {
    return static_cast<uint16_t>(t.board.memory[a] << 8 | t.board.memory[a + 1u]);
  }

  TempDir dir;
  // Declared before the rig, which takes its address, and therefore destroyed after it.
  InlineExecutor ui;
  Rig rig{ui};
};

TEST_F(System80Test, FixtureDrivesLampMeterLedSoundReelsAndTakesBothTimers) {
  // The port map has to be in place before the program runs, since the board looks up the type of
  // a port when that port is written.
  for (const auto& e : fx::io_map_entries()) settings.io_map[e.port] = {e.type, e.value};
  // The upper four bits, 0xA, are the part of this byte that survives into the copy the program
  // makes. The lower four are replaced by the optics.
  InputMatrix[0] = 0xA0;
  auto t = board_with(fx::rom());
  run(*t, 40000);
  const SYS80& b = t->board;
  for (int i = 0; i < SYS80::kLamps; ++i)
    EXPECT_EQ(b.lamp_store.lit(i), i == fx::kLamp) << "lamp " << i;
  EXPECT_EQ(b.meter_store.meter_byte, 0x01);
  EXPECT_EQ(b.leds.pattern[fx::kDigit], led::kBcd[5]);
  EXPECT_EQ(b.psg.registers[8], fx::kAyVolume);
  // The four reels are driven alike, so besides having moved they must all stand at the same
  // position.
  for (int r = 0; r < 4; ++r) {
    EXPECT_GT(b.reels.reels[r].position, 8) << "reel " << r;
    EXPECT_EQ(b.reels.reels[r].position, b.reels.reels[0].position);
  }
  // Bits 0-3 are the complemented optics, all dark without a layout.
  EXPECT_EQ(b.memory[fx::kInputCopy], 0xAF);
  // The program counts the interrupts of both timers in RAM. With periods of 1042 and 25,000
  // cycles the ratio is about 24; the check asks for 20, which leaves room for a period of timer B
  // that is still under way.
  const int a = word_at(*t, fx::kTimerACount), bb = word_at(*t, fx::kTimerBCount);
  EXPECT_GT(a, 100);
  EXPECT_GT(bb, 2);
  EXPECT_GT(a, 20 * bb) << "timer A runs 24 times as often";
  EXPECT_EQ(t->run_state.load(), run_states::kRun);
}

// Timer A: after more than 1042 cycles level 1 goes through vector >0004 and comes back after
// each RTWP until acknowledged on a rising edge of CRU >050.
TEST_F(System80Test, TimerALevelStaysPresentedUntilAcknowledged) {
  // LIMI 1 ; JMP $; the handler counts and returns without acknowledging.
  auto t = board_with(rom_of({0x0300, 0x0001, 0x10FF}, {0x05A0, 0x3A00, 0x0380}));
  SYS80& b = t->board;
  // The bound turns an interrupt that fails to appear into a failed assertion below instead of an
  // endless loop.
  for (int i = 0; i < 1000 && b.pending == 0; ++i) run(*t, 1);
  ASSERT_EQ(b.pending, SYS80::kTimerA);
  EXPECT_GT(t->cycle_total.load(), static_cast<uint32_t>(SYS80::kTimerAPeriod));
  EXPECT_EQ(b.int_level, 1);
  // Presenting a level and taking it are separate: the request is pending here, but the handler
  // has not counted yet.
  EXPECT_EQ(word_at(*t, 0x3A00), 0);
  run(*t, 2);
  // The main program runs with workspace >3800, so >3820 can have come only from the vector.
  EXPECT_EQ(b.wp(), 0x3820) << "through the level 1 vector";
  run(*t, 60);
  const int taken = word_at(*t, 0x3A00);
  // A round is just the handler's two instructions and the interrupted jump, so 60 steps hold far
  // more than five of them.
  EXPECT_GT(taken, 5) << "taken again after each RTWP";

  b.cru_write(0x050, 1);
  EXPECT_EQ(b.pending & SYS80::kTimerA, 0);
  EXPECT_EQ(b.ack_a, 1);
  // Twenty short instructions starting from zero stay well below 1042 cycles, so no new request
  // can disturb the check that the count stands still.
  b.timer_a = 0;
  run(*t, 20);
  EXPECT_EQ(word_at(*t, 0x3A00), taken);

  // The latch is 1 already: another 1 is no edge.
  b.pending |= SYS80::kTimerA;
  b.cru_write(0x050, 1);
  EXPECT_EQ(b.pending & SYS80::kTimerA, SYS80::kTimerA);
  // Writing 0 lowers the latch without acknowledging anything; it makes the next 1 a rising edge
  // again.
  b.cru_write(0x050, 0);
  b.cru_write(0x050, 1);
  EXPECT_EQ(b.pending & SYS80::kTimerA, 0);
}

TEST_F(System80Test, BothTimersAtOnceLevelOneFirstThenLevelTwo) {
  auto t = board_with(rom_of({0x10FF}));  // mask 0: nothing is taken
  SYS80& b = t->board;
  // Both counters start at their full period, so the cycles of a single instruction carry the two
  // of them over in the same step.
  b.timer_a = SYS80::kTimerAPeriod;
  b.timer_b = SYS80::kTimerBPeriod;
  run(*t, 1);
  EXPECT_EQ(b.pending, SYS80::kTimerA | SYS80::kTimerB);
  EXPECT_EQ(b.int_level, 1);
  // The counter has been taken back below its period, so the steps that follow do not raise timer
  // A again.
  EXPECT_LT(b.timer_a, SYS80::kTimerAPeriod);
  b.cru_write(0x050, 1);
  // The level is worked out anew during a step. With timer A acknowledged, the request of timer B
  // that it had covered comes forward.
  run(*t, 1);
  EXPECT_EQ(b.int_level, 2);
  b.cru_write(0x051, 1);
  run(*t, 1);
  EXPECT_EQ(b.int_level, tms99xx::kNoLevel);
  EXPECT_EQ(b.pending, 0);
}

TEST_F(System80Test, SerialControllerRequestPresentsLevelThreeWhileItLasts) {
  auto t = board_with(rom_of({0x10FF}));
  SYS80& b = t->board;
  // The request is set by hand in the controller. Unlike the timer requests it has no acknowledge
  // bit: the level follows these bits and goes away when they are cleared.
  b.serial.interrupt_bits = tms9902::kRbInt;
  run(*t, 1);
  EXPECT_EQ(b.pending, SYS80::kSerial);
  EXPECT_EQ(b.int_level, 3);
  b.serial.interrupt_bits = 0;
  run(*t, 1);
  EXPECT_EQ(b.pending, 0);
  EXPECT_EQ(b.int_level, tms99xx::kNoLevel);
}

TEST_F(System80Test, CruInputsCarryComplementedOpticsAndKeepOtherBits) {
  auto t = board_with(rom_of({0x10FF}));
  SYS80& b = t->board;
  InputMatrix[0] = 0x5F;
  InputMatrix[1] = 0x02;
  for (uint32_t bit = 0; bit < 4; ++bit) EXPECT_EQ(b.cru_read(bit), 1) << bit;
  // Optics 0 and 2 are lit, and the complement of 0101 is 1010. Bits 0 and 2 therefore read 0, and
  // the low half of the input byte becomes 0xA while the upper 0x5 is kept.
  b.reels.optic_bits = 0x05;
  EXPECT_EQ(b.cru_read(0), 0);
  EXPECT_EQ(b.cru_read(1), 1);
  EXPECT_EQ(b.cru_read(2), 0);
  EXPECT_EQ(InputMatrix[0].load(), 0x5A) << "bits 4-7 belong to the main thread";
  // Bit 9 is bit 1 of the second input byte, which was set to 0x02; bit 8 is its clear neighbour.
  EXPECT_EQ(b.cru_read(9), 1);
  EXPECT_EQ(b.cru_read(8), 0);
  EXPECT_EQ(b.cru_read(32), 1);
  EXPECT_EQ(b.cru_read(255), 1);
}

TEST_F(System80Test, OptoReadAtTheLoggedAddressIsLogged) {
  auto t = board_with(rom_of({0x10FF}));
  SYS80& b = t->board;
  // No instruction is executed here. The address is planted in the program counter because the log
  // depends on it and prints it, in lower case hexadecimal.
  b.pc = 0x297A;
  b.cru_read(2);
  b.cru_write(0x055, 1);
  ASSERT_EQ(rig.log.lines.size(), 2u);
  EXPECT_EQ(rig.log.lines[0].second, "Read opto 0002 @ 297a val 1");
  EXPECT_EQ(rig.log.lines[1].second, "Wrote 01 to Port 0055 @ 297a");
  EXPECT_EQ(rig.log.lines[1].first, 0xB0);
}

TEST_F(System80Test, MemoryMapRomDropsWritesAndLowRamReadsUnmapped) {
  auto t = board_with(rom_of({0x10FF}));
  SYS80& b = t->board;
  // With this switch an unmapped access shows up as a change of the run state, which the checks
  // below rely on.
  t->stop_on_unmapped = 1;
  b.write(0x0100, 0xAA);
  // The first byte of the jump 0x10FF is still there, so the write was dropped.
  EXPECT_EQ(b.memory[0x0100], 0x10);
  EXPECT_EQ(t->run_state.load(), run_states::kRun) << "a ROM write is not unmapped";
  b.write(0x3000, 0x55);
  b.write(0x3400, 0x66);
  EXPECT_EQ(b.memory[0x3000], 0x55);
  EXPECT_EQ(b.read(0x3400), 0x66);
  EXPECT_EQ(t->run_state.load(), run_states::kRun);
  // A write to >3000 reaches the array, but a read by the processor yields 0 and stops the board.
  // RAM at >3400 reads back normally.
  EXPECT_EQ(b.read(0x3000), 0);
  EXPECT_EQ(t->run_state.load(), run_states::kStop);
  EXPECT_EQ(t->ReadMemory(0x3000), 0x55) << "the debugger sees the stored byte";
  // The first address past the 64 KB space gives -1, which no stored byte can be.
  EXPECT_EQ(t->ReadMemory(0x10000), -1);
}

TEST_F(System80Test, JumpIntoRamStopsBeforeExecuting) {
  auto t = board_with(rom_of({0x0460, 0x3000}));  // B @>3000
  SYS80& b = t->board;
  b.memory[0x3000] = 0x05;  // INC R0, were it to run
  b.memory[0x3001] = 0x80;
  run(*t, 1);
  EXPECT_EQ(b.pc, 0x3000);
  // Taken after the branch, so the comparison below shows that the refused step used no cycles.
  const uint32_t cycles = t->cycle_total.load();
  run(*t, 1);
  EXPECT_EQ(t->run_state.load(), run_states::kStop);
  EXPECT_EQ(t->cycle_total.load(), cycles);
  // R0 is the first word of workspace >3800. It would be 1 had the planted instruction run.
  EXPECT_EQ(word_at(*t, 0x3800), 0);
}

TEST_F(System80Test, IoMapEntriesDriveTheirDevices) {
  auto t = board_with(rom_of({0x10FF}));
  SYS80& b = t->board;
  struct Case {
    int port;
    uint8_t type, value;
    int bit;
    int meter;  // expected meter byte
  };
  // The rows build on each other, because they share one meter byte. Value n from 1 to 8 drives
  // bit n - 1, so 3 gives 0x04 and 8 gives 0x80. The values 0, 9 and 255 and the two other types
  // must leave that 0x80 alone.
  const Case cases[] = {
      {0x020, io_type::kMeter, 3, 1, 0x04}, {0x020, io_type::kMeter, 3, 0, 0x00},
      {0x021, io_type::kMeter, 8, 1, 0x80}, {0x022, io_type::kMeter, 0, 1, 0x80},
      {0x023, io_type::kMeter, 9, 1, 0x80}, {0x024, io_type::kMeter, 255, 0, 0x80},
      {0x025, io_type::kTriac, 1, 1, 0x80}, {0x026, io_type::kUnused, 1, 1, 0x80},
  };
  for (const Case& c : cases) {
    settings.io_map[c.port] = {c.type, c.value};
    b.cru_write(static_cast<uint32_t>(c.port), static_cast<uint8_t>(c.bit));
    EXPECT_EQ(b.meter_store.meter_byte, c.meter) << "port " << c.port << " value " << +c.value;
  }

  // Segment bits 0 and 1 (inverted on the digit), then digit 9 = column 1, strobe 6.
  settings.io_map[0x030] = {io_type::kLedSeg, 0};
  settings.io_map[0x031] = {io_type::kLedSeg, 1};
  settings.io_map[0x032] = {io_type::kLedSegDigit, 9};
  // A segment number beyond the eight bits must not disturb the pattern being gathered.
  settings.io_map[0x033] = {io_type::kLedSeg, 200};
  b.cru_write(0x033, 1);
  b.cru_write(0x030, 1);
  b.cru_write(0x031, 1);
  b.cru_write(0x032, 0);
  // Writing 0 to the digit port transfers nothing; the gathered segments reach the digit with the
  // 1 below. Segments 0 and 1 make 0x03, which is stored inverted as 0xFC.
  EXPECT_EQ(b.leds.pattern[9], 0);
  b.cru_write(0x032, 1);
  EXPECT_EQ(b.leds.pattern[9], 0xFC);

  // BCD 3 to digit 4; a digit past the store is ignored.
  settings.io_map[0x040] = {io_type::kLedBcd, 0};
  settings.io_map[0x041] = {io_type::kLedBcd, 1};
  settings.io_map[0x042] = {io_type::kLedBcdDigit, 4};
  settings.io_map[0x043] = {io_type::kLedBcdDigit, 250};
  b.cru_write(0x040, 1);
  b.cru_write(0x041, 1);
  b.cru_write(0x042, 1);
  b.cru_write(0x043, 1);
  EXPECT_EQ(b.leds.pattern[4], led::kBcd[3]);

  // Lamps: every port left at type 0 below >140; none at or above it.
  b.cru_write(0x13F, 1);
  EXPECT_TRUE(b.lamp_store.lit(0x13F));
  const int updates = t->update_counts[TSystem::kLampUpdates].load();
  b.cru_write(0x13F, 1);
  EXPECT_EQ(t->update_counts[TSystem::kLampUpdates].load(), updates) << "no change, no refresh";
  for (uint32_t port : {0x160u, 0x1DFu}) b.cru_write(port, 1);
  // The sweep also shows that the ports given another type above did not light a lamp of the same
  // number.
  for (int i = 0; i < lamps::kLamps; ++i) EXPECT_EQ(b.lamp_store.lit(i), i == 0x13F) << i;
}

TEST_F(System80Test, OutputsPastTheDecodedSpaceAndExternalSignalsDoNothing) {
  auto t = board_with(rom_of({0x10FF}));
  SYS80& b = t->board;
  // >210 repeats >010, >850 and up are where the external instructions arrive.
  for (uint32_t a : {0x210u, 0x250u, 0x7FFu, 0x800u, 0x1000u, 0x1800u}) b.cru_write(a, 1);
  for (int i = 0; i < lamps::kLamps; ++i) EXPECT_FALSE(b.lamp_store.lit(i)) << i;
  // If addresses wrapped at >200, the write to >250 would have acknowledged timer A through >050.
  EXPECT_EQ(b.ack_a, 0);
  EXPECT_EQ(b.reel_word, 0);
  // The serial controller sits at >1E0.
  b.cru_write(0x1E0 + 21, 1);
  EXPECT_EQ(b.serial.interrupt_enables & tms9902::kDscInt, tms9902::kDscInt);
}

TEST_F(System80Test, ReelWordGoesToTheReelsOnBitFifteen) {
  auto t = board_with(rom_of({0x10FF}));
  SYS80& b = t->board;
  // Sends the low bit first, so by the time bit 15 arrives and hands the word over, the other
  // fifteen are in place.
  auto write_word = [&](uint16_t w) {
    for (uint32_t bit = 0; bit < 16; ++bit) b.cru_write(bit, (w >> bit) & 1);
  };
  b.cru_write(2, 1);  // reel 0's coils before bit 15: nothing moves yet
  EXPECT_EQ(b.reels.reels[0].position, 0);
  write_word(0x0004);  // reel 0 one full step; bit 15 stays 0
  // One full step counts as two positions.
  EXPECT_EQ(b.reels.reels[0].position, 2);
  EXPECT_EQ(b.reels.reels[1].position, 0);
  const int refreshes = t->update_counts[TSystem::kReelUpdates].load();
  EXPECT_GT(refreshes, 0);
  const auto& reels = b.reels.reels;
  EXPECT_EQ(testing_support::io_readings(*t)[1], "ReelRow2 0 " +
                                                     std::to_string(reels[0].shown_position) + " " +
                                                     std::to_string(reels[1].shown_position))
      << "the monitor shows where the reels stand";
  write_word(0x0004);  // the same word again: no refresh
  EXPECT_EQ(t->update_counts[TSystem::kReelUpdates].load(), refreshes);
  // Reel 0 has the lowest four bits, which go from 4 to 2; the others go from 0 to 4. Each change
  // is one full step, so reel 0 reaches 4 and the rest reach 2. Bit 15 is 0 here too: the write
  // itself passes the word on, not its value.
  write_word(0x4442);  // every reel one full step
  for (int r = 0; r < 4; ++r) EXPECT_EQ(b.reels.reels[r].position, r == 0 ? 4 : 2) << r;
}

TEST_F(System80Test, AySeesRegisterAndDataThroughTheLatch) {
  auto t = board_with(rom_of({0x10FF}));
  SYS80& b = t->board;
  // Fills the eight data bits at >140 to >147, low bit first. The chip does not see them until a
  // control bit is written.
  auto latch = [&](uint8_t v) {
    for (uint32_t bit = 0; bit < 8; ++bit) b.cru_write(0x140 + bit, (v >> bit) & 1);
  };
  latch(0x02);
  // This takes the latched 2 as the register number, so the latch can then be reused for the data
  // byte.
  b.cru_write(0x14A, 1);
  latch(0x7B);
  b.cru_write(0x149, 0);
  // A 0 on >149 stores nothing; the register changes only after the 1 below.
  EXPECT_EQ(b.psg.registers[2], 0);
  b.cru_write(0x148, 1);
  b.cru_write(0x149, 1);
  EXPECT_EQ(b.psg.registers[2], 0x7B);
}

TEST_F(System80Test, SingleStepRunsNoTimers) {
  auto t = board_with(rom_of({0x1000, 0x10FF}));  // NOP ; JMP $
  SYS80& b = t->board;
  t->run_state = run_states::kSingleStep;
  run(*t, 1);
  EXPECT_EQ(b.pc, 0x0102);
  // The cycles of the step are counted in the total but do not advance the timer, so stepping in
  // the debugger raises no timer interrupt.
  EXPECT_EQ(b.timer_a, 0);
  EXPECT_GT(t->cycle_total.load(), 0u);
  EXPECT_EQ(t->run_state.load(), run_states::kStopped);
  // The trace index stands on the entry just written, which holds the address of the instruction
  // executed, not the next one.
  EXPECT_EQ(t->trace_ring[static_cast<size_t>(t->trace_index)].address(), 0x0100u);
}

TEST_F(System80Test, RomsInListOrderAndNvramAtThreeThousand) {
  write_bytes(dir / "one.bin", std::vector<uint8_t>(0x2000, 0x11));
  write_bytes(dir / "two.bin", std::vector<uint8_t>(0x10000, 0x22));
  // The missing file takes up no room, so the second ROM follows at 0x2000. Its 64 KB would run
  // past the address space and are cut off at 0xFFFF.
  auto t = board({"one.bin", "missing.bin", "two.bin"});
  EXPECT_EQ(t->board.memory[0x1FFF], 0x11);
  EXPECT_EQ(t->board.memory[0x2000], 0x22);
  EXPECT_EQ(t->board.memory[0xFFFF], 0x22);
  // A run that lacked one of its ROMs keeps its memory to itself: the whole set writes it.
  t = board({"one.bin", "two.bin"});
  t->board.write(0x3FFF, 0x5A);
  t->SaveNvram();
  EXPECT_EQ(testing_support::read_bytes(dir / "game.ram").size(), SYS80::kNvramSize);
  // This board's ROM ends at 0x1FFF, so the byte at 0x3FFF can have come only from the saved file.
  auto t2 = board({"one.bin"});
  EXPECT_EQ(t2->board.memory[0x3FFF], 0x5A);
  t2->ClearNvram();
  EXPECT_EQ(t2->board.memory[0x3FFF], 0);
  EXPECT_EQ(t2->board.memory[0x2FFF], 0) << "past the short ROM";
}

TEST_F(System80Test, SnapshotIsRefusedAsNotSupported) {
  auto t = board_with(rom_of({0x10FF}));
  // Saving returns a result, but without any bytes in it, and loading answers with an error code
  // even for data that is not empty.
  const auto saved = SaveMachineState(*t);
  ASSERT_TRUE(saved.has_value());
  EXPECT_TRUE(saved->bytes.empty());
  EXPECT_EQ(LoadMachineState(*t, std::vector<uint8_t>(16, 0)), kNoBoardState);
}

TEST_F(System80Test, DebuggerPageReadsAndWritesRegistersAndWorkspace) {
  auto t = board_with(rom_of({0x0201, 0x1234, 0x10FF}));  // LI R1,>1234
  run(*t, 1);
  const RegisterTable regs = t->DebugRegisters();
  // The explicit return type hands out a reference into the table; without it the lambda would
  // copy the row.
  auto row = [&](const std::string& name) -> const RegisterDescriptor& {
    return tms99xx_fixtures::register_row(regs, name);
  };
  // LI takes two words, so the program counter moves from 0x0100 to 0x0104.
  EXPECT_EQ(row("TMS9995_PC").read(), 0x0104u);
  EXPECT_EQ(row("TMS9995_WP").read(), 0x3800u);
  EXPECT_EQ(row("TMS9995_R1").read(), 0x1234u);
  EXPECT_EQ(row("ST").format, RegisterDescriptor::Format::Binary8);
  EXPECT_FALSE(row("ST").write);
  EXPECT_FALSE(row("Dec").write);
  // Registers live in RAM at workspace + 2 * number: R15 is at 0x3800 + 30 = 0x381E.
  row("TMS9995_R15").write(0xBEEF);
  EXPECT_EQ(word_at(*t, 0x381E), 0xBEEF);
  row("TMS9995_WP").write(0x3A00);
  EXPECT_EQ(t->board.wp(), 0x3A00);
  EXPECT_EQ(row("TMS9995_R0").read(), 0u);
}

TEST_F(System80Test, TraceListsOldestFirstPaddedToForty) {
  testing_support::RecordingDebugger dbg;
  // Set before the board is built, because the board is given the host at construction.
  rig.host.debugger_main = &dbg;
  auto t = board_with(rom_of({0x10FF}));
  run(*t, 3);
  t->ShowTrace();
  const auto& lines = dbg.code_lines;
  // Three steps still produce a full listing, as unused entries are listed too. The newest
  // instruction comes last, and its register columns begin at character 40.
  ASSERT_EQ(lines.size(), static_cast<size_t>(TSystem::kTraceEntries));
  EXPECT_EQ(lines.back().substr(0, 4), "0100");
  EXPECT_EQ(lines.back().substr(40), "   00 00 0000 0000 0000 0000");
}

TEST_F(System80Test, StartsFromItsRowRunsOnItsThreadAndKeepsNvram) {
  const BoardRow& row = board_row(kSystemSYSTEM80);
  ASSERT_NE(row.make, nullptr);
  EXPECT_TRUE(starts_from_game(row));
  EXPECT_EQ(board_row_named("SYSTEM80").type, kSystemSYSTEM80);
  write_bytes(dir / "a.bin", fx::rom());
  // Work for the user interface is queued and runs when the test pumps it. The queue is declared
  // outside the block so that it outlives the board.
  QueueExecutor queue;
  rig.host.ui = &queue;
  settings.machine_options.Delay = 20000;
  {
    auto t = row.make(rig.host, "game.gam", dir.path().string(), {"a.bin"});
    ASSERT_EQ(t->system_type, kSystemSYSTEM80);
    auto* s = static_cast<TSYS80*>(t.get());
    // Timer B every 25,000 cycles: wait on the atomic cycle count, so that the board is not
    // parked over and over while it should run, then read its RAM while parked.
    EXPECT_TRUE(testing_support::pump_until(
        queue, [&] { return s->cycle_total.load() > 8u * 25000u; }, 30s))
        << "cycles " << s->cycle_total.load();
    // Stays 0 if the board cannot be parked within the limit, so a failed park cannot pass as a
    // count.
    int count = 0;
    EXPECT_TRUE(s->WithBoardParked([&] { count = word_at(*s, fx::kTimerBCount); }, run_states::kRun,
                                   testing_support::kParkLimit));
    EXPECT_GT(count, 3);
    // The memory file is read after this, so the shutdown has to succeed first.
    ASSERT_TRUE(t->Shutdown());
  }
  const auto ram = testing_support::read_bytes(dir / "game.ram");
  ASSERT_EQ(ram.size(), SYS80::kNvramSize);
  // The offset leads to the low byte of the big-endian counter, which holds the whole count while
  // that is below 256.
  EXPECT_GT(ram[fx::kTimerBCount - SYS80::kNvramStart + 1], 3);
}

}  // namespace
