// ctest-labels: tools
// The SEC window: eight name and value pairs, values in seven digits, other indexes ignored.
#include <gtest/gtest.h>

#include <QLineEdit>

#include "ui/tools/tsecform.h"

namespace {

TEST(SecForm, ShowsTheFirstEightCountersOnly) {
  TSECForm f;
  SecView& view = f.model();
  view.SetCounterValue(3, 42);
  view.SetCounterText(3, "CASH IN");
  view.SetCounterValue(0, 1234567);
  // The sign takes one of the seven places, so -5 shows as -000005.
  view.SetCounterValue(7, -5);
  view.SetCounterText(8, "NINTH");
  view.SetCounterValue(8, 9);
  view.SetCounterValue(-1, 9);
  // The setters above act on the model; the line edits are checked only after Refresh has run.
  f.Refresh();
  struct Case {
    int index;
    const char *text, *value;
  };
  const Case cases[] = {
      {0, "", "1234567"}, {3, "CASH IN", "0000042"}, {7, "", "-000005"}, {1, "", ""}, {6, "", ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(f.Text[c.index]->text(), c.text) << c.index;
    EXPECT_EQ(f.Value[c.index]->text(), c.value) << c.index;
    // Object names count from one: index 0 is Value1 and index 7 is Value8.
    EXPECT_EQ(f.Value[c.index]->objectName(), QString("Value%1").arg(c.index + 1));
    EXPECT_FALSE(f.Value[c.index]->isEnabled());
  }
  // Taken after the valid writes, so that only the two refused ones could move it; 8 is the first
  // index past the end.
  const uint32_t before = f.model().generation();
  f.model().SetCounterText(8, "X");
  f.model().SetCounterValue(99, 1);
  EXPECT_EQ(f.model().generation(), before) << "index 8 changes nothing";
}

}  // namespace
