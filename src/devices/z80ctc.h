// z80ctc: register model of the Z80 CTC on the Proconn board's I/O ports. It decodes the
// control-word protocol and keeps what was written; it does not count or interrupt.
#pragma once

#include <array>
#include <cstdint>

struct z80ctc {
  static constexpr int32_t kCounterMode = 0x40, kTimeConstantFollows = 0x04, kSoftwareReset = 0x02,
                           kControlWord = 0x01;

  int32_t vector = 0;  // interrupt vector base, bits 7-3
  std::array<int32_t, 4> control_word{};
  std::array<int32_t, 4> time_constant{};  // 1-256
  std::array<int32_t, 4> down_counter{};   // loaded with the time constant, never counted

  // The channel's low two bits select it.
  void write(int channel, uint8_t value);
  uint8_t read(int channel) const;
};
