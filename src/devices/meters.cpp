/*
 * Times the pulse on the meter output byte: a changed non-zero byte arms a countdown, a zero byte
 * cancels it, and tick() reports its end once.
 */
#include "devices/meters.h"

#include "platform/snapshot.h"

void meters::reset() {
  sense = 0;
  meter_byte = 0;
  pulse_timer = 0;
}

int meters::write(uint8_t byte) {
  if (byte == meter_byte) return 0;
  meter_byte = byte;
  sense = byte ? 1 : 0;
  pulse_timer = byte ? kPulseTicks : 0;
  return 1;
}

bool meters::tick() {
  if (pulse_timer <= 0) return false;
  return --pulse_timer == 0;
}

void meters::save_state(SnapshotWriter& w) const {
  w.u8(meter_byte);
  w.u8(sense);
}

void meters::load_state(SnapshotReader& r) {
  meter_byte = r.u8();
  sense = r.u8() ? 1 : 0;
}
