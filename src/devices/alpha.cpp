/*
 * Turns serial bits or whole bytes into the cells, cursor and brightness of a 16-character
 * display. The port writers set the enable state first and then pass clock and data to clock_bit,
 * which gathers eight bits, first bit highest, for decode_byte. That drops bytes while the display
 * is disabled; write_bytes goes straight to decode. The change counters tell the refresh what to
 * redraw.
 */
#include "devices/alpha.h"

#include "platform/snapshot.h"

void alpha::reset() {
  clock_level = 0;
  cursor = 15;
  shift = 0;
  bit_count = 0;
  digit_count = 0;
  cells.fill(' ');
  brightness = 0;
}

void alpha::set_reset_line(int level) {
  if (level) {
    enabled = 1;
    return;
  }
  enabled = 0;
  reset();
  ++text_changes;
  ++brightness_changes;
}

void alpha::clock_bit(int clock, int data) {
  uint8_t level = clock ? 1 : 0;
  if (level == clock_level) return;
  // clock_level still holds the old level here, so data is taken on the falling edge.
  if (clock_level == 1) {
    shift = static_cast<uint8_t>((shift << 1) | (data ? 1 : 0));
    if (++bit_count == 8) {
      bit_count = 0;
      decode_byte(shift);
    }
  }
  clock_level = level;
}

void alpha::decode_byte(uint8_t byte) {
  if (enabled) decode(byte);
}

void alpha::decode(uint8_t byte) {
  switch (byte & 0xE0) {
    case 0x80:
      return;
    case 0xA0:
      cursor = byte & 0x0F;
      return;
    case 0xC0:
      digit_count = byte & 0x1F;
      if (digit_count == 0) digit_count = 16;
      return;
    case 0xE0: {
      uint8_t b = byte & 0x1F;
      if (b != brightness) {
        brightness = b;
        ++brightness_changes;
      }
      return;
    }
    default:
      break;
  }
  // Six bits are kept: 'A' (0x41) is stored as 0x01, and a zero becomes 0x40.
  int32_t code = byte & 0x3F;
  if (code == 0) code = 0x40;
  if (code == '.' || code == ',') {
    int32_t& cell = cells[cursor];
    if ((cell & 0xFF00) == 0) ++text_changes;
    cell |= code << 8;
    return;
  }
  // The cursor moves before the write, so command 0xAF sends the next character to cell 0.
  cursor = (cursor + 1) & 15;
  int32_t& cell = cells[cursor];
  if (cell != code) {
    cell = code;
    ++text_changes;
  }
}

void alpha::disable_counted() {
  // Boards repeat a low enable on many writes; just the first one resets.
  if (!enabled) return;
  set_reset_line(0);
}

void alpha::write_mpu3(uint8_t port_bits) {
  write_lines(port_bits & 0x08, (port_bits >> 4) & 1, (port_bits >> 5) & 1);
}

void alpha::write_lines(int enable, int clock, int data) {
  if (enable)
    enabled = 1;
  else
    disable_counted();
  clock_bit(clock, data);
}

void alpha::write_impact(uint8_t port_bits) {
  if (port_bits & 0x04) {
    enabled = 1;
  } else if (enabled) {
    enabled = 0;
    reset();
  }
  clock_bit(port_bits & 1, (port_bits >> 1) & 1);
}

void alpha::write_bytes(const uint8_t* bytes, int count) {
  for (int i = 0; i < count; ++i) decode(bytes[i]);
}

void alpha::save_state(SnapshotWriter& w) const {
  w.u8(clock_level);
  w.u8(cursor);
  w.u8(shift);
  w.u8(bit_count);
  w.u8(digit_count);
  for (int32_t c : cells) w.i32(c);
  w.u8(enabled);
  w.u8(brightness);
}

void alpha::load_state(SnapshotReader& r) {
  clock_level = r.u8() ? 1 : 0;
  cursor = r.u8() & 0x0F;
  shift = r.u8();
  // clock_bit tests for exactly 8, so a larger count would miss the byte boundary.
  bit_count = r.u8() & 7;
  digit_count = r.u8() & 0x1F;
  for (int32_t& c : cells) c = r.i32() & 0xFFFF;
  enabled = r.u8() ? 1 : 0;
  brightness = r.u8() & 0x1F;
  ++text_changes;
  ++brightness_changes;
}
