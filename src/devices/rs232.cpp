/*
 * Turns a complete frame from receive_bit() into a one-tick timer; tick() then pulls the line low
 * as the start bit and transmit_bit() sends the rest of the reply.
 */
#include "devices/rs232.h"

void rs232::reset() {
  receive_state = 0;
  receive_shift = 0;
  line = 1;
  transmit_count = 255;
}

void rs232::receive_bit(int level) {
  uint8_t bit = level ? 1 : 0;
  switch (receive_state) {
    case 0:
      receive_shift = 0;
      if (bit == 0) receive_state = 1;
      break;
    case 9:
      ninth_bit = bit;
      receive_state = 10;
      break;
    case 10:
      receive_state = bit ? 11 : 0;
      break;
    case 11:
      if (bit) {
        reply_timer = 1;
        transmit_shift = kReply;
      }
      receive_state = 0;
      break;
    default:
      // Bits arrive lowest first: each enters at bit 7, and eight shifts bring the first down to
      // bit 0.
      receive_shift = static_cast<uint8_t>((bit << 7) | (receive_shift >> 1));
      ++receive_state;
      break;
  }
}

void rs232::tick() {
  if (reply_timer == 0 || --reply_timer != 0) return;
  line = 0;
  transmit_count = 0;
}

void rs232::transmit_bit() {
  // The first call only moves the count on, so the start bit lasts a full bit time.
  if (transmit_count == 0) {
    transmit_count = 1;
  } else if (transmit_count <= 8) {
    line = transmit_shift & 1;
    transmit_shift >>= 1;
    ++transmit_count;
  } else {
    line = 1;
  }
}
