// ctest-labels: tools sound
// ctest-no-gui
// The samples window's texts without widgets.
#include "ui/tools/sample_list.h"

#include <gtest/gtest.h>

namespace {

TEST(SampleList, ItemSlotReadsTheFirstThreeCharacters) {
  struct Case {
    const char* item;
    int slot;
  };
  const Case cases[] = {{"001 190", 1}, {"199 8", 199}, {"042", 42}, {"x01 9", 0}, {"", 0}};
  for (const Case& c : cases) EXPECT_EQ(ItemSlot(c.item), c.slot) << c.item;
  EXPECT_EQ(WavFileName(7), "7.wav");
}

}  // namespace
