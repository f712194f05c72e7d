// ctest-labels: mpu4-dev framework
#include "devices/ym2413.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <tuple>
#include <vector>

namespace {

std::vector<int16_t> render(ym2413& chip, int n) {
  std::vector<int16_t> out(n);
  chip.fill_buffer(out.data(), n);
  return out;
}

void write_all(ym2413& chip, std::initializer_list<std::pair<int, int>> regs) {
  for (auto [r, v] : regs) {
    chip.write_address(static_cast<uint8_t>(r));
    chip.write_data(static_cast<uint8_t>(v));
  }
}

// A user instrument whose modulator never leaves its silent attack (AR 0), so the carrier
// is a plain sine at full level (AR 15, sustained).
void pure_sine(ym2413& chip, int carrier_multiple = 1) {
  write_all(chip, {{0x00, 0x01},
                   {0x01, 0x20 | carrier_multiple},
                   {0x02, 0x3F},
                   {0x03, 0x00},
                   {0x04, 0x00},
                   {0x05, 0xF0},
                   {0x06, 0x00},
                   {0x07, 0x00}});
}

void key(ym2413& chip, int channel, int fnum, int block, bool on, int instrument_volume = 0) {
  write_all(chip, {{0x30 + channel, instrument_volume},
                   {0x10 + channel, fnum & 0xFF},
                   {0x20 + channel, (on ? 0x10 : 0) | block << 1 | fnum >> 8}});
}

int rising_crossings(const std::vector<int16_t>& s, double level) {
  int n = 0;
  for (size_t i = 1; i < s.size(); ++i) n += s[i - 1] < level && s[i] >= level;
  return n;
}

int rising_zero_crossings(const std::vector<int16_t>& s) {
  return rising_crossings(s, 0);
}

TEST(Ym2413, ToneFrequencyFromFnumAndBlock) {
  struct Case {
    int fnum, block, multiple_code;
    double multiple;
  } cases[] = {{288, 4, 1, 1}, {400, 2, 1, 1}, {172, 5, 1, 1},
               {511, 7, 1, 1}, {288, 4, 2, 2}, {288, 4, 0, 0.5}};
  for (const auto& c : cases) {
    ym2413 chip;
    pure_sine(chip, c.multiple_code);
    key(chip, 0, c.fnum, c.block, true);
    std::vector<int16_t> s = render(chip, ym2413::kRate);  // one second
    double expected = c.fnum * (1 << c.block) * (ym2413::kClock / 72.0) / (1 << 19) * c.multiple;
    EXPECT_NEAR(rising_zero_crossings(s), expected, 2 + expected * 0.003)
        << "fnum " << c.fnum << " block " << c.block << " ML " << c.multiple_code;
    EXPECT_GT(*std::max_element(s.begin(), s.end()), 7000);
  }
}

// Every built-in instrument sounds. Half-sine carriers never go negative, so the waveform is
// counted across its mean.
TEST(Ym2413, BuiltInInstrumentsSound) {
  for (int instrument = 1; instrument <= 15; ++instrument) {
    ym2413 chip;
    key(chip, 2, 288, 4, true, instrument << 4);
    std::vector<int16_t> s = render(chip, 16000);
    auto [lo, hi] = std::minmax_element(s.begin(), s.end());
    EXPECT_GT(*hi - *lo, 1000) << "instrument " << instrument;
    double mean = std::accumulate(s.begin(), s.end(), 0.0) / static_cast<double>(s.size());
    EXPECT_GT(rising_crossings(s, mean), 50) << "instrument " << instrument;
  }
}

TEST(Ym2413, KeyOnStartsBothOperatorsOnce) {
  ym2413 chip;
  write_all(chip, {{0x04, 0x40}, {0x05, 0x40}});  // slow attacks
  key(chip, 0, 300, 3, true);
  for (int i : {0, 1}) {
    EXPECT_EQ(chip.chip.slots[i].state, ym2413::kAttack) << "slot " << i;
    EXPECT_EQ(chip.chip.slots[i].eg_phase, 0u);
  }
  render(chip, 50);
  uint32_t progressed = chip.chip.slots[1].eg_phase;
  EXPECT_GT(progressed, 0u);
  key(chip, 0, 300, 3, true);  // key bit already set: no restart
  EXPECT_EQ(chip.chip.slots[1].eg_phase, progressed);
  EXPECT_EQ(chip.chip.slots[1].state, ym2413::kAttack);
}

TEST(Ym2413, ReleaseRates) {
  // Block 0 and KR 0 give key-scale rate 0, so the step is the table's rate-only form.
  auto decay_step = [](int rate) {
    return static_cast<uint32_t>((4 << (rate - 1)) * (ym2413::kClock / 72.0) / ym2413::kRate + 0.5);
  };
  struct Case {
    const char* name;
    int carrier_byte;  // register 0x01
    bool sustain;
    uint32_t step;
  } cases[] = {
      {"EG clear, sustain clear", 0x01, false, decay_step(7)},
      {"EG clear, sustain set", 0x01, true, decay_step(5)},
      {"EG set: RR", 0x21, false, decay_step(3)},
  };
  for (const auto& c : cases) {
    ym2413 chip;
    write_all(chip, {{0x01, c.carrier_byte}, {0x05, 0xF0}, {0x07, 0x03}});
    key(chip, 0, 256, 0, true);
    render(chip, 10);
    write_all(chip, {{0x20, c.sustain ? 0x20 : 0x00}});
    EXPECT_EQ(chip.chip.slots[1].state, ym2413::kRelease) << c.name;
    render(chip, 1);
    EXPECT_EQ(chip.chip.slots[1].eg_step, c.step) << c.name;
  }
}

TEST(Ym2413, RhythmModeOnAndOffRestoresTheInstruments) {
  ym2413 chip;
  write_all(chip, {{0x36, 0x30}, {0x37, 0x52}, {0x38, 0x74}});
  write_all(chip, {{0x0E, 0x20}});
  for (int c = 6; c < 9; ++c) EXPECT_EQ(chip.chip.channels[c].instrument, 10 + c);
  EXPECT_EQ(chip.chip.slots[14].patch, 17);
  EXPECT_EQ(chip.chip.slots[15].patch, 17);
  EXPECT_EQ(chip.chip.slots[16].patch, 18);
  EXPECT_EQ(chip.chip.slots[14].carrier, 1);
  EXPECT_EQ(chip.chip.slots[14].volume, 5 * 4);  // hi-hat level from 0x37's top nibble
  EXPECT_EQ(chip.chip.slots[16].volume, 7 * 4);  // tom from 0x38's
  write_all(chip, {{0x37, 0x92}});  // in rhythm mode the top nibble is the hi-hat level
  EXPECT_EQ(chip.chip.slots[14].volume, 9 * 4);
  EXPECT_EQ(chip.chip.slots[15].volume, 2 * 4);
  EXPECT_EQ(chip.chip.channels[7].instrument, 17);

  write_all(chip, {{0x0E, 0x00}});
  EXPECT_EQ(chip.chip.channels[6].instrument, 3);
  EXPECT_EQ(chip.chip.channels[7].instrument, 9);
  EXPECT_EQ(chip.chip.channels[8].instrument, 7);
  EXPECT_EQ(chip.chip.slots[14].patch, 9);
  EXPECT_EQ(chip.chip.slots[14].carrier, 0);
  EXPECT_EQ(chip.chip.slots[16].carrier, 0);
}

TEST(Ym2413, PercussionSounds) {
  struct Case {
    const char* name;
    int bits;
  } cases[] = {
      {"bass drum", 0x10}, {"snare", 0x08}, {"tom", 0x04}, {"cymbal", 0x02}, {"hi-hat", 0x01}};
  for (const auto& c : cases) {
    ym2413 chip;
    write_all(chip, {{0x16, 0x20},
                     {0x17, 0x50},
                     {0x18, 0xC0},
                     {0x26, 0x05},
                     {0x27, 0x05},
                     {0x28, 0x01},
                     {0x0E, 0x20 | c.bits}});
    std::vector<int16_t> s = render(chip, 4000);
    auto [lo, hi] = std::minmax_element(s.begin(), s.end());
    EXPECT_GT(*hi - *lo, 500) << c.name;
  }
}

TEST(Ym2413, SilentWhenEveryChannelIsFinished) {
  ym2413 chip;
  std::vector<int16_t> s = render(chip, 1000);
  EXPECT_EQ(*std::max_element(s.begin(), s.end()), 0);
  EXPECT_EQ(*std::min_element(s.begin(), s.end()), 0);

  pure_sine(chip);
  write_all(chip, {{0x07, 0x0F}});  // fastest release
  for (int c = 0; c < 9; ++c) key(chip, c, 200 + 20 * c, 4, true);
  render(chip, 500);
  for (int c = 0; c < 9; ++c) key(chip, c, 200 + 20 * c, 4, false);
  render(chip, 20000);
  for (int c = 0; c < 9; ++c) EXPECT_EQ(chip.chip.slots[c * 2 + 1].state, ym2413::kFinish);
  s = render(chip, 1000);
  EXPECT_EQ(*std::max_element(s.begin(), s.end()), 0);
  EXPECT_EQ(*std::min_element(s.begin(), s.end()), 0);
}

// What the next samples depend on, beyond the registers both chips were given.
auto inner_state(const ym2413& chip) {
  const ym2413::State& c = chip.chip;
  std::vector<int64_t> v = {c.vibrato_phase, c.tremolo_phase, c.vibrato_factor, c.tremolo_offset,
                            c.white_noise,   c.noise_seed,    c.rhythm};
  for (const ym2413::Slot& s : c.slots)
    for (int64_t x : {int64_t{s.state}, int64_t{s.phase}, int64_t{s.phase_out}, int64_t{s.eg_phase},
                      int64_t{s.eg_out}, int64_t{s.out1}, int64_t{s.out2}, int64_t{s.update}})
      v.push_back(x);
  return v;
}

// Notes, percussion and instrument changes between long silent stretches, in which the
// phases must move on exactly as the full renderer moves them.
TEST(Ym2413, SilentRenderingMatchesTheFullRenderer) {
  std::mt19937 rng(76489);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  ym2413 quick, full;
  full.skip_silence = false;
  int silent_rounds = 0;
  for (int round = 0; round < 300; ++round) {
    for (int w = pick(5); w >= 0; --w) {
      int reg = 0, value = pick(256);
      switch (pick(6)) {
        case 0:
          reg = pick(8);
          break;
        case 1:
          reg = 0x10 + pick(9);
          break;
        case 2:
          reg = 0x20 + pick(9);
          value &= pick(4) ? 0x2F : 0x3F;
          break;
        case 3:
          reg = 0x30 + pick(9);
          break;
        case 4:
          reg = 0x0E;
          value &= pick(3) ? 0x20 : 0x3F;
          break;
        default:
          reg = 0x20 + pick(9);
          value &= 0x2F;
          break;  // key off
      }
      for (ym2413* chip : {&quick, &full}) chip->write_register(reg, static_cast<uint8_t>(value));
    }
    int n = pick(3) ? 1 + pick(300) : 1 + pick(30000);
    std::vector<int16_t> expected = render(full, n);
    ASSERT_EQ(render(quick, n), expected) << "round " << round << ", " << n << " samples";
    ASSERT_EQ(inner_state(quick), inner_state(full)) << "round " << round;
    silent_rounds +=
        std::all_of(expected.begin(), expected.end(), [](int16_t x) { return x == 0; });
  }
  EXPECT_GT(silent_rounds, 50);
}

TEST(Ym2413, UserInstrumentChangesReachEveryChannelUsingIt) {
  ym2413 chip;
  pure_sine(chip, 1);
  key(chip, 0, 300, 4, true);
  key(chip, 5, 300, 4, true);
  key(chip, 3, 300, 4, true, 0x10);  // instrument 1: unaffected
  render(chip, 1);
  uint32_t before = chip.chip.slots[1].phase_step;
  uint32_t other = chip.chip.slots[7].phase_step;
  write_all(chip, {{0x01, 0x22}});  // carrier multiple 2
  render(chip, 1);
  // Twice the step, give or take the table's rounding.
  EXPECT_NEAR(chip.chip.slots[1].phase_step, 2 * before, 1);
  EXPECT_NEAR(chip.chip.slots[11].phase_step, 2 * before, 1);
  EXPECT_EQ(chip.chip.slots[7].phase_step, other);
}

TEST(Ym2413, AddressesAboveTheRegisterFileAreIgnored) {
  ym2413 chip;
  auto regs = chip.chip.registers;
  chip.write_register(0x40, 0xFF);
  chip.write_register(0xFF, 0xFF);
  chip.write_register(-1, 0xFF);
  EXPECT_EQ(chip.chip.registers, regs);
  chip.write_address(0x3F);
  chip.write_data(0x12);
  EXPECT_EQ(chip.chip.registers[0x3F], 0x12);
}

}  // namespace
