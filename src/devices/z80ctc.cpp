/*
 * A byte is taken as a time constant, control word or vector according to the channel's last
 * control word and the byte's own bit 0.
 */
#include "devices/z80ctc.h"

void z80ctc::write(int channel, uint8_t value) {
  const int ch = channel & 3;
  int32_t& control = control_word[ch];
  if (control & kTimeConstantFollows) {
    // Stored as 256, a written 0 reads back as 0 through read's byte cast.
    time_constant[ch] = value == 0 ? 256 : value;
    control &= ~(kTimeConstantFollows | kSoftwareReset);
    down_counter[ch] = time_constant[ch];
  } else if (!(value & kControlWord)) {
    // A vector word; only channel 0 takes it.
    if (ch == 0) vector = value & 0xF8;
  } else {
    control = value;
  }
}

uint8_t z80ctc::read(int channel) const {
  const int ch = channel & 3;
  return (control_word[ch] & kCounterMode) ? static_cast<uint8_t>(down_counter[ch]) : 0;
}
