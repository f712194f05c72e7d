/*
 * Turns the boards' lamp writes into hold counters and change counts. Strobed writers go through
 * refresh(), which reloads a hold that decay() later runs down; direct writers go through
 * switch_to(), which acts on a change between lit and dark. Both drop lamp numbers out of range
 * and widen the changed range that the display refresh walks.
 */
#include "devices/lamps.h"

#include <algorithm>

#include "platform/snapshot.h"

void lamps::reset() {
  hold.fill(0);
  changes.fill(0);
  // An empty range: first lies past last, so the first changed lamp sets both ends.
  changes_first = kLamps;
  changes_last = -1;
  extender_pending = 0;
  extender_toggled = 0;
  extender_strobe = 0;
  spare = 0;
}

bool lamps::refresh(int64_t lamp, uint8_t hold_value) {
  if (!valid(lamp)) return false;
  last_index = static_cast<int32_t>(lamp);
  bool lit_up = hold[lamp] == 0 && hold_value != 0;
  // Refreshing a lit lamp only reloads its hold; counting it would redraw the lamp on each strobe.
  if (hold[lamp] == 0) {
    ++changes[lamp];
    widen_changes(lamp);
  }
  hold[lamp] = hold_value;
  return lit_up;
}

bool lamps::switch_to(int64_t lamp, uint8_t hold_value) {
  if (!valid(lamp)) return false;
  last_index = static_cast<int32_t>(lamp);
  bool changed = (hold[lamp] != 0) != (hold_value != 0);
  hold[lamp] = hold_value;
  if (changed) {
    changes[lamp] = 1;
    widen_changes(lamp);
  }
  return changed;
}

bool lamps::decay(int count) {
  count = std::clamp(count, 0, kLamps);
  bool went_dark = false;
  for (int i = 0; i < count; ++i) {
    if (hold[i] == 0) continue;
    if (--hold[i] == 0) {
      ++changes[i];
      widen_changes(i);
      went_dark = true;
    }
  }
  return went_dark;
}

bool lamps::write_strobe(uint8_t data, int column, int base, uint8_t hold_value) {
  bool lit_up = false;
  for (int b = 0; b < 8; ++b)
    if (data & (1u << b)) lit_up |= refresh(int64_t{base} + int64_t{column} * 8 + b, hold_value);
  return lit_up;
}

void lamps::write_extender_small(uint8_t data) {
  // The upper five bits are active low and the lower three pick a group of eight. For 0xF2, 31 -
  // 30 leaves mask 1 and group 2, so lamp 128 + 16 + 0 = 144 lights.
  int mask = 31 - (data >> 3);
  if (mask == 0) return;
  for (int i = 0; i < 5; ++i)
    if (mask & (1 << i)) refresh(128 + (data & 7) * 8 + i, 18);
}

void lamps::write_extender_large(uint8_t data, int column, bool enable, uint8_t hold_value) {
  int64_t base = int64_t{column} * 8 + ((data & 0x80) ? 128 : 192);
  extender_pending = (data & 0x3F) ? 1 : 0;
  if (enable)
    for (int i = 0; i < 6; ++i)
      if (data & (1u << i)) refresh(base + i, hold_value);
  // Stored even when enable is false, so the next write is compared with this strobe level.
  extender_strobe = data & 0x80;
}

void lamps::write_extender_large1(uint8_t data, int column, bool enable) {
  extender_pending = 0;
  // Data counts only when bit 7 differs from the last accepted write; a repeated level is ignored.
  if ((data & 0x80) == extender_strobe) return;
  write_extender_large(data, column, enable, 18);
}

void lamps::write_extender_large2(uint8_t data, int column, bool enable) {
  extender_pending = 0;
  if ((data & 0x80) == extender_strobe) {
    extender_toggled = 0;
    return;
  }
  extender_toggled = 1;
  write_extender_large(data, column, enable, 10);
}

void lamps::set_byte(uint8_t data, int column, int base) {
  for (int i = 0; i < 8; ++i) {
    // The nibbles are swapped: 0x01 lights lamp 4 of the group, and 0x10 lights lamp 0.
    bool on = (data >> ((i + 4) & 7)) & 1;
    switch_to(int64_t{base} + int64_t{column} * 8 + i, on ? 1 : 0);
  }
}

void lamps::write_row16(uint16_t mask, int row, uint8_t hold_value) {
  for (int i = 0; i < 16; ++i)
    if (mask & (1u << i)) refresh(int64_t{row} * 16 + i, hold_value);
}

int lamps::write_packet(const uint8_t* packet, int size, int base, int index) {
  if (size < 2) return std::max(size, 0);
  uint8_t groups = packet[0], skips = packet[1];
  int used = 2;
  for (int g = 0; g < 8; ++g) {
    if (!(groups & (0x80 >> g))) continue;
    if (used >= size) return used;
    uint8_t data = packet[used++];
    // Each data byte fills a column of an 8 by 8 block: group 2, bit 3 is lamp 2 + 24 = 26 of the
    // block.
    for (int j = 0; j < 8; ++j)
      switch_to(int64_t{base} + int64_t{index} * 128 + g + 8 * j, (data >> j) & 1 ? 40 : 0);
  }
  // Each set bit of the second header byte stands for one more data byte, stepped over so that the
  // returned length covers it.
  for (int b = 0; b < 8; ++b)
    if ((skips & (1u << b)) && used < size) ++used;
  return used;
}

bool lamps::set_lamp(int lamp, bool on) {
  return switch_to(lamp, on ? 232 : 0);
}

void lamps::save_state(SnapshotWriter& w) const {
  w.bytes(hold.data(), hold.size());
  w.i32(last_index);
  w.u8(reserved);
  w.u8(extender_pending);
  w.u8(extender_toggled);
  w.u8(extender_strobe);
  w.u8(spare);
}

void lamps::load_state(SnapshotReader& r) {
  r.bytes(hold.data(), hold.size());
  last_index = r.i32();
  reserved = r.u8();
  extender_pending = r.u8();
  extender_toggled = r.u8();
  // Only bit 7 may stay: with a stray low bit the strobe comparison would never match, and each
  // write would pass as a toggle.
  extender_strobe = r.u8() & 0x80;
  spare = r.u8();
  // Marks each lamp as changed, with a range to match, so that the next refresh redraws the
  // restored state.
  changes.fill(1);
  changes_first = 0;
  changes_last = kLamps - 1;
}
