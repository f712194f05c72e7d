// A block of big-endian on-chip registers addressed by module offset.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/snapshot.h"

template <std::size_t N>
struct RegisterImage {
  std::array<uint8_t, N> bytes{};

  uint8_t get8(uint32_t r) const { return bytes[r % N]; }
  uint16_t get16(uint32_t r) const { return static_cast<uint16_t>(get8(r) << 8 | get8(r + 1)); }
  uint32_t get32(uint32_t r) const { return uint32_t{get16(r)} << 16 | get16(r + 2); }
  void set8(uint32_t r, uint32_t v) { bytes[r % N] = static_cast<uint8_t>(v); }
  void set16(uint32_t r, uint32_t v) {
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
  void save(SnapshotWriter& out) const { out.bytes(bytes.data(), N); }
  void load(SnapshotReader& in) { in.bytes(bytes.data(), N); }
};
