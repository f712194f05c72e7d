// ctest-labels: thread z80
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "boards/ace1/tace1.h"
#include "layout_fakes.h"
#include "machine/display_refresh.h"
#include "platform/sound/sound_device.h"
#include "platform/ui_executor.h"
#include "sound/sample.h"
#include "test_support.h"
#include "tms99xx_fixtures.h"
#include "z80_fixtures.h"

using namespace std::chrono_literals;
namespace f = layout_fakes;
using testing_support::pump_until;
using testing_support::read_bytes;
using testing_support::RecordingDebugger;
using testing_support::RecordingLog;
using testing_support::TempDir;
using testing_support::write_bytes;

namespace {

// RAM of the fixture program (tests/boards/fixtures/ace1_fixture.z80).
constexpr uint16_t kBoots = 0x8000, kDip1 = 0x8010, kRow0 = 0x8011, kIrqs = 0x8012, kNmis = 0x8014,
                   kSteps = 0x8018, kPulses = 0x801A, kColumns = 0x8020;
// Must follow the fixture's listing: when code before the loop changes length, this address moves.
// The threaded test breaks here and expects the program counter to be exactly this value.
constexpr uint16_t kMain = 0x015D;  // top of the main loop, from its listing
// Entry c - 1 is what the fixture shows in strobe column c, so column 1 gives 0x06 and column 10
// the last entry.
constexpr uint8_t kDigits[10] = {0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d, 0x07, 0x7f, 0x6f, 0x3f};

uint16_t word_at(const TACE1& t, uint16_t a) {
  return testing_support::z80_word(t, a);
}

// Lamps 0, 7, 8 and 80, digit 1 and reel 0 of a layout, and the main window's side.
struct Rig {
  // The host keeps pointers to this object's own members, so a Rig has to stay where it was built
  // and outlive the board that uses it. The tests declare it before the board for that reason.
  explicit Rig(UiExecutor& ui) {
    host.ui = &ui;
    host.debugger_main = &debugger;
    host.layout = &layout;
    host.main = &bridge;
    host.log = &log;
    // A sink's index is not its lamp number: lamp_sinks[3] listens to lamp 80, lamp_sinks[2] to
    // lamp 8.
    const int numbers[4] = {0, 7, 8, 80};
    for (int i = 0; i < 4; ++i) {
      ComponentLinks c;
      c.lamp = &lamp_sinks[i];
      layout.AddLampMapEntry(numbers[i], c, kLampKindLamp2, 0, 1, 0);
    }
    // 120 steps over 12 stops make 10 steps a stop, which the reel cases below count on.
    reel0.total_steps = 120;
    reel0.stops = 12;
    layout.ReelSlots[0].reel = &reel0;
    layout.ReelKinds[0] = kReelKindReel;
    for (int i = 0; i < 12; ++i) layout.DigitSlots[static_cast<size_t>(i)].digit = &digits[i];
  }
  // Copies the texts under the log's lock, since a board on its own thread may still be logging,
  // and leaves the categories out.
  std::vector<std::string> log_lines() {
    std::lock_guard<std::mutex> l(log.m);
    std::vector<std::string> out;
    for (auto& [category, text] : log.lines) out.push_back(text);
    return out;
  }

  RecordingDebugger debugger;
  RecordingLog log;
  LayoutTables layout;
  f::Bridge bridge;
  f::Lamp lamp_sinks[4];
  f::Reel reel0;
  f::Digit digits[12];
  BoardHost host;
};

class Ace1Test : public ::testing::Test {
 protected:
  // The settings are global to the process, so they are reset on both sides of a test: nothing
  // comes in from an earlier one or goes on to a later one.
  void SetUp() override { reset_settings(); }
  void TearDown() override { reset_settings(); }

  // False when z80asm was not there to assemble the fixture.
  bool have_fixture() {
    fixture = testing_support::z80_fixture_image("ace1");
    if (fixture.empty()) return false;
    write_bytes(dir / "fixture.bin", fixture);
    return true;
  }
  // The last constructor argument, false, keeps the board off a thread of its own: it moves only
  // when a test steps it. Loading, reset and the reel bank are then called here by hand, where the
  // threaded test leaves them to the board.
  std::unique_ptr<TACE1> inline_board(Rig& rig, std::vector<std::string> roms = {"fixture.bin"}) {
    auto t =
        std::make_unique<TACE1>(rig.host, "game.gam", dir.path().string(), std::move(roms), false);
    t->LoadRoms();
    t->ResetBoard();
    SetupReelBank(rig.host, t->board.reel_store, 4, 0);
    return t;
  }
  // A board running the bytes from 0x0000, IM 1, SP in RAM.
  std::unique_ptr<TACE1> program_board(Rig& rig, const std::vector<uint8_t>& program) {
    // Starts without ROM files and puts the bytes in through the debugger's WriteMemory, because
    // the CPU's own write refuses addresses in ROM.
    auto t = inline_board(rig, {});
    for (size_t i = 0; i < program.size(); ++i)
      t->WriteMemory(static_cast<uint32_t>(i), program[i]);
    return t;
  }
  static void run(TACE1& t, int steps) {
    for (int i = 0; i < steps; ++i) t.board.step();
  }

  // gtest builds a new fixture object for each test, so this folder starts empty. A game.ram left
  // by another test would make the fixture's boot counter start above 1.
  TempDir dir;
  InlineExecutor inline_ui;
  std::vector<uint8_t> fixture;
};

// The inputs behind the values checked in expect_fixture_effects. The board reads switches
// complemented: DIP 0x5A becomes 0xA5, row 0x81 becomes 0x7E, and column 1, set to 3, becomes
// 0xFC. A meter pulse is worth 5.
void configure_fixture_settings() {
  settings.dip_switches[0] = 0x5A;
  settings.coin_values.InMeter[0] = 5;
  InputMatrix[0] = 0x81;
  for (int c = 1; c <= 6; ++c) InputMatrix[static_cast<size_t>(c)] = static_cast<uint8_t>(c * 3);
}

// What the fixture must have done after running for a while, however it was run. A board on
// its own thread runs on until the test has seen it get there, which takes longer the busier
// the machine: lamp 80, switched once before the main loop, may have faded by then.
void expect_fixture_effects(Rig& rig, const TACE1& t, bool ran_on = false) {
  const ACE1& m = t.board;
  EXPECT_EQ(word_at(t, kBoots), 1) << "first run: the NV-RAM counter starts from 0";
  EXPECT_EQ(m.memory[kDip1], 0xA5) << "DIP bank 1 reads complemented";
  EXPECT_EQ(m.memory[kRow0], 0x7E) << "switch row 0: complement, bit 7 cut";
  for (int c = 1; c <= 6; ++c)
    EXPECT_EQ(m.memory[kColumns + c], static_cast<uint8_t>(~(c * 3))) << "column " << c;
  EXPECT_EQ(m.memory[kColumns + 7], 0xFF) << "column 7 reads nothing";

  // Strobe column c drives the eight lamps from 8 * (c - 1). The first and last of them must be
  // lit and the second dark: for column 2 these are lamps 8, 15 and 9. A wrong column or bit order
  // would light a neighbour.
  for (int c = 1; c <= 10; ++c) {
    for (int lamp : {8 * (c - 1), 8 * (c - 1) + 7})
      EXPECT_NE(m.lamp_store.hold[static_cast<size_t>(lamp)], 0) << "lamp " << lamp;
    EXPECT_EQ(m.lamp_store.hold[static_cast<size_t>(8 * (c - 1) + 1)], 0);
    EXPECT_EQ(m.leds.pattern[static_cast<size_t>(c)], kDigits[c - 1] & 0x7F) << "digit " << c;
  }
  EXPECT_EQ(rig.lamp_sinks[0].state, 1);
  EXPECT_EQ(rig.lamp_sinks[1].state, 1);
  // Lamp 8 may not have reached its sink yet, which is accepted; once it has, its latest state
  // must be lit.
  EXPECT_TRUE(rig.lamp_sinks[2].sets.empty() || rig.lamp_sinks[2].state == 1);
  const std::vector<int>& lamp80 = rig.lamp_sinks[3].sets;
  // When the hold has run out, the latest state says nothing any more, so the sink's whole history
  // is searched for a moment when the lamp was lit.
  if (ran_on && m.lamp_store.hold[80] == 0) {
    EXPECT_NE(std::find(lamp80.begin(), lamp80.end(), 1), lamp80.end())
        << "lamp 80 from the second PPI was shown lit before it faded";
  } else {
    EXPECT_NE(m.lamp_store.hold[80], 0) << "lamp 80 from the second PPI";
    EXPECT_EQ(rig.lamp_sinks[3].state, 1);
  }
  EXPECT_EQ(rig.digits[1].value, 0x06);

  // More than 120 steps means the reel has gone round at least once, so the remainder below also
  // proves the wrap: 250 steps would leave it at position 10.
  const int stepped = word_at(t, kSteps);
  ASSERT_GT(stepped, 120);
  EXPECT_EQ(m.reel_store.reels[0].position, stepped % 120);
  ASSERT_FALSE(rig.reel0.positions.empty());
  // Compared with shown_position and not position: the sink hears only of places that were shown,
  // and a frame may merge several steps into one.
  EXPECT_EQ(rig.reel0.positions.back(), m.reel_store.reels[0].shown_position);

  const int pulses = m.memory[kPulses];
  // A pulse counts when its timer runs out; the last one may still be running.
  const int counted = pulses - (m.meter_store.meter_byte != 0 && m.meter_store.pulse_timer != 0);
  EXPECT_GE(counted, 1);
  // The total moves by InMeter[0] for each pulse whose timer has run out: three counted pulses
  // give 15, while a fourth still running adds nothing yet.
  EXPECT_EQ(settings.cash_totals.TotalIn, counted * 5);

  // One IRQ per 80,000 cycles (the last may still wait), one NMI per 3072 cycles.
  const int cycles = t.cycle_total_shown(), irqs = word_at(t, kIrqs);
  // At 1,780,000 cycles this expects 22 IRQs and 579 NMIs. The margins allow for a request not yet
  // served and for one whose handler has not counted it yet.
  EXPECT_NEAR(irqs, cycles / 80000, 1);
  EXPECT_NEAR(word_at(t, kNmis), cycles / 3072, 2);

  EXPECT_EQ(m.psg.registers[0], 0x5A);
  EXPECT_EQ(m.psg.registers[7], 0x3E);
  EXPECT_EQ(m.psg.registers[8], 0x0C);
}

TEST_F(Ace1Test, FixtureInline) {
  if (!have_fixture()) GTEST_SKIP() << "z80asm not found: no fixture program";
  configure_fixture_settings();
  Rig rig(inline_ui);
  auto t = inline_board(rig);
  // Long enough for more than a full turn of the reel and at least one finished meter pulse, both
  // of which the checks require.
  run(*t, 200000);
  expect_fixture_effects(rig, *t);
  EXPECT_EQ(t->run_state.load(), run_states::kRun);
}

TEST_F(Ace1Test, FixtureThreadedStopsAtABreakpointAndKeepsItsNvram) {
  if (!have_fixture()) GTEST_SKIP() << "z80asm not found: no fixture program";
  configure_fixture_settings();
  settings.machine_options.Delay = 20000;
  // What the board posts from its thread for the window side waits here until pump_until runs it
  // on the test's thread. Declared first, the queue outlives the boards that post to it.
  QueueExecutor ui;
  Rig rig(ui);
  {
    TACE1 t(rig.host, "game.gam", dir.path().string(), {"fixture.bin"});
    // As far as the inline run goes (the frames merge reel steps, so their count says little).
    EXPECT_TRUE(pump_until(
        ui,
        [&] {
          return rig.bridge.meter_updates >= 1 && !rig.reel0.positions.empty() &&
                 t.cycle_total.load() >= 1780000u;
        },
        60s))
        << "meter updates " << rig.bridge.meter_updates << ", reel positions "
        << rig.reel0.positions.size() << ", cycles " << t.cycle_total.load();
    // Set only now that the effects have been seen. The program passes kMain on its first way into
    // the loop, so a breakpoint set from the start would stop it before the reel and the meter had
    // moved.
    t.break_address = kMain;
    EXPECT_TRUE(pump_until(
        ui,
        [&] {
          return rig.debugger.count("ShowStopped") > 0 &&
                 t.run_state.load() == run_states::kStopped;
        },
        30s))
        << "stops shown " << rig.debugger.count("ShowStopped") << ", run state "
        << t.run_state.load();
    // The board's plain fields may be read only once its thread has ended, hence an ASSERT: if the
    // shutdown fails, the checks below must not run against a live thread.
    ASSERT_TRUE(t.Shutdown());
    EXPECT_EQ(t.GetPC(), kMain);
    EXPECT_EQ(t.failure(), "");
    expect_fixture_effects(rig, t, true);
  }
  // The board has been destroyed by here. The file holds the 0x800 bytes from 0x8000, so kBoots is
  // at offset 0, low byte first.
  const auto ram = read_bytes(dir / "game.ram");
  ASSERT_EQ(ram.size(), 0x800u);
  EXPECT_EQ(ram[0] | ram[1] << 8, 1);

  // A second board in the same folder finds the saved RAM, and the fixture counts its boot on from
  // 1 to 2. Reel movement shows that the program is past its start-up, where it counts.
  Rig second(ui);
  TACE1 t(second.host, "game.gam", dir.path().string(), {"fixture.bin"});
  EXPECT_TRUE(pump_until(
      ui, [&] { return second.reel0.positions.size() >= 10; }, 60s))
      << "reel positions " << second.reel0.positions.size();
  ASSERT_TRUE(t.Shutdown());
  EXPECT_EQ(word_at(t, kBoots), 2);
}

TEST_F(Ace1Test, RomFilesArePlacedFromZeroInReverseOrder) {
  std::vector<uint8_t> a(0x4000, 0xAA), b(0x4000, 0xBB), huge(0x18000, 0xCC);
  write_bytes(dir / "a.bin", a);
  write_bytes(dir / "b.bin", b);
  write_bytes(dir / "huge.bin", huge);
  const std::string hex = ":0200100012349A\r\n:00000001FF\r\n";
  write_bytes(dir / "patch.hex", std::vector<uint8_t>(hex.begin(), hex.end()));
  struct Case {
    const char* name;
    std::vector<std::string> roms;
    std::vector<std::pair<uint32_t, int>> bytes;
  };
  // A missing file takes up no room: none.bin is listed last and would have come first, yet a.bin
  // starts at 0x0000. A HEX file does not push the others along either: b.bin stays at 0x0000 and
  // gives way only at the two patched addresses.
  const Case cases[] = {
      {"the last listed at 0x0000",
       {"a.bin", "b.bin"},
       {{0, 0xBB}, {0x3FFF, 0xBB}, {0x4000, 0xAA}, {0x7FFF, 0xAA}, {0x8000, 0}}},
      {"a missing file is skipped", {"a.bin", "none.bin"}, {{0, 0xAA}, {0x4000, 0}}},
      {"a set past 64 KB is cut at the end", {"huge.bin"}, {{0, 0xCC}, {0xFFFF, 0xCC}}},
      {"an Intel HEX file loads at its addresses",
       {"b.bin", "patch.hex"},
       {{0, 0xBB}, {0x10, 0x12}, {0x11, 0x34}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(inline_ui);
    TACE1 t(rig.host, "game.gam", dir.path().string(), c.roms, false);
    t.LoadRoms();
    for (auto [address, value] : c.bytes) EXPECT_EQ(t.ReadMemory(address), value) << address;
  }
  Rig rig(inline_ui);
  TACE1 t(rig.host, "game.gam", dir.path().string(), {}, false);
  // -1 cannot be a byte, so an address past 0xFFFF is told apart from memory holding 0xFF.
  EXPECT_EQ(t.ReadMemory(0x10000), -1);
  t.WriteMemory(0x10000, 1);  // ignored
  t.WriteMemory(0x0005, 0x77);
  EXPECT_EQ(t.ReadMemory(5), 0x77) << "the debugger may patch ROM";
  t.board.memory[0x8000] = 0x42;
  t.ClearNvram();
  EXPECT_EQ(t.ReadMemory(0x8000), 0);
}

// Single CPU accesses: what they return, change and log.
TEST_F(Ace1Test, MemoryAndPortAccesses) {
  Rig rig(inline_ui);
  auto t = program_board(rig, {});
  ACE1& m = t->board;
  // No instruction runs in this test; the program counter is set by hand so that the log lines end
  // in a known "@ 1234".
  m.PC = 0x1234;
  m.memory[0x8800] = 0x5C;
  m.memory[0x0010] = 0x11;

  m.write(0x0010, 0x99);
  EXPECT_EQ(m.memory[0x0010], 0x11);
  // RAM is the 0x800 bytes from 0x8000 to 0x87FF. Both ends are tried here, and then 0x8800, the
  // first address past them.
  m.write(0x8000, 0x21);
  m.write(0x87FF, 0x22);
  EXPECT_EQ(m.read(0x8000), 0x21);
  EXPECT_EQ(m.read(0x87FF), 0x22);
  m.write(0x8800, 0x33);
  EXPECT_EQ(m.read(0x8800), 0x5C) << "above RAM: the image byte, writes refused";
  EXPECT_EQ(m.read(0xA000), 0);
  m.write(0xA001, 0x44);
  // Accesses at 0xC000 leave no line in the log, unlike those at 0xA000 and 0xA001.
  m.write(0xC000, 0x55);
  EXPECT_EQ(m.read(0xC000), 0);
  m.memory[0xC000] = 0x66;
  EXPECT_EQ(m.read(0xC000), 0) << "the CPU reads nothing there";
  // Only the low byte of the port address counts: 0x3412 is logged as port 12.
  m.out_port(0x3412, 0x77);
  m.irq_pending = 1;
  EXPECT_EQ(m.in_port(0x0000), 0xFF);
  EXPECT_EQ(m.irq_pending, 0) << "an IN acknowledges the interrupt";

  // Reading or writing at the top of memory starts the NMI count again from 0. Both ends of 0xE000
  // to 0xFFFF are tried, once by a read and once by a write.
  m.nmi_cycles = 2000;
  EXPECT_EQ(m.read(0xE000), 0);
  EXPECT_EQ(m.nmi_cycles, 0);
  m.nmi_cycles = 2000;
  m.write(0xFFFF, 1);
  EXPECT_EQ(m.nmi_cycles, 0);

  // The whole list is compared, order included, so an access that logs something it should not
  // fails the test as well.
  const std::vector<std::string> expected = {
      "Attempted ROM write value 99 to 0010 @ 1234",
      "Attempted RAM write (invalid) value 33 to 8800 @ 1234",
      "Read from Unhandled MMIO a000 @ 1234",
      "Wrote 44 to MMIO a001 @ 1234",
      "Wrote 77 to Port 12",
  };
  EXPECT_EQ(rig.log_lines(), expected);
  for (auto& [category, text] : rig.log.lines) EXPECT_EQ(category, 0xB0) << text;
}

// Writes to the PPIs (mode words first) and what the board's wiring does with them.
TEST_F(Ace1Test, PpiWiring) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint16_t, uint8_t>> writes;
    std::function<void(ACE1&)> check;
  };
  // The writes run in the order given, and it matters: the strobe column goes to 0xAFB2 before the
  // lamp, digit or switch port is used. The first two results are both 0xD0 with one bit turned:
  // 0xD0 ^ 0x40 = 0x90 and 0xD0 ^ 0x80 = 0x50.
  const Case cases[] = {
      {"strobe column 10 inverts bit 6 of PPI 1 port A",
       {{0xAFB3, 0x90}, {0xAFB2, 0x0A}},
       [](ACE1& m) { EXPECT_EQ(m.read(0xAFB0), 0x90); }},
      {"PPI 1 port B pins set invert bit 7",
       {{0xAFB3, 0x90}, {0xAFB2, 0x03}, {0xAFB1, 0x01}},
       [](ACE1& m) { EXPECT_EQ(m.read(0xAFB0), 0x50); }},
      {"column 3 reads its switch byte",
       {{0xAFB2, 0x03}},
       [](ACE1& m) { EXPECT_EQ(m.read(0xAFE1), 0xF0); }},
      {"columns 0 and 7-15 read 0xFF",
       {{0xAFB2, 0x00}},
       [](ACE1& m) {
         EXPECT_EQ(m.read(0xAFE1), 0xFF);
         for (uint8_t c : {7, 10, 15}) {
           m.write(0xAFB2, c);
           EXPECT_EQ(m.read(0xAFE1), 0xFF) << int{c};
         }
       }},
      {"column 10 lights lamps 72-79",
       {{0xAFB2, 0x0A}, {0xAFB1, 0xFF}},
       [](ACE1& m) {
         // Column 10 starts at 8 * (10 - 1) = 72. Lamp 80 comes next in number but hangs on the
         // second PPI, so it must stay dark.
         for (int lamp = 72; lamp < 80; ++lamp)
           EXPECT_NE(m.lamp_store.hold[static_cast<size_t>(lamp)], 0) << lamp;
         EXPECT_EQ(m.lamp_store.hold[80], 0);
       }},
      {"columns 0 and 11 light nothing",
       {{0xAFB2, 0x00}, {0xAFB1, 0xFF}, {0xAFB2, 0x0B}, {0xAFB1, 0xFF}},
       [](ACE1& m) {
         // By the same sum column 0 would start at lamp -8 and column 11 at lamp 80, which is not
         // this PPI's. Neither may reach the lamp store.
         for (int lamp = 0; lamp < 320; ++lamp)
           ASSERT_EQ(m.lamp_store.hold[static_cast<size_t>(lamp)], 0) << lamp;
       }},
      {"an LED digit per column, bit 7 cut",
       {{0xAFB2, 0x04}, {0xAFB0, 0xFF}},
       [](ACE1& m) { EXPECT_EQ(m.leds.pattern[4], 0x7F); }},
      {"port C 0xF0 and port B bit 1 falling light lamp 80",
       {{0xAFD1, 0x0A}, {0xAFD2, 0xF0}, {0xAFD1, 0x08}},
       [](ACE1& m) {
         // From 0x0A to 0x08 only bit 1 falls. Bit 3, which latches the lamps counted down from
         // 95, stays high, so lamp 88 must not light.
         EXPECT_NE(m.lamp_store.hold[80], 0);
         EXPECT_EQ(m.lamp_store.hold[88], 0);
       }},
      {"bit 3 falling switches lamp 95 - n, bit 7 clear switches it off",
       {{0xAFD1, 0x0A},
        {0xAFD2, 0x80},
        {0xAFD1, 0x02},
        {0xAFD1, 0x0A},
        {0xAFD2, 0x00},
        {0xAFD1, 0x02}},
       [](ACE1& m) { EXPECT_EQ(m.lamp_store.hold[95], 0); }},
      {"meter bits from port B 0, 4, 2, 5-7",
       {{0xAFD1, 0x0A | 0x01 | 0x10 | 0x80}},
       [](ACE1& m) { EXPECT_EQ(m.meter_store.meter_byte, 0x01 | 0x02 | 0x20); }},
      {"rising port C bits step reels, the high nibble gives the direction",
       {{0xAFD2, 0x10}, {0xAFD2, 0x13}, {0xAFD2, 0x10}, {0xAFD2, 0x13}},
       [](ACE1& m) {
         // Bits 0 and 1 rise twice, at each 0x13. Reel 0 has its direction bit set and goes
         // forward to 2; reel 1 has it clear and goes back through 0 to 118; reel 2 gets no pulse.
         EXPECT_EQ(m.reel_store.reels[0].position, 2);
         EXPECT_EQ(m.reel_store.reels[1].position, 118);
         EXPECT_EQ(m.reel_store.reels[2].position, 0);
       }},
      {"reel bits: on a symbol in bits 0-3, optics in 4-7",
       [] {
         // Reel 0 ten steps on (the next symbol of 12, optic off), reel 1 one step back.
         std::vector<std::pair<uint16_t, uint8_t>> w;
         // Each pair lowers and raises bit 0 with reel 0's direction bit set, since only a rising
         // bit steps: ten pairs make ten steps.
         for (int i = 0; i < 10; ++i) w.insert(w.end(), {{0xAFD2, 0x10}, {0xAFD2, 0x11}});
         // Raises bit 1 with its direction bit clear, taking reel 1 one step back, and drops bit
         // 0, which moves nothing.
         w.push_back({0xAFD2, 0x02});
         return w;
       }(),
       [](ACE1& m) {
         EXPECT_EQ(m.reel_store.reels[0].position, 10);
         // 0x01 is reel 0 on its symbol. Its optic, bit 4, is off after ten steps, while reel 1,
         // one step away, and reels 2 and 3, which have not moved, still show theirs in bits 5 to
         // 7.
         EXPECT_EQ(m.read(0xAFE2), 0x01 | 0x20 | 0x40 | 0x80);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_settings();
    // Read back complemented, as 0xF0, by the case for column 3. It is set after the reset that
    // each case starts with.
    InputMatrix[3] = 0x0F;
    Rig rig(inline_ui);
    auto t = program_board(rig, {});
    ACE1& m = t->board;
    // The mode words go in before a case uses the ports. Cases that read port A at 0xAFB0 write
    // their own word to 0xAFB3 over this one.
    m.write(0xAFB3, 0x80);
    m.write(0xAFD3, 0x80);
    m.write(0xAFE3, 0x9B);
    for (auto [address, value] : c.writes) m.write(address, value);
    c.check(m);
  }
}

// Short programs for the interrupt sources: handlers at 0x38 count IRQs in B, at 0x66 NMIs
// in C; an IRQ request waits while interrupts are off.
TEST_F(Ace1Test, InterruptsComeByCyclesAndWaitWhileRefused) {
  // ld sp,0x8800 / im n / ld a,1 / ld i,a / ei or di / jr $
  auto program = [](uint8_t im, uint8_t ei) {
    std::vector<uint8_t> p(0x110, 0);
    // The last instruction jumps to itself, so after the start-up only the handlers change B and
    // C.
    const uint8_t start[] = {0x31, 0x00, 0x88, 0xED, im, 0x3E, 0x01, 0xED, 0x47, ei, 0x18, 0xFE};
    std::copy(std::begin(start), std::end(start), p.begin());
    // Accepting an IRQ turns interrupts off; without the ei here the second request would wait for
    // good and B would stay at 1.
    const uint8_t irq[] = {0x04, 0xFB, 0xC9};  // inc b / ei / ret
    std::copy(std::begin(irq), std::end(irq), p.begin() + 0x38);
    const uint8_t nmi[] = {0x0C, 0xED, 0x45};  // inc c / retn
    std::copy(std::begin(nmi), std::end(nmi), p.begin() + 0x66);
    // In IM 2 the handler's address is read from 0x0101 and 0x0102. The high byte is already 0, so
    // this leads to 0x0038, the same handler as in IM 1.
    p[0x101] = 0x38;  // IM 2 table entry I * 256 + 1
    return p;
  };
  constexpr uint8_t kIm1 = 0x56, kIm2 = 0x5E, kEi = 0xFB, kDi = 0xF3;
  struct Case {
    const char* name;
    std::vector<uint8_t> program;
    int irqs, nmis;
    bool irq_waiting;
  };
  // The counts are for 165,000 cycles: 165,000 / 80,000 gives 2 IRQs and 165,000 / 3072 gives 53
  // NMIs. DI holds back the IRQ alone, since a Z80 cannot mask its NMI.
  const Case cases[] = {
      {"IM 1 with interrupts on: both sources", program(kIm1, kEi), 2, 53, false},
      {"DI: the IRQ request waits, the NMI still comes", program(kIm1, kDi), 0, 53, true},
      {"IM 2: the IRQ through the table entry of vector byte 1, no NMI", program(kIm2, kEi), 2, 0,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(inline_ui);
    auto t = program_board(rig, c.program);
    ACE1& m = t->board;
    // Clears both counters at once: B for the IRQs, C for the NMIs.
    m.BC = 0;
    while (t->cycle_total_shown() < 165000) m.step();
    EXPECT_EQ(m.b(), c.irqs);
    EXPECT_NEAR(m.c(), c.nmis, 1);
    EXPECT_EQ(m.irq_pending != 0, c.irq_waiting);
    if (c.nmis == 0) {
      // The count may go past the period by the cycles of the instruction that crossed it, but
      // must not run on from there.
      EXPECT_LE(m.nmi_cycles, Z80Board::kNmiPeriod + 23) << "stops outside IM 1";
    }
  }

  // The program only reads 0xE000 every loop: no NMI arrives.
  // ld sp,0x8800 / im 1 / loop: ld a,(0xE000) / jr loop
  Rig rig(inline_ui);
  // The jump goes back five bytes to the read at 0x0005, so 0xE000 is read far more often than
  // once in 3072 cycles and the count keeps starting over.
  auto t = program_board(rig, {0x31, 0x00, 0x88, 0xED, 0x56, 0x3A, 0x00, 0xE0, 0x18, 0xFB});
  t->board.BC = 0;
  // An inc c at the NMI address, so that an NMI would show in C. In 20,000 cycles about six would
  // otherwise have come.
  t->WriteMemory(0x66, 0x0C);
  while (t->cycle_total_shown() < 20000) t->board.step();
  EXPECT_EQ(t->board.c(), 0);
}

TEST_F(Ace1Test, IrqRequestWaitsOutTheNmiHandler) {
  Rig rig(inline_ui);
  auto t = inline_board(rig, {});
  if (!testing_support::expect_irq_phase_periods(*t))
    GTEST_SKIP() << "z80asm not found: no fixture program";
}

TEST_F(Ace1Test, SnapshotRestoresMemoryDevicesAndRegisters) {
  if (!have_fixture()) GTEST_SKIP() << "z80asm not found: no fixture program";
  configure_fixture_settings();
  Rig rig(inline_ui);
  auto a = inline_board(rig);
  run(*a, 50000);
  SnapshotWriter saved;
  a->SaveState(saved);
  EXPECT_GT(saved.size(), 65536u);

  Rig rig_b(inline_ui);
  auto b = inline_board(rig_b);
  // Puts the second board in a different state first, so the load has something to overwrite.
  run(*b, 123);
  SnapshotReader in(saved.data());
  b->LoadState(in);
  // Nothing left over means that LoadState reads exactly as much as SaveState wrote.
  EXPECT_EQ(in.remaining(), 0u);
  EXPECT_EQ(b->GetPC(), a->GetPC());
  EXPECT_EQ(b->board.SP, a->board.SP);
  // The interrupt counters and PPIs are not in the record; put them in step by hand.
  b->board.nmi_cycles = a->board.nmi_cycles;
  b->board.irq_cycles = a->board.irq_cycles;
  b->board.ppi = a->board.ppi;
  b->board.strobe_column = a->board.strobe_column;
  b->board.reel_store = a->board.reel_store;
  run(*a, 5000);
  run(*b, 5000);
  SnapshotWriter after_a, after_b;
  a->SaveState(after_a);
  b->SaveState(after_b);
  EXPECT_EQ(after_a.data(), after_b.data()) << "the two boards run on identically";

  // One byte short at the very end, the hardest case: a load that applied fields as it read them
  // would have changed nearly everything before it noticed.
  std::vector<uint8_t> short_record(saved.data().begin(), saved.data().end() - 1);
  SnapshotReader short_in(short_record);
  EXPECT_THROW(b->LoadState(short_in), SnapshotError);
  SnapshotWriter unchanged;
  b->SaveState(unchanged);
  EXPECT_EQ(unchanged.data(), after_b.data()) << "a refused record changes nothing";
}

TEST_F(Ace1Test, TraceListingAndDisassembly) {
  // ld bc,0x1234 / ld de,0x5678 / nop ...; the last bytes of memory hold ld hl,0x0021.
  Rig rig(inline_ui);
  auto t = program_board(rig, {0x01, 0x34, 0x12, 0x11, 0x78, 0x56, 0x00});
  t->WriteMemory(0xFFFF, 0x21);
  run(*t, 2);
  t->ShowTrace();
  const auto& lines = rig.debugger.code_lines;
  // The listing has 4000 lines although two instructions have run; the newest stands last.
  ASSERT_EQ(lines.size(), 4000u);
  std::string expected;
  t->Disassemble(3, expected);
  expected.resize(40, ' ');
  char regs[64];
  // The line is that of ld de at address 3, and DE already reads 5678: the registers are shown as
  // the instruction left them.
  std::snprintf(regs, sizeof regs, "   %02x %02x 1234 5678 %04X %04X", t->board.f(), t->board.a(),
                t->board.HL & 0xFFFF, t->board.SP & 0xFFFF);
  EXPECT_EQ(lines.back(), expected + regs);
  EXPECT_NE(lines.back().find("ld"), std::string::npos) << lines.back();

  // An instruction in the last byte continues at 0x0000.
  std::string wrapped;
  // The opcode 0x21 is at 0xFFFF and its operand is the program's first two bytes, 0x01 and 0x34,
  // low byte first: 3401.
  EXPECT_EQ(t->Disassemble(0xFFFF, wrapped), 3);
  EXPECT_NE(wrapped.find("3401"), std::string::npos) << wrapped;
}

TEST_F(Ace1Test, RegisterPageRowsShowAndWrite) {
  Rig rig(inline_ui);
  auto t = program_board(rig, {});
  ACE1& m = t->board;
  m.AF = 0x12A5;
  m.HL_ = 0xBEEF;
  m.IM = 1;
  m.I = 0x3C;
  const RegisterTable regs = t->DebugRegisters();
  auto row = [&](const std::string& name) -> const RegisterDescriptor& {
    return tms99xx_fixtures::register_row(regs, name);
  };
  struct Case {
    const char* edit;
    uint32_t value;
  };
  const Case cases[] = {
      {"Z80_AF", 0x12A5}, {"Z80_AHL", 0xBEEF}, {"Z80_FLAGS", 0xA5},
      {"Z80_IM", 1},      {"Z80_I", 0x3C},     {"Z80_SP", 0xF000},
  };
  // SP is not set by this test; 0xF000 is what the board has after its set-up.
  for (const Case& c : cases) EXPECT_EQ(row(c.edit).read(), c.value) << c.edit;
  EXPECT_EQ(row("Z80_FLAGS").format, RegisterDescriptor::Format::Binary8);
  row("Z80_PC").write(0x12345);
  EXPECT_EQ(m.PC, 0x2345u) << "16 bits of what was typed";
  // A row that cannot be edited has an empty write function, so this must be tested before calling
  // it.
  EXPECT_FALSE(row("Z80_FLAGS").write) << "the flags are shown only";
}

TEST_F(Ace1Test, SoundStreamIsRefilledEvery1200StepsAndNotWhileParked) {
  Rig rig(inline_ui);
  auto t = program_board(rig, {0x18, 0xFE});
  Sample engine(inline_ui);
  ASSERT_TRUE(engine.init_sound(std::make_unique<NullSoundBackend>(64000), 64000));
  engine.set_board(t.get());
  SampleEngine = &engine;
  // Clears the global pointer at the end of the test, however it ends. Declared after the engine,
  // it is destroyed before it, so the pointer does not outlive what it points to.
  struct Restore {
    ~Restore() { SampleEngine = nullptr; }
  } restore;
  // 6000 steps at one refill in 1200 make 5.
  run(*t, 6000);
  EXPECT_EQ(t->update_counts[TSystem::kSoundUpdates], 5);
  // A parked board stands still: no step count, no refill, only the acknowledgement.
  const int32_t steps = t->board.step_counter;
  t->run_state = run_states::kStopped;
  run(*t, 2400);
  EXPECT_EQ(t->update_counts[TSystem::kSoundUpdates], 5);
  EXPECT_EQ(t->board.step_counter, steps);
  EXPECT_EQ(t->state_ack.load(), 1);
  t->run_state = run_states::kRun;
  // The step count stood still while parked, so exactly one more interval brings exactly one more
  // refill.
  run(*t, 1200);
  EXPECT_EQ(t->update_counts[TSystem::kSoundUpdates], 6);
  // With sound disabled, the 2400 steps that would have brought two refills bring none.
  settings.run_flags.sound_disabled = 1;
  run(*t, 2400);
  EXPECT_EQ(t->update_counts[TSystem::kSoundUpdates], 6);
}

}  // namespace
