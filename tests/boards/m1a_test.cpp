// ctest-labels: m1a thread
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "boards/m1a/tm1a.h"
#include "layout_fakes.h"
#include "machine/display_refresh.h"
#include "machine/layout_tables.h"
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

// RAM of the fixture program (tests/boards/fixtures/m1a_fixture.a09).
constexpr uint16_t kBoots = 0x0000, kSwitch7 = 0x0010, kSwitch5 = 0x0011, kNmiCount = 0x0012,
                   kIrqCount = 0x0014, kFirqCount = 0x0016, kReelCount = 0x0018, kMeterOn = 0x001A,
                   kBankMark = 0x001B, kPlainMark = 0x001C;
constexpr uint16_t kMain = 0x808D, kBraMain = 0x80EB;  // from the listing

// The assembled program's upper 32 KB, or empty when the build had no assembler.
std::vector<uint8_t> fixture_image() {
  std::vector<uint8_t> full = assembled_fixture("m1a_fixture");
  if (full.empty()) return {};
  return {full.end() - 0x8000, full.end()};
}

uint16_t word_at(const TM1A& t, uint16_t a) {
  return static_cast<uint16_t>(t.board.memory[a] << 8 | t.board.memory[a + 1u]);
}

// Holds the fakes a board talks to and the BoardHost that points at them. The host keeps the
// addresses of this object's own members, so a Rig must stay where it was built and outlive its
// board; the tests declare the Rig first so that the board is destroyed first. Lamp 0, reel 0 and
// the alpha display are bound to fakes; the other lamps are checked in the board's own stores.
struct Rig {
  explicit Rig(UiExecutor& ui) {
    host.ui = &ui;
    host.debugger_main = &debugger;
    host.layout = &layout;
    host.main = &bridge;
    ComponentLinks c;
    c.lamp = &lamp0;
    layout.AddLampMapEntry(0, c, kLampKindLamp2, 0, 1, 0);
    layout.ReelSlots[0].reel = &reel0;
    layout.ReelKinds[0] = kReelKindReel;
    layout.AlphaDisplays[0] = &alpha;
  }
  RecordingDebugger debugger;
  LayoutTables layout;
  f::Bridge bridge;
  f::Lamp lamp0;
  f::Reel reel0;
  f::Alpha alpha;
  BoardHost host;
};

class M1aTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_settings();
    image = fixture_image();
    if (image.empty()) GTEST_SKIP() << "the M1A fixture was not assembled (no asm80)";
    write_bytes(dir / "fixture.bin", image);
  }
  void TearDown() override { reset_settings(); }

  // Builds a board that does nothing by itself: the last constructor argument is false, and the
  // test steps it with run(). The threaded test leaves that argument out and makes none of these
  // calls. LoadRoms has to come before ResetBoard, because the processor takes its start address
  // from a vector at the top of the ROM.
  std::unique_ptr<TM1A> inline_board(Rig& rig, std::vector<std::string> roms = {"fixture.bin"}) {
    auto b =
        std::make_unique<TM1A>(rig.host, "game.gam", dir.path().string(), std::move(roms), false);
    b->LoadRoms();
    b->ResetBoard();
    SetupReelBank(rig.host, b->board.reel_store, 10, 7);
    LinkReelLamps(*b);
    return b;
  }
  static void run(TM1A& t, int steps) {
    for (int i = 0; i < steps; ++i) t.board.execute();
  }
  // Runs to the top of the main loop, where the program's counts agree with the devices.
  static void run_to_main(TM1A& t) {
    // The breakpoint ends the loop by taking the run state out of kRun; 1000 steps bound the wait,
    // and the pc check tells a hit from a timeout. The breakpoint is removed afterwards but the
    // run state is not set back, so a caller that wants to go on must set kRun itself. A failed
    // assertion leaves this helper, not the calling test.
    t.break_address = kMain;
    for (int i = 0; i < 1000 && t.run_state.load() == run_states::kRun; ++i) t.board.execute();
    ASSERT_EQ(t.GetPC(), kMain);
    t.break_address = -1;
  }

  std::vector<uint8_t> image;
  TempDir dir;
  InlineExecutor inline_ui;
};

void expect_fixture_effects(Rig& rig, TM1A& t) {
  const M1A& m = t.board;
  EXPECT_EQ(word_at(t, kBoots), 1);
  for (int lamp : {0, 1, 2, 3, 12, 132, 133, 134, 135})
    EXPECT_TRUE(m.lamp_store.lit(lamp)) << "lamp " << lamp;
  for (int lamp : {4, 8, 11, 128, 136}) EXPECT_FALSE(m.lamp_store.lit(lamp)) << "lamp " << lamp;
  int chase = 0;
  for (int lamp = 16; lamp < 24; ++lamp) chase += m.lamp_store.lit(lamp);
  EXPECT_EQ(chase, 1) << "one chasing lamp in column 2";
  EXPECT_EQ(rig.lamp0.state, 1);

  // The first pattern holds the reel at 0, every further one steps it on.
  const int written = word_at(t, kReelCount);
  ASSERT_GT(written, 96);
  const int position = (written - 1) % 96;
  EXPECT_EQ(m.reel_store.reels[0].position, position);
  ASSERT_FALSE(rig.reel0.positions.empty());
  EXPECT_EQ(rig.reel0.positions.back(), m.reel_store.reels[0].shown_position);

  EXPECT_EQ(rig.alpha.text(), "M1A FIXTURE RUNS");
  EXPECT_EQ(rig.alpha.intensity, 20);

  // Sensor rows are the complements of what they name.
  EXPECT_EQ(m.memory[kSwitch7], static_cast<uint8_t>(~0x21));
  // 0x04 comes from InputMatrix[2]. The percentage key 0x09 gives the rest: its bits 0-1 are 01
  // and stay as 0x01, its bits 2-3 are 10 and become 0x80. Together that is 0x85, which is stored
  // as its complement 0x7A.
  EXPECT_EQ(m.memory[kSwitch5], static_cast<uint8_t>(~(0x04 | 0x01 | 0x80)));

  const int on = m.memory[kMeterOn];
  EXPECT_GE(on, 2);
  EXPECT_GE(settings.cash_totals.TotalIn, 7 + 5) << "triac 0 once, meter 0 at least once";
  EXPECT_LE(settings.cash_totals.TotalIn, 7 + 5 * on);

  // NMI every 19,800 cycles, the DUART counter every 4000, FIRQ on every ready read.
  const double cycles = t.cycle_total;
  // At 1,850,000 cycles these come to about 93 NMIs and 462 timer interrupts. The tolerances leave
  // room for the start-up, before the program has its interrupts going, and for the part of a
  // period at the end.
  EXPECT_NEAR(word_at(t, kNmiCount), cycles / 19800, 2);
  EXPECT_NEAR(word_at(t, kIrqCount), cycles / 4000, 3);
  EXPECT_GT(word_at(t, kFirqCount), 100);

  EXPECT_EQ(m.memory[kPlainMark], 0xA5);
  EXPECT_EQ(m.memory[kBankMark], 0) << "a 32 KB set leaves the second bank empty";
  EXPECT_EQ(m.bank_select, 0);
}

void configure_fixture_settings() {
  settings.coin_values.InMeter[0] = 5;
  settings.coin_values.InTriac[0] = 7;
  settings.key_settings.percentage_key = 0x09;  // row 5: bits 0-1 stay, bits 2-3 go to 6-7
  InputMatrix[0] = 0x21;
  InputMatrix[2] = 0x04;
}

TEST_F(M1aTest, FixtureInline) {
  configure_fixture_settings();
  Rig rig(inline_ui);
  auto t = inline_board(rig);
  run(*t, 400000);
  run_to_main(*t);
  expect_fixture_effects(rig, *t);

  // The run stopped on reaching kMain, so the newest trace line is the branch at kBraMain that led
  // there. A line is the disassembly padded to 40 columns plus 28 more characters. The length is
  // checked to be under 40 first, because resize would otherwise cut the text instead of padding
  // it.
  t->ShowTrace();
  const auto& lines = rig.debugger.code_lines;
  ASSERT_EQ(lines.size(), 4000u);
  std::string expected;
  t->Disassemble(kBraMain, expected);
  ASSERT_LT(expected.size(), 40u);
  expected.resize(40, ' ');
  EXPECT_EQ(lines.back().substr(0, 40), expected);
  EXPECT_EQ(lines.back().size(), 40u + 28u);
}

TEST_F(M1aTest, FixtureThreadedAndNvramSurvivesIntoTheNextRun) {
  configure_fixture_settings();
  settings.machine_options.Delay = 20000;
  QueueExecutor ui;
  {
    Rig rig(ui);
    TM1A t(rig.host, "game.gam", dir.path().string(), {"fixture.bin"});
    // As far as the inline run goes (the frames merge reel steps, so their count says little).
    EXPECT_TRUE(pump_until(
        ui,
        [&] {
          return rig.bridge.meter_updates >= 4 && !rig.reel0.positions.empty() &&
                 t.cycle_total.load() >= 1850000u;
        },
        60s))
        << "meter updates " << rig.bridge.meter_updates << ", reel positions "
        << rig.reel0.positions.size() << ", cycles " << t.cycle_total.load();
    t.break_address = kMain;
    EXPECT_TRUE(pump_until(
        ui, [&] { return rig.debugger.count("ShowStopped") > 0; }, 30s))
        << "no stop shown; run state " << t.run_state.load();
    ASSERT_TRUE(t.Shutdown());
    EXPECT_EQ(t.GetPC(), kMain);
    EXPECT_EQ(t.failure(), "");
    expect_fixture_effects(rig, t);
  }
  const auto ram = read_bytes(dir / "game.ram");
  ASSERT_EQ(ram.size(), 8192u);
  EXPECT_EQ(ram[0] << 8 | ram[1], 1);

  // The second board reads the game.ram that the first one left in the same directory. The boot
  // counter is therefore 1 before a single instruction has run, and the 1000 steps take the
  // program through its start-up, which raises it to 2.
  Rig second(ui);
  auto t = inline_board(second);
  EXPECT_EQ(word_at(*t, kBoots), 1);
  run(*t, 1000);
  EXPECT_EQ(word_at(*t, kBoots), 2);
}

TEST_F(M1aTest, RomSetsAndTheBankSelect) {
  std::vector<uint8_t> first(0x10000, 0x11), second(0x10000, 0x22);
  write_bytes(dir / "first.bin", first);
  write_bytes(dir / "second.bin", second);
  Rig rig(inline_ui);
  {
    auto t = inline_board(rig);
    EXPECT_EQ(t->ReadMemory(0x8000), image[0]);
    EXPECT_EQ(t->ReadMemory(0xFFFF), image.back());
    EXPECT_EQ(t->ReadMemory(0x10000), -1);
  }
  auto t = inline_board(rig, {"first.bin", "second.bin"});
  M1A& m = t->board;
  EXPECT_EQ(m.memory[0x3000], 0x22) << "the last listed file is the first bank";
  EXPECT_EQ(m.memory[0x13000], 0x11);
  struct Case {
    uint16_t address;
    int bank_select;
    uint8_t expected;
  };
  // Bank select 1 replaces 0x2800 to 0xD0FF with the second bank, which lies 0x10000 higher in
  // memory; from 0xD100 up the first bank stays. The addresses sit on both edges of that window.
  // 0x27FF reads 0x00 although both files are filled throughout, since the ROM is not decoded that
  // low.
  const Case cases[] = {
      {0x2800, 0, 0x22}, {0x2800, 1, 0x11}, {0xD0FF, 1, 0x11},
      {0xD100, 1, 0x22}, {0xFFFF, 1, 0x22}, {0x27FF, 1, 0x00},
  };
  for (const Case& c : cases) {
    m.write(0x20C6, static_cast<uint8_t>(c.bank_select));
    EXPECT_EQ(m.read(c.address), c.expected)
        << std::hex << c.address << " select " << c.bank_select;
    EXPECT_EQ(m.peek(c.address, c.bank_select), m.read(c.address)) << std::hex << c.address;
  }
  // A set larger than the image is cut where the memory ends.
  write_bytes(dir / "huge.bin", std::vector<uint8_t>(M1A::kMemorySize + 0x1000, 0x33));
  auto big = inline_board(rig, {"huge.bin"});
  EXPECT_EQ(big->board.memory.back(), 0x33);
}

TEST_F(M1aTest, NmiTimerAndInterruptLines) {
  Rig rig(inline_ui);
  auto t = inline_board(rig);
  M1A& m = t->board;
  run(*t, 200);  // past the start-up, with the NMI still disabled

  // Enabling it in the timer's high part raises one at once; disabled, the timer runs silent.
  m.write(0x20C2, 0);
  // The phase is forced so that the result does not depend on where the timer happens to stand:
  // high raises a request within the write, low raises none. The enable is written 0 first both
  // times, which makes the 1 that follows a fresh enabling.
  m.nmi_phase_high = 1;
  m.write(0x20C2, 1);
  EXPECT_EQ(m.nmi_request, 1);
  m.nmi_phase_high = 0;
  m.write(0x20C2, 0);
  m.nmi_request = 0;
  m.write(0x20C2, 1);
  EXPECT_EQ(m.nmi_request, 0) << "low phase: the timer decides";

  // Single steps take no interrupt and leave the NMI timer alone.
  m.nmi_request = 1;
  m.firq_request = 1;
  const int32_t timer = m.nmi_timer;
  // An NMI and a FIRQ request are already planted, so the fifty steps could take them if single
  // stepping allowed it. The NMI request must still stand afterwards; back in run state it is
  // taken and the program counts one NMI more.
  t->step_repeat = 1;
  t->run_state = run_states::kSingleStep;
  const uint16_t nmis = word_at(*t, kNmiCount);
  for (int i = 0; i < 50; ++i) m.execute();
  EXPECT_EQ(m.nmi_timer, timer);
  EXPECT_EQ(word_at(*t, kNmiCount), nmis);
  EXPECT_EQ(m.nmi_request, 1);
  t->run_state = run_states::kRun;
  run(*t, 50);
  EXPECT_EQ(word_at(*t, kNmiCount), nmis + 1) << "taken once, in run state";
}

TEST_F(M1aTest, LatchesAnswerAtTheirMirrorsAndTakeBitZero) {
  Rig rig(inline_ui);
  auto t = inline_board(rig);
  M1A& m = t->board;
  m.nmi_phase_high = 0;  // no NMI from the enable itself
  // The latch each of A0-A2 selects; 3 and 7 hold nothing.
  int32_t M1A::*const latches[8] = {&M1A::latch_20c0, &M1A::latch_20c1, &M1A::nmi_enable,  nullptr,
                                    &M1A::latch_20c4, &M1A::latch_20c5, &M1A::bank_select, nullptr};
  auto all = [&] {
    std::vector<int32_t> v;
    for (const auto l : latches)
      if (l) v.push_back(m.*l);
    return v;
  };
  for (uint16_t address = 0x20C0; address <= 0x20CF; ++address) {
    const auto latch = latches[address & 7];
    // Bit 0 alone decides: 0x01 and 0xFF store 1, 0xFE and 0x00 store 0. Alternating the results
    // makes an ignored write show up. The last byte is 0, so the loop ends with the bank select
    // and the NMI enable off, and the mirror checks after it rely on that.
    for (uint8_t byte : {0x01, 0xFE, 0xFF, 0x00}) {
      const std::vector<int32_t> before = all();
      m.write(address, byte);
      if (!latch) {
        EXPECT_EQ(all(), before) << std::hex << address << " holds nothing";
        continue;
      }
      EXPECT_EQ(m.*latch, byte & 1) << std::hex << address << " byte " << int{byte};
    }
  }
  // A mirror acts as its base address: the bank select at 0x20CE switches the ROM bank, the NMI
  // enable at 0x20CA raises the NMI the timer's high part asks for.
  std::fill_n(m.memory.begin() + 0x12800, 0x100, 0x77);
  m.write(0x20CE, 1);
  EXPECT_EQ(m.read(0x2800), 0x77);
  m.write(0x20CE, 0);
  EXPECT_NE(m.read(0x2800), 0x77);
  m.nmi_phase_high = 1;
  m.nmi_request = 0;
  m.write(0x20CA, 1);
  EXPECT_EQ(m.nmi_request, 1);
}

TEST_F(M1aTest, ClearNvramZeroesTheFirst2048Bytes) {
  Rig rig(inline_ui);
  auto t = inline_board(rig);
  M1A& m = t->board;
  std::fill_n(m.memory.begin(), M1A::kNvramSize, 0x5A);
  const uint8_t rom = m.memory[0x8000];
  t->ClearNvram();
  const auto ram = m.memory.begin();
  EXPECT_TRUE(std::all_of(ram, ram + 2048, [](uint8_t b) { return b == 0; }));
  EXPECT_TRUE(std::all_of(ram + 2048, ram + M1A::kNvramSize, [](uint8_t b) { return b == 0x5A; }))
      << "the rest of the NV-RAM stays";
  EXPECT_EQ(m.memory[0x8000], rom);
}

TEST_F(M1aTest, UnmappedAccessesStopOnlyWhereNothingIsDecoded) {
  Rig rig(inline_ui);
  auto t = inline_board(rig);
  M1A& m = t->board;
  struct Case {
    const char* name;
    bool is_write;
    uint16_t address;
    bool stops;
  };
  const Case cases[] = {
      {"read 2420", false, 0x2420, true},  {"read 242F", false, 0x242F, true},
      {"write 2421", true, 0x2421, false}, {"write 242F", true, 0x242F, false},
      {"read 2100", false, 0x2100, true},  {"write 2430", true, 0x2430, true},
      {"write ROM", true, 0x9000, true},   {"read 2050", false, 0x2050, false},
      {"write 20D0", true, 0x20D0, false}, {"read 241E", false, 0x241E, false},
  };
  t->stop_on_unmapped = 1;
  for (const Case& c : cases) {
    // The state goes back to kRun before a case, as a stop from the one before would otherwise
    // pass for its own. Reads and writes are decoded apart: 0x242F stops a read but not a write.
    // Whether or not the board stops, nothing may be stored and a read must give 0.
    t->run_state = run_states::kRun;
    const uint8_t before = m.memory[c.address];
    if (c.is_write)
      m.write(c.address, 0x5A);
    else
      EXPECT_EQ(m.read(c.address), 0) << c.name;
    EXPECT_EQ(t->run_state.load() == run_states::kStop, c.stops) << c.name;
    EXPECT_EQ(m.memory[c.address], before) << c.name;
  }
}

TEST_F(M1aTest, LampControllerWritesWalkTheColumnsAndRefreshOnlyOnChange) {
  Rig rig(inline_ui);
  auto t = inline_board(rig);
  M1A& m = t->board;
  // The byte at 0x2031 is a command: 0x9E is 0x80 for a display write, 0x10 for auto-increment and
  // 14 for the column. The data written to 0x2030 then goes to columns 14, 15 and 0. Bit b lights
  // lamp 8 * column + (b ^ 4): bit 7 of column 14 gives 112 + 3 = 115, bit 3 of column 15 gives
  // 120 + 7 = 127.
  m.write(0x2031, 0x9E);  // column 14, auto-increment
  const int32_t before = t->update_counts[TSystem::kLampUpdates];
  m.write(0x2030, 0x80);  // column 14: bit 7 lights lamp 8*14+3
  m.write(0x2030, 0x08);  // column 15: bit 3 lights lamp 8*15+7
  m.write(0x2030, 0x10);  // wrapped to column 0: lamp 0
  EXPECT_TRUE(m.lamp_store.lit(115));
  EXPECT_TRUE(m.lamp_store.lit(127));
  EXPECT_TRUE(m.lamp_store.lit(0));
  EXPECT_EQ(t->update_counts[TSystem::kLampUpdates], before + 3);
  m.write(0x2031, 0x80);  // column 0 again, no auto-increment
  m.write(0x2030, 0x10);
  EXPECT_EQ(t->update_counts[TSystem::kLampUpdates], before + 3) << "an unchanged byte";
  m.write(0x2041, 0x81);  // controller 2, column 1
  m.write(0x2040, 0x01);
  EXPECT_TRUE(m.lamp_store.lit(128 + 8 + 4));
  m.write(0x2041, 0x71);  // read display RAM from column 1
  EXPECT_EQ(m.read(0x2040), 0x01);
  m.write(0x2031, 0x40);  // no write after a non-write command
  m.write(0x2030, 0xFF);
  EXPECT_EQ(m.controller1.display_ram[0], 0x10);
}

TEST_F(M1aTest, HopperOpticKeepsTheOtherInputBits) {
  Rig rig(inline_ui);
  auto t = inline_board(rig);
  M1A& m = t->board;
  // The reads of 0x2030 are made for their side effect: they bring bit 7 of InputMatrix[3] up to
  // date from the hopper. Bits 0 and 2 are set beforehand to prove that the other inputs survive
  // both changes.
  InputMatrix[3] = 0x05;
  m.hopper.write(false, true, 0);  // inhibited: no coin in the beam
  m.read(0x2030);
  EXPECT_EQ(InputMatrix[3], 0x85);
  m.hopper.write(false, false, 0);  // not enabled: the beam reads broken
  m.read(0x2030);
  EXPECT_EQ(InputMatrix[3], 0x05);
}

TEST_F(M1aTest, ReelLamps) {
  Rig rig(inline_ui);
  auto t = inline_board(rig);
  struct Case {
    int lamp;
    bool found;
    int reel, row;
  };
  // A reel has three lamps, with rows running 2, 1, 0. Lamp 21 is 11 past lamp 10, so its reel is
  // 11 / 3 = 3 and its row 2 - 11 % 3 = 0. Lamps 10 to 21 cover reels 0 to 3, lamps 22 and 23
  // belong to none, and reels 4 and 5 take lamps 24 to 29.
  const Case cases[] = {{10, true, 0, 2},  {11, true, 0, 1},  {12, true, 0, 0}, {21, true, 3, 0},
                        {22, false, 0, 0}, {23, false, 0, 0}, {24, true, 4, 2}, {27, true, 5, 2},
                        {29, true, 5, 0},  {9, false, 0, 0},  {30, false, 0, 0}};
  for (const Case& c : cases) {
    int reel = -1, row = -1;
    EXPECT_EQ(t->ReelLampPosition(c.lamp, reel, row), c.found) << c.lamp;
    if (!c.found) continue;
    EXPECT_EQ(reel, c.reel) << c.lamp;
    EXPECT_EQ(row, c.row) << c.lamp;
  }
}

TEST_F(M1aTest, SnapshotRestoresRegistersAndRefusesAShortRecord) {
  configure_fixture_settings();
  Rig rig(inline_ui);
  auto t = inline_board(rig);
  run(*t, 100000);
  SnapshotWriter out;
  t->SaveState(out);
  const uint32_t pc = t->board.pc, s = t->board.s;
  const int position = t->board.reel_store.reels[0].position;
  run(*t, 5000);

  SnapshotReader in(out.data());
  t->LoadState(in);
  EXPECT_EQ(t->board.pc, pc);
  EXPECT_EQ(t->board.s, s);
  EXPECT_EQ(t->board.reel_store.reels[0].position, position);

  // One byte too few must be noticed before the registers are touched. The ten steps move the
  // board on from the restored state, so a load that got as far as the pc before it failed would
  // show.
  SnapshotReader shorter(out.data().data(), out.size() - 1);
  run(*t, 10);
  const uint32_t now = t->board.pc;
  EXPECT_THROW(t->LoadState(shorter), SnapshotError);
  EXPECT_EQ(t->board.pc, now);
}

}  // namespace
