// A block of big-endian on-chip registers addressed by module offset, held as native 16-bit
// words so that the modules' clocks read a register in one load. Bytes of a wide access that
// run past the block read 0 and are not stored.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/snapshot.h"

template <std::size_t N>
struct RegisterImage {
  static_assert(N % 2 == 0);
  std::array<uint16_t, N / 2> words{};

  // A register at an even offset the module names itself (never one from the bus).
  uint16_t word(uint32_t r) const { return words[r >> 1]; }
  uint16_t& word(uint32_t r) { return words[r >> 1]; }

  uint8_t get8(uint32_t r) const {
    if (r >= N) return 0;
    const uint16_t w = words[r >> 1];
    return static_cast<uint8_t>(r & 1 ? w : w >> 8);
  }
  uint16_t get16(uint32_t r) const {
    if (!(r & 1) && r < N) return words[r >> 1];
    return static_cast<uint16_t>(get8(r) << 8 | get8(r + 1));
  }
  uint32_t get32(uint32_t r) const { return uint32_t{get16(r)} << 16 | get16(r + 2); }
  void set8(uint32_t r, uint32_t v) {
    if (r >= N) return;
    uint16_t& w = words[r >> 1];
    w = static_cast<uint16_t>(r & 1 ? (w & 0xFF00) | (v & 0xFF) : (w & 0x00FF) | (v & 0xFF) << 8);
  }
  void set16(uint32_t r, uint32_t v) {
    if (!(r & 1) && r < N) {
      words[r >> 1] = static_cast<uint16_t>(v);
      return;
    }
    set8(r, v >> 8);
    set8(r + 1, v);
  }
  void set32(uint32_t r, uint32_t v) {
    set16(r, v >> 16);
    set16(r + 2, v);
  }
  uint32_t get(uint32_t r, int size) const {
    return size == 1 ? get8(r) : size == 2 ? get16(r) : get32(r);
  }
  void set(uint32_t r, uint32_t v, int size) {
    if (size == 1)
      set8(r, v);
    else if (size == 2)
      set16(r, v);
    else
      set32(r, v);
  }
  // In register order, high byte first.
  void save(SnapshotWriter& out) const {
    for (uint32_t r = 0; r < N; ++r) out.u8(get8(r));
  }
  void load(SnapshotReader& in) {
    uint8_t b[N];
    in.bytes(b, N);
    for (uint32_t r = 0; r < N; r += 2) words[r >> 1] = static_cast<uint16_t>(b[r] << 8 | b[r + 1]);
  }
};
