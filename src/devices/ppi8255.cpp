/*
 * Keeps latches, directions and pin levels for three ports; each write recomputes the affected
 * pins and records what changed, valid until the next write.
 */
#include "devices/ppi8255.h"

void PPI8255::reset() {
  group_a_mode = group_b_mode = 0;
  direction.fill(0xFF);
  latch.fill(0);
  pins.fill(0);
}

uint8_t PPI8255::read(int port) const {
  switch (port) {
    case kPortA:
    case kPortB:
      return direction[port] ? input[port] : latch[port];
    case kPortC:
      // The halves of port C can differ in direction, so each bit picks its own source: direction
      // 0xF0 takes the high half from input, the low half from the latch.
      return static_cast<uint8_t>((latch[2] & ~direction[2]) | (input[2] & direction[2]));
    default:
      return 0xFF;
  }
}

void PPI8255::update(int port) {
  uint8_t now = latch[port] | direction[port];
  changed[port] = pins[port] ^ now;
  pins[port] = now;
  written[port] = 1;
}

void PPI8255::write(int port, uint8_t value) {
  changed.fill(0);
  written.fill(0);
  if (port >= kPortA && port <= kPortC) {
    latch[port] = value;
    update(port);
    return;
  }
  if (port != kControl) return;
  if (value & 0x80) {
    group_a_mode = (value >> 5) & 3;
    group_b_mode = (value >> 2) & 1;
    // Strobed and bidirectional operation are not modelled.
    if (group_a_mode != 0 || group_b_mode != 0) return;
    direction[0] = (value & 0x10) ? 0xFF : 0x00;
    direction[1] = (value & 0x02) ? 0xFF : 0x00;
    direction[2] = static_cast<uint8_t>(((value & 0x08) ? 0xF0 : 0) | ((value & 0x01) ? 0x0F : 0));
    for (int p = 0; p < 3; ++p) update(p);
    latch.fill(0);
    for (int p = 0; p < 3; ++p) update(p);
  } else {
    // Bits 3 to 1 number the port C bit and bit 0 is its new value: 0x05 sets bit 2.
    uint8_t bit = static_cast<uint8_t>(1u << ((value >> 1) & 7));
    latch[2] = (value & 1) ? (latch[2] | bit) : (latch[2] & ~bit);
    update(2);
  }
}
