// ctest-labels: debugger thread
// The board headers come before Qt's, whose keyword macros clash with their field names.
// clang-format off
#include "boards/mpu3/tmpu3.h"
#include "boards/mpu4/tmpu4.h"
// clang-format on
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>

#include "machine/settings.h"
#include "platform/qt/qt_executor.h"
#include "test_support.h"
#include "ui/debugger/tdebugform.h"

using testing_support::read_bytes;
using testing_support::TempDir;
using testing_support::write_bytes;

namespace {

// The condition is tested before any event runs, so one that already holds returns at once.
// Between tests it runs events in slices of at most 5 ms, because the form changes only through
// this thread's event loop. False means the time ran out.
bool wait_for(const std::function<bool()>& pred, int ms = 30000) {
  QElapsedTimer t;
  t.start();
  while (!pred()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// A listing line starts with its address, so the text before the first space is taken: "8000
// LDA" gives "8000". An empty listing gives an empty string instead of a read of a missing item.
QString first_code_address(const TDebugForm& f) {
  return f.Code->count() ? f.Code->item(0)->text().section(' ', 0, 0) : QString();
}

// The handlers are called directly, so they run even where the button is disabled, and each must
// cope with having no board to act on.
TEST(DebugForm, WithNoBoardEveryControlIsIgnored) {
  TDebugForm f;
  EXPECT_FALSE(f.Run->isEnabled());
  EXPECT_TRUE(f.Stop->isEnabled());
  f.RunButtonClick();
  f.StepClick();
  f.StopClick();
  f.ResetClick();
  f.WriteClick();
  f.CbExecute->setChecked(true);
  f.Break2->setText("12");
  f.UpdateView();
  EXPECT_TRUE(f.Raddr->text().isEmpty());
  EXPECT_EQ(f.Code->count(), 0);
  // Tracing can be prepared before a board exists, so this box still enables its button.
  f.Traceon->setChecked(true);
  EXPECT_TRUE(f.Trace->isEnabled());
}

// Runs a real MPU4 on a fixture ROM copied into a temporary folder. Each test calls start itself,
// because some prepare the form first and one starts a second board in the same form.
class DebugFormBoard : public ::testing::Test {
 protected:
  void SetUp() override {
    write_bytes(dir.path() / "fixture.bin", read_bytes(std::string(TAVO_SOURCE_DIR) +
                                                       "/tests/boards/fixtures/mpu4_fixture.bin"));
    // The board runs this many steps per pass, so it must be above zero for the cycle counts to
    // move.
    settings.machine_options.Delay = 2000;
    host.ui = &ui;
    host.debugger_main = &form;
  }
  // On a second call the new board is built before the assignment deletes the old one, so the old
  // one must have been shut down first.
  void start() {
    board = std::make_unique<TMPU4>(host, "game.gam", dir.path().string(),
                                    std::vector<std::string>{"fixture.bin"});
  }
  // Shutdown must detach the form by itself; the form outlives the board and would otherwise keep
  // a pointer to it.
  void TearDown() override {
    if (board) {
      ASSERT_TRUE(board->Shutdown());
    }
    EXPECT_EQ(form.system(), nullptr);
  }
  // Asks both sides: the board parks on its own thread and the form learns of it later through an
  // event, so either one alone could be true too early.
  bool stopped() const {
    return form.Run->isEnabled() && board->run_state.load() == run_states::kParked;
  }

  // Declaration order matters: members are destroyed from the last to the first, so the board goes
  // before the host, form, executor and folder it was built with.
  TempDir dir;
  QtExecutor ui;
  TDebugForm form;
  BoardHost host;
  std::unique_ptr<TMPU4> board;
};

TEST_F(DebugFormBoard, StepFastStepWatchpointAndReset) {
  start();
  EXPECT_EQ(form.windowTitle(), "MainBoard");
  EXPECT_EQ(form.Registers->tabText(form.Registers->currentIndex()), "6809");
  form.Update->setChecked(true);
  form.RunButtonClick();
  ASSERT_TRUE(wait_for([&] { return board->cycle_total.load() > 100000; }));

  form.StopClick();
  ASSERT_TRUE(wait_for([&] { return stopped(); }));
  EXPECT_FALSE(form.Stop->isEnabled());
  // Read only while the board is parked; otherwise its thread could still be adding trace entries.
  const int before = board->trace_index;
  form.StepClick();
  ASSERT_TRUE(wait_for([&] { return stopped() && board->trace_index != before; }));
  // The trace is a ring, so the difference is taken modulo its size: from the last entry to entry
  // 0 is 0 - (N - 1) + N = 1, still one step.
  EXPECT_EQ((board->trace_index - before + TSystem::kTraceEntries) % TSystem::kTraceEntries, 1);
  EXPECT_EQ(first_code_address(form).toUInt(nullptr, 16), static_cast<uint32_t>(board->GetPC()));
  EXPECT_EQ(form.findChild<QLineEdit*>("M6809_PC")->text().toUInt(nullptr, 16),
            static_cast<uint32_t>(board->GetPC()));

  form.FastStepClick();
  // Sampled after the click, so the wait below sees the board move on while fast stepping, without
  // a further click.
  const int64_t stepped = board->cycle_total.load();
  ASSERT_TRUE(wait_for([&] { return board->cycle_total.load() != stepped; }));
  form.StopClick();
  ASSERT_TRUE(wait_for([&] { return stopped() && !form.Stop->isEnabled(); }));
  const int halted = board->trace_index;
  // Gives a fast step that was still queued 300 ms to show itself; the trace index must not move
  // after the stop.
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_EQ(board->trace_index, halted);

  // IRQCNT, written by the timer interrupt handler.
  form.Break3->setText("0013");
  form.CbWrite->setChecked(true);
  form.RunButtonClick();
  ASSERT_TRUE(wait_for([&] { return stopped(); }));
  // The address typed as 0013 comes back as eight digits.
  EXPECT_EQ(form.Waddr->text(), "00000013");
  EXPECT_EQ(form.WriteCount->text(), QString::number(board->write_watch.hits.load()));
  // Removes the watchpoint, or the interrupt handler's next write would park the board again
  // during the runs below.
  form.CbWrite->setChecked(false);

  // A reset of a parked board leaves it parked, with the listing starting at the reset address.
  form.ResetClick();
  ASSERT_TRUE(wait_for([&] { return stopped() && first_code_address(form) == "8000"; }));
  EXPECT_EQ(board->GetPC(), 0x8000);

  form.RunButtonClick();
  ASSERT_TRUE(wait_for([&] { return board->cycle_total.load() > 200000; }));
  // The same button on a running board must leave it running, with STOP still available.
  form.ResetClick();
  ASSERT_TRUE(wait_for(
      [&] { return board->run_state.load() == run_states::kRun && form.Stop->isEnabled(); }));
}

TEST_F(DebugFormBoard, RefreshTimerAndEditsWhileRunning) {
  start();
  form.Update->setChecked(true);
  form.RunButtonClick();
  // Shortens the refresh interval so the listing fills soon while the board runs.
  form.Timer1->setInterval(20);
  form.Timer1->start();
  // A refresh of the running board lists 20 lines; giving a code address on the parked board below
  // lists 40.
  ASSERT_TRUE(wait_for([&] { return form.Code->count() == 20; }));
  form.MemAddress->setText("0007");
  form.WriteAddress->setText("0100");
  form.Value->setText("1234");
  // As a double word, 1234 fills four bytes, high byte first: 00 00 12 34 from 0100 on. The reads
  // below wait until the board is parked.
  form.DWordWise->setChecked(true);
  form.WriteClick();
  form.StopClick();
  ASSERT_TRUE(wait_for([&] { return stopped(); }));
  EXPECT_EQ(board->ReadMemory(0x100), 0x00);
  EXPECT_EQ(board->ReadMemory(0x102), 0x12);
  EXPECT_EQ(board->ReadMemory(0x103), 0x34);
  form.MemAddress->setText("0100");
  EXPECT_TRUE(form.Data->item(0)->text().startsWith("00000100  00 00 12 34"));

  // The nibble stays while the scroll bar moves by lines.
  form.MemAddress->setText("0107");
  // One line is 16 bytes, so a step of 1 takes 0107 to 0117 and keeps the final 7.
  form.ScrollBar1->setValue(form.ScrollBar1->value() + 1);
  EXPECT_EQ(form.MemAddress->text(), "00000117");

  // Flags are written from their digits.
  auto* cc = form.findChild<QLineEdit*>("M6809_flags");
  cc->setText("00010000");
  EXPECT_EQ(board->board.cc, 0x10);

  form.CodeAddress->setText("8000");
  ASSERT_EQ(form.Code->count(), 40);
  // A click on a listing line copies its address to Break1 and arms the execution breakpoint, down
  // to the board's own break_address.
  form.CodeClick(0);
  EXPECT_EQ(form.Break1->text(), "8000");
  EXPECT_TRUE(form.CbExecute->isChecked());
  EXPECT_EQ(board->break_address.load(), 0x8000);
}

// A game change: the window, left stopped on the last board, shows the new board's listing,
// cycles and running buttons, and STOP works at once.
TEST_F(DebugFormBoard, FollowsTheNextGamesBoard) {
  form.show();
  start();
  form.RunButtonClick();
  ASSERT_TRUE(wait_for([&] { return board->cycle_total.load() > 100000; }));
  form.StopClick();
  ASSERT_TRUE(wait_for([&] { return stopped(); }));
  // The old listing must have left 8000, or finding 8000 later would not prove that the new board
  // is shown.
  ASSERT_NE(first_code_address(form), "8000");
  const long long old_cycles = form.Cycles->text().toLongLong();
  ASSERT_TRUE(board->Shutdown());
  ASSERT_EQ(form.system(), nullptr);

  // The new board attaches to the same form and starts running without a click on Run.
  start();
  EXPECT_TRUE(wait_for([&] { return first_code_address(form) == "8000"; }))
      << "the new board's listing, from its reset";
  EXPECT_EQ(form.findChild<QLineEdit*>("M6809_PC")->text(), "8000");
  EXPECT_LT(form.Cycles->text().toLongLong(), old_cycles);
  EXPECT_TRUE(form.Stop->isEnabled());
  EXPECT_FALSE(form.Run->isEnabled());
  EXPECT_FALSE(form.Step->isEnabled());
  form.StopClick();
  EXPECT_TRUE(wait_for([&] { return stopped(); }));
}

TEST(DebugFormMpu3, ShowsTheSixEightHundredPageAndWritesItsRegisters) {
  QtExecutor ui;
  TDebugForm form;
  BoardHost host;
  host.ui = &ui;
  host.debugger_main = &form;
  {
    // The inner scope ends the board's life before the form's, after Detach has parted them.
    TMPU3 board(host, "game.gam", "/nonexistent", {}, false);
    ASSERT_EQ(form.system(), &board);
    EXPECT_EQ(form.Registers->tabText(form.Registers->currentIndex()), "6800");
    EXPECT_FALSE(form.Registers->isTabEnabled(0));
    ASSERT_NE(form.findChild<QLineEdit*>("MPU3_mux"), nullptr);
    // A and B are the high and low halves of D, so 12 and 34 must read back as 1234.
    form.findChild<QLineEdit*>("M6800_A")->setText("12");
    form.findChild<QLineEdit*>("M6800_B")->setText("34");
    form.findChild<QLineEdit*>("M6800_flags")->setText("00010000");
    EXPECT_EQ(board.board.d, 0x1234);
    EXPECT_EQ(board.board.cc, 0x10);
    form.UpdateView();
    EXPECT_EQ(form.findChild<QLineEdit*>("M6800_D")->text(), "1234");
    form.Detach();
  }
}

}  // namespace
