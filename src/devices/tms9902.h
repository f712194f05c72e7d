// TMS9902 asynchronous communications controller as a block of 32 CRU bits, on the MPS2 (two)
// and SYSTEM80 boards. In link role 1 it is also the MPS2 reel controller's line: it collects
// the bytes the CPU sends into reel commands and receives the controller's replies.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/diag_sink.h"

class tms9902 {
 public:
  static constexpr int kQueueSize = 15;
  // A command character 0x4n is followed by 2n + 1 characters, at most 31.
  static constexpr int kMaxCommandText = 31;

  // interrupt bits and enables
  static constexpr uint8_t kRbInt = 0x01, kXbInt = 0x02, kTimInt = 0x04, kDscInt = 0x08;
  // load flags
  static constexpr int32_t kLXDR = 1, kLRDR = 2, kLDIR = 4, kLDCTRL = 8;
  // status bits
  static constexpr int32_t kROVER = 1 << 1, kRBRL = 1 << 5, kXBRE = 1 << 6, kXSRE = 1 << 7,
                           kTIMERR = 1 << 8, kTIMELP = 1 << 9, kDSCH = 1 << 10;

  void reset(int32_t role);
  void cru_write(int bit, int value);
  int cru_read(int bit) const;
  void clock(int32_t cycles) {
    // Clocked at every CPU step and idle at most of them: nothing counts down.
    if (timer_countdown == 0 && transmit_countdown <= 0 && receive_countdown <= 0 &&
        queue_length == 0)
      return;
    clock_busy(cycles);
  }
  // Queues a text to arrive one character per receive character time; characters beyond the
  // 15-character queue are dropped.
  void receive(std::string_view text);

  bool interrupt_request() const { return interrupt_bits != 0; }
  // The complete reel command: its command character followed by its text.
  std::string_view reel_command() const {
    return std::string_view(reel_command_buffer.data(), reel_command_length);
  }
  uint8_t reel_command_char() const { return static_cast<uint8_t>(reel_command_buffer[0]); }
  std::string_view reel_command_text() const { return reel_command().substr(1); }

  // Zeroed until the board's first reset.
  uint8_t interrupt_bits = 0;  // the controller's interrupt request while non-zero
  uint8_t rts_off = 0, cts_off = 0, dsr_off = 0;
  int32_t timer_accumulator = 0;
  uint8_t timer_countdown = 0;
  uint8_t reel_command_ready = 0;
  std::array<char, 1 + kMaxCommandText + 1> reel_command_buffer{};
  uint8_t reel_command_length = 0;  // including the command character
  int32_t link_role = 0;
  int32_t load_flags = 0;
  uint8_t control = 0;
  uint16_t receive_rate = 0, transmit_rate = 0;
  int32_t divider = 0;
  int32_t transmit_char_time = 0, receive_char_time = 0;
  uint8_t transmit_buffer = 0, transmit_shift = 0, interval = 0;
  uint16_t cru_output = 0;  // bits 0-10 as last written
  uint8_t test_mode = 0, break_on = 0;
  uint8_t interrupt_enables = 0;
  int32_t status = 0;
  uint8_t receive_input = 0;
  int32_t timer_unit = 0;
  uint8_t receive_buffer = 0;
  int32_t transmit_countdown = 0, receive_countdown = 0;
  std::array<uint8_t, kQueueSize> receive_queue{};
  uint8_t queue_position = 0, queue_length = 0;
  uint8_t reel_bytes_remaining = 0;

  DiagSink log;

 private:
  void clock_busy(int32_t cycles);
  void start_transmit_if_ready();
  void receive_byte(uint8_t b);
  void collect_reel_byte(uint8_t c);
};
