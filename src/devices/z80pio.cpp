/*
 * Decodes a control byte by the port's pending state first and by its low bits second, so an
 * announced direction word or mask is taken whole, whatever its bits look like. The interrupt
 * condition is recomputed from the latches and settings, never queued.
 */
#include "devices/z80pio.h"

// The vector and the input latch keep their values.
void z80pio::reset() {
  for (Port& s : port) {
    s.mask = 0xFF;
    s.int_control = 0;
    s.mode = kInput;
    s.direction = 0x01;
    s.output_latch = 0;
    s.int_state = 0;
    s.strobe = 0;
  }
}

// Only bit control can raise the condition here: the other modes interrupt on handshakes,
// which are not modelled.
void z80pio::evaluate_interrupt(Port& s) {
  // A bit counts when it is an input and its mask bit is 0: direction 0xF0 with mask 0xCF leaves
  // 0x30.
  const int32_t monitored = s.direction & ~s.mask & 0xFF;
  bool condition = false;
  if (s.mode == kBitControl && (s.int_control & kIntEnable) && monitored) {
    const int32_t active = (s.int_control & kIntHigh) ? s.input_latch : ~s.input_latch;
    const int32_t hits = active & monitored;
    condition = (s.int_control & kIntAnd) ? hits == monitored : hits != 0;
  }
  s.int_state = condition ? 1 : 0;
}

void z80pio::write_control(int p, uint8_t value) {
  Port& s = select(port, p);
  if (s.mode == kAwaitingDirection) {
    s.direction = value;
    s.mode = kBitControl;
  } else if (s.int_control & kIntMaskFollows) {
    s.mask = value;
    s.int_control &= ~kIntMaskFollows;
  } else if ((value & 0x0F) == 0x0F) {
    s.mode = value >> 6;
    if (s.mode == kBitControl) s.mode = kAwaitingDirection;
  } else if ((value & 0x0F) == 0x07) {
    // The old mask is dropped here, so unless a mask word follows, every input bit is monitored.
    s.int_control = value & 0xF0;
    s.mask = 0;
  } else if ((value & 0x0F) == 0x03) {
    s.int_control = (s.int_control & ~kIntEnable) | (value & kIntEnable);
  } else if (!(value & 1)) {
    s.vector = value;
  }
  evaluate_interrupt(s);
}

void z80pio::write_data(int p, uint8_t value) {
  Port& s = select(port, p);
  s.output_latch = value;
  if (s.mode == kOutput || s.mode == kBidirectional) evaluate_interrupt(s);
}

uint8_t z80pio::read_data(int p) {
  Port& s = select(port, p);
  switch (s.mode) {
    case kOutput:
      return static_cast<uint8_t>(s.output_latch);
    case kInput:
    case kBidirectional:
      evaluate_interrupt(s);
      return static_cast<uint8_t>(s.input_latch);
    case kBitControl:
      // Direction 0xF0, input 0xA5 and output 0x3C read as 0xAC.
      return static_cast<uint8_t>((s.input_latch & s.direction) | (s.output_latch & ~s.direction));
    default:
      return 0;
  }
}
