// ctest-labels: mpu4-dev framework
#include "devices/hopper.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The optic levels as "12" digits after each tick, recorded only where they change.
std::string trace(hopper& h, int ticks, int* coins = nullptr) {
  std::string s;
  // No optic pair gives -1, so the first tick is always recorded.
  int last = -1;
  for (int t = 1; t <= ticks; ++t) {
    h.tick();
    int now = h.optic1 * 10 + h.optic2;
    if (now != last) {
      s += std::to_string(t) + ":" + std::to_string(h.optic1) + std::to_string(h.optic2) + " ";
      // A coin counts when optic 1 goes dark directly after both beams were clear.
      if (coins && now == 10 && last == 0) ++*coins;
      last = now;
    }
  }
  return s;
}

TEST(Hopper, CoinCycle) {
  hopper h;
  h.set_motor(1);
  // Start delay 400, then 700, a pulse of 5, 700 and a gap of 15 give 400, 1100, 1105, 1805 and
  // 1820, where the next coin begins.
  EXPECT_EQ(trace(h, 400 + 1420 + 702), "1:00 400:10 1100:11 1105:01 1805:00 1820:10 2520:11 ");
}

TEST(Hopper, MotorOffLetsTheCoinFinishAndStops) {
  hopper h;
  h.set_motor(1);
  for (int t = 0; t < 401; ++t) h.tick();  // phase 1: optic 1 dark
  h.set_motor(0);
  int coins = 0;
  // The coin already at optic 1 is not counted, so any count here would mean a new coin started
  // after the motor went off.
  trace(h, 3000, &coins);
  EXPECT_EQ(h.optic1, 0);
  EXPECT_EQ(h.optic2, 0);
  EXPECT_EQ(h.phase, 0);
  EXPECT_EQ(h.timer, 0);
  EXPECT_EQ(coins, 0);
}

TEST(Hopper, MotorOnWhileOnDoesNotRestart) {
  hopper h;
  h.set_motor(1);
  for (int t = 0; t < 300; ++t) h.tick();
  h.set_motor(1);
  // The timer counts down from 400; a restart would have put it back there.
  EXPECT_EQ(h.timer, 100);
}

TEST(Hopper, ConstructedTimingsSurviveReset) {
  hopper h(10, 2, 15);
  h.pulse = 99;
  h.reset();
  EXPECT_EQ(h.start_delay, 10);
  EXPECT_EQ(h.pulse, 2);
  EXPECT_EQ(h.gap, 15);
  h.set_motor(1);
  EXPECT_EQ(trace(h, 10 + 700 + 2 + 700 + 15 + 1), "1:00 10:10 710:11 712:01 1412:00 1427:10 ");
}

TEST(Hopper, SenseOutputs) {
  hopper h;
  EXPECT_EQ(h.read_optic(0x08), 0);
  h.set_invert(0x10);
  EXPECT_EQ(h.read_optic(0x08), 0x08);  // inverted: a clear beam reads active
  h.optic1 = 1;
  EXPECT_EQ(h.read_optic(0x08), 0);
  // read_optic1 and read_optic2 take their own invert argument and disregard set_invert.
  EXPECT_EQ(h.read_optic1(0x04, false), 0x04);
  EXPECT_EQ(h.read_optic2(0x04, false), 0);
  EXPECT_EQ(h.read_optic2(0x04, true), 0x04);
}

}  // namespace
