// ctest-labels: tools
// The diagnostics window: the boxes, the "Clear" button and the bounded memo.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>

#include "model/diagnostics_model.h"
#include "ui/tools/tdatawindow.h"

namespace {

// Lines pass through three stages here: Log keeps or drops a line by the boxes checked at that
// moment, kept lines wait in a queue, and Flush moves them to the memo. A test must therefore
// check a box before logging and call Flush, or let a shown window's timer run, before it reads
// the memo. This helper returns no lines for an empty memo, because splitting an empty text would
// give one empty line.
QStringList memo_lines(const TDataWindow& w) {
  QString text = w.Data->toPlainText();
  return text.isEmpty() ? QStringList() : text.split('\n');
}

TEST(DataWindow, TheBoxesDecideWhatTheMemoShows) {
  TDataWindow w;
  DiagnosticsLog& log = w.model();
  log.Log("dropped while unchecked", 0xB0);
  w.filters[DiagnosticsModel::kMisc]->setChecked(true);
  log.Log("misc line", 0xB3);
  log.Log("reel line", 0x12);
  log.Log("never shown", 0x20);
  w.filters[DiagnosticsModel::kReel]->setChecked(true);
  log.Log("reel line 2", 0x12);
  w.Flush();
  EXPECT_EQ(memo_lines(w), (QStringList{"misc line", "reel line 2"}));

  w.Clear->click();
  EXPECT_TRUE(memo_lines(w).isEmpty());
  log.Log("after clear", 0xB0);
  w.Flush();
  EXPECT_EQ(memo_lines(w), QStringList{"after clear"});
}

TEST(DataWindow, ClearDropsLinesNotYetShown) {
  TDataWindow w;
  w.filters[DiagnosticsModel::kMisc]->setChecked(true);
  w.model().Log("logged before the click", 0xB0);
  w.SpeedButton1Click();
  w.Flush();
  EXPECT_TRUE(memo_lines(w).isEmpty());
}

TEST(DataWindow, TheMemoKeepsTheLatestTenThousandLines) {
  TDataWindow w;
  w.filters[DiagnosticsModel::kMisc]->setChecked(true);
  const int total = static_cast<int>(DiagnosticsModel::kMemoLines) + 25;
  // In two batches: one the pending queue bounds, one the memo itself.
  for (int i = 0; i < total - 10; ++i) w.model().Log("line " + std::to_string(i), 0xB0);
  w.Flush();
  for (int i = total - 10; i < total; ++i) w.model().Log("line " + std::to_string(i), 0xB0);
  w.Flush();
  QStringList lines = memo_lines(w);
  ASSERT_EQ(lines.size(), static_cast<int>(DiagnosticsModel::kMemoLines));
  EXPECT_EQ(lines.front(), "line 25");
  EXPECT_EQ(lines.back(), QString("line %1").arg(total - 1));
}

// A hidden window's refresh timer does not run; showing the window shows what came meanwhile.
TEST(DataWindow, RefreshesOnlyWhileShown) {
  TDataWindow w;
  w.filters[DiagnosticsModel::kMisc]->setChecked(true);
  w.model().Log("while hidden", 0xB0);
  QElapsedTimer spent;
  // Events run for 200 ms so that a timer running by mistake would have time to fire.
  spent.start();
  while (spent.elapsed() < 200) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_TRUE(memo_lines(w).isEmpty());
  w.show();
  // No events are processed after show, so the waiting line must be moved within the call itself.
  EXPECT_EQ(memo_lines(w), QStringList{"while hidden"});
  w.model().Log("while shown", 0xB0);
  spent.restart();
  // Ends as soon as the second line arrives; the 30 seconds just keep a stopped timer from hanging
  // the test.
  while (memo_lines(w).size() < 2 && spent.elapsed() < 30000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(memo_lines(w), (QStringList{"while hidden", "while shown"}));
  w.hide();
}

}  // namespace
