/*
 * Interprets the byte stream of a 16-cell display and keeps its text, window, brightness and
 * flashing. write_lines gathers serial bits for decode_byte, which first serves an operand that an
 * earlier byte asked for, then sends values from 0x80 up to command and the rest to character.
 * Those pending states make the order of bytes matter. flash_tick, called periodically, blanks a
 * copy of the text, so the cells stay intact while dark.
 */
#include "devices/bfm_alpha.h"

void BFMalpha::reset() {
  clock_level = 0;
  cursor = 0;
  scroll_position = 0;
  bit_count = 0;
  shift = 0;
  cells.fill(' ');
  brightness = 31;
  brightness_pending = 0;
  fill_pending = 0;
  // A reset in the middle of an escape or a user character must not swallow what follows.
  escape_remaining = 0;
  user_char_remaining = 0;
  window_start = 0;
  window_end = 15;
  window_length = 16;
  spare = 16;
  write_mode = 0;
  flash_count = flash_mode = flash_timer = 0;
  dark = 0;
  enabled = 0;
}

void BFMalpha::set_reset_line(bool level) {
  if (level) {
    enabled = 1;
    return;
  }
  reset();
  bump_both();
}

void BFMalpha::write_lines(bool enable, bool clock, bool data) {
  if (!enable) {
    enabled = 0;
    return;
  }
  if (!enabled) {
    reset();
    enabled = 1;
    bump_both();
    // The first enabled write only resets and records the clock level, so it cannot count as an
    // edge and shift in a stray bit.
    clock_level = clock;
    return;
  }
  if (clock == static_cast<bool>(clock_level)) return;
  if (!clock) {
    // Bits are taken on the falling edge, first bit highest, and inverted: a low data line is a 1.
    shift = static_cast<uint8_t>(shift << 1 | (data ? 0 : 1));
    if (++bit_count == 8) {
      bit_count = 0;
      decode_byte(shift);
    }
  }
  clock_level = clock;
}

void BFMalpha::decode_byte(uint8_t b) {
  if (!enabled) return;
  // Operands are tested before commands, since an operand may itself be 0x80 or more.
  if (brightness_pending) {
    // Operand 0 is full brightness; 1 gives 24, 3 gives 16 and 7 gives 0.
    brightness = b == 0 ? 31 : static_cast<uint8_t>((7 - b) * 4);
    ++brightness_changes;
    brightness_pending = 0;
    return;
  }
  if (fill_pending) {
    for (int i = 0; i < kCells; ++i)
      if (!inside(i)) cells[i] = b;
    ++text_changes;
    fill_pending = 0;
    return;
  }
  if (user_char_remaining > 0) {
    user_char[user_char_index++] = b;
    if (--user_char_remaining == 0) user_char_ready = 1;
    return;
  }
  if (escape_remaining > 0) {
    // The low byte comes first: 0x34 then 0x12 gives 0x3400, then 0x1234. The finished value goes
    // to the upper half of the cell code.
    escape_value = static_cast<uint16_t>(escape_value >> 8 | b << 8);
    if (--escape_remaining == 0)
      character(static_cast<int32_t>(static_cast<uint32_t>(escape_value) << 16), true);
    return;
  }
  if (b >= 0x80)
    command(b);
  else
    character(b, false);
}

void BFMalpha::command(uint8_t b) {
  const uint8_t low = b & 0x0F;
  switch (b >> 4) {
    case 0x8:
      if (b <= 0x83) {
        // 0x80 marks all cells, 0x81 those where inside() is false, 0x82 those where it is true,
        // and 0x83 unmarks all.
        for (int i = 0; i < kCells; ++i) {
          if (b == 0x83)
            cells[i] &= ~kAttribute;
          else if (b == 0x80 || (b == 0x81) != inside(i))
            cells[i] |= kAttribute;
        }
        ++text_changes;
      } else if (b == 0x84) {
        brightness_pending = 1;
      }
      break;
    case 0x9:
      cursor = scroll_position = low;
      break;
    case 0xA:
      if (b <= 0xA3) {
        write_mode = b & 3;
      } else if (b == 0xA8) {
        user_char_remaining = static_cast<uint8_t>(user_char.size());
        user_char_index = 0;
      }
      break;
    case 0xB:
      if (b >= 0xB1 && b <= 0xB3) {
        // 0xB1 blanks the cells where inside() is true, 0xB2 the others and 0xB3 all of them.
        for (int i = 0; i < kCells; ++i)
          if (b == 0xB3 || (b == 0xB1) == inside(i)) cells[i] = ' ';
        ++text_changes;
      } else if (b == 0xB8) {
        fill_pending = 1;
      }
      break;
    case 0xC:
      flash_count = low;
      // Stopping the flash in its dark phase must bring the text back at once.
      if (low == 0 && dark) {
        dark = 0;
        ++text_changes;
      }
      flash_timer = kFlashTicks;
      break;
    case 0xD:
      flash_mode = low;
      if (low == 0 && dark) {
        dark = 0;
        ++text_changes;
      }
      break;
    case 0xE:
      window_start = low;
      window_length = static_cast<uint8_t>(window_end - window_start + 1);
      break;
    case 0xF:
      window_end = low;
      window_length = static_cast<uint8_t>(window_end - window_start + 1);
      break;
    default:
      break;
  }
}

void BFMalpha::put(int pos, int32_t code, bool escaped) {
  int32_t& cell = cells[pos];
  // An escaped code replaces the whole cell, while a plain one keeps the attribute and lower-case
  // bits already there.
  cell = escaped ? code : ((cell & (kAttribute | kLowerCase)) | code);
  if (!escaped && code >= 0x61 && code <= 0x7F) cell ^= kLowerCase;
}

void BFMalpha::character(int32_t code, bool escaped) {
  if (!escaped) {
    // These codes are dropped without moving the cursor.
    if (code == 0x25 || code == 0x26 || code == 0x3B) return;
    if (code == ':') {
      escape_remaining = 2;
      escape_value = 0;
      return;
    }
    if (code == '.' || code == ',') {
      int32_t& cell = cells[last_position];
      if ((cell & 0xFF00) == 0) ++text_changes;
      cell = (cell & ~0xFF00) | (code << 8);
      return;
    }
  }
  const bool lower = !escaped && code >= 0x61 && code <= 0x7F;
  // In modes 0 and 1 the cursor moves after the write, so a later '.' or ',' needs the old
  // position to find its character.
  last_position = cursor;
  switch (write_mode) {
    case 0:
    case 1: {
      int32_t old = cells[cursor];
      put(cursor, code, escaped);
      if (cells[cursor] != old || lower) ++text_changes;
      cursor = (write_mode == 0 ? cursor + 1 : cursor - 1) & 15;
      break;
    }
    case 2:
      // Characters fill cells rightward until one lands at window_end, then the window scrolls
      // left. After 0x90 with window 0-15, sixteen characters fill the cells and the seventeenth
      // scrolls.
      if (scroll_position < window_end) {
        scroll_position = cursor;
        put(cursor, code, escaped);
        cursor = (cursor + 1) & 15;
      } else if (!window_empty()) {
        // Copying upward reads each cell before it is overwritten.
        for (int i = window_start; i < window_end; ++i) cells[i] = cells[i + 1];
        put(window_end, code, escaped);
      }
      ++text_changes;
      break;
    default:
      // The mirror of mode 2: cells fill leftward to window_start, then the window scrolls right,
      // copied from the top down.
      if (window_start < scroll_position) {
        scroll_position = cursor;
        put(cursor, code, escaped);
        cursor = (cursor - 1) & 15;
      } else if (!window_empty()) {
        for (int i = window_end; i > window_start; --i) cells[i] = cells[i - 1];
        put(window_start, code, escaped);
      }
      ++text_changes;
      break;
  }
}

void BFMalpha::flash_tick() {
  // A timer of 0 means flashing has stopped, until a count command starts it again.
  if (flash_timer == 0) return;
  if (--flash_timer != 0) return;
  flash_timer = kFlashTicks;
  if (!dark) {
    if (flash_mode < 1 || flash_mode > 3) return;
    for (int i = 0; i < kCells; ++i) {
      // Mode 1 blanks the cells where inside() is true, mode 2 the others and mode 3 all.
      bool blank = flash_mode == 3 || (flash_mode == 1) == inside(i);
      displayed[i] = blank ? ' ' : cells[i];
    }
    dark = 1;
    ++text_changes;
    return;
  }
  // A count of 0 flashes until stopped; it stays below 0 rather than running down for ever.
  if (flash_count > 0) {
    // The count drops as a dark phase ends, so a count of 3 gives three blinks before the timer
    // stops.
    if (--flash_count == 0) flash_timer = 0;
  } else {
    flash_count = -1;
  }
  if (flash_mode != 0) {
    dark = 0;
    ++text_changes;
  }
}

void BFMalpha::save_state(SnapshotWriter& out) const {
  out.u8(clock_level);
  out.u8(cursor);
  out.u8(shift);
  out.u8(bit_count);
  out.u8(spare);
  for (int32_t c : cells) out.i32(c);
  out.u8(enabled);
  out.u8(brightness);
}

void BFMalpha::load_state(SnapshotReader& in) {
  clock_level = in.u8() ? 1 : 0;
  uint8_t c = in.u8();
  // The cursor indexes cells, so an out-of-range value is logged and the current one kept.
  if (c < kCells)
    cursor = c;
  else
    log.printf(log_category::kMisc, "BFM display: loaded cursor %d ignored", c);
  shift = in.u8();
  uint8_t bits = in.u8();
  // A count of 8 or more would miss the test for exactly 8 in write_lines.
  if (bits < 8)
    bit_count = bits;
  else
    log.printf(log_category::kMisc, "BFM display: loaded bit count %d ignored", bits);
  spare = in.u8();
  for (int32_t& cell : cells) cell = in.i32();
  enabled = in.u8() ? 1 : 0;
  brightness = in.u8();
  bump_both();
}
