// ctest-labels: mpu4-dev framework
#include "devices/ay8910.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "platform/snapshot.h"

namespace {

std::vector<int16_t> render(ay8910& chip, int n) {
  std::vector<int16_t> out(n);
  chip.fill_buffer(out.data(), n);
  return out;
}

// Rising crossings of the signal's mean: the output never goes negative, so zero crossings
// would count nothing.
int mean_crossings(const std::vector<int16_t>& s) {
  double mean = std::accumulate(s.begin(), s.end(), 0.0) / static_cast<double>(s.size());
  int n = 0;
  for (size_t i = 1; i < s.size(); ++i) n += s[i - 1] < mean && s[i] >= mean;
  return n;
}

void write_all(ay8910& chip, std::initializer_list<std::pair<int, int>> regs) {
  for (auto [r, v] : regs) chip.write(r, static_cast<uint8_t>(v));
}

TEST(Ay8910, TonePeriodGivesClockOverSixteenN) {
  struct Case {
    int clock;
    int period;
  } cases[] = {{1720000, 100}, {1720000, 284}, {1720000, 1000}, {1720000, 4095}, {1000000, 250}};
  for (const auto& c : cases) {
    ay8910 chip;
    if (c.clock != ay8910::kDefaultClock) chip.set_clock(c.clock);
    write_all(chip, {{0, c.period & 0xFF}, {1, c.period >> 8}, {7, 0x3E}, {8, 15}});
    std::vector<int16_t> s = render(chip, ay8910::kOutputRate);  // one second
    double expected = c.clock / (16.0 * c.period);
    EXPECT_NEAR(mean_crossings(s), expected, 1.0 + expected * 1e-3)
        << "clock " << c.clock << " period " << c.period;
    EXPECT_GE(*std::min_element(s.begin(), s.end()), 0);
  }
}

TEST(Ay8910, OutputFilterSmoothsTheFirstStep) {
  ay8910 chip;
  write_all(chip, {{7, 0x3F}, {8, 15}});
  std::vector<int16_t> s = render(chip, 3);
  // K = 428 / 65536 for the board's resistors and capacitor.
  const int level = 20479 / 3;
  int y0 = level - 428 * level / 65536;
  EXPECT_EQ(s[0], y0);
  EXPECT_EQ(s[1], level + 428 * (y0 - level) / 65536);
}

TEST(Ay8910, TonePeriodZeroBehavesAsOne) {
  ay8910 a, b;
  write_all(a, {{0, 0}, {7, 0x3E}, {8, 12}});
  write_all(b, {{0, 1}, {7, 0x3E}, {8, 12}});
  EXPECT_EQ(render(a, 2000), render(b, 2000));
}

TEST(Ay8910, VolumeTableStepsByOnePointFiveDecibels) {
  ay8910 chip;
  EXPECT_EQ(chip.volume_table[0], 0);
  EXPECT_EQ(chip.volume_table[1], 115);
  EXPECT_EQ(chip.volume_table[2], 137);
  EXPECT_EQ(chip.volume_table[3], 163);
  EXPECT_EQ(chip.volume_table[31], 20479);
}

TEST(Ay8910, ConstantAndSilentOutputs) {
  struct Case {
    const char* name;
    int mixer;
    int level_a;
    int16_t last;
  } cases[] = {
      {"tone and noise off: the level alone", 0x3F, 15, 20479 / 3},
      {"level 10 is table entry 21", 0x3F, 10, 3642 / 3},
      {"volume 0 with the tone on", 0x3E, 0, 0},
      {"every level 0, tones off", 0x3F, 0, 0},
  };
  for (const auto& c : cases) {
    ay8910 chip;
    write_all(chip, {{0, 50}, {7, c.mixer}, {8, c.level_a}});
    std::vector<int16_t> s = render(chip, 4000);
    EXPECT_EQ(s.back(), c.last) << c.name;
    if (c.last == 0) {
      EXPECT_EQ(*std::max_element(s.begin(), s.end()), 0) << c.name;
    } else {
      std::vector<int16_t> tail(s.end() - 100, s.end());
      EXPECT_EQ(*std::min_element(tail.begin(), tail.end()), c.last) << c.name;
    }
  }
}

TEST(Ay8910, NoiseFollowsItsPeriod) {
  auto crossings = [](int noise_period) {
    ay8910 chip;
    write_all(chip, {{6, noise_period}, {7, 0x37}, {8, 15}});
    std::vector<int16_t> s = render(chip, 16000);
    int16_t hi = *std::max_element(s.begin(), s.end());
    int16_t lo = *std::min_element(s.begin(), s.end());
    EXPECT_GT(hi, 6000) << "period " << noise_period;
    EXPECT_LT(lo, 1000) << "period " << noise_period;
    return mean_crossings(s);
  };
  int fast = crossings(1), slow = crossings(31);
  EXPECT_GT(slow, 50);
  EXPECT_GT(fast, slow * 8);
}

TEST(Ay8910, EnvelopeShapes) {
  // With envelope period 100 one ramp of 32 levels lasts about 952 samples. Probes early and
  // late in the first two ramps: L low, H high, 0 silent, M held at the maximum.
  struct Case {
    int shape;
    const char* expected;
  } cases[] = {
      {0x00, "HL00"}, {0x04, "LH00"}, {0x08, "HLHL"}, {0x0A, "HLLH"}, {0x0B, "HLMM"},
      {0x0C, "LHLH"}, {0x0D, "LHMM"}, {0x0E, "LHHL"}, {0x0F, "LH00"},
  };
  const int probes[] = {100, 900, 952 + 100, 952 + 900};
  for (const auto& c : cases) {
    ay8910 chip;
    write_all(chip, {{7, 0x3F}, {8, 0x10}, {11, 100}, {12, 0}, {13, c.shape}});
    std::vector<int16_t> s = render(chip, 2000);
    std::string got;
    for (int p : probes) {
      int16_t v = s[p];
      got += v == 20479 / 3 ? 'M' : v == 0 ? '0' : v > 3000 ? 'H' : v < 1000 ? 'L' : '?';
    }
    EXPECT_EQ(got, c.expected) << "shape " << c.shape;
  }
}

// At 1,024,000 Hz the update step is exactly half a sample, so periods fall on sample
// boundaries; without the output filter each sample is then one state of the generators.
ay8910 exact_chip() {
  ay8910 chip;
  chip.filter_c = 0;
  chip.set_clock(1024000);
  EXPECT_EQ(chip.update_step, 16384);
  return chip;
}

// Noise period 2 is one shift per sample. Channel A, tone off and noise on, is heard exactly
// while the noise output is high. The output starts high and turns over when the register's
// two low bits differ; a set bit 0 is fed back at bits 17 and 15 before the shift.
TEST(Ay8910, NoiseSequenceFollowsTheShiftRegister) {
  ay8910 chip = exact_chip();
  write_all(chip, {{6, 2}, {7, 0x37}, {8, 15}});
  constexpr int kSamples = 20000;
  std::vector<int16_t> s = render(chip, kSamples);
  const int16_t high = static_cast<int16_t>(chip.volume_table[31] / 3);
  uint32_t reg = 1;
  bool out = true;
  int differ = 0, first = -1;
  for (int i = 0; i < kSamples; ++i) {
    if (s[static_cast<size_t>(i)] != (out ? high : 0) && differ++ == 0) first = i;
    if ((reg ^ (reg >> 1)) & 1) out = !out;
    if (reg & 1) reg ^= 0x28000;
    reg >>= 1;
  }
  EXPECT_EQ(differ, 0) << "first at sample " << first;
  EXPECT_EQ(chip.noise_generator, static_cast<int32_t>(reg));
}

// The sixteen shapes of R13, one level a sample while the envelope takes two steps a sample
// (period 1) and four (period 0, half of period 1), against the shape bits: continue, attack,
// alternate, hold. Without continue, one ramp and then silence; with hold, one ramp and then
// its last level, or the opposite one with alternate; otherwise ramps without end, turning
// round each time with alternate.
TEST(Ay8910, EnvelopeShapesLevelByLevel) {
  for (int period : {1, 0}) {
    const int steps_per_sample = period ? 2 : 4;
    for (int shape = 0; shape < 16; ++shape) {
      SCOPED_TRACE("period " + std::to_string(period) + ", shape " + std::to_string(shape));
      const bool cont = shape & 8, attack = shape & 4, alternate = shape & 2, hold = shape & 1;
      ay8910 chip = exact_chip();
      write_all(chip, {{7, 0x3F}, {8, 0x10}, {11, period}, {12, 0}, {13, shape}});
      constexpr int kSamples = 48;
      std::vector<int16_t> s = render(chip, kSamples);
      std::string got, want;
      for (int k = 0; k < kSamples; ++k) {
        const int t = steps_per_sample * (k + 1);  // steps taken when sample k is made
        const int ramp = t / 32, step = t % 32;
        int level;
        if (ramp == 0) {
          level = attack ? step : 31 - step;
        } else if (!cont) {
          level = 0;
        } else if (hold) {
          level = (attack != alternate) ? 31 : 0;
        } else {
          const bool rising = attack != (alternate && (ramp & 1));
          level = rising ? step : 31 - step;
        }
        want += std::to_string(level) + " ";
        const int16_t v = s[static_cast<size_t>(k)];
        int seen = -1;
        for (int l = 0; l < 32; ++l)
          if (chip.volume_table[static_cast<size_t>(l)] / 3 == v) seen = l;
        got += std::to_string(seen) + " ";
      }
      EXPECT_EQ(got, want);
    }
  }
}

TEST(Ay8910, Ports) {
  ay8910 chip;
  chip.port_a_input = 0x3C;
  chip.port_b_input = 0xC3;
  chip.write(14, 0x55);  // port A is an input: the register changes, the output does not
  EXPECT_EQ(chip.registers[14], 0x55);
  EXPECT_EQ(chip.port_a_output, 0);
  EXPECT_EQ(chip.port_a_changed, 1);
  EXPECT_EQ(chip.read(14), 0x3C);
  EXPECT_EQ(chip.read(15), 0xC3);

  chip.write_bus(0x00, 0, 0, 0);  // any bus cycle clears the changed flags
  EXPECT_EQ(chip.port_a_changed, 0);
  chip.write(7, 0xC0);
  chip.write(14, 0x55);
  EXPECT_EQ(chip.port_a_changed, 0);  // same value
  chip.write(14, 0x66);
  chip.write(15, 0x99);
  EXPECT_EQ(chip.port_a_output, 0x66);
  EXPECT_EQ(chip.port_b_output, 0x99);
  EXPECT_EQ(chip.port_b_changed, 1);
  EXPECT_EQ(chip.read(14), 0x66);

  EXPECT_EQ(chip.read(16), 0);
  auto before = chip.registers;
  chip.write(16, 0xFF);
  chip.write(-1, 0xFF);
  EXPECT_EQ(chip.registers, before);
}

TEST(Ay8910, BusCyclesAndMasks) {
  ay8910 chip;
  chip.write_bus(0x31, 1, 1, 1);  // address strobe latches 0x31 & 15
  EXPECT_EQ(chip.bus_latch, 1);
  chip.write_bus(0xFF, 1, 0, 0);  // not a write cycle
  EXPECT_EQ(chip.registers[1], 0);
  chip.write_bus(0xFF, 1, 1, 0);
  EXPECT_EQ(chip.registers[1], 0x0F);  // coarse tone is four bits

  chip.write_port(0, 0x28);  // latch register 8
  chip.write_port(1, 0xFF);
  EXPECT_EQ(chip.registers[8], 0x1F);
  EXPECT_EQ(chip.read_port(), 0x1F);
  chip.write_port(0, 13);
  chip.write_port(1, 0xFF);
  EXPECT_EQ(chip.read_port(), 0x0F);
}

// What each register keeps of a written 0xFF, and which port reads its input for each setting
// of the two direction bits of R7.
TEST(Ay8910, RegisterMasksAndPortDirections) {
  const uint8_t kept[16] = {0xFF, 0x0F, 0xFF, 0x0F, 0xFF, 0x0F, 0x1F, 0xFF,
                            0x1F, 0x1F, 0x1F, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF};
  ay8910 chip;
  for (int r = 0; r < 16; ++r) {
    chip.write(r, 0xFF);
    EXPECT_EQ(chip.registers[static_cast<size_t>(r)], kept[r]) << "R" << r;
  }
  for (uint8_t mixer : {0x00, 0x40, 0x80, 0xC0}) {
    ay8910 p;
    p.port_a_input = 0x3C;
    p.port_b_input = 0xC3;
    p.write(7, mixer);
    p.write(14, 0x11);
    p.write(15, 0x22);
    EXPECT_EQ(p.read(14), mixer & 0x40 ? 0x11 : 0x3C) << "R7 " << int(mixer);
    EXPECT_EQ(p.read(15), mixer & 0x80 ? 0x22 : 0xC3) << "R7 " << int(mixer);
    EXPECT_EQ(p.port_a_output, mixer & 0x40 ? 0x11 : 0) << "R7 " << int(mixer);
    EXPECT_EQ(p.port_b_output, mixer & 0x80 ? 0x22 : 0) << "R7 " << int(mixer);
  }
}

TEST(Ay8910, ConsecutiveCallsContinueTheWaveform) {
  ay8910 a, b;
  for (ay8910* c : {&a, &b}) write_all(*c, {{0, 77}, {2, 201}, {3, 1}, {7, 0x38}, {8, 15}, {9, 9}});
  std::vector<int16_t> whole = render(a, 20000);
  std::vector<int16_t> parts = render(b, 7000);
  std::vector<int16_t> rest = render(b, 13000);
  parts.insert(parts.end(), rest.begin(), rest.end());
  EXPECT_EQ(whole, parts);
}

std::vector<uint8_t> state_of(const ay8910& chip) {
  SnapshotWriter w;
  chip.save_state(w);
  return w.data();
}

// Random writes that leave the chip silent most of the time, with tones, noise and envelopes
// running underneath, so that sound resumes where the waves stood.
TEST(Ay8910, SilentRenderingMatchesTheFullRenderer) {
  std::mt19937 rng(2413);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  ay8910 quick, full;
  full.skip_silence = false;
  int silent_rounds = 0;
  for (int round = 0; round < 400; ++round) {
    for (int w = pick(6); w >= 0; --w) {
      int reg = pick(14);
      int value = pick(256);
      if (reg >= 8 && reg <= 10) value = pick(4) ? (pick(3) ? 0 : 0x10) : pick(32);
      if (reg == 11 || reg == 12) value = pick(4);  // short envelopes reach their hold
      quick.write(reg, static_cast<uint8_t>(value));
      full.write(reg, static_cast<uint8_t>(value));
    }
    silent_rounds += quick.volume_a == 0 && quick.volume_b == 0 && quick.volume_c == 0;
    int n = pick(3) ? 1 + pick(400) : 1 + pick(12000);
    ASSERT_EQ(render(quick, n), render(full, n)) << "round " << round << ", " << n << " samples";
    ASSERT_EQ(state_of(quick), state_of(full)) << "round " << round;
  }
  EXPECT_GT(silent_rounds, 100);
}

TEST(Ay8910, ResetKeepsTheClockAndSilences) {
  ay8910 chip;
  write_all(chip, {{7, 0x3F}, {8, 15}});
  render(chip, 100);
  chip.reset();
  EXPECT_EQ(chip.update_step, 9754);
  std::vector<int16_t> s = render(chip, 4000);
  EXPECT_LT(s.front(), 100);  // only the output filter's tail is left
  EXPECT_EQ(*std::max_element(s.begin() + 10, s.end()), 0);
  chip.set_clock(1000000);
  EXPECT_EQ(chip.update_step, 16777);
  EXPECT_EQ(chip.period_a, 16777);
  chip.set_clock(0);  // clamped, not divided by
  EXPECT_GT(chip.update_step, 0);
}

}  // namespace
