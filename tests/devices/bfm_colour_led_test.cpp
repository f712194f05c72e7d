// ctest-labels: devices framework
#include "devices/bfm_colour_led.h"

#include <gtest/gtest.h>

namespace {

// Clocks in one bit: the data level is steady while the clock goes high and then low, and enable
// stays high.
void pulse(BFMColourLED& led, bool data) {
  led.write_lines(true, true, data);
  led.write_lines(true, false, data);
}

TEST(BfmColourLed, BytesAreAssembledAndDropped) {
  BFMColourLED led;
  // The first eight bits complete a byte, which is dropped, leaving four. Their data levels are 0,
  // 1, 0, 1, which invert to 1010, or 0x0A.
  for (int i = 0; i < 12; ++i) pulse(led, i & 1);
  EXPECT_EQ(led.bit_count, 4);
  EXPECT_EQ(led.shift & 0x0F, 0x0A) << "inverted data, first bit highest";
  for (int i = 0; i < 4; ++i) pulse(led, true);
  EXPECT_EQ(led.bit_count, 0);
  EXPECT_EQ(led.text_changes, 0);
  EXPECT_EQ(led.brightness_changes, 0);
  EXPECT_EQ(led.cells[0], ' ');
  EXPECT_EQ(led.enabled, 1);
}

TEST(BfmColourLed, EnableLowResetsOnce) {
  BFMColourLED led;
  led.write_lines(false, true, false);
  EXPECT_EQ(led.text_changes, 0) << "never enabled";
  for (int i = 0; i < 3; ++i) pulse(led, false);
  // The reset belongs to the fall of enable and discards the three collected bits. The clock level
  // is still tracked, and a further call with enable low counts nothing.
  led.write_lines(false, true, false);
  EXPECT_EQ(led.text_changes, 1);
  EXPECT_EQ(led.brightness_changes, 1);
  EXPECT_EQ(led.bit_count, 0);
  EXPECT_EQ(led.clock_level, 1);
  led.write_lines(false, false, false);
  EXPECT_EQ(led.text_changes, 1);
  EXPECT_EQ(led.clock_level, 0);
}

TEST(BfmColourLed, RisingEnableKeepsTheBitsCollected) {
  BFMColourLED led;
  pulse(led, false);
  pulse(led, false);
  EXPECT_EQ(led.bit_count, 2) << "no reset when enable goes high";
}

}  // namespace
