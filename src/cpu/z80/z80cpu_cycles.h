// T-states per opcode of the Z80 core, visible to the step so that each opcode's count is a
// constant there.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "cpu/z80/z80cpu_alu.h"

namespace z80_detail {

using CycleTable = std::array<int32_t, 256>;

inline constexpr CycleTable kMainCycles = {
    // 0  1   2   3   4   5   6   7   8   9   A   B   C   D   E   F
    4, 10, 7,  6,  4,  4,  7,  4,  4, 11, 7,  6,  4,  4,  7, 4,   // 0x
    8, 10, 7,  6,  4,  4,  7,  4,  7, 11, 7,  6,  4,  4,  7, 4,   // 1x
    7, 10, 16, 6,  4,  4,  7,  4,  7, 11, 16, 6,  4,  4,  7, 4,   // 2x
    7, 10, 13, 6,  11, 11, 10, 4,  7, 11, 13, 6,  4,  4,  7, 4,   // 3x
    4, 4,  4,  4,  4,  4,  7,  4,  4, 4,  4,  4,  4,  4,  7, 4,   // 4x
    4, 4,  4,  4,  4,  4,  7,  4,  4, 4,  4,  4,  4,  4,  7, 4,   // 5x
    4, 4,  4,  4,  4,  4,  7,  4,  4, 4,  4,  4,  4,  4,  7, 4,   // 6x
    7, 7,  7,  7,  7,  7,  4,  7,  4, 4,  4,  4,  4,  4,  7, 4,   // 7x
    4, 4,  4,  4,  4,  4,  7,  4,  4, 4,  4,  4,  4,  4,  7, 4,   // 8x
    4, 4,  4,  4,  4,  4,  7,  4,  4, 4,  4,  4,  4,  4,  7, 4,   // 9x
    4, 4,  4,  4,  4,  4,  7,  4,  4, 4,  4,  4,  4,  4,  7, 4,   // Ax
    4, 4,  4,  4,  4,  4,  7,  4,  4, 4,  4,  4,  4,  4,  7, 4,   // Bx
    5, 10, 10, 10, 10, 11, 7,  11, 5, 4,  10, 0,  10, 10, 7, 11,  // Cx
    5, 10, 10, 11, 10, 11, 7,  11, 5, 4,  10, 11, 10, 0,  7, 11,  // Dx
    5, 10, 10, 19, 10, 11, 7,  11, 5, 4,  10, 4,  10, 0,  7, 11,  // Ex
    5, 10, 10, 4,  10, 11, 7,  11, 5, 6,  10, 4,  10, 0,  7, 11,  // Fx
};

constexpr CycleTable cb_cycles() {
  CycleTable t{};
  for (int op = 0; op < 256; ++op) {
    const bool mem = (op & 7) == 6;
    t[op] = !mem ? 8 : ((op >> 6) == 1 ? 12 : 15);
  }
  return t;
}

constexpr CycleTable ed_cycles() {
  CycleTable t{};
  for (int op = 0x40; op < 0x80; ++op) {
    constexpr int32_t by_z[8] = {12, 12, 15, 20, 8, 8, 8, 0};
    t[op] = by_z[op & 7];
  }
  for (int op : {0x47, 0x4F, 0x57, 0x5F}) t[op] = 9;
  t[0x67] = t[0x6F] = 18;
  for (int op = 0xA0; op < 0xC0; ++op)
    if ((op & 7) <= 3 && ((op >> 3) & 7) >= 4) t[op] = 16;
  return t;
}

constexpr CycleTable index_cycles() {
  CycleTable t{};
  for (int op = 0; op < 256; ++op) {
    if (!z80_detail::z80_index_form(op)) continue;
    const int x = op >> 6, y = (op >> 3) & 7, z = op & 7;
    if (x == 1) {
      t[op] = (y == 6 || z == 6) ? 19 : 9;
    } else if (x == 2) {
      t[op] = z == 6 ? 19 : 9;
    }
  }
  const std::pair<int, int32_t> others[] = {
      {0x09, 15}, {0x19, 15}, {0x29, 15}, {0x39, 15}, {0x21, 14}, {0x22, 20},
      {0x2A, 20}, {0x23, 10}, {0x2B, 10}, {0x24, 9},  {0x25, 9},  {0x2C, 9},
      {0x2D, 9},  {0x26, 9},  {0x2E, 9},  {0x34, 23}, {0x35, 23}, {0x36, 19},
      {0xE1, 14}, {0xE3, 23}, {0xE5, 15}, {0xE9, 8},  {0xF9, 10}, {0xCB, 0},
  };
  for (auto [op, n] : others) t[op] = n;
  t[0x76] = 19;  // an ignored prefix before HALT
  return t;
}

constexpr CycleTable index_cb_cycles() {
  CycleTable t{};
  for (int op = 0; op < 256; ++op)
    if (z80_detail::z80_index_cb_form(op)) t[op] = (op >> 6) == 1 ? 20 : 23;
  return t;
}

}  // namespace z80_detail

// Unprefixed, CB, ED, DD/FD, DD CB/FD CB. Conditional forms hold their not-taken count; the
// handlers add the rest.
enum z80_cycle_table_index { kZ80Main, kZ80CB, kZ80ED, kZ80Index, kZ80IndexCB };
inline constexpr std::array<std::array<int32_t, 256>, 5> z80_cycle_tables = {
    z80_detail::kMainCycles, z80_detail::cb_cycles(), z80_detail::ed_cycles(),
    z80_detail::index_cycles(), z80_detail::index_cb_cycles()};
