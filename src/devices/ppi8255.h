// 8255 programmable peripheral interface in mode 0, on the IMPACT, ACE1 and MPS2 boards. The
// board sets each port's external input before a read and, after a write, looks at the pins,
// the changed bits and the written flags to drive its outputs.
#pragma once

#include <array>
#include <cstdint>

class PPI8255 {
 public:
  enum Port { kPortA = 0, kPortB = 1, kPortC = 2, kControl = 3 };

  PPI8255() { reset(); }

  void reset();
  uint8_t read(int port) const;
  void write(int port, uint8_t value);

  uint8_t group_a_mode = 0;
  uint8_t group_b_mode = 0;
  // Per port A, B, C. A set direction bit is an input; input bits read as 1 on the pins.
  std::array<uint8_t, 3> direction{};
  std::array<uint8_t, 3> latch{};
  std::array<uint8_t, 3> pins{};
  std::array<uint8_t, 3> input{};    // set by the board before a read
  std::array<uint8_t, 3> changed{};  // pins before XOR after the last update; one-shot
  std::array<uint8_t, 3> written{};  // the port's pins were recomputed by the last write

 private:
  void update(int port);
};
