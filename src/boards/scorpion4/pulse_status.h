// pulse_status: the SCORPION4's payout drive: two hopper enables, a control byte, two pulsed
// and two static outputs, and the status byte the program reads back.
#pragma once

#include <array>
#include <cstdint>

class pulse_status {
 public:
  static constexpr int16_t kLowTicks = 10, kHighTicks = 30;
  static constexpr uint8_t kOn = 3;

  void reset();
  void set_control(uint8_t value) {
    control = value;
    update();
  }
  void set_enable1(uint8_t value) {
    enable1 = value == 'M';
    update();
  }
  void set_enable2(uint8_t value) {
    enable2 = value == 'M';
    update();
  }
  // Every 5000 board steps.
  void tick();
  uint8_t status() const;

  std::array<int16_t, 2> timer{};
  std::array<uint8_t, 2> pulse{};       // A, B
  std::array<uint8_t, 2> static_out{};  // outputs 6 and 7
  std::array<uint8_t, 2> running{};
  uint8_t control = 0;  // "P0-P3"
  std::array<uint8_t, 2> phase{};
  uint8_t enable1 = 0;  // "PAYEN1"
  uint8_t enable2 = 0;  // "PAYEN2"

 private:
  void update();
};
