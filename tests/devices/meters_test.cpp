// ctest-labels: mpu4-dev framework
// Meters, triacs and the strobe decoder.
#include "devices/meters.h"

#include <gtest/gtest.h>

#include "devices/ls138.h"
#include "devices/triacs.h"

namespace {

// Ticks until the pulse is counted; -1 when it is not counted within the limit.
int ticks_to_count(meters& m, int limit = 50) {
  for (int t = 1; t <= limit; ++t)
    if (m.tick()) return t;
  return -1;
}

TEST(Meters, PulseIsCountedAfterTenTicks) {
  meters m;
  EXPECT_EQ(m.write(0x01), 1);
  EXPECT_EQ(m.sense, 1);
  EXPECT_EQ(ticks_to_count(m), 10);
  EXPECT_EQ(m.meter_byte, 0x01);
  EXPECT_EQ(ticks_to_count(m), -1);  // a byte held non-zero counts once
}

TEST(Meters, PulseTiming) {
  meters m;
  m.write(0x01);
  for (int t = 0; t < 4; ++t) m.tick();
  EXPECT_EQ(m.write(0x01), 0);  // same byte: timer not restarted
  EXPECT_EQ(ticks_to_count(m), 6);

  meters n;
  n.write(0x01);
  for (int t = 0; t < 4; ++t) n.tick();
  n.write(0x03);  // restarts: both meters count once, 10 ticks later
  EXPECT_EQ(ticks_to_count(n), 10);
  EXPECT_EQ(n.meter_byte, 0x03);

  meters s;
  s.write(0x02);
  for (int t = 0; t < 9; ++t) s.tick();
  s.write(0x00);  // a short pulse is never counted
  EXPECT_EQ(s.sense, 0);
  EXPECT_EQ(ticks_to_count(s), -1);
}

TEST(Triacs, ChangedWordIsTheDifference) {
  triacs t;
  t.write(0x00F0);
  EXPECT_EQ(t.changed, 0x00F0);
  t.write(0x0F30);
  EXPECT_EQ(t.changed, 0x0FC0);
  EXPECT_EQ(t.value, 0x0F30);
  t.write(0x0F30);
  EXPECT_EQ(t.changed, 0);
}

TEST(Ls138, ColumnFromTheThreeLines) {
  ls138 d;
  d.set_line_a(1);
  d.set_line_c(1);
  EXPECT_EQ(d.column, 5);
  d.set_line_b(1);
  d.set_line_a(0);
  EXPECT_EQ(d.column, 6);
  EXPECT_EQ(d.enabled, 1);  // line A falling does not disable
}

TEST(Ls138, EnableTimesOutFiveTicksAfterTheLastRise) {
  ls138 d;
  d.set_line_a(1);
  for (int t = 0; t < 3; ++t) d.tick();
  d.set_line_a(0);
  d.set_line_a(1);  // a new rise restarts the window
  for (int t = 0; t < 4; ++t) {
    d.tick();
    EXPECT_EQ(d.enabled, 1) << "tick " << t;
  }
  d.tick();
  EXPECT_EQ(d.enabled, 0);
  d.set_line_a(1);  // held high without a new write: the window is not reopened by ticks
  for (int t = 0; t < 5; ++t) d.tick();
  EXPECT_EQ(d.enabled, 0);
}

// Only a rise of line A opens the window: a fall neither extends it nor reopens a closed one.
TEST(Ls138, AFallOfLineADoesNotOpenTheWindow) {
  ls138 d;
  d.set_line_a(1);
  for (int t = 0; t < 3; ++t) d.tick();
  d.set_line_a(0);
  d.tick();
  d.tick();
  EXPECT_EQ(d.enabled, 0) << "five ticks after the rise, whatever fell in between";
  d.set_line_a(0);
  d.tick();
  EXPECT_EQ(d.enabled, 0) << "a fall after the window closed";
  EXPECT_EQ(d.timeout, 0);
}

}  // namespace
