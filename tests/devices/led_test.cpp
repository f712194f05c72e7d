// ctest-labels: mpu4-dev framework
#include "devices/led.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Exercises the led display model through its write calls, which number digits and encode data in
// different ways, and checks the pattern, hold and changed flag they leave behind. Time passes
// only through decay(): the tick that runs a hold out blanks what it held and returns true. All
// tests but the first start from fresh(), which clears the changed flags so that a flag seen later
// comes from the write under test.
led fresh() {
  led d;
  d.changed.fill(0);
  return d;
}

TEST(Led, ResetBlanksAndFlagsEveryDigitAgainAfterTenTicks) {
  led d;
  d.reset();
  for (int i = 0; i < led::kDigits; ++i) EXPECT_EQ(d.changed[i], 1);
  d.changed.fill(0);
  for (int t = 0; t < 9; ++t) d.decay();
  EXPECT_EQ(d.changed[0], 0);
  EXPECT_TRUE(d.decay());
  for (int i = 0; i < led::kDigits; ++i) EXPECT_EQ(d.changed[i], 1) << "digit " << i;
}

TEST(Led, StrobedDigitIsBlankedOnlyByItsHold) {
  led d = fresh();
  EXPECT_TRUE(d.write_strobe(0x06, 2, 1));  // half 1, strobe 2 -> digit 13
  EXPECT_EQ(d.pattern[13], 0x06);
  EXPECT_EQ(d.changed[13], 1);
  EXPECT_FALSE(d.write_strobe(0x00, 2, 1));  // zero is ignored
  EXPECT_EQ(d.pattern[13], 0x06);
  for (int t = 0; t < 14; ++t) d.decay();
  EXPECT_EQ(d.pattern[13], 0x06);
  d.decay();
  EXPECT_EQ(d.pattern[13], 0);
}

// Strobe writes land on digit 8 * half + 7 - column, so half 1 column 7 gives 8. Rotated writes
// land on 16 * row + column, so row 1 column 4 gives 20, and 0x03 rotated right by one bit gives
// 0x81.
TEST(Led, DigitNumbers) {
  struct Case {
    const char* name;
    void (*write)(led&);
    int digit;
    uint8_t pattern;
    uint8_t hold;
  } cases[] = {
      {"strobe half 0 column 0", [](led& d) { d.write_strobe(0x7F, 0, 0); }, 7, 0x7F, 15},
      {"inverted half 1 column 7", [](led& d) { d.write_strobe_inverted(1, 0xF0, 7); }, 8, 0x0F,
       15},
      {"digit", [](led& d) { d.write_digit(0x5B, 39); }, 39, 0x5B, 50},
      {"rotated row 1", [](led& d) { d.write_rotated(0x03, 4, 1); }, 20, 0x81, 12},
      {"bcd 7", [](led& d) { d.write_bcd(7, 30); }, 30, 0x07, 30},
      {"mpu3 order", [](led& d) { d.write_mpu3(0x11, 1); }, 6, 0x44, 15},
  };
  for (const auto& c : cases) {
    led d = fresh();
    c.write(d);
    EXPECT_EQ(d.pattern[c.digit], c.pattern) << c.name;
    EXPECT_EQ(d.digit_hold[c.digit], c.hold) << c.name;
    EXPECT_EQ(d.changed[c.digit], 1) << c.name;
  }
}

TEST(Led, BcdTableAndBlanks) {
  led d = fresh();
  const uint8_t expected[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
  for (int v = 0; v < 10; ++v) {
    d.write_bcd(v, v);
    EXPECT_EQ(d.pattern[v], expected[v]) << v;
  }
  EXPECT_FALSE(d.write_bcd(12, 20));  // blank entries change nothing
  EXPECT_FALSE(d.write_bcd(16, 20));
  EXPECT_FALSE(d.write_bcd(-1, 20));
  // The hold is still the 10 ticks a new led starts with; an accepted BCD write would have made it
  // 30.
  EXPECT_EQ(d.digit_hold[20], 10);
}

TEST(Led, OutOfRangeDigitsAreIgnored) {
  led d = fresh();
  EXPECT_FALSE(d.write_digit(0x3F, 40));
  EXPECT_FALSE(d.write_digit(0x3F, -1));
  EXPECT_FALSE(d.write_bcd(3, 40));
  EXPECT_FALSE(d.write_rotated(0x3F, 15, 2));  // digit 47
  EXPECT_FALSE(d.write_strobe(0x3F, 8, 0));    // digit -1
  // Working out the digit from these extremes in plain int would overflow, so the arguments have
  // to be rejected without relying on that result.
  d.write_rotated(0x3F, INT32_MAX, INT32_MAX);
  d.write_strobe(0x3F, INT32_MIN, INT32_MAX);
  d.write_segment(0xFF, 0x01, 8);
  d.write_segment(0xFF, 0x01, -1);
  for (int i = 0; i < led::kDigits; ++i) EXPECT_EQ(d.changed[i], 0) << "digit " << i;
}

TEST(Led, BankedWritesFireOnRisingStrobes) {
  led d = fresh();
  d.write_banked(0x05, 0xF9, 2);  // banks 0 and 2 rise: digits 5 and 21
  EXPECT_EQ(d.pattern[5], 0x06);
  EXPECT_EQ(d.pattern[21], 0x06);
  EXPECT_EQ(d.digit_hold[5], 20);
  EXPECT_EQ(d.pattern[13], 0);
  // Both strobes are still high from the previous call, so the new data, which would show as 0x3F,
  // is not taken.
  d.write_banked(0x05, 0xC0, 2);  // no new rise
  EXPECT_EQ(d.pattern[5], 0x06);
  // Data 0xFF writes nothing but still records the strobes.
  d.write_banked(0x07, 0xFF, 3);
  // Bank 1 was recorded as high by the 0xFF write, so this is no rise; it must drop to 0 first and
  // then rise to reach digit 8 + 7 - 3 = 12.
  d.write_banked(0x07, 0xC0, 3);
  EXPECT_EQ(d.pattern[12], 0);
  d.write_banked(0x00, 0xC0, 3);
  d.write_banked(0x02, 0xC0, 3);
  EXPECT_EQ(d.pattern[12], 0x3F);
}

TEST(Led, SegmentsHoldSeparately) {
  led d = fresh();
  d.write_segment(0x05, 0x08, 3);  // digits 0 and 2, segment 3
  EXPECT_EQ(d.pattern[0], 0x08);
  EXPECT_EQ(d.pattern[2], 0x08);
  // Segment timers are indexed digit * 8 + segment: 0 * 8 + 3 = 3 and 2 * 8 + 3 = 19.
  EXPECT_EQ(d.segment_hold[3], 35);
  EXPECT_EQ(d.segment_hold[19], 35);
  d.digit_hold.fill(0);  // only the segment timers run
  for (int t = 0; t < 34; ++t) d.decay();
  EXPECT_EQ(d.pattern[0], 0x08);
  EXPECT_TRUE(d.decay());
  EXPECT_EQ(d.pattern[0], 0);
  EXPECT_EQ(d.pattern[2], 0);
}

TEST(Led, Packet) {
  led d = fresh();
  // Segments a and c; digit 8 + 0 gets a, digit 8 + 1 gets a and c.
  const uint8_t packet[] = {0xA0, 0x00, 0x03, 0x02};
  EXPECT_EQ(d.write_packet(packet, sizeof packet, 0, 1), 4);
  EXPECT_EQ(d.pattern[8], 0x01);
  EXPECT_EQ(d.pattern[9], 0x05);
  for (int i = 8; i < 16; ++i) EXPECT_EQ(d.changed[i], 1);
  // With the last byte cut off, the parser stops at the given size and returns the 3 bytes it
  // consumed.
  EXPECT_EQ(d.write_packet(packet, 3, 0, 1), 3);
  EXPECT_EQ(d.write_packet(packet, sizeof packet, 0, 5), 4);  // digits 40-47: none exist
}

}  // namespace
