// The 68000-family disassembly of the whole opcode space, each opcode followed by several
// extension-word patterns, pinned by the SHA-256 of the full listing: any drift in decoding,
// operand reading or layout changes the hash. Set M68000_DASM_DUMP to a file name to keep the
// listing for a diff.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "m68000_test_bus.h"

namespace {

using testing_support::M68000TestBus;

// Running SHA-256: update() collects bytes in block_ and compresses each time it is full, and
// hex() pads and finishes in the same buffer. An object is good for one digest, because hex()
// leaves the padding mixed into h_.
class Sha256 {
 public:
  void update(const std::string& s) {
    for (unsigned char c : s) {
      block_[fill_++] = c;
      ++length_;
      // compress() sets fill_ back to 0, so between calls at most 63 bytes wait and hex() has room
      // for its 0x80 marker.
      if (fill_ == 64) compress();
    }
  }

  std::string hex() {
    // Only update() counts into length_, so the padding written below stays out of the message
    // length.
    const uint64_t bits = length_ * 8;
    block_[fill_++] = 0x80;
    // The length takes bytes 56 to 63 of the last block. After 55 message bytes the marker brings
    // fill_ to 56 and one block is enough; after 56 it is 57, so this block is zero-filled and
    // compressed and the length goes into another.
    if (fill_ > 56) {
      while (fill_ < 64) block_[fill_++] = 0;
      compress();
    }
    while (fill_ < 56) block_[fill_++] = 0;
    // Highest byte first: 56 message bytes are 448 bits, 0x1C0, so the block ends in 01 C0.
    for (int i = 7; i >= 0; --i) block_[fill_++] = static_cast<uint8_t>(bits >> (8 * i));
    compress();
    std::string out;
    char b[9];
    for (uint32_t v : h_) {
      std::snprintf(b, sizeof b, "%08x", v);
      out += b;
    }
    return out;
  }

 private:
  // n has to stay between 1 and 31, as a shift by 32 is undefined; the calls here use 2 to 25.
  static uint32_t rotr(uint32_t v, int n) { return v >> n | v << (32 - n); }

  void compress() {
    static constexpr uint32_t k[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
        0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
        0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
        0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
        0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
        0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
        0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
        0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
        0xc67178f2};
    uint32_t w[64];
    // Words are built from bytes by shifting, so the result does not depend on the host's byte
    // order.
    for (int i = 0; i < 16; ++i)
      w[i] = uint32_t{block_[4 * i]} << 24 | uint32_t{block_[4 * i + 1]} << 16 |
             uint32_t{block_[4 * i + 2]} << 8 | block_[4 * i + 3];
    for (int i = 16; i < 64; ++i) {
      const uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4], f = h_[5], g = h_[6], h = h_[7];
    for (int i = 0; i < 64; ++i) {
      const uint32_t t1 =
          h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
      const uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      // The order matters: each variable takes its neighbour's old value before that neighbour is
      // overwritten.
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    const uint32_t add[8] = {a, b, c, d, e, f, g, h};
    for (int i = 0; i < 8; ++i) h_[i] += add[i];
    fill_ = 0;
  }

  uint32_t h_[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                    0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::array<uint8_t, 64> block_{};
  int fill_ = 0;
  uint64_t length_ = 0;
};

// The empty message is padded within one block and the 56-byte message spills into a second, so
// both padding paths are checked against known digests.
TEST(M68000DasmDump, HashCheckItself) {
  Sha256 empty;
  EXPECT_EQ(empty.hex(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  Sha256 two_blocks;
  two_blocks.update("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq");
  EXPECT_EQ(two_blocks.hex(), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(M68000DasmDump, WholeOpcodeSpaceIsUnchanged) {
  // Follow-on words: zeros, ones, a plain pattern, a brief extension word (D1.l*4, +$04) and
  // full extension words (memory indirect with long displacements; base and index suppressed).
  const std::vector<std::vector<uint16_t>> tails = {
      {0x0000},
      {0xFFFF},
      {0x1234, 0x5678},
      {0x1A04, 0x1234, 0x5678},
      {0x0133, 0x1234, 0x5678, 0x9ABC, 0xDEF0},
      {0x01E6, 0x8001, 0x7FFF, 0xFFFE, 0x0002},
  };
  constexpr uint32_t kAt = 0x1000;
  // With the opcode this fills 24 bytes, more than the 22 of the longest instruction, so the
  // listing does not depend on what lies behind.
  constexpr int kFollowWords = 11;
  M68000TestBus cpu(8);
  Sha256 hash;
  const char* dump_path = std::getenv("M68000_DASM_DUMP");
  std::ofstream dump;
  if (dump_path) dump.open(dump_path);
  for (const auto& tail : tails) {
    for (int i = 0; i < kFollowWords; ++i)
      cpu.poke16(kAt + 2 + 2 * i, tail[static_cast<size_t>(i) % tail.size()]);
    for (uint32_t op = 0; op < 0x10000; ++op) {
      cpu.poke16(kAt, op);
      int length = 0;
      std::string line = cpu.disassemble(kAt, &length);
      // The length is hashed too, so a wrong length shows even when the text stays the same.
      line += " /" + std::to_string(length) + "\n";
      hash.update(line);
      if (dump_path) dump << line;
    }
  }
  // The hash covers 6 * 65536 lines in this order; adding or moving a tail changes it as well.
  EXPECT_EQ(hash.hex(), "cc78c187ec61e2da88e18a6a191f9cb22209e479399b178fcc9b361ba805f76c");
}

}  // namespace
