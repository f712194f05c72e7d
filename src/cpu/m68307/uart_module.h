// uart_module: the MC68307's serial channel; the transmitter keeps what it sends in a ring,
// as nothing is wired to the line.
#pragma once

#include <array>
#include <cstdint>

class uart_module {
 public:
  static constexpr int kRing = 60;
  static constexpr int32_t kTransmitSteps = 100;
  // USR / UISR bits
  static constexpr uint8_t kTxRdy = 0x04, kTxEmp = 0x08, kTxRdyInt = 0x01;

  uint8_t read(uint32_t reg);
  void write(uint32_t reg, uint8_t value);
  void clock();
  bool interrupt() const { return (UISR & UIER) != 0; }

  uint8_t UMR1 = 0, UMR2 = 0, mode_pointer = 0, USR = 0, UCSR = 0, UCR = 0, URB = 0, UTB = 0;
  uint8_t UIPCR = 0, UACR = 0, UISR = 0, UIER = 0, UBG1 = 0, UBG2 = 0, UIVR = 0, UIP = 0, UOP = 0;
  std::array<uint8_t, kRing> transmitted{};
  int32_t ring_index = 0;
  uint8_t receiver_enabled = 0;
  uint8_t transmitter_enabled = 0;
  int32_t transmit_timer = 0;

 private:
  void command(uint8_t value);
  void transmitter_off();
};
