// The DAA results of the Z80 core.
#include <bit>

#include "cpu/z80/z80cpu.h"

namespace {

// The index holds A in bits 0-7, carry in bit 8, half carry in bit 9 and N in bit 10. Index 0x09A
// gets correction 0x66, so A becomes 0x00 with carry: entry 0x0055, A in the high byte and F in
// the low.
constexpr uint16_t daa(int index) {
  const int a = index & 0xFF;
  const bool c = index & 0x100, h = index & 0x200, n = index & 0x400;
  int corr = 0;
  bool c2 = false;
  if (c || a > 0x99) {
    corr = 0x60;
    c2 = true;
  }
  if (h || (a & 0x0F) > 9) corr += 0x06;
  const int r = (n ? a - corr : a + corr) & 0xFF;
  const bool h2 = n ? (h && (a & 0x0F) < 6) : (a & 0x0F) > 9;
  int f = (r & 0xA8) | (r == 0 ? 0x40 : 0) |
          (std::popcount(static_cast<unsigned>(r)) % 2 == 0 ? 0x04 : 0) | (h2 ? 0x10 : 0) |
          (n ? 0x02 : 0) | (c2 ? 0x01 : 0);
  return static_cast<uint16_t>((r << 8) | f);
}

constexpr std::array<uint16_t, 2048> daa_table() {
  std::array<uint16_t, 2048> t{};
  for (int i = 0; i < 2048; ++i) t[i] = daa(i);
  return t;
}

}  // namespace

const std::array<uint16_t, 2048> z80_daa_table = daa_table();
