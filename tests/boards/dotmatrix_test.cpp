// ctest-labels: dotmatrix thread
// ctest-fixture-cases: DotmatrixTest.FixtureTakesCommandBytesIntoTheFrameAndAnswersItsNmi
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "board_fixture.h"
#include "boards/dotmatrix/tdotmatrix_thread.h"
#include "layout_fakes.h"
#include "machine/layout_tables.h"
#include "platform/ui_executor.h"
#include "test_support.h"

using testing_support::RecordingDebugger;
using testing_support::RecordingLog;
using testing_support::TempDir;
using testing_support::TestThread;
using testing_support::write_bytes;

namespace {

// Keeps a copy of each frame it is handed, 189 bytes with last index 188, so a test can count the
// redraws and look into older frames after the board has reused its buffer.
struct FakeDotmatrix : DotmatrixSink {
  std::vector<std::vector<uint8_t>> frames;
  void SetMap(const uint8_t* frame) override { frames.emplace_back(frame, frame + 189); }
};

class DotmatrixTest : public ::testing::Test {
 protected:
  DotmatrixTest() {
    host.ui = &ui;
    host.debugger_dotmatrix = &debugger;
    host.layout = &layout;
    host.log = &log;
    layout.DotmatrixDisplay = &display;
  }
  void SetUp() override { reset_settings(); }
  void TearDown() override { reset_settings(); }

  // Passing false leaves the board for the test to step, so it loads the ROMs and resets the board
  // by hand. With no ROM names the board still has a working bus and ring, which is enough for the
  // tests that never execute.
  std::unique_ptr<TDOTMATRIX> board(std::vector<std::string> roms = {}) {
    auto t =
        std::make_unique<TDOTMATRIX>(host, "game.gam", dir.path().string(), std::move(roms), false);
    t->LoadRoms();
    t->ResetBoard();
    return t;
  }

  InlineExecutor ui;
  RecordingDebugger debugger;
  RecordingLog log;
  LayoutTables layout;
  FakeDotmatrix display;
  // Holds pointers to the members above it, so a board made from it must be gone before the
  // fixture is. The boards are locals of the tests, which ensures that.
  BoardHost host;
  TempDir dir;
};

// The pattern i * 7 + i / 256 shifts by one every 256 bytes: byte 0 is 0 and byte 256 is 1793,
// which is 1 in eight bits. With i * 7 alone, a loss of exactly 256 bytes would go unnoticed.
TEST_F(DotmatrixTest, RingCarriesEveryByteInOrderBetweenTwoThreads) {
  auto t = board();
  constexpr int kBytes = 10000;
  std::vector<uint8_t> got;
  got.reserve(kBytes);
  std::atomic<bool> produced{false};
  {
    // A reader not scheduled within the writer's wait loses bytes: it stops once the writer
    // has finished and the ring is empty, rather than waiting for bytes that never come.
    TestThread consumer("consumer", [&] {
      DOTMATRIX& m = t->board;
      const auto until = std::chrono::steady_clock::now() + TestThread::kLimit / 2;
      while (static_cast<int>(got.size()) < kBytes && std::chrono::steady_clock::now() < until) {
        // Loaded before the indices are compared. In the other order the writer could push its
        // last bytes and set the flag between the two looks, and the reader would leave with bytes
        // still in the ring.
        const bool finished = produced.load();
        if (m.read_index.load() == m.write_index.load()) {
          if (finished) break;
          std::this_thread::yield();
          continue;
        }
        got.push_back(m.read(0x3000));
      }
    });
    TestThread producer("producer", [&] {
      for (int i = 0; i < kBytes; ++i) t->PushCommandByte(static_cast<uint8_t>(i * 7 + i / 256));
      produced = true;
    });
  }
  ASSERT_EQ(got.size(), static_cast<size_t>(kBytes))
      << (log.lines.empty() ? "the reader gave up waiting"
                            : "bytes were dropped: " + log.lines[0].second);
  for (int i = 0; i < kBytes; ++i)
    ASSERT_EQ(got[static_cast<size_t>(i)], static_cast<uint8_t>(i * 7 + i / 256)) << i;
  EXPECT_TRUE(log.lines.empty()) << "no byte was dropped";
}

// The reader is stopped (its debugger, or a ROM that does not read): the writer waits once,
// then drops every byte without waiting until the reader has emptied the ring.
TEST_F(DotmatrixTest, FullRingWaitsOnceThenDropsUntilDrainedAndEmptyRingRepeatsTheLastByte) {
  auto t = board();
  DOTMATRIX& m = t->board;
  auto fill = [&] {
    // One slot less than the ring size, because equal indices mean empty: this is the most the
    // ring holds, and it goes in without a wait.
    for (int i = 0; i < DOTMATRIX::kRingSize - 1; ++i) t->PushCommandByte(static_cast<uint8_t>(i));
  };
  fill();
  EXPECT_EQ(t->full_ring_waits(), 0u);
  for (int i = 0; i < 50; ++i) t->PushCommandByte(0xEE);
  EXPECT_EQ(t->full_ring_waits(), 1u) << "one wait for the whole episode";
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].first, log_category::kMisc);
  EXPECT_EQ(m.data_pending.load(), 1);
  // Taking one byte frees a slot, yet 0xEF below is still dropped: dropping ends when the ring is
  // empty, not when there is room.
  EXPECT_EQ(m.read(0x3000), 0);
  t->PushCommandByte(0xEF);
  EXPECT_EQ(t->full_ring_waits(), 1u);
  for (int i = 1; i < DOTMATRIX::kRingSize - 1; ++i)
    ASSERT_EQ(m.read(0x3000), static_cast<uint8_t>(i))
        << "dropped bytes never reach the ring " << i;
  EXPECT_EQ(m.data_pending.load(), 0);
  EXPECT_EQ(m.irq_line, 0);
  const int32_t at = m.read_index.load();
  // The last byte that fill() pushed, since the values run from 0 to kRingSize - 2. The 0xEE and
  // 0xEF bytes never became the last byte.
  EXPECT_EQ(m.read(0x3000), static_cast<uint8_t>(DOTMATRIX::kRingSize - 2));
  EXPECT_EQ(m.read_index.load(), at) << "an empty ring does not move its read index";
  EXPECT_EQ(m.data_pending.load(), 0);
  t->PushCommandByte(0x42);
  EXPECT_EQ(m.data_pending.load(), 1);
  EXPECT_EQ(m.read(0x3000), 0x42) << "a drained ring takes bytes again";

  fill();
  t->PushCommandByte(0xEE);
  EXPECT_EQ(t->full_ring_waits(), 2u) << "a new episode waits again";
  EXPECT_EQ(log.lines.size(), 2u);
}

TEST_F(DotmatrixTest, FrameIsShownWhenItsLastByteArrivesAndSomethingChanged) {
  auto t = board();
  DOTMATRIX& m = t->board;
  // The default of -1 matches no index, so the frame is uniform. With changed_at 100 and fill
  // 0x55, byte 100 alone becomes 0x56.
  auto frame = [&](uint8_t fill, int changed_at = -1) {
    for (int i = 0; i < DOTMATRIX::kFrameBytes; ++i)
      m.write(0x2800, i == changed_at ? static_cast<uint8_t>(fill + 1) : fill);
  };
  frame(0x55);
  ASSERT_EQ(display.frames.size(), 1u);
  EXPECT_EQ(display.frames[0][188], 0x55);
  frame(0x55);
  EXPECT_EQ(display.frames.size(), 1u) << "an unchanged frame is not redrawn";
  frame(0x55, 100);
  ASSERT_EQ(display.frames.size(), 2u);
  EXPECT_EQ(display.frames[1][100], 0x56);

  // A reset in the middle of a frame starts the next one from its first byte.
  for (int i = 0; i < 30; ++i) m.write(0x2800, 0x11);
  t->ResetBoard();
  EXPECT_EQ(m.frame_position, 0);
  EXPECT_EQ(m.row, 0);
  EXPECT_EQ(m.column, 0);
  // Had the 30 bytes of 0x11 kept their place, the frame would fill up early and begin with 0x11.
  frame(0x22);
  ASSERT_EQ(display.frames.size(), 3u);
  EXPECT_EQ(display.frames[2][0], 0x22);
}

TEST_F(DotmatrixTest, LinkAnswersBusyAndResetsThroughTheRunState) {
  auto t = board();
  DotmatrixLink* link = t->dotmatrix_link();
  ASSERT_NE(link, nullptr);
  // Bit 3 of the byte written at 0x2000 comes back as bit 3 of the status word the main board
  // reads.
  t->board.write(0x2000, 0x08);
  EXPECT_EQ(link->StatusWord() & 0x08, 0x08u);
  t->board.write(0x2000, 0x00);
  EXPECT_EQ(link->StatusWord(), 0u);
  // The link only requests the reset through run_state. The board's own ResetBoard is not run
  // here, so the state still reads kReset.
  link->ResetBoard();
  EXPECT_EQ(t->run_state.load(), run_states::kReset);
  EXPECT_EQ(debugger.role, 2);
  EXPECT_EQ(t->ReadMemory(0x3000), 0) << "the debugger never takes a byte from the ring";
}

TEST_F(DotmatrixTest, FixtureTakesCommandBytesIntoTheFrameAndAnswersItsNmi) {
  const auto image = assembled_fixture("dotmatrix_fixture");
  if (image.empty()) GTEST_SKIP() << "the fixture was not assembled (no asm80)";
  write_bytes(dir / "dm.bin", image);
  auto t = board({"dm.bin"});
  DOTMATRIX& m = t->board;
  // The program gets 200 steps before the first byte is queued, then 20000 to take the whole
  // frame.
  for (int i = 0; i < 200; ++i) m.execute();
  for (int i = 0; i < DOTMATRIX::kFrameBytes; ++i) t->PushCommandByte(static_cast<uint8_t>(i));
  for (int i = 0; i < 20000; ++i) m.execute();
  ASSERT_EQ(display.frames.size(), 1u);
  for (int i = 0; i < DOTMATRIX::kFrameBytes; ++i)
    EXPECT_EQ(display.frames[0][static_cast<size_t>(i)], i) << i;
  // The program keeps its counters high byte first: bytes taken in ram[2] and ram[3], NMIs in
  // ram[0] and ram[1].
  EXPECT_EQ(m.ram[2] << 8 | m.ram[3], DOTMATRIX::kFrameBytes);
  // One NMI for each 8000 cycles, so 80000 cycles would allow 9 to 11. The margin covers a period
  // that is not complete when the stepping stops.
  EXPECT_NEAR(m.ram[0] << 8 | m.ram[1], t->cycle_total / 8000.0, 1.0);
  EXPECT_EQ(m.data_pending.load(), 0);

  // Bytes sent before a reset (the main board ran first) are read after it.
  for (int i = 0; i < 3; ++i) t->PushCommandByte(static_cast<uint8_t>(i));
  t->ResetBoard();
  EXPECT_EQ(m.data_pending.load(), 1) << "the waiting bytes still raise the interrupt";
  for (int i = 0; i < 20000; ++i) m.execute();
  EXPECT_EQ(m.data_pending.load(), 0);
  EXPECT_TRUE(m.ring_drained()) << "the program took them";

  // A request left unanswered is taken after every instruction.
  m.write(0x1F00, 0);
  m.nmi_request = 1;
  const uint32_t s = m.s;
  // Entering an interrupt pushes registers on a stack that grows downwards, so a lower S shows
  // that the request was taken within this one step.
  m.execute();
  EXPECT_LT(m.s, s) << "entered the NMI";
}

}  // namespace
