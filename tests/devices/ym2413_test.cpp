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
  // Each call carries on from the state the last one left, so rendering a few samples also serves
  // to move the envelopes and phases along.
  std::vector<int16_t> out(n);
  chip.fill_buffer(out.data(), n);
  return out;
}

void write_all(ym2413& chip, std::initializer_list<std::pair<int, int>> regs) {
  for (auto [r, v] : regs) {
    // Data goes to the register chosen last, so the address has to be written first for each pair.
    // The pairs are applied in the order given.
    chip.write_address(static_cast<uint8_t>(r));
    chip.write_data(static_cast<uint8_t>(v));
  }
}

// A user instrument whose modulator never leaves its silent attack (AR 0), so the carrier
// is a plain sine at full level (AR 15, sustained).
void pure_sine(ym2413& chip, int carrier_multiple = 1) {
  // Registers 0 to 7 describe the user instrument, which a channel plays when its instrument
  // number is 0. In register 1, 0x20 is the EG bit that holds the level while the key is down, and
  // the multiple fills the low four bits, so it must stay within 0 to 15.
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
  // The key bit is in the last register written, so instrument and low frequency bits are in place
  // when the note starts. fnum has nine bits, the top one sharing a register with block and key:
  // 288 is 0x120, so 0x20 goes to the second register, and with block 4 and the key on the third
  // gets 0x10 | 8 | 1 = 0x19. In instrument_volume the top four bits are the instrument and the
  // low four the attenuation.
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
    // kClock / 72 is the chip's own sample rate, and a phase of 2^19 is one cycle: fnum 288 at
    // block 4 moves 288 × 16 = 4608 of 524288 per sample. The tolerance has a fixed part for
    // cycles cut off at the ends and 0.3 percent for rounded steps.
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
    // The swing is measured from lowest to highest sample, because a wave that stays on one side
    // of zero has no useful negative peak.
    EXPECT_GT(*hi - *lo, 1000) << "instrument " << instrument;
    double mean = std::accumulate(s.begin(), s.end(), 0.0) / static_cast<double>(s.size());
    EXPECT_GT(rising_crossings(s, mean), 50) << "instrument " << instrument;
  }
}

auto fields(const ym2413::PatchHalf& h) {
  // A tuple gives the patch halves an equality that EXPECT_EQ can use. A new field in PatchHalf
  // has to be added to this list, or the table check will not notice it.
  return std::make_tuple(h.tl, h.fb, h.eg, h.ml, h.ar, h.dr, h.sl, h.rr, h.kr, h.kl, h.am, h.pm,
                         h.wf);
}

// The chip's own tables against the published ones: each built-in instrument decodes as its
// bytes do when written into the user instrument, and the multiple (MLT) and key-level (KLT)
// tables show in the modulator's phase step and attenuation.
TEST(Ym2413, InstrumentMultipleAndKeyLevelTablesMatchTheReference) {
  const uint8_t instruments[18][8] = {
      {0x61, 0x61, 0x1E, 0x17, 0xF0, 0x7F, 0x07, 0x17},
      {0x13, 0x41, 0x0F, 0x0D, 0xCE, 0xD2, 0x43, 0x13},
      {0x03, 0x01, 0x99, 0x04, 0xFF, 0xC3, 0x03, 0x73},
      {0x21, 0x61, 0x1B, 0x07, 0xAF, 0x63, 0x40, 0x28},
      {0x22, 0x21, 0x1E, 0x06, 0xF0, 0x76, 0x08, 0x28},
      {0x31, 0x22, 0x16, 0x05, 0x90, 0x7F, 0x00, 0x08},
      {0x21, 0x61, 0x1D, 0x07, 0x82, 0x81, 0x10, 0x17},
      {0x23, 0x21, 0x2D, 0x16, 0xC0, 0x70, 0x07, 0x07},
      {0x61, 0x21, 0x1B, 0x06, 0x64, 0x65, 0x18, 0x18},
      {0x61, 0x61, 0x0C, 0x18, 0x85, 0xA0, 0x79, 0x07},
      {0x23, 0x21, 0x87, 0x11, 0xF0, 0xA4, 0x00, 0xF7},
      {0x97, 0xE1, 0x28, 0x07, 0xFF, 0xF3, 0x02, 0xF8},
      {0x61, 0x10, 0x0C, 0x05, 0xF2, 0xC4, 0x40, 0xC8},
      {0x01, 0x01, 0x56, 0x03, 0xB4, 0xB2, 0x23, 0x58},
      {0x61, 0x41, 0x89, 0x03, 0xF1, 0xF4, 0xF0, 0x13},
      {0x08, 0x21, 0x28, 0x00, 0xDF, 0xF8, 0xFF, 0xF8},
      {0x23, 0x22, 0x00, 0x00, 0xA8, 0xF8, 0xF8, 0xF8},
      {0x35, 0x18, 0x00, 0x00, 0xF7, 0xA9, 0xF7, 0x55},
  };
  // Patches are numbered from 1 and the rows from 0, since patch 0 is the user instrument. Writing
  // a row to registers 0 to 7 makes the chip decode it into patch 0, which is then compared with
  // the built-in patch. Patches 16 to 18 are the ones rhythm mode uses.
  for (int n = 1; n <= 18; ++n) {
    ym2413 chip;
    for (int r = 0; r < 8; ++r) chip.write_register(r, instruments[n - 1][r]);
    for (int h = 0; h < 2; ++h)
      EXPECT_EQ(fields(chip.chip.patches[n].half[h]), fields(chip.chip.patches[0].half[h]))
          << "instrument " << n << (h ? " carrier" : " modulator");
  }

  // The modulator's state once the chip has computed it for a key-on of channel 0.
  auto modulator = [](uint8_t byte0, uint8_t byte2, int fnum, int block) {
    ym2413 chip;
    // No attack rate is written, so the note may be silent throughout. With the shortcut off, the
    // chip still works out the slot for the one sample rendered below.
    chip.skip_silence = false;
    write_all(chip, {{0x00, byte0}, {0x02, byte2}});
    key(chip, 0, fnum, block, true);
    render(chip, 1);
    // Returned by value, because the chip is gone when the lambda ends.
    return chip.chip.slots[0];
  };
  // The entries are twice the real multiple, so that ML 0, a half, can be written as 1. ML 1 is
  // then 2, which is why the unit below is half of its step.
  const int multiple[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};
  // The steps are rounded: each is the unit's multiple to within a part in ten thousand.
  const double unit = modulator(0x01, 0, 511, 7).phase_step / 2.0;
  // fnum 511 at block 7 gives the largest step, where rounding weighs least.
  for (int ml = 0; ml < 16; ++ml)
    EXPECT_NEAR(modulator(static_cast<uint8_t>(ml), 0, 511, 7).phase_step, unit * multiple[ml],
                1 + unit * multiple[ml] * 1e-4)
        << "ML " << ml;

  // KL 3 and TL 0 at block 7: the attenuation is KLT[fnum >> 5] × 16 / 3.
  const int key_level[16] = {0, 18, 24, 27, 30, 32, 33, 35, 36, 37, 38, 39, 39, 40, 41, 42};
  // Multiplying before dividing keeps the fraction until the end: entry 5 is 32 × 16 / 3 = 170,
  // while 16 / 3 taken first would give 160.
  for (int f = 0; f < 16; ++f)
    EXPECT_EQ(modulator(0x01, 0xC0, f << 5, 7).attenuation, key_level[f] * 16 / 3)
        << "fnum " << (f << 5);
}

TEST(Ym2413, KeyOnStartsBothOperatorsOnce) {
  ym2413 chip;
  write_all(chip, {{0x04, 0x40}, {0x05, 0x40}});  // slow attacks
  key(chip, 0, 300, 3, true);
  // Channel c uses slot 2c as its modulator and slot 2c + 1 as its carrier, so these are the two
  // operators of channel 0.
  for (int i : {0, 1}) {
    EXPECT_EQ(chip.chip.slots[i].state, ym2413::kAttack) << "slot " << i;
    EXPECT_EQ(chip.chip.slots[i].eg_phase, 0u);
  }
  // With attack rate 4 the envelope is still rising after 50 samples. It has to be, or the last
  // check for the attack state would fail even without a restart.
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
    // The step doubles with each rate: rates 3, 5 and 7 give 16, 64 and 256 before the factor that
    // converts from the chip's own sample rate to kRate. Adding 0.5 rounds to the nearest whole
    // number. The rate must be at least 1, since the shift is by rate - 1.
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
    // The release rate in register 7 is 3, so only the case with EG set should use it. The other
    // two must give the fixed rates 7 and 5 in spite of it.
    write_all(chip, {{0x01, c.carrier_byte}, {0x05, 0xF0}, {0x07, 0x03}});
    key(chip, 0, 256, 0, true);
    render(chip, 10);
    // Clears bit 4, the key, while bit 5 carries the sustain setting.
    write_all(chip, {{0x20, c.sustain ? 0x20 : 0x00}});
    EXPECT_EQ(chip.chip.slots[1].state, ym2413::kRelease) << c.name;
    // The state changes with the register write, but the new step is only expected after a sample
    // has been rendered.
    render(chip, 1);
    EXPECT_EQ(chip.chip.slots[1].eg_step, c.step) << c.name;
  }
}

TEST(Ym2413, RhythmModeOnAndOffRestoresTheInstruments) {
  ym2413 chip;
  write_all(chip, {{0x36, 0x30}, {0x37, 0x52}, {0x38, 0x74}});
  write_all(chip, {{0x0E, 0x20}});
  // Rhythm mode replaces instruments 3, 5 and 7 on the last three channels with patches 16, 17 and
  // 18.
  for (int c = 6; c < 9; ++c) EXPECT_EQ(chip.chip.channels[c].instrument, 10 + c);
  EXPECT_EQ(chip.chip.slots[14].patch, 17);
  EXPECT_EQ(chip.chip.slots[15].patch, 17);
  EXPECT_EQ(chip.chip.slots[16].patch, 18);
  // The hi-hat is a sound of its own on what is normally a modulator, so slot 14 now counts as a
  // carrier and gets its own level. Volume steps are four units each, so level 5 is stored as 20.
  EXPECT_EQ(chip.chip.slots[14].carrier, 1);
  EXPECT_EQ(chip.chip.slots[14].volume, 5 * 4);  // hi-hat level from 0x37's top nibble
  EXPECT_EQ(chip.chip.slots[16].volume, 7 * 4);  // tom from 0x38's
  write_all(chip, {{0x37, 0x92}});  // in rhythm mode the top nibble is the hi-hat level
  EXPECT_EQ(chip.chip.slots[14].volume, 9 * 4);
  EXPECT_EQ(chip.chip.slots[15].volume, 2 * 4);
  EXPECT_EQ(chip.chip.channels[7].instrument, 17);

  write_all(chip, {{0x0E, 0x00}});
  EXPECT_EQ(chip.chip.channels[6].instrument, 3);
  // The 0x92 written during rhythm mode was a pair of levels then. With the mode off the same
  // register is read as instrument 9 again, not the 5 from before.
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
    // The frequencies of channels 6 to 8 are set first. The last write then turns on rhythm mode
    // and strikes the one drum together.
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
  // The smallest sample is checked as well, because a wave below zero would pass the test for the
  // largest.
  EXPECT_EQ(*std::min_element(s.begin(), s.end()), 0);

  pure_sine(chip);
  // Replaces the release rate 0 from pure_sine(), so that the notes die away within the 20000
  // samples rendered after key off.
  write_all(chip, {{0x07, 0x0F}});  // fastest release
  for (int c = 0; c < 9; ++c) key(chip, c, 200 + 20 * c, 4, true);
  render(chip, 500);
  for (int c = 0; c < 9; ++c) key(chip, c, 200 + 20 * c, 4, false);
  render(chip, 20000);
  // Only the carriers are checked, as they are what is heard; their modulators may be in another
  // state.
  for (int c = 0; c < 9; ++c) EXPECT_EQ(chip.chip.slots[c * 2 + 1].state, ym2413::kFinish);
  s = render(chip, 1000);
  EXPECT_EQ(*std::max_element(s.begin(), s.end()), 0);
  EXPECT_EQ(*std::min_element(s.begin(), s.end()), 0);
}

// What the next samples depend on, beyond the registers both chips were given.
auto inner_state(const ym2413& chip) {
  const ym2413::State& c = chip.chip;
  // All values are widened to one type so that a single comparison covers the whole state. A new
  // field that later samples depend on has to be added here, or a difference in it could go
  // unnoticed.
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
  // The seed is fixed, and the numbers are reduced with % and not with a library distribution,
  // whose results may differ between libraries. A failing round can therefore be repeated
  // anywhere.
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
          // Bit 4 is the key. Three times in four it is masked out, and the default case masks it
          // out each time, so that notes end often enough for silence to occur.
          value &= pick(4) ? 0x2F : 0x3F;
          break;
        case 3:
          reg = 0x30 + pick(9);
          break;
        case 4:
          reg = 0x0E;
          // Two times in three only the mode bit can remain; otherwise the five drum keys can be
          // set too.
          value &= pick(3) ? 0x20 : 0x3F;
          break;
        default:
          reg = 0x20 + pick(9);
          value &= 0x2F;
          break;  // key off
      }
      for (ym2413* chip : {&quick, &full}) chip->write_register(reg, static_cast<uint8_t>(value));
    }
    // Two rounds in three are at most 300 samples long; the rest run up to 30000, long enough for
    // notes to fade out and silence to follow.
    int n = pick(3) ? 1 + pick(300) : 1 + pick(30000);
    std::vector<int16_t> expected = render(full, n);
    ASSERT_EQ(render(quick, n), expected) << "round " << round << ", " << n << " samples";
    // Silent samples are equal even when the phases have drifted apart, so the state is compared
    // too. The drift would otherwise be heard only once a note starts.
    ASSERT_EQ(inner_state(quick), inner_state(full)) << "round " << round;
    silent_rounds +=
        std::all_of(expected.begin(), expected.end(), [](int16_t x) { return x == 0; });
  }
  // Guards the test itself: with few silent rounds it would pass without having tried the shortcut
  // much.
  EXPECT_GT(silent_rounds, 50);
}

TEST(Ym2413, UserInstrumentChangesReachEveryChannelUsingIt) {
  ym2413 chip;
  pure_sine(chip, 1);
  key(chip, 0, 300, 4, true);
  key(chip, 5, 300, 4, true);
  key(chip, 3, 300, 4, true, 0x10);  // instrument 1: unaffected
  // The phase steps read below are worked out when a sample is rendered, so one is needed here and
  // again after the change.
  render(chip, 1);
  // Carriers are at 2c + 1, so slot 1 belongs to channel 0, slot 7 to channel 3 and slot 11 to
  // channel 5.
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
  // The register number is passed as an int, so -1 arrives as a negative number and must be turned
  // away as well. The last register, 0x3F, is then written to show where the file ends.
  chip.write_register(-1, 0xFF);
  EXPECT_EQ(chip.chip.registers, regs);
  chip.write_address(0x3F);
  chip.write_data(0x12);
  EXPECT_EQ(chip.chip.registers[0x3F], 0x12);
}

}  // namespace
