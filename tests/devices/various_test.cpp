// ctest-labels: mpu3 boards
#include "devices/various.h"

#include <gtest/gtest.h>

#include <vector>

#include "machine/settings.h"

namespace {

int rising_edges(const std::vector<int16_t>& s) {
  int n = 0;
  // Counts steps from exactly 0 to any other value, which fits a wave that rests at 0. The first
  // sample has no predecessor and is not counted.
  for (size_t i = 1; i < s.size(); ++i) n += s[i - 1] == 0 && s[i] != 0;
  return n;
}

std::vector<int16_t> one_second(various& v) {
  // As many samples as the rate make one second, so a count of rising edges is a frequency in Hz.
  std::vector<int16_t> s(static_cast<size_t>(v.rate));
  v.fill(s.data(), static_cast<int>(s.size()));
  return s;
}

TEST(Various, TogglesRunFromTheirFirstCountdown) {
  various v(64000);
  std::vector<int> a_changes, b_changes;
  for (int step = 1; step <= 5000; ++step) {
    v.tick();
    if (v.toggle_a_changed) a_changes.push_back(step);
    if (v.toggle_b_changed && b_changes.size() < 2) b_changes.push_back(step);
  }
  // The first change comes after 3000 ticks and the next 1800 later; a third would be due at 6600,
  // past the end of the loop. Two changes bring the level back to 0.
  EXPECT_EQ(a_changes, (std::vector<int>{3000, 4800}));
  EXPECT_EQ(b_changes, (std::vector<int>{600, 1200}));
  EXPECT_EQ(v.toggle_a_level, 0);
}

TEST(Various, LatchFiveHundredIs675HzAtEveryRate) {
  reset_settings();
  for (int rate : {64000, 44100, 16000, 8000}) {
    various v(rate);
    v.set_timer(0, 500, 0x82, true);
    auto s = one_second(v);
    // The latch alone sets the pitch, whatever the sample rate. The tolerance of 1 is for the part
    // of a cycle cut off at the ends.
    EXPECT_NEAR(rising_edges(s), 675, 1) << "rate " << rate;
    for (int16_t x : s) ASSERT_TRUE(x == 0 || x == 8192) << "rate " << rate;
  }
}

TEST(Various, SilenceCases) {
  reset_settings();
  struct Case {
    const char* name;
    int volume;
    bool second_timer;
    uint16_t latch;
  };
  const Case cases[] = {
      {"equal timers cancel", 0, true, 500},
      {"volume off", 2, false, 500},
  };
  for (const auto& c : cases) {
    settings.machine_options.Volume = c.volume;
    various v(64000, &settings.machine_options.Volume);
    v.set_timer(0, c.latch, 0x82, true);
    if (c.second_timer) v.set_timer(1, c.latch, 0x82, true);
    auto s = one_second(v);
    EXPECT_EQ(rising_edges(s), 0) << c.name;
  }
  // The settings are shared by the whole program, so the volume left by the last case is put back.
  settings.machine_options.Volume = 0;
}

TEST(Various, NegativeLatchStopsOnceItsCountdownRunsOut) {
  reset_settings();
  various v(64000);
  v.set_timer(0, 0x9000, 0x82, true);
  // 0x9000 is -28672 as a signed 16-bit number. The short countdown makes it run out early in the
  // second, which leaves room for one edge at most.
  v.timers[0].countdown = 100;
  auto s = one_second(v);
  EXPECT_LE(rising_edges(s), 1);
}

TEST(Various, HeldLatchDoesNotRestartAndRateZeroIsSilent) {
  reset_settings();
  various v(0);
  v.set_timer(2, 300, 0x92, true);  // bit 4: latch only
  EXPECT_EQ(v.timers[2].countdown, 0);
  EXPECT_EQ(v.timers[2].running, 0);
  // The level is raised by hand so that there would be something to hear, and the buffer starts at
  // 7 so that an unwritten sample would show.
  v.timers[2].level = 1;
  std::vector<int16_t> s(100, 7);
  v.fill(s.data(), 100);
  for (int16_t x : s) EXPECT_EQ(x, 0);
}

}  // namespace
