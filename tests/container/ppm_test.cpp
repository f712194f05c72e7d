#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "container/ecl_stream.h"
#include "container/ppm_coder.h"
#include "test_support.h"

namespace {

constexpr std::size_t kBlock = TECLStream::kBlockSize;

// Words of a small vocabulary with punctuation: the statistics of a text record.
std::vector<uint8_t> text_like(std::size_t n, uint32_t seed = 7) {
  static const char* const kWords[] = {"lamp",   "reel", "stake", "jackpot", "meter",  "TLamp2",
                                       "Colour", "Left", "Top",   "Width",   "Height", "the",
                                       "of",     "and",  "coin",  "hopper",  "button", "Tag"};
  std::mt19937 rng(seed);
  std::vector<uint8_t> v;
  v.reserve(n + 16);
  while (v.size() < n) {
    std::string w = kWords[rng() % std::size(kWords)];
    if (rng() % 7 == 0) w += std::to_string(rng() % 1000);
    w += (rng() % 11 == 0) ? ".\r\n" : " ";
    v.insert(v.end(), w.begin(), w.end());
  }
  v.resize(n);
  return v;
}

std::vector<uint8_t> random_bytes(std::size_t n, uint32_t seed = 3) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

// A layout-sized block: component records with their properties, lamp bitmaps (shaded
// discs on a flat ground with sparse noise), a run of zeros and packed noise.
std::vector<uint8_t> layout_like(uint32_t seed) {
  static const char* const kClasses[] = {"TLamp2", "TReel", "TButton", "TLabel", "TDisplay7"};
  static const char* const kProps[] = {"Left",    "Top",   "Width", "Height", "Tag",
                                       "Colour",  "Shape", "Hint",  "Number", "OffColour"};
  std::mt19937 rng(seed);
  std::string text;
  for (int i = 0; text.size() < 300000; ++i) {
    text += "object ";
    text += kClasses[rng() % std::size(kClasses)];
    text += std::to_string(i) + "\r\n";
    for (int p = 0, n = 3 + static_cast<int>(rng() % 6); p < n; ++p) {
      // Drawn one statement at a time: the kept fixtures hold this order, whatever order a
      // compiler gives the operands of one expression.
      const uint32_t value = rng() % 800;
      const char* prop = kProps[rng() % std::size(kProps)];
      text += std::string("  ") + prop + " = " + std::to_string(value) + "\r\n";
    }
    text += "end\r\n";
  }
  std::vector<uint8_t> v(text.begin(), text.end());
  for (int i = 0; i < 150000; ++i) {
    int px = i / 3, x = px % 48 - 24, y = px / 48 % 48 - 24;
    int d2 = x * x + y * y;
    int value = (d2 < 500 ? 255 - d2 / 3 : 16) * (i % 3 + 1) / 3;
    if (rng() % 10 == 0) value += static_cast<int>(rng() % 7) - 3;
    v.push_back(static_cast<uint8_t>(value));
  }
  v.insert(v.end(), 30000, 0);
  for (int i = 0; i < 20000; ++i) v.push_back(static_cast<uint8_t>(rng() >> 7));
  return v;
}

// Packs with the container's output bound.
std::vector<uint8_t> pack(const std::vector<uint8_t>& in, int mb, int order) {
  std::vector<uint8_t> out(in.size() + in.size() / 20 + 50);
  std::size_t n = PPMCompressBuffer(in.data(), in.size(), out.data(), out.size(), mb, order);
  out.resize(n);
  return out;
}

std::vector<uint8_t> unpack(const std::vector<uint8_t>& packed, std::size_t capacity) {
  std::vector<uint8_t> out(capacity);
  out.resize(PPMDecompressBuffer(packed.data(), packed.size(), out.data(), out.size()));
  return out;
}

uint32_t u32_at(const std::vector<uint8_t>& f, std::size_t off) {
  return f[off] | (f[off + 1] << 8) | (f[off + 2] << 16) |
         (static_cast<uint32_t>(f[off + 3]) << 24);
}

void put_u32(std::vector<uint8_t>& f, uint32_t v) {
  for (int i = 0; i < 4; ++i) f.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::vector<uint8_t> container_of(const std::vector<uint8_t>& content, TECLCompressionLevel level) {
  TMemoryStream file;
  TECLStream ecl(&file, level, "", true);
  TMemoryStream src(content);
  ecl.LoadFromStream(src);
  return file.bytes();
}

std::vector<uint8_t> content_of(const std::vector<uint8_t>& container) {
  TMemoryStream file(container);
  TECLStream ecl(&file, eclNone, "", false);
  TMemoryStream out;
  ecl.SaveToStream(out);
  return out.bytes();
}

struct RoundTrip {
  const char* name;
  std::vector<uint8_t> data;
  int mb;
  int order;
};

TEST(PPMCoder, RoundTripsAtBothContainerSettings) {
  const RoundTrip cases[] = {
      {"empty, level 3", {}, 20, 5},
      {"empty, level 4", {}, 50, 16},
      {"one byte, level 3", {0x41}, 20, 5},
      {"one zero byte, level 4", {0x00}, 50, 16},
      {"512 KB text, level 3", text_like(kBlock), 20, 5},
      {"512 KB text, level 4", text_like(kBlock), 50, 16},
      {"512 KB random, level 3", random_bytes(kBlock), 20, 5},
      {"512 KB random, level 4", random_bytes(kBlock), 50, 16},
      {"runs of one byte, order 2", std::vector<uint8_t>(70000, 0xAA), 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto packed = pack(c.data, c.mb, c.order);
    ASSERT_GE(packed.size(), 4u) << "nothing packed";
    EXPECT_EQ(u32_at(packed, 0), PPMParameterWord(c.mb, c.order));
    EXPECT_EQ(unpack(packed, c.data.size()), c.data);
    // The end symbol is coded too: room for more bytes still gives back only these.
    EXPECT_EQ(unpack(packed, c.data.size() + 100), c.data);
  }
}

TEST(PPMCoder, PacksTextWellAndRandomBytesWithinTheContainersBound) {
  auto text = text_like(kBlock);
  EXPECT_LT(pack(text, 20, 5).size(), text.size() / 3);
  auto noise = random_bytes(kBlock);
  auto packed = pack(noise, 50, 16);
  EXPECT_FALSE(packed.empty()) << "random bytes did not fit size + size / 20 + 50";
}

TEST(PPMCoder, ParameterWordsOfTheTwoLevels) {
  EXPECT_EQ(PPMParameterWord(20, 5), 0x6134u);
  EXPECT_EQ(PPMParameterWord(50, 16), 0x631Fu);
  auto content = text_like(3000);
  for (auto [level, word] : {std::pair{eclGood, 0x6134u}, std::pair{eclMax, 0x631Fu}}) {
    SCOPED_TRACE("level " + std::to_string(level));
    auto file = container_of(content, level);
    EXPECT_EQ(file[20], level);
    EXPECT_EQ(u32_at(file, 128 + 16), word) << "first packed bytes of block 0";
    EXPECT_EQ(content_of(file), content);
  }
}

// A 1 MB pool fills many times over at order 16 on 512 KB of text; the coder starts the
// model afresh each time, on both sides at the same symbol.
TEST(PPMCoder, ModelRestartsWhenThePoolIsFull) {
  auto text = text_like(kBlock, 11);
  auto small = pack(text, 1, 16);
  auto large = pack(text, 50, 16);
  ASSERT_FALSE(small.empty());
  EXPECT_EQ(unpack(small, text.size()), text);
  EXPECT_GT(small.size(), large.size()) << "a pool this small should have been restarted";
  auto noise = random_bytes(300000, 5);
  EXPECT_EQ(unpack(pack(noise, 1, 16), noise.size()), noise);
}

TEST(PPMCoder, RefusesOtherVariantsAndUnusableParameters) {
  auto packed = pack(text_like(1000), 20, 5);
  ASSERT_FALSE(packed.empty());
  struct Word {
    const char* name;
    uint32_t word;
  };
  const Word words[] = {{"variant 'H'", 0x7134}, {"variant 'A'", 0x0134}, {"order 1", 0x6130}};
  for (const auto& w : words) {
    SCOPED_TRACE(w.name);
    auto bad = packed;
    for (int i = 0; i < 4; ++i) bad[i] = static_cast<uint8_t>(w.word >> (8 * i));
    EXPECT_EQ(unpack(bad, 1000).size(), 0u);
  }
  EXPECT_EQ(unpack(std::vector<uint8_t>(packed.begin(), packed.begin() + 3), 1000).size(), 0u);

  uint8_t out[64];
  const uint8_t in[] = {1, 2, 3};
  EXPECT_EQ(PPMCompressBuffer(in, 3, out, sizeof out, 0, 5), 0u) << "0 MB";
  EXPECT_EQ(PPMCompressBuffer(in, 3, out, sizeof out, 257, 5), 0u) << "257 MB";
  EXPECT_EQ(PPMCompressBuffer(in, 3, out, sizeof out, 20, 1), 0u) << "order 1";
  EXPECT_EQ(PPMCompressBuffer(in, 3, out, sizeof out, 20, 17), 0u) << "order 17";
  EXPECT_EQ(PPMCompressBuffer(in, 3, out, 6, 20, 5), 0u) << "output too small";

  // In a container the refusal is the block's decompression error.
  auto file = container_of(text_like(1000), eclGood);
  file[128 + 17] = static_cast<uint8_t>((file[128 + 17] & 0x0F) | 0x70);
  try {
    content_of(file);
    FAIL() << "read a block of variant 'H'";
  } catch (const ECLError& e) {
    EXPECT_STREQ(e.what(), "TECLStream.LoadBlock - decompression error.");
  }
}

// Damaged packed data ends in the container's size or CRC check, never past its buffers.
TEST(PPMCoder, DamagedBlocksGiveASizeOrCrcError) {
  auto content = text_like(20000, 9);
  auto good = container_of(content, eclGood);
  uint32_t packed_size = u32_at(good, 128);
  std::mt19937 rng(1);
  for (int trial = 0; trial < 40; ++trial) {
    auto bad = good;
    std::size_t at = 128 + 16 + 4 + rng() % (packed_size - 4);
    bad[at] ^= static_cast<uint8_t>(1 + rng() % 255);
    SCOPED_TRACE("byte " + std::to_string(at));
    try {
      content_of(bad);
      ADD_FAILURE() << "damage went unnoticed";
    } catch (const ECLError& e) {
      std::string m = e.what();
      EXPECT_TRUE(m == "TECLStream.LoadBlock - decompression error, invalid size." ||
                  m == "TECLStream.LoadBlock - decompression crc error.")
          << m;
    }
  }
  // The coder alone on cut and scrambled input stays within the room it is given.
  auto packed = pack(content, 20, 5);
  for (std::size_t cut : {5u, 50u, 500u}) {
    std::vector<uint8_t> part(packed.begin(), packed.begin() + static_cast<long>(cut));
    EXPECT_LE(unpack(part, content.size()).size(), content.size());
  }
  auto noise = random_bytes(4000, 2);
  noise[0] = 0x34, noise[1] = 0x61, noise[2] = noise[3] = 0;
  EXPECT_LE(unpack(noise, 10000).size(), 10000u);
}

// What the decoder makes of cut, damaged and scrambled blocks, as an earlier build of the
// coder made of them: the length it returns and the CRC of those bytes, and nothing written
// past them. With less room than the block needs, it gives exactly the bytes that fit.
TEST(PPMCoder, DamagedBlocksDecodeAsEarlierBuildsDid) {
  const auto content = text_like(20000, 9);
  enum Damage { kCut, kFlip, kNoise };
  struct Case {
    int mb, order;
    Damage damage;
    std::size_t at;  // bytes kept, or the byte flipped
    std::size_t length;
    uint32_t crc;
  };
  const Case cases[] = {
      {20, 5, kCut, 6, 3, 0x0d861c0f},         {20, 5, kCut, 60, 80, 0x4754c6ae},
      {20, 5, kCut, 600, 2879, 0x19d89588},    {20, 5, kCut, 3000, 18077, 0xfd86529e},
      {20, 5, kFlip, 10, 92, 0xe2211b11},      {20, 5, kFlip, 100, 240, 0x259d1582},
      {20, 5, kFlip, 1000, 5603, 0xb7e8b1b9},  {20, 5, kFlip, 2500, 15546, 0x335ebd57},
      {20, 5, kNoise, 0, 9411, 0x7e36f519},    {50, 16, kCut, 600, 2715, 0x5f3f851a},
      {50, 16, kCut, 3000, 17166, 0x158a5a35}, {50, 16, kFlip, 100, 259, 0xe3f5f333},
      {50, 16, kFlip, 1000, 8407, 0xbfd2dccf}, {50, 16, kFlip, 2500, 15472, 0x145cfd63},
      {50, 16, kNoise, 0, 13967, 0x3b450b1e},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("order " + std::to_string(c.order) + ", damage " + std::to_string(c.damage) +
                 " at " + std::to_string(c.at));
    auto bad = pack(content, c.mb, c.order);
    ASSERT_FALSE(bad.empty());
    if (c.damage == kCut) bad.resize(c.at);
    if (c.damage == kFlip) bad[c.at] ^= 0x5A;
    if (c.damage == kNoise) {
      std::mt19937 rng(4);
      for (std::size_t i = bad.size() / 2; i < bad.size(); ++i)
        bad[i] = static_cast<uint8_t>(rng());
    }
    std::vector<uint8_t> out(content.size() + 64, 0xAA);
    const std::size_t n = PPMDecompressBuffer(bad.data(), bad.size(), out.data(), content.size());
    EXPECT_EQ(n, c.length);
    EXPECT_EQ(CRC32(out.data(), n), c.crc);
    const auto untouched = [](uint8_t b) { return b == 0xAA; };
    EXPECT_TRUE(std::all_of(out.begin() + static_cast<long>(n), out.end(), untouched))
        << "wrote past the bytes it returned";
  }
  for (int order : {5, 16}) {
    const auto packed = pack(content, order == 5 ? 20 : 50, order);
    for (std::size_t room : {1u, 777u, 19999u}) {
      SCOPED_TRACE("order " + std::to_string(order) + ", room " + std::to_string(room));
      std::vector<uint8_t> out(room + 1, 0xAA);
      ASSERT_EQ(PPMDecompressBuffer(packed.data(), packed.size(), out.data(), room), room);
      EXPECT_TRUE(std::equal(out.begin(), out.end() - 1, content.begin()));
      EXPECT_EQ(out[room], 0xAA);
    }
  }
}

// Written here field by field rather than by the container, so that a fault shared by the
// container's writer and reader cannot hide.
TEST(PPMCoder, HandBuiltLevel3ContainerReadsBack) {
  auto first = text_like(kBlock, 21);
  auto second = text_like(777, 22);
  std::vector<uint8_t> file = {'A', 'A', 'C', 'S'};
  put_u32(file, 0x80000);
  put_u32(file, 0);
  put_u32(file, 2);
  for (uint8_t b : {0x29, 0x5C, 0x8F, 0x3F, 3}) file.push_back(b);
  file.resize(128, 0);
  for (const auto* block : {&first, &second}) {
    auto packed = pack(*block, 20, 5);
    ASSERT_FALSE(packed.empty());
    put_u32(file, static_cast<uint32_t>(packed.size()));
    put_u32(file, static_cast<uint32_t>(block->size()));
    put_u32(file, CRC32(block->data(), block->size()));
    put_u32(file, static_cast<uint32_t>(file.size() + 4 + packed.size()));
    file.insert(file.end(), packed.begin(), packed.end());
  }
  auto want = first;
  want.insert(want.end(), second.begin(), second.end());
  EXPECT_EQ(content_of(file), want);
}

// Blocks packed by an earlier build of the coder: any change to the model or the range coder
// shows here, on the reading side and the writing side alike. The content mixes component
// text, a run of zeros, a shaded bitmap and noise.
TEST(PPMCoder, BlocksOfEarlierBuildsReadAndPackByteForByte) {
  const auto folder = std::filesystem::path(TAVO_SOURCE_DIR) / "tests/container/fixtures";
  const auto content = testing_support::read_bytes(folder / "ppm_content.bin");
  ASSERT_EQ(content.size(), 22510u);
  struct Kept {
    const char* file;
    int mb;
    int order;
  };
  for (const Kept& k : {Kept{"ppm_level3.bin", 20, 5}, Kept{"ppm_level4.bin", 50, 16}}) {
    SCOPED_TRACE(k.file);
    const auto kept = testing_support::read_bytes(folder / k.file);
    EXPECT_EQ(unpack(kept, content.size() + 10), content);
    EXPECT_EQ(pack(content, k.mb, k.order), kept);
  }
  // A block the size of a layout's, where most symbols come from long-lived contexts.
  const auto layout = layout_like(41);
  for (const Kept& k :
       {Kept{"ppm_layout_level3.bin", 20, 5}, Kept{"ppm_layout_level4.bin", 50, 16}}) {
    SCOPED_TRACE(k.file);
    const auto kept = testing_support::read_bytes(folder / k.file);
    EXPECT_EQ(unpack(kept, layout.size() + 10), layout);
    EXPECT_EQ(pack(layout, k.mb, k.order), kept);
  }
  // A pool that fills and restarts: pinned by size and CRC to keep the fixture small.
  const auto noise = random_bytes(80000, 5);
  std::vector<uint8_t> out(noise.size() * 2);
  out.resize(PPMCompressBuffer(noise.data(), noise.size(), out.data(), out.size(), 1, 16));
  EXPECT_EQ(out.size(), 81624u);
  EXPECT_EQ(CRC32(out.data(), out.size()), 0xcd7dd8a5u);
  EXPECT_EQ(unpack(out, noise.size()), noise);
}

TEST(PPMCoder, TwoThreadsCodeAtOnce) {
  auto a = text_like(200000, 31);
  auto b = random_bytes(100000, 32);
  auto want_a = pack(a, 20, 5);
  auto want_b = pack(b, 50, 16);
  std::vector<uint8_t> got_a, got_b, back_a, back_b;
  std::thread ta([&] {
    got_a = pack(a, 20, 5);
    back_a = unpack(got_a, a.size());
  });
  std::thread tb([&] {
    got_b = pack(b, 50, 16);
    back_b = unpack(got_b, b.size());
  });
  ta.join();
  tb.join();
  EXPECT_EQ(got_a, want_a);
  EXPECT_EQ(got_b, want_b);
  EXPECT_EQ(back_a, a);
  EXPECT_EQ(back_b, b);
}

}  // namespace
