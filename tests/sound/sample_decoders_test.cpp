// ctest-labels: sound framework
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>

#include "sound/sample.h"
#include "sound_fakes.h"
#include "test_support.h"

namespace {

using testing_support::read_bytes;
using testing_support::RecordingLog;
using testing_support::TempDir;
using testing_support::write_bytes;

// Bytes are read low byte first. The top byte is cast before its shift because a uint8_t promotes
// to int, and 0x80 or more shifted by 24 would not fit there. There is no bounds check, so v must
// hold at least at + 4 bytes.
uint32_t le32(const std::vector<uint8_t>& v, std::size_t at) {
  return v[at] | v[at + 1] << 8 | v[at + 2] << 16 | static_cast<uint32_t>(v[at + 3]) << 24;
}

// The fixture sends sound to a null backend that the test advances by hand. Expected results are
// checked in three ways: slot lengths from the engine, samples from an exported WAV, and text in
// the recorded log.
class Decoders : public ::testing::Test {
 protected:
  Decoders() { EXPECT_TRUE(engine.init_sound(std::make_unique<NullSoundBackend>(64000), 64000)); }
  std::string file(const std::string& name, const std::vector<uint8_t>& bytes) {
    write_bytes(dir / name, bytes);
    return (dir / name).string();
  }
  // The defaults double as the failure result: an export too short for a header comes back as rate
  // 0 with no samples.
  struct Wav {
    uint32_t rate = 0;
    std::vector<int16_t> pcm;
  };
  // Goes through the engine's own export to see decoded samples: the rate sits at byte 24, and
  // 16-bit little-endian mono data starts at 44. The loop condition i + 1 < size drops an odd
  // trailing byte instead of reading past the buffer. Calls share one output file, so the result
  // is copied out before returning.
  Wav wav(int slot) {
    auto path = dir / "out.wav";
    EXPECT_EQ(engine.save_wav(slot, path), "");
    auto f = read_bytes(path);
    Wav w;
    if (f.size() < 44) return w;
    w.rate = le32(f, 24);
    for (std::size_t i = 44; i + 1 < f.size(); i += 2)
      w.pcm.push_back(static_cast<int16_t>(f[i] | f[i + 1] << 8));
    return w;
  }
  // Searches the lines of all categories gathered since the log was last cleared. A test that
  // loads several images in a row has to clear log.lines first, or a message from an earlier load
  // would satisfy the check.
  bool logged(const std::string& part) {
    for (auto& [cat, text] : log.lines)
      if (text.find(part) != std::string::npos) return true;
    return false;
  }

  TempDir dir;
  InlineExecutor ui;
  RecordingLog log;
  // Declared last because it is built from ui and log; it is also destroyed first, while both
  // still exist.
  Sample engine{ui, &log};
};

// A phrase table entry: rate bits in the top of b0, a 21-bit start.
void phrase(std::vector<uint8_t>& rom, int i, uint32_t start, int rate_bits) {
  // With rate bits 3 and start 0x200 the three bytes become C0 02 00. The fourth byte of the entry
  // is left as the caller filled it.
  rom[4 * i] = static_cast<uint8_t>((rate_bits << 6) | ((start >> 16) & 0x1F));
  rom[4 * i + 1] = static_cast<uint8_t>(start >> 8);
  rom[4 * i + 2] = static_cast<uint8_t>(start);
}

// Checks the arithmetic by hand. Nibble 7 moves the step index by 8, from step 16 to 34 to 73, so
// nibble 8, which has just the sign bit set, subtracts 73 / 8 = 9.
TEST_F(Decoders, OkiNibblesFollowTheStepTableAndSaturate) {
  engine.oki_reset();
  EXPECT_EQ(engine.oki_decode(7), 30);  // 2 + 4 + 8 + 16 at step 16
  EXPECT_EQ(engine.oki_decode(7), 93);  // + 63 at step 34
  EXPECT_EQ(engine.oki_decode(8), 93 - 9);
  int16_t v = 0;
  // A hundred equal nibbles are far more than needed to hit the rail. The upper limit is 2048
  // itself, not 2047, so the range is symmetrical.
  for (int i = 0; i < 100; ++i) v = engine.oki_decode(7);
  EXPECT_EQ(v, 2048);
  for (int i = 0; i < 100; ++i) v = engine.oki_decode(15);
  EXPECT_EQ(v, -2048);
}

// Slot n holds phrase n here, and lengths are in bytes of 16-bit output. The third loader argument
// is the base rate; rate bits 0 to 3 select 16000, 12000, 8000 and 4000 from it.
TEST_F(Decoders, Msm6376PhrasesRatesAndDamage) {
  std::vector<uint8_t> rom(0x400, 0);
  phrase(rom, 1, 0x200, 3);  // 4000 Hz: 3 data bytes
  // 0x83 without bit 7 is a count of 3, so the phrase is three data bytes, six nibbles, six
  // samples and 12 output bytes.
  rom[0x200] = 0x83;         // bit 7 of a block byte is ignored
  rom[0x201] = 0x77;
  rom[0x202] = 0x77;
  rom[0x203] = 0x77;
  rom[0x204] = 0x80;  // n = 0 ends the phrase
  phrase(rom, 2, 0x200, 0);
  phrase(rom, 3, 0x200, 1);
  phrase(rom, 4, 0x200, 2);
  phrase(rom, 5, 0x5000, 0);  // beyond the image
  // Count 127 at 0x3F0 asks for far more than the 15 bytes from 0x3F1 to 0x3FF. The phrase is cut
  // there and kept, with a log line, while phrase 5, whose start is outside, stays empty.
  phrase(rom, 6, 0x3F0, 0);   // block runs past the end
  rom[0x3F0] = 0x7F;
  engine.load_oki_samples({file("rom.bin", rom)}, 1, 16000);

  EXPECT_EQ(engine.sample_length(0), 8) << "phrase 0 exists as silence";
  EXPECT_EQ(wav(0).pcm, std::vector<int16_t>(4, 0));
  EXPECT_EQ(engine.sample_length(1), 12);
  // sample_size counts ROM bytes, not output: the count byte, three data bytes and the closing
  // zero make 5.
  EXPECT_EQ(engine.sample_size(1), 5);
  Wav w = wav(1);
  EXPECT_EQ(w.rate, 4000u);
  EXPECT_EQ(w.pcm.front(), 30);
  EXPECT_EQ(wav(2).rate, 16000u);
  EXPECT_EQ(wav(3).rate, 12000u);
  EXPECT_EQ(wav(4).rate, 8000u);
  EXPECT_EQ(engine.sample_length(5), 0);
  EXPECT_EQ(engine.sample_length(6), 2 * 2 * 15) << "the 15 bytes up to the end";
  EXPECT_TRUE(logged("past the end"));
  // Entry 7 is all zeros just like entry 0, yet it gives an empty slot; the short silence is
  // special to phrase 0.
  EXPECT_EQ(engine.sample_length(7), 0);
}

// Level 15 is the largest that fits: the decoder's peak of 2048 times 15 is 30720, still inside 16
// bits, where 16 would give 32768. The 200 nibbles of 7 make sure that peak is reached before the
// last sample.
TEST_F(Decoders, Msm6376LevelScalesAndLevelZeroIsSilence) {
  std::vector<uint8_t> rom(0x300, 0);
  phrase(rom, 1, 0x200, 0);
  rom[0x200] = 100;
  for (int i = 0; i < 100; ++i) rom[0x201 + i] = 0x77;
  engine.load_oki_samples({file("rom.bin", rom)}, 15, 16000);
  EXPECT_EQ(wav(1).pcm.back(), 2048 * 15);
  engine.free_samples();
  engine.load_oki_samples({file("rom.bin", rom)}, 0, 16000);
  for (int16_t s : wav(1).pcm) ASSERT_EQ(s, 0);
}

// A uPD7759 bank: last index, signature, table of big-endian word offsets (byte offset / 2).
std::vector<uint8_t> upd_bank(const std::vector<uint16_t>& starts) {
  // A bank is 0x20000 bytes, the stride at which a second one is looked for. starts must not be
  // empty, since the last index is its size minus one.
  std::vector<uint8_t> b(0x20000, 0);
  b[0] = static_cast<uint8_t>(starts.size() - 1);
  b[1] = 0x5A;
  b[2] = 0xA5;
  b[3] = 0x69;
  b[4] = 0x55;
  for (std::size_t j = 0; j < starts.size(); ++j) {
    b[5 + 2 * j] = static_cast<uint8_t>(starts[j] >> 8);
    b[6 + 2 * j] = static_cast<uint8_t>(starts[j]);
  }
  b[5 + 2 * starts.size()] = 0x08;  // end of the last sample but one: 0x1000
  return b;
}

// The header stands one byte after the start given in the table, hence 0x101 for a start of 0x100.
// Rate code c gives 160000 / (c + 1): code 0 is 160000 Hz and code 31 is 5000 Hz.
TEST_F(Decoders, Upd7759HeadersRatesSilenceAndBanks) {
  auto bank = upd_bank({0x80, 0x180});
  // Sample 0 at 0x100: header 0x40 (256 nibbles, rate code 0), three silence bytes end it.
  bank[0x101] = 0x40;
  for (int i = 0; i < 128; ++i) bank[0x102 + i] = 0x44;
  // Sample 1 at 0x300: header 0x9F (counted nibbles, rate code 31), 10 nibbles, then the end.
  bank[0x301] = 0x9F;
  // The count is stored less one, so 9 means 10 nibbles, which is the five bytes written next and
  // 20 bytes of output.
  bank[0x302] = 9;
  for (int i = 0; i < 5; ++i) bank[0x303 + i] = 0x11;
  bank[0x308] = 0xC0;
  auto two_banks = bank;
  // Starts are relative to their own bank, so these offsets stay valid after the bank is appended
  // at 0x20000. Its first sample has count byte 1, thus two nibbles and 4 output bytes, and lands
  // in slot 3, after the two slots of the first bank.
  auto second = upd_bank({0x80, 0x100});
  second[0x101] = 0x9F;
  second[0x102] = 1;
  second[0x104] = 0xFF;
  two_banks.insert(two_banks.end(), second.begin(), second.end());
  auto bad_second = bank;
  // The padding makes the ROM two banks long, but the second has 0x33 where the signature belongs
  // and must add no slots.
  bad_second.resize(0x40000, 0x33);

  struct Case {
    const char* name;
    std::vector<uint8_t> rom;
    // Zero keeps the rate from each sample's header; another value replaces it for all of them.
    int rate;
    std::vector<int32_t> lengths;  // slots 1, 2, 3
    std::vector<uint32_t> rates;
  };
  const Case cases[] = {
      {"own rates", bank, 0, {512, 20, 0}, {160000, 5000}},
      {"given rate", bank, 8000, {512, 20, 0}, {8000, 8000}},
      {"a second bank", two_banks, 0, {512, 20, 4}, {160000, 5000, 5000}},
      {"a second bank without the signature", bad_second, 0, {512, 20, 0}, {160000, 5000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine.free_samples();
    engine.load_upd7759_samples({file("upd.bin", c.rom)}, 0, c.rate);
    for (int s = 1; s <= 3; ++s)
      EXPECT_EQ(engine.sample_length(s), c.lengths[static_cast<std::size_t>(s - 1)])
          << "slot " << s;
    // rates may be shorter than lengths, so that an empty slot is not exported.
    for (std::size_t s = 0; s < c.rates.size(); ++s)
      EXPECT_EQ(wav(static_cast<int>(s) + 1).rate, c.rates[s]) << "slot " << s + 1;
    // Bank 0, index 1 is slot 2, because slots are numbered from 1.
    EXPECT_EQ(engine.upd_slot(0, 1), 2);
  }
  // Depends on the order of the cases: the ROM loaded last is the one whose second bank has no
  // signature, so bank 1 has no slot to give.
  EXPECT_EQ(engine.upd_slot(1, 0), 0);
}

// The output is the accumulator times 128. The empty load beforehand must leave the decoder in its
// fresh state, or the first value would not come from row 15.
TEST_F(Decoders, Upd7759NibblesFollowTheirTable) {
  engine.load_upd7759_samples({}, 0, 0);           // an empty list does nothing
  EXPECT_EQ(engine.upd_decode(7), 214 * 128);      // row 15: +214, then up 3 rows (clamped)
  EXPECT_EQ(engine.upd_decode(15), 0);             // -214
  EXPECT_EQ(engine.upd_decode(0), 6 * 128);        // row 15 column 0, row falls to 14
  EXPECT_EQ(engine.upd_decode(0), (6 + 4) * 128);  // row 14 column 0
}

// A nibble stream that alternates runs that only lower the step (bit 2 clear) with free runs,
// so that the step tables are walked down to their first entry as well as up to their last.
std::vector<int> walking_nibbles() {
  // The fixed seed makes the stream the same on each run, and the unsigned multiplication wraps by
  // definition. Runs are 64 nibbles long, more than the 48 steps needed to bring the OKI index
  // from its last entry to its first.
  std::vector<int> v;
  uint32_t x = 12345;
  for (int i = 0; i < 20000; ++i) {
    x = x * 1103515245u + 12345u;
    const int n = static_cast<int>(x >> 16) & 15;
    v.push_back((i / 64) % 2 ? n : n & ~4);
  }
  return v;
}

// Each decoder against its reference step tables (as published for the chips), over a stream
// that uses every entry.
TEST_F(Decoders, EveryStepTableEntryDecodesAsTheReference) {
  const std::vector<int> nibbles = walking_nibbles();

  const int oki_steps[49] = {16,  17,  19,  21,  23,  25,   28,   31,   34,   37,  41,  45,  50,
                             55,  60,  66,  73,  80,  88,   97,   107,  118,  130, 143, 157, 173,
                             190, 209, 230, 253, 279, 307,  337,  371,  408,  449, 494, 544, 598,
                             658, 724, 796, 876, 963, 1060, 1166, 1282, 1408, 1552};
  // Indexed by the low three bits; the sign bit does not affect the step.
  const int oki_adjust[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
  engine.oki_reset();
  int signal = 0, index = 0;
  std::set<int> oki_used;
  for (std::size_t i = 0; i < nibbles.size(); ++i) {
    const int n = nibbles[i];
    const int step = oki_steps[index];
    oki_used.insert(index);
    // Each term is truncated on its own, as the decoder must do. At step 19 nibble 7 gives 2 + 4 +
    // 9 + 19 = 34, while 19 * 15 / 8 in one division would give 35.
    int diff = step / 8 + (n & 1 ? step / 4 : 0) + (n & 2 ? step / 2 : 0) + (n & 4 ? step : 0);
    signal = std::clamp(signal + (n & 8 ? -diff : diff), -2048, 2048);
    index = std::clamp(index + oki_adjust[n & 7], 0, 48);
    ASSERT_EQ(engine.oki_decode(n), signal) << "OKI nibble " << i;
  }
  // Proves that the stream visited all 49 steps; without this, a wrong entry that was never
  // reached would go unnoticed.
  EXPECT_EQ(oki_used.size(), 49u);

  const int upd_steps[16][8] = {
      {0, 0, 1, 2, 3, 5, 7, 10},         {0, 1, 2, 3, 4, 6, 8, 13},
      {0, 1, 2, 4, 5, 7, 10, 15},        {0, 1, 3, 4, 6, 9, 13, 19},
      {0, 2, 3, 5, 8, 11, 15, 23},       {0, 2, 4, 7, 10, 14, 19, 29},
      {0, 3, 5, 8, 12, 16, 22, 33},      {1, 4, 7, 10, 15, 20, 29, 43},
      {1, 4, 8, 13, 18, 25, 35, 53},     {1, 6, 10, 16, 22, 31, 43, 64},
      {2, 7, 12, 19, 27, 37, 51, 76},    {2, 9, 16, 24, 34, 46, 64, 96},
      {3, 11, 19, 29, 41, 57, 79, 117},  {4, 13, 24, 36, 50, 69, 96, 143},
      {4, 16, 29, 44, 62, 85, 118, 175}, {6, 20, 36, 54, 76, 104, 144, 214}};
  const int upd_row_change[8] = {-1, -1, 0, 0, 1, 2, 2, 3};
  int row = 15, accumulator = 0;  // a fresh decoder starts on the last row
  std::set<int> upd_used;
  for (std::size_t i = 0; i < nibbles.size(); ++i) {
    const int n = nibbles[i];
    // Recorded before the row moves, as a pair of row and nibble: 16 rows times 16 nibbles give
    // the 256 expected below.
    upd_used.insert(row * 16 + n);
    const int delta = n < 8 ? upd_steps[row][n] : -upd_steps[row][n - 8];
    row = std::clamp(row + upd_row_change[n & 7], 0, 15);
    // The limit of 255 keeps the scaled output at 32640 or less in magnitude, within 16 bits.
    accumulator = std::clamp(accumulator + delta, -255, 255);
    ASSERT_EQ(engine.upd_decode(n), accumulator * 128) << "uPD nibble " << i;
  }
  EXPECT_EQ(upd_used.size(), 256u);

  const int ymz_scale[8] = {230, 230, 230, 230, 307, 409, 512, 614};
  // This decoder is static and keeps its state with the caller, so it needs no reset; the
  // reference values below start where a default state does.
  Sample::YmzState state;
  int32_t ymz_signal = 0, ymz_step = 127;
  std::set<int> ymz_used;
  for (std::size_t i = 0; i < nibbles.size(); ++i) {
    const int n = nibbles[i];
    ymz_used.insert(n & 7);
    const int d = (2 * (n & 7) + 1) * (n & 8 ? -1 : 1);
    // Division rounds toward zero, so step 127 moves the signal by 15 up or down alike; a right
    // shift would give -16 for the downward move.
    ymz_signal = std::clamp(ymz_signal + ymz_step * d / 8, -32768, 32767);
    // The new step applies from the next nibble on. From 127, factor 230 gives 114, raised back to
    // 127, while factor 614 gives 304.
    ymz_step = std::clamp((ymz_step * ymz_scale[n & 7]) >> 8, 127, 0x6000);
    ASSERT_EQ(Sample::ymz_decode(n, state), static_cast<int16_t>(ymz_signal)) << "YMZ nibble " << i;
  }
  EXPECT_EQ(ymz_used.size(), 8u);
}

TEST_F(Decoders, DamagedUpd7759TablesStayInsideTheRom) {
  struct Case {
    const char* name;
    std::vector<uint8_t> rom;
  };
  // Last index 255 promises 256 two-byte entries, but the file ends after the first of them.
  std::vector<uint8_t> huge_table = {255, 0x5A, 0xA5, 0x69, 0x55, 0, 0x10};
  auto far_start = upd_bank({0xFFFF, 0x80});
  // Word offset 0xFFFF is byte 0x1FFFE, which a full bank of 0x20000 bytes would still contain.
  // Cutting the ROM to 0x8000 is what puts the start outside.
  far_start.resize(0x8000);
  const Case cases[] = {{"table past the end", huge_table}, {"start past the end", far_start}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.lines.clear();
    engine.free_samples();
    engine.load_upd7759_samples({file("upd.bin", c.rom)}, 0, 0);
    EXPECT_TRUE(logged("past the end"));
  }
}

// Takes a chunk without data from samp_image, then patches the version and the big-endian count.
// count and data_bytes are independent so that a chunk can claim more than it carries.
std::vector<uint8_t> samp_chunk(uint8_t v0, uint8_t v1, uint32_t count, int rate, int data_bytes) {
  std::vector<uint8_t> c = samp_image({{0, rate}});
  c[4] = v0;
  c[5] = v1;
  c[6] = static_cast<uint8_t>(count >> 24);
  c[7] = static_cast<uint8_t>(count >> 16);
  c[8] = static_cast<uint8_t>(count >> 8);
  c[9] = static_cast<uint8_t>(count);
  c.insert(c.end(), static_cast<std::size_t>(data_bytes), 0x17);
  return c;
}

// Count is in nibbles, so 10 of them in 5 bytes decode to 20 bytes of output. The oversized count
// is cut to the 9 bytes present, 18 samples or 36 bytes, and the chunk still counts as found.
// Slots start at 0 here.
TEST_F(Decoders, SampChunksVersionsAdjacencyAndDamage) {
  struct Case {
    const char* name;
    std::vector<uint8_t> image;
    int found;
    std::vector<int32_t> lengths;
    bool damaged;
  };
  auto two = samp_chunk(1, 0, 10, 8000, 5);
  auto next = samp_chunk(0, 1, 6, 16000, 3);
  two.insert(two.end(), next.begin(), next.end());
  const Case cases[] = {
      {"version 0, 1", samp_chunk(0, 1, 10, 8000, 5), 1, {20}, false},
      {"version 2, 0", samp_chunk(2, 0, 10, 8000, 5), 0, {0}, false},
      {"two adjacent chunks", two, 2, {20, 12}, false},
      {"count beyond the bytes that follow", samp_chunk(1, 0, 0x7FFFFFFF, 8000, 9), 1, {36}, true},
      {"shorter than a header", {'S', 'A', 'M', 'P', 1, 0, 0}, 0, {0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.lines.clear();
    engine.free_samples();
    EXPECT_EQ(engine.load_samp_samples(c.image.data(), c.image.size()), c.found);
    for (std::size_t s = 0; s < c.lengths.size(); ++s)
      EXPECT_EQ(engine.sample_length(static_cast<int>(s)), c.lengths[s]) << "slot " << s;
    // Compared in both directions: a healthy or unrecognised image must not log damage either.
    EXPECT_EQ(logged("past the end"), c.damaged);
  }
  EXPECT_EQ(engine.load_samp_samples(nullptr, 100), 0);
}

// A YMZ280B-style entry: start, 9 bytes, end, F (rate in bits 8-15, last entry in bits 0-7).
void ymz_entry(std::vector<uint8_t>& rom, int i, uint32_t start, uint32_t end, uint32_t f) {
  // Entries start at byte 53 and take 18 bytes: 3 for the start, 9 left alone, 3 for the end and 3
  // for F, all big-endian. The ROM must reach past the entry, since put24 does not check.
  std::size_t e = 53 + 18 * static_cast<std::size_t>(i);
  auto put24 = [&](std::size_t at, uint32_t v) {
    rom[at] = static_cast<uint8_t>(v >> 16);
    rom[at + 1] = static_cast<uint8_t>(v >> 8);
    rom[at + 2] = static_cast<uint8_t>(v);
  };
  put24(e, start);
  put24(e + 12, end);
  put24(e + 15, f);
}

TEST_F(Decoders, YmzTableEndsAtItsLastEntryAndSkipsDamage) {
  std::vector<uint8_t> rom(0x400, 0x35);
  // Clears the table area, because the 0x35 fill would otherwise show up in the bytes that
  // ymz_entry does not write.
  std::fill(rom.begin(), rom.begin() + 0x100, 0);
  ymz_entry(rom, 0, 0x100, 0x110, 0x1000);  // 16 kHz, 16 bytes
  // A damaged entry keeps its place: slot 2 stays empty and the entry after it still goes to slot
  // 3, so entry n is slot n + 1 throughout.
  ymz_entry(rom, 1, 0x200, 0x100, 0x0800);  // end before start
  ymz_entry(rom, 2, 0x300, 0x308, 0x0801);  // the last entry
  ymz_entry(rom, 3, 0x300, 0x310, 0x0801);
  engine.load_ymz_samples({file("ymz.bin", rom)});
  EXPECT_EQ(engine.sample_length(1), 32);
  EXPECT_EQ(wav(1).rate, 16000u);
  // The 16 ROM bytes hold 32 nibbles, one sample each. For this slot the reported length equals
  // the sample count, whereas four samples of an OKI slot report 8.
  EXPECT_EQ(wav(1).pcm.size(), 32u);
  EXPECT_EQ(engine.sample_length(2), 0);
  EXPECT_EQ(engine.sample_length(3), 16);
  EXPECT_EQ(engine.sample_length(4), 0) << "after the last entry";
  EXPECT_TRUE(logged("damaged"));

  std::vector<uint8_t> one(0x200, 0x22);
  std::fill(one.begin(), one.begin() + 0x100, 0);
  ymz_entry(one, 0, 0x100, 0x101, 0x0101);
  ymz_entry(one, 1, 0x100, 0x110, 0x0101);
  engine.free_samples();
  engine.load_ymz_samples({file("ymz.bin", one)});
  EXPECT_EQ(engine.sample_length(1), 2);
  EXPECT_EQ(engine.sample_length(2), 0);

  // Six bytes end well before the table at byte 53. The log is cleared first because the earlier
  // ROM already left a "damaged" line.
  std::vector<uint8_t> far = {0x7F, 0xFF, 0xFF, 0xFF, 0, 0};
  log.lines.clear();
  engine.load_ymz_samples({file("ymz.bin", far)});
  EXPECT_TRUE(logged("damaged"));
}

TEST_F(Decoders, YmzVoicesStartOnlyWithTheKeyEnableAndReportTheirEnd) {
  std::vector<uint8_t> rom(0x400, 0x35);
  std::fill(rom.begin(), rom.begin() + 0x100, 0);
  ymz_entry(rom, 0, 0x100, 0x110, 0x4001);  // 64 kHz, 32 samples
  engine.load_ymz_samples({file("ymz.bin", rom)});
  // The cast holds because the fixture itself gave the engine a NullSoundBackend; the engine owns
  // it, so this pointer is just borrowed.
  auto* out = static_cast<NullSoundBackend*>(&engine.device()->backend());
  // A write goes to the register selected last, so the two calls belong together.
  auto reg = [&](int r, int v) {
    engine.ymz_select(r);
    engine.ymz_write(static_cast<uint8_t>(v));
  };
  reg(0x40, 0x01);  // voice 0 start: byte 0x100 in nibble units
  reg(0x02, 0xFF);
  reg(0x01, 0x80);  // key on, no loop, enable clear
  // The key bit is remembered even though nothing starts. Setting the enable afterwards does not
  // start this voice, so it has to be keyed off and on again.
  EXPECT_EQ(engine.ymz_voices[0].key, 1);
  EXPECT_EQ(engine.ymz_voices[0].busy, 0);
  reg(0xFF, 0x80);  // enable: only looping voices start
  EXPECT_EQ(engine.ymz_voices[0].busy, 0);
  reg(0x01, 0x00);
  reg(0x01, 0x80);  // key on with the enable set
  EXPECT_EQ(engine.ymz_voices[0].busy, 1);
  EXPECT_EQ(engine.ymz_voices[0].slot, 1);
  EXPECT_EQ(engine.ymz_status(), 0);
  // The sample's rate equals the device's, so 40 frames run past its 32 samples and the end is
  // noted. Reading the status also clears it.
  out->advance(40);
  EXPECT_EQ(engine.ymz_status(), 1);
  EXPECT_EQ(engine.ymz_status(), 0) << "reported once";

  reg(0x01, 0x90);  // looping: keeps playing after key-off
  reg(0x01, 0x10);
  // About three passes of the 32-sample loop: wrapping round is not an end and must not set the
  // status. Clearing the enable is what finally stops the voice.
  out->advance(100);
  EXPECT_EQ(engine.ymz_status(), 0);
  reg(0xFF, 0x00);
  EXPECT_EQ(engine.ymz_voices[0].busy, 0);

  // Three registers set the ROM address, high byte first, giving 0x000100. A read returns that
  // byte and moves the address on by one.
  reg(0x84, 0x00);
  reg(0x85, 0x01);
  reg(0x86, 0x00);
  EXPECT_EQ(engine.ymz_read_rom(), 0x35);
  EXPECT_EQ(engine.ymz_rom_address, 0x101);
}

// A voice keyed on plays centred unless the player chose stereo, whatever its pan register
// holds; with stereo, pan 0 is hard left, 8 the centre and 15 right.
TEST_F(Decoders, YmzVoicesAreCentredUnlessStereoIsChosen) {
  std::vector<uint8_t> rom(0x400, 0x35);
  std::fill(rom.begin(), rom.begin() + 0x100, 0);
  ymz_entry(rom, 0, 0x100, 0x200, 0x4001);  // 64 kHz, 512 samples
  struct Case {
    const char* name;
    int stereo, pan;
    const char* louder;  // "left", "right" or "neither"
  } cases[] = {
      {"mono, pan 0", 0, 0, "neither"},   {"mono, pan 15", 0, 15, "neither"},
      {"stereo, pan 0", 1, 0, "left"},    {"stereo, pan 8", 1, 8, "neither"},
      {"stereo, pan 15", 1, 15, "right"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new engine for each case, so that registers and pan from the previous one cannot leak in.
    Sample voices(ui, &log);
    ASSERT_TRUE(voices.init_sound(std::make_unique<NullSoundBackend>(64000), 64000));
    voices.load_ymz_samples({file("ymz.bin", rom)});
    voices.set_stereo(c.stereo);
    auto* out = static_cast<NullSoundBackend*>(&voices.device()->backend());
    auto reg = [&](int r, int v) {
      voices.ymz_select(r);
      voices.ymz_write(static_cast<uint8_t>(v));
    };
    reg(0xFF, 0x80);  // key enable
    reg(0x40, 0x01);  // voice 0 start: byte 0x100
    reg(0x02, 0xFF);  // full level
    reg(0x03, c.pan);
    reg(0x01, 0x80);  // key on
    ASSERT_EQ(voices.ymz_voices[0].busy, 1);
    // 400 frames stay inside the 512 samples, so the voice sounds for the whole measurement.
    out->advance(400);
    double left = 0, right = 0;
    for (std::size_t i = 0; i + 1 < out->output().size(); i += 2) {
      left += std::abs(out->output()[i]);
      right += std::abs(out->output()[i + 1]);
    }
    ASSERT_GT(left + right, 0);
    // The factor of two leaves room for the pan law when a side should win. The centred cases are
    // held to exact equality below, as this test alone would accept a slight imbalance.
    const char* louder = left > 2 * right ? "left" : right > 2 * left ? "right" : "neither";
    EXPECT_STREQ(louder, c.louder) << "left " << left << ", right " << right;
    if (std::string(c.louder) == "neither") {
      EXPECT_EQ(left, right);
    }
  }
}

// The export read back by Python's wave module, an independent reader.
TEST_F(Decoders, WavExportReadsBackWithItsHeaderFields) {
  std::vector<uint8_t> rom(0x300, 0);
  phrase(rom, 1, 0x100, 0);
  // Two blocks of 125 bytes: the second count byte falls at 0x17E, right after the first block's
  // data. Together they make 500 samples, 1000 bytes, and the zero fill after them ends the
  // phrase.
  rom[0x100] = 125;
  for (int i = 0; i < 125; ++i) rom[0x101 + i] = static_cast<uint8_t>(0x70 + i % 9);
  rom[0x101 + 125] = 125;
  for (int i = 0; i < 125; ++i) rom[0x101 + 126 + i] = static_cast<uint8_t>(0x97 - i % 5);
  engine.load_oki_samples({file("rom.bin", rom)}, 15, 16000);
  ASSERT_EQ(engine.sample_length(1), 1000);
  auto path = dir / "phrase.wav";
  ASSERT_EQ(engine.save_wav(1, path), "");
  auto f = read_bytes(path);
  ASSERT_EQ(f.size(), 1044u);
  // The RIFF size leaves out its own first 8 bytes, 1044 - 8. The byte rate at 28 is 16000 times 2
  // bytes for one channel.
  EXPECT_EQ(le32(f, 4), 1036u);
  EXPECT_EQ(le32(f, 24), 16000u);
  EXPECT_EQ(le32(f, 28), 32000u);
  EXPECT_EQ(le32(f, 40), 1000u);

  // The header checks above have already run, so a machine without Python skips just the
  // independent reading.
  if (std::system("python3 -c 'import wave' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "python3 is not available";
  std::ofstream(dir / "check.py") << "import sys, wave\n"
                                     "w = wave.open(sys.argv[1], 'rb')\n"
                                     "assert w.getnchannels() == 1\n"
                                     "assert w.getsampwidth() == 2\n"
                                     "assert w.getframerate() == 16000\n"
                                     "assert w.getnframes() == 500\n"
                                     "open(sys.argv[2], 'wb').write(w.readframes(500))\n";
  std::string cmd = "python3 '";
  cmd += (dir / "check.py").string();
  cmd += "' '";
  cmd += path.string();
  cmd += "' '";
  cmd += (dir / "frames.raw").string();
  cmd += "'";
  // A failed Python assert ends the script with a non-zero status, which is what reports a wrong
  // header field here.
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  auto frames = read_bytes(dir / "frames.raw");
  EXPECT_TRUE(std::equal(frames.begin(), frames.end(), f.begin() + 44));
  EXPECT_EQ(frames.size(), 1000u);
}

}  // namespace

// One long run of sound data that every table entry points into: each entry would decode the
// whole ROM again.
TEST_F(Decoders, OverlappingTableEntriesAreHeldToABudget) {
  constexpr std::size_t kRom = 1u << 20;
  // About 9.4 million samples. One phrase through the whole ROM takes roughly 2 million, so 120 of
  // them would need some 25 times the budget.
  constexpr std::size_t kBudget = 8 * kRom + (1u << 20);  // samples
  auto total_samples = [&](int from, int to) {
    std::size_t n = 0;
    for (int i = from; i <= to; ++i) n += static_cast<std::size_t>(engine.sample_length(i)) / 2;
    return n;
  };
  struct Case {
    const char* name;
    // ROMs are built by a function when their case runs, not all at once with the table.
    std::function<std::vector<uint8_t>()> rom;
    std::function<void(std::string)> load;
    int first, last;
  };
  const Case cases[] = {
      {"MSM6376 phrases on one run",
       [] {
         std::vector<uint8_t> rom(kRom, 0x7F);  // blocks of 127 bytes to the end
         for (int i = 0; i < 120; ++i) phrase(rom, i, 0x200, 0);
         return rom;
       },
       [&](std::string f) { engine.load_oki_samples({f}, 1, 16000); }, 0, 119},
      {"YMZ entries over the whole ROM",
       [] {
         std::vector<uint8_t> rom(kRom, 0x35);
         std::fill(rom.begin(), rom.begin() + 0x1000, 0);
         for (int i = 0; i < 128; ++i) ymz_entry(rom, i, 0x1000, kRom, 0x1000);
         return rom;
       },
       [&](std::string f) { engine.load_ymz_samples({f}); }, 1, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine.free_samples();
    log.lines.clear();
    c.load(file("rom.bin", c.rom()));
    EXPECT_GT(engine.sample_length(c.first + 1), 0) << "the first entries still decode";
    EXPECT_LE(total_samples(c.first, c.last), kBudget);
    // Entries are served in table order, so the budget is gone long before the last one, which
    // must be left empty.
    EXPECT_EQ(engine.sample_length(c.last), 0);
    EXPECT_TRUE(logged("refused")) << "the refusal is logged";
  }
}

// A sound ROM at the 64 MB cap: whatever its phrases claim, the decoded total stays under the
// fixed ceiling and the program well under 512 MB.
TEST_F(Decoders, ASoundRomAtTheSizeCapIsHeldToAFixedCeiling) {
  constexpr std::size_t kRom = 64u << 20;
  constexpr uint32_t kStart = 0x200;
  // A block takes 128 bytes with its count, and yields 254 samples: 4096 of them are 1,040,384.
  constexpr std::size_t kBlocks = 4096;  // 127 bytes each: about 1M samples
  auto total_samples = [&] {
    std::size_t n = 0;
    for (int i = 0; i < 120; ++i) n += static_cast<std::size_t>(engine.sample_length(i)) / 2;
    return n;
  };
  struct Case {
    const char* name;
    // Placed exactly where the next count byte would be read, so the zero is taken as the end of
    // the phrase and not as data.
    std::size_t end_mark;  // where the phrases' zero block stands; 0 for none
    int decoded;           // phrases that fit
  };
  const Case cases[] = {
      {"every phrase runs to the end of the ROM", 0, 0},
      {"every phrase is the same 1M samples", kStart + 128 * kBlocks, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine.free_samples();
    log.lines.clear();
    {
      // The inner scope frees this 64 MB vector before the load, keeping the test's own copy out
      // of the memory peak measured below.
      std::vector<uint8_t> rom(kRom, 0x7F);
      for (int i = 0; i < 120; ++i) phrase(rom, i, kStart, 0);
      if (c.end_mark) rom[c.end_mark] = 0;
      file("rom.bin", rom);
    }
    engine.load_oki_samples({(dir / "rom.bin").string()}, 1, 16000);
    EXPECT_LE(total_samples(), Sample::kDecodedSamplesCeiling);
    // Looks at both sides of the limit, 39 and 40 when forty fit, plus the first and last phrase.
    // With none decoded, the index -1 is skipped.
    for (int i : {0, c.decoded - 1, c.decoded, 119}) {
      if (i < 0) continue;
      EXPECT_EQ(engine.sample_length(i) != 0, i < c.decoded) << "phrase " << i;
    }
    EXPECT_TRUE(logged("refused"));
    // Sanitizers add memory of their own, which would make the limit meaningless.
    if (!testing_support::memory_sanitized()) {
      EXPECT_LT(testing_support::peak_rss_kb(), 512 * 1024) << "KB at the peak";
    }
  }
}

// Sound ROMs past the decoder's 64 MB are refused with that reason, not as files that did not
// open; sparse files make the 4 GB one cheap.
TEST_F(Decoders, SoundRomsTooLargeSaySo) {
  auto sparse = [this](const char* name, std::uintmax_t size) {
    file(name, {0});
    // Growing the file writes no data, so on a file system with sparse files the size is nominal.
    std::filesystem::resize_file(dir / name, size);
    return (dir / name).string();
  };
  struct Case {
    const char* name;
    std::vector<std::string> files;
    std::string told;
  };
  const std::string big = sparse("big.bin", std::uintmax_t{4} << 30);
  // Each is under the limit alone; their sum of 80 MB passes it at the second file, which is why
  // the message names b.
  const std::string a = sparse("a.bin", 40u << 20), b = sparse("b.bin", 40u << 20);
  const Case cases[] = {
      {"a 4 GB file", {big}, "cannot read " + big + ": larger than 64 MB"},
      {"two of 40 MB",
       {a, b},
       "cannot read " + b + ": the sound ROMs together are larger than 64 MB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      engine.load_oki_samples(c.files, 1, 16000);
      // Reached just when nothing was thrown, so a silent load fails the test.
      ADD_FAILURE() << "loaded";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), c.told);
    }
  }
}

TEST_F(Decoders, ARomFullOfSeparatePhrasesDecodesWhole) {
  // 120 phrases side by side fill a 1 MB ROM: nothing is refused.
  constexpr std::size_t kRom = 1u << 20;
  std::vector<uint8_t> rom(kRom, 0x11);
  // 8733 bytes for each phrase. The loop below puts a 128-byte block wherever it ends before the
  // phrase's share does, which is 68 blocks, and the closing zero after them is still inside the
  // share.
  const std::size_t each = (kRom - 0x200) / 120;
  for (int i = 0; i < 120; ++i) {
    const std::size_t start = 0x200 + each * static_cast<std::size_t>(i);
    phrase(rom, i, static_cast<uint32_t>(start), 0);
    std::size_t p = start;
    for (; p + 128 < start + each; p += 128) rom[p] = 127;
    rom[p] = 0;
  }
  engine.load_oki_samples({file("rom.bin", rom)}, 1, 16000);
  // Four output bytes per data byte, from two nibbles of 16 bits each: 4 * 127 * 68 = 34544.
  const int32_t bytes = static_cast<int32_t>(4 * 127 * ((each - 1) / 128));
  for (int i = 0; i < 120; ++i) EXPECT_EQ(engine.sample_length(i), bytes) << "phrase " << i;
  EXPECT_FALSE(logged("refused"));
}
