// The electronic meter unit (SEC) that the MPU5 and SCORPION4 boards drive over enable, clock
// and data-in lines and read over data-out. It keeps its named counters in the machine
// settings, answers the game's requests and flags each increment for the cash accounting.
#pragma once

#include <array>
#include <cstdint>

#include "devices/frame_collector.h"
#include "devices/sec_counters.h"
#include "platform/diag_sink.h"
#include "platform/function_ref.h"

class UiExecutor;
struct SecView;

class sec_meter {
 public:
  static constexpr int kBufferSize = 60;
  static constexpr int kCounters = SecCounters::kCount;
  static constexpr int kTextSize = 96;

  explicit sec_meter(SecCounters* counters = nullptr) : counters(counters) { reset(); }

  void reset();
  void enable(bool level);
  void data_in(bool level) { in_level = level ? 1 : 0; }
  uint8_t data_out() const { return out_level; }
  void clock(bool level);

  // The counter texts are plain characters read by the main thread's windows and the game
  // file writer, so every settings write is handed to the main thread (when wired), which
  // also updates the SEC window. The board points counters at the machine settings; with none
  // the counters read 0 and keep nothing.
  UiExecutor* ui = nullptr;
  SecView* view = nullptr;
  SecCounters* counters = nullptr;
  DiagSink log;

  uint8_t clock_level = 1;
  uint8_t enabled = 0;
  uint8_t in_level = 0;
  uint8_t out_level = 1;
  uint8_t shift = 0;
  uint8_t bit_count = 0;
  // Command, id, length N, N data bytes, checksum.
  FrameCollector<kBufferSize, 2, 1> message;
  uint8_t checksum = 0;  // set apart; not tested
  std::array<uint8_t, kBufferSize> reply{};
  uint8_t reply_index = 0;
  uint8_t reply_bits = 0;
  uint8_t reply_remaining = 0;
  uint8_t last_id = 0;
  uint8_t status = 0x20;
  uint8_t market_type = 0;
  uint8_t status2 = 0;  // never set
  uint8_t counter_count = 0;
  std::array<uint8_t, 4> fingerprint{0x00, 0x00, 0x01, 0x11};
  uint8_t counter_index = 0;
  int32_t increment = 0;
  uint8_t counter_changed = 0;  // cleared by the cash accounting
  // The last command's description or reply; for diagnostics, never logged.
  std::array<char, kTextSize> diagnostic_text{};

 private:
  void receive_byte(uint8_t b);
  void execute_command();
  void send_reply(uint8_t code, const uint8_t* data, int n);
  uint8_t data(int i) const;
  int32_t counter_value(int index) const;
  void on_main(FunctionRef<void()> fn);
  void describe(const char* format, ...) __attribute__((format(printf, 2, 3)));
};
