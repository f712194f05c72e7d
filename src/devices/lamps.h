// lamps: hold counters and change counts of up to 320 strobed lamps; every board but the
// dot-matrix display board feeds one through the writer that matches its wiring.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

class SnapshotReader;
class SnapshotWriter;

class lamps {
 public:
  static constexpr int kLamps = 320;
  static constexpr std::size_t kStateSize = 329;

  // Non-zero = lit; a periodic decay counts it down, so a lamp goes dark only when the
  // program stops refreshing it.
  std::array<uint8_t, kLamps> hold{};
  // State changes not yet shown; the display refresh shows the lamp and subtracts one.
  std::array<uint8_t, kLamps> changes{};
  // Every lamp with changes lies in [changes_first, changes_last], so that a refresh walks
  // those only: a board may refresh the whole store after each lamp it switches.
  int32_t changes_first = kLamps, changes_last = -1;
  int32_t last_index = 0;
  uint8_t reserved = 0;
  uint8_t extender_pending = 0;  // the last accepted large-extender write carried data
  uint8_t extender_toggled = 0;  // the last large-extender (second form) write toggled the strobe
  uint8_t extender_strobe = 0;   // 0x80 or 0
  uint8_t spare = 0;

  void reset();
  // Lamps 0 to count-1 lose one hold step; true if any went dark.
  bool decay(int count);
  // Each set bit b lights lamp base + column * 8 + b with the hold value; true if one lit up.
  bool write_strobe(uint8_t data, int column, int base, uint8_t hold_value);
  void write_extender_small(uint8_t data);
  void write_extender_large1(uint8_t data, int column, bool enable);
  void write_extender_large2(uint8_t data, int column, bool enable);
  // Lamps base + column * 8 + i take bit (i + 4) mod 8 of the byte directly.
  void set_byte(uint8_t data, int column, int base);
  void write_row16(uint16_t mask, int row, uint8_t hold_value);
  // One lamp packet of `size` bytes; returns the bytes it used (never more than size).
  int write_packet(const uint8_t* packet, int size, int base, int index);
  // True when the lamp changed between lit and dark.
  bool set_lamp(int lamp, bool on);

  bool lit(int lamp) const { return valid(lamp) && hold[lamp] != 0; }

  // The display refresh: show(lamp) for each lamp below count with a change to show, which
  // takes one of its changes.
  template <class Show>
  void take_changes(int count, Show&& show) {
    count = std::clamp(count, 0, kLamps);
    const int end = std::min(count, changes_last + 1);
    int32_t first = kLamps, last = -1;
    for (int i = changes_first; i < end; ++i) {
      uint8_t& c = changes[static_cast<std::size_t>(i)];
      if (c == 0) continue;
      show(i);
      if (--c != 0) {
        first = std::min(first, i);
        last = i;
      }
    }
    if (changes_last >= count) {
      first = std::min(first, std::max(count, changes_first));
      last = changes_last;
    }
    changes_first = first;
    changes_last = last;
  }

  void save_state(SnapshotWriter& w) const;
  void load_state(SnapshotReader& r);

 private:
  // Lamp numbers are computed in 64 bits so that no column, row or base can overflow them.
  static bool valid(int64_t lamp) { return lamp >= 0 && lamp < kLamps; }
  void widen_changes(int64_t lamp) {
    changes_first = std::min(changes_first, static_cast<int32_t>(lamp));
    changes_last = std::max(changes_last, static_cast<int32_t>(lamp));
  }
  // Strobed refresh: the hold is reloaded, a dark lamp counts a change.
  bool refresh(int64_t lamp, uint8_t hold_value);
  // Direct switching: a change of state sets the change count to 1.
  bool switch_to(int64_t lamp, uint8_t hold_value);
  void write_extender_large(uint8_t data, int column, bool enable, uint8_t hold_value);
};
