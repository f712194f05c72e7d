// The electronic meter unit (SEC) that the MPU5 and SCORPION4 boards drive over enable, clock
// and data-in lines and read over data-out. It keeps its named counters in the machine
// settings, answers the game's requests and flags each increment for the cash accounting.
#pragma once

#include <array>
#include <cstdint>

#include "devices/frame_collector.h"
#include "devices/sec_counters.h"
#include "platform/diag_sink.h"

struct SecView;

// Where a running board's counter changes go for the main thread: the texts are plain
// characters that the main thread reads, so they are stored there; a value changes at once
// (the game reads it back) and the window is told there.
struct SecCounterOutlet {
  virtual void counter_text(SecCounters& counters, int index, const std::array<char, 8>& text) = 0;
  virtual void counter_value(SecCounters& counters, int index) = 0;

 protected:
  ~SecCounterOutlet() = default;
};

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

  // A running board hands the counter texts and the window's updates to the outlet; with none
  // they are stored and shown at once. The board points counters at the machine settings;
  // with none the counters read 0 and keep nothing.
  SecCounterOutlet* outlet = nullptr;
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
  void describe(const char* format, ...) __attribute__((format(printf, 2, 3)));
};
