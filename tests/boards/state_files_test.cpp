// State files of the boards whose records grew the CPU and chip state: the record without it,
// as earlier versions wrote it, still loads (memory and stores, the CPU left as it is), any
// other length is refused, and what is saved is the whole record.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "boards/ace1/tace1.h"
#include "boards/board_table.h"
#include "boards/impact/timpact.h"
#include "boards/mps2/tmps2.h"
#include "boards/proconn/tproconn.h"
#include "formats/machine_state.h"
#include "layout_fakes.h"
#include "machine/layout_tables.h"
#include "machine/settings.h"
#include "platform/snapshot.h"
#include "platform/ui_executor.h"
#include "test_support.h"

namespace {

struct Rig {
  Rig() {
    host.ui = &ui;
    host.layout = &layout;
    host.main = &bridge;
  }
  InlineExecutor ui;
  LayoutTables layout;
  layout_fakes::Bridge bridge;
  BoardHost host;
};

// What a state file of the older layout holds, written from a board's fields in their order:
// the memory, the step counter where the board has one, then the device stores.
template <class Board>
void z80_record(const Board& b, SnapshotWriter& out) {
  out.bytes(b.memory.data(), b.memory.size());
  out.i32(b.step_counter);
  save_parts(out, b.leds, b.meter_store, b.lamp_store, b.triac_store, b.psg);
}

void impact_record(const IMPACT& b, SnapshotWriter& out) {
  out.bytes(b.memory.data() + IMPACT::kRomSize, IMPACT::kRamSize);
  save_parts(out, b.alpha_display, b.leds, b.meter_store, b.lamp_store, b.triac_store);
}

void mps2_record(const MPS2& b, SnapshotWriter& out) {
  out.bytes(b.memory.data(), b.memory.size());
  out.i32(b.step_counter);
  save_parts(out, b.leds, b.meter_store, b.lamp_store, b.triac_store);
}

// One board: how to make it, its older record built from its present fields, and a way to
// change its state (memory, stores, step counter and program counter) by a seed.
struct BoardCase {
  const char* name;
  // Memory, then LEDs 80, meters 2, lamps 329, triacs 4 bytes; the Z80 boards' PSG 245 and
  // IMPACT's display 71 beside them.
  std::size_t older_length;
  std::function<std::unique_ptr<TSystem>(BoardHost&, const std::string&)> make;
  std::function<std::vector<uint8_t>(TSystem&)> older_record;
  std::function<void(TSystem&, int)> vary;
};

template <class Thread, class Record>
BoardCase board_case(const char* name, std::size_t older_length, Record record,
                     std::function<void(Thread&, int)> vary_pc) {
  BoardCase c;
  c.name = name;
  c.older_length = older_length;
  c.make = [](BoardHost& host, const std::string& dir) -> std::unique_ptr<TSystem> {
    auto t = std::make_unique<Thread>(host, "game.gam", dir, std::vector<std::string>{}, false);
    t->ResetBoard();
    return t;
  };
  c.older_record = [record](TSystem& t) {
    SnapshotWriter out;
    record(static_cast<Thread&>(t).board, out);
    return out.data();
  };
  c.vary = [vary_pc](TSystem& t, int seed) {
    auto& b = static_cast<Thread&>(t).board;
    for (std::size_t i = 0; i < b.memory.size(); ++i)
      b.memory[i] = static_cast<uint8_t>(i * 7 + seed);
    b.lamp_store.set_lamp(seed % 64, true);
    b.triac_store.write(static_cast<uint16_t>(0x1200 + seed));
    b.step_counter = 100 + seed;
    vary_pc(static_cast<Thread&>(t), seed);
  };
  return c;
}

std::vector<BoardCase> board_cases() {
  return {
      board_case<TProconn>("Proconn", 66200, z80_record<Proconn>,
                           [](TProconn& t, int seed) { t.board.PC = 0x1000u + seed; }),
      board_case<TACE1>("ACE1", 66200, z80_record<ACE1>,
                        [](TACE1& t, int seed) { t.board.PC = 0x2000u + seed; }),
      board_case<TIMPACT>("IMPACT", 16870, impact_record,
                          [](TIMPACT& t, int seed) { t.board.PC = 0x3000u + 2 * seed; }),
      board_case<TMPS2>("MPS2", 65955, mps2_record,
                        [](TMPS2& t, int seed) { t.board.pc = 0x4000 + 2 * seed; }),
  };
}

// Two boards of a case in different states: the one a file comes from, the one it goes to.
struct Pair {
  Pair(const BoardCase& c, const std::string& dir)
      : source(c.make(rig_a.host, dir)), target(c.make(rig_b.host, dir)) {
    c.vary(*source, 3);
    c.vary(*target, 5);
  }
  Rig rig_a, rig_b;
  std::unique_ptr<TSystem> source, target;
};

class StateFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_settings(); }
  void TearDown() override { reset_settings(); }
  testing_support::TempDir dir;
};

// Every board of the table that reads an older record has its case above.
TEST_F(StateFilesTest, EveryBoardWithAnOlderRecordHasItsCase) {
  std::vector<int32_t> covered;
  for (const BoardCase& c : board_cases()) {
    Rig rig;
    covered.push_back(c.make(rig.host, dir.path().string())->system_type);
  }
  for (const BoardRow* row : board_table()) {
    if (!row->make) continue;
    Rig rig;
    auto board = row->make(rig.host, "game.gam", dir.path().string(), {}, false);
    if (!board || board->ShortStateSize() == 0) continue;
    EXPECT_NE(std::find(covered.begin(), covered.end(), board->system_type), covered.end())
        << row->game_name << " reads an older record but has no case here";
  }
}

TEST_F(StateFilesTest, TheOlderRecordLoadsMemoryAndStoresAndLeavesTheCpu) {
  for (const BoardCase& c : board_cases()) {
    SCOPED_TRACE(c.name);
    Pair p(c, dir.path().string());
    TSystem& source = *p.source;
    TSystem& target = *p.target;
    const std::vector<uint8_t> older = c.older_record(source);
    SnapshotWriter whole;
    target.SaveState(whole);
    EXPECT_EQ(older.size(), c.older_length);
    ASSERT_LT(older.size(), whole.size());
    EXPECT_EQ(target.ShortStateSize(), older.size());

    const int32_t pc = target.GetPC();
    ASSERT_EQ(LoadMachineState(target, older), "");
    EXPECT_EQ(c.older_record(target), older) << "memory, step counter and stores as the file";
    EXPECT_EQ(target.GetPC(), pc) << "the CPU goes on from its own registers";

    SnapshotWriter saved;
    target.SaveState(saved);
    EXPECT_EQ(saved.size(), whole.size()) << "what is written is the whole record";
  }
}

TEST_F(StateFilesTest, TheWholeRecordLoadsWholeAndOtherLengthsAreRefused) {
  for (const BoardCase& c : board_cases()) {
    SCOPED_TRACE(c.name);
    Pair p(c, dir.path().string());
    TSystem& source = *p.source;
    TSystem& target = *p.target;
    SnapshotWriter whole;
    source.SaveState(whole);
    ASSERT_EQ(LoadMachineState(target, whole.data()), "");
    EXPECT_EQ(target.GetPC(), source.GetPC());
    SnapshotWriter loaded;
    target.SaveState(loaded);
    EXPECT_EQ(loaded.data(), whole.data());

    c.vary(target, 5);
    SnapshotWriter before;
    target.SaveState(before);
    const std::vector<uint8_t> older = c.older_record(source);
    const std::vector<uint8_t>& w = whole.data();
    auto longer = [](std::vector<uint8_t> v) {
      v.push_back(0);
      return v;
    };
    const std::vector<std::vector<uint8_t>> refused = {
        std::vector<uint8_t>(older.begin(), older.end() - 1),
        longer(older),
        std::vector<uint8_t>(w.begin(), w.end() - 1),
        longer(w),
    };
    for (const auto& bytes : refused) {
      EXPECT_NE(LoadMachineState(target, bytes), "") << bytes.size() << " bytes";
      SnapshotWriter after;
      target.SaveState(after);
      EXPECT_EQ(after.data(), before.data()) << "a refused file changes nothing";
    }
    // Straight to the board, a short record other than the older one is refused too.
    SnapshotReader in(w.data(), w.size() - 1);
    EXPECT_THROW(target.LoadState(in), SnapshotError);
    SnapshotWriter after;
    target.SaveState(after);
    EXPECT_EQ(after.data(), before.data());
  }
}

}  // namespace
