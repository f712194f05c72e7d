// ctest-no-gui
// ctest-labels: tools thread
// The IO monitor's model over the boards' IO tables: which reading a row shows, and every board
// of the table showing a state set on it while its thread runs, read only while parked.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "blank_board.h"
#include "boards/ace1/tace1.h"
#include "boards/board_table.h"
#include "boards/impact/timpact.h"
#include "boards/m1a/tm1a.h"
#include "boards/mps2/tmps2.h"
#include "boards/mpu3/tmpu3.h"
#include "boards/mpu4/tmpu4.h"
#include "boards/mpu5/tmpu5.h"
#include "boards/scorpion2/tscorpion2.h"
#include "boards/scorpion4/tscorpion4.h"
#include "boards/system80/tsys80.h"
#include "machine/layout_tables.h"
#include "machine/settings.h"
#include "platform/sound/sound_device.h"
#include "platform/ui_executor.h"
#include "sound/sample.h"
#include "stub_board.h"
#include "test_support.h"
#include "ui/tools/io_monitor_model.h"

using namespace std::chrono_literals;
using testing_support::pump_until;
using testing_support::TempDir;

namespace {

// Readers over values the test sets; empty optionals stand for rows not driven now.
struct Sources {
  // aux_port and aux_press both feed kAuxRow1, so that row has two readers competing for one set
  // of shapes.
  std::optional<IoReading> aux_port, aux_press, strobe, switches, meters;
  // The inner lambda's capture refers to the member itself, so a table built once sees whatever
  // the test assigns later, including a reset to empty. The Sources object must therefore outlive
  // its table.
  IoTable table() {
    auto from = [](std::optional<IoReading>& v) { return [&v] { return v; }; };
    // Order matters here: aux_press stands after aux_port, and on a first read, when both readings
    // are new, the later entry wins the row.
    return {{IoRow::kAuxRow1, from(aux_port)},
            {IoRow::kStrobe, from(strobe)},
            {IoRow::kMeters, from(meters)},
            {IoRow::kAuxRow1, from(aux_press)},
            {IoRow::kSwitches, from(switches)}};
  }
};

// 0x11 sets bits 0 and 4 while 0x44 sets bits 2 and 6. The two readings share no bit, so shapes 0
// and 6 tell which reader the row took.
TEST(IoMonitorRead, ARowShowsTheReaderThatChangedLast) {
  Sources in;
  in.aux_port = IoReading{0x11};
  in.aux_press = IoReading{0x44};
  IoMonitorModel m;
  const IoTable table = in.table();
  m.Read(table);
  EXPECT_EQ(m.shapes().aux[0][6], true) << "first read: the later reader of the row wins";
  EXPECT_EQ(m.shapes().aux[0][0], false);

  // The generation is the model's change counter. It must stand still when a read brings the same
  // values, since a repaint hangs on it.
  const uint32_t quiet = m.generation();
  m.Read(table);
  EXPECT_EQ(m.generation(), quiet) << "nothing changed, nothing to repaint";

  // Only the port moves, from 0x11 to 0x01, while aux_press still reads 0x44. Table order alone
  // would keep 0x44 on the row; the change makes the earlier reader win.
  in.aux_port = IoReading{0x01};
  m.Read(table);
  EXPECT_EQ(m.shapes().aux[0][0], true) << "the board's port changed: it shows";
  EXPECT_EQ(m.shapes().aux[0][6], false);
  in.aux_press = IoReading{0x80};
  m.Read(table);
  EXPECT_EQ(m.shapes().aux[0][7], true) << "then a press of the byte's inputs";
  EXPECT_EQ(m.shapes().aux[0][0], false);

  // 0x81 lights meters 0 and 7. The reset then makes the reader return an empty optional, which
  // must neither clear the row nor count as a reading of zero.
  in.meters = IoReading{0x81};
  m.Read(table);
  in.meters.reset();
  m.Read(table);
  EXPECT_EQ(m.shapes().meters[7], true) << "a row no reader drives keeps what it showed";
  // The value is the same 0x81 as before the gap, yet the generation has to move: an empty reading
  // ends the old one, so its return counts as a change.
  in.meters = IoReading{0x81};
  const uint32_t before = m.generation();
  m.Read(table);
  EXPECT_NE(m.generation(), before) << "driven again: shown again";
}

// The strobe picks which byte of the 32-bit switch word is shown. Strobe 2 takes bits 16-23, which
// land in the first eight shapes of the second switch group; shape 8 belongs to byte 3 and stays
// off.
TEST(IoMonitorRead, TheStrobeShowsTheSwitchBytesAsTheyAreNow) {
  Sources in;
  in.strobe = IoReading{2};
  in.switches = IoReading{0x00FF0000};  // byte 2: Switch21-Switch28
  IoMonitorModel m;
  const IoTable table = in.table();
  m.Read(table);
  EXPECT_EQ(m.shapes().lamp_selects[2], true);
  EXPECT_EQ(m.shapes().switches[1][0], true);
  EXPECT_EQ(m.shapes().switches[1][8], false);

  // The strobe stays at 2 and byte 2 falls from 0xFF to 0x0F, so shapes 4-7 go out and 0-3 stay. A
  // model that looked at the switches only when the strobe changed would fail here.
  in.switches = IoReading{0x000F0000};
  m.Read(table);
  EXPECT_EQ(m.shapes().switches[1][4], false) << "a switch opened under the same strobe";
  EXPECT_EQ(m.shapes().switches[1][3], true);

  // The switch word is now zero, but strobe 7 selects no byte, so shape 3 keeps the state that
  // strobe 2 left.
  in.strobe = IoReading{7};
  in.switches = IoReading{0};
  m.Read(table);
  EXPECT_EQ(m.shapes().lamp_selects[7], true);
  EXPECT_EQ(m.shapes().switches[1][3], true) << "strobe 7 shows no switch byte";
}

// What a row should read, in table order: the later reading of a row is the one shown.
struct Expected {
  // A vector and not a map, because a row may be entered twice and the order of entries decides
  // which reading is shown.
  std::vector<std::pair<IoRow, IoReading>> readings;
  void operator()(IoRow row, IoReading r) { readings.emplace_back(row, r); }
  // The strobe beside the switch bytes it shows.
  void strobe(int column, const std::array<uint8_t, 4>& matrix) {
    (*this)(IoRow::kStrobe, {static_cast<uint32_t>(column)});
    (*this)(IoRow::kSwitches, {static_cast<uint32_t>(matrix[0] | matrix[1] << 8 | matrix[2] << 16 |
                                                     matrix[3] << 24)});
  }
  // Each closure holds its own copy of the reading, so unlike the table from Sources this one is
  // fixed when built and doesn't depend on the Expected object afterwards.
  IoTable table() const {
    IoTable t;
    for (const auto& [row, r] : readings) t.push_back({row, [r = r] { return r; }});
    return t;
  }
};

// Sets a known state on the parked board and says what the window shows of it.
using SetAndExpect = std::function<void(TSystem&, Expected& expected)>;

// Wraps a case written for one board class so that cases of different classes fit in one map. The
// static_cast is unchecked: the case must be filed under the type number of the class T it names.
template <class T>
SetAndExpect on(std::function<void(T&, Expected&)> fn) {
  return [fn](TSystem& t, Expected& e) { fn(static_cast<T&>(t), e); };
}

// Gives six reels consecutive positions, so a swapped pair shows up. With first = 20, reels 0 to 5
// stand at 20 to 25. The bank must have at least six reels.
template <class Bank>
void place_reels(Bank& bank, int first) {
  for (int r = 0; r < 6; ++r) bank.reels[static_cast<std::size_t>(r)].position = first + r;
}

// Cases by board type. Each writes raw state into the board, then lists what the rows should read,
// worked out by hand and not through the board's own table. The map is built once, but the cases
// keep no board: they get it when called, which must be while its thread is parked.
const std::map<int, SetAndExpect>& board_cases() {
  static const std::map<int, SetAndExpect> m = {
      {kSystemMPU3, on<TMPU3>([](TMPU3& t, Expected& e) {
         MPU3& b = t.board;
         // A board setting, not part of the board object, so it would outlast this board if the
         // test didn't reset the settings before each one.
         settings.board_options.display_port = 1;
         b.triac_store.write(0x0155);
         b.pia[1].ora = 0x3C;
         b.pia[1].orb = 0x81;
         b.pia[2].ora = 0x02;
         // Column 3 selects InputMatrix[3], so 0x5A is expected in the top byte of the switch
         // word, 0x5A000000.
         b.decoder.column = 3;
         InputMatrix[3] = 0x5A;
         e(IoRow::kTriacs, {0x0155});
         e(IoRow::kMeters, {0x3C});
         e(IoRow::kReelRow1, {0x02, {0, 0}});
         e.strobe(3, {0, 0, 0, 0x5A});
         e(IoRow::kLampDrives, {0x81});
       })},
      {kSystemMPU4, on<TMPU4>([](TMPU4& t, Expected& e) {
         MPU4& b = t.board;
         settings.machine_options.Reel = 2;
         b.pia[MPU4::kPiaSwitches].orb = 0x2A;
         b.pia[MPU4::kPiaReels].ora = 0x03;
         b.pia[MPU4::kPiaReels].orb = 0xC0;
         b.pia[MPU4::kPiaSound].orb = 0x30;
         // Reel r stands at 10 + r. The rows don't follow reel order: row 1 takes reels 2 and 3
         // (12, 13), row 2 takes reels 0 and 1 (10, 11).
         for (int r = 0; r < 6; ++r) b.reel_store.position[static_cast<std::size_t>(r)] = 10 + r;
         // Column 5 shows switch byte 1 again, as column 1 does, which is why the case sets
         // InputMatrix[1].
         b.decoder.column = 5;
         b.decoder.enabled = 1;
         InputMatrix[1] = 0x81;
         // The lamp drives join two ports into one word: port B is the high byte and port A the
         // low one, so 0x12 and 0x34 read 0x1234.
         b.pia[MPU4::kPiaLamps].orb = 0x12;
         b.pia[MPU4::kPiaLamps].ora = 0x34;
         // This port isn't shown as it stands: 0xF0 here is expected as 0x0F in the segments row.
         b.pia[MPU4::kPiaLeds].ora = 0xF0;
         // 0x11 and 0x22 differ from the input bytes 0x44 and 0x55 set below, so a table with the
         // readers in the wrong order would show the wrong value in both rows.
         b.pia[MPU4::kPiaAux].ora = 0x11;
         b.pia[MPU4::kPiaAux].orb = 0x22;
         InputMatrix[4] = 0x44;
         InputMatrix[5] = 0x55;
         e(IoRow::kTriacs, {0x2A});
         e(IoRow::kReelRow1, {0x03, {12, 13}});
         e(IoRow::kReelRow2, {0x30, {10, 11}});
         e(IoRow::kReelRow3, {0xC0, {14, 15}});  // wiring 2: reels 4 and 5; no meters there
         e.strobe(5, {0, 0x81, 0, 0});
         e(IoRow::kLampDrives, {0x1234});
         e(IoRow::kSegments, {0x0F});
         // Pressed inputs of bytes 4 and 5 read after the aux port in the same rows.
         e(IoRow::kAuxRow1, {0x44});
         e(IoRow::kAuxRow2, {0x55});
       })},
      {kSystemMPU5, on<TMPU5>([](TMPU5& t, Expected& e) {
         t.board.asic.reg9 = 0x21;
         t.board.duart.output_pins = 0x42;
         t.board.asic.optic = 3;
         e(IoRow::kMeters, {0x21});
         e(IoRow::kAuxRow1, {0x42});
         e(IoRow::kAuxRow2, {3});
       })},
      {kSystemIMPACT, on<TIMPACT>([](TIMPACT& t, Expected& e) {
         IMPACT& b = t.board;
         b.triac_store.write(0x0123);
         b.meter_store.meter_byte = 0x15;
         // One word feeds two rows: its high byte 0x12 goes to reel row 1 and its low byte 0x34 to
         // row 2. Row 3 takes reel_byte.
         b.reel_word = 0x1234;
         b.reel_byte = 0x56;
         place_reels(b.reel_store, 20);
         e(IoRow::kTriacs, {0x0123});
         e(IoRow::kMeters, {0x15});
         e(IoRow::kReelRow1, {0x12, {22, 23}});
         e(IoRow::kReelRow2, {0x34, {20, 21}});
         e(IoRow::kReelRow3, {0x56, {24, 25}});
       })},
      {kSystemSCORPION4, on<TSCORPION4>([](TSCORPION4& t, Expected& e) {
         SCORPION4& b = t.board;
         b.meter_latch = 0x81;
         b.SIM.image[sim_module::PADAT] = 0x21;
         b.SIM.image[sim_module::PBDAT] = 0x07;
         // Set as 0x0F but expected as 0xF0 in reel row 3, so the table has to convert these pins
         // and not pass them on.
         b.duart.output_pins = 0x0F;
         place_reels(b.reel_store, 30);
         e(IoRow::kMeters, {0x81});
         e(IoRow::kReelRow1, {0x21, {30, 31}});
         e(IoRow::kReelRow2, {0x07, {32, 33}});
         e(IoRow::kReelRow3, {0xF0, {34, 35}});
       })},
      {kSystemM1A, on<TM1A>([](TM1A& t, Expected& e) {
         // Only positions are set here; the bits of the three reel rows are expected to be zero.
         place_reels(t.board.reel_store, 40);
         e(IoRow::kReelRow1, {0, {40, 41}});
         e(IoRow::kReelRow2, {0, {42, 43}});
         e(IoRow::kReelRow3, {0, {44, 45}});
       })},
      {kSystemSCORPION2, on<TSCORPION2>([](TSCORPION2& t, Expected& e) {
         auto& r = t.board.reel_store.reels;
         place_reels(t.board.reel_store, 50);
         // Each row packs two reels' phases into a byte, the odd reel in the high half: reels 1
         // and 0 give 0x53, reels 3 and 2 give 0x69.
         r[0].last_phase = 0x3;
         r[1].last_phase = 0x5;
         r[2].last_phase = 0x9;
         r[3].last_phase = 0x6;
         e(IoRow::kReelRow1, {0x53, {50, 51}});
         e(IoRow::kReelRow2, {0x69, {52, 53}});
       })},
      {kSystemMPS2, on<TMPS2>([](TMPS2& t, Expected& e) {
         t.board.ppi[0].pins[PPI8255::kPortC] = 0x66;
         // This case sets four reels through shown_position. Row 1 shows reels 2 and 3, row 2
         // shows reels 0 and 1.
         for (int r = 0; r < 4; ++r)
           t.board.reels.reels[static_cast<std::size_t>(r)].shown_position = 60 + r;
         e(IoRow::kMeters, {0x66});
         e(IoRow::kReelRow1, {0, {62, 63}});
         e(IoRow::kReelRow2, {0, {60, 61}});
       })},
      {kSystemSYSTEM80, on<TSYS80>([](TSYS80& t, Expected& e) {
         for (int r = 0; r < 4; ++r)
           t.board.reels.reels[static_cast<std::size_t>(r)].shown_position = 70 + r;
         e(IoRow::kReelRow1, {0, {72, 73}});
         e(IoRow::kReelRow2, {0, {70, 71}});
       })},
      {kSystemACE1, on<TACE1>([](TACE1& t, Expected& e) {
         ACE1& b = t.board;
         auto& out = b.ppi[ACE1::kPpiOutputs].pins;
         auto& strobe = b.ppi[ACE1::kPpiStrobe].pins;
         out[PPI8255::kPortA] = 0x0F;
         out[PPI8255::kPortB] = 0xFF;
         // Column 2 selects InputMatrix[2], so 0xC3 is expected in byte 2 of the switch word,
         // 0x00C30000.
         b.strobe_column = 2;
         InputMatrix[2] = 0xC3;
         strobe[PPI8255::kPortA] = 0x7E;
         strobe[PPI8255::kPortB] = 0x99;
         strobe[PPI8255::kPortC] = 0xA2;
         b.reel_strobe_port = 0x3C;
         e(IoRow::kTriacs, {0x0F});
         e(IoRow::kMeters, {0xF5});
         e.strobe(2, {0, 0, 0xC3, 0});
         e(IoRow::kLampDrives, {0x99});
         e(IoRow::kSegments, {0x7E});
         e(IoRow::kAuxRow1, {0xA0});
         e(IoRow::kAuxRow2, {0x0A});
         e(IoRow::kAuxRow3, {0x3C});
       })},
  };
  return m;
}

using IoMonitorBoardsTest = testing_support::BlankBoardTest;

// For each board that can be built: start it, let it run, set the case's state while it is parked,
// compare the model's shapes with the expected ones, then read it ten times while it runs.
TEST_F(IoMonitorBoardsTest, EveryBoardShowsItsStateWhileItsThreadRuns) {
  int shown = 0;
  for (const BoardRow* row : board_table()) {
    if (!row->make) continue;
    SCOPED_TRACE(row->game_name);
    reset_board_settings();  // the cases set wiring options
    TempDir dir;
    std::unique_ptr<TSystem> t = testing_support::start_blank_board(*row, host, dir.path());
    // A board that can't be started here is skipped; the count at the end limits how many may be.
    if (!t) continue;
    engine.set_board(t.get());
    ASSERT_TRUE(testing_support::run_blank_board(*t, ui, 100000u)) << "the board runs";

    const auto found = board_cases().find(row->type);
    if (found == board_cases().end()) {
      // A board type without a case may only have an empty table, so giving a board a table means
      // adding a case for it too.
      EXPECT_TRUE(t->IoMonitorTable().empty())
          << row->game_name << " has an IO table but no case here";
    } else {
      ASSERT_FALSE(t->IoMonitorTable().empty());
      Expected readings;
      // Both models start blank and get their readings through the same code. The comparison
      // therefore tests the board's table; how bits map to shapes is not checked by it.
      IoMonitorModel expected, model;
      // The case writes fields that the board thread also uses, so it may run only inside this
      // call, while the thread is held.
      ASSERT_TRUE(t->WithBoardParked([&] { found->second(*t, readings); }, -1,
                                     testing_support::kParkLimit));
      expected.Read(readings.table());
      ASSERT_TRUE(model.ReadBoard(*t));
      EXPECT_EQ(t->run_state.load(), run_states::kParked) << "a held board stays held";
      EXPECT_EQ(model.shapes(), expected.shapes());
      ++shown;

      // Reading at the window's rate while the board runs: each read parks it for a moment,
      // and after each read it runs on. A loaded machine may leave the board thread waiting
      // for a core longer than the window would wait for a read, or than a 40 ms gap: the
      // read is given time to park it, and the board time to take its next step.
      t->run_state = run_states::kRun;
      int reads = 0, moved = 0;
      for (int i = 0; i < 10; ++i) {
        // The predicate is never true, so this simply serves the UI queue for 40 ms, the gap
        // between two reads.
        pump_until(
            ui, [] { return false; }, 40ms);
        reads += model.ReadBoard(*t, 30s) ? 1 : 0;
        // Taken after the read returns, so a later change of the count proves that the board took
        // a step since then. If none comes, the loop stops and the counts below fail.
        const uint32_t read_at = t->cycle_total.load();
        if (!pump_until(
                ui, [&] { return t->cycle_total.load() != read_at; }, 30s))
          break;
        ++moved;
      }
      EXPECT_EQ(reads, 10);
      EXPECT_EQ(moved, 10) << "the board runs on after each read";
      EXPECT_EQ(t->run_state.load(), run_states::kRun);
    }
    // The engine was given a bare pointer, so it must let go before the board is shut down and
    // destroyed at the end of this pass.
    engine.set_board(nullptr);
    ASSERT_TRUE(t->Shutdown());
    EXPECT_EQ(t->failure(), "");
  }
  // Keeps the test from passing by skipping boards: with ten cases, at least nine boards must have
  // been compared.
  EXPECT_GE(shown, static_cast<int>(board_cases().size()) - 1) << "only SCORPION4 may skip";
}

}  // namespace
