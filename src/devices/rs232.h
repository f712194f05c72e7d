// rs232: the MPU4 data port peer. It samples the program's transmit line one bit per line
// event, checks the frame, and answers every complete frame with 0x06, shifted back one bit
// per timer interrupt. Not part of the machine-state snapshot.
#pragma once

#include <cstdint>

class rs232 {
 public:
  static constexpr uint8_t kReply = 0x06;

  uint8_t receive_state = 0;  // 0 idle, 1-8 data, 9 ninth bit, 10-11 stop bits
  uint8_t ninth_bit = 0;
  uint16_t reply_timer = 0;
  uint8_t transmit_count = 255;  // 0 start bit, 1-8 data bits, 9 and above idle
  uint8_t transmit_shift = 0;
  uint8_t receive_shift = 0;
  uint8_t line = 1;  // the level presented to the board

  void reset();
  void receive_bit(int level);
  void tick();
  void transmit_bit();
};
