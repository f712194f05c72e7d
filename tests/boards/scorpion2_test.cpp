// ctest-labels: scorpion2 dotmatrix thread
// ctest-fixture-cases: Scorpion2Test.FixtureDrivesTheBoardAndTheDotmatrixBoardBesideIt
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "boards/dotmatrix/tdotmatrix_thread.h"
#include "boards/scorpion2/tscorpion2.h"
#include "layout_fakes.h"
#include "machine/display_refresh.h"
#include "machine/layout_tables.h"
#include "platform/ui_executor.h"
#include "test_support.h"

namespace f = layout_fakes;
using testing_support::read_bytes;
using testing_support::RecordingDebugger;
using testing_support::RecordingLog;
using testing_support::TempDir;
using testing_support::write_bytes;

namespace {

// RAM of tests/boards/fixtures/scorpion2_fixture.a09.
constexpr uint16_t kBoots = 0x0000, kSwitch0 = 0x0010, kIrqCount = 0x0012, kFirqCount = 0x0014,
                   kReelCount = 0x0016, kBankMark = 0x0018, kStatus = 0x0019;

// High byte first, as the 6809 stores words. The index a + 1u is not cut back to 16 bits, and
// operator[] does not check it, so both bytes must lie inside the RAM.
uint16_t word_at(const std::array<uint8_t, SCORPION2::kRamSize>& ram, uint16_t a) {
  return static_cast<uint16_t>(ram[a] << 8 | ram[a + 1u]);
}

// The main window's dot-matrix bridge, reduced to the one board beside it.
struct Bridge final : DotmatrixBridge {
  // Not owned. Null stands for a machine with no dot-matrix board: bytes and resets are then
  // dropped, and DotmatrixReady gives 0. The board behind the link must outlive its use here.
  DotmatrixLink* link = nullptr;
  void SendDotmatrixData(uint8_t byte) override {
    if (link) link->PushCommandByte(byte);
  }
  void ResetDotmatrix() override {
    if (link) link->ResetBoard();
  }
  // The sense is turned round here: bit 3 of the link's status word means busy, while the result
  // has 0x40 set when a board is present and not busy. The main board shows it as bit 6 of 0x2000.
  int DotmatrixReady() override { return link && (link->StatusWord() & 0x08) == 0 ? 0x40 : 0; }
};

struct FakeDotmatrix : DotmatrixSink {
  std::vector<std::vector<uint8_t>> frames;
  // Copies the 189 bytes, so a recorded frame stays as it was when the board redraws. The pointer
  // must give at least that many.
  void SetMap(const uint8_t* frame) override { frames.emplace_back(frame, frame + 189); }
};

// The host holds plain pointers to the fixture's own members, so a board must not outlive the test
// that made it. Tests keep their boards in locals, which go before the fixture does.
class Scorpion2Test : public ::testing::Test {
 protected:
  Scorpion2Test() {
    host.ui = &ui;
    host.debugger_main = &debugger;
    host.debugger_dotmatrix = &dm_debugger;
    host.layout = &layout;
    host.main = &main_bridge;
    host.log = &log;
    host.dotmatrix = &bridge;
    ComponentLinks c;
    c.lamp = &lamp0;
    layout.AddLampMapEntry(0, c, kLampKindLamp2, 0, 1, 0);
    layout.ReelSlots[0].reel = &reel0;
    layout.ReelKinds[0] = kReelKindReel;
    layout.AlphaDisplays[0] = &alpha;
    layout.DotmatrixDisplay = &dots;
  }
  void SetUp() override { reset_settings(); }
  void TearDown() override { reset_settings(); }

  // The ROM goes in before the reset because the 6809 takes its start address from 0xFFFE, which
  // lies in the image. The last constructor argument, false, leaves the stepping to the test,
  // through board.execute().
  std::unique_ptr<TSCORPION2> board(std::vector<std::string> roms) {
    auto t =
        std::make_unique<TSCORPION2>(host, "game.gam", dir.path().string(), std::move(roms), false);
    t->LoadRoms();
    t->ResetBoard();
    SetupReelBank(host, t->board.reel_store, 10, 5);
    return t;
  }

  InlineExecutor ui;
  RecordingDebugger debugger, dm_debugger;
  RecordingLog log;
  LayoutTables layout;
  f::Bridge main_bridge;
  f::Lamp lamp0;
  f::Reel reel0;
  f::Alpha alpha;
  FakeDotmatrix dots;
  Bridge bridge;
  BoardHost host;
  TempDir dir;
};

TEST_F(Scorpion2Test, RomDecodingPermutesAddressAndDataLines) {
  std::vector<uint8_t> chips(0x10000, 0);
  // Offset 0x0001 has just A0 set and lands at 0x0800, so A0 becomes A11. Its value 0x01 is read
  // back as 0x02, so data bit 0 becomes bit 1.
  chips[0x0001] = 0x01;
  chips[0x8000] = 0x80;
  chips[0x0004] = 0x41;
  write_bytes(dir / "rom.bin", chips);
  auto t = board({"rom.bin"});
  EXPECT_EQ(t->board.rom[0x0800], 0x02);
  EXPECT_EQ(t->board.rom[0x8000], 0x80) << "A15 and D7 keep their places";
  EXPECT_EQ(t->board.rom[0x0001], 0x03) << "0x0004 lands at 0x0001, data bits 0 and 6 on 1 and 0";
  EXPECT_EQ(TSCORPION2::map_address(0x0004), 0x0001);

  // Larger than the image: cut at 64 KB.
  write_bytes(dir / "huge.bin", std::vector<uint8_t>(0x18000, 0xFF));
  auto big = board({"huge.bin"});
  EXPECT_EQ(big->board.rom[0xFFFF], 0xFF);
}

TEST_F(Scorpion2Test, BankWindowAndIoReads) {
  std::vector<uint8_t> view(0x10000);
  // Each byte holds the high half of its own address, so a value read back tells which 256-byte
  // page it came from. The image is scrambled first because LoadRoms undoes that permutation.
  for (uint32_t i = 0; i < view.size(); ++i) view[i] = static_cast<uint8_t>(i >> 8);
  write_bytes(dir / "rom.bin", scramble_scorpion2(view));
  auto t = board({"rom.bin"});
  SCORPION2& m = t->board;
  struct Case {
    uint8_t bank;
    uint16_t address;
    uint8_t expected;
  };
  // The window at 0x6000 shows ROM from bank * 0x2000: bank 2 starts at 0x4000 and reads 0x40, and
  // bank 3 at 0x7FFF reaches offset 0x7FFF. Bank 6 reads the same as bank 2, so bit 2 plays no
  // part here. 0x5000 and 0x9000 lie outside the window and read their own page.
  const Case cases[] = {{0, 0x6000, 0x00}, {2, 0x6000, 0x40}, {6, 0x6000, 0x40},
                        {3, 0x7FFF, 0x7F}, {1, 0x5000, 0x50}, {1, 0x9000, 0x90}};
  for (const Case& c : cases) {
    m.write(0x2E00, c.bank);
    EXPECT_EQ(m.read(c.address), c.expected) << int(c.bank) << " " << std::hex << c.address;
  }
  EXPECT_EQ(m.read(0x232E), 0x81);
  EXPECT_EQ(m.read(0x2400), 2);
  bridge.link = nullptr;
  EXPECT_EQ(m.read(0x2000) & 0x40, 0) << "no dot-matrix board";
  t->stop_on_unmapped = 1;
  m.read(0x2001);
  EXPECT_EQ(t->run_state.load(), run_states::kStop);
  ASSERT_FALSE(log.lines.empty());
  EXPECT_EQ(log.lines.back().first, log_category::kMisc);
  EXPECT_EQ(log.lines.back().second, "?? 2001 Data");
}

TEST_F(Scorpion2Test, LampControlBitLetsLitLampsDecay) {
  std::vector<uint8_t> view(0x10000, 0x12);  // NOP everywhere
  // The reset vector, high byte first, is 0x8000. From there the CPU runs NOPs and writes to no
  // port, so the lamps change through the test's writes and the passing of time alone.
  view[0xFFFE] = 0x80;
  view[0xFFFF] = 0x00;
  write_bytes(dir / "rom.bin", scramble_scorpion2(view));
  auto t = board({"rom.bin"});
  SCORPION2& m = t->board;
  m.write(0x2300, 0x01);
  ASSERT_TRUE(m.lamp_store.lit(0));
  m.write(0x2324, 0x01);
  m.write(0x2301, 0x01);
  EXPECT_FALSE(m.lamp_store.lit(8)) << "ignored while bit 0 is set";
  // A NOP takes 2 cycles, so the lamp is still lit after about 22000 cycles and out after about
  // 24000. Nothing refreshes it in between.
  for (int i = 0; i < 11000; ++i) m.execute();
  EXPECT_TRUE(m.lamp_store.lit(0));
  for (int i = 0; i < 1000; ++i) m.execute();
  EXPECT_FALSE(m.lamp_store.lit(0)) << "out 12 decay ticks after its last write";
}

TEST_F(Scorpion2Test, FixtureDrivesTheBoardAndTheDotmatrixBoardBesideIt) {
  const auto main_image = assembled_fixture("scorpion2_fixture");
  const auto dm_image = assembled_fixture("dotmatrix_fixture");
  if (main_image.empty() || dm_image.empty()) GTEST_SKIP() << "fixtures not assembled (no asm80)";
  write_bytes(dir / "main.bin", scramble_scorpion2(main_image));
  write_bytes(dir / "dm.bin", dm_image);
  settings.coin_values.InMeter[0] = 5;
  InputMatrix[0] = 0x03;
  InputMatrix[8] = 0x05;

  auto dm = std::make_unique<TDOTMATRIX>(host, "game.gam", dir.path().string(),
                                         std::vector<std::string>{"dm.bin"}, false);
  dm->LoadRoms();
  dm->ResetBoard();
  // Set before the main board runs a step, since a byte sent while the link is null is lost.
  bridge.link = dm->dotmatrix_link();
  auto t = board({"main.bin"});
  BoardInputRegisters* inputs = t->input_registers();
  ASSERT_NE(inputs, nullptr);
  inputs->SetAuxBits(0x10, true);
  // The boards take turns, one step each, so the dot-matrix board can take a byte and drop its
  // busy bit while the main program waits on it.
  for (int i = 0; i < 200000; ++i) {
    t->board.execute();
    dm->board.execute();
  }
  inputs->SetAuxBits(0x10, false);
  const SCORPION2& m = t->board;
  EXPECT_EQ(word_at(m.ram, kBoots), 1);
  EXPECT_EQ(m.ram[kBankMark], 0x5A);
  // The sum is 0xB3: 0x03 from InputMatrix[0], 0x10 from SetAuxBits, and InputMatrix[8] = 5 moved
  // up five bits, which is 0xA0.
  EXPECT_EQ(m.ram[kSwitch0], 0x03 | 0x10 | 0xA0) << "matrix, coin byte and byte 8 bits 0-2";
  EXPECT_EQ(m.ram[kStatus] & 0x40, 0x40) << "the dot-matrix board is not busy";
  for (int lamp : {0, 7, 136}) EXPECT_TRUE(m.lamp_store.lit(lamp)) << lamp;
  EXPECT_EQ(lamp0.state, 1);

  const int written = word_at(m.ram, kReelCount);
  ASSERT_GT(written, 96);
  // Asserted rather than expected, because back() on an empty vector is undefined.
  ASSERT_FALSE(reel0.positions.empty());
  EXPECT_EQ(reel0.positions.back(), m.reel_store.reels[0].shown_position);

  const std::string message = "SCORPION2 RUNS";
  for (size_t i = 0; i < message.size(); ++i) {
    EXPECT_EQ(m.bfm_display.cells[i] & 0x7F, message[i]) << i;
    EXPECT_EQ(dm->board.frame[i], message[i]) << "relayed byte " << i;
  }
  EXPECT_FALSE(main_bridge.meter_updates == 0) << "meter 0 counted";
  EXPECT_GE(settings.cash_totals.TotalIn, 5);

  const double cycles = t->cycle_total;
  // One IRQ per 2000 cycles. The margin of 3 covers a period in progress and a count the program
  // has not stored yet.
  EXPECT_NEAR(word_at(m.ram, kIrqCount), cycles / 2000, 3);
  EXPECT_GT(word_at(m.ram, kFirqCount), 10);

  // The trace shows the bank of its moment and the registers.
  t->ShowTrace();
  ASSERT_EQ(debugger.code_lines.size(), 4000u);
  EXPECT_EQ(debugger.code_lines.back().size(), 35u + 28u);

  // A snapshot carries the registers and a short one is refused.
  SnapshotWriter out;
  t->SaveState(out);
  // The PC is kept at the moment of saving, then 100 more steps move the board on, so the
  // comparison after LoadState rests on the restored registers.
  const uint32_t pc = t->board.pc;
  for (int i = 0; i < 100; ++i) t->board.execute();
  SnapshotReader in(out.data());
  t->LoadState(in);
  EXPECT_EQ(t->board.pc, pc);
  // One byte short is enough for LoadState to throw rather than accept the state.
  SnapshotReader shorter(out.data().data(), out.size() - 1);
  EXPECT_THROW(t->LoadState(shorter), SnapshotError);
}

}  // namespace
