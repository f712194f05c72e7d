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
#include "tms99xx_fixtures.h"

namespace f = layout_fakes;
using testing_support::TempDir;
using testing_support::write_bytes;

namespace {

namespace fx = tms99xx_fixtures::mps2;

// A ROM with the reset vector (workspace >F000, entry >0100) and `program` at >0100.
std::vector<uint8_t> rom_of(const std::vector<uint16_t>& program, size_t size) {
  // Words go in high byte first, so 0x10FF at >0100 puts 0x10 at 0x0100. Several tests pass
  // {0x10FF} alone: it is a jump to itself, which keeps the processor busy for as many steps as
  // the test wants without changing memory.
  std::vector<uint8_t> rom(size, 0);
  tms99xx_fixtures::put_words(rom, 0, {fx::kWorkspace, fx::kStart});
  tms99xx_fixtures::put_words(rom, fx::kStart, program);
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

TEST_F(Mps2Test, FixtureDrivesLampsLedsHopperMeterSoundSwitchesAndAReelThroughTheLink) {
  write_bytes(dir / "a.bin", fx::rom());
  Rig rig(ui);
  auto t = board(rig, {"a.bin"});
  settings.board_options.hopper_input_bits = 0;
  InputMatrix[0] = 0xFF;
  MPS2& b = t->board;
  run(*t, 200);
  for (int i = 0; i < MPS2::kLamps; ++i)
    EXPECT_EQ(b.lamp_store.hold[i] != 0, i == 48 || i == 63) << "lamp " << i;
  EXPECT_EQ(b.leds.pattern[3], led::kBcd[5]);
  EXPECT_EQ(b.hopper.running, 1);
  EXPECT_EQ(b.meter_store.meter_byte & 1, 1);
  EXPECT_EQ(b.memory[fx::kSwitchCopy], 0xE0);
  InputMatrix[0] = 0;

  // The three commands leave controller A byte by byte; the reel steps at the period they set.
  for (int i = 0; i < 400000 && b.reels.reels[0].position < fx::kReelSteps; ++i) b.execute();
  // The loop above ends as soon as the reel has moved kReelSteps; 400000 steps bound it in case
  // the commands do not get through the link. The program has finished sending by then, so the pc
  // must be at its end, and pending 0 shows that no step is left over.
  EXPECT_EQ(b.pc, fx::end_address());
  EXPECT_EQ(b.reels.motor_period, 36000);
  EXPECT_EQ(b.reels.reels[0].motor_enabled, 1);
  EXPECT_EQ(b.reels.reels[0].position, fx::kReelSteps);
  EXPECT_EQ(b.reels.reels[0].pending, 0);
  EXPECT_EQ(b.reels.reels[1].position, 0);
  EXPECT_GT(t->update_counts[TSystem::kReelUpdates].load(), 0);
  EXPECT_EQ(b.serial_a.receive_buffer, 'v') << "the last reply came back";
}

TEST_F(Mps2Test, SingleSteppingClocksTheLinkButNeverMovesTheReels) {
  write_bytes(dir / "a.bin", rom_of({0x10FF}, 0x8000));
  Rig rig(ui);
  auto t = board(rig, {"a.bin"});
  MPS2& b = t->board;
  // Reel 0 is given what it needs to move: motor on, five steps pending and a period of 1. A reel
  // command is waiting as well. The single-step state must hold both back, while the received v
  // still makes its way into the receive buffer.
  b.reels.reels[0].motor_enabled = 1;
  b.reels.reels[0].pending = 5;
  b.reels.motor_period = 1;
  b.serial_a.receive("v");
  b.serial_a.receive_char_time = 10;
  b.serial_a.receive_countdown = 10;
  b.serial_a.reel_command_ready = 1;
  t->step_repeat = 1;
  t->run_state = run_states::kSingleStep;
  run(*t, 20);
  EXPECT_EQ(b.reels.reels[0].position, 0);
  EXPECT_EQ(b.serial_a.reel_command_ready, 1) << "no reel command is handled";
  EXPECT_EQ(b.serial_a.receive_buffer, 'v') << "the controller was clocked";
}

TEST_F(Mps2Test, DebuggerPageShowsTheCpuAndBothSerialControllers) {
  write_bytes(dir / "a.bin", rom_of({0x0201, 0x1234, 0x10FF}, 0x8000));  // LI R1,>1234
  Rig rig(ui);
  auto t = board(rig, {"a.bin"});
  MPS2& b = t->board;
  // LI takes two words, so one step moves the pc from 0x0100 to 0x0104. The registers of this
  // processor live in memory: R2 sits at workspace + 2 * 2 = 0xF004, and writing its row must
  // change the two bytes there. A row without a write function, such as Count1, is read-only.
  run(*t, 1);
  b.serial_a.timer_accumulator = 0x123456;
  b.serial_b.timer_countdown = 0x42;
  b.serial_b.interrupt_bits = tms9902::kTimInt;
  const RegisterTable regs = t->DebugRegisters();
  auto row = [&](const std::string& name) -> const RegisterDescriptor& {
    return tms99xx_fixtures::register_row(regs, name);
  };
  EXPECT_EQ(row("TMS9995_PC").read(), 0x0104u);
  EXPECT_EQ(row("TMS9995_R1").read(), 0x1234u);
  EXPECT_EQ(row("DuartTimer1").read(), 0x123456u);
  EXPECT_EQ(row("DuartTimer1").digits, 6);
  EXPECT_EQ(row("Count2").read(), 0x42u);
  EXPECT_EQ(row("Pending2").read(), tms9902::kTimInt);
  EXPECT_EQ(row("Pending1").read(), 0u);
  EXPECT_FALSE(row("Count1").write);
  row("TMS9995_R2").write(0xCAFE);
  EXPECT_EQ(b.memory[0xF004] << 8 | b.memory[0xF005], 0xCAFE);
}

TEST_F(Mps2Test, RomsLoadInListOrderAndStopAtTheImageEnd) {
  std::vector<uint8_t> first(0x8000, 0x11), second(0x9000, 0x22);
  write_bytes(dir / "one.bin", first);
  write_bytes(dir / "two.bin", second);
  Rig rig(ui);
  // one.bin fills 0x0000 to 0x7FFF, the missing file takes no room, and two.bin starts at 0x8000.
  // Its 0x9000 bytes would run to 0x10FFF, so the last 0x1000 of them are dropped.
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
  // With the eight inputs on, 0xC006 shows three bits and 0xC005 five; the two masks, 0xE0 and
  // 0x1F, make up 0xFF without overlapping.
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
  // 2 * 0x8000 is 0x10000 and 6 * 0x8000 is 0x30000, both past the 16-bit range. Cut to 16 bits
  // they would become address 0 and could reach a serial controller, so the output word of
  // controller B has to stay as it was.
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
  // The command is put into the buffer as if controller A had just sent it, without the string's
  // closing zero. One step handles it and clears the ready flag; the reply goes into the
  // controller's queue, cut to kQueueSize if it is longer.
  std::copy(cmd, cmd + 2, b.serial_a.reel_command_buffer.begin());
  b.serial_a.reel_command_length = 2;
  b.serial_a.reel_command_ready = 1;
  run(*t, 1);
  EXPECT_EQ(b.serial_a.reel_command_ready, 0);
  ASSERT_GT(b.reels.reply_length, 0);
  EXPECT_EQ(b.serial_a.queue_length, std::min<int>(b.reels.reply_length, tms9902::kQueueSize));
}

TEST_F(Mps2Test, SnapshotHoldsMemoryAndRegistersAndRefusesShortData) {
  write_bytes(dir / "a.bin", fx::rom());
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
  EXPECT_EQ(t2->board.wp(), t->board.wp());
  // The snapshot begins with the memory image, followed by the four bytes of the step count.
  // Cutting it there leaves the memory whole but the registers missing, so a load that copied as
  // it went would overwrite the 0x77 before it failed. The size must be checked before the first
  // change.
  data.resize(MPS2::kImageSize + 4);
  SnapshotReader shorter(data);
  t2->board.memory[0xE800] = 0x77;
  EXPECT_ANY_THROW(t2->LoadState(shorter));
  EXPECT_EQ(t2->board.memory[0xE800], 0x77);

  // A step count the board could never reach starts the count afresh instead of overflowing.
  std::vector<uint8_t> far = out.data();
  // Stores 0x7FFFFFFF low byte first, as FF FF FF 7F. One more step on that count would overflow a
  // signed 32-bit integer.
  for (int i = 0; i < 4; ++i)
    far[MPS2::kImageSize + i] = static_cast<uint8_t>(0x7FFFFFFF >> (8 * i));
  SnapshotReader far_in(far);
  t2->LoadState(far_in);
  EXPECT_EQ(t2->board.step_counter, 0);
  run(*t2, 3);
  EXPECT_EQ(t2->board.step_counter, 3);
}

}  // namespace
