// ctest-labels: devices framework
#include "devices/sn76496.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<int16_t> render(sn76496& chip, int n) {
  std::vector<int16_t> out(n, -1);
  chip.fill_buffer(out.data(), n);
  return out;
}

// Rising crossings of a level well inside one loud channel's swing.
int rising_edges(const std::vector<int16_t>& s) {
  constexpr int16_t kLevel = 2000;
  int edges = 0;
  for (std::size_t i = 1; i < s.size(); ++i)
    if (s[i - 1] < kLevel && s[i] >= kLevel) ++edges;
  return edges;
}

void set_tone(sn76496& chip, int channel, int period) {
  chip.write(static_cast<uint8_t>(0x80 | channel << 5 | (period & 0x0F)));
  chip.write(static_cast<uint8_t>(period >> 4));
}

TEST(Sn76496, VolumeTableIn2dBSteps) {
  sn76496 chip;
  EXPECT_EQ(chip.update_step, 53687);
  EXPECT_EQ(chip.volume_table[0], 10922);
  EXPECT_EQ(chip.volume_table[1], 8675);
  EXPECT_EQ(chip.volume_table[2], 6891);
  EXPECT_EQ(chip.volume_table[13], 547);
  EXPECT_EQ(chip.volume_table[14], 434);
  EXPECT_EQ(chip.volume_table[15], 0);
}

TEST(Sn76496, SilentAfterConstruction) {
  sn76496 chip;
  for (int16_t s : render(chip, 1000)) ASSERT_EQ(s, 0);
}

// Tones and noise set up while muted must start where the full renderer would have them.
TEST(Sn76496, SilentRenderingMatchesTheFullRenderer) {
  std::mt19937 rng(76496);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  sn76496 quick, full;
  full.skip_silence = false;
  for (int round = 0; round < 300; ++round) {
    for (int w = pick(4); w >= 0; --w) {
      int r = pick(8);
      // Attenuation registers are mostly set to silence, tone registers get both bytes.
      int low = (r & 1) ? (pick(3) ? 15 : pick(16)) : pick(16);
      int high = pick(64);
      for (sn76496* chip : {&quick, &full}) {
        chip->write(static_cast<uint8_t>(0x80 | r << 4 | low));
        if (!(r & 1)) chip->write(static_cast<uint8_t>(high));
      }
    }
    int n = pick(3) ? 1 + pick(300) : 1 + pick(10000);
    ASSERT_EQ(render(quick, n), render(full, n)) << "round " << round << ", " << n << " samples";
    ASSERT_EQ(quick.count, full.count) << "round " << round;
    ASSERT_EQ(quick.output, full.output) << "round " << round;
  }
}

TEST(Sn76496, TonePeriodSetsTheFrequency) {
  struct Case {
    int channel;
    int period;  // frequency = 1250000 / (32 x period)
    int edges_per_second;
  } cases[] = {{0, 64, 610}, {1, 256, 152}, {2, 1023, 38}, {0, 0x3F0, 38}};
  for (const Case& c : cases) {
    sn76496 chip;
    set_tone(chip, c.channel, c.period);
    chip.write(static_cast<uint8_t>(0x90 | c.channel << 5 | 1));  // attenuation 2 dB
    int edges = rising_edges(render(chip, 64000));
    EXPECT_NEAR(edges, c.edges_per_second, 1) << "channel " << c.channel << " period " << c.period;
  }
}

TEST(Sn76496, PeriodZeroActsAsOne) {
  sn76496 a, b;
  set_tone(a, 0, 0);
  set_tone(b, 0, 1);
  a.write(0x90);
  b.write(0x90);
  EXPECT_EQ(render(a, 2000), render(b, 2000));
}

TEST(Sn76496, AttenuationAndIgnoredDataBytes) {
  sn76496 chip;
  set_tone(chip, 0, 100);
  chip.write(0x90);
  auto loud = render(chip, 4000);
  EXPECT_GT(*std::max_element(loud.begin(), loud.end()), 10000);
  chip.write(0x9F);
  for (int16_t s : render(chip, 1000)) ASSERT_EQ(s, 0) << "attenuation 15 is silence";

  chip.write(0x91);
  auto before = chip.registers;
  chip.write(0x3F);  // a data byte after an attenuation latch
  EXPECT_EQ(chip.registers, before);
  EXPECT_EQ(chip.period[0], chip.update_step * 100);
}

TEST(Sn76496, NeverNegativeWithEverythingLoud) {
  sn76496 chip;
  set_tone(chip, 0, 3);
  set_tone(chip, 1, 7);
  set_tone(chip, 2, 11);
  for (uint8_t b : {0x90, 0xB0, 0xD0, 0xE4, 0xF0}) chip.write(b);
  auto out = render(chip, 20000);
  for (int16_t s : out) ASSERT_GE(s, 0);
  EXPECT_GT(*std::max_element(out.begin(), out.end()), 20000);
}

TEST(Sn76496, NoiseRegisterPeriod) {
  struct Case {
    uint8_t control;
    int shifts;  // until the generator repeats
  } cases[] = {{0xE0, 16}, {0xE4, 32767}};
  for (const Case& c : cases) {
    sn76496 chip;
    chip.write(c.control);  // shift rate 1/32 of the tone step: at most one shift a sample
    chip.write(0xF0);       // a silent channel's counter is held
    int shifts = 0;
    uint32_t last = chip.noise_generator;
    int16_t sample;
    for (int i = 0; i < 2000000 && shifts < 40000; ++i) {
      chip.fill_buffer(&sample, 1);
      if (chip.noise_generator != last) {
        ++shifts;
        last = chip.noise_generator;
        if (last == sn76496::kInitialNoise) break;
      }
    }
    EXPECT_EQ(shifts, c.shifts) << std::hex << int(c.control);
  }
}

// The generator's states, one shift at a time, against the shift register: from 0x0F35, a set
// bit 0 is fed back with 0x14002 (white) or 0x10000 (periodic) before the shift, and the noise
// output is the new bit 0. A sample without a shift is the output at full level throughout.
TEST(Sn76496, NoiseSequenceFollowsTheShiftRegister) {
  struct Case {
    uint8_t control;
    uint32_t feedback;
  } cases[] = {{0xE4, 0x14002}, {0xE0, 0x10000}, {0xE6, 0x14002}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.control));
    sn76496 chip;
    chip.write(c.control);
    chip.write(0xF0);
    uint32_t reg = 0x0F35;
    int shifts = 0, wrong_states = 0, wrong_samples = 0;
    for (int i = 0; i < 400000 && shifts < 2000; ++i) {
      const uint32_t before = chip.noise_generator;
      const int32_t out_before = chip.output[3];
      int16_t sample;
      chip.fill_buffer(&sample, 1);
      if (chip.noise_generator == before) {
        wrong_samples += sample != (out_before ? 10922 : 0);
        continue;
      }
      ++shifts;
      if (reg & 1) reg ^= c.feedback;
      reg >>= 1;
      wrong_states +=
          chip.noise_generator != reg || chip.output[3] != static_cast<int32_t>(reg & 1);
    }
    EXPECT_EQ(shifts, 2000);
    EXPECT_EQ(wrong_states, 0);
    EXPECT_EQ(wrong_samples, 0);
  }
}

TEST(Sn76496, NoiseFollowsToneTwoInModeThree) {
  sn76496 chip;
  set_tone(chip, 2, 50);
  chip.write(0xE3);
  EXPECT_EQ(chip.period[3], 2 * chip.update_step * 50);
  set_tone(chip, 2, 200);
  EXPECT_EQ(chip.period[3], 2 * chip.update_step * 200);
  chip.write(0xE1);
  set_tone(chip, 2, 10);
  EXPECT_EQ(chip.period[3], chip.update_step << 6);
  chip.write(0xE6);  // white noise at the slowest fixed rate: tone 2 no longer leads it
  set_tone(chip, 2, 30);
  EXPECT_EQ(chip.period[3], chip.update_step << 7);
  chip.write(0xE7);
  EXPECT_EQ(chip.period[3], 2 * chip.update_step * 30);
}

TEST(Sn76496, NoiseControlRestartsTheGenerator) {
  sn76496 chip;
  chip.write(0xE4);
  chip.write(0xF0);
  render(chip, 5000);
  ASSERT_NE(chip.noise_generator, sn76496::kInitialNoise);
  chip.write(0xE4);
  EXPECT_EQ(chip.noise_generator, sn76496::kInitialNoise);
  EXPECT_EQ(chip.output[3], 1);
}

TEST(Sn76496, LongBufferIsFilledExactly) {
  sn76496 chip;
  set_tone(chip, 1, 40);
  chip.write(0xB0);
  std::vector<int16_t> out(40000, -1);
  chip.fill_buffer(out.data(), 39999);
  EXPECT_EQ(out[39999], -1) << "nothing past count";
  EXPECT_GT(rising_edges(out), 0);
}

}  // namespace
