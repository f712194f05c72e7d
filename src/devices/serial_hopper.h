// The coin hopper that the SCORPION4 board talks to over channel B of its DUART with
// addressed, checksummed frames. It answers one reply byte at a time, pays coins on a cycle
// timer and writes every step to the diagnostics log.
#pragma once

#include <array>
#include <cstdint>

#include "devices/frame_collector.h"
#include "platform/diag_sink.h"

class serial_hopper {
 public:
  static constexpr int kBufferSize = 60;
  static constexpr int32_t kReplyTicks = 800;
  static constexpr int32_t kCoinCycles = 400000;

  serial_hopper() { reset(); }

  void reset();
  void receive_byte(uint8_t b);
  void tick(int32_t cycles);

  // Destination, length N, source, header, N data bytes, checksum.
  FrameCollector<kBufferSize, 1, 3> frame;
  uint8_t checksum = 0;
  std::array<uint8_t, kBufferSize> reply{};
  uint8_t reply_index = 0;
  uint8_t reply_remaining = 0;
  int32_t reply_timer = 0;
  uint8_t own_address = 3;
  uint8_t status = 0x80;  // bit 7 set while disabled
  uint8_t enabled = 0;
  uint8_t event_counter = 0;  // 1-255 once a dispense has been seen
  uint8_t coins_to_pay = 0;
  uint8_t payouts_finished = 0;
  int32_t coin_timer = 0;
  // The byte the board delivers to its receiver next; the board clears the flag.
  uint8_t reply_ready = 0;
  uint8_t reply_byte = 0;

  DiagSink log;

 private:
  void execute_command();
  void send_reply(const uint8_t* data, int n);
  uint8_t data(int i) const;
};
