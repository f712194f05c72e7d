// The 16-character fluorescent display controller of the SCORPION2 and SCORPION4 boards: a
// three-line serial input (or whole bytes), a command decoder with cursor, write modes, a
// window, flashing and user characters, and the cells the display refresh pushes. Every
// change that needs a redraw bumps a change count.
#pragma once

#include <array>
#include <cstdint>

#include "platform/diag_sink.h"
#include "platform/snapshot.h"

class BFMalpha {
 public:
  static constexpr int kCells = 16;
  static constexpr int kRecordBytes = 71;
  static constexpr int32_t kFlashTicks = 20;
  static constexpr int32_t kAttribute = 0x10000;  // set by 0x80-0x82, cleared by 0x83
  static constexpr int32_t kLowerCase = 0x20000;  // toggled by each lower-case code

  BFMalpha() { reset(); }

  void reset();
  void set_reset_line(bool level);
  void write_lines(bool enable, bool clock, bool data);
  void decode_byte(uint8_t b);
  void flash_tick();

  // What the display shows: the blanked copy during a flash's dark phase.
  const std::array<int32_t, kCells>& shown_cells() const { return dark ? displayed : cells; }

  void save_state(SnapshotWriter& out) const;
  void load_state(SnapshotReader& in);

  uint8_t clock_level = 0;
  uint8_t shift = 0;
  uint8_t bit_count = 0;
  uint8_t enabled = 0;
  uint8_t cursor = 0;
  uint8_t last_position = 0;  // where a following '.' or ',' goes
  uint8_t scroll_position = 0;
  // Bits 0-7 the code, 8-15 a '.' or ',' after it, 16-17 attributes; a cell written through
  // the ':' escape holds a segment pattern in bits 16-31 instead.
  std::array<int32_t, kCells> cells{};
  std::array<int32_t, kCells> displayed{};
  uint8_t window_start = 0, window_end = 15, window_length = 16;
  uint8_t write_mode = 0;
  int32_t flash_count = 0;  // dark phases left; 0 = until stopped
  int32_t flash_mode = 0;
  int32_t flash_timer = 0;  // ticks to the next phase change; 0 = not flashing
  uint8_t dark = 0;
  uint8_t brightness = 31;
  uint8_t text_changes = 0;
  uint8_t brightness_changes = 0;
  uint8_t spare = 16;  // kept for the record
  uint8_t brightness_pending = 0;
  uint8_t fill_pending = 0;
  uint8_t escape_remaining = 0;
  uint16_t escape_value = 0;
  std::array<uint8_t, 7> user_char{};
  uint8_t user_char_remaining = 0;
  uint8_t user_char_index = 0;
  uint8_t user_char_ready = 0;

  DiagSink log;

 private:
  // Start to end inclusive; a start after the end is an empty window.
  bool inside(int i) const { return window_start <= i && i <= window_end; }
  bool window_empty() const { return window_start > window_end; }
  void bump_both() {
    ++text_changes;
    ++brightness_changes;
  }
  void command(uint8_t b);
  void character(int32_t code, bool escaped);
  void put(int pos, int32_t code, bool escaped);
};
