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
#include "boards/mpu5/tmpu5.h"
#include "cpu/m68340/crc16.h"
#include "layout_fakes.h"
#include "machine/display_refresh.h"
#include "machine/layout_tables.h"
#include "machine/settings.h"
#include "model/board_start.h"
#include "model/game_file.h"
#include "model/main_model.h"
#include "platform/sound/sound_device.h"
#include "platform/ui_executor.h"
#include "sound/sample.h"
#include "sound_fakes.h"
#include "test_support.h"

using namespace std::chrono_literals;
namespace f = layout_fakes;
namespace fs = std::filesystem;
using testing_support::io_readings;
using testing_support::pump_until;
using testing_support::read_bytes;
using testing_support::RecordingDebugger;
using testing_support::RecordingLog;
using testing_support::TempDir;
using testing_support::write_bytes;

namespace {

using Bytes = std::vector<uint8_t>;

// Where the fixture program (tests/boards/fixtures/mpu5_fixture.s) maps things.
constexpr uint32_t kIo = 0x800000, kRam = 0x900000, kWindow = 0xFFFFF000;
// These are RAM addresses where the fixture program leaves its results. Boots, IRQ count and
// meter-on count are big-endian words read with word_at, the switch and status entries are single
// bytes, and the three replies are raw byte runs copied off the serial link.
constexpr uint32_t kBoots = kRam, kSwitches = kRam + 0x10, kCoinByte = kRam + 0x11,
                   kIrqCount = kRam + 0x12, kMeterOn = kRam + 0x16, kInputPort = kRam + 0x18,
                   kDspStatus = kRam + 0x19, kDspVoices = kRam + 0x1A, kKeyByte = kRam + 0x1B,
                   kLoadReply = kRam + 0x20, kStatusReply = kRam + 0x30,
                   kDisplayReply = kRam + 0x40;
constexpr uint32_t kMain = 0x544;  // the fixture's main loop
// The module window is where the processor's own serial registers appear once write_mbar has
// placed it at kWindow. Link drives them with data_read8 and data_write8, not through a chip
// select. A write to kTba transmits a byte and a read of it takes a received one.
constexpr uint32_t kSra = kWindow + 0x711, kCra = kWindow + 0x712, kTba = kWindow + 0x713;

// Reads through the debugger's ReadMemory, so collecting results triggers no device side effects.
// That call gives -1 where no chip select answers, which shows up here as 0xFF.
Bytes bytes_at(TMPU5& t, uint32_t a, int n) {
  Bytes b;
  for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(t.ReadMemory(a + i)));
  return b;
}

// The processor is big-endian, so the byte at the lower address is the high half: 0x01 then 0x02
// reads as 0x0102.
uint16_t word_at(TMPU5& t, uint32_t a) {
  return static_cast<uint16_t>(t.ReadMemory(a) << 8 | t.ReadMemory(a + 1));
}

// A reply's CRC covers 0x9B 0xD9, the address and the payload, so a CRC-16 over all of that
// and the two CRC bytes comes out 0.
bool reply_crc_ok(const Bytes& reply) {
  // A reply has at least a start byte, an address and two CRC bytes. The check also keeps begin()
  // + 1 below from running past the end of an empty reply.
  if (reply.size() < 4) return false;
  Bytes covered{0x9B, 0xD9};
  // The leading 0x7F is skipped because the two seed bytes take its place in the sum. The CRC
  // bytes at the tail are included, which is what brings a good reply to 0.
  covered.insert(covered.end(), reply.begin() + 1, reply.end());
  return crc16_a001(0, covered.data(), covered.size()) == 0;
}

// A frame with the CRC the game appends.
Bytes frame(Bytes b) {
  // Unlike a reply's CRC, this one covers the leading 0x7F itself. The low byte goes out first,
  // the order in which this reflected CRC cancels to 0 when run over the message and its own CRC.
  const uint16_t crc = crc16_a001(0, b.data(), b.size());
  b.push_back(static_cast<uint8_t>(crc));
  b.push_back(static_cast<uint8_t>(crc >> 8));
  return b;
}

// A layout bound to what the fixture drives, and the main-window side of a board.
struct Rig {
  // The host is filled with pointers to this object's own members, so a Rig must stay where it was
  // built and outlive each board using it. The tests declare it before the board for that reason.
  explicit Rig(UiExecutor& ui) {
    host.ui = &ui;
    host.debugger_main = &debugger;
    host.layout = &layout;
    host.main = &bridge;
    host.log = &log;
    // Lamps 0, 8 and 23 get a recording lamp each. The fixture lights 0 and 23 but not 8, so the
    // middle one shows that an unlit lamp receives no update.
    for (int i = 0; i < 3; ++i) {
      ComponentLinks c;
      c.lamp = &lamps[i];
      layout.AddLampMapEntry(kLamps[i], c, kLampKindLamp2, 0, 1, 0);
    }
    for (int i = 0; i < 2; ++i) {
      layout.ReelSlots[static_cast<size_t>(i)].reel = &reels[i];
      layout.ReelKinds[static_cast<size_t>(i)] = kReelKindReel;
    }
    // Slot 5 is the first reel of the second reel unit. Making it a fancy reel lets the link test
    // see the different lamp bit scaling beside the plain reels in slots 0 and 1.
    layout.ReelSlots[5].reel = &reels[2];
    layout.ReelKinds[5] = kReelKindFancy;
    for (int i = 0; i < 2; ++i) layout.DigitSlots[static_cast<size_t>(i)].digit = &digits[i];
    for (int i = 0; i < 3; ++i) layout.AlphaDisplays[static_cast<size_t>(i)] = &alpha[i];
  }
  static constexpr int kLamps[3] = {0, 8, 23};

  RecordingDebugger debugger;
  RecordingLog log;
  LayoutTables layout;
  f::Bridge bridge;
  f::Lamp lamps[3];
  f::Reel reels[3];
  f::Digit digits[2];
  f::Alpha alpha[3];
  BoardHost host;
};

// A sample engine on the null device, installed for one test.
struct Engine {
  // The raw device pointer is taken before the backend is moved into the engine, because the
  // unique_ptr is empty afterwards. The engine owns the device, so the pointer is good only as
  // long as this object.
  explicit Engine(UiExecutor& ui) : engine(ui) {
    auto backend = std::make_unique<NullSoundBackend>(64000);
    device = backend.get();
    ok = engine.init_sound(std::move(backend), 64000);
    SampleEngine = &engine;
  }
  // The destructor body runs before the members are destroyed, so the global stops pointing at the
  // engine while it still exists. The loaded flag is process-wide too, and leaving it set would
  // carry over into the next test.
  ~Engine() {
    SampleEngine = nullptr;
    settings.run_flags.sound_rom_loaded = 0;
  }
  Sample engine;
  NullSoundBackend* device = nullptr;
  bool ok = false;
};

// Settings and input arrays are globals shared by the whole test program, so they are cleared on
// both sides of each test. The temporary folder holds the ROM, NV-RAM and rom.hex files, and
// printed gathers what an inline board writes to its console.
class Mpu5Test : public ::testing::Test {
 protected:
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
  // Gives false when the fixture image is not available. Tests reach it through REQUIRE_FIXTURE,
  // which turns that into a skip and not a failure.
  bool copy_fixture() {
    return testing_support::copy_built_fixture("TAVO_MPU5_FIXTURE_DIR", {"mpu5_fixture.p1"},
                                               dir.path());
  }
  // A board that the test steps itself, after what the thread does before its loop.
  std::unique_ptr<TMPU5> inline_board(Rig& rig,
                                      std::vector<std::string> roms = {"mpu5_fixture.p1"}) {
    // The final false keeps the board from starting its own thread, so it advances only when the
    // test calls execute().
    auto b =
        std::make_unique<TMPU5>(rig.host, "game.gam", dir.path().string(), std::move(roms), false);
    // The console hook is installed before loading and resetting so that messages from those steps
    // are caught as well. It captures this fixture object, so the board must not outlive the test.
    b->board.output.console = [this](std::string_view s) { printed += s; };
    // The ROM has to be in place before the reset, since a 68000-family processor takes its
    // starting stack pointer and program counter from the first eight bytes of memory.
    b->LoadRoms();
    b->ResetBoard();
    SetupReels(rig.host, b->board.reel_store, TMPU5::kReelSlots);
    return b;
  }
  // A board whose ROM holds `bra.s *` at 0x400, with the fixture's chip selects and module
  // window, for tests that drive its bus and link directly.
  std::unique_ptr<TMPU5> bare_board(Rig& rig) {
    Bytes rom(0x2000, 0);
    // These are the two reset vectors: stack pointer 0x00910000, just past the 64 KB of RAM at
    // 0x900000, and program counter 0x00000400.
    const Bytes head{0x00, 0x91, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00};
    std::copy(head.begin(), head.end(), rom.begin());
    // 0x60FE is a short branch with displacement -2, counted from the address after the opcode, so
    // it jumps to itself. The processor then idles and only the test's accesses change the board.
    rom[0x400] = 0x60;
    rom[0x401] = 0xFE;
    write_bytes(dir / "loop.bin", rom);
    auto b = inline_board(rig, {"loop.bin"});
    map_like_the_fixture(b->board);
    return b;
  }
  // Each pair is a mask and a base register. The low bit of a base, like that of the module base,
  // marks it valid, hence the + 1. The masks give 256 bytes of I/O on CS1, 64 KB of RAM on CS2 and
  // 8 MB of ROM at address 0 on CS0.
  static void map_like_the_fixture(MPU5& m) {
    m.write_mbar(kWindow + 1);
    for (auto [reg, v] : {std::pair{0x48u, 0xF0u},
                          {0x4Cu, kIo + 1},
                          {0x50u, 0xFFF0u},
                          {0x54u, kRam + 1},
                          {0x40u, 0x7FFFF0u},
                          {0x44u, 1u}})
      m.data_write32(kWindow + reg, v);
  }
  // One step is one execute() call, the unit in which tick lengths and link timings are measured
  // in these tests.
  static void run(TMPU5& b, int steps) {
    for (int i = 0; i < steps; ++i) b.board.execute();
  }

  TempDir dir;
  InlineExecutor inline_ui;
  std::string printed;
};

// This is a macro because GTEST_SKIP returns from the function it is written in. Inside a helper
// it would leave only the helper, and the test would run on without its ROM.
#define REQUIRE_FIXTURE() \
  if (!copy_fixture()) GTEST_SKIP() << "the m68k assembler did not build the fixture"

// Each value comes back in expect_fixture_effects: every meter pulse adds 5 to the total, the key
// byte reads 5, 0x40 is DIP switch 7, and the nibble 5 becomes the upper half of the switch byte
// 0x51. Call it before the program runs, because the program samples these inputs.
void configure_fixture_settings() {
  settings.coin_values.InMeter[0] = 5;
  settings.key_settings.stake_key = 5;
  settings.dip_switches[0] = 0x40;
  InputMatrix[0] = 0x05;
}

// What the fixture must have done after `steps` board steps, however it was run.
void expect_fixture_effects(Rig& rig, TMPU5& t) {
  // Both the processor's view through ReadMemory and the board's own stores are checked, together
  // with what reached the layout fakes. A failure therefore shows whether the program, the device
  // or the display path went wrong.
  const MPU5& m = t.board;
  EXPECT_EQ(word_at(t, kBoots), 1) << "first run: the NV-RAM counter starts from 0";
  EXPECT_EQ(t.ReadMemory(kKeyByte), 5) << "the stake key code in the first key byte";
  EXPECT_EQ(t.ReadMemory(kSwitches), 0x51) << "column 1's switches and the idle hopper optic";
  EXPECT_EQ(t.ReadMemory(kCoinByte), 0xFF);
  // Bit 4 follows the meter, whose state at the moment of sampling can vary, so it is masked out.
  // Bit 5 must be clear, which happens when outputs 0 to 3 are all high.
  EXPECT_EQ(t.ReadMemory(kInputPort) & 0xEF, 0x07) << "DIP bank 1 switch 7 through column 2";

  EXPECT_EQ(rig.alpha[0].text(), "MPU5 FIXTURE    ") << "display 0 on the DUART";
  EXPECT_EQ(rig.alpha[0].intensity, 20);
  EXPECT_EQ(rig.alpha[1].text(), "SERIAL DISPLAY 1") << "display 1 over the link";
  const Bytes display_reply = bytes_at(t, kDisplayReply, 5);
  // The first three bytes are fixed: start, address and a payload count of zero. The CRC bytes
  // that follow are tested by their remainder, so no CRC constant is needed here.
  EXPECT_EQ(Bytes(display_reply.begin(), display_reply.begin() + 3), (Bytes{0x7F, 0x00, 0x00}));
  EXPECT_TRUE(reply_crc_ok(display_reply));

  const Bytes load_reply = bytes_at(t, kLoadReply, 5);
  EXPECT_EQ(Bytes(load_reply.begin(), load_reply.begin() + 3), (Bytes{0x7F, 0x10, 0x00}));
  EXPECT_TRUE(reply_crc_ok(load_reply));
  const Bytes status_reply = bytes_at(t, kStatusReply, 7);
  // Two payload bytes follow the count 0x02: 0xFF for an idle channel and the number of half steps
  // made. With the CRC that makes seven bytes.
  EXPECT_EQ(Bytes(status_reply.begin(), status_reply.begin() + 5),
            (Bytes{0x7F, 0x10, 0x02, 0xFF, 24}))
      << "idle after 24 half steps";
  EXPECT_TRUE(reply_crc_ok(status_reply));
  // The unit's phases walk the board's reel from 2: one -3 step to fall in, then 23 of -1.
  EXPECT_EQ(m.reel_store.position[0], 72);
  // This stops the test when nothing was recorded, because calling back() on an empty vector is
  // undefined. The next check ties the last position the layout saw to the one held by the board.
  ASSERT_FALSE(rig.reels[0].positions.empty());
  EXPECT_EQ(rig.reels[0].positions.back(), m.reel_store.display_position[0]);

  // The hold value counts down after a lamp is strobed, so its exact size depends on where in the
  // cycle the run stopped. Any value from 1 to kLampHold means the lamp still counts as lit.
  for (int lamp : {0, 7, 16, 23, 56}) {
    EXPECT_GE(m.lamp_store.hold[static_cast<size_t>(lamp)], 1) << "lamp " << lamp;
    EXPECT_LE(m.lamp_store.hold[static_cast<size_t>(lamp)], MPU5::kLampHold) << "lamp " << lamp;
  }
  EXPECT_EQ(m.lamp_store.hold[8], 0);
  EXPECT_EQ(rig.lamps[0].state, 1);
  EXPECT_EQ(rig.lamps[2].state, 1);
  EXPECT_TRUE(rig.lamps[1].sets.empty());
  EXPECT_EQ(m.leds.pattern[0], 0x6D);
  EXPECT_EQ(m.leds.pattern[1], 0x06);
  EXPECT_EQ(rig.digits[0].value, 0x6D);
  EXPECT_EQ(rig.digits[1].value, 0x06);

  EXPECT_EQ(t.ReadMemory(kDspStatus), 3) << "the DSP took the command";
  EXPECT_EQ(t.ReadMemory(kDspVoices), 0x01) << "voice 1 playing";
  EXPECT_EQ(rig.bridge.status, std::vector<int>{0x20}) << "status lamp green once";

  // A pulse counts when its timer runs out, while the meter is still on.
  const int pulses = word_at(t, kMeterOn);
  const int counted = pulses - (m.meter_store.pulse_timer > 0 ? 1 : 0);
  EXPECT_GE(counted, 1);
  EXPECT_EQ(settings.cash_totals.TotalIn, counted * 5);

  // The DUART counter interrupts every 0x1000 cycles once the program unmasks them.
  const int irqs = word_at(t, kIrqCount);
  EXPECT_GT(irqs, 10);
  EXPECT_LE(irqs, static_cast<int>(t.cycle_total.load() / 0x1000) + 1);
}

// Runs the fixture on the test's own thread, which makes the number of steps exact and lets the
// console text be searched. The sound engine is declared before the board, so it is still
// installed while the board is destroyed.
TEST_F(Mpu5Test, FixtureInline) {
  REQUIRE_FIXTURE();
  configure_fixture_settings();
  Rig rig(inline_ui);
  Engine sound(inline_ui);
  ASSERT_TRUE(sound.ok);
  auto t = inline_board(rig);
  run(*t, 150000);
  // Any of these texts would mean a bad memory access or a reply overwritten before the program
  // read it. Checking them first helps tell a bus problem from a wrong result further down.
  EXPECT_EQ(printed.find("Address exception"), std::string::npos) << printed.substr(0, 400);
  EXPECT_EQ(printed.find("Illegal access"), std::string::npos);
  EXPECT_EQ(printed.find("Oops"), std::string::npos) << "every reply read before the next";
  // 127 is 0x7F, the byte that opens every message on the serial link, so this line proves the
  // program really transmitted.
  EXPECT_NE(printed.find("Char transmitted 127\n"), std::string::npos);
  expect_fixture_effects(rig, *t);
  EXPECT_EQ(sound.engine.voices_playing(), 0x01);
  // The voice is still playing before the null device is advanced and has ended afterwards. The
  // sample's end therefore comes from the sound device and not from the number of processor steps.
  sound.device->advance(64000);
  EXPECT_EQ(sound.engine.voices_playing(), 0) << "the short sample ended";

  // The link's traffic is logged by address, the board's under "Misc".
  bool reel_traffic = false;
  // Category 0x10 is the address of the first reel unit, and rfind with start position 0 matches
  // only text that begins with the arrow.
  for (const auto& [category, text] : rig.log.lines)
    reel_traffic = reel_traffic || (category == 0x10 && text.rfind("->", 0) == 0);
  EXPECT_TRUE(reel_traffic);

  // The test switch is bit 3 of the coin byte, active high, reported inverted.
  t->input_registers()->SetTestSwitch(true);
  run(*t, 2000);
  EXPECT_EQ(t->ReadMemory(kCoinByte), 0xF7);
  t->input_registers()->SetTestSwitch(false);
  run(*t, 2000);
  EXPECT_EQ(t->ReadMemory(kCoinByte), 0xFF);
}

TEST_F(Mpu5Test, FixtureThreadedAndNvramSurvivesIntoTheNextRun) {
  REQUIRE_FIXTURE();
  configure_fixture_settings();
  settings.machine_options.Delay = 20000;
  // The board runs on its own thread here and its user interface work is queued. pump_until runs
  // that work on the test thread, so the fakes are touched from one thread only.
  QueueExecutor ui;
  Rig rig(ui);
  {
    // The inner block destroys the first board before its files are read and before a second board
    // opens the same folder.
    TMPU5 t(rig.host, "game.gam", dir.path().string(), {"mpu5_fixture.p1"});
    // Until the reel unit's program has ended: the reel at 72, shown as 96 - 72.
    EXPECT_TRUE(pump_until(
        ui,
        [&] {
          const auto& shown = rig.reels[0].positions;
          return rig.bridge.meter_updates >= 1 && !shown.empty() && shown.back() == 24;
        },
        60s))
        << "meter updates " << rig.bridge.meter_updates << ", reel 0 at "
        << (rig.reels[0].positions.empty() ? -1 : rig.reels[0].positions.back());
    // The breakpoint is set while the thread is running. It is checked before the instruction
    // executes, so the program counter remains at the main loop's first instruction.
    t.break_address = kMain;
    EXPECT_TRUE(pump_until(
        ui, [&] { return rig.debugger.count("ShowStopped") > 0; }, 30s))
        << "no stop shown; run state " << t.run_state.load();
    // The thread must have ended before the processor and memory are read from this side, so a
    // failed shutdown ends the test here.
    ASSERT_TRUE(t.Shutdown());
    EXPECT_EQ(t.GetPC(), static_cast<int32_t>(kMain));
    EXPECT_EQ(t.failure(), "");
    EXPECT_EQ(rig.alpha[1].text(), "SERIAL DISPLAY 1");
    EXPECT_EQ(rig.debugger.count("Attach"), 1);
    EXPECT_EQ(rig.debugger.count("Detach"), 1);
  }
  const auto ram = read_bytes(dir / "game.ram");
  // The size is asserted before indexing. The first two bytes are the boot counter, high byte
  // first, and must read 1 after a single run.
  ASSERT_EQ(ram.size(), MPU5::kRamSize);
  EXPECT_EQ(ram[0] << 8 | ram[1], 1);
  // A lone ROM file is loaded linearly, so the image written to rom.hex is byte for byte the same
  // as the file.
  EXPECT_EQ(read_bytes(dir / "rom.hex"), read_bytes(dir / "mpu5_fixture.p1"))
      << "the image, written into the game folder";

  // A new Rig starts with no recorded reel positions, so seeing 24 again must come from this
  // second run.
  Rig second(ui);
  TMPU5 t(second.host, "game.gam", dir.path().string(), {"mpu5_fixture.p1"});
  EXPECT_TRUE(pump_until(
      ui,
      [&] {
        const auto& shown = second.reels[0].positions;
        return !shown.empty() && shown.back() == 24;
      },
      60s))
      << "reel 0 at "
      << (second.reels[0].positions.empty() ? -1 : second.reels[0].positions.back());
  // The board still exists when game.ram is read below, so the counter value 2 must already be on
  // disk once Shutdown has returned.
  ASSERT_TRUE(t.Shutdown());
  EXPECT_EQ(word_at(t, kBoots), 2);
  EXPECT_EQ(read_bytes(dir / "game.ram")[1], 2);
}

TEST_F(Mpu5Test, BreakpointSingleStepAndTrace) {
  REQUIRE_FIXTURE();
  Rig rig(inline_ui);
  auto t = inline_board(rig);
  std::string text;
  t->Disassemble(kMain, text);
  EXPECT_NE(text.find("moveq"), std::string::npos) << "main's first instruction: " << text;
  // Gets the program past its start-up code and into the main loop before the breakpoint is set.
  run(*t, 20000);
  t->break_address = static_cast<int32_t>(kMain);
  // The loop is bounded so that a breakpoint that never hits fails the test and does not hang it.
  for (int i = 0; i < 2000 && t->run_state.load() == run_states::kRun; ++i) t->board.execute();
  ASSERT_EQ(t->run_state.load(), run_states::kStop);
  EXPECT_EQ(t->GetPC(), static_cast<int32_t>(kMain)) << "stopped before running it";
  // Stopping takes two calls. Reaching the breakpoint sets kStop with the instruction not yet run,
  // and the next execute() parks the processor as kStopped and tells the debugger once.
  t->board.execute();
  EXPECT_EQ(t->run_state.load(), run_states::kStopped);
  EXPECT_EQ(rig.debugger.count("ShowStopped"), 1);

  t->ShowTrace();
  // More than 20,000 steps have run by now, far more than the 4000 lines the trace shows.
  ASSERT_EQ(rig.debugger.code_lines.size(), 4000u);

  const int32_t pc = t->GetPC();
  // In this state one execute() call runs a single instruction and parks the processor again, so a
  // changed program counter and kStopped must appear together.
  t->run_state = run_states::kSingleStep;
  t->board.execute();
  EXPECT_NE(t->GetPC(), pc);
  EXPECT_EQ(t->run_state.load(), run_states::kStopped);

  // The register page reads the processor in place and writes only while parked.
  const RegisterTable regs = t->DebugRegisters();
  ASSERT_FALSE(regs.empty());
  EXPECT_EQ(regs.front().read(), t->board.PC);
}

TEST_F(Mpu5Test, RomFilesLoadLinearOrInterleavedInPairs) {
  // The first file counts up and the second counts down, so a byte in the image identifies both
  // its file and its offset. After interleaving, the image begins 0x00, 0xFF, 0x01, 0xFE.
  Bytes a(0x100), b(0x100), c(0x10, 0xCC);
  for (int i = 0; i < 0x100; ++i) {
    a[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    b[static_cast<size_t>(i)] = static_cast<uint8_t>(0xFF - i);
  }
  write_bytes(dir / "a.bin", a);
  write_bytes(dir / "b.bin", b);
  write_bytes(dir / "c.bin", c);
  // Nine files of 16 bytes, file n filled with 0x10 + n: the pairs start at 0, 0x100000,
  // 0x200000 and 0x300000, and the ninth goes on every second byte after the eighth.
  std::vector<std::string> nine;
  std::vector<std::pair<uint32_t, int>> nine_bytes;
  // Even starts take one half of a pair and odd starts the other. The eighth file fills every
  // second byte from 0x300001 to 0x30001F, so the ninth continues at 0x300021.
  const uint32_t nine_starts[9] = {0x000000, 0x000001, 0x100000, 0x100001, 0x200000,
                                   0x200001, 0x300000, 0x300001, 0x300021};
  for (int n = 0; n < 9; ++n) {
    const std::string name = "f" + std::to_string(n) + ".bin";
    write_bytes(dir / name, Bytes(16, static_cast<uint8_t>(0x10 + n)));
    nine.push_back(name);
    // Sixteen bytes placed on every second address end 15 x 2 = 30 past the start, so these are
    // the first and last byte of each file.
    for (uint32_t at : {nine_starts[n], nine_starts[n] + 30}) nine_bytes.emplace_back(at, 0x10 + n);
  }
  struct Case {
    const char* name;
    std::vector<std::string> roms;
    uint32_t image_size;
    std::vector<std::pair<uint32_t, int>> bytes;  // address, expected byte
  };
  // A single file makes an image of its own size. With several, each file found counts as 0x80000
  // however short it is: three of four names found gives 0x180000. With none.bin absent, c.bin
  // takes the odd bytes beside a.bin, and b.bin begins at 0x100001.
  const Case cases[] = {
      {"one file is linear", {"a.bin"}, 0x100, {{0, 0}, {1, 1}, {0xFF, 0xFF}, {0x100, 0}}},
      {"a pair interleaves", {"a.bin", "b.bin"}, 0x100000, {{0, 0}, {1, 0xFF}, {2, 1}, {3, 0xFE}}},
      {"the third file starts at 0x100000",
       {"a.bin", "b.bin", "c.bin"},
       0x180000,
       {{0x100000, 0xCC}, {0x100001, 0}, {0x100002, 0xCC}}},
      {"a missing file gives its place to the next",
       {"a.bin", "none.bin", "c.bin", "b.bin"},
       0x180000,
       {{1, 0xCC}, {3, 0xCC}, {0x100000, 0}, {0x100001, 0xFF}}},
      {"eight files in four pairs, then on", nine, 9 * 0x80000, nine_bytes},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Rig rig(inline_ui);
    TMPU5 t(rig.host, "g.gam", dir.path().string(), k.roms, false);
    // LoadRoms does not replace an existing rom.hex, so without this removal the size check would
    // see the file from the previous case.
    fs::remove(dir / "rom.hex");
    t.LoadRoms();
    EXPECT_EQ(t.board.image_size, k.image_size);
    for (auto [addr, v] : k.bytes) EXPECT_EQ(t.board.rom[addr], v) << addr;
    EXPECT_EQ(fs::file_size(dir / "rom.hex"), k.image_size);
  }

  // rom.hex is left alone once it exists; a ROM file past 8 MB is cut at the image's end.
  write_bytes(dir / "rom.hex", {1, 2, 3});
  Bytes big(MPU5::kRomSize + 0x100, 0x5A);
  write_bytes(dir / "big.bin", big);
  Rig rig(inline_ui);
  TMPU5 t(rig.host, "g.gam", dir.path().string(), {"big.bin"}, false);
  t.LoadRoms();
  EXPECT_EQ(t.board.image_size, MPU5::kRomSize);
  EXPECT_EQ(t.board.rom.size(), MPU5::kRomSize);
  EXPECT_EQ(read_bytes(dir / "rom.hex"), (Bytes{1, 2, 3}));
  // Interleaved, two files of this length would reach beyond 16 MB. The last byte of the image is
  // odd, so it belongs to the second file, and the writing must end there.
  TMPU5 pairs(rig.host, "g.gam", dir.path().string(), {"big.bin", "big.bin"}, false);
  pairs.LoadRoms();
  EXPECT_EQ(pairs.board.rom[MPU5::kRomSize - 1], 0x5A);

  // A short NV-RAM file leaves 0xFF after its end.
  write_bytes(dir / "g.ram", {1, 2, 3});
  // The same board is loaded again, which shows that the bytes after a short file are set to 0xFF
  // on each load and do not keep older contents.
  t.LoadRoms();
  EXPECT_EQ(t.board.ram[2], 3);
  EXPECT_EQ(t.board.ram[3], 0xFF);
  t.ClearNvram();
  EXPECT_EQ(t.board.ram[2], 0) << "RAM Clear empties the RAM the NV-RAM file holds";
}

// The last argument of the bus calls is the chip select counted from 1: 1 is CS0, 2 is CS1, 3 is
// CS2, 4 is CS3, and 0 means that none answered. The calls name it directly, so the decoding
// registers are not involved.
TEST_F(Mpu5Test, MemoryMapByChipSelect) {
  Rig rig(inline_ui);
  auto t = bare_board(rig);
  MPU5& m = t->board;
  m.rom[0x123] = 0xAB;
  m.rom[0x7FFFFF] = 0xCD;
  // Only the low 23 bits reach the ROM: 0x800123 and 0x1000123 both become 0x123.
  EXPECT_EQ(m.read8(0x800123, 1), 0xABu) << "CS0 decodes 23 address bits";
  EXPECT_EQ(m.fetch8(0x1000123, 1), 0xABu);
  // The high byte is 0xCD from the last ROM address and the low byte comes from address 0, where
  // the reset vector starts with 0x00.
  EXPECT_EQ(m.fetch16(0x7FFFFF, 1), 0xCD00u) << "a fetch wraps inside the ROM";
  m.write8(0x123, 0, 1);
  EXPECT_EQ(m.rom[0x123], 0xAB) << "ROM writes are ignored";

  // The bytes land at 0xFFFE, 0xFFFF, 0x0000 and 0x0001 in that order, so 0x44 ends up at offset
  // 1.
  m.write32(0x90FFFE, 0x11223344, 3);
  EXPECT_EQ(m.ram[0xFFFE], 0x11);
  EXPECT_EQ(m.ram[0x0001], 0x44) << "a long at the RAM's end wraps to its start";
  EXPECT_EQ(m.read32(0xA0FFFE, 4), 0x11223344u) << "CS3 sees the same RAM";
  EXPECT_EQ(m.fetch_opcode(0x90FFFE, 4), 0x1122u);
  EXPECT_EQ(m.fetch_opcode(0x90FFFE, 3), 0u) << "no code runs from CS2";
  EXPECT_EQ(m.read8(0x12345, 0), 0u);

  // Clearing first leaves only the messages of the next three calls. A word read at an odd address
  // and a long read at an address not divisible by 4 each print one line, and the misaligned write
  // prints none.
  printed.clear();
  m.read16(0x900001, 3);
  m.read32(0x900002, 3);
  m.write16(0x900001, 0, 3);
  EXPECT_EQ(printed, "Address exception\nAddress exception\n") << "misaligned reads only";

  rig.log.lines.clear();
  // Accesses the I/O block has no device for return 0 and leave a log line in category 0xB0.
  // 8388848 is 0x8000F0 in decimal, while the other two lines give offsets within their block.
  EXPECT_EQ(m.fetch16(kIo + 0xF0, 2), 0u);
  EXPECT_EQ(m.read8(kIo + 0x10, 2), 0u);
  m.write32(kIo + 0xF4, 7, 2);
  EXPECT_EQ(rig.log.lines,
            (std::vector<std::pair<uint8_t, std::string>>{{0xB0, "Read (WORD) from 8388848 2\n"},
                                                          {0xB0, "Read (BYTE) from IO 16 2\n"},
                                                          {0xB0, "Write (DWORD) to 4 7\n"}}));

  // Watchpoints: a read is tested after it, a write before.
  t->read_watch.address = static_cast<int32_t>(kRam + 4);
  // A mask of -1 compares every address bit, so only this exact address triggers the watchpoint.
  t->read_watch.address_mask = -1;
  t->read_watch.enabled = 1;
  m.read8(kRam + 4, 3);
  EXPECT_EQ(t->run_state.load(), run_states::kReadWatchHit);
  // The state is set back to running so that the write hit below cannot be confused with the read
  // hit just seen.
  t->run_state = run_states::kRun;
  t->write_watch.address = static_cast<int32_t>(kRam + 8);
  t->write_watch.address_mask = -1;
  t->write_watch.enabled = 1;
  m.write16(kRam + 8, 0x1234, 3);
  EXPECT_EQ(t->run_state.load(), run_states::kWriteWatchHit);
  EXPECT_EQ(t->write_watch.last_value, 0x1234);
}

// Compares the debugger's accesses with the processor's at the same addresses. The debugger must
// get the same values without moving counters, selecting columns or changing ROM.
TEST_F(Mpu5Test, DebuggerReadsTouchNoDevice) {
  Rig rig(inline_ui);
  auto t = bare_board(rig);
  MPU5& m = t->board;
  m.rom[0x10] = 0x42;
  m.ram[0x20] = 0x24;
  EXPECT_EQ(t->ReadMemory(0x10), 0x42);
  EXPECT_EQ(t->ReadMemory(kRam + 0x20), 0x24);
  EXPECT_EQ(t->ReadMemory(0x00C00000), -1) << "no chip select";

  // With input bit 0 set, both kinds of read return the inverted byte 0xFE. The difference is the
  // debounce count, which stays at 5 for the debugger and drops to 4 for the processor.
  AuxInputDebounce = 5;
  InputMatrix[10] = 0x01;
  EXPECT_EQ(t->ReadMemory(kIo + 0xFF), 0xFE);
  EXPECT_EQ(AuxInputDebounce.load(), 5) << "the debugger's read counts nothing down";
  EXPECT_EQ(m.read8(kIo + 0xFF, 2), 0xFEu);
  EXPECT_EQ(AuxInputDebounce.load(), 4);

  t->WriteMemory(kRam + 0x30, 0x77);
  t->WriteMemory(0x30, 0x77);
  // The same byte written by the processor would select column 1, so the column remaining 0 shows
  // that the write was dropped.
  t->WriteMemory(kIo + 0xF5, 0xFE);
  EXPECT_EQ(m.ram[0x30], 0x77);
  EXPECT_EQ(m.rom[0x30], 0);
  EXPECT_EQ(m.asic.column, 0) << "a debugger write reaches no device";
}

TEST_F(Mpu5Test, AsicLampsLedsStatusAndCrc) {
  Rig rig(inline_ui);
  auto t = bare_board(rig);
  MPU5& m = t->board;
  const uint32_t asic = kIo + 0xF0;
  // The order matters: registers 1 and 3 only hold the lamp and digit data, and the column change
  // through register 5 strobes them. 0xFB has bit 2 low, which selects column 3. Its lamps start
  // at (3 - 1) x 8 = 16, so 0x81 lights 16 and 23.
  m.write8(asic + 1, 0x81, 2);
  m.write8(asic + 3, 0x05, 2);
  m.write8(asic + 5, 0xFB, 2);
  EXPECT_EQ(m.asic.column, 3);
  for (int lamp = 0; lamp < 32; ++lamp)
    EXPECT_EQ(m.lamp_store.hold[static_cast<size_t>(lamp)], lamp == 16 || lamp == 23 ? 18 : 0)
        << "lamp " << lamp;
  EXPECT_EQ(m.leds.pattern[0], 0x04) << "segment 2 (NOT 0xFB) of digits 0 and 2";
  EXPECT_EQ(m.leds.pattern[2], 0x04);
  EXPECT_EQ(m.leds.pattern[1], 0);

  // The same column again is no change: nothing is strobed.
  m.lamp_store.hold[16] = 1;
  m.write8(asic + 5, 0xFB, 2);
  EXPECT_EQ(m.lamp_store.hold[16], 1);
  m.write8(asic + 5, 0xFF, 2);
  EXPECT_EQ(m.asic.column, 0);
  m.write8(asic + 5, 0xFB, 2);
  EXPECT_EQ(m.lamp_store.hold[16], 18);

  m.write8(asic + 11, 0x10, 2);
  m.write8(asic + 11, 0x10, 2);
  m.write8(asic + 11, 0x30, 2);
  EXPECT_EQ(rig.bridge.status, (std::vector<int>{0x10, 0x30})) << "changes only";

  // Register 13 feeds the CRC; 8 and 10 read its low byte.
  for (uint8_t b : {0x31, 0x32, 0x33}) m.write8(asic + 13, b, 2);
  const uint16_t crc = crc16_a001(0, {0x31, 0x32, 0x33});
  EXPECT_EQ(m.read8(asic + 8, 2), crc & 0xFFu);
  EXPECT_EQ(m.read8(asic + 10, 2), crc & 0xFFu);
  EXPECT_EQ(m.read8(asic + 14, 2), 0xFFu);

  // Switch columns 1-4 report the low nibble of their byte in the high nibble.
  InputMatrix[1] = 0x3A;
  m.write8(asic + 5, 0xFD, 2);
  EXPECT_EQ(m.read8(asic + 13, 2) & 0xF0, 0xA0u);
  m.write8(asic + 5, 0xEF, 2);
  EXPECT_EQ(m.read8(asic + 13, 2) & 0xF0, 0u) << "column 5 has no switches";

  // Meters, or the SEC lines when a SEC meter is fitted.
  m.write8(asic + 9, 0x03, 2);
  EXPECT_EQ(m.meter_store.meter_byte, 3);
  m.write8(asic + 9, 0x01, 2);
  EXPECT_EQ(io_readings(*t)[0], "Meters 1");
  // With the SEC meter fitted, the write of 0 leaves the ordinary meter byte at its earlier value
  // 1. Bit 2 of that write is clear, so the SEC meter becomes enabled.
  settings.board_options.sec_fitted = 1;
  m.write8(asic + 9, 0x00, 2);
  EXPECT_EQ(m.meter_store.meter_byte, 1) << "the SEC meter takes register 9";
  EXPECT_EQ(m.sec.enabled, 1) << "enable is NOT bit 2";
}

TEST_F(Mpu5Test, CoinByteAndItsDebounce) {
  Rig rig(inline_ui);
  auto t = bare_board(rig);
  MPU5& m = t->board;
  // Setting CoinMech to 1 adds 0x04 to the inputs, so 0x21 is read as NOT 0x25. Each processor
  // read lowers the debounce count by one: 3, 2, 1, 0. At 1 the pending 0x20 is removed from the
  // matrix, leaving 0x01.
  settings.board_options.CoinMech = 1;
  InputMatrix[10] = 0x21;
  AuxInputPending = 0x20;
  AuxInputDebounce = 3;
  EXPECT_EQ(m.read8(kIo + 0xFF, 2), static_cast<uint8_t>(~0x25));
  EXPECT_EQ(AuxInputDebounce.load(), 2);
  EXPECT_EQ(InputMatrix[10].load(), 0x21);
  m.read8(kIo + 0xFF, 2);
  EXPECT_EQ(AuxInputDebounce.load(), 1);
  EXPECT_EQ(InputMatrix[10].load(), 0x01) << "the pending bits clear when the count reaches 1";
  m.read8(kIo + 0xFF, 2);
  EXPECT_EQ(AuxInputDebounce.load(), 0);
}

TEST_F(Mpu5Test, DuartInputAndOutputPorts) {
  Rig rig(inline_ui);
  auto t = bare_board(rig);
  MPU5& m = t->board;
  const uint32_t duart = kIo + 0xE0, asic = kIo + 0xF0;
  struct Case {
    const char* name;
    std::function<void()> set;
    uint8_t port;
  };
  // The expected values are sums: 0x06 is always present, 0x01 is the DIP switch of the selected
  // column, 0x10 means the meters are off, and 0x20 means outputs 0 to 3 are not all high.
  const Case cases[] = {
      {"no column: no DIP switch; meters off; outputs idle", [] {}, 0x06 | 0x10 | 0x20},
      {"column 2 reads DIP bank 1 switch 7",
       [&] {
         settings.dip_switches[0] = 0x40;
         m.write8(asic + 5, 0xFD, 2);
       },
       0x07 | 0x10 | 0x20},
      {"a meter on clears bit 4", [&] { m.write8(asic + 9, 0x01, 2); }, 0x06 | 0x20},
      {"outputs 0-3 all high clear bit 5", [&] { m.write8(duart + 15, 0x0F, 2); }, 0x06 | 0x10},
      {"with a SEC meter bit 4 follows its data output, low once enabled",
       [&] {
         settings.board_options.sec_fitted = 1;
         m.write8(asic + 9, 0x01, 2);
       },
       0x06 | 0x10 | 0x20},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Settings, board and output pins are put back before each case, so a row does not depend on
    // those before it.
    reset_settings();
    m.reset_board();
    m.duart.output_pins = 0;
    k.set();
    EXPECT_EQ(m.read8(duart + 13, 2), k.port);
  }

  // Output pins are the complement of the port register: set bit 0 runs hopper 1.
  m.reset_board();
  // Address 14 sets bits of the port register and address 15 clears them. Because the pins are the
  // complement, a write to 14 pulls a pin low and one to 15 raises it.
  m.write8(duart + 14, 0x01, 2);
  EXPECT_EQ(m.hopper1.motor, 1);
  m.write8(duart + 15, 0x01, 2);
  EXPECT_EQ(m.hopper1.motor, 0);
  m.write8(duart + 14, 0x04, 2);
  EXPECT_EQ(m.hopper2.motor, 1);

  // Display 0: bit 5 low resets it, a falling edge of bit 6 shifts in bit 7.
  m.write8(duart + 14, 0x60, 2);
  m.write8(duart + 15, 0x20, 2);
  for (int bit = 7; bit >= 0; --bit) {
    // The data pin is set before the clock rises and falls. A 1 uses address 15, because clearing
    // the register bit drives the pin high.
    m.write8(duart + (('A' >> bit) & 1 ? 15 : 14), 0x80, 2);
    m.write8(duart + 15, 0x40, 2);
    m.write8(duart + 14, 0x40, 2);
  }
  EXPECT_EQ(rig.alpha[0].text()[0], 'A');

  m.write8(duart + 14, 0x02, 2);
  EXPECT_EQ(io_readings(*t)[1], "AuxRow1 " + std::to_string(m.duart.output_pins));
}

TEST_F(Mpu5Test, DuartInterruptLevelFollowsJ2) {
  for (int j2 : {0, 1}) {
    SCOPED_TRACE(::testing::Message() << "J2 " << j2);
    settings.board_options.J2 = j2;
    Rig rig(inline_ui);
    auto t = bare_board(rig);
    MPU5& m = t->board;
    // The processor runs only the branch to itself, so nothing but an accepted interrupt can raise
    // the mask from 4 to 5.
    m.set_sr(0x2400);  // levels up to 4 masked
    // Both registers are needed: ISR says that the counter interrupt is pending, and IMR lets it
    // through to the processor.
    m.duart.IMR = mc68681::kCounterReady;
    m.duart.ISR = mc68681::kCounterReady;
    m.execute();
    EXPECT_EQ(m.interrupt_mask, j2 ? 5u : 4u) << "level 3 is masked, level 5 taken";
  }
}

TEST_F(Mpu5Test, HopperOpticsByHopperType) {
  Rig rig(inline_ui);
  auto t = bare_board(rig);
  MPU5& m = t->board;
  const uint32_t asic13 = kIo + 0xFD;
  m.write8(kIo + 0xF5, 0xEF, 2);  // column 5: no switches in the byte
  struct Case {
    int type;
    uint8_t optic1_1, optic2_1, optic1_2;
    uint8_t pins;
    uint8_t expected;
  };
  // For types 0 and 2, an output pin that is high inverts its optic: pin 1 for hopper 1 and pin 3
  // for hopper 2. In the type 2 row with pins 0x08, hopper 1 gives 1 and the inverted optic of
  // hopper 2 gives 4, in total 5. Type 1 reports both optics of hopper 1 inverted, and type 3
  // reports none.
  const Case cases[] = {
      {0, 1, 0, 0, 0x00, 1}, {0, 1, 0, 0, 0x02, 0}, {0, 0, 0, 0, 0x02, 1}, {1, 0, 0, 0, 0x00, 3},
      {1, 1, 1, 0, 0x00, 0}, {1, 0, 1, 0, 0x00, 2}, {2, 1, 0, 1, 0x00, 5}, {2, 0, 0, 0, 0x0A, 5},
      {2, 1, 0, 0, 0x08, 5}, {3, 1, 1, 1, 0x00, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << "type " << k.type << " pins " << int{k.pins});
    settings.board_options.mpu5_hopper_type = k.type;
    m.hopper1.optic1 = k.optic1_1;
    m.hopper1.optic2 = k.optic2_1;
    m.hopper2.optic1 = k.optic1_2;
    m.duart.output_pins = k.pins;
    EXPECT_EQ(m.read8(asic13, 2), k.expected);
  }
}

TEST_F(Mpu5Test, KeyReaderSendsTheHeaderThenTheConfiguration) {
  Rig rig(inline_ui);
  auto t = bare_board(rig);
  MPU5& m = t->board;
  settings.key_settings.stake_key = 3;
  settings.key_settings.percentage_key = 1;
  settings.key_settings.jackpot_key = 0x42;
  settings.dip_switches[1] = 0x1C;
  // Reads one byte, highest bit first. The bit is sampled while the clock is high, and the falling
  // edge moves the reader to the next one, so every call has to finish its eight clocks to stay
  // aligned.
  auto read_byte = [&] {
    int v = 0;
    for (int i = 0; i < 8; ++i) {
      m.write8(kIo + 0xD6, 1, 2);
      v = v << 1 | static_cast<int>(m.read8(kIo + 0xD0, 2));
      m.write8(kIo + 0xD6, 0, 2);
    }
    return v;
  };
  // The reset returns the reader to the first bit of the header.
  m.reset_board();
  EXPECT_EQ(read_byte(), 'W');
  EXPECT_EQ(read_byte(), 0x01);
  EXPECT_EQ(read_byte(), 'R');
  EXPECT_EQ(read_byte(), 0x00);
  // This data write is made with the clock low and moves the reader from the header to the
  // configuration bytes. DIP bank 2 is 0x1C: nibble 0001 reversed is 1000, or 8, and 1100 reversed
  // is 0011, or 3.
  m.write8(kIo + 0xD5, 0, 2);
  EXPECT_EQ(read_byte(), 0x03) << "stake key code in the last three bits";
  EXPECT_EQ(read_byte(), 0x08) << "DIP bank 2 high nibble 1, reversed";
  EXPECT_EQ(read_byte(), 0x03) << "low nibble 0xC, reversed";
  EXPECT_EQ(read_byte(), 0x08) << "percentage key 1, reversed";
  EXPECT_EQ(read_byte(), 0x42) << "jackpot key code";
  EXPECT_EQ(read_byte(), 0x00) << "past the last byte the reader sends zeros";
  EXPECT_EQ(read_byte(), 0x00);

  // Data that moves while the clock is high cancels the next falling edge.
  m.write8(kIo + 0xD5, 0, 2);
  m.write8(kIo + 0xD6, 1, 2);
  m.write8(kIo + 0xD4, 1, 2);
  m.write8(kIo + 0xD6, 0, 2);
  // An ordinary falling edge would have moved the count to 1.
  EXPECT_EQ(m.keys.bit_count, 0);
}

TEST_F(Mpu5Test, DspCommands) {
  Rig rig(inline_ui);
  Engine sound(inline_ui);
  ASSERT_TRUE(sound.ok);
  // A ROM with one "SAMP" chunk whose data starts at 0x1010.
  Bytes rom(0x2000, 0);
  const Bytes head{0x00, 0x91, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00};
  std::copy(head.begin(), head.end(), rom.begin());
  // The four bytes at 0x5C form a big-endian pointer, 0x00900100. Only the two that are not zero
  // are written, and the target is offset 0x100 in RAM, where the command helper puts its blocks.
  rom[0x5C + 1] = 0x90;  // the command block at 0x900100
  rom[0x5C + 2] = 0x01;
  rom[0x400] = 0x60;
  rom[0x401] = 0xFE;
  const Bytes chunk = samp_image({{2000, 8000, 0x17}});
  std::copy(chunk.begin(), chunk.end(), rom.begin() + 0x1000);
  write_bytes(dir / "dsp.bin", rom);
  auto t = inline_board(rig, {"dsp.bin"});
  map_like_the_fixture(t->board);
  MPU5& m = t->board;
  const uint32_t asic = kIo + 0xF0;
  EXPECT_EQ(m.read8(asic + 1, 2), 0x99u);
  EXPECT_EQ(m.read8(asic + 2, 2), 0x85u) << "idle after reset";

  // A command is read from RAM when 0x40 is written to register 11, so the block must be complete
  // before that write. Byte 0 is the command, byte 1 the channel, and bytes 2 to 5 the sample
  // address, high byte first.
  auto command = [&](Bytes block) {
    std::copy(block.begin(), block.end(), m.ram.begin() + 0x100);
    m.write8(asic + 11, 0x40, 2);
  };
  rig.log.lines.clear();
  command({0x22, 0x01, 0x00, 0x00, 0x10, 0x10});
  EXPECT_EQ(m.read8(asic + 1, 2), 3u);
  EXPECT_EQ(m.read8(asic + 2, 2), 0x01u) << "voice 1 plays";
  // The channel byte is a bit mask: 0x04 is the third bit and so voice 3. With voice 1 still
  // playing, the status becomes 0x01 + 0x04 = 0x05.
  command({0x42, 0x04, 0x00, 0x00, 0x10, 0x10});
  EXPECT_EQ(m.read8(asic + 2, 2), 0x05u) << "channel 4 is voice 3";
  command({0x05, 0x01});
  EXPECT_EQ(m.read8(asic + 2, 2), 0x04u);
  command({0x06});
  EXPECT_EQ(m.read8(asic + 2, 2), 0x00u);
  command({0x02, 0x02, 0x00, 0x00, 0x20, 0x00});
  EXPECT_EQ(m.read8(asic + 2, 2), 0x00u) << "a key that is no sample plays nothing";
  // The status is set to 0 by hand so that the 3 can only come from the command that follows. The
  // same is done for the unknown command, which must leave it at 0.
  m.asic.dsp_status = 0;
  command({0x0C});
  EXPECT_EQ(m.asic.dsp_status, 3);
  m.asic.dsp_status = 0;
  command({0x77, 0x01, 0x02, 0x03});
  EXPECT_EQ(m.asic.dsp_status, 0);
  // The whole log is compared, which also shows that commands 0x06 and 0x0C write no line and that
  // a start with no matching sample is still logged.
  const std::vector<std::pair<uint8_t, std::string>> expected{
      {0xB0, "Start command 22 channel 01 sample 00001010\n"},
      {0xB0, "Start command 42 channel 03 sample 00001010\n"},
      {0xB0, "Stop command 05 channel 01 sample 00000000\n"},
      {0xB0, "Start command 02 channel 02 sample 00002000\n"},
      {0xB0, "Unknown dsp command 77 01 02 03\n"}};
  EXPECT_EQ(rig.log.lines, expected);
}

// The processor's serial channel A, driven through its registers as the game does, with the
// board answering as the peripherals.
struct Link {
  TMPU5& t;
  // Counts every step made through this object, so that receive can note when each byte arrived.
  int steps = 0;
  void step() {
    t.board.execute();
    ++steps;
  }
  uint8_t sra() { return static_cast<uint8_t>(t.board.data_read8(kSra)); }
  // 0x04 in the command register enables the transmitter. In the status register, bit 2 means
  // ready to send and bit 0 means that a byte has arrived.
  void open() { t.board.data_write8(kCra, 0x04); }
  void send(const Bytes& message) {
    for (std::size_t i = 0; i < message.size(); ++i) {
      // Every 0x7F after the first byte goes out twice.
      const int copies = i > 0 && message[i] == 0x7F ? 2 : 1;
      for (int c = 0; c < copies; ++c) {
        for (int n = 0; n < 500 && !(sra() & 0x04); ++n) step();
        t.board.data_write8(kTba, message[i]);
        step();
      }
    }
  }
  // Reads a reply of `count` bytes, each doubled 0x7F after the first byte taken once,
  // recording the step each arrived at.
  Bytes receive(int count, std::vector<int>* at = nullptr) {
    Bytes got;
    bool doubled = false;
    // The loop also goes on while a repeat is expected. Otherwise a reply ending in 0x7F would
    // leave its second copy behind, to be read as the start of the next reply.
    for (int n = 0; n < 5000 && (static_cast<int>(got.size()) < count || doubled); ++n) {
      if (sra() & 0x01) {
        const auto b = static_cast<uint8_t>(t.board.data_read8(kTba));
        if (at) at->push_back(steps);
        if (doubled && b == 0x7F) {
          doubled = false;
        } else {
          doubled = !got.empty() && b == 0x7F;
          got.push_back(b);
        }
      }
      step();
    }
    return got;
  }
  bool idle(int n) {
    for (int i = 0; i < n; ++i) {
      if (sra() & 0x01) return false;
      step();
    }
    return true;
  }
};

TEST_F(Mpu5Test, SerialLinkScript) {
  Rig rig(inline_ui);
  auto t = bare_board(rig);
  // These two inputs are the payload of the status reply below, 0x12 and 0x34.
  InputMatrix[6] = 0x12;
  InputMatrix[7] = 0x34;
  Link link{*t};
  link.open();

  // A multiplexer status request with its CRC: the processor answers for the board at 0x02,
  // one byte per 100 steps.
  link.send(frame({0x7F, 0x02, 0xB0}));
  std::vector<int> at;
  const Bytes status = link.receive(7, &at);
  ASSERT_EQ(status.size(), 7u);
  EXPECT_EQ(Bytes(status.begin(), status.begin() + 5), (Bytes{0x7F, 0x02, 0x02, 0x12, 0x34}));
  EXPECT_TRUE(reply_crc_ok(status));
  // The tolerance of 2 steps allows for the polling, which notices a byte only between steps.
  for (std::size_t i = 1; i < at.size(); ++i) EXPECT_NEAR(at[i] - at[i - 1], 100, 2) << i;

  // A display message: five bytes for display 1 (address 0x00), then display 2 (0x02).
  link.send(frame({0x7F, 0x00, 0xA5, 'H', 'E', 'L', 'L', 'O'}));
  // Each acknowledgement is read before the next message goes out, so its bytes cannot mix with a
  // later reply. The low digit of 0xA5 or 0xA2 gives the number of characters, 5 and 2.
  link.receive(5);
  EXPECT_EQ(rig.alpha[1].text().substr(0, 5), "HELLO");
  link.send(frame({0x7F, 0x02, 0xA2, 'O', 'K'}));
  link.receive(5);
  EXPECT_EQ(rig.alpha[2].text().substr(0, 2), "OK");

  // A reel-unit program for unit B, channel 1 (reel 6), and its status once it has run.
  link.send(frame({0x7F, 0x12, 0x90, 0x01, 0x84, 0x00, 0x84, 0x87}));
  const Bytes loaded = link.receive(5);
  ASSERT_EQ(loaded.size(), 5u);
  EXPECT_EQ(loaded[2], 0x00);
  EXPECT_TRUE(reply_crc_ok(loaded));
  // The unit works through its program once per tick, so several ticks pass before the status is
  // requested. It then reports 0xFF for idle and four half steps.
  for (int i = 0; i < 3 * MPU5::kTickSteps; ++i) link.step();
  link.send(frame({0x7F, 0x12, 0xA0, 0x01}));
  const Bytes channel = link.receive(7);
  ASSERT_EQ(channel.size(), 7u);
  EXPECT_EQ(Bytes(channel.begin(), channel.begin() + 5), (Bytes{0x7F, 0x12, 0x02, 0xFF, 0x04}));
  EXPECT_TRUE(reply_crc_ok(channel));
  // Unit B begins at reel 5, so its channel 1 is reel 6. Reel 1, the same channel of unit A, must
  // still be at its starting position 2.
  EXPECT_NE(t->board.reel_store.position[6], 2) << "reel 6 followed the unit's phases";
  EXPECT_EQ(t->board.reel_store.position[1], 2) << "unit A's reels stay";

  // Reel lamps through unit A: reel 0 and reel 1 of the layout get their bits.
  link.send(frame({0x7F, 0x10, 0xB0, 0x18, 0x00, 0x08, 0x00, 0x10}));
  link.receive(5);
  // Comparing the complete list checks the value and also that each reel was updated exactly once.
  EXPECT_EQ(rig.reels[0].lamp_bits, std::vector<int>{6});
  EXPECT_EQ(rig.reels[1].lamp_bits, std::vector<int>{5});
  link.send(frame({0x7F, 0x12, 0xB0, 0x08, 0x00, 0x00, 0x00, 0x00}));
  link.receive(5);
  EXPECT_EQ(rig.reels[2].lamp_bits, std::vector<int>{8}) << "a fancy reel takes the bits x 2";

  // Unit addresses 0x14-0x17 have nothing behind them.
  link.send(frame({0x7F, 0x14, 0xD0}));
  // Replies arrive at 100 steps per byte, so 400 quiet steps are long enough to notice one.
  EXPECT_TRUE(link.idle(400));
}

TEST_F(Mpu5Test, SerialMessagesToDisplaysLampsAndLeds) {
  Rig rig(inline_ui);
  auto t = bare_board(rig);
  MPU5& m = t->board;
  struct Case {
    uint8_t address;
    int display;  // -1: none
  };
  for (const Case k :
       {Case{0x00, 1}, Case{0x01, 1}, Case{0x02, 2}, Case{0x04, -1}, Case{0x06, -1}}) {
    SCOPED_TRACE(::testing::Message() << "address " << int{k.address});
    // The displays are cleared for each address, so cells that differ from a blank display were
    // written by this message alone. The sixth letter F must be missing, since 0xA5 announces
    // five.
    for (alpha& d : m.displays) d.reset();
    const alpha blank;
    const Bytes msg{0x7F, k.address, 0xA5, 'A', 'B', 'C', 'D', 'E', 'F'};
    // The message goes straight to the handler, without the link, and so carries no CRC.
    m.handle_serial_message(msg.data(), static_cast<int>(msg.size()));
    for (int d = 1; d < 3; ++d) {
      int text = 0;
      for (int c = 0; c < 16; ++c)
        text += m.displays[static_cast<size_t>(d)].cells[c] != blank.cells[c];
      EXPECT_EQ(text, d == k.display ? 5 : 0) << "display " << d << ": five payload bytes";
    }
  }

  // 0xB0: an LED block (mask, skip, digits), a skipped first lamp block, a second lamp block.
  const Bytes lamps_msg{0x7F, 0x02, 0xBF, 8, 0x80, 0x00, 0x3F, 0x00, 0x00, 0x80, 0x00, 0x01};
  m.handle_serial_message(lamps_msg.data(), static_cast<int>(lamps_msg.size()));
  EXPECT_EQ(m.leds.pattern[16] & 0x01, 0x01) << "LED base 8, unit 1";
  // The address 0x02 selects unit 1, which adds 128 to the block's base of 128, giving lamp 256. A
  // lamp lit by message is held for 40, against 18 for one strobed by the column register.
  EXPECT_EQ(m.lamp_store.hold[128 + 128], 40) << "second lamp block: base 128, unit 1";

  // Counts and lengths past the frame, long messages and unknown units stay in bounds.
  const Bytes overlong{0x7F, 0x00, 0xAF, 200, 'X'};
  m.handle_serial_message(overlong.data(), static_cast<int>(overlong.size()));
  Bytes huge(300, 0x41);
  huge[0] = 0x7F;
  huge[1] = 0x00;
  huge[2] = 0xBF;
  huge[3] = 0xFF;
  m.handle_serial_message(huge.data(), static_cast<int>(huge.size()));
  const Bytes unit_c{0x7F, 0x15, 0x90, 0x09, 0x83};
  m.handle_serial_message(unit_c.data(), static_cast<int>(unit_c.size()));
  const Bytes channel9{0x7F, 0x10, 0x90, 0x09, 0x83, 0x87, 0, 0};
  m.handle_serial_message(channel9.data(), static_cast<int>(channel9.size()));
  for (const reel5& u : m.reel_units)
    for (const auto& c : u.channels) EXPECT_FALSE(c.running());
}

// Answers every question with OK at once, so nothing waits for a person.
struct NoDialogs : UiDialogs {
  Answer Question(const std::string&, const std::string&, bool) override { return Answer::kOk; }
  void Message(const std::string&, const std::string&) override {}
};
struct ChosenFiles : FileDialogs {
  std::vector<std::string> chosen;
  // Returns the list the test filled in beforehand, in place of a selection made in a dialog.
  std::vector<std::string> OpenFiles(const std::string&, const std::string&) override {
    return chosen;
  }
};

TEST_F(Mpu5Test, StartsFromTheRomMenuAndTheBoardTable) {
  REQUIRE_FIXTURE();
  EXPECT_NE(board_row(kSystemMPU5).make, nullptr);
  QueueExecutor ui;
  BoardHost host;
  host.ui = &ui;
  NoDialogs dialogs;
  ChosenFiles files;
  MainModel model{dialogs};
  GameFiles roms;
  BoardStarter starter(model, dialogs, files, host, roms);
  model.GameDir = dir.path().string();
  files.chosen = {(dir / "mpu5_fixture.p1").string()};
  // Follows the same path as the menu: the chosen file goes to the starter, which builds the board
  // from its table row and makes it the model's active system.
  starter.LoadRomClick(board_row(kSystemMPU5));
  ASSERT_NE(model.ActiveSystem, nullptr);
  TSystem* board = model.ActiveSystem;
  EXPECT_EQ(board->system_type, kSystemMPU5);
  EXPECT_NE(dynamic_cast<TMPU5*>(board), nullptr);
  // The cycle count is atomic, so it can be watched from here while the board's thread runs.
  // Passing 100,000 shows that the program is being executed.
  EXPECT_TRUE(ui.wait_until([&] { return board->cycle_total.load() > 100000; }, 30s));
  model.StopMachine(kActionLoadGame);
  // Stopping finishes through the queued user interface work, so the active system is cleared only
  // while this wait runs that queue. The board pointer is not used after this.
  EXPECT_TRUE(ui.wait_until([&] { return model.ActiveSystem == nullptr; }, 30s));
}

}  // namespace
