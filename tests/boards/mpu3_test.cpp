// ctest-labels: mpu3 m6800 thread
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "boards/mpu3/tmpu3.h"
#include "layout_fakes.h"
#include "machine/display_refresh.h"
#include "mpu3_fixture_rom.h"
#include "platform/snapshot.h"
#include "platform/sound/sound_device.h"
#include "platform/ui_executor.h"
#include "sound/sample.h"
#include "test_support.h"

using namespace std::chrono_literals;
namespace f = layout_fakes;
using testing_support::io_readings;
using testing_support::pump_until;
using testing_support::read_bytes;
using testing_support::RecordingDebugger;
using testing_support::TempDir;
using testing_support::write_bytes;

namespace {

// RAM of the fixture program (tests/boards/fixtures/mpu3_fixture.asm).
constexpr uint16_t kBoots = 0x0000, kIrqs = 0x0400, kFrames = 0x0402, kReelWrites = 0x0404,
                   kOpticSeen = 0x0406, kTriacOn = 0x0408, kSwitches = 0x0420;
// From its listing: the top of the scan loop.
constexpr uint16_t kFrame = 0xC08E;
constexpr int kRomSize = 0x8000;

const std::string kFixtureDir = std::string(TAVO_SOURCE_DIR) + "/tests/boards/fixtures/";

std::vector<uint8_t> fixture_rom() {
  return mpu3_rom_from_srecords(kFixtureDir + "mpu3_fixture.s19");
}

// Intel HEX records of the non-zero 16-byte rows of a ROM that sits at 0x8000.
std::string intel_hex(const std::vector<uint8_t>& rom) {
  std::string text;
  char part[16];
  // Rows of zeros are left out, which works because the board's memory is zero where no record
  // writes; the test compares the two images whole. The ROM size must be a multiple of 16, as a
  // row is read without a check for the end.
  for (size_t at = 0; at < rom.size(); at += 16) {
    if (std::all_of(rom.begin() + static_cast<long>(at), rom.begin() + static_cast<long>(at) + 16,
                    [](uint8_t b) { return b == 0; }))
      continue;
    const size_t address = 0x8000 + at;
    // The checksum covers the length (16), both address bytes and the data; the type byte is 0 and
    // adds nothing. For the row at 0xC000 it starts at 0x10 + 0xC0 + 0x00 = 0xD0. The record ends
    // with the negated sum, so that its bytes add up to 0 modulo 256.
    uint8_t sum = static_cast<uint8_t>(16 + (address >> 8) + (address & 0xFF));
    std::snprintf(part, sizeof part, ":10%04zX00", address);
    text += part;
    for (size_t i = 0; i < 16; ++i) {
      sum = static_cast<uint8_t>(sum + rom[at + i]);
      std::snprintf(part, sizeof part, "%02X", rom[at + i]);
      text += part;
    }
    std::snprintf(part, sizeof part, "%02X\r\n", static_cast<uint8_t>(-sum));
    text += part;
  }
  return text + ":00000001FF\r\n";
}

uint16_t word_at(const TMPU3& t, uint16_t a) {
  return static_cast<uint16_t>(t.board.memory[a] << 8 | t.board.memory[a + 1u]);
}

// Rising edges of a stream of 0 and 8192, after checking it holds nothing else.
int rising_edges(const std::vector<int16_t>& s) {
  // A level that is already high at sample 0 is not counted, since its rise is not in the stream:
  // 0, 8192, 8192, 0, 8192 has two edges. Over one second of samples the count is the frequency in
  // hertz, give or take one for where the phase begins.
  int edges = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    EXPECT_TRUE(s[i] == 0 || s[i] == 8192) << "sample " << i << " is " << s[i];
    if (i > 0 && s[i - 1] == 0 && s[i] != 0) ++edges;
  }
  return edges;
}

// A layout bound to what the fixture drives, and the main-window side of a board.
struct Rig {
  // The host points into this object, so a Rig is not to be copied or moved and has to outlive its
  // board. Of the linked lamps the fixture lights 0 and 63 and leaves 8 dark, which lets the test
  // show that the sink of an unlit lamp is told nothing.
  explicit Rig(UiExecutor& ui) {
    host.ui = &ui;
    host.debugger_main = &debugger;
    host.layout = &layout;
    host.main = &bridge;
    for (int i = 0; i < 3; ++i) {
      ComponentLinks c;
      c.lamp = &lamp_sinks[i];
      layout.AddLampMapEntry(kLinkedLamps[i], c, kLampKindLamp2, 0, 1, 0);
    }
    layout.ReelSlots[0].reel = &reel0;
    layout.ReelKinds[0] = kReelKindReel;
    for (int i = 0; i < 8; ++i) layout.DigitSlots[static_cast<size_t>(i)].digit = &digits[i];
    layout.AlphaDisplays[0] = &alpha;
  }
  static constexpr int kLinkedLamps[3] = {0, 8, 63};

  RecordingDebugger debugger;
  LayoutTables layout;
  f::Bridge bridge;
  f::Lamp lamp_sinks[3];
  f::Reel reel0;  // 12 stops: the display moves every 4 half-steps
  f::Digit digits[8];
  f::Alpha alpha;
  BoardHost host;
};

class Mpu3Test : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_settings();
    rom = fixture_rom();
    write_bytes(dir / "fixture.bin", rom);
  }
  void TearDown() override { reset_settings(); }

  // A board that the test steps itself, after what the thread does before its loop.
  std::unique_ptr<TMPU3> inline_board(Rig& rig, std::vector<std::string> roms = {"fixture.bin"}) {
    auto t =
        std::make_unique<TMPU3>(rig.host, "game.gam", dir.path().string(), std::move(roms), false);
    t->LoadRoms();
    t->ResetBoard();
    SetupReels(rig.host, t->board.reel_store, MPU3::kReels);
    return t;
  }
  static void run(TMPU3& t, int steps) {
    for (int i = 0; i < steps; ++i) t.board.execute();
  }
  // Runs on to the top of the scan loop, where the program's counts agree with the devices.
  static void run_to_frame(TMPU3& t) {
    // Watches the pc instead of setting a breakpoint, so the run state is left as it was and the
    // board can go on afterwards. The 1000 steps must be enough to come round to the top of the
    // scan loop.
    for (int i = 0; i < 1000 && t.board.pc != kFrame; ++i) t.board.execute();
    ASSERT_EQ(t.board.pc, kFrame);
  }

  TempDir dir;
  InlineExecutor inline_ui;
  std::vector<uint8_t> rom;
};

void configure_fixture_settings() {
  settings.coin_values.InTriac[0] = 7;
  settings.dip_switches[0] = 0xC1;
  settings.dip_switches[1] = 0x22;
  for (int i = 0; i < 4; ++i)
    InputMatrix[static_cast<size_t>(i)] = static_cast<uint8_t>(0x11 * (i + 1));
}

// What the fixture must have done after running for a while, however it was run.
void expect_fixture_effects(Rig& rig, TMPU3& t) {
  const MPU3& m = t.board;
  EXPECT_EQ(word_at(t, kBoots), 1) << "first run: the NV-RAM counter starts from 0";

  // Switch port by strobe column; bit 1 is the free-running toggle.
  const uint8_t expected_switches[8] = {0x44, 0x88, 0xCC, 0x10, 0x80, 0xC0, 0x44, 0x00};
  // Columns 0 to 3 are the input bytes shifted left by two and cut to eight bits: 0x11 gives 0x44,
  // and 0x44 gives 0x10. The mask 0xFD takes the toggle in bit 1 out of the comparison.
  for (int c = 0; c < 8; ++c)
    EXPECT_EQ(m.memory[kSwitches + c] & 0xFD, expected_switches[c]) << "column " << c;

  for (int lamp : {0, 15, 56, 63}) {
    EXPECT_GE(m.lamp_store.hold[static_cast<size_t>(lamp)], 1) << "lamp " << lamp;
    EXPECT_LE(m.lamp_store.hold[static_cast<size_t>(lamp)], 18) << "lamp " << lamp;
  }
  EXPECT_EQ(m.lamp_store.hold[8], 0);
  EXPECT_EQ(rig.lamp_sinks[0].state, 1);
  EXPECT_TRUE(rig.lamp_sinks[1].sets.empty()) << "lamp 8 is never lit";
  EXPECT_EQ(rig.lamp_sinks[2].state, 1);
  const int frames = word_at(t, kFrames);
  EXPECT_NEAR(t.update_counts[TSystem::kLampUpdates], frames, 1) << "one lamp refresh per scan";
  EXPECT_NEAR(t.update_counts[TSystem::kLedUpdates], frames, 1);

  // Digit 7 - column; port bits 0-6 are segments c, b, a, d, g, f, e.
  const uint8_t expected_digits[8] = {0x6F, 0x03, 0x5E, 0x1F, 0x33, 0x3D, 0x7D, 0x07};
  for (int c = 0; c < 8; ++c) {
    EXPECT_EQ(m.leds.pattern[static_cast<size_t>(7 - c)], expected_digits[c]) << "column " << c;
    EXPECT_EQ(rig.digits[7 - c].value, expected_digits[c]) << "column " << c;
  }

  // Reel 0 moves two half-steps a write from its reset position 2; the optic sees 0 and 94.
  const int writes = word_at(t, kReelWrites);
  ASSERT_GT(writes, 48);
  EXPECT_EQ(m.reel_store.position[0], (2 + 2 * writes) % 96);
  int optic = 0;
  // Replays the position after each write, because the program looks at the optic once a write.
  // From 2 the reel reaches 94 at write 46 and 0 at write 47, then again 48 writes later, so a
  // full turn adds two.
  for (int k = 1; k <= writes; ++k) optic += (2 + 2 * k) % 96 == 0 || (2 + 2 * k) % 96 == 94;
  EXPECT_EQ(word_at(t, kOpticSeen), optic);
  ASSERT_FALSE(rig.reel0.positions.empty());
  // The display follows in units of four half-steps and counts the other way: position 10 is
  // rounded down to 8 and shown as 96 - 8 = 88. The second % 96 turns 96 into 0 when the reel is
  // at its origin.
  const int shown = (2 + 2 * writes) % 96 / 4 * 4;
  EXPECT_EQ(rig.reel0.positions.back(), (96 - shown) % 96);
  for (int p : rig.reel0.positions) EXPECT_EQ(p % 4, 0) << "the display moves a symbol quarter";
  EXPECT_EQ(m.reel_store.position[1], 2) << "the other reels' phases stay 0";

  EXPECT_EQ(rig.alpha.text(), "HELLO MPU3 WORLD");
  EXPECT_EQ(rig.alpha.intensity, 20);

  EXPECT_EQ(m.triac_store.value & 0x100, 0x100) << "PIA 1 CB2 is triac 8";
  const int on = m.memory[kTriacOn];
  EXPECT_GE(on, 2);
  EXPECT_EQ(settings.cash_totals.TotalIn, on * 7);

  // The timer period is 1000 cycles, so 1,234,567 cycles allow at most 1234 interrupts. Up to ten
  // may be missing, which covers the time before the program has started the timer and allowed
  // interrupts.
  const int irqs = word_at(t, kIrqs), periods = t.cycle_total_shown() / 1000;
  EXPECT_LE(irqs, periods);
  EXPECT_GE(irqs, periods - 10);
}

TEST_F(Mpu3Test, FixtureInline) {
  configure_fixture_settings();
  Rig rig(inline_ui);
  auto t = inline_board(rig);
  run(*t, 300000);
  run_to_frame(*t);
  expect_fixture_effects(rig, *t);
}

TEST_F(Mpu3Test, TimerLatch500SoundsAt675HzAtEveryRate) {
  Rig rig(inline_ui);
  auto t = inline_board(rig);
  run(*t, 5000);
  various& tones = t->board.tones;
  ASSERT_EQ(tones.timers[0].latch, 500);
  ASSERT_TRUE(tones.timers[0].enabled);
  ASSERT_FALSE(tones.timers[1].enabled) << "the interrupt timer is silent";
  for (int rate : {64000, 16000}) {
    SCOPED_TRACE(rate);
    // A full second is rendered at both rates, so the edge count is the pitch itself. The pitch
    // must follow from the timer's latch and not from the sample rate: a tone tied to the rate
    // would drop to a quarter at 16000.
    tones.rate = rate;
    std::vector<int16_t> second(static_cast<size_t>(rate));
    tones.fill(second.data(), rate);
    EXPECT_NEAR(rising_edges(second), 675, 1);
  }
}

TEST_F(Mpu3Test, ToneStreamIsRefilledEvery1000StepsAndNotWhileParked) {
  Sample engine{inline_ui};
  ASSERT_TRUE(engine.init_sound(std::make_unique<NullSoundBackend>(64000), 64000));
  SampleEngine = &engine;
  // SampleEngine is a global pointer to a local object. Destruction runs backwards, so the board
  // goes first, then this guard clears the pointer, then the engine dies. Being a destructor, it
  // also runs when an ASSERT leaves the test early, so the next test does not find a dangling
  // pointer.
  struct Detach {
    ~Detach() { SampleEngine = nullptr; }
  } detach;
  Rig rig(inline_ui);
  auto t = inline_board(rig);
  // Refills fall on multiples of 1000 steps: none after 999, one with the next step. The parked
  // calls further down leave the count at 1000, so another 1000 steps in run state bring exactly
  // one more.
  run(*t, 999);
  ASSERT_EQ(t->board.tones.timers[0].latch, 500);
  EXPECT_EQ(t->update_counts[TSystem::kSoundUpdates], 0);
  EXPECT_TRUE(t->board.tones.timers[0].running);
  run(*t, 1);
  EXPECT_EQ(t->update_counts[TSystem::kSoundUpdates], 1);
  EXPECT_FALSE(t->board.tones.timers[0].running) << "the stream fill took the timers on";
  // A parked board stands still: no step count, no refill, only the acknowledgement.
  const int32_t steps = t->board.step_counter;
  t->run_state = run_states::kStopped;
  run(*t, 2000);
  EXPECT_EQ(t->update_counts[TSystem::kSoundUpdates], 1);
  EXPECT_EQ(t->board.step_counter, steps);
  EXPECT_EQ(t->state_ack.load(), 1);
  t->run_state = run_states::kRun;
  run(*t, 1000);
  EXPECT_EQ(t->update_counts[TSystem::kSoundUpdates], 2);
  settings.run_flags.sound_disabled = 1;
  run(*t, 2000);
  EXPECT_EQ(t->update_counts[TSystem::kSoundUpdates], 2);
}

TEST_F(Mpu3Test, IntelHexRomRunsLikeTheRawImage) {
  const std::string hex = intel_hex(rom);
  write_bytes(dir / "fixture.hex", std::vector<uint8_t>(hex.begin(), hex.end()));
  Rig raw_rig(inline_ui), hex_rig(inline_ui);
  // A second entry is not read: the first one's ':' makes the load Intel HEX.
  auto raw = inline_board(raw_rig);
  auto from_hex = inline_board(hex_rig, {"fixture.hex", "fixture.bin"});
  EXPECT_EQ(raw->board.memory, from_hex->board.memory);
  run(*raw, 100000);
  run(*from_hex, 100000);
  EXPECT_EQ(raw->board.pc, from_hex->board.pc);
  EXPECT_EQ(raw->cycle_total.load(), from_hex->cycle_total.load());
  EXPECT_TRUE(std::equal(raw->board.memory.begin(), raw->board.memory.begin() + MPU3::kRamSize,
                         from_hex->board.memory.begin()));
  EXPECT_EQ(raw->board.lamp_store.hold, from_hex->board.lamp_store.hold);
  EXPECT_EQ(raw->board.reel_store.position, from_hex->board.reel_store.position);
  EXPECT_EQ(hex_rig.alpha.text(), "HELLO MPU3 WORLD");
}

TEST_F(Mpu3Test, FixtureMatchesItsSource) {
  const std::string out = (dir / "again.s19").string();
  const std::string cmd =
      "crasm -o '" + out + "' '" + kFixtureDir + "mpu3_fixture.asm' > /dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "crasm is not installed";
  EXPECT_EQ(mpu3_rom_from_srecords(out), rom);
}

TEST_F(Mpu3Test, RomFilesLoadBelowTheTopOfTheImage) {
  // In a byte, i * 7 repeats after 256 values; adding i >> 8 makes one page differ from the next,
  // and the seed makes the files differ. A file placed a few whole pages off is therefore caught
  // too.
  auto pattern = [](size_t size, uint8_t seed) {
    std::vector<uint8_t> v(size);
    for (size_t i = 0; i < size; ++i) v[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
    return v;
  };
  const auto small = pattern(0x2000, 1), a = pattern(0x4000, 2), b = pattern(0x4000, 3);
  write_bytes(dir / "small.bin", small);
  write_bytes(dir / "a.bin", a);
  write_bytes(dir / "b.bin", b);
  // The file is 2 KB although the board takes 1 KB of it: 0x5A must reach 0x03FF and stop there.
  std::vector<uint8_t> nvram(0x800, 0x5A);
  write_bytes(dir / "game.ram", nvram);

  struct Placed {
    const std::vector<uint8_t>* data;
    uint32_t at;
  };
  struct Case {
    const char* name;
    std::vector<std::string> roms;
    std::vector<Placed> placed;
  };
  const Case cases[] = {
      {"one 8 KB file ends at 0xFFFF", {"small.bin"}, {{&small, 0xE000}}},
      {"the first listed ends highest", {"a.bin", "b.bin"}, {{&a, 0xC000}, {&b, 0x8000}}},
      {"a missing file is skipped", {"missing.bin", "a.bin"}, {{&a, 0xC000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(inline_ui);
    TMPU3 t(rig.host, "game.gam", dir.path().string(), c.roms, false);
    t.LoadRoms();
    for (const Placed& p : c.placed)
      EXPECT_TRUE(std::equal(p.data->begin(), p.data->end(), t.board.memory.begin() + p.at));
    // The ROM is seen again below 0x8000; RAM and NV-RAM stay apart.
    EXPECT_EQ(t.board.read(0x6000), t.board.memory[0xE000]);
    EXPECT_EQ(t.board.read(0x0900), t.board.memory[0x8900]);
    EXPECT_EQ(t.board.memory[0x03FF], 0x5A);
    EXPECT_EQ(t.board.memory[0x0400], 0) << "only the first 1 KB comes from the NV-RAM file";
  }
}

TEST_F(Mpu3Test, MemoryMapAndUnmappedAccesses) {
  Rig rig(inline_ui);
  auto t = inline_board(rig);
  MPU3& m = t->board;
  m.write(0x8100, 0x42);
  EXPECT_EQ(m.memory[0x0100], 0x42) << "0x8000-0x87FF is RAM again";
  EXPECT_EQ(m.read(0x0100), 0x42);
  const uint8_t rom_byte = m.memory[0xC000];
  // The complement is written, so a write that got through would change the byte whatever its
  // value. 0x4000 is tried too, since a read there gives the byte at 0xC000.
  m.write(0xC000, static_cast<uint8_t>(~rom_byte));
  m.write(0x4000, static_cast<uint8_t>(~rom_byte));
  EXPECT_EQ(m.memory[0xC000], rom_byte) << "ROM writes are ignored";

  struct Case {
    const char* name;
    bool is_write;
    uint16_t address;
    bool stops;
  };
  // The limits differ by direction: at 0xB000 a read already stops, while a write passes up to
  // 0xB7FF and stops from 0xB800. Each case runs with the stop switched off and on, and the reads
  // between 0xB000 and 0xBFFF must give 0 both times.
  const Case cases[] = {
      {"read 0xB000", false, 0xB000, true},  {"read 0xBFFF", false, 0xBFFF, true},
      {"write 0xB7FF", true, 0xB7FF, false}, {"write 0xB800", true, 0xB800, true},
      {"read 0xC000", false, 0xC000, false}, {"write 0xC000", true, 0xC000, false},
      {"read 0x8800", false, 0x8800, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (uint8_t errors : {0, 1}) {
      t->stop_on_unmapped = errors;
      t->run_state = run_states::kRun;
      if (c.is_write)
        m.write(c.address, 0x99);
      else if (c.address >= 0xB000 && c.address < 0xC000)
        EXPECT_EQ(m.read(c.address), 0);
      else
        m.read(c.address);
      EXPECT_EQ(t->run_state.load(), errors && c.stops ? run_states::kStop : run_states::kRun);
    }
  }
  t->stop_on_unmapped = 0;
  t->run_state = run_states::kRun;

  // Watchpoints see every access, device ones included.
  t->write_watch.address = 0x9802;
  t->write_watch.address_mask = 0xFFFF;
  t->write_watch.enabled = 1;
  m.write(0x9802, 0x11);
  EXPECT_EQ(t->run_state.load(), run_states::kWriteWatchHit);
  EXPECT_EQ(t->write_watch.last_value, 0x11);
}

TEST_F(Mpu3Test, DisplayPortChoosesLedsOrMeters) {
  settings.sense.MeterSense = 5 << 8;
  for (int port : {0, 1}) {
    SCOPED_TRACE(port);
    settings.board_options.display_port = port;
    clear_inputs();
    Rig rig(inline_ui);
    auto t = inline_board(rig);
    MPU3& m = t->board;
    // Control bit 2 of the PIA chooses what 0x9800 reaches: while it is 0 the byte sets the data
    // directions, and after 0x04 it goes to the output register. Setting the directions first
    // makes the pins outputs before the data arrives.
    m.write(0x9801, 0x00);
    m.write(0x9800, 0xFF);  // all outputs
    m.write(0x9801, 0x04);
    m.write(0x9800, 0xFE);
    if (port == 0) {
      EXPECT_EQ(m.leds.pattern[7], 0x7B) << "port bits 1-7 as segments of digit 7";
      EXPECT_EQ(m.meter_store.meter_byte, 0);
      EXPECT_FALSE(input_pressed(5));
    } else {
      EXPECT_EQ(m.leds.pattern[7], 0);
      EXPECT_EQ(m.meter_store.meter_byte, 1) << "NOT 0xFE AND 0x3F pulses meter 0";
      EXPECT_TRUE(input_pressed(5)) << "meter 0 idle: its sense input is pressed at the write";
      // Six meters: the port's two top bits never reach the meter byte.
      const struct {
        uint8_t port, meters;
      } bytes[] = {{0x00, 0x3F}, {0xC0, 0x3F}, {0xBF, 0x00}, {0x7F, 0x00}, {0x95, 0x2A}};
      // The meter byte is the port inverted and cut to six bits: 0x95 inverted is 0x6A, and AND
      // 0x3F leaves 0x2A. 0xBF and 0x7F each pull one of the two top bits low, which must give no
      // pulse.
      for (const auto& b : bytes) {
        m.write(0x9800, b.port);
        EXPECT_EQ(m.meter_store.meter_byte, b.meters) << "port A " << int(b.port);
      }
    }
  }
}

TEST_F(Mpu3Test, InterruptSources) {
  // A program that waits in a loop with interrupts allowed; the handler loops elsewhere.
  std::vector<uint8_t> image(kRomSize);
  // Image offset 0x4000 is address 0xC000. The eight vector bytes are, in order, IRQ, SWI, NMI and
  // reset, so an interrupt goes to 0xC010 and the start to 0xC000. Main program and handler both
  // end in a branch to itself, so the pc alone tells which of the two the processor is in.
  const uint8_t main_code[] = {0x0E, 0x20, 0xFE};  // CLI; BRA *
  std::copy(std::begin(main_code), std::end(main_code), image.begin() + 0x4000);
  image[0x4010] = 0x20;  // the handler: BRA *
  image[0x4011] = 0xFE;
  const uint8_t vectors[] = {0xC0, 0x10, 0, 0, 0, 0, 0xC0, 0x00};
  std::copy(std::begin(vectors), std::end(vectors), image.end() - 8);
  write_bytes(dir / "wait.bin", image);

  struct Case {
    const char* name;
    std::function<void(MPU3&)> set;
    bool taken;
    bool sampled_in_single_step = false;
  };
  // In a PIA control register bit 7 is the flag of the first line and bit 0 its enable, so 0x81
  // interrupts and 0x80 does not. Bit 6 is the flag of the second line and bit 3 its enable, and
  // they count while bit 5 is 0 and the line is an input: 0x48 meets that, 0x78 has bit 5 set. The
  // cases also fix which PIA sides are wired to the processor's IRQ.
  const Case cases[] = {
      {"PTM composite flag", [](MPU3& m) { m.ptm.status = 0x80; }, true, true},
      {"PIA 1 CA1 flag, enabled", [](MPU3& m) { m.pia[1].cra = 0x81; }, true},
      {"PIA 1 CA1 flag, not enabled", [](MPU3& m) { m.pia[1].cra = 0x80; }, false},
      {"PIA 1 side B", [](MPU3& m) { m.pia[1].crb = 0x81; }, false},
      {"PIA 0 CB1 flag, enabled", [](MPU3& m) { m.pia[0].crb = 0x81; }, true},
      {"PIA 0 side A", [](MPU3& m) { m.pia[0].cra = 0x81; }, false},
      {"PIA 3 CA1 flag, enabled", [](MPU3& m) { m.pia[3].cra = 0x81; }, true},
      {"PIA 3 CA2 input flag, enabled", [](MPU3& m) { m.pia[3].cra = 0x48; }, true},
      {"PIA 3 CA2 as output", [](MPU3& m) { m.pia[3].cra = 0x78; }, false},
      {"PIA 2 side A", [](MPU3& m) { m.pia[2].cra = 0x81; }, false},
  };
  for (const Case& c : cases) {
    for (bool single_step : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (single_step ? ", single step" : ""));
      Rig rig(inline_ui);
      auto t = inline_board(rig, {"wait.bin"});
      // Three steps take the CLI and two branches, so interrupts are allowed by the time the flag
      // is planted. One further execute() must then be enough to take it. In single step the PTM
      // flag is still sampled, while the PIA flags have no effect.
      run(*t, 3);
      ASSERT_EQ(t->board.pc, 0xC001);
      c.set(t->board);
      if (single_step) t->run_state = run_states::kSingleStep;
      t->board.execute();
      const bool taken = c.taken && (!single_step || c.sampled_in_single_step);
      EXPECT_EQ(t->board.pc, taken ? 0xC010 : 0xC001);
      EXPECT_EQ((t->board.cc & mc6800::kI) != 0, taken);
    }
  }
}

TEST_F(Mpu3Test, DebuggerOperations) {
  Rig rig(inline_ui);
  auto t = inline_board(rig);
  EXPECT_EQ(t->system_type, kSystemMPU3);
  EXPECT_EQ(rig.debugger.role, 1);
  EXPECT_EQ(t->GetPC(), 0xC000);
  std::string text;
  EXPECT_EQ(t->Disassemble(0xC000, text), 3);
  EXPECT_NE(text.find("LDS"), std::string::npos) << text;

  EXPECT_EQ(t->ReadMemory(0xC000), rom[0x4000]);
  EXPECT_EQ(t->ReadMemory(0x4000), rom[0x4000]) << "the same bytes the CPU sees there";

  // The debugger's view is the image: RAM below 0x800, the upper half above; a write lands
  // at its own address, whatever the CPU would see there.
  {
    Rig blank_rig(inline_ui);
    TMPU3 blank(blank_rig.host, "g.gam", dir.path().string(), {}, false);
    auto& image = blank.board.memory;
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    struct Case {
      uint32_t address;
      int32_t read;  // image index, or -1
    };
    // The image was filled with a pattern by hand, so the byte read tells where it came from. From
    // 0x0800 to 0x7FFF the debugger reads 0x8000 higher, as 0x4000 gives the byte at 0xC000;
    // elsewhere the address is the index. Past 0xFFFF it gives -1, which no byte can be mistaken
    // for.
    for (Case c : {Case{0x0000, 0x0000}, Case{0x07FF, 0x07FF}, Case{0x0800, 0x8800},
                   Case{0x4000, 0xC000}, Case{0x8123, 0x8123}, Case{0x9801, 0x9801},
                   Case{0xFFFF, 0xFFFF}, Case{0x10000, -1}, Case{0xFFFFFFFF, -1}})
      EXPECT_EQ(blank.ReadMemory(c.address), c.read < 0 ? -1 : image[static_cast<size_t>(c.read)])
          << std::hex << c.address;
    const auto before = image;
    blank.WriteMemory(0x10000, 0x55);
    blank.WriteMemory(0xFFFFFFFF, 0x55);
    EXPECT_EQ(image, before) << "writes beyond 0xFFFF are ignored";
    // Writing does not follow the same map as reading: 0x1000 is changed in place, while
    // ReadMemory(0x1000) goes on giving the byte at 0x9000.
    for (uint32_t a : {0x0123u, 0x0800u, 0x1000u, 0x8123u, 0xFFFFu}) {
      blank.WriteMemory(a, 0xE5);
      EXPECT_EQ(image[a], 0xE5) << std::hex << a;
    }
    EXPECT_EQ(image[0x9000], before[0x9000])
        << "0x1000 is stored at 0x1000, not where the CPU reads";
  }

  // The device registers read back as stored bytes, with no device access.
  t->board.pia[1].cra = 0x80;
  EXPECT_GE(t->ReadMemory(0x9801), 0);
  EXPECT_EQ(t->board.pia[1].cra, 0x80);

  for (size_t i = 0; i < 1024; ++i) t->board.memory[i] = 0xAA;
  t->ClearNvram();
  EXPECT_TRUE(std::all_of(t->board.memory.begin(), t->board.memory.begin() + 256,
                          [](uint8_t b) { return b == 0; }));
  EXPECT_TRUE(std::all_of(t->board.memory.begin() + 256, t->board.memory.begin() + 1024,
                          [](uint8_t b) { return b == 0xAA; }));

  // The listing shows the disassembly alone, newest last.
  run(*t, 10);
  t->ShowTrace();
  ASSERT_EQ(rig.debugger.code_lines.size(), 4000u);
  std::string last;
  t->Disassemble(t->trace_ring[static_cast<size_t>(t->trace_index)].address(), last);
  EXPECT_EQ(rig.debugger.code_lines.back(), last);
}

TEST_F(Mpu3Test, BreakpointStopsWithStateTwoThenParksWithTen) {
  Rig rig(inline_ui);
  auto t = inline_board(rig);
  t->break_address = kFrame;
  for (int i = 0; i < 20000 && t->run_state.load() == run_states::kRun; ++i) t->board.execute();
  ASSERT_EQ(t->run_state.load(), run_states::kReadWatchHit);
  EXPECT_EQ(t->GetPC(), kFrame);
  // Stopping takes two calls: the one that reaches the address sets kReadWatchHit, the next tells
  // the debugger and parks. After that execute() acknowledges without running an instruction, so
  // the cycle total stands still.
  t->board.execute();
  EXPECT_EQ(t->run_state.load(), run_states::kStopped);
  EXPECT_EQ(rig.debugger.count("ShowStopped"), 1);
  const uint32_t cycles = t->cycle_total;
  run(*t, 100);
  EXPECT_EQ(t->cycle_total.load(), cycles) << "parked";
  EXPECT_EQ(t->state_ack.load(), 1);

  // The breakpoint is cleared first, as the pc still stands on it. A single step runs one
  // instruction and parks again by itself; kResume is a passing state that one call turns into
  // kRun, telling the debugger on the way.
  t->break_address = -1;
  t->run_state = run_states::kSingleStep;
  t->board.execute();
  EXPECT_NE(t->GetPC(), kFrame);
  EXPECT_EQ(t->run_state.load(), run_states::kStopped);
  t->run_state = run_states::kResume;
  t->board.execute();
  EXPECT_EQ(t->run_state.load(), run_states::kRun);
  EXPECT_EQ(rig.debugger.count("RunClick"), 1);
}

TEST_F(Mpu3Test, IoMonitorSeesTheOutputLatches) {
  Rig rig(inline_ui);
  auto t = inline_board(rig);
  // What the table reads between the program's steps, as a window refreshing then would see it.
  std::vector<std::string> monitor;
  for (int i = 0; i < 20000; ++i) {
    t->board.execute();
    // The readings are taken after each step, as a latch may hold its value for just a few
    // instructions. Among the values sought, 129 is 0x81, bits 0 and 7 of column 7, or lamps 56
    // and 63; 256 is 0x100, the bit of triac 8.
    for (std::string& r : io_readings(*t)) monitor.push_back(std::move(r));
  }
  auto seen = [&](const std::string& call) {
    return std::count(monitor.begin(), monitor.end(), call);
  };
  EXPECT_GT(seen("Strobe 7"), 0);
  EXPECT_GT(seen("LampDrives 129"), 0) << "column 7's lamp byte";
  EXPECT_GT(seen("ReelRow1 2 0 0"), 0);
  EXPECT_GT(seen("Triacs 256"), 0);
  EXPECT_EQ(std::count_if(monitor.begin(), monitor.end(),
                          [](const std::string& c) { return c.rfind("Meters", 0) == 0; }),
            0)
      << "the meters are shown only when they are wired to the display port";
  settings.board_options.display_port = 1;
  EXPECT_EQ(io_readings(*t)[1], "Meters " + std::to_string(t->board.pia[1].ora));
}

// An executor that counts what the board hands over and waits for.
class CountingExecutor final : public UiExecutor {
 public:
  // run_sync makes its caller wait for the result, so it is counted; post does not and is left
  // out. Both run the function at once on the calling thread, which suits a board that the test
  // steps itself.
  int waits = 0;
  void run_sync(FunctionRef<void()> fn) override {
    ++waits;
    fn();
  }
  void post(std::function<void()> fn) override { fn(); }
  bool is_main_thread() const override { return true; }
  void process_events() override {}
  int add_frame_pull(std::function<void()>) override { return 0; }
  void remove_frame_pull(int) override {}
};

TEST_F(Mpu3Test, AnOpenIoMonitorCostsTheBoardNoWait) {
  // The fixture drives every row the monitor shows, the meters and their sense input; with the
  // monitor open or closed the run waits for nothing.
  settings.board_options.display_port = 1;
  auto waits_with_monitor = [&](uint8_t open) {
    settings.run_flags.io_monitor_open = open;
    CountingExecutor ui;
    Rig rig(ui);
    auto t = inline_board(rig);
    run(*t, 20000);
    settings.run_flags.io_monitor_open = 0;
    return ui.waits;
  };
  EXPECT_EQ(waits_with_monitor(0), 0);
  EXPECT_EQ(waits_with_monitor(1), 0);
}

TEST_F(Mpu3Test, ThreadedRunParksForAnEmptySnapshotAndKeepsItsNvram) {
  configure_fixture_settings();
  settings.machine_options.Delay = 20000;
  QueueExecutor ui;
  Rig rig(ui);
  {
    TMPU3 t(rig.host, "game.gam", dir.path().string(), {"fixture.bin"});
    // Thirty positions of four half-steps are 120 half-steps, or about 60 writes, which clears the
    // 48 that expect_fixture_effects asks for. The queue is worked while waiting; otherwise the
    // reel fake would not be told of the board's progress.
    EXPECT_TRUE(pump_until(
        ui, [&] { return rig.reel0.positions.size() >= 30 && settings.cash_totals.TotalIn > 0; },
        60s))
        << "reel positions " << rig.reel0.positions.size() << ", TotalIn "
        << settings.cash_totals.TotalIn.load();
    SnapshotWriter out;
    // SaveState runs while the board thread is parked, so the state cannot change under it. kRun
    // is the state the board goes back to, and the limit keeps a board that does not park from
    // hanging the test.
    EXPECT_TRUE(t.WithBoardParked([&] { t.SaveState(out); }, run_states::kRun,
                                  testing_support::kParkLimit));
    EXPECT_EQ(out.size(), 0u) << "the board keeps no snapshot state";
    // The program's counts agree with the devices at the top of the scan loop, so the running
    // board is stopped there and not at a random point. Shutdown then ends the thread before the
    // test reads its memory and counters.
    t.break_address = kFrame;
    EXPECT_TRUE(pump_until(
        ui, [&] { return t.run_state.load() == run_states::kStopped; }, 30s))
        << "run state " << t.run_state.load();
    ASSERT_TRUE(t.Shutdown());
    EXPECT_EQ(t.failure(), "");
    expect_fixture_effects(rig, t);
    EXPECT_EQ(rig.debugger.count("Detach"), 1);
  }
  const auto ram = read_bytes(dir / "game.ram");
  ASSERT_EQ(ram.size(), 1024u);
  EXPECT_EQ(ram[0] << 8 | ram[1], 1);

  Rig second(ui);
  TMPU3 t(second.host, "game.gam", dir.path().string(), {"fixture.bin"});
  EXPECT_TRUE(pump_until(
      ui, [&] { return second.reel0.positions.size() >= 5; }, 60s))
      << "reel positions " << second.reel0.positions.size();
  ASSERT_TRUE(t.Shutdown());
  EXPECT_EQ(word_at(t, kBoots), 2);
}

}  // namespace
