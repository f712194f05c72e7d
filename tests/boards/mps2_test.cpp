// ctest-labels: mps2 tms99xx thread
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "boards/mps2/tmps2.h"
#include "layout_fakes.h"
#include "machine/settings.h"
#include "platform/snapshot.h"
#include "platform/ui_executor.h"
#include "test_support.h"

namespace f = layout_fakes;
using testing_support::TempDir;
using testing_support::write_bytes;

namespace {

constexpr uint16_t kWorkspace = 0xF000, kStart = 0x0100, kSwitchCopy = 0xE900;

// The fixture program as TMS9995 words: sets every PPI port to output, lights a lamp row,
// writes a BCD digit, starts the hopper, pulses a meter, writes the tone chip on a port C
// rising edge and copies one switch byte to RAM, then loops.
const std::vector<uint16_t> kProgram = {
    0x0201, 0x8000, 0xD801,      0xC00F,  // LI R1,>8000 ; MOVB R1,@>C00F  PPI 3 all output
    0xD801, 0xC003, 0xD801,      0xC00B,  // PPI 0 and PPI 2 all output
    0x0201, 0x0300, 0xD801,      0xC00E,  // PPI 3 port C = 3 (lamp row, digit)
    0x0201, 0x0100, 0xD801,      0xC00C,  // PPI 3 port A = >01
    0x0201, 0x8000, 0xD801,      0xC00D,  // PPI 3 port B = >80
    0x0201, 0x2800, 0xD801,      0xC001,  // PPI 0 port B = >28: digit value 5
    0x0201, 0x0200, 0xD801,      0xC000,  // PPI 0 port A = >02: hopper motor
    0x0201, 0x0100, 0xD801,      0xC002,  // PPI 0 port C = >01: meter 0
    0x0201, 0x9F00, 0xD801,      0xC009,  // PPI 2 port B = >9F
    0x0201, 0x0400, 0xD801,      0xC00A,  // PPI 2 port C bit 2 rises: one tone chip write
    0xD801, 0xC00A,                       // held high: no second write
    0xD820, 0xC006, kSwitchCopy,          // MOVB @>C006,@>E900
    0x10FF,                               // JMP $
};

std::vector<uint8_t> rom_of(const std::vector<uint16_t>& program, size_t size) {
  std::vector<uint8_t> rom(size, 0);
  const uint16_t vector[2] = {kWorkspace, kStart};
  for (int i = 0; i < 2; ++i) {
    rom[2 * i] = static_cast<uint8_t>(vector[i] >> 8);
    rom[2 * i + 1] = static_cast<uint8_t>(vector[i]);
  }
  for (size_t i = 0; i < program.size(); ++i) {
    rom[kStart + 2 * i] = static_cast<uint8_t>(program[i] >> 8);
    rom[kStart + 2 * i + 1] = static_cast<uint8_t>(program[i]);
  }
  return rom;
}

struct Rig {
  explicit Rig(UiExecutor& ui) {
    host.ui = &ui;
    host.layout = &layout;
    host.main = &bridge;
  }
  LayoutTables layout;
  f::Bridge bridge;
  BoardHost host;
};

class Mps2Test : public ::testing::Test {
 protected:
  void SetUp() override { reset_settings(); }
  void TearDown() override { reset_settings(); }

  std::unique_ptr<TMPS2> board(Rig& rig, std::vector<std::string> roms) {
    auto t =
        std::make_unique<TMPS2>(rig.host, "game.gam", dir.path().string(), std::move(roms), false);
    t->LoadRoms();
    t->ResetBoard();
    return t;
  }
  static void run(TMPS2& t, int steps) {
    for (int i = 0; i < steps; ++i) t.board.execute();
  }

  TempDir dir;
  InlineExecutor ui;
};

TEST_F(Mps2Test, FixtureDrivesLampsLedsHopperMeterSoundAndReadsSwitches) {
  write_bytes(dir / "a.bin", rom_of(kProgram, 0x8000));
  Rig rig(ui);
  auto t = board(rig, {"a.bin"});
  settings.board_options.hopper_input_bits = 0;
  InputMatrix[0] = 0xFF;
  run(*t, 200);
  const MPS2& b = t->board;
  EXPECT_EQ(b.pc, kStart + 2 * (kProgram.size() - 1));
  for (int i = 0; i < MPS2::kLamps; ++i)
    EXPECT_EQ(b.lamp_store.hold[i] != 0, i == 48 || i == 63) << "lamp " << i;
  EXPECT_EQ(b.hopper.running, 1);
  EXPECT_EQ(b.meter_store.meter_byte & 1, 1);
  EXPECT_EQ(b.memory[kSwitchCopy], 0xE0);
  InputMatrix[0] = 0;
}

TEST_F(Mps2Test, RomsLoadInListOrderAndStopAtTheImageEnd) {
  std::vector<uint8_t> first(0x8000, 0x11), second(0x9000, 0x22);
  write_bytes(dir / "one.bin", first);
  write_bytes(dir / "two.bin", second);
  Rig rig(ui);
  auto t = board(rig, {"one.bin", "missing.bin", "two.bin"});
  EXPECT_EQ(t->board.memory[0x7FFF], 0x11);
  EXPECT_EQ(t->board.memory[0x8000], 0x22);
  EXPECT_EQ(t->board.memory[0xFFFF], 0x22);
}

TEST_F(Mps2Test, RomWriteIsUnmappedAndRamWriteReachesNvram) {
  write_bytes(dir / "a.bin", rom_of({0x10FF}, 0x8000));
  Rig rig(ui);
  auto t = board(rig, {"a.bin"});
  t->stop_on_unmapped = 1;
  t->board.write(0x0100, 0xAA);
  EXPECT_EQ(t->board.memory[0x0100], 0x10);
  EXPECT_EQ(t->run_state.load(), run_states::kStop);
  t->board.write(0xE900, 0x5A);
  t->SaveNvram();
  auto t2 = board(rig, {"a.bin"});
  EXPECT_EQ(t2->board.memory[0xE900], 0x5A);
}

TEST_F(Mps2Test, SwitchBytesDealTheInputMatrixOut) {
  write_bytes(dir / "a.bin", rom_of({0x10FF}, 0x8000));
  Rig rig(ui);
  auto t = board(rig, {"a.bin"});
  InputMatrix[0] = 0xFF;
  EXPECT_EQ(t->board.read(0xC006), 0xE0);
  EXPECT_EQ(t->board.read(0xC005), 0x1F);
  EXPECT_EQ(t->board.read(0xC008), 0xFF);
  InputMatrix[0] = 0;
}

TEST_F(Mps2Test, SerialControllersIdleAndExternalSignals) {
  write_bytes(dir / "a.bin", rom_of({0x10FF}, 0x8000));
  Rig rig(ui);
  auto t = board(rig, {"a.bin"});
  MPS2& b = t->board;
  run(*t, 5);
  EXPECT_EQ(b.cru_read(38), 1);
  EXPECT_EQ(b.cru_read(39), 1);
  EXPECT_EQ(b.int_latches & 0x02, 0);
  const uint16_t before = b.serial_b.cru_output;
  b.cru_write(2 * 0x8000, 1);  // IDLE
  b.cru_write(6 * 0x8000, 1);  // CKOF
  EXPECT_EQ(b.serial_b.cru_output, before);
}

TEST_F(Mps2Test, ReelCommandThroughControllerALinkIsAnswered) {
  write_bytes(dir / "a.bin", rom_of({0x10FF}, 0x8000));
  Rig rig(ui);
  auto t = board(rig, {"a.bin"});
  MPS2& b = t->board;
  const char cmd[] =
      "\x40"
      "g";  // status request: answered "A", busy bits, "P"
  std::copy(cmd, cmd + 2, b.serial_a.reel_command_buffer.begin());
  b.serial_a.reel_command_length = 2;
  b.serial_a.reel_command_ready = 1;
  run(*t, 1);
  EXPECT_EQ(b.serial_a.reel_command_ready, 0);
  ASSERT_GT(b.reels.reply_length, 0);
  EXPECT_EQ(b.serial_a.queue_length, std::min<int>(b.reels.reply_length, tms9902::kQueueSize));
}

TEST_F(Mps2Test, SnapshotHoldsMemoryAndRegistersAndRefusesShortData) {
  write_bytes(dir / "a.bin", rom_of(kProgram, 0x8000));
  Rig rig(ui);
  auto t = board(rig, {"a.bin"});
  run(*t, 50);
  SnapshotWriter out;
  t->SaveState(out);
  std::vector<uint8_t> data = out.data();
  ASSERT_GT(data.size(), MPS2::kImageSize);
  auto t2 = board(rig, {"a.bin"});
  SnapshotReader in(data);
  t2->LoadState(in);
  EXPECT_EQ(t2->board.pc, t->board.pc);
  EXPECT_EQ(t2->board.wp, t->board.wp);
  data.resize(MPS2::kImageSize + 4);
  SnapshotReader shorter(data);
  t2->board.memory[0xE800] = 0x77;
  EXPECT_ANY_THROW(t2->LoadState(shorter));
  EXPECT_EQ(t2->board.memory[0xE800], 0x77);
}

}  // namespace
