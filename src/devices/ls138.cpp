/*
 * Assembles a column number from three lines and keeps it enabled while line A is written high
 * often enough; tick() drops the enable when the countdown ends.
 */
#include "devices/ls138.h"

#include "platform/snapshot.h"

void ls138::reset() {
  column = 0;
  enabled = 0;
  timeout = 0;
}

void ls138::set_bit(int bit, int level) {
  if (level)
    column |= static_cast<uint8_t>(1u << bit);
  else
    column &= static_cast<uint8_t>(~(1u << bit));
}

void ls138::set_line_a(int level) {
  set_bit(0, level);
  if (level) {
    enabled = 1;
    timeout = kTimeoutTicks;
  }
}

void ls138::tick() {
  if (timeout <= 0) return;
  if (--timeout == 0) enabled = 0;
}

void ls138::save_state(SnapshotWriter& w) const {
  w.i32(timeout);
  w.u8(column);
  w.u8(enabled);
}

void ls138::load_state(SnapshotReader& r) {
  timeout = r.i32();
  if (timeout < 0) timeout = 0;
  // Three select lines allow columns 0 to 7 only.
  column = r.u8() & 7;
  enabled = r.u8() ? 1 : 0;
}
