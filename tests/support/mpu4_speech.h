// The MPU4's speech chip as the tests drive it: a sound ROM of one short phrase, and the sound
// PIA set up as a game sets it before it names phrases.
#pragma once

#include <cstdint>
#include <vector>

#include "boards/mpu4/mpu4.h"

namespace mpu4_speech {

// Phrase 1 is 20 bytes long.
inline std::vector<uint8_t> one_phrase_rom() {
  std::vector<uint8_t> rom(0x240, 0);
  rom[5] = 0x02;
  rom[0x200] = 20;
  return rom;
}

// Port A drives the phrase number, port B the start and channel lines; NAR and BUSY are inputs.
inline void open_port(MPU4& m) {
  m.write(0x0881, 0x00);
  m.write(0x0880, 0xFF);
  m.write(0x0883, 0x00);
  m.write(0x0882, 0x3F);
  m.write(0x0881, 0x04);
  m.write(0x0883, 0x04);
}

}  // namespace mpu4_speech
