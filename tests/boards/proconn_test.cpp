// ctest-labels: thread z80
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "boards/board_table.h"
#include "boards/proconn/tproconn.h"
#include "hooked_z80.h"
#include "machine/display_refresh.h"
#include "platform/ui_executor.h"
#include "test_support.h"
#include "z80_fixtures.h"

using namespace std::chrono_literals;
using testing_support::pump_until;
using testing_support::read_bytes;
using testing_support::RecordingDebugger;
using testing_support::RecordingLog;
using testing_support::TempDir;
using testing_support::write_bytes;

namespace {

// RAM of the fixture program (tests/boards/fixtures/proconn_fixture.z80).
constexpr uint16_t kBoots = 0xF000, kIrqs = 0xF002, kNmis = 0xF004, kFrames = 0xF006,
                   kPioIn = 0xF008, kCtcIn = 0xF009;
constexpr uint16_t kMain = 0x0146;  // top of the main loop, from its listing

uint16_t word_at(const TProconn& t, uint16_t a) {
  return testing_support::z80_word(t, a);
}

// The host keeps raw pointers to this Rig's own debugger and log and to the caller's executor, so
// the Rig and the executor must outlive any board built on them, and a copied Rig would still
// point into the old one.
struct Rig {
  explicit Rig(UiExecutor& ui) {
    host.ui = &ui;
    host.debugger_main = &debugger;
    host.log = &log;
  }
  RecordingDebugger debugger;
  RecordingLog log;
  BoardHost host;
};

class ProconnTest : public ::testing::Test {
 protected:
  // Settings are global and a test here changes Delay, so they are reset on both sides of each
  // test to keep one from leaking into the next.
  void SetUp() override { reset_settings(); }
  void TearDown() override { reset_settings(); }

  // False when z80asm was not there to assemble the fixture.
  bool have_fixture() {
    auto fixture = testing_support::z80_fixture_image("proconn");
    if (fixture.empty()) return false;
    // The image goes into the same directory that is passed to the board, so the plain name
    // "fixture.bin" is enough in the ROM list.
    write_bytes(dir / "fixture.bin", fixture);
    return true;
  }
  // Does by hand the load and reset a board needs before use. With no ROM names the test fills
  // memory itself; nothing is executed here, so counters kept in RAM stay as loaded.
  std::unique_ptr<TProconn> inline_board(Rig& rig, std::vector<std::string> roms = {}) {
    auto t = std::make_unique<TProconn>(rig.host, "game.gam", dir.path().string(), std::move(roms),
                                        false);
    t->LoadRoms();
    t->ResetBoard();
    return t;
  }

  TempDir dir;
  InlineExecutor inline_ui;
};

// Started as the ROM menu and a game file start it, through its row; driven by the
// debugger's run states.
TEST_F(ProconnTest, FixtureUnderTheDebugger) {
  if (!have_fixture()) GTEST_SKIP() << "z80asm not found: no fixture program";
  settings.machine_options.Delay = 20000;
  const BoardRow& row = board_row_named("Proconn");
  ASSERT_EQ(row.type, kSystemProconn);
  ASSERT_NE(row.make, nullptr);
  // Callbacks queue here until pump_until or process_events runs them on the test's thread. The
  // executor and the rig are declared outside the block below, so they are still alive when the
  // board is destroyed.
  QueueExecutor ui;
  Rig rig(ui);
  {
    std::unique_ptr<TSystem> made =
        row.make(rig.host, "game.gam", dir.path().string(), {"fixture.bin"});
    auto& t = dynamic_cast<TProconn&>(*made);
    EXPECT_EQ(t.system_type, kSystemProconn);

    // The recorded call and the run state are separate signals, so each wait for a stop checks
    // both before registers or RAM are read.
    ASSERT_TRUE(pump_until(
        ui,
        [&] {
          return rig.debugger.count("ShowStopped") == 1 &&
                 t.run_state.load() == run_states::kStopped;
        },
        30s))
        << "it comes up stopped";
    EXPECT_EQ(t.GetPC(), 0);
    EXPECT_EQ(t.cycle_total_shown(), 0);

    t.run_state = run_states::kResume;  // RUN
    ASSERT_TRUE(pump_until(
        ui,
        [&] {
          // Read while parked, once the resume has been taken: the board counts as it runs.
          if (t.run_state.load() != run_states::kRun) return false;
          bool done = false;
          // With an IRQ every 80000 cycles and an NMI every 3072, three IRQs take about 240000
          // cycles and sixty NMIs about 184320, so the IRQ count is normally the one waited for.
          // If parking fails, done stays false and the next pump tries again.
          t.WithBoardParked([&] { done = word_at(t, kIrqs) >= 3 && word_at(t, kNmis) >= 60; });
          return done;
        },
        60s));
    EXPECT_EQ(rig.debugger.count("RunClick"), 1);

    // Set while the board runs: the main loop comes back to this address, so the stop happens on a
    // later pass. It is the second ShowStopped, the first being the one at start-up.
    t.break_address = kMain;
    ASSERT_TRUE(pump_until(
        ui,
        [&] {
          return rig.debugger.count("ShowStopped") == 2 &&
                 t.run_state.load() == run_states::kStopped;
        },
        30s));
    EXPECT_EQ(t.GetPC(), kMain);
    const uint16_t frames = word_at(t, kFrames);
    const uint32_t cycles = t.cycle_total;
    // The handlers' own counts are compared with the cycle total: 240000 cycles would give 3 IRQs
    // and 78 NMIs. The margins allow for an interrupt that is due but not yet counted.
    EXPECT_NEAR(word_at(t, kIrqs), cycles / 80000, 1);
    EXPECT_NEAR(word_at(t, kNmis), cycles / 3072, 2);

    // -1 matches no 16-bit address. Left at kMain, the breakpoint would also stop the run after
    // the reset below, which has to get past that point.
    t.break_address = -1;
    t.run_state = run_states::kSingleStep;
    ASSERT_TRUE(pump_until(
        ui,
        [&] {
          return rig.debugger.count("ShowStopped") == 3 &&
                 t.run_state.load() == run_states::kStopped;
        },
        30s));
    // The instruction at kMain is three bytes long, so one step goes from 0x0146 to 0x0149.
    EXPECT_EQ(t.GetPC(), kMain + 3) << "one instruction";
    EXPECT_EQ(word_at(t, kFrames), frames);

    t.run_state = run_states::kReset;
    ASSERT_TRUE(pump_until(
        ui,
        [&] {
          // The board runs again: its RAM is read while it is parked. The boot count is the
          // program's first write, so the set-up checked below is done only once it has
          // reached its main loop (the interrupts, enabled just before it, come later still).
          if (t.run_state.load() != run_states::kRun) return false;
          bool done = false;
          t.WithBoardParked([&] { done = word_at(t, kBoots) == 2 && t.GetPC() >= kMain; });
          return done;
        },
        30s))
        << "the program starts again; RAM keeps its count";
    EXPECT_EQ(rig.debugger.count("RunClick"), 2);

    // The result is asserted because the checks sit inside the callback: if the board could not be
    // parked they would not run, and the test would otherwise pass without them.
    ASSERT_TRUE(t.WithBoardParked(
        [&] {
          EXPECT_EQ(t.board.memory[kPioIn], 0) << "PIO inputs read 0";
          EXPECT_EQ(t.board.memory[kCtcIn], 0x20) << "the CTC shows its time constant";
          EXPECT_EQ(t.board.pio[0].port[0].output_latch, 0x55);
          EXPECT_EQ(t.board.pio[4].port[1].mode, z80pio::kInput);
          EXPECT_EQ(t.board.ctc.time_constant[2], 0x20);
          EXPECT_EQ(t.ReadMemory(0x8000), 0) << "the ROM write was refused";
        },
        run_states::kRun, testing_support::kParkLimit));
    ASSERT_TRUE(made->Shutdown());
    EXPECT_EQ(made->failure(), "");
  }
  // Runs whatever the board left queued, now that it is gone, before the log is examined.
  ui.process_events();
  // rfind with position 0 matches only at the start of the text, so whatever follows "@ " is left
  // open.
  bool logged = false;
  for (auto& [category, text] : rig.log.lines)
    logged |= text.rfind("Attempted ROM write value a5 to 8000 @ ", 0) == 0;
  EXPECT_TRUE(logged);
  // The file covers 0xF000 to 0xF7FF, so kBoots is at offset 0, low byte first: bytes 02 00 give
  // 2.
  const auto ram = read_bytes(dir / "game.ram");
  ASSERT_EQ(ram.size(), 0x800u);
  EXPECT_EQ(ram[0] | ram[1] << 8, 2);

  Rig rig2(inline_ui);
  auto again = inline_board(rig2, {"fixture.bin"});
  EXPECT_EQ(word_at(*again, kBoots), 2) << "NV-RAM loaded into 0xF000";
  again->ClearNvram();
  EXPECT_EQ(word_at(*again, kBoots), 0);
}

TEST_F(ProconnTest, MemoryMap) {
  Rig rig(inline_ui);
  auto t = inline_board(rig);
  Proconn& m = t->board;
  // Marks the first byte of each of the 32 blocks of 2K. Every address in the table is the start
  // of such a block, so a read of 0 means the bus hid the byte, not that it was empty.
  for (uint32_t a = 0; a < 0x10000; a += 0x800) m.memory[a] = 0x5A;
  struct Case {
    uint16_t address;
    uint8_t read;
    bool writable;
  };
  const Case cases[] = {
      {0x0000, 0x5A, false}, {0x8000, 0x5A, false}, {0xC000, 0, false}, {0xD000, 0x5A, false},
      {0xE000, 0, false},    {0xF000, 0x5A, true},  {0xF800, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(m.read(c.address), c.read);
    EXPECT_EQ(t->ReadMemory(c.address), 0x5A) << "the debugger sees the image";
    // The result is checked in the image, not through read(), since a block that reads 0 could not
    // show whether the write got through.
    m.write(c.address, 0x11);
    EXPECT_EQ(m.memory[c.address], c.writable ? 0x11 : 0x5A);
  }
  EXPECT_EQ(t->ReadMemory(0x10000), -1);
  // Reading 0xEFFF has a side effect: it restarts the NMI count. Starting from 3000, just short of
  // the 3072 period, shows that the count was really cleared.
  m.nmi_cycles = 3000;
  m.read(0xEFFF);
  EXPECT_EQ(m.nmi_cycles, 0);
}

TEST_F(ProconnTest, IrqRequestWaitsOutTheNmiHandler) {
  Rig rig(inline_ui);
  auto t = inline_board(rig, {});
  // False means only that the fixture could not be assembled, hence the skip; the periods are
  // checked inside the helper.
  if (!testing_support::expect_irq_phase_periods(*t))
    GTEST_SKIP() << "z80asm not found: no fixture program";
}

TEST_F(ProconnTest, PortDecoding) {
  struct Case {
    uint16_t port;
    int device;
  };
  // A low bit in the low byte selects the device: 0x7F has bit 7 low for PIO 0, 0xF7 has bit 3 low
  // for PIO 4, 0xFE has bit 0 low for the CTC. With all bits low, as in 0x0300, PIO 0 wins, while
  // 0xF8 and 0xFC select nothing although bit 0 is low.
  const Case cases[] = {
      {0x007F, 0}, {0x0300, 0}, {0x00BF, 1},  {0x00DF, 2},  {0x00EF, 3},
      {0x00F7, 4}, {0x01FE, 5}, {0x00FF, -1}, {0x00F8, -1}, {0x00FC, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(Proconn::port_device(c.port), c.device) << c.port;

  Rig rig(inline_ui);
  auto t = inline_board(rig);
  Proconn& m = t->board;
  m.out_port(0x037F, 0xCF);  // PIO 0 port B control: bit mode, direction word follows
  m.out_port(0x037F, 0xF0);
  EXPECT_EQ(m.pio[0].port[1].mode, z80pio::kBitControl);
  EXPECT_EQ(m.pio[0].port[1].direction, 0xF0);
  m.out_port(0x007F, 0x3C);
  EXPECT_EQ(m.pio[0].port[0].output_latch, 0x3C);
  EXPECT_EQ(m.in_port(0x017F), 0) << "control reads 0";
  // 0x45 has bit 0 set, making it a control word, and bit 2 set, announcing a time constant, so
  // the 0x10 that follows is stored as the constant.
  m.out_port(0x01FE, 0x45);  // CTC channel 2
  m.out_port(0x01FE, 0x10);
  EXPECT_EQ(m.ctc.time_constant[2], 0x10);
  EXPECT_EQ(m.in_port(0x01FE), 0x10);
  EXPECT_EQ(m.in_port(0x00FF), 0);
  m.out_port(0x00FF, 0x99);  // undecoded: no device changes
  for (const z80pio& p : m.pio) EXPECT_NE(p.port[0].output_latch, 0x99);

  // A reset clears PIOs 0 to 2 and leaves PIOs 3 and 4 and the CTC as they are.
  for (uint16_t port : {0x007F, 0x00BF, 0x00DF, 0x00EF, 0x00F7}) m.out_port(port, 0x42);
  t->ResetBoard();
  // All five port A latches held 0x42 before the reset, so a latch at 0 can only have been cleared
  // by it.
  for (int n = 0; n < 5; ++n)
    EXPECT_EQ(m.pio[static_cast<size_t>(n)].port[0].output_latch, n < 3 ? 0 : 0x42) << "PIO " << n;
  EXPECT_EQ(m.ctc.time_constant[2], 0x10);
}

TEST_F(ProconnTest, SnapshotHoldsRegistersAndBringsFieldsIntoRange) {
  Rig rig(inline_ui);
  auto t = inline_board(rig);
  Proconn& m = t->board;
  m.memory[0xF123] = 0x77;
  m.PC = 0x1234;
  m.IX = 0xBEEF;
  m.IM = 2;
  m.IFF1 = 1;
  m.lamp_store.set_lamp(3, true);
  SnapshotWriter saved;
  t->SaveState(saved);

  Rig rig_b(inline_ui);
  auto b = inline_board(rig_b);
  SnapshotReader in(saved.data());
  b->LoadState(in);
  // Nothing may be left over: a field saved but not loaded would show up here.
  EXPECT_EQ(in.remaining(), 0u);
  EXPECT_EQ(b->board.memory[0xF123], 0x77);
  EXPECT_EQ(b->GetPC(), 0x1234);
  EXPECT_EQ(b->board.IX, 0xBEEFu);
  EXPECT_EQ(b->board.IM, 2u);
  EXPECT_EQ(b->board.IFF1, 1u);
  EXPECT_TRUE(b->board.lamp_store.lit(3));

  // Out-of-range fields are brought into range.
  std::vector<uint8_t> odd = saved.data();
  // The record begins with 64K of memory and the four-byte step counter, so the registers start at
  // offset 65540. Changing that order or those sizes moves each offset patched below.
  const size_t regs = 65536 + 4;
  odd[regs - 4] = 0xFF;  // step counter -1
  odd[regs - 1] = 0xFF;
  odd[regs + 24 + 3] = 7;  // IM
  SnapshotReader odd_in(odd);
  b->LoadState(odd_in);
  // A negative step counter loads as 0, and an interrupt mode of 7 becomes 0 rather than the
  // nearest valid mode, 2.
  EXPECT_EQ(b->board.step_counter, 0);
  EXPECT_EQ(b->board.IM, 0u);
}

}  // namespace

// The specialization has to stand outside the unnamed namespace, in the scope of the primary
// template, and before the board thread below is instantiated with HookedZ80. Hooks it does not
// redefine are inherited from Z80StepHooks.
template <>
struct StepHooks<HookedZ80> : Z80StepHooks {
  static void after_instruction(HookedZ80& self, TraceEntry& e, int32_t cycles, bool run) {
    // This static function hides the inherited one, so the family's work is done only because it
    // is called here; without it irq_cycles would not advance.
    Z80StepHooks::after_instruction(self, e, cycles, run);
    ++self.own_hook_runs;
  }
};

namespace {

// Borrows the Proconn row, as the constructor of the base needs one.
class THookedZ80 final : public Z80BoardThread<HookedZ80> {
 public:
  explicit THookedZ80(BoardHost& host)
      : Z80BoardThread(board_row(kSystemProconn), host, "game.gam", "", {}) {
    start_thread(false);
  }
  // Shut down here, while the object is still whole; once this destructor ends, virtual calls
  // reach only the base class.
  ~THookedZ80() override { Shutdown(); }
};

TEST(Z80BoardOfItsOwn, ItsHookRunsBesideTheFamilysAndItReadsOnlyTheWholeRecord) {
  InlineExecutor ui;
  BoardHost host;
  host.ui = &ui;
  THookedZ80 t(host);
  t.ResetBoard();
  // Each NOP takes 4 cycles, so 500 steps must show as 2000 in both cycle counts.
  for (int i = 0; i < 500; ++i) t.board.step();  // NOPs from 0
  EXPECT_EQ(t.board.own_hook_runs, 500);
  EXPECT_EQ(t.board.irq_cycles, 500 * 4) << "the family's after_instruction ran in it";
  EXPECT_EQ(t.board.step_counter, 500) << "and the family's other hooks";
  EXPECT_EQ(t.cycle_total.load(), 500u * 4);
  // NOPs leave SP alone, so the traced value must equal the current one.
  EXPECT_EQ(t.trace_ring[static_cast<std::size_t>(t.trace_index)].u16(14), t.board.SP);

  // Earlier versions wrote no file of this board: the record without the registers is a
  // short one like any other.
  EXPECT_EQ(t.ShortStateSize(), 0u);
  SnapshotWriter older;
  // Follows the order of a full record, memory then step counter, but goes straight on to the
  // parts where the registers belong. With a short size of 0, loading must throw instead of
  // accepting it.
  older.bytes(t.board.memory.data(), t.board.memory.size());
  older.i32(t.board.step_counter);
  save_parts(older, t.board.leds, t.board.meter_store, t.board.lamp_store, t.board.triac_store,
             t.board.psg);
  SnapshotReader in(older.data());
  EXPECT_THROW(t.LoadState(in), SnapshotError);
}

}  // namespace
