// ctest-labels: tools
// ctest-no-gui
// The SEC window's counters without widgets.
#include "ui/tools/sec_model.h"

#include <gtest/gtest.h>

namespace {

TEST(SecModel, ValuesShowInSevenDigitsAndOnlyTheFirstEightCountersChange) {
  SecModel m;
  struct Case {
    int value;
    const char* shown;
  };
  // Seven digits are a minimum width, not a limit: 42 gains five zeros, while 12345678 keeps all
  // eight digits.
  const Case cases[] = {
      {0, "0000000"}, {42, "0000042"}, {1234567, "1234567"}, {-5, "-000005"}, {12345678, "12345678"}};
  for (const Case& c : cases) {
    m.SetCounterValue(7, c.value);
    EXPECT_EQ(m.value(7), c.shown) << c.value;
  }
  m.SetCounterText(0, "CASH IN");
  EXPECT_EQ(m.text(0), "CASH IN");
  // Only the text of counter 0 was set, so its value stays empty instead of showing 0000000.
  EXPECT_EQ(m.value(0), "") << "a counter never set shows nothing";

  const uint32_t before = m.generation();
  for (int index : {-1, SecModel::kCounters, 99}) {
    m.SetCounterText(index, "X");
    m.SetCounterValue(index, 1);
  }
  EXPECT_EQ(m.generation(), before) << "indexes past the eight change nothing";
  // A valid write must move the generation, or the equality above would prove nothing.
  m.SetCounterValue(3, 3);
  EXPECT_NE(m.generation(), before);
}

}  // namespace
