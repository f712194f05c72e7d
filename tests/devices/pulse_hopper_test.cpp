// ctest-labels: devices framework
#include "devices/pulse_hopper.h"

#include <gtest/gtest.h>

#include "device_record_check.h"
#include "test_support.h"

namespace {

// The optic after tick t (1-based) of a motor started before tick 1: first coin at the
// 20th tick, then on for 2 ticks and off for 6.
bool coin_in_beam(int t) {
  // Ticks 20 and 21 are lit, 22 to 27 dark, and 28 is lit again.
  return t >= 20 && (t - 20) % 8 < 2;
}

TEST(PulseHopper, OpticPulsesWhileTheMotorRuns) {
  pulse_hopper h;
  h.write(true, false, 1);
  for (int t = 1; t <= 60; ++t) {
    h.tick();
    ASSERT_EQ(h.read_optic(), coin_in_beam(t)) << "tick " << t;
    // If this restarted the delay, the first coin would come at tick 30 and the check at tick 20
    // would fail.
    if (t == 10) h.write(true, false, 1);  // a second start leaves the delay running
  }
}

TEST(PulseHopper, MotorOffClearsTheOpticAtOnce) {
  pulse_hopper h;
  h.write(true, false, 1);
  for (int t = 0; t < 20; ++t) h.tick();
  ASSERT_EQ(h.optic, 1);
  h.write(false, false, 1);
  EXPECT_EQ(h.optic, 0);
  EXPECT_EQ(h.timer, 0);
  for (int t = 0; t < 30; ++t) h.tick();
  EXPECT_EQ(h.read_optic(), 0);
  h.write(true, false, 1);
  EXPECT_EQ(h.timer, 20) << "a new start waits the full delay";
}

// Inhibit wins and forces 0. Without it, an enable of 0 forces 1, and only an enable of 1 lets the
// optic through.
TEST(PulseHopper, ControlInputsOverrideTheOptic) {
  struct Case {
    bool inhibit;
    uint8_t enable;
    uint8_t optic;
    uint8_t expected;
  } cases[] = {{true, 1, 1, 0},  {true, 0, 0, 0},  {false, 0, 0, 1},
               {false, 0, 1, 1}, {false, 1, 0, 0}, {false, 1, 1, 1}};
  for (const Case& c : cases) {
    pulse_hopper h;
    h.write(false, c.inhibit, c.enable);
    h.optic = c.optic;
    EXPECT_EQ(h.read_optic(), c.expected)
        << "inhibit " << c.inhibit << " enable " << int(c.enable) << " optic " << int(c.optic);
  }
}

TEST(PulseHopper, SnapshotRecord) {
  pulse_hopper h;
  h.write(true, true, 1);
  // The optic comes on at tick 20 for two ticks, so after 21 the timer holds 1, the value expected
  // in the first byte below.
  for (int t = 0; t < 21; ++t) h.tick();
  expect_record_round_trip(h, 6);
  SnapshotWriter out;
  h.save_state(out);
  EXPECT_EQ(out.data()[0], 1) << "timer first, little-endian";
}

TEST(PulseHopper, NegativeLoadedTimerIsIgnored) {
  testing_support::RecordingLog log;
  pulse_hopper h;
  h.log.log = &log;
  // The first two bytes are the timer, low byte first: 0x8000 is -32768 as a signed 16-bit number.
  // It loads as 0 and is logged once.
  const std::vector<uint8_t> record = {0x00, 0x80, 1, 1, 1, 0};
  SnapshotReader in(record);
  h.load_state(in);
  EXPECT_EQ(h.timer, 0);
  EXPECT_EQ(log.lines.size(), 1u);
}

}  // namespace
