// ctest-labels: thread
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "boards/board_table.h"
#include "boards/impact/timpact.h"
#include "layout_fakes.h"
#include "machine/display_refresh.h"
#include "machine/settings.h"
#include "machine/sound_bridge.h"
#include "model/board_start.h"
#include "model/game_file.h"
#include "model/main_model.h"
#include "platform/sound/sound_device.h"
#include "platform/ui_executor.h"
#include "test_support.h"

using namespace std::chrono_literals;
namespace f = layout_fakes;
namespace fs = std::filesystem;
using testing_support::io_readings;
using testing_support::pump_until;
using testing_support::read_bytes;
using testing_support::RecordingDebugger;
using testing_support::TempDir;
using testing_support::write_bytes;

namespace {

// RAM of the fixture program (tests/boards/fixtures/impact_fixture.s).
constexpr uint32_t kBoots = 0x400000, kSwitch0 = 0x400010, kPortC = 0x400011, kIrqCount = 0x400012,
                   kFrames = 0x400014, kMeterOn = 0x400016, kSoundStatus = 0x400018,
                   kCoinByte = 0x400019, kReelSteps = 0x40001A;
// An address in the fixture program's main loop. It is passed again and again, so a breakpoint set
// here while the program runs is sure to be met.
constexpr uint32_t kMain = 0x600;
constexpr uint8_t kLedPatterns[8] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07};

// Joins two bytes, high one first, through the debugger's view, so no device is touched. Use it
// for mapped addresses only: ReadMemory gives -1 elsewhere, which would come out as 0xFFFF.
uint16_t word_at(TIMPACT& t, uint32_t a) {
  return static_cast<uint16_t>(t.ReadMemory(a) << 8 | t.ReadMemory(a + 1));
}

using SoundBridge = f::SoundingBridge;

// A layout bound to what the fixture drives, and the main-window side of a board.
struct Rig {
  // The board reaches all of these through pointers in host, so a Rig has to outlive the board
  // built on it. Tests declare the Rig first for that reason.
  explicit Rig(UiExecutor& ui) {
    host.ui = &ui;
    host.debugger_main = &debugger;
    host.layout = &layout;
    host.main = &bridge;
    for (int i = 0; i < 3; ++i) {
      ComponentLinks c;
      c.lamp = &lamps[i];
      layout.AddLampMapEntry(kLamps[i], c, kLampKindLamp2, 0, 1, 0);
    }
    layout.ReelSlots[0].reel = &reel0;
    layout.ReelKinds[0] = kReelKindReel;
    for (int i = 0; i < 8; ++i) layout.DigitSlots[static_cast<size_t>(i)].digit = &digits[i];
    layout.AlphaDisplays[0] = &alpha;
  }
  // Lamp numbers bound to lamps[0], lamps[1] and lamps[2]. The fixture lights 0 and 34 but not 1,
  // which is bound to show that an unlit lamp gets no update.
  static constexpr int kLamps[3] = {0, 1, 34};

  RecordingDebugger debugger;
  LayoutTables layout;
  SoundBridge bridge;
  f::Lamp lamps[3];
  f::Reel reel0;
  f::Digit digits[8];
  f::Alpha alpha;
  BoardHost host;
};

class ImpactTest : public ::testing::Test {
 protected:
  // Settings, inputs and the auxiliary debounce are globals, so what one test leaves behind would
  // reach the next.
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
  bool copy_fixture() {
    return testing_support::copy_built_fixture(
        "TAVO_IMPACT_FIXTURE_DIR", {"impact_fixture.p1", "impact_fixture.p2"}, dir.path());
  }
  // A board that the test steps itself, after what the thread does before its loop.
  std::unique_ptr<TIMPACT> inline_board(Rig& rig, std::vector<std::string> roms = {
                                                      "impact_fixture.p1", "impact_fixture.p2"}) {
    auto b = std::make_unique<TIMPACT>(rig.host, "game.gam", dir.path().string(), std::move(roms),
                                       false);
    // A 68000 takes its stack pointer and PC from the start of memory at reset, so the ROMs have
    // to be in place before ResetBoard.
    b->LoadRoms();
    b->ResetBoard();
    SetupReelBank(rig.host, b->board.reel_store, TIMPACT::kReelSlots, TIMPACT::kReelDisplayOffset);
    LinkReelLamps(*b);
    return b;
  }
  // A board with no ROM whose bus the test drives directly.
  std::unique_ptr<TIMPACT> bare_board(Rig& rig) {
    auto b = std::make_unique<TIMPACT>(rig.host, "g.gam", dir.path().string(),
                                       std::vector<std::string>{}, false);
    b->ResetBoard();
    // The lines the board prints collect in the fixture's string, where a test can compare them.
    // The lambda holds this, so the board must not outlive the fixture.
    b->board.console = [this](std::string_view s) { printed += s; };
    return b;
  }
  static void run(TIMPACT& b, int steps) {
    for (int i = 0; i < steps; ++i) b.board.execute();
  }

  TempDir dir;
  InlineExecutor inline_ui;
  std::string printed;
};

// A uPD7759 bank of two short samples (slots 1 and 2 once decoded).
std::vector<uint8_t> upd_rom() {
  std::vector<uint8_t> rom(0x20000, 0);
  const uint8_t head[] = {1, 0x5A, 0xA5, 0x69, 0x55, 0x00, 0x80, 0x01, 0x80};
  std::copy(std::begin(head), std::end(head), rom.begin());
  // Each sample is a 0x40 byte followed by 128 bytes of 0x44. The byte at the start offset itself
  // stays 0, so the first one ends at 0x181 and the second at 0x381.
  for (size_t at : {0x100u, 0x300u}) {
    rom[at + 1] = 0x40;
    for (size_t i = 0; i < 128; ++i) rom[at + 2 + i] = 0x44;
  }
  return rom;
}

// A sample engine on the null device for one test, with the uPD7759 ROM decoded.
struct Engine {
  // The raw device pointer is taken before the backend moves into the engine, which then owns it;
  // it is good for as long as the engine is. The outcome goes into ok for the test to assert,
  // because a gtest ASSERT cannot be used in a constructor.
  explicit Engine(UiExecutor& ui, const fs::path& rom_file) : engine(ui) {
    auto backend = std::make_unique<NullSoundBackend>(64000);
    device = backend.get();
    ok = engine.init_sound(std::move(backend), 64000);
    // Set before the ROM is loaded, because LoadUpd7759Roms is given no engine.
    SampleEngine = &engine;
    write_bytes(rom_file, upd_rom());
    sound_bridge::LoadUpd7759Roms({rom_file.string()}, 8000);
  }
  // Clears the global before the engine member is destroyed, so that it never points at a dead
  // engine, and takes back the flag that tells the boards a sound ROM is loaded.
  ~Engine() {
    SampleEngine = nullptr;
    settings.run_flags.sound_rom_loaded = 0;
  }
  Sample engine;
  NullSoundBackend* device = nullptr;
  bool ok = false;
};

// A macro rather than a function, because GTEST_SKIP returns from the function it stands in:
// inside a helper it would leave the helper and the test would run on.
#define REQUIRE_FIXTURE() \
  if (!copy_fixture()) GTEST_SKIP() << "the m68k assembler did not build the fixture"

// Each pulse of meter 0 is worth 5, and input bit 3 is held so that byte 0 reads 0xFF less 0x08,
// which is 0xF7.
void configure_fixture_settings() {
  settings.coin_values.InMeter[0] = 5;
  InputMatrix[0] = 0x08;
}

// What the fixture must have done after `steps` board steps, however it was run.
void expect_fixture_effects(Rig& rig, TIMPACT& t, int steps) {
  const IMPACT& m = t.board;
  EXPECT_EQ(word_at(t, kBoots), 1) << "first run: the NV-RAM counter starts from 0";
  EXPECT_EQ(t.ReadMemory(kSwitch0), 0xF7) << "input byte 0, active low";
  EXPECT_EQ(t.ReadMemory(kPortC), 0x74) << "test switch released, both hopper bits, enable";
  EXPECT_EQ(t.ReadMemory(kCoinByte), 0xFF);

  // Lamp 15 has no layout component, so only its hold value in the store can be checked. A lit
  // lamp's hold may be anywhere from 1 to kLampHold, depending on where in the scan the run ended.
  for (int lamp : {0, 15, 34}) {
    EXPECT_GE(m.lamp_store.hold[static_cast<size_t>(lamp)], 1) << "lamp " << lamp;
    EXPECT_LE(m.lamp_store.hold[static_cast<size_t>(lamp)], IMPACT::kLampHold) << "lamp " << lamp;
  }
  EXPECT_EQ(m.lamp_store.hold[1], 0);
  EXPECT_EQ(rig.lamps[0].state, 1);
  EXPECT_EQ(rig.lamps[2].state, 1);
  EXPECT_TRUE(rig.lamps[1].sets.empty());
  EXPECT_NEAR(t.update_counts[TSystem::kLampUpdates], word_at(t, kFrames), 1)
      << "one lamp refresh per scan";

  const int written = word_at(t, kReelSteps);
  // More than 96 steps means the reel has gone round at least once, so the modulo below is put to
  // use.
  ASSERT_GT(written, 96);
  EXPECT_EQ(m.reel_store.reels[0].position, written % 96);
  ASSERT_FALSE(rig.reel0.positions.empty());
  EXPECT_EQ(rig.reel0.positions.back(), m.reel_store.reels[0].shown_position);
  // For 200 steps written the position is 200 % 96 = 8 and the shown one is (7 - 8 + 96) % 96 =
  // 95. Adding 96 keeps the dividend from going negative.
  EXPECT_EQ(m.reel_store.reels[0].shown_position, (7 - written % 96 + 96) % 96)
      << "shown with the board's offset of 7 steps";

  EXPECT_EQ(rig.alpha.text(), "IMPACT FIXTURE  ");
  EXPECT_EQ(rig.alpha.intensity, 20);

  for (int c = 0; c < 8; ++c) {
    EXPECT_EQ(m.leds.pattern[static_cast<size_t>(c)], kLedPatterns[c]) << "digit " << c;
    EXPECT_EQ(rig.digits[c].value, kLedPatterns[c]) << "digit " << c;
  }

  // A pulse counts when its timer runs out, while the meter is still on.
  const int pulses = word_at(t, kMeterOn);
  // If the run ends during a pulse, the program has counted it but the board has not: 3 pulses
  // with the timer still running give 2 counted and a TotalIn of 10.
  const int counted = pulses - (m.meter_store.pulse_timer > 0 ? 1 : 0);
  EXPECT_GE(counted, 1);
  EXPECT_EQ(settings.cash_totals.TotalIn, counted * 5);
  EXPECT_EQ(rig.bridge.status, std::vector<int>{0x10}) << "status lamp on once";

  // The counter interrupts every 256 steps, less the start-up spent with interrupts masked.
  const int irqs = word_at(t, kIrqCount);
  // For 300000 steps the limit is 300000 / 256 = 1171, and the lower bound 1161.
  EXPECT_LE(irqs, steps / 256);
  EXPECT_GE(irqs, steps / 256 - 10);
}

TEST_F(ImpactTest, FixtureInline) {
  REQUIRE_FIXTURE();
  configure_fixture_settings();
  Rig rig(inline_ui);
  auto t = inline_board(rig);
  t->board.console = [this](std::string_view s) { printed += s; };
  Engine sound(inline_ui, dir / "sound.bin");
  ASSERT_TRUE(sound.ok);
  const int steps = 300000;
  run(*t, steps);
  EXPECT_EQ(printed, "") << "every fetch from ROM, every long access aligned";
  expect_fixture_effects(rig, *t, steps);
  EXPECT_EQ(rig.bridge.samples, (std::vector<std::pair<int, int>>{{2, 0}})) << "bank 0, sample 1";
  EXPECT_EQ(t->ReadMemory(kSoundStatus), 0) << "still playing";
  // Playback follows the device and not the board's steps: after 300000 steps the sample is still
  // playing, and it ends once the device is advanced. The steps that follow let the program read
  // the status again.
  sound.device->advance(64000);
  run(*t, 2000);
  EXPECT_EQ(t->ReadMemory(kSoundStatus), 1) << "ended";

  // The test switch is bit 5 of PPI port C, low while held.
  t->input_registers()->SetTestSwitch(true);
  run(*t, 2000);
  // 0x74 with bit 5 (0x20) cleared is 0x54.
  EXPECT_EQ(t->ReadMemory(kPortC), 0x54);
  t->input_registers()->SetTestSwitch(false);
  run(*t, 2000);
  EXPECT_EQ(t->ReadMemory(kPortC), 0x74);
}

TEST_F(ImpactTest, FixtureThreadedAndNvramSurvivesIntoTheNextRun) {
  REQUIRE_FIXTURE();
  configure_fixture_settings();
  settings.machine_options.Delay = 20000;
  // The board runs on a thread of its own here and queues its UI work. Nothing reaches the rig
  // until pump_until runs that queue on the test's thread, so the conditions can read the rig
  // without a lock.
  QueueExecutor ui;
  Rig rig(ui);
  {
    TIMPACT t(rig.host, "game.gam", dir.path().string(),
              {"impact_fixture.p1", "impact_fixture.p2"});
    EXPECT_TRUE(pump_until(
        ui, [&] { return rig.bridge.meter_updates >= 1 && rig.reel0.positions.size() >= 150; },
        60s))
        << "meter updates " << rig.bridge.meter_updates << ", reel positions "
        << rig.reel0.positions.size();
    // Set only after the meter and the reel have moved. Set earlier, it could stop the program
    // before it had done anything worth checking.
    t.break_address = kMain;
    EXPECT_TRUE(pump_until(
        ui, [&] { return rig.debugger.count("ShowStopped") > 0; }, 30s))
        << "no stop shown; run state " << t.run_state.load();
    // The checks on the board's memory and PC come after this, when its thread no longer changes
    // them.
    ASSERT_TRUE(t.Shutdown());
    EXPECT_EQ(t.run_state.load(), run_states::kStopped);
    EXPECT_EQ(t.GetPC(), static_cast<int32_t>(kMain));
    EXPECT_EQ(t.failure(), "");
    EXPECT_EQ(rig.alpha.text(), "IMPACT FIXTURE  ");
    EXPECT_GT(word_at(t, kIrqCount), 100);
    EXPECT_EQ(rig.debugger.count("Attach"), 1);
    EXPECT_EQ(rig.debugger.count("Detach"), 1);
  }
  // Read once the first board is gone. The boot counter is the first word of RAM, so it is also
  // the first two bytes of the file.
  const auto ram = read_bytes(dir / "game.ram");
  ASSERT_EQ(ram.size(), IMPACT::kRamSize);
  EXPECT_EQ(ram[0] << 8 | ram[1], 1);

  // A fresh rig, so that the wait below counts only what the second board moves.
  Rig second(ui);
  TIMPACT t(second.host, "game.gam", dir.path().string(),
            {"impact_fixture.p1", "impact_fixture.p2"});
  EXPECT_TRUE(pump_until(
      ui, [&] { return second.reel0.positions.size() >= 10; }, 60s))
      << "reel positions " << second.reel0.positions.size();
  ASSERT_TRUE(t.Shutdown());
  // The counter went on from the 1 in the file. Starting from cleared RAM would give 1 again.
  EXPECT_EQ(word_at(t, kBoots), 2);
  EXPECT_EQ(read_bytes(dir / "game.ram")[1], 2);
}

TEST_F(ImpactTest, RomFilesInterleaveAndStayInsideTheImage) {
  std::vector<uint8_t> even(0x100, 0), odd(0x100, 0);
  for (int i = 0; i < 0x100; ++i) {
    even[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    // Byte i of the first file belongs at address 2 * i and byte i of the second at 2 * i + 1, so
    // address 3 holds 0xFF - 1 = 0xFE. The pair fills 0x200 bytes, and address 0x200 stays 0.
    odd[static_cast<size_t>(i)] = static_cast<uint8_t>(0xFF - i);
  }
  write_bytes(dir / "even.bin", even);
  write_bytes(dir / "odd.bin", odd);
  // Larger than half the image: the rest falls past its end.
  std::vector<uint8_t> big(0x90000, 0x5A);
  write_bytes(dir / "big.bin", big);

  struct Case {
    const char* name;
    std::vector<std::string> roms;
    std::vector<std::pair<uint32_t, int>> bytes;  // address, expected byte
  };
  const Case cases[] = {
      {"a pair", {"even.bin", "odd.bin"}, {{0, 0}, {1, 0xFF}, {2, 1}, {3, 0xFE}, {0x200, 0}}},
      {"a missing first file still takes the even bytes",
       {"none.bin", "odd.bin"},
       {{0, 0}, {1, 0xFF}, {2, 0}, {3, 0xFE}}},
      {"a file pair larger than the image is cut at its end",
       {"big.bin", "big.bin"},
       {{0, 0x5A}, {0xFFFFE, 0x5A}, {0xFFFFF, 0x5A}}},
      {"a third file lies past the ROM area", {"even.bin", "odd.bin", "big.bin"}, {{4, 2}}},
  };
  // A file's place follows from its position in the list and not from which files were found: with
  // the first missing, the second still lands on the odd addresses and the even ones stay 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(inline_ui);
    TIMPACT t(rig.host, "g.gam", dir.path().string(), c.roms, false);
    t.LoadRoms();
    for (auto [a, v] : c.bytes) EXPECT_EQ(t.ReadMemory(a), v) << a;
    EXPECT_EQ(t.ReadMemory(IMPACT::kRamBase), 0) << "no NV-RAM file: RAM untouched";
  }

  // A short NV-RAM file leaves 0xFF after its end.
  write_bytes(dir / "g.ram", {1, 2, 3});
  Rig rig(inline_ui);
  TIMPACT t(rig.host, "g.gam", dir.path().string(), {}, false);
  t.LoadRoms();
  EXPECT_EQ(t.ReadMemory(IMPACT::kRamBase + 2), 3);
  EXPECT_EQ(t.ReadMemory(IMPACT::kRamBase + 3), 0xFF);
  EXPECT_EQ(t.ReadMemory(IMPACT::kRamBase + IMPACT::kRamSize - 1), 0xFF);
  // The first address after RAM, where the debugger's read answers -1 and not a byte.
  EXPECT_EQ(t.ReadMemory(IMPACT::kRamBase + IMPACT::kRamSize), -1);
}

// Byte-wide input registers, each read straight through the board's bus.
TEST_F(ImpactTest, InputRegisters) {
  struct Case {
    const char* name;
    std::function<void()> set;
    uint32_t address;
    uint32_t value;
  };
  const Case cases[] = {
      {"byte 0 with DIP bank 1",
       [] {
         // 0x30 from the switches and 0x01 from the matrix make 0x31, which reads inverted as
         // 0xCE.
         settings.dip_switches[0] = 0x30;
         InputMatrix[0] = 0x01;
       },
       0x480021, 0xCE},
      {"byte 1 with the percentage key",
       [] {
         // Key 2 goes into the low bits beside the matrix's 0x80, and 0x82 inverted is 0x7D.
         settings.key_settings.percentage_key = 2;
         InputMatrix[1] = 0x80;
       },
       0x480023, 0x7D},
      {"byte 2 with the stake and jackpot keys",
       [] {
         // 0xCA is 0x35 inverted: 0x04 comes from the matrix and 0x31 from the two keys.
         settings.key_settings.stake_key = 3;
         settings.key_settings.jackpot_key = 1;
         InputMatrix[2] = 0x04;
       },
       0x480025, 0xCA},
      {"byte 3", [] { InputMatrix[3] = 0x0F; }, 0x480027, 0xF0},
      {"byte 9 with the binary coin mech",
       [] {
         // 0xDE is 0x21 inverted: 0x01 comes from the matrix and 0x20 from the coin mech option.
         settings.board_options.CoinMech = 1;
         InputMatrix[9] = 0x01;
       },
       0x480033, 0xDE},
      {"0x480035", [] {}, 0x480035, 0xFF},
      {"the register block's other bytes", [] {}, 0x480084, 0},
      {"from 0x480086 up", [] {}, 0x480090, 1},
      {"a sample is not latched", [] {}, 0x480085, 1},
      {"PPI port B: hopper optics idle", [] {}, 0x480063, 0xE4 + 1 + 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_settings();
    clear_inputs();
    // Runs after the resets, which would otherwise wipe what the case sets up.
    c.set();
    Rig rig(inline_ui);
    auto t = bare_board(rig);
    EXPECT_EQ(t->board.read8(c.address, 0), c.value);
    EXPECT_EQ(t->run_state.load(), run_states::kRun);
  }
}

// Outputs written straight through the board's bus.
TEST_F(ImpactTest, OutputRegisters) {
  Rig rig(inline_ui);
  auto t = bare_board(rig);
  IMPACT& m = t->board;

  m.write8(0x4800AF, 0x05, 0);
  EXPECT_EQ(m.strobe, 0) << "without bit 4 the strobe stays";
  // Bit 4 lets the low bits through, and the strobe becomes one more than them: 2 gives 3. In the
  // same way 0x1F below gives 16, which wraps to 0.
  m.write8(0x4800AF, 0x12, 0);
  EXPECT_EQ(m.strobe, 3);
  // At strobe 3 the word covers lamps 3 * 16 = 48 to 63, so bits 0 and 15 light the first and the
  // last of them. The LED byte that follows goes to digit 3 by the same strobe.
  m.write16(0x4800A8, 0x8001, 0);
  EXPECT_NE(m.lamp_store.hold[48], 0);
  EXPECT_NE(m.lamp_store.hold[63], 0);
  m.write8(0x4800AB, 0x66, 0);
  EXPECT_EQ(m.leds.pattern[3], 0x66);
  const int refreshes = t->update_counts[TSystem::kLampUpdates];
  m.write8(0x4800AF, 0x1F, 0);
  EXPECT_EQ(m.strobe, 0);
  EXPECT_EQ(t->update_counts[TSystem::kLampUpdates], refreshes + 1) << "the strobe wrapped";

  // 0x0200 turns the status lamp on, 0x0300 leaves its bit as it was and reports nothing, and 0
  // turns it off.
  m.write16(0x4800A0, 0x0200, 0);
  m.write16(0x4800A0, 0x0300, 0);
  m.write16(0x4800A0, 0x0000, 0);
  EXPECT_EQ(rig.bridge.status, (std::vector<int>{0x10, 0x00})) << "changes only";

  // The meters sit from bit 10 up, so 0x0C00 gives 3. While they are driven, bit 4 of the DUART's
  // input port reads low; it rises again when the meters are released.
  m.write16(0x4800A6, 0x0C00, 0);
  EXPECT_EQ(m.meter_store.meter_byte, 3);
  EXPECT_EQ(m.duart.read_register(13) & 0x10, 0) << "meter sense on the DUART input port";
  m.write16(0x4800A6, 0, 0);
  EXPECT_EQ(m.duart.read_register(13) & 0x10, 0x10);

  // Each nibble of 0x55 drives one reel, and the value 5 moves both reels from 0 to 1.
  m.write16(0x4800A4, 0x0055, 0);
  EXPECT_EQ(m.reel_store.reels[4].position, 1);
  EXPECT_EQ(m.reel_store.reels[5].position, 1);

  // PPI: port A out, B and upper C in; port A runs the hoppers.
  m.write8(0x480067, 0x8A, 0);
  m.write8(0x480061, 0x31, 0);
  EXPECT_EQ(m.hopper1.running, 1);
  EXPECT_EQ(m.hopper2.running, 0);
  m.write8(0x480061, 0x70, 0);
  EXPECT_EQ(m.hopper1.running, 0);
  EXPECT_EQ(m.hopper2.running, 1);
  m.write8(0x480061, 0xF0, 0);
  // The idle optics read 0xE4 + 1 + 8 = 0xED, so bits 0 and 3 are the two that drop out here.
  EXPECT_EQ(m.read8(0x480063, 0), 0xE4) << "inhibited optics read 0";

  // The IO monitor hears the reels and meters while it is open.
  m.write16(0x4800A2, 0x1234, 0);
  m.write16(0x4800A6, 0x0400, 0);
  const auto& r = m.reel_store.reels;
  // 0x1234 splits into 0x12 = 18 for reels 2 and 3 and 0x34 = 52 for reels 0 and 1. Row 3 still
  // shows the 0x55 = 85 written earlier, and 0x0400 is meter value 1.
  EXPECT_EQ(
      io_readings(*t),
      (std::vector<std::string>{
          "Triacs 0", "Meters 1",
          "ReelRow1 18 " + std::to_string(r[2].position) + " " + std::to_string(r[3].position),
          "ReelRow2 52 " + std::to_string(r[0].position) + " " + std::to_string(r[1].position),
          "ReelRow3 85 1 1"}));
}

// Watchpoints, unmapped accesses and the ends of RAM.
TEST_F(ImpactTest, AccessRules) {
  Rig rig(inline_ui);
  auto t = bare_board(rig);
  IMPACT& m = t->board;

  // The word read gives 0 even though the byte read at 0x480021, inside the same word, returns the
  // inverted input.
  EXPECT_EQ(m.read16(0x480020, 0), 0u) << "only byte reads reach the inputs";
  InputMatrix[0] = 0x0F;
  EXPECT_EQ(m.read8(0x480021, 0), 0xF0u);

  struct Width {
    const char* name;
    std::function<void(IMPACT&)> write;
  };
  const Width widths[] = {
      {"byte", [](IMPACT& b) { b.write8(0x400010, 1, 0); }},
      {"word", [](IMPACT& b) { b.write16(0x400010, 1, 0); }},
      {"long", [](IMPACT& b) { b.write32(0x400010, 1, 0); }},
  };
  for (const Width& w : widths) {
    SCOPED_TRACE(w.name);
    // The hit in the previous round changed the run state, so it is set back before each width.
    t->run_state = run_states::kRun;
    t->write_watch.address = 0x400010;
    t->write_watch.address_mask = -1;
    t->write_watch.enabled = 1;
    const int hits = t->write_watch.hits;
    w.write(m);
    EXPECT_EQ(t->run_state.load(), run_states::kWriteWatchHit);
    // A word or a long counts as one hit, not as one for each of its bytes.
    EXPECT_EQ(t->write_watch.hits, hits + 1);
    EXPECT_EQ(t->write_watch.last_address, 0x400010);
  }
  // No bus address matches -1, so the writes that follow do not stop on the watchpoint.
  t->write_watch.address = -1;

  // Unmapped: ignored, unless asked to stop with the address recorded.
  t->run_state = run_states::kRun;
  m.write8(0x4800B1, 7, 0);
  EXPECT_EQ(m.read8(0x300000, 0), 0u);
  EXPECT_EQ(t->run_state.load(), run_states::kRun);
  t->stop_on_unmapped = 1;
  EXPECT_EQ(m.read32(0x300000, 0), 0u);
  EXPECT_EQ(t->run_state.load(), run_states::kReadWatchHit);
  // The address recorded for a long is where it starts, not that of a later byte in it.
  EXPECT_EQ(t->read_watch.last_address, 0x300000);
  t->run_state = run_states::kRun;
  m.write8(0x000100, 7, 0);
  EXPECT_EQ(t->run_state.load(), run_states::kWriteWatchHit) << "ROM writes are unmapped";
  EXPECT_EQ(t->write_watch.last_address, 0x100);
  EXPECT_EQ(t->write_watch.last_value, 7);
  EXPECT_EQ(m.memory[0x100], 0);
  t->stop_on_unmapped = 0;

  // Words and longs in the last bytes of RAM keep to it.
  const uint32_t last = IMPACT::kRamBase + IMPACT::kRamSize - 1;
  // Only the two high bytes, 0x11 and 0x22, fit. The other two are dropped on the write and read
  // back as 0.
  m.write32(last - 1, 0x11223344, 0);
  EXPECT_EQ(t->ReadMemory(last - 1), 0x11);
  EXPECT_EQ(t->ReadMemory(last), 0x22);
  EXPECT_EQ(m.read32(last - 1, 0), 0x11220000u);
  m.write16(last, 0xABCD, 0);
  EXPECT_EQ(m.read16(last, 0), 0xAB00u);
  // 0x99 marks the first RAM byte: a word read at the last ROM byte that ran on into RAM would
  // return 0x0099 and not 0.
  t->WriteMemory(IMPACT::kRamBase, 0x99);
  EXPECT_EQ(m.read16(IMPACT::kRomSize - 1, 0), 0u) << "a ROM word does not run into RAM";

  // The lines the board prints.
  printed.clear();
  m.write16(0x400001, 0, 0);
  // 0x400002 is even but not a multiple of four, and a long there prints the same line as the word
  // at an odd address.
  m.write32(0x400002, 0, 0);
  EXPECT_EQ(m.fetch16(0x400000, 0), 0u);
  EXPECT_EQ(printed, "Address exception\nAddress exception\nnot from rom\n");
  printed.clear();
  std::string text;
  // Decodes from the RAM address whose fetch has just printed a line, so the silence shows that
  // the debugger goes another way than the CPU's fetch.
  t->Disassemble(0x400000, text);
  EXPECT_EQ(printed, "") << "the debugger's disassembly prints nothing";
  t->WriteMemory(0x480021, 1);
  EXPECT_EQ(t->ReadMemory(0x480021), -1) << "the debugger reaches no device";
}

TEST_F(ImpactTest, SamplesPlayOneAtATimeAndBanksPastTheMapSelectNone) {
  Rig rig(inline_ui);
  auto t = bare_board(rig);
  Engine sound(inline_ui, dir / "sound.bin");
  ASSERT_TRUE(sound.ok);
  // Sample 1 of bank 0 is slot 2 and sample 0 is slot 1. The bridge reports slots, which is why
  // the pairs below differ from the numbers written.
  ASSERT_EQ(sound.engine.upd_slot(0, 1), 2);
  NullSoundBackend* device = sound.device;

  IMPACT& m = t->board;
  m.write8(0x480083, 0x00, 0);
  m.write8(0x480081, 0x01, 0);
  EXPECT_EQ(rig.bridge.samples, (std::vector<std::pair<int, int>>{{2, 0}}));
  // Bit 0 of the status is low while a sample plays and high when the channel is idle. The program
  // has to wait for the high level, because a select during play is lost.
  EXPECT_EQ(m.read8(0x480085, 0), 0u) << "playing";
  m.write8(0x480081, 0x00, 0);
  EXPECT_EQ(rig.bridge.samples.size(), 1u) << "a second select while one plays is ignored";

  device->advance(64000);
  EXPECT_EQ(m.read8(0x480085, 0), 1u) << "ended";
  EXPECT_EQ(m.sample, 0);
  // The same select that was ignored before is taken now, since the read of the status has found
  // the sample ended and cleared it.
  m.write8(0x480081, 0x00, 0);
  EXPECT_EQ(rig.bridge.samples.back(), std::make_pair(1, 0));

  m.write8(0x480083, 0x01, 0);
  EXPECT_EQ(rig.bridge.samples.back(), std::make_pair(0, 0)) << "bit 0 stops the channel";
  EXPECT_EQ(m.read8(0x480085, 0), 1u);

  // The bank is the value shifted right by one, 0x0A >> 1 = 5, with bit 0 clear so that this is
  // not a stop.
  m.write8(0x480083, 0x0A, 0);  // bank 5
  EXPECT_EQ(m.sample_bank, 5);
  m.write8(0x480081, 0x01, 0);
  EXPECT_EQ(rig.bridge.samples.back(), std::make_pair(0, 0)) << "no sample past bank 3";
}

TEST_F(ImpactTest, AuxiliaryInputsClearWhenTheDebounceReaches15) {
  Rig rig(inline_ui);
  auto t = bare_board(rig);
  // An empty ROM runs ori.b #0,d0 step after step.
  t->board.PC = 0x1000;
  InputMatrix[9] = 0x81;
  AuxInputPending = 0x01;
  AuxInputDebounce = 80;
  // The debounce falls by one each kTickSteps steps: 64 ticks take it from 80 to 16, one short of
  // the value that clears the inputs.
  run(*t, 64 * IMPACT::kTickSteps);
  EXPECT_EQ(AuxInputDebounce, 16);
  EXPECT_EQ(InputMatrix[9], 0x81);
  run(*t, IMPACT::kTickSteps);
  EXPECT_EQ(AuxInputDebounce, 15);
  // 0x81 without the pending bit 0x01 leaves 0x80. Bit 7 was not pending and stays.
  EXPECT_EQ(InputMatrix[9], 0x80) << "only the pending bits go";
  run(*t, 20 * IMPACT::kTickSteps);
  // 20 ticks are more than the 15 left, so this also shows that the count stops at 0.
  EXPECT_EQ(AuxInputDebounce, 0);
}

TEST_F(ImpactTest, BreakpointSingleStepAndTrace) {
  REQUIRE_FIXTURE();
  Rig rig(inline_ui);
  auto t = inline_board(rig);
  run(*t, 20000);
  t->break_address = static_cast<int32_t>(kMain);
  // The step limit makes a breakpoint that is never met fail the assertion below, where an open
  // loop would hang.
  for (int i = 0; i < 2000 && t->run_state.load() == run_states::kRun; ++i) t->board.execute();
  ASSERT_EQ(t->run_state.load(), run_states::kStop);
  EXPECT_EQ(t->GetPC(), static_cast<int32_t>(kMain)) << "stopped before running it";
  // Stopping takes two steps: the breakpoint sets kStop, and the next execute() turns it into
  // kStopped and tells the debugger, without moving on from kMain.
  t->board.execute();
  EXPECT_EQ(t->run_state.load(), run_states::kStopped);
  EXPECT_EQ(rig.debugger.count("ShowStopped"), 1);

  t->ShowTrace();
  const auto& lines = rig.debugger.code_lines;
  // More than 20000 steps have run, but the trace shows 4000 lines.
  ASSERT_EQ(lines.size(), 4000u);
  // The instruction at kMain has not run yet, so the newest line is the branch that led back to
  // it.
  EXPECT_NE(lines.back().find("bra"), std::string::npos) << lines.back();

  const int32_t pc = t->GetPC();
  t->run_state = run_states::kSingleStep;
  t->board.execute();
  EXPECT_NE(t->GetPC(), pc);
  // A single step runs one instruction and comes to rest within the same execute(), so the
  // debugger is told a second time.
  EXPECT_EQ(t->run_state.load(), run_states::kStopped);
  EXPECT_EQ(rig.debugger.count("ShowStopped"), 2);
}

TEST_F(ImpactTest, LampsBehindReels) {
  Rig rig(inline_ui);
  auto t = bare_board(rig);
  struct Case {
    int lamp;
    bool behind;
    int reel, row;
  };
  // The cases fit groups of 16 lamps, where the first six serve two reels with three lamps each,
  // rows counted down from 2. Lamp 21 is number 5 of group 1: reel 2 * 1 + 5 / 3 = 3 and row 2 - 5
  // % 3 = 0. Lamps 6 and 38 lie after the six, and 48 after the third group.
  const Case cases[] = {{0, true, 0, 2},  {2, true, 0, 0},   {3, true, 1, 2},
                        {16, true, 2, 2}, {21, true, 3, 0},  {37, true, 5, 0},
                        {6, false, 0, 0}, {38, false, 0, 0}, {48, false, 0, 0}};
  for (const Case& c : cases) {
    int reel = -1, row = -1;
    EXPECT_EQ(t->ReelLampPosition(c.lamp, reel, row), c.behind) << "lamp " << c.lamp;
    if (c.behind) {
      EXPECT_EQ(reel, c.reel) << "lamp " << c.lamp;
      EXPECT_EQ(row, c.row) << "lamp " << c.lamp;
    }
  }
}

TEST_F(ImpactTest, SnapshotRunsOnIdenticallyInAFreshBoard) {
  REQUIRE_FIXTURE();
  Rig rig(inline_ui);
  auto a = inline_board(rig);
  run(*a, 120000);
  SnapshotWriter saved;
  a->SaveState(saved);

  Rig rig_b(inline_ui);
  auto b = inline_board(rig_b);
  SnapshotReader in(saved.data());
  b->LoadState(in);
  // Nothing left over means that LoadState reads exactly as much as SaveState writes. The two must
  // be changed together and in the same order.
  EXPECT_EQ(in.remaining(), 0u);
  EXPECT_EQ(b->GetPC(), a->GetPC()) << "the registers come back with the memory";
  SnapshotWriter reloaded;
  b->SaveState(reloaded);
  EXPECT_EQ(reloaded.data(), saved.data());

  // Equal records right after loading would not reveal state that SaveState leaves out. Running
  // both boards on for the same number of steps lets such a difference grow until it shows in the
  // records.
  run(*a, 10000);
  run(*b, 10000);
  SnapshotWriter after_a, after_b;
  a->SaveState(after_a);
  b->SaveState(after_b);
  EXPECT_EQ(after_a.data(), after_b.data());
  EXPECT_NE(after_a.data(), saved.data()) << "the boards ran on";

  // A record one byte short of the whole is refused untouched.
  std::vector<uint8_t> short_record(saved.data().begin(), saved.data().end() - 1);
  SnapshotReader short_in(short_record);
  EXPECT_THROW(b->LoadState(short_in), SnapshotError);
  SnapshotWriter unchanged;
  b->SaveState(unchanged);
  // LoadState has to find a record too short before it changes anything: a board left half loaded
  // would differ from after_b here.
  EXPECT_EQ(unchanged.data(), after_b.data());
}

// Answers every question with OK at once, so that starting and stopping a board never waits for a
// user.
struct NoDialogs : UiDialogs {
  Answer Question(const std::string&, const std::string&, bool) override { return Answer::kOk; }
  void Message(const std::string&, const std::string&) override {}
};
struct ChosenFiles : FileDialogs {
  std::vector<std::string> chosen;
  std::vector<std::string> OpenFiles(const std::string&, const std::string&) override {
    return chosen;
  }
};

TEST_F(ImpactTest, RomMenuStartsTheBoardFromTheChosenPair) {
  REQUIRE_FIXTURE();
  QueueExecutor ui;
  BoardHost host;
  host.ui = &ui;
  NoDialogs dialogs;
  ChosenFiles files;
  MainModel model{dialogs};
  GameFiles roms;
  BoardStarter starter(model, dialogs, files, host, roms);
  model.GameDir = dir.path().string();
  // Given with the second file first. Order matters because the first file supplies the even
  // bytes, so the starter has to sort the names before the board loads them.
  files.chosen = {(dir / "impact_fixture.p2").string(), (dir / "impact_fixture.p1").string()};
  starter.LoadRomClick(board_row(kSystemIMPACT));
  ASSERT_NE(model.ActiveSystem, nullptr);
  TSystem* board = model.ActiveSystem;
  EXPECT_EQ(board->system_type, kSystemIMPACT);
  EXPECT_EQ(board->rom_list.front(), files.chosen[1]) << "sorted: the even file first";
  // The board runs on its own thread. The count of cycles is atomic and can be read from here, and
  // passing 100000 shows that the program is running.
  EXPECT_TRUE(ui.wait_until([&] { return board->cycle_total.load() > 100000; }, 30s));
  EXPECT_NE(dynamic_cast<TIMPACT*>(board), nullptr);
  model.StopMachine(kActionLoadGame);
  // The stop is completed through the UI queue, so the model lets go of the board only while the
  // queue is pumped. The board pointer must not be used after that.
  EXPECT_TRUE(ui.wait_until([&] { return model.ActiveSystem == nullptr; }, 30s));
}

}  // namespace
