// ctest-labels: thread
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "boards/board_table.h"
#include "boards/scorpion4/tscorpion4.h"
#include "layout_fakes.h"
#include "machine/display_refresh.h"
#include "machine/settings.h"
#include "machine/sound_bridge.h"
#include "platform/sound/sound_device.h"
#include "platform/ui_executor.h"
#include "sound/sample.h"
#include "test_support.h"

using namespace std::chrono_literals;
namespace f = layout_fakes;
namespace fs = std::filesystem;
using testing_support::pump_until;
using testing_support::read_bytes;
using testing_support::RecordingDebugger;
using testing_support::RecordingLog;
using testing_support::TempDir;
using testing_support::write_bytes;

namespace {

// RAM of the fixture program (tests/boards/fixtures/scorpion4_fixture.s).
constexpr uint32_t kBoots = 0x400000, kSwitch0 = 0x400010, kDoor = 0x400011, kTimerIrqs = 0x400012,
                   kDuartIrqs = 0x400014, kMeterOn = 0x400018, kEepromSeen = 0x40001A,
                   kReelSteps = 0x40001C, kDip = 0x40001E;
constexpr uint32_t kMain = 0x800;
// Where the fixture (and the bare board below) puts CS1 and CS2.
constexpr uint32_t kCs1 = 0x400000, kIo = 0x410000, kCs2 = 0x500000, kCs3 = 0x600000;

// Reads through the debugger's view, which touches no device. ReadMemory gives -1 for an address
// it does not map, and the word would then come out as 0xFFFF, so pass RAM or ROM addresses.
uint16_t word_at(TSCORPION4& t, uint32_t a) {
  return static_cast<uint16_t>(t.ReadMemory(a) << 8 | t.ReadMemory(a + 1));
}

// A layout bound to what the fixture drives, and the main-window side of a board.
struct Rig {
  // The host and the layout keep pointers into this object, so a Rig must be declared before the
  // board that uses it and outlive it. Reel slots 0 and 2 go to reels[0] and reels[1], which is
  // why the tests index with r / 2.
  explicit Rig(UiExecutor& ui) {
    host.ui = &ui;
    host.debugger_main = &debugger;
    host.layout = &layout;
    host.main = &bridge;
    host.log = &log;
    for (int i = 0; i < 2; ++i) {
      ComponentLinks c;
      c.lamp = &lamps[i];
      layout.AddLampMapEntry(kLamps[i], c, kLampKindLamp2, 0, 1, 0);
    }
    for (int r : {0, 2}) {
      layout.ReelSlots[static_cast<size_t>(r)].reel = &reels[r / 2];
      layout.ReelKinds[static_cast<size_t>(r)] = kReelKindReel;
    }
    layout.DigitSlots[0].digit = &digit0;
    layout.AlphaDisplays[0] = &alpha;
  }
  // Lamp numbers, not indices: lamps[0] shows lamp 16 and lamps[1] lamp 144, the first lamps of
  // the rows at I/O offsets 0x20 and 0x120.
  static constexpr int kLamps[2] = {16, 144};

  RecordingDebugger debugger;
  RecordingLog log;
  LayoutTables layout;
  f::Bridge bridge;
  f::Lamp lamps[2];
  f::Reel reels[2];
  f::Digit digit0;
  f::Alpha alpha;
  BoardHost host;
};

// A YMZ-type sound ROM with one sample at byte 0x100, where the fixture keys voice 0 on.
std::vector<uint8_t> ymz_rom() {
  // The filler 0x11 is also the sample's data. The entry is placed at 0x40, and its first three
  // bytes, 0 1 0, read high byte first, give the start 0x000100. The header byte is 64 - 53 = 11.
  std::vector<uint8_t> rom(0x200, 0x11);
  const uint32_t table = 0x40;
  rom[0] = rom[1] = rom[2] = 0;
  rom[3] = table - 53;
  const uint8_t entry[18] = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x80, 0, 16, 1};
  std::copy(std::begin(entry), std::end(entry), rom.begin() + table);
  return rom;
}

// Installs its own engine in the global SampleEngine, so just one may exist at a time. The ROM
// file is written and loaded after the engine is in place.
struct Engine {
  Engine(UiExecutor& ui, const fs::path& rom_file) : engine(ui) {
    // The null backend needs no sound hardware. The result is kept in ok because a constructor
    // cannot use ASSERT_TRUE; the test checks it.
    ok = engine.init_sound(std::make_unique<NullSoundBackend>(64000), 64000);
    SampleEngine = &engine;
    write_bytes(rom_file, ymz_rom());
    sound_bridge::LoadYmzRoms({rom_file.string()});
  }
  // The global would otherwise point at a destroyed engine, and the loaded flag would carry over
  // to later tests, one of which reads the sample player with no engine.
  ~Engine() {
    SampleEngine = nullptr;
    settings.run_flags.sound_rom_loaded = 0;
  }
  Sample engine;
  bool ok = false;
};

class Scorpion4Test : public ::testing::Test {
 protected:
  // Settings, inputs and the debounce pair are globals shared by the tests in this process, so
  // they are put back before a test as well as after it.
  void SetUp() override {
    reset_settings();
    clear_inputs();
    AuxInputDebounce = 0;
    AuxInputPending = 0;
  }
  void TearDown() override {
    reset_settings();
    clear_inputs();
  }
  // False when the built ROM pair cannot be copied from the directory that the environment
  // variable names. REQUIRE_FIXTURE then skips the test instead of failing it.
  bool copy_fixture() {
    return testing_support::copy_built_fixture(
        "TAVO_SCORPION4_FIXTURE_DIR", {"scorpion4_fixture.p1", "scorpion4_fixture.p2"}, dir.path());
  }
  // A board that the test steps itself, after what the thread does before its loop.
  std::unique_ptr<TSCORPION4> inline_board(Rig& rig) {
    auto b = std::make_unique<TSCORPION4>(
        rig.host, "game.gam", dir.path().string(),
        std::vector<std::string>{"scorpion4_fixture.p1", "scorpion4_fixture.p2"}, false);
    // ROM before reset: a 68000-family CPU loads its stack pointer and PC from the start of
    // memory, which is ROM here. The reel bank is bound last, with the display offset that the
    // reel checks work out again.
    b->LoadRoms();
    b->ResetBoard();
    SetupReelBank(rig.host, b->board.reel_store, TSCORPION4::kReelSlots,
                  TSCORPION4::kReelDisplayOffset);
    return b;
  }
  // A board with no ROM whose chip selects are placed as the fixture places them, for the
  // test to drive its bus directly.
  std::unique_ptr<TSCORPION4> bare_board(Rig& rig) {
    auto b = std::make_unique<TSCORPION4>(rig.host, "g.gam", dir.path().string(),
                                          std::vector<std::string>{}, false);
    b->ResetBoard();
    SCORPION4& m = b->board;
    m.data_write16(0xF2, 0xBFFF);
    // A pair of words for each chip select. The first word without bit 0, shifted left by 11, is
    // the base: 0x0801 gives 0x800 << 11 = 0x400000, which is kCs1, 0x0A01 gives 0x500000 and
    // 0x0C01 gives 0x600000.
    const uint16_t cs[8] = {0x0001, 0x1C00, 0x0801, 0x1FC0, 0x0A01, 0x1FFC, 0x0C01, 0x1FFC};
    for (uint32_t i = 0; i < 8; ++i) m.data_write16(0xFFF040 + 2 * i, cs[i]);
    return b;
  }
  // Counts calls of execute(), not cycles; checks on timing use cycle_total instead.
  static void run(TSCORPION4& b, int steps) {
    for (int i = 0; i < steps; ++i) b.board.execute();
  }

  TempDir dir;
  InlineExecutor inline_ui;
};

// The bus methods take the chip select as an argument and do not look it up, so rd and wr decode
// the address first, through the registers that bare_board programmed.
uint32_t rd(SCORPION4& m, uint32_t a) {
  return m.read8(a, m.chip_select(a));
}
void wr(SCORPION4& m, uint32_t a, uint8_t v) {
  m.write8(a, v, m.chip_select(a));
}

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper it would
// leave the helper and the test would carry on.
#define REQUIRE_FIXTURE() \
  if (!copy_fixture()) GTEST_SKIP() << "the m68k assembler did not build the fixture"

TEST_F(Scorpion4Test, FixtureDrivesTheBoard) {
  REQUIRE_FIXTURE();
  settings.coin_values.InMeter[0] = 5;
  // The program reads the low five switches at one address, so 0x3A is seen as 0x3A & 0x1F = 0x1A.
  settings.dip_switches[0] = 0x3A;
  InputMatrix[0] = 0x08;
  // Lands in the top three bits of switch byte 0: 1 << 5 is 0x20, and with the 0x08 of
  // InputMatrix[0] the program sees 0x28.
  InputMatrix[8] = 0x01;
  Rig rig(inline_ui);
  Engine sound(inline_ui, dir / "sound.bin");
  ASSERT_TRUE(sound.ok);
  auto t = inline_board(rig);
  const SCORPION4& m = t->board;
  const int steps = 400000;
  run(*t, steps);
  EXPECT_EQ(t->run_state.load(), run_states::kRun);

  EXPECT_EQ(word_at(*t, kBoots), 1);
  EXPECT_EQ(t->ReadMemory(kEepromSeen), 0) << "a new EEPROM";
  EXPECT_EQ(m.eeprom[0x10], 1) << "written back plus one";
  EXPECT_EQ(t->ReadMemory(kSwitch0), 0x28) << "switch byte 0 with byte 8 above it";
  EXPECT_EQ(t->ReadMemory(kDip), 0x1A);
  EXPECT_EQ(t->ReadMemory(kDoor), 0);

  for (int lamp : {16, 23, 144, 151}) EXPECT_NE(m.lamp_store.hold[lamp], 0) << lamp;
  EXPECT_EQ(m.lamp_store.hold[17], 0);
  EXPECT_EQ(rig.lamps[0].state, 1);
  EXPECT_EQ(rig.lamps[1].state, 1);
  // The rotation moves bit 0 to bit 7, so 0x3F in the pattern comes from a byte of 0x7E on the
  // bus.
  EXPECT_EQ(m.leds.pattern[0], 0x3F) << "rotated right by one";
  EXPECT_EQ(rig.digit0.value, 0x3F);

  const int written = word_at(*t, kReelSteps);
  ASSERT_GT(written, 96);
  for (int r : {0, 2}) {
    SCOPED_TRACE(r);
    // The run may stop between a step's write and its count.
    const int position = m.reel_store.reels[static_cast<size_t>(r)].position;
    EXPECT_TRUE(position == written % 96 || position == (written + 1) % 96) << position;
    ASSERT_FALSE(rig.reels[r / 2].positions.empty());
    // Shown position and step count run in opposite directions from the offset: position 10 is
    // shown as 91, and position 3 as 2. Adding 96 keeps the remainder from going negative, as -5 %
    // 96 is -5 in C++.
    EXPECT_EQ(rig.reels[r / 2].positions.back(), (5 - position + 96) % 96)
        << "shown with the board's offset of 5 steps";
  }

  EXPECT_EQ(rig.alpha.text(), "SCORPION4 TEST  ");
  EXPECT_EQ(m.colour_led.enabled, 1);
  EXPECT_EQ(m.colour_led.shift, 0xC3);
  EXPECT_EQ(m.colour_led.bit_count, 0);

  EXPECT_EQ(sound.engine.ymz_voices[0].slot, 1) << "voice 0 plays the ROM's sample";
  EXPECT_EQ(sound.engine.ymz_voices[0].busy, 1);

  const int pulses = word_at(*t, kMeterOn);
  // The program counts a pulse when it starts, the totals when it is over. With 3 pulses begun and
  // the last still timing, 2 are counted and TotalIn is 2 * 5 = 10.
  const int counted = pulses - (m.meter_store.pulse_timer > 0 ? 1 : 0);
  EXPECT_GE(counted, 1);
  EXPECT_EQ(settings.cash_totals.TotalIn, counted * 5);

  // Timer 1 every 2000 cycles; the DUART counter interrupts too.
  const uint32_t cycles = t->cycle_total;
  // The margin is a tenth of the expected count, since cycles / 20000 is one tenth of cycles /
  // 2000.
  EXPECT_NEAR(word_at(*t, kTimerIrqs), cycles / 2000.0, cycles / 20000.0);
  EXPECT_GT(word_at(*t, kDuartIrqs), 10);

  // Everything the program touches is decoded: no access went to the log as unknown.
  for (const auto& [category, line] : rig.log.lines) {
    EXPECT_EQ(line.find("read8 from"), std::string::npos) << line;
    EXPECT_EQ(line.find("write8 "), std::string::npos) << line;
    EXPECT_EQ(line.find("Writing to"), std::string::npos) << line;
  }

  // The test switch and the doors reach the door byte.
  settings.door_switches.back_door = 0x04;
  t->input_registers()->SetTestSwitch(true);
  run(*t, 2000);
  EXPECT_EQ(t->ReadMemory(kDoor), 0x05);
  // back_door is left at 0x04, so it is the switch bit set here that makes bit 2 read 0. Releasing
  // the test switch clears bit 0.
  t->input_registers()->SetSwitchBits(0x04, true);
  t->input_registers()->SetTestSwitch(false);
  run(*t, 2000);
  EXPECT_EQ(t->ReadMemory(kDoor), 0x00);
}

TEST_F(Scorpion4Test, EepromAndNvramSurviveIntoTheNextBoard) {
  REQUIRE_FIXTURE();
  settings.machine_options.Delay = 20000;
  // These boards run on their own thread. Their calls to the layout wait in this queue until
  // pump_until runs them on the test's thread, so the fakes are not touched from two threads at
  // once.
  QueueExecutor ui;
  const std::vector<std::string> roms = {"scorpion4_fixture.p1", "scorpion4_fixture.p2"};
  {
    // The block ends the first board before its files are read and before a second board opens the
    // same ones.
    Rig rig(ui);
    TSCORPION4 t(rig.host, "game.gam", dir.path().string(), roms);
    EXPECT_TRUE(pump_until(
        ui, [&] { return rig.reels[0].positions.size() >= 20; }, 60s))
        << "reel positions " << rig.reels[0].positions.size();
    // Set after 20 reel positions have been shown, when the program is well into its loop, so the
    // board comes past this address again and stops there.
    t.break_address = kMain;
    EXPECT_TRUE(pump_until(
        ui, [&] { return rig.debugger.count("ShowStopped") > 0; }, 30s))
        << "no stop shown; run state " << t.run_state.load();
    // The thread must have ended before the registers, the failure text and the saved files are
    // looked at.
    ASSERT_TRUE(t.Shutdown());
    EXPECT_EQ(t.GetPC(), static_cast<int32_t>(kMain));
    EXPECT_EQ(t.failure(), "");
    EXPECT_EQ(rig.alpha.text(), "SCORPION4 TEST  ");
  }
  EXPECT_EQ(read_bytes(dir / "game.ram").size(), SCORPION4::kRamSize);
  const auto eeprom = read_bytes(dir / "game.eep");
  // The file holds the used part of the EEPROM, kEepromUsed bytes. Asserted, since the next line
  // indexes into it.
  ASSERT_EQ(eeprom.size(), SCORPION4::kEepromUsed);
  EXPECT_EQ(eeprom[0x10], 1);

  Rig second(ui);
  // The same game name and directory lead it to the first board's files. The boot count goes from
  // 1 to 2 because RAM came back, and the program reads EEPROM byte 0x10 as 1 and writes back 2.
  TSCORPION4 t(second.host, "game.gam", dir.path().string(), roms);
  EXPECT_TRUE(pump_until(
      ui, [&] { return second.reels[0].positions.size() >= 10; }, 60s))
      << "reel positions " << second.reels[0].positions.size();
  ASSERT_TRUE(t.Shutdown());
  EXPECT_EQ(t.ReadMemory(kEepromSeen), 1) << "the byte the first board wrote";
  EXPECT_EQ(word_at(t, kBoots), 2);
  EXPECT_EQ(read_bytes(dir / "game.eep")[0x10], 2);

  t.ClearNvram();
  EXPECT_EQ(word_at(t, kBoots), 0) << "RAM Clear clears the RAM";
}

TEST_F(Scorpion4Test, RomFilesInterleaveOddFirstAndStayInsideTheImage) {
  std::vector<uint8_t> a(0x100), b(0x100);
  for (int i = 0; i < 0x100; ++i) {
    // The two files count in opposite directions, so a value tells both its file and its offset:
    // ROM byte 3 holds a[1] = 1 and ROM byte 2 holds b[1] = 0xFE.
    a[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    b[static_cast<size_t>(i)] = static_cast<uint8_t>(0xFF - i);
  }
  write_bytes(dir / "a.bin", a);
  write_bytes(dir / "b.bin", b);
  // 1.5 MB. As the second pair, two of these would run from 1 MB to 4 MB, twice the size of the
  // image, so the load has to stop at its last byte, 0x1FFFFF.
  write_bytes(dir / "big.bin", std::vector<uint8_t>(0x180000, 0x5A));
  struct Case {
    const char* name;
    std::vector<std::string> roms;
    std::vector<std::pair<uint32_t, int>> bytes;
  };
  const Case cases[] = {
      {"file 0 on the odd bytes", {"a.bin", "b.bin"}, {{1, 0}, {0, 0xFF}, {3, 1}, {2, 0xFE}}},
      {"a missing file keeps its place", {"none.bin", "b.bin"}, {{1, 0}, {0, 0xFF}, {3, 0}}},
      {"the second pair from 1 MB",
       {"a.bin", "a.bin", "b.bin", "a.bin"},
       {{0x100001, 0xFF}, {0x100000, 0}}},
      {"files past 2 MB are cut",
       {"a.bin", "a.bin", "big.bin", "big.bin", "a.bin", "a.bin"},
       {{0x1FFFFF, 0x5A}, {0x1FFFFE, 0x5A}, {1, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(inline_ui);
    // Not reset or run: LoadRoms alone fills the image that is checked here.
    TSCORPION4 t(rig.host, "g.gam", dir.path().string(), c.roms, false);
    t.LoadRoms();
    for (auto [addr, v] : c.bytes) EXPECT_EQ(t.board.rom[addr], v) << addr;
  }
}

TEST_F(Scorpion4Test, LampLedAndPayoutOutputs) {
  Rig rig(inline_ui);
  auto t = bare_board(rig);
  SCORPION4& m = t->board;
  const struct {
    uint32_t offset;
    int first, last;
  } lamps[] = {{0x10020, 16, 23}, {0x10028, 16, 23}, {0x10120, 144, 151}, {0x101F0, 248, 255}};
  // A row is 16 addresses wide and holds 8 lamps: offset 0x120 is row 18, so its lamps start at 18
  // * 8 = 144. 0x10028 lands on the same lamps as 0x10020, so the low address bits do not count.
  // The value 0x81 lights the two ends of the row.
  for (const auto& k : lamps) {
    SCOPED_TRACE(k.offset);
    // Lamps keep their hold after a write, so those of the case before must be cleared for the
    // check on all the other lamps to work.
    m.lamp_store.hold.fill(0);
    wr(m, kCs1 + k.offset, 0x81);
    for (int i = 0; i < lamps::kLamps; ++i)
      EXPECT_EQ(m.lamp_store.hold[i] != 0, i == k.first || i == k.last) << i;
  }
  wr(m, kIo + 0x1130, 0x01);
  EXPECT_EQ(m.leds.pattern[16 + 3], 0x80) << "row 1, column 3, rotated";

  // Both enables and control bit 0: pulse A, 10 ticks low, 30 high.
  wr(m, kIo + 0x310, 'M');
  wr(m, kIo + 0x1310, 'M');
  wr(m, kIo + 0x300, 0x01);
  std::vector<uint8_t> status;
  for (int tick = 0; tick < 90; ++tick) {
    // The status is taken before the tick, so entry n is the state after n ticks and entry 0 shows
    // the pulse already low. 90 entries cover two periods of 40 and the low part of a third.
    status.push_back(static_cast<uint8_t>(rd(m, kIo + 0x241)));
    m.payout.tick();
  }
  for (int tick = 0; tick < 90; ++tick) {
    const int phase = tick % 40;
    EXPECT_EQ(status[static_cast<size_t>(tick)], phase < 10 ? 0x64 : 0x67) << tick;
  }
  wr(m, kIo + 0x1310, 'X');
  EXPECT_EQ(rd(m, kIo + 0x241), 0x24) << "enable 2 off stops the pulse";
  wr(m, kIo + 0x1310, 'M');
  wr(m, kIo + 0x300, 0x0A);
  EXPECT_EQ(m.payout.static_out[1], 3) << "control bits 3 and 1: static output 7";

  // Volume steps on each rising bit 0, bit 1 the direction, clamped to 0-100.
  for (int i = 0; i < 150; ++i) {
    // 150 edges are more than the whole range, so the volume ends at the limit wherever it began.
    // The write of 0x00 drops bit 0 again; without it there would be one edge in all.
    wr(m, kIo + 0x1300, 0x01);
    wr(m, kIo + 0x1300, 0x00);
  }
  EXPECT_EQ(m.volume, 100);
  // Bit 0 was low, so the first of these two writes is an edge with bit 1 set and steps down to
  // 99. The second finds bit 0 still high and does nothing.
  wr(m, kIo + 0x1300, 0x03);
  wr(m, kIo + 0x1300, 0x03);
  EXPECT_EQ(m.volume, 99) << "no edge, no step";
  for (int i = 0; i < 150; ++i) {
    wr(m, kIo + 0x1300, 0x02);
    wr(m, kIo + 0x1300, 0x03);
  }
  EXPECT_EQ(m.volume, 0);
}

TEST_F(Scorpion4Test, MetersOrSecMeterAndReel3) {
  Rig rig(inline_ui);
  auto t = bare_board(rig);
  SCORPION4& m = t->board;
  // The latch is put together from two ports: 0x05 from this one and bit 5 of the other moved up
  // to bit 7, so 0x20 becomes 0x80 and the sum is 0x85.
  wr(m, kIo + 0x330, 0x05);
  wr(m, kIo + 0x1330, 0x20);
  EXPECT_EQ(m.meter_latch, 0x85);
  EXPECT_EQ(m.meter_store.meter_byte, 0x85);
  EXPECT_EQ(m.SIM.port_b_input & SCORPION4::kMeterSense, 0) << "a meter is on";
  wr(m, kIo + 0x330, 0x00);
  // The port at 0x1330 is shared: its low bits drive reel 3 and leave the meters off, so the sense
  // input goes high again.
  wr(m, kIo + 0x1330, 0x01);
  EXPECT_EQ(m.SIM.port_b_input & SCORPION4::kMeterSense, SCORPION4::kMeterSense);
  EXPECT_EQ(m.reel_store.reels[3].last_phase, 1) << "reel 3 on the low bits";

  // With this option on, the same two ports drive the SEC meter's lines instead of the meter
  // latch. It is read at the time of the write, so it can be changed on a running board.
  settings.board_options.sec_fitted = 1;
  wr(m, kIo + 0x1330, 0x00);
  EXPECT_EQ(m.sec.in_level, 1) << "data in is NOT bit 4";
  wr(m, kIo + 0x330, 0x20);
  EXPECT_EQ(m.sec.clock_level, 0) << "clock is NOT bit 5";
  EXPECT_EQ(m.meter_latch, 0x00) << "the meters are left alone";
  // Data out appears on bit 6. The mask takes in bit 7 as well, which has to read 0.
  EXPECT_EQ(rd(m, kIo + 0x240) & 0xC0, m.sec.data_out() << 6);
}

TEST_F(Scorpion4Test, InputReads) {
  struct Case {
    const char* name;
    std::function<void()> set;
    uint32_t offset;
    uint32_t value;
  };
  const Case cases[] = {
      {"byte 2 with byte 10 above",
       [] {
         // The low five bits of 0xE3 give 0x03 and its top three are replaced by InputMatrix[10]:
         // 5 << 5 is 0xA0, together 0xA3.
         InputMatrix[2] = 0xE3;
         InputMatrix[10] = 5;
       },
       0x10020, 0xA3},
      {"byte 3 with stake key 1", [] { settings.key_settings.stake_key = 1; }, 0x10030, 0x08},
      {"stake key 4", [] { settings.key_settings.stake_key = 4; }, 0x10038, 0x04},
      {"stake key past the table", [] { settings.key_settings.stake_key = 9; }, 0x10030, 0},
      {"byte 5 with the jackpot key and byte 9",
       [] {
         // The expected 0x63 has three parts: InputMatrix[5] gives 0x01, InputMatrix[9] moved up
         // two bits gives 0x60, and the key adds 0x02.
         settings.key_settings.jackpot_key = 2;
         InputMatrix[5] = 0x01;
         InputMatrix[9] = 0x18;
       },
       0x10050, 0x63},
      {"byte 6 with the percentage key", [] { settings.key_settings.percentage_key = 3; }, 0x10060,
       0x03},
      {"rows 0x10080 on", [] { InputMatrix[8] = 0xFF; }, 0x100F0, 0},
      {"auxiliary byte inverted", [] {}, 0x10240, 0x3F},
      {"payout status idle", [] {}, 0x10241, 0x24},
      {"0x102E0", [] {}, 0x102E0, 0x80},
      {"DIP 1 low bits", [] { settings.dip_switches[0] = 0xFF; }, 0x11000, 0x1F},
      {"DIP 1 high and DIP 2 low",
       [] {
         // The switches are read five at a time, across the two banks. The top three of bank 0
         // come down to bits 0-2 as 0x07, and the low two of bank 1 go to bits 3-4 as 0x18,
         // together 0x1F.
         settings.dip_switches[0] = 0xE0;
         settings.dip_switches[1] = 0x03;
       },
       0x11010, 0x1F},
      {"DIP 2 middle", [] { settings.dip_switches[1] = 0x7C; }, 0x11020, 0x1F},
      {"DIP 2 top", [] { settings.dip_switches[1] = 0x80; }, 0x11030, 0x01},
      {"door byte with the door inputs",
       [] {
         settings.door_switches.back_door = 0x10;
         settings.door_switches.cash_door = 0x20;
       },
       0x11040, 0x30},
      {"sample player without an engine", [] {}, 0x11242, 0},
      {"an unknown row", [] {}, 0x10500, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, with a new board too, so a key or switch set by one case cannot show
    // up in the next. The setter must come after the reset.
    reset_settings();
    clear_inputs();
    c.set();
    Rig rig(inline_ui);
    auto t = bare_board(rig);
    EXPECT_EQ(rd(t->board, kCs1 + c.offset), c.value);
    // None of these reads stops the board, not even the unknown row, as stop_on_unmapped is off.
    EXPECT_EQ(t->run_state.load(), run_states::kRun);
  }
}

TEST_F(Scorpion4Test, AuxiliaryInputsAreReleasedByTheDebounce) {
  Rig rig(inline_ui);
  auto t = bare_board(rig);
  SCORPION4& m = t->board;
  // The port reads inverted over six bits: 0x3F without 0x0C is 0x33. Once bit 0x04 is released,
  // 0x08 is left and the port reads 0x37.
  m.inputs.SetAuxBits(0x0C, true);
  AuxInputPending = 0x04;
  AuxInputDebounce = 17;
  EXPECT_EQ(rd(m, kIo + 0x240), 0x33);
  // The debounce counts down once per kTickSteps steps, so two rounds take it from 17 to 15, the
  // value at which the pending bit is let go.
  for (int i = 0; i < 2 * SCORPION4::kTickSteps; ++i) m.execute();
  EXPECT_EQ(AuxInputDebounce, 15);
  EXPECT_EQ(rd(m, kIo + 0x240), 0x37) << "the pending bit cleared at 15";
}

TEST_F(Scorpion4Test, PortsDriveReelsAndTheDisplay) {
  Rig rig(inline_ui);
  auto t = bare_board(rig);
  SCORPION4& m = t->board;
  // One byte drives two reels: the low nibble, 5, goes to reel 0 and the high nibble, 4, to reel
  // 1.
  m.data_write8(0xFFF015, 0x45);
  EXPECT_EQ(m.reel_store.reels[0].last_phase, 5);
  EXPECT_EQ(m.reel_store.reels[1].last_phase, 4);
  // Reel 2 sits on bits 8-11 of the port, and the display lines lie above it on the same port.
  m.data_write16(0xFFF01A, 0x0900);
  EXPECT_EQ(m.reel_store.reels[2].last_phase, 9);

  // The display: enable on bit 14, clock bit 12, data bit 13 (low for a one).
  auto send = [&](uint8_t byte) {
    // Highest bit first, with the clock high, low and high again while data and enable hold still.
    // The first bit of 'H' (0x48) is a zero, so the port takes 0x7000, 0x6000, 0x7000.
    for (int bit = 7; bit >= 0; --bit) {
      const uint16_t data = (byte >> bit & 1) ? 0 : 0x2000;
      m.data_write16(0xFFF01A, static_cast<uint16_t>(0x5000 | data));
      m.data_write16(0xFFF01A, static_cast<uint16_t>(0x4000 | data));
      m.data_write16(0xFFF01A, static_cast<uint16_t>(0x5000 | data));
    }
  };
  // Raises the enable with the clock already high, so that the first falling edge belongs to the
  // first data bit.
  m.data_write16(0xFFF01A, 0x5000);
  for (char c : std::string("HELLO")) send(static_cast<uint8_t>(c));
  EXPECT_EQ(rig.alpha.text().substr(0, 5), "HELLO");

  // Port B reads the board's inputs: the meter sense and bit 15.
  EXPECT_EQ(m.data_read16(0xFFF01A) & 0x80C0, 0x8040u);

  // The DUART's output port drives reels 4 and 5 (inverted), its input port the optics.
  wr(m, kCs2 + 0x1D, 0x12);  // set OPR bits
  EXPECT_EQ(m.reel_store.reels[4].last_phase, 2);
  EXPECT_EQ(m.reel_store.reels[5].last_phase, 1);
  m.reel_store.optic_bits = 0x21;
  EXPECT_EQ(rd(m, kCs2 + 0x1A), 0x21u) << "IP: the reel optics";
}

TEST_F(Scorpion4Test, EepromOnTheMbus) {
  Rig rig(inline_ui);
  auto t = bare_board(rig);
  SCORPION4& m = t->board;
  // Runs one whole bus transfer: 0xB0 in the control register opens it and 0x80 closes it. Returns
  // the acknowledge bit after each byte, 0 meaning acknowledged, and the data register when read
  // is set.
  auto transfer = [&](std::vector<uint8_t> bytes, bool read) {
    m.data_write8(0xFFF145, 0xB0);
    std::vector<int> rxak;
    for (uint8_t b : bytes) {
      m.data_write8(0xFFF149, b);
      // A byte takes kTransferDelay rounds of the module clock to go out. The acknowledge bit
      // belongs to it only after that.
      for (int i = 0; i < mbus_module::kTransferDelay; ++i) m.clock_modules(4);
      rxak.push_back(static_cast<int>(m.data_read8(0xFFF147) & 1));
    }
    uint32_t value = 0;
    if (read) value = m.data_read8(0xFFF149);
    m.data_write8(0xFFF145, 0x80);
    return std::make_pair(rxak, value);
  };
  // Device, address and data. The first two are acknowledged, the data byte is not, and it is
  // stored all the same.
  EXPECT_EQ(transfer({0xA0, 0x10, 0x55}, false).first, (std::vector<int>{0, 0, 1}));
  EXPECT_EQ(m.eeprom[0x10], 0x55);
  // A read takes two transfers: this one leaves the address 0x10 in the device without data, and
  // the next, with bit 0 of the device byte set, fetches the byte found there.
  transfer({0xA0, 0x10}, false);
  EXPECT_EQ(transfer({0xA1}, true).second, 0x55u);
  EXPECT_EQ(transfer({0xA8, 0x20, 0x77}, false).first, (std::vector<int>{0, 0, 1}))
      << "device 0xA8 answers";
  transfer({0xA8, 0x20}, false);
  EXPECT_EQ(transfer({0xA9}, true).second, 0u) << "but keeps nothing";
  // The write to 0xA8 must not have landed in the memory of device 0xA0.
  EXPECT_EQ(m.eeprom[0x20], 0);
}

TEST_F(Scorpion4Test, AccessRules) {
  Rig rig(inline_ui);
  auto t = bare_board(rig);
  SCORPION4& m = t->board;

  // Fetches outside ROM and RAM stop the board.
  for (uint32_t a : {kCs2, kCs3, 0x700000u}) {
    SCOPED_TRACE(a);
    // Set back on each pass, because the fetch before left the board stopped and the check would
    // then prove nothing.
    t->run_state = run_states::kRun;
    EXPECT_EQ(m.fetch16(a, m.chip_select(a)), 0u);
    EXPECT_EQ(t->run_state.load(), run_states::kStop);
  }
  t->run_state = run_states::kRun;
  wr(m, kCs1 + 0x10, 0x4E);
  // The last argument is the chip select number: 2 is the region at kCs1, which holds RAM and the
  // I/O block, and 1 is the ROM.
  EXPECT_EQ(m.fetch8(kCs1 + 0x10, 2), 0x4Eu);
  EXPECT_EQ(m.fetch16(kIo, 2), 0u) << "the I/O block fetches as 0";
  EXPECT_EQ(t->run_state.load(), run_states::kRun);

  // Unmapped accesses stop only when asked.
  EXPECT_EQ(rd(m, 0x700000), 0u);
  EXPECT_EQ(t->run_state.load(), run_states::kRun);
  t->stop_on_unmapped = 1;
  wr(m, 0x700000, 1);
  EXPECT_EQ(t->run_state.load(), run_states::kStop);
  t->stop_on_unmapped = 0;
  t->run_state = run_states::kRun;

  // Words and longs in the last bytes of RAM stay in it; above it they reach nothing.
  const uint32_t last = kCs1 + SCORPION4::kRamSize - 1;
  // Starts one byte before the end, so the two high bytes, 0x11 and 0x22, fit and the other two
  // are dropped. Read back as a long, the missing half comes as zeros.
  m.write32(last - 1, 0x11223344, 2);
  EXPECT_EQ(t->ReadMemory(last - 1), 0x11);
  EXPECT_EQ(t->ReadMemory(last), 0x22);
  EXPECT_EQ(t->ReadMemory(last + 1), -1);
  EXPECT_EQ(m.read32(last - 1, 2), 0x11220000u);
  m.write16(kIo + 0x20, 0xFFFF, 2);
  EXPECT_EQ(m.lamp_store.hold[16], 0) << "only bytes reach the I/O block";
  EXPECT_EQ(m.read16(kIo, 2), 0u);
  m.write8(0x100, 0x12, 1);
  EXPECT_EQ(m.rom[0x100], 0) << "ROM writes are ignored";

  // Watchpoints.
  t->write_watch.address = static_cast<int32_t>(kCs1 + 4);
  // All address bits are compared, so the watch covers this one address.
  t->write_watch.address_mask = -1;
  t->write_watch.enabled = 1;
  m.write16(kCs1 + 4, 0x1234, 2);
  EXPECT_EQ(t->run_state.load(), run_states::kWriteWatchHit);
  // The hit replaced the run state, so it has to go back to kRun before the read watch is tried.
  // The watched write itself went through, as the read of 0x1234 shows.
  t->run_state = run_states::kRun;
  t->read_watch.address = static_cast<int32_t>(kCs1 + 4);
  t->read_watch.address_mask = -1;
  t->read_watch.enabled = 1;
  EXPECT_EQ(m.read16(kCs1 + 4, 2), 0x1234u);
  EXPECT_EQ(t->run_state.load(), run_states::kReadWatchHit);
  EXPECT_EQ(t->read_watch.last_value, 0x1234);

  // The debugger sees ROM and RAM with the board's chip selects and touches no device.
  t->WriteMemory(kCs1 + 8, 0x99);
  // RAM index 8 is address kCs1 + 8: the array starts at the chip select's base.
  EXPECT_EQ(m.ram[8], 0x99);
  t->WriteMemory(kIo + 0x20, 0x81);
  EXPECT_EQ(m.lamp_store.hold[16], 0);
  // Device registers and the CPU's own module registers give -1 and not a value, so looking at
  // memory in the debugger cannot disturb a device.
  EXPECT_EQ(t->ReadMemory(kIo + 0x1240), -1);
  EXPECT_EQ(t->ReadMemory(0xFFF027), -1);

  // No snapshot: the state is empty, which the snapshot commands report.
  SnapshotWriter out;
  t->SaveState(out);
  EXPECT_EQ(out.size(), 0u);
}

TEST_F(Scorpion4Test, SerialHopperOnDuartChannelB) {
  Rig rig(inline_ui);
  auto t = bare_board(rig);
  SCORPION4& m = t->board;
  // Must come before the data byte: with its transmitter off, a DUART channel does not send what
  // is written to the buffer.
  wr(m, kCs2 + 0x15, 0x05);  // CRB: receiver and transmitter on
  wr(m, kCs2 + 0x17, 0x03);  // TBB: the hopper's address
  // The byte takes time to be shifted out, so the board is stepped until the hopper has it. The
  // limit of 200 steps makes a lost byte fail the check below instead of hanging the test.
  for (int i = 0; i < 200 && m.hopper.frame.count == 0; ++i) m.execute();
  EXPECT_EQ(m.hopper.frame.count, 1) << "the byte reached the hopper";
  EXPECT_EQ(m.duart.RBB, 0x03) << "and was echoed into the receiver";
}

TEST_F(Scorpion4Test, DebuggerRegistersAndBoardRow) {
  Rig rig(inline_ui);
  auto t = bare_board(rig);
  const RegisterTable regs = t->DebugRegisters();
  std::vector<std::string> names;
  for (const auto& r : regs) names.push_back(r.name);
  EXPECT_EQ(names, (std::vector<std::string>{"M68340PC", "M68340D0",  "M68340D1",  "M68340D2",
                                             "M68340D3", "M68340D4",  "M68340D5",  "M68340D6",
                                             "M68340D7", "M68340A0",  "M68340A1",  "M68340A2",
                                             "M68340A3", "M68340A4",  "M68340A5",  "M68340A6",
                                             "M68340A7", "M68340SCR", "M68340CCR", "M68340VBR"}));
  // Positions follow the list of names above: 0 is the PC, 1 to 8 are D0 to D7, 9 to 16 are A0 to
  // A7, and 17 is the status register.
  regs[0].write(0x1234);
  regs[9].write(0xCAFE);
  EXPECT_EQ(t->board.PC, 0x1234u);
  EXPECT_EQ(t->board.A[0], 0xCAFEu);
  // After reset a 68000-family CPU is in supervisor mode with interrupt mask 7, which makes the
  // high byte 0x27. The low byte holds the condition flags and is masked off.
  EXPECT_EQ(regs[17].read() & 0xFF00, 0x2700u);
  // A register with no write function is an empty callable, which tests as false. Check for that
  // before calling it.
  EXPECT_FALSE(regs[17].write) << "SR is shown only";
  EXPECT_NE(board_row(kSystemSCORPION4).make, nullptr);
}

}  // namespace
