// ctest-labels: tools thread
// The diagnostics memo: the category filters, lines from many threads in each one's order, the
// "Clear" button and the bounded memo.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <map>
#include <thread>

#include "ui/tools/diagnostics_model.h"
#include "ui/tools/tdatawindow.h"

namespace {

// Category bytes choose a filter, the filter's box decides at the moment of logging whether a line
// is kept, and Flush carries the kept lines to the memo read here. The model is tested alone for
// the category ranges and through the window for the rest, including several threads that log
// while the main thread flushes. An empty memo yields an empty list, not one empty line.
QStringList memo_lines(const TDataWindow& w) {
  QString text = w.Data->toPlainText();
  return text.isEmpty() ? QStringList() : text.split('\n');
}

TEST(Diagnostics, EachCategoryNeedsItsOwnBoxChecked) {
  using F = DiagnosticsModel::Filter;
  struct Case {
    uint8_t category;
    // Empty for a category that belongs to no box; such a line is refused whatever is checked.
    std::optional<F> filter;
  };
  // Both ends of each range are listed: the high four bits choose the box, so 0x0F is still kMux
  // and 0x10 is already kReel.
  const Case cases[] = {
      {0x00, F::kMux}, {0x0F, F::kMux}, {0x10, F::kReel}, {0x1F, F::kReel},
      {0xA0, F::kPic}, {0xAF, F::kPic}, {0xB0, F::kMisc}, {0xBF, F::kMisc},
      {0x20, {}},      {0x9F, {}},      {0xC0, {}},       {0xFF, {}},
  };
  // Which boxes are checked: none, only the category's own, all but its own, all.
  auto accepts = [](uint8_t category, auto checked) {
    DiagnosticsModel m;
    for (int f = 0; f < DiagnosticsModel::kFilters; ++f)
      m.set_filter(static_cast<F>(f), checked(static_cast<F>(f)));
    return m.Accepts(category);
  };
  for (const Case& c : cases) {
    // A uint8_t would be streamed as a character, so the failure text uses an int.
    const int k = c.category;
    EXPECT_EQ(DiagnosticsModel::FilterOf(c.category), c.filter) << k;
    EXPECT_FALSE(accepts(c.category, [](F) { return false; })) << k << " all unchecked";
    // An empty filter equals no F, so for 0x20 this checks no box, and the inverse test below
    // checks them all; both must refuse it.
    EXPECT_EQ(accepts(c.category, [&](F f) { return f == c.filter; }), c.filter.has_value())
        << k << " its own box";
    EXPECT_FALSE(accepts(c.category, [&](F f) { return f != c.filter; })) << k << " the others";
    EXPECT_EQ(accepts(c.category, [](F) { return true; }), c.filter.has_value()) << k << " all";
  }
}

TEST(Diagnostics, TheBoxesDecideWhatTheMemoShows) {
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

TEST(Diagnostics, ClearDropsLinesNotYetShown) {
  TDataWindow w;
  w.filters[DiagnosticsModel::kMisc]->setChecked(true);
  w.model().Log("logged before the click", 0xB0);
  w.SpeedButton1Click();
  w.Flush();
  EXPECT_TRUE(memo_lines(w).isEmpty());
}

TEST(Diagnostics, TheMemoKeepsTheLatestTenThousandLines) {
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

TEST(Diagnostics, LinesFromManyThreadsKeepEachThreadsOrder) {
  TDataWindow w;
  // The four threads log under four different filters, so one unchecked box would lose a whole
  // thread's lines.
  for (auto* box : w.filters) box->setChecked(true);
  constexpr int kThreads = 4, kLines = 500;
  const uint8_t categories[kThreads] = {0x03, 0x11, 0xA2, 0xB0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&w, t, &categories] {
      for (int i = 0; i < kLines; ++i)
        w.model().Log(std::to_string(t) + " " + std::to_string(i), categories[t]);
    });
  // The main thread takes batches while the others log.
  for (int k = 0; k < 20; ++k) w.Flush();
  // Joined before the last Flush, so that no line can still be on its way when the memo is read.
  // The threads also refer to w and categories, which must outlive them.
  for (auto& th : threads) th.join();
  w.Flush();
  // Holds the number expected next from each thread; a missing entry starts at 0. Lines of
  // different threads may interleave freely.
  std::map<int, int> next;
  const QStringList lines = memo_lines(w);
  ASSERT_EQ(lines.size(), kThreads * kLines);
  for (const QString& line : lines) {
    const int t = line.section(' ', 0, 0).toInt();
    const int i = line.section(' ', 1, 1).toInt();
    EXPECT_EQ(i, next[t]) << "thread " << t;
    // Continues from the line seen, so one lost line gives one failure and not one for each line
    // after it.
    next[t] = i + 1;
  }
}

}  // namespace
