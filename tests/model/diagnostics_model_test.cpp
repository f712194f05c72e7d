// ctest-labels: tools thread
// The diagnostics log the boards write into: which category each box lets through, and lines
// from many threads in each one's order.
#include "model/diagnostics_model.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <vector>

#include "test_support.h"

namespace {

// Checks the diagnostics log from three sides: which category bytes a set of checked boxes lets
// through, whether concurrent logging loses or reorders a thread's lines, and how much a flood
// leaves behind. A model's boxes are set before anything is logged; lines then go in through Log
// and come out in batches through Take, which empties what it hands over.
TEST(Diagnostics, EachCategoryNeedsItsOwnBoxChecked) {
  using F = DiagnosticsModel::Filter;
  struct Case {
    uint8_t category;
    std::optional<F> filter;
  };
  // The first and last byte of each accepted range, plus bytes outside them, so a boundary off by
  // one shows up.
  const Case cases[] = {
      {0x00, F::kMux}, {0x0F, F::kMux}, {0x10, F::kReel}, {0x1F, F::kReel},
      {0xA0, F::kPic}, {0xAF, F::kPic}, {0xB0, F::kMisc}, {0xBF, F::kMisc},
      {0x20, {}},      {0x9F, {}},      {0xC0, {}},       {0xFF, {}},
  };
  // Which boxes are checked: none, only the category's own, all but its own, all.
  auto accepts = [](uint8_t category, auto checked) {
    DiagnosticsModel m;
    // The casts need the Filter values to run from 0 to kFilters - 1 without gaps.
    for (int f = 0; f < DiagnosticsModel::kFilters; ++f)
      m.set_filter(static_cast<F>(f), checked(static_cast<F>(f)));
    return m.Accepts(category);
  };
  for (const Case& c : cases) {
    const int k = c.category;
    EXPECT_EQ(DiagnosticsModel::FilterOf(c.category), c.filter) << k;
    EXPECT_FALSE(accepts(c.category, [](F) { return false; })) << k << " all unchecked";
    // An empty optional equals no F, so for 0x20 this checks no box, while the next check, with f
    // != c.filter, checks all of them and must still refuse.
    EXPECT_EQ(accepts(c.category, [&](F f) { return f == c.filter; }), c.filter.has_value())
        << k << " its own box";
    EXPECT_FALSE(accepts(c.category, [&](F f) { return f != c.filter; })) << k << " the others";
    EXPECT_EQ(accepts(c.category, [](F) { return true; }), c.filter.has_value()) << k << " all";
  }
}

TEST(Diagnostics, LinesFromManyThreadsKeepEachThreadsOrder) {
  DiagnosticsModel m;
  for (int f = 0; f < DiagnosticsModel::kFilters; ++f)
    m.set_filter(static_cast<DiagnosticsModel::Filter>(f), true);
  constexpr int kThreads = 4, kLines = 2000;
  const uint8_t categories[kThreads] = {0x03, 0x11, 0xA2, 0xB0};
  std::atomic<int> running{kThreads};
  std::vector<std::string> lines;
  std::vector<std::unique_ptr<testing_support::TestThread>> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.push_back(std::make_unique<testing_support::TestThread>("logger", [&, t] {
      for (int i = 0; i < kLines; ++i)
        m.Log(std::to_string(t) + " " + std::to_string(i), categories[t]);
      // Counted down after the thread's last Log, so running reaches zero only when no more lines
      // will come.
      --running;
    }));
  // The main thread takes batches while the others log, as the window's timer does.
  auto take = [&] {
    for (std::string& l : m.Take()) lines.push_back(std::move(l));
  };
  const auto until = std::chrono::steady_clock::now() + testing_support::TestThread::kLimit;
  while (running.load() > 0 && std::chrono::steady_clock::now() < until) take();
  threads.clear();
  // Picks up lines logged after the loop's last batch, which may have been taken before the final
  // Log calls.
  take();
  ASSERT_EQ(lines.size(), std::size_t{kThreads * kLines});
  std::map<int, int> next;
  for (const std::string& line : lines) {
    const int t = std::stoi(line.substr(0, line.find(' ')));
    const int i = std::stoi(line.substr(line.find(' ') + 1));
    ASSERT_EQ(i, next[t]) << "thread " << t;
    next[t] = i + 1;
  }
}

TEST(Diagnostics, AFloodKeepsOnlyTheLinesTheMemoWouldShow) {
  DiagnosticsModel m;
  m.set_filter(DiagnosticsModel::kMisc, true);
  const std::size_t total = DiagnosticsModel::kMemoLines + 7;
  for (std::size_t i = 0; i < total; ++i) m.Log(std::to_string(i), log_category::kMisc);
  std::vector<std::string> lines = m.Take();
  ASSERT_EQ(lines.size(), DiagnosticsModel::kMemoLines);
  EXPECT_EQ(lines.front(), "7");
  EXPECT_EQ(lines.back(), std::to_string(total - 1));
  EXPECT_TRUE(m.Take().empty());
}

}  // namespace
