// ctest-labels: thread
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "boards/mpu4/tmpu4.h"
#include "cpu/m6809/mc6809_disasm.h"
#include "formats/intel_hex.h"
#include "layout_fakes.h"
#include "machine/display_refresh.h"
#include "machine/sound_bridge.h"
#include "mpu4_speech.h"
#include "platform/sound/sound_device.h"
#include "platform/ui_executor.h"
#include "test_support.h"

using namespace std::chrono_literals;
namespace f = layout_fakes;
using testing_support::pump_until;
using testing_support::read_bytes;
using testing_support::RecordingDebugger;
using testing_support::TempDir;
using testing_support::write_bytes;

namespace {

// RAM of the fixture program (tests/boards/fixtures/mpu4_fixture.a09).
constexpr uint16_t kBoots = 0x0000, kSwitch0 = 0x0010, kIrqCount = 0x0012, kReelCount = 0x0014,
                   kFrames = 0x0016, kMeterOn = 0x0018, kMeterOff = 0x0019, kBankMark = 0x001C,
                   kBankReg = 0x001D;
// Addresses from its listing: the main loop and the branch that closes it.
constexpr uint16_t kMain = 0x8086, kBraMain = 0x8102;
// Entry c is the byte expected for strobe column c. The columns run against the digit numbers, so
// expect_fixture_effects looks for entry 0 at digit 7 and entry 7 at digit 0.
constexpr uint8_t kLedPatterns[8] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07};
// 32 KB, the upper half of a 64 KB image: offset 0 of the fixture sits at address 0x8000 and its
// last byte at 0xFFFF.
constexpr int kFixtureSize = 0x8000;

std::vector<uint8_t> fixture_image() {
  return read_bytes(std::string(TAVO_SOURCE_DIR) + "/tests/boards/fixtures/mpu4_fixture.bin");
}

// Reads a 16-bit value as the 6809 stores it, high byte first: bytes 0x01, 0x02 give 0x0102. A
// 16-bit address can start only in image 0, and the sum a + 1u does not wrap, so 0xFFFF would take
// its low byte from the start of image 1.
uint16_t word_at(const TMPU4& b, uint16_t a) {
  return static_cast<uint16_t>(b.board.memory[a] << 8 | b.board.memory[a + 1u]);
}

// A layout bound to what the fixture drives, and the main-window side of a board.
struct Rig {
  // The host receives plain pointers to this object's own members and to the executor. A Rig must
  // therefore stay where it was built and outlive the board that uses its host, which is why the
  // tests declare it before the board.
  explicit Rig(UiExecutor& ui) {
    host.ui = &ui;
    host.debugger_main = &debugger;
    host.layout = &layout;
    host.main = &bridge;
    // Three lamps are bound: 0 goes to sink 0, 8 to sink 1 and 64 to sink 2. The fixture program
    // drives 0 and 64 but not 8, so sink 1 shows whether an undriven lamp is ever reported.
    for (int lamp : {0, 8, 64}) {
      ComponentLinks c;
      c.lamp = &lamp_sinks[lamp == 0 ? 0 : lamp == 8 ? 1 : 2];
      layout.AddLampMapEntry(lamp, c, kLampKindLamp2, 0, 1, 0);
    }
    // Only slot 0 gets a reel here. A test that watches more reels fills further slots itself
    // before it builds its board.
    layout.ReelSlots[0].reel = &reel0;
    layout.ReelKinds[0] = kReelKindReel;
    for (int i = 0; i < 8; ++i) layout.DigitSlots[static_cast<size_t>(i)].digit = &digits[i];
    layout.AlphaDisplays[0] = &alpha;
  }
  f::Lamp& lamp0() { return lamp_sinks[0]; }
  f::Lamp& lamp8() { return lamp_sinks[1]; }

  RecordingDebugger debugger;
  LayoutTables layout;
  f::Bridge bridge;
  f::Lamp lamp_sinks[3];
  f::Reel reel0;
  f::Digit digits[8];
  f::Alpha alpha;
  BoardHost host;
};

// Settings are global, so they are reset on both sides of a test to keep one test's options from
// reaching the next. Each test also has its own temporary directory, which holds the ROM files
// and, for a board that saves it, game.ram.
class Mpu4Test : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_settings();
    write_bytes(dir / "fixture.bin", fixture_image());
  }
  void TearDown() override { reset_settings(); }

  // A board that the test steps itself, after what the thread does before its loop.
  std::unique_ptr<TMPU4> inline_board(Rig& rig, std::vector<std::string> roms = {"fixture.bin"}) {
    // The final false leaves the board idle, so nothing runs until the test calls execute() or
    // Resume(). Without that argument the constructor starts the board's thread, and stepping it
    // from the test would race with it.
    auto b =
        std::make_unique<TMPU4>(rig.host, "game.gam", dir.path().string(), std::move(roms), false);
    // The ROMs go in before the reset because a 6809 takes its start address from the vector at
    // 0xFFFE, which lies inside the loaded image.
    b->LoadRoms();
    b->ResetBoard();
    SetupReels(rig.host, b->board.reel_store, 10);
    LinkReelLamps(*b);
    return b;
  }
  // Counts calls of execute(), not cycles: one call carries out one instruction, so the cycles
  // that pass depend on the program. Checks that need time read cycle_total instead.
  static void run(TMPU4& b, int steps) {
    for (int i = 0; i < steps; ++i) b.board.execute();
  }

  TempDir dir;
  InlineExecutor inline_ui;
};

// What the fixture must have done after running for a while, however it was run.
void expect_fixture_effects(Rig& rig, TMPU4& t, int32_t vtp_before) {
  // Most expected values below are worked out from counters that the program keeps in its own RAM,
  // so the same checks hold for a run of any reasonable length. The board must be standing still,
  // since program RAM and device state are compared with each other.
  const MPU4& m = t.board;
  EXPECT_EQ(word_at(t, kBoots), 1) << "first run: the NV-RAM counter starts from 0";
  // Bit 3 comes from the switch matrix and bit 5 from the stake key setting of 1, so the program
  // must have stored 0x28.
  EXPECT_EQ(m.memory[kSwitch0], 0x08 | 1 << 5) << "switch column 0 with the stake key";

  // Lamps: the program refreshes 0, 7, 60 and 64, never 8.
  for (int lamp : {0, 7, 60, 64}) {
    // A strobe sets the hold to 18, as the lamp hold test shows. A range is accepted because the
    // run may stop at any point between two refreshes; 0 would mean the lamp had gone out.
    EXPECT_GE(m.lamp_store.hold[static_cast<size_t>(lamp)], 1) << "lamp " << lamp;
    EXPECT_LE(m.lamp_store.hold[static_cast<size_t>(lamp)], 18) << "lamp " << lamp;
  }
  EXPECT_EQ(m.lamp_store.hold[8], 0);
  EXPECT_EQ(m.lamp_store.changes[8], 0);
  EXPECT_EQ(rig.lamp0().state, 1);
  // Lamp 8 is bound to a sink, so an empty record means the board reported nothing for it, not
  // that there was nowhere to report to.
  EXPECT_TRUE(rig.lamp8().sets.empty());
  bool chase_lit = false;
  // Which of these eight lamps is lit depends on where the run stopped, so it is enough that one
  // of them holds.
  for (int lamp = 16; lamp < 24; ++lamp)
    chase_lit |= m.lamp_store.hold[static_cast<size_t>(lamp)] != 0;
  EXPECT_TRUE(chase_lit);
  const int frames = word_at(t, kFrames);
  // The run can stop between the lamp refresh and the program's own count of the scan, hence the
  // tolerance of one.
  EXPECT_NEAR(t.update_counts[TSystem::kLampUpdates], frames, 1) << "one lamp refresh per scan";

  // Reel 0: the first pattern pulls it to 0, every further one a half-step on.
  const int written = word_at(t, kReelCount);
  // More than 96 patterns means the reel has passed a full turn of 96 half-steps, so the
  // wrap-around is covered by the two checks that follow.
  ASSERT_GT(written, 96);
  // The first pattern only brings the reel to 0, so n patterns make n - 1 half-steps. With 100
  // written the position is 99 % 96 = 3 and the display position is 96 - 3 = 93. The outer modulo
  // in the display formula turns 96 back into 0 when the reel stands at 0.
  const int position = (written - 1) % 96;
  EXPECT_EQ(m.reel_store.position[0], position);
  EXPECT_EQ(m.reel_store.display_position[0], (96 - position) % 96);
  // Must be an ASSERT: calling back() on an empty vector is undefined.
  ASSERT_FALSE(rig.reel0.positions.empty());
  EXPECT_EQ(rig.reel0.positions.back(), m.reel_store.display_position[0]);

  EXPECT_EQ(rig.alpha.text(), "HELLO MPU4 WORLD");
  EXPECT_EQ(rig.alpha.intensity, 20);
  EXPECT_EQ(m.alpha_display.brightness, 20);

  // Checks both ends of the path: the pattern kept by the board and the value handed to the
  // layout's digit. Column 0 belongs to digit 7.
  for (int c = 0; c < 8; ++c) {
    EXPECT_EQ(m.leds.pattern[static_cast<size_t>(7 - c)], kLedPatterns[c]) << "column " << c;
    EXPECT_EQ(rig.digits[7 - c].value, kLedPatterns[c]) << "column " << c;
  }

  // Each meter pulse counts once, when its timer runs out; each triac switch-on at once.
  const int on = m.memory[kMeterOn], off = m.memory[kMeterOff];
  // The program counts a pulse when it switches the line off, but the board books it when the
  // timer runs out. A line that is still on with its timer at 0 is therefore already booked, and
  // the comparison adds 1 for it.
  const int counted = off + (m.meter_store.meter_byte != 0 && m.meter_store.pulse_timer == 0);
  EXPECT_GE(counted, 2);
  // The 5 and 7 are the coin values from configure_fixture_settings. With 3 pulses finished, one
  // more timed out and 2 triac switch-ons, the total is 4 * 5 + 2 * 7 = 34. The program's counts
  // are single bytes, so a run long enough to take them past 255 would break this sum.
  EXPECT_EQ(settings.cash_totals.TotalIn, counted * 5 + on * 7);
  // Compared as a difference from the value the caller read before the run, so VTP does not have
  // to start at 0.
  EXPECT_EQ(settings.cash_totals.VTP - vtp_before, settings.cash_totals.TotalIn)
      << "the VTP counter is the program's, not the game's";
  EXPECT_EQ(settings.cash_totals.TotalOut, 0);

  // One interrupt per 1000 cycles, less the few the start-up spends with interrupts masked.
  const int irqs = word_at(t, kIrqCount), periods = t.cycle_total_shown() / 1000;
  EXPECT_LE(irqs, periods);
  EXPECT_GE(irqs, periods - 10);

  EXPECT_EQ(m.psg.registers[0], 0x5A);
  EXPECT_EQ(m.psg.registers[7], 0x3E);
  EXPECT_EQ(m.psg.registers[8], 0x0C);

  // The program selects bank 1, stores the byte it finds at 0x8000 there and the latch value it
  // reads back, then returns to bank 0. Hence the register copy is 1 while the board's bank is 0
  // again.
  EXPECT_EQ(m.memory[kBankMark], 0) << "a 32 KB set leaves image 1 empty";
  EXPECT_EQ(m.memory[kBankReg], 1);
  EXPECT_EQ(m.bank, 0);
}

void configure_fixture_settings() {
  // Two different coin values let the total tell meter pulses from triac switch-ons. Call this
  // before building a board, since a threaded one starts to run in its constructor and would
  // otherwise meet the default settings.
  settings.coin_values.InMeter[0] = 5;
  settings.coin_values.InTriac[0] = 7;
  settings.key_settings.stake_key = 1;
  InputMatrix[0] = 0x08;
}

TEST_F(Mpu4Test, FixtureInline) {
  configure_fixture_settings();
  Rig rig(inline_ui);
  const int32_t vtp = settings.cash_totals.VTP;
  auto t = inline_board(rig);
  // A long first stretch puts the start-up, with its masked interrupts, behind the measurement
  // that follows.
  run(*t, 250000);
  const int irqs = word_at(*t, kIrqCount);
  const uint32_t cycles = t->cycle_total;
  run(*t, 50000);
  // The cycle counter is unsigned, so the difference stays right even if it wraps. Dividing by
  // 1000.0 keeps the fraction, and the tolerance of 1 covers an interrupt falling just inside or
  // outside the window.
  EXPECT_NEAR(word_at(*t, kIrqCount) - irqs, (t->cycle_total - cycles) / 1000.0, 1.0)
      << "one interrupt per 1000 cycles while the loop runs";
  expect_fixture_effects(rig, *t, vtp);
}

TEST_F(Mpu4Test, FixtureThreadedAndNvramSurvivesIntoTheNextRun) {
  configure_fixture_settings();
  settings.machine_options.Delay = 20000;
  QueueExecutor ui;
  Rig rig(ui);
  const int32_t vtp = settings.cash_totals.VTP;
  {
    TMPU4 t(rig.host, "game.gam", dir.path().string(), {"fixture.bin"});
    // The thresholds make sure the later checks have something to work on: 150 reel positions go
    // beyond the 96 patterns of a full turn, and the meter updates leave room for at least two
    // counted pulses. The queue has to be pumped because the board thread hands its updates to it.
    EXPECT_TRUE(pump_until(
        ui, [&] { return rig.bridge.meter_updates >= 4 && rig.reel0.positions.size() >= 150; },
        60s))
        << "meter updates " << rig.bridge.meter_updates << ", reel positions "
        << rig.reel0.positions.size();
    // Stopped at the top of the loop, where the program's counts agree with the devices.
    t.break_address = kMain;
    // The stop is announced through the executor, so the wait must keep pumping. Seeing it also
    // proves that the breakpoint was reached, not merely set.
    EXPECT_TRUE(pump_until(
        ui, [&] { return rig.debugger.count("ShowStopped") > 0; }, 30s))
        << "no stop shown; run state " << t.run_state.load();
    // Ends the board thread before its state is read. It is an ASSERT because the checks that
    // follow would race with a thread still running.
    ASSERT_TRUE(t.Shutdown());
    // A breakpoint stops ahead of the instruction at its address, so the program counter still
    // points at the top of the loop.
    EXPECT_EQ(t.GetPC(), kMain);
    EXPECT_EQ(t.failure(), "");
    expect_fixture_effects(rig, t, vtp);
    EXPECT_EQ(rig.debugger.count("Attach"), 1);
    EXPECT_EQ(rig.debugger.count("Detach"), 1);
  }
  const auto ram = read_bytes(dir / "game.ram");
  // The saved RAM is 2 KB, addresses 0x0000 to 0x07FF. The boot counter at address 0 is thus the
  // first two bytes of the file, high byte first.
  ASSERT_EQ(ram.size(), 2048u);
  EXPECT_EQ(ram[0] << 8 | ram[1], 1);

  // A new Rig starts with empty records, so the wait below cannot be satisfied by positions left
  // from the first run. The directory and game name stay the same, which lets this board pick up
  // the first one's game.ram.
  Rig second(ui);
  TMPU4 t(second.host, "game.gam", dir.path().string(), {"fixture.bin"});
  EXPECT_TRUE(pump_until(
      ui, [&] { return second.reel0.positions.size() >= 10; }, 60s))
      << "reel positions " << second.reel0.positions.size();
  ASSERT_TRUE(t.Shutdown());
  EXPECT_EQ(word_at(t, kBoots), 2);
  // Read while the board object still exists, so the file has to be written by the time Shutdown
  // returns and not only in the destructor.
  const auto again = read_bytes(dir / "game.ram");
  ASSERT_EQ(again.size(), 2048u);
  EXPECT_EQ(again[0] << 8 | again[1], 2);
}

TEST_F(Mpu4Test, BankedRomLayouts) {
  const auto fixture = fixture_image();
  std::vector<uint8_t> high(0x10000);
  // Fills each byte with the high byte of its own offset, so data loaded to a wrong place shows.
  // Offset 0x8001 holds 0x80, for example; 0x8000 is then overwritten with the mark the program
  // looks for.
  for (size_t i = 0; i < high.size(); ++i) high[i] = static_cast<uint8_t>(i >> 8);
  high[0x8000] = 0xA5;
  std::vector<uint8_t> low(0x10000, 0x77);  // its IO area is cleared on loading
  // The 32 KB fixture exactly fills the upper half of this 64 KB file, so it also supplies the
  // reset and interrupt vectors.
  std::copy(fixture.begin(), fixture.end(), low.begin() + 0x8000);
  write_bytes(dir / "high.bin", high);
  write_bytes(dir / "low.bin", low);

  struct Case {
    const char* name;
    std::vector<std::string> roms;
    uint8_t bank_mark;
  };
  // The order of the names matters. With two 64 KB files the last one becomes image 0, the one
  // that runs after a reset, and the first becomes image 1.
  const Case cases[] = {
      {"one 32 KB file", {"fixture.bin"}, 0},
      {"a missing file is skipped", {"missing.bin", "fixture.bin"}, 0},
      {"two 64 KB files: the last listed is image 0", {"high.bin", "low.bin"}, 0xA5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(inline_ui);
    auto t = inline_board(rig, c.roms);
    const MPU4& m = t->board;
    // Samples eight places, from 0 to 7 * 0x1234 = 0x7FEC. The uneven stride gives them different
    // low bytes, so data shifted by a whole page or half would not pass unnoticed.
    for (int i = 0; i < kFixtureSize; i += 0x1234)
      ASSERT_EQ(t->ReadMemory(0x8000u + i), fixture[static_cast<size_t>(i)]) << i;
    // For low.bin this area held 0x77 in the file, so a zero shows that loading cleared it.
    for (uint32_t a = 0x0800; a < 0x1000; a += 0x80) EXPECT_EQ(t->ReadMemory(a), 0) << a;
    // Only the two-file case has data in image 1. The check uses 0x8001 because 0x8000 carries the
    // mark instead of the regular filling.
    if (c.bank_mark) {
      EXPECT_EQ(m.memory[0x10000 + 0x8001], 0x80);
    }
    run(*t, 20000);
    EXPECT_EQ(m.memory[kBankMark], c.bank_mark);
    EXPECT_EQ(m.memory[kBankReg], 1);
  }

  // More than the eight images hold: the rest is dropped.
  std::vector<uint8_t> huge(9 * 0x10000);
  // Each byte holds the number of its 64 KB image, 0 to 8. If the last byte of board memory is 7,
  // the ninth image was left out and nothing was shifted.
  for (size_t i = 0; i < huge.size(); ++i) huge[i] = static_cast<uint8_t>(i >> 16);
  write_bytes(dir / "huge.bin", huge);
  Rig rig(inline_ui);
  TMPU4 t(rig.host, "game.gam", dir.path().string(), {"huge.bin"}, false);
  // No reset follows, since this part only looks at where the bytes went and runs no program.
  t.LoadRoms();
  EXPECT_EQ(t.board.memory[0x10000], 1);
  EXPECT_EQ(t.board.memory.back(), 7);
}

TEST_F(Mpu4Test, IntelHexLoadsRecordsAndStopsAtABadChecksum) {
  const auto fixture = fixture_image();
  // Builds the whole fixture as Intel HEX text with 16 data bytes per record. The record with
  // index bad_record gets a wrong checksum; -1 matches no index and leaves them all correct.
  auto records = [&](int bad_record) {
    std::string text;
    char line[64];
    int n = 0;
    for (int at = 0; at < kFixtureSize; at += 16, ++n) {
      const int address = 0x8000 + at;
      // The checksum covers the length, both address bytes, the type and the data. The type is 0
      // and adds nothing, so the first record at 0x8000 starts with 0x10 + 0x80 + 0x00 = 0x90.
      uint8_t sum = static_cast<uint8_t>(16 + (address >> 8) + (address & 0xFF));
      std::snprintf(line, sizeof line, ":10%04X00", address);
      text += line;
      for (int i = 0; i < 16; ++i) {
        const uint8_t b = fixture[static_cast<size_t>(at + i)];
        sum = static_cast<uint8_t>(sum + b);
        std::snprintf(line, sizeof line, "%02X", b);
        text += line;
      }
      // The two's complement makes all bytes of a record add up to 0 modulo 256: a sum of 0x30
      // gives 0xD0. For the bad record the comparison adds 1 and 0xD1 is written.
      std::snprintf(line, sizeof line, "%02X\r\n", static_cast<uint8_t>(-sum + (n == bad_record)));
      text += line;
    }
    return text + ":00000001FF\r\n";
  };
  auto load = [&](int bad_record, std::array<uint8_t, 65536>& image) {
    const std::string text = records(bad_record);
    write_bytes(dir / "rom.hex", std::vector<uint8_t>(text.begin(), text.end()));
    return load_intel_hex(image, dir / "rom.hex");
  };

  // Held on the heap, as 64 KB is a lot for a stack frame.
  auto image = std::make_unique<std::array<uint8_t, 65536>>();
  EXPECT_EQ(load(-1, *image), HexResult::kEndRecord);
  EXPECT_TRUE(std::equal(fixture.begin(), fixture.end(), image->begin() + 0x8000));

  // Clears what the first load left, or the following checks would find correct data that the
  // failing load never wrote.
  image->fill(0);
  // Index 2 is the third record. Its bytes are stored before the checksum is compared, so 3 * 16 =
  // 48 bytes arrive and everything after them stays 0.
  EXPECT_EQ(load(2, *image), HexResult::kStopped);
  EXPECT_TRUE(std::equal(fixture.begin(), fixture.begin() + 48, image->begin() + 0x8000))
      << "the failing third record's data is kept";
  EXPECT_TRUE(
      std::all_of(image->begin() + 0x8000 + 48, image->end(), [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(load_intel_hex(*image, dir / "none.hex"), HexResult::kNotOpened);
}

TEST_F(Mpu4Test, TraceListingEndsWithTheLastInstructionsInTheirOwnBank) {
  Rig rig(inline_ui);
  auto t = inline_board(rig);
  // Runs long enough to fill the trace, since exactly 4000 lines are expected below.
  run(*t, 50000);
  t->break_address = kMain;
  // Steps until the breakpoint changes the run state. The limit makes the test fail at the next
  // ASSERT instead of looping forever if the address is never reached.
  for (int i = 0; i < 20000 && t->run_state.load() == run_states::kRun; ++i) t->board.execute();
  ASSERT_EQ(t->run_state.load(), run_states::kStop);
  ASSERT_EQ(t->GetPC(), kMain);

  t->ShowTrace();
  const auto& lines = rig.debugger.code_lines;
  ASSERT_EQ(lines.size(), 4000u);
  std::string expected;
  // The board stopped before the instruction at kMain, so the last one executed was the branch
  // leading there. The expected line is its disassembly padded to 35 columns, followed by the
  // registers.
  t->Disassemble(kBraMain, expected);
  expected.resize(35, ' ');
  const MPU4& m = t->board;
  char regs[64];
  // The current registers can stand for those in the trace entry because BRA changes only the
  // program counter.
  std::snprintf(regs, sizeof regs, "   %02x %02x %04x %04x %04X %04X", m.a, m.b, m.x, m.y, m.u,
                m.s);
  EXPECT_EQ(lines.back(), expected + regs);
  EXPECT_NE(lines.back().find("BRA"), std::string::npos) << lines.back();
  EXPECT_NE(lines[3998].find("BNE"), std::string::npos) << lines[3998];

  // An entry made in bank 1 is read from image 1 while the board stays in bank 0.
  t->board.memory[0x10000 + 0x9000] = 0x12;  // NOP
  // trace_index refers to the newest entry, which is listed last. The address carries the bank
  // above its low 16 bits: 0x19000 means 0x9000 in bank 1.
  t->trace_ring[static_cast<size_t>(t->trace_index)].set_address(0x19000);
  t->ShowTrace();
  EXPECT_NE(rig.debugger.code_lines.back().find("NOP"), std::string::npos);
  EXPECT_EQ(t->board.bank, 0);
  std::string bank0;
  // The same address read through the current bank must not give a NOP. Otherwise the check above
  // could pass without the listing having used image 1.
  t->Disassemble(0x9000, bank0);
  EXPECT_EQ(bank0.find("NOP"), std::string::npos);
}

TEST_F(Mpu4Test, SnapshotRunsOnIdenticallyInAFreshBoard) {
  Rig rig(inline_ui);
  auto a = inline_board(rig);
  run(*a, 120000);
  SnapshotWriter saved;
  a->SaveState(saved);

  Rig rig_b(inline_ui);
  auto b = inline_board(rig_b);
  SnapshotReader in(saved.data());
  b->LoadState(in);
  // Nothing left over means that loading consumes exactly what saving wrote. A field added to only
  // one of the two would show here or in the comparison of the two records.
  EXPECT_EQ(in.remaining(), 0u);
  SnapshotWriter reloaded;
  b->SaveState(reloaded);
  EXPECT_EQ(reloaded.data(), saved.data());

  // Equal records right after loading do not prove that all relevant state was saved. Running both
  // boards on by the same number of steps brings out anything left behind that affects execution.
  run(*a, 10000);
  run(*b, 10000);
  SnapshotWriter after_a, after_b;
  a->SaveState(after_a);
  b->SaveState(after_b);
  EXPECT_EQ(after_a.data(), after_b.data());
  EXPECT_EQ(a->board.memory[kFrames + 1], b->board.memory[kFrames + 1]);
  EXPECT_NE(after_a.data(), saved.data()) << "the boards ran on";

  // A short record is refused and changes nothing; a bank beyond 3 is masked.
  std::vector<uint8_t> short_record(saved.data().begin(), saved.data().begin() + 3000);
  SnapshotReader short_in(short_record);
  EXPECT_THROW(b->LoadState(short_in), SnapshotError);
  SnapshotWriter unchanged;
  b->SaveState(unchanged);
  EXPECT_EQ(unchanged.data(), after_b.data());
  std::vector<uint8_t> odd_bank = saved.data();
  // Masking keeps the two low bits: 0xFE & 3 = 2.
  odd_bank[2048] = 0xFE;
  SnapshotReader odd_in(odd_bank);
  b->LoadState(odd_in);
  EXPECT_EQ(b->board.bank, 2);
}

// A parked board stands still: two snapshots inside one park of a running board with sound
// are the same bytes, and the board runs on when the park ends.
TEST_F(Mpu4Test, ParkedBoardStandsStillForItsSnapshots) {
  configure_fixture_settings();
  settings.machine_options.Delay = 20000;
  QueueExecutor ui;
  Rig rig(ui);
  // Declared before the board so that it is destroyed after it; the running board thread uses the
  // engine for its refills.
  Sample engine(ui);
  ASSERT_TRUE(engine.init_sound(std::make_unique<NullSoundBackend>(64000), 64000));
  SampleEngine = &engine;
  // Clears the global pointer even when an ASSERT leaves the test early. Locals are destroyed in
  // reverse order, so the board goes first, then this object, then the engine the pointer refers
  // to.
  struct Restore {
    ~Restore() { SampleEngine = nullptr; }
  } restore;
  TMPU4 t(rig.host, "game.gam", dir.path().string(), {"fixture.bin"}, false);
  // The engine learns of the board before Resume() starts it, so no refill can happen without that
  // link. This is why the board is built with false.
  engine.set_board(&t);
  t.Resume();
  ASSERT_TRUE(pump_until(
      ui, [&] { return t.update_counts[TSystem::kSoundUpdates] >= 20; }, 60s));

  SnapshotWriter first, second;
  // With -1 the board stays parked after the call returns, and the wait below depends on that. The
  // second call passes kRun and so lets the board go on.
  ASSERT_TRUE(t.WithBoardParked([&] { t.SaveState(first); }, -1, testing_support::kParkLimit));
  const int32_t refills = t.update_counts[TSystem::kSoundUpdates];
  // The condition is never true, so this simply pumps the queue for 100 ms, time in which a board
  // that was still running would have refilled its streams. The result is false by design and is
  // ignored.
  pump_until(
      ui, [] { return false; }, 100ms);
  ASSERT_TRUE(t.WithBoardParked([&] { t.SaveState(second); }, run_states::kRun,
                                testing_support::kParkLimit));
  EXPECT_EQ(first.data(), second.data());
  EXPECT_EQ(t.update_counts[TSystem::kSoundUpdates], refills) << "no sound refill while parked";

  EXPECT_TRUE(pump_until(
      ui, [&] { return t.update_counts[TSystem::kSoundUpdates] > refills + 5; }, 60s))
      << "the board runs on after the park";
  ASSERT_TRUE(t.Shutdown());
  EXPECT_EQ(t.failure(), "");
}

// The tone streams are refilled every 1000 steps while sound works, and a phrase the sound
// ROM holds starts through the main window.
TEST_F(Mpu4Test, SoundStreamsAndSpeechReachTheSoundEngine) {
  Rig rig(inline_ui);
  auto t = inline_board(rig);
  Sample engine(inline_ui);
  ASSERT_TRUE(engine.init_sound(std::make_unique<NullSoundBackend>(64000), 64000));
  engine.set_board(t.get());
  SampleEngine = &engine;
  // Undoes both global effects of this test, including the flag for a loaded sound ROM, on every
  // way out.
  struct Restore {
    ~Restore() {
      SampleEngine = nullptr;
      settings.run_flags.sound_rom_loaded = 0;
    }
  } restore;

  run(*t, 5000);
  // 5000 steps at one refill per 1000 give 5. The second stretch runs with sound disabled and must
  // leave the count there.
  EXPECT_EQ(t->update_counts[TSystem::kSoundUpdates], 5);
  settings.run_flags.sound_disabled = 1;
  run(*t, 5000);
  EXPECT_EQ(t->update_counts[TSystem::kSoundUpdates], 5);
  settings.run_flags.sound_disabled = 0;

  write_bytes(dir / "sound.bin", mpu4_speech::one_phrase_rom());
  sound_bridge::LoadSampleRoms({(dir / "sound.bin").string()});
  ASSERT_NE(engine.sample_length(1), 0);

  MPU4& m = t->board;
  mpu4_speech::open_port(m);
  // The phrase number has to be on the port before the start pulse. Going from 0x03 to 0x02 drops
  // bit 0 while bit 1 stays high, and that falling edge starts the phrase.
  m.write(0x0880, 0x01);  // phrase 1
  m.write(0x0882, 0x03);  // channel line high
  m.write(0x0882, 0x02);  // start pulse on channel 0
  // The pair is phrase 1 on channel 0.
  EXPECT_NE(std::find(rig.bridge.samples.begin(), rig.bridge.samples.end(), std::make_pair(1, 0)),
            rig.bridge.samples.end());
  // BUSY is active low on bit 6. An idle port reads 0xC0 in these two bits, as the wiring cases
  // show, and a playing phrase leaves 0x80.
  EXPECT_EQ(m.read(0x0882) & 0xC0, 0x80) << "BUSY while the phrase plays";
}

// Single instructions from RAM: watchpoints, breakpoints, unmapped accesses, bank select.
TEST_F(Mpu4Test, AccessRules) {
  struct Case {
    const char* name;
    std::vector<uint8_t> program;
    int steps;
    std::function<void(TMPU4&)> arm;
    uint8_t run_state;
  };
  // A mask of 0xFFFF compares all address bits, so only 0x0200 itself triggers the watchpoint.
  auto watch = [](Watchpoint& w) {
    w.address = 0x0200;
    w.address_mask = 0xFFFF;
    w.enabled = 1;
  };
  const Case cases[] = {
      {"read watch hit skips the breakpoint",
       {0xB6, 0x02, 0x00},
       1,
       [&](TMPU4& t) {
         // The three-byte load at 0x0100 ends at 0x0103, where the breakpoint waits. Ending in
         // kReadWatchHit shows that the watch hit took precedence over it.
         watch(t.read_watch);
         t.break_address = 0x0103;
       },
       run_states::kReadWatchHit},
      {"write watch hit still meets the breakpoint",
       {0xB7, 0x02, 0x00},
       1,
       [&](TMPU4& t) {
         // Same layout with a store. Here the breakpoint at the next instruction is still
         // evaluated after the hit, so the final state is kStop.
         watch(t.write_watch);
         t.break_address = 0x0103;
       },
       run_states::kStop},
      {"unmapped read stops when asked",
       {0xB6, 0x08, 0x00},
       1,
       [](TMPU4& t) { t.stop_on_unmapped = 1; },
       run_states::kStop},
      {"unmapped read runs on otherwise", {0xB6, 0x08, 0x00}, 1, [](TMPU4&) {}, run_states::kRun},
      {"ROM write stops when asked",
       {0xB7, 0x90, 0x00},
       1,
       [](TMPU4& t) { t.stop_on_unmapped = 1; },
       run_states::kStop},
      {"bank latch addresses are not unmapped",
       {0xB7, 0x08, 0x51},
       1,
       [](TMPU4& t) { t.stop_on_unmapped = 1; },
       run_states::kRun},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(inline_ui);
    TMPU4 t(rig.host, "g.gam", dir.path().string(), {}, false);
    t.ResetBoard();
    for (size_t i = 0; i < c.program.size(); ++i) t.WriteMemory(0x0100 + i, c.program[i]);
    // Set after the reset, which loads its own program counter from the vector. No ROM is listed,
    // so the test program in RAM is all there is to run.
    t.board.pc = 0x0100;
    c.arm(t);
    run(t, c.steps);
    EXPECT_EQ(t.run_state.load(), c.run_state);
    // Checked after every case, though it matters for the store to 0x9000: it must not change the
    // image, whatever run state results.
    EXPECT_EQ(t.board.memory[0x9000], 0);
  }

  // LDA #1 / STA $0858: bank 1, and the value reads back through 0x0850.
  Rig rig(inline_ui);
  TMPU4 t(rig.host, "g.gam", dir.path().string(), {}, false);
  t.ResetBoard();
  const uint8_t select[] = {0x86, 0x01, 0xB7, 0x08, 0x58};
  for (size_t i = 0; i < sizeof select; ++i) t.WriteMemory(0x0100 + i, select[i]);
  t.board.pc = 0x0100;
  run(t, 2);
  EXPECT_EQ(t.board.bank, 1);
  EXPECT_EQ(t.board.read(0x0850), 1);
  // Writes to the timer chip directly. If ReadMemory went through the bus it would reach the chip,
  // and a debugger view could then disturb it; 0 shows that it reads the stored image.
  t.board.ptm.write(1, 0x01);
  EXPECT_EQ(t.ReadMemory(0x0909), 0) << "the debugger sees image bytes, not the PTM";
  t.ResetBoard();
  EXPECT_EQ(t.board.bank, 0);
}

TEST_F(Mpu4Test, CA1ToggleFollowsLvd) {
  for (int lvd : {0, 1}) {
    SCOPED_TRACE(lvd);
    settings.board_options.lvd = lvd;
    Rig rig(inline_ui);
    auto t = inline_board(rig);
    std::vector<int> levels;
    for (int n = 0; n < 3; ++n) {
      run(*t, 4000);
      levels.push_back(t->board.pia[MPU4::kPiaLeds].ca1_level);
    }
    // With lvd off, successive samples differ, so the level changes an odd number of times in each
    // 4000 steps. With lvd on it stays low.
    EXPECT_EQ(levels, lvd ? std::vector<int>({0, 0, 0}) : std::vector<int>({1, 0, 1}));
  }
}

// Every PIA to its data registers; ports out, except the inputs the wiring cases read.
void open_ports(MPU4& m) {
  for (uint16_t base : {0x0A00, 0x0B00, 0x0C00, 0x0D00, 0x0E00, 0x0F00, 0x0880}) {
    // Port B of 0x0E00 keeps bit 7 as an input for the meter sense, and port B of 0x0880 is all
    // input for the speech status lines.
    const uint8_t direction_b = base == 0x0880 ? 0x00 : base == 0x0E00 ? 0x7F : 0xFF;
    const bool inputs_a = base == 0x0C00 || base == 0x0F00;
    // Bit 2 of a PIA control register decides whether the port address reaches the direction
    // register (0) or the data register (1). Both controls are cleared first, the directions
    // written, and only then is the bit set; in another order the directions would land in the
    // output latches.
    m.write(base + 1, 0x00);
    m.write(base + 0, inputs_a ? 0x00 : 0xFF);
    m.write(base + 3, 0x00);
    m.write(base + 2, direction_b);
    m.write(base + 1, 0x04);
    m.write(base + 3, 0x04);
  }
}

// Register writes and reads under each wiring option, straight through the board's bus.
TEST_F(Mpu4Test, WiringOptions) {
  struct Case {
    const char* name;
    std::function<void()> options;
    std::vector<std::pair<uint16_t, uint8_t>> writes;
    std::function<void(MPU4&)> check;
  };
  // Bits 5 to 3 all set hold CA2 high as an output, and bit 2 keeps the data register selected so
  // that later port writes still reach the pins.
  const uint8_t kStrobeA = 0x3C;  // CA2 high: line A up selects column 1 and enables the decoder
  const Case cases[] = {
      {"Reel 0: the whole byte drives the meters",
       [] {},
       {{0x0E02, 0x81}},
       [](MPU4& m) { EXPECT_EQ(m.meter_store.meter_byte, 0x81); }},
      {"Hopper 2: four meters, bit 4 runs hopper 1",
       [] { settings.machine_options.Hopper = 2; },
       {{0x0E02, 0x91}},
       [](MPU4& m) {
         // Of 0x91 the low nibble 0x01 goes to the meters and bit 4 to the motor. Bit 7 must not
         // appear among the meters.
         EXPECT_EQ(m.meter_store.meter_byte, 0x01);
         EXPECT_EQ(m.hopper1.motor, 1);
       }},
      {"Reel 1: reel 4 from bits 7, 5, 3, 0",
       [] { settings.machine_options.Reel = 1; },
       {{0x0E02, 0x01}},
       [](MPU4& m) { EXPECT_EQ(m.reel_store.position[4], 1); }},
      {"Reel 2: reels 4 and 5",
       [] { settings.machine_options.Reel = 2; },
       {{0x0E02, 0x11}},
       [](MPU4& m) {
         EXPECT_EQ(m.reel_store.position[4], 1);
         EXPECT_EQ(m.reel_store.position[5], 1);
       }},
      {"Reel 3: reel 4 and four meters; 0 changes neither",
       [] { settings.machine_options.Reel = 3; },
       {{0x0E02, 0x13}, {0x0E02, 0x00}},
       [](MPU4& m) {
         // The high nibble 1 of 0x13 moves reel 4 and the low nibble 3 goes to the meters. The
         // following 0x00 has to leave both as they are.
         EXPECT_EQ(m.reel_store.position[4], 1);
         EXPECT_EQ(m.meter_store.meter_byte, 0x03);
       }},
      {"Reel 4: reel 4 from bits 2-5",
       [] { settings.machine_options.Reel = 4; },
       {{0x0E02, 0x04}},
       [](MPU4& m) { EXPECT_EQ(m.reel_store.position[4], 1); }},
      {"Reel 5: seven reels over four ports",
       [] { settings.machine_options.Reel = 5; },
       {{0x0C00, 0x11}, {0x0D02, 0x11}, {0x0E00, 0x11}, {0x0E02, 0x01}},
       [](MPU4& m) {
         // Three of the ports drive two reels each, one per nibble, and 0x0E02 drives the seventh.
         for (int r = 0; r < 7; ++r)
           EXPECT_EQ(m.reel_store.position[static_cast<size_t>(r)], 1) << r;
       }},
      {"Reel 6: the aux port drives reels 4 and 5",
       [] { settings.machine_options.Reel = 6; },
       {{0x0C00, 0x11}},
       [](MPU4& m) {
         EXPECT_EQ(m.reel_store.position[4], 1);
         EXPECT_EQ(m.reel_store.position[5], 1);
       }},
      {"optic select, Reel 5 table",
       [] { settings.machine_options.Reel = 5; },
       {{0x0E02, 0x81}, {0x0B02, 0x60}},  // reel 0 to position 0, then select it
       [](MPU4& m) {
         // Bits 4 to 6 of 0x60 form select value 6, which the Reel 5 table assigns to reel 0.
         EXPECT_EQ(m.reel_store.selected_reel, 0);
         EXPECT_EQ(m.reel_store.optic_byte, 8);
       }},
      {"optic select, other table",
       [] { settings.machine_options.Reel = 2; },
       {{0x0B02, 0x60}},
       [](MPU4& m) {
         // The same select value 6 means reel 3 in this table.
         EXPECT_EQ(m.reel_store.selected_reel, 3);
         EXPECT_EQ(m.reel_store.optic_byte, 0);
       }},
      {"small extender",
       [] { settings.machine_options.Extender = 1; },
       {{0x0E01, kStrobeA}, {0x0C00, 0x02}},
       [](MPU4& m) {
         for (int lamp = 144; lamp < 149; ++lamp)
           EXPECT_NE(m.lamp_store.hold[static_cast<size_t>(lamp)], 0) << lamp;
       }},
      {"large extender 1 and its pending input bit",
       [] { settings.machine_options.Extender = 2; },
       {{0x0E01, kStrobeA}, {0x0C00, 0x81}},
       [](MPU4& m) {
         EXPECT_NE(m.lamp_store.hold[136], 0);
         EXPECT_EQ(m.read(0x0C00) & 0x40, 0x40);
       }},
      {"large extender 2 drives the LEDs on a strobe toggle",
       [] { settings.machine_options.Extender = 3; },
       {{0x0E01, kStrobeA}, {0x0B00, 0xF0}, {0x0C00, 0x81}},
       [](MPU4& m) {
         EXPECT_NE(m.lamp_store.hold[136], 0);
         EXPECT_EQ(m.leds.pattern[14], 0x0F);
       }},
      {"LED digits 0-7 from the LED port",
       [] {},
       {{0x0E01, kStrobeA}, {0x0B00, 0x3F}},
       [](MPU4& m) { EXPECT_EQ(m.leds.pattern[6], 0x3F); }},
      {"LED digits 8-15 from the aux port",
       [] {},
       {{0x0E01, kStrobeA}, {0x0C00, 0x3F}},
       [](MPU4& m) { EXPECT_EQ(m.leds.pattern[14], 0x3F); }},
      {"LED Extended: banks from aux port B",
       [] { settings.machine_options.LED = 1; },
       {{0x0E01, kStrobeA}, {0x0B00, 0xF0}, {0x0C02, 0x02}},
       [](MPU4& m) {
         // Column 1 falls on the second digit from the top of a bank, 7 - 1 = 6. Bit 1 of the bank
         // select picks the second bank, giving 8 + 6 = 14; in the next case bit 2 picks the
         // third, 16 + 6 = 22.
         EXPECT_EQ(m.leds.pattern[14], 0x0F);
         EXPECT_EQ(m.leds.pattern[6], 0) << "the LED port alone draws nothing";
       }},
      {"LED Extended 2: banks from aux port A",
       [] { settings.machine_options.LED = 2; },
       {{0x0E01, kStrobeA}, {0x0B00, 0xF0}, {0x0C00, 0x04}},
       [](MPU4& m) { EXPECT_EQ(m.leds.pattern[22], 0x0F); }},
      {"Yamaha sound on the sound PIA addresses",
       [] { settings.machine_options.AudioType = 4; },
       {{0x0880, 0x10}, {0x0881, 0x55}},
       [](MPU4& m) { EXPECT_EQ(m.fm.chip.registers[0x10], 0x55); }},
      {"no data: the data line follows CA2",
       [] {},
       {{0x0C01, 0x3C}},
       [](MPU4& m) { EXPECT_EQ(m.data_port.line, 1); }},
      {"data: CA2 bits go to the peer",
       [] { settings.machine_options.DataType = 1; },
       {{0x0C01, 0x34}},
       [](MPU4& m) { EXPECT_EQ(m.data_port.receive_state, 1); }},
      {"Hopper 4: aux port B runs hopper 1",
       [] { settings.machine_options.Hopper = 4; },
       {{0x0C02, 0x09}},
       [](MPU4& m) {
         EXPECT_EQ(m.hopper1.motor, 1);
         EXPECT_EQ(m.hopper1.invert, 1);
       }},
      {"Hopper 1: DUART motor from the meter port",
       [] { settings.machine_options.Hopper = 1; },
       {{0x0E02, 0x10}},
       [](MPU4& m) { EXPECT_EQ(m.duart.motor_a, 1); }},
      {"Hopper 3: DUART lines from the triacs",
       [] { settings.machine_options.Hopper = 3; },
       {{0x0F02, 0x01}},
       [](MPU4& m) {
         // A single triac bit reaches both DUART lines and is still recorded as the triac value.
         EXPECT_EQ(m.duart.motor_a, 1);
         EXPECT_EQ(m.duart.invert_a, 1);
         EXPECT_EQ(m.triac_store.value, 1);
       }},
      {"Aux1 invert",
       [] {
         // The port is all input and InputMatrix[4] feeds it, so inverting 0x0F reads as 0xF0.
         settings.board_options.aux_invert = 2;
         InputMatrix[4] = 0x0F;
       },
       {},
       [](MPU4& m) { EXPECT_EQ(m.read(0x0C00), 0xF0); }},
      {"switch column 6 is DIP bank 1",
       [] { settings.dip_switches[0] = 0x5A; },
       {{0x0F01, 0x3C}, {0x0B01, 0x3C}},
       [](MPU4& m) { EXPECT_EQ(m.read(0x0F00), 0x5A); }},
      {"door invert on column 2",
       [] { settings.board_options.door_invert = 128; },
       {{0x0B01, 0x3C}},
       [](MPU4& m) { EXPECT_EQ(m.read(0x0F00), 0x80); }},
      {"jackpot and percentage keys on column 1",
       [] {
         // The jackpot key fills the low nibble and the percentage key the high one: 5 | 3 << 4 =
         // 0x35.
         settings.key_settings.jackpot_key = 5;
         settings.key_settings.percentage_key = 3;
       },
       {{0x0E01, kStrobeA}},
       [](MPU4& m) { EXPECT_EQ(m.read(0x0F00), 0x35); }},
      {"meter sense on the reel PIA",
       [] {},
       {{0x0E02, 0x01}},
       [](MPU4& m) { EXPECT_EQ(m.read(0x0E02), 0x81); }},
      {"speech NAR and BUSY on the sound PIA",
       [] {},
       {},
       [](MPU4& m) { EXPECT_EQ(m.read(0x0882), 0xC0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Must come first, or options from the previous case would still apply. The case's own options
    // follow before the board is built, and the ports are opened only after the reset, which would
    // undo their setup.
    reset_settings();
    c.options();
    Rig rig(inline_ui);
    TMPU4 t(rig.host, "g.gam", dir.path().string(), {}, false);
    t.ResetBoard();
    MPU4& m = t.board;
    open_ports(m);
    for (auto [address, value] : c.writes) m.write(address, value);
    c.check(m);
  }
}

// The paired reel writers under the usual wiring: the sound PIA's port B drives reels 0 and 1,
// the reel PIA's port A reels 2 and 3, the low nibble the first of each pair; a move of any
// one of the four is shown on that reel alone.
TEST_F(Mpu4Test, EachReelOfTheTwoPairsMovesAndIsShown) {
  const struct Case {
    uint16_t port;
    uint8_t value;
    int reel;
  } cases[] = {{0x0D02, 0x01, 0}, {0x0D02, 0x10, 1}, {0x0E00, 0x01, 2}, {0x0E00, 0x10, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE("reel " + std::to_string(c.reel));
    reset_settings();
    Rig rig(inline_ui);
    f::Reel shown[4];
    // Replaces the single reel that the Rig bound to slot 0 and fills three more slots, so a move
    // reported to the wrong reel is seen.
    for (size_t i = 0; i < 4; ++i) {
      rig.layout.ReelSlots[i].reel = &shown[i];
      rig.layout.ReelKinds[i] = kReelKindReel;
    }
    TMPU4 t(rig.host, "g.gam", dir.path().string(), {}, false);
    t.ResetBoard();
    MPU4& m = t.board;
    open_ports(m);
    // A copy, not a reference; it has to keep the old positions while the write changes the store.
    const auto before = m.reel_store.position;
    // Drops whatever was shown during reset and port setup, so that only the write under test can
    // leave an entry.
    for (auto& r : shown) r.positions.clear();
    m.write(c.port, c.value);
    for (int r = 0; r < 4; ++r) {
      const auto i = static_cast<size_t>(r);
      const bool moved = m.reel_store.position[i] != before[i];
      EXPECT_EQ(moved, r == c.reel) << "reel " << r << " at " << m.reel_store.position[i];
      EXPECT_EQ(!shown[i].positions.empty(), r == c.reel) << "reel " << r << " shown";
    }
  }
}

// Either side of the PIA at 0x0B00 interrupts the CPU; a flag whose enable is off does not.
TEST_F(Mpu4Test, LedPiaInterruptsFromEitherSide) {
  struct Case {
    const char* name;
    uint16_t control;  // CRA or CRB
    uint8_t control_value;
    bool a_side;
    bool enters;
  };
  const Case cases[] = {
      {"CA1 rising edge, enabled", 0x0B01, 0x07, true, true},
      {"CB1 rising edge, enabled", 0x0B03, 0x07, false, true},
      {"CA1 rising edge, enable off", 0x0B01, 0x06, true, false},
      {"CB1 rising edge, enable off", 0x0B03, 0x06, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(inline_ui);
    TMPU4 t(rig.host, "g.gam", dir.path().string(), {}, false);
    MPU4& m = t.board;
    // The vector is stored high byte first, so these two bytes give 0x4000.
    m.memory[0xFFF8] = 0x40;  // IRQ vector 0x4000
    m.memory[0xFFF9] = 0x00;
    t.ResetBoard();
    t.WriteMemory(0x0100, 0x12);  // NOP
    m.pc = 0x0100;
    m.s = 0x0700;
    m.cc = 0;
    // Control values 0x07 and 0x06 differ only in bit 0, the interrupt enable. Bit 1 selects the
    // rising edge, so the control must be written before the line goes up for the edge to count.
    m.write(c.control, c.control_value);
    mc6821& p = m.pia[MPU4::kPiaLeds];
    if (c.a_side)
      p.set_ca1(1);
    else
      p.set_cb1(1);
    run(t, 1);
    // One step either ends at the vector's target or just past the one-byte NOP at 0x0100.
    EXPECT_EQ(m.pc, c.enters ? 0x4000 : 0x0101);
  }
}

// The reel whose optic the PIA at 0x0B00 reports, for each value of port B bits 4-6.
TEST_F(Mpu4Test, OpticSelectTables) {
  struct Case {
    int reel_wiring;
    // Indexed by the select value. For wiring 2 the entries are the three select bits in reverse
    // order: 1 (001) becomes 4 (100) and 6 (110) becomes 3 (011). Wiring 5 follows no such rule
    // and needs its own table.
    std::array<int, 8> reel_of;
  };
  const Case cases[] = {
      {2, {0, 4, 2, 6, 1, 5, 3, 7}},
      {5, {3, 1, 5, 6, 4, 2, 0, 7}},
  };
  for (const Case& c : cases) {
    reset_settings();
    settings.machine_options.Reel = c.reel_wiring;
    Rig rig(inline_ui);
    TMPU4 t(rig.host, "g.gam", dir.path().string(), {}, false);
    t.ResetBoard();
    MPU4& m = t.board;
    open_ports(m);
    // Port B bits 4-7 out to the select lines, bits 0-3 in from the optic.
    m.write(0x0B03, 0x00);
    m.write(0x0B02, 0xF0);
    m.write(0x0B03, 0x04);
    for (int i = 0; i < 8; ++i) {
      SCOPED_TRACE(testing::Message() << "Reel " << c.reel_wiring << ", select " << i);
      const int reel = c.reel_of[static_cast<size_t>(i)];
      // Puts all reels away from the optic and only the expected one at 0, so selecting a wrong
      // reel cannot produce the optic bit.
      m.reel_store.position.fill(10);
      m.reel_store.position[static_cast<size_t>(reel)] = 0;
      // Selects a neighbour first so that the next write really changes the lines; otherwise
      // select 0 could pass on the value left by the setup. The mask wraps 7 + 1 back to 0.
      m.write(0x0B02, static_cast<uint8_t>(((i + 1) & 7) << 4));
      m.write(0x0B02, static_cast<uint8_t>(i << 4));
      EXPECT_EQ(m.reel_store.selected_reel, reel);
      EXPECT_EQ(m.read(0x0B02) & 0x08, 0x08) << "the selected reel's optic at position 0";
    }
  }
}

// What a reset sets beyond the chips' own reset, and the lamp hold of a strobe.
TEST_F(Mpu4Test, ResetLineLevelsAndLampHold) {
  Rig rig(inline_ui);
  TMPU4 t(rig.host, "g.gam", dir.path().string(), {}, false);
  MPU4& m = t.board;
  // Pulls the line low beforehand, so a high level afterwards can only come from the reset.
  m.pia[MPU4::kPiaSound].set_cb1(0);
  t.ResetBoard();
  EXPECT_EQ(m.pia[MPU4::kPiaSound].cb1_level, 1) << "CB1 of the PIA at 0x0D00";
  EXPECT_EQ(m.pia[MPU4::kPiaLamps].cb1_level, 0) << "the other PIAs' CB1 stays low";

  open_ports(m);
  m.write(0x0E01, 0x3C);  // CA2 high: column 1, decoder enabled
  // Column 1 starts at lamp 8, so bits 0 and 7 of 0x81 light lamps 8 and 15. The second port
  // starts at 64, and bit 1 of 0x02 there gives 64 + 8 + 1 = 73. Lamp 9 belongs to a clear bit and
  // must stay at 0.
  m.write(0x0A00, 0x81);
  m.write(0x0A02, 0x02);
  EXPECT_EQ(m.lamp_store.hold[8], 18);
  EXPECT_EQ(m.lamp_store.hold[15], 18);
  EXPECT_EQ(m.lamp_store.hold[64 + 9], 18);
  EXPECT_EQ(m.lamp_store.hold[9], 0);
}

// A port read under a direction mask of 0x0F with latch 0x05 and pins 0xA3: port B takes the
// pins only where the mask says in, port A lays its pins over the output bits as well.
TEST_F(Mpu4Test, PortReadsMixLatchAndPinsByDirection) {
  struct Case {
    const char* name;
    uint16_t data, control;
    std::size_t input;
    uint8_t expected;
  };
  // Port B gives (0x05 & 0x0F) | (0xA3 & 0xF0) = 0xA5. Port A gives 0x05 | 0xA3 = 0xA7, where bit
  // 1 comes from a pin although that bit is set as an output.
  const Case cases[] = {
      {"port B masks the pins", 0x0C02, 0x0C03, 5, 0xA5},
      {"port A ORs the pins over the latch", 0x0C00, 0x0C01, 4, 0xA7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_settings();
    Rig rig(inline_ui);
    TMPU4 t(rig.host, "g.gam", dir.path().string(), {}, false);
    t.ResetBoard();
    MPU4& m = t.board;
    InputMatrix[c.input] = 0xA3;
    // Selects the direction register for the next write; setting bit 2 afterwards switches the
    // same address back to the data latch.
    m.write(c.control, 0x00);
    m.write(c.data, 0x0F);  // low half out
    m.write(c.control, 0x04);
    m.write(c.data, 0x05);
    EXPECT_EQ(m.read(c.data), c.expected);
  }
}

}  // namespace
