// reel5: an MPU5 reel unit. Five stepper channels each run a small byte program that the game
// loads over the serial link; the board feeds the optos, ticks the programs and applies the
// phase outputs to its reels, and passes the unit's messages to handle_message.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class reel5 {
 public:
  static constexpr int kChannels = 5;
  static constexpr int kProgramSize = 50;
  static constexpr int kIdle = 255;
  // The longest reply: 0x7F, address, five payload bytes, two CRC bytes.
  static constexpr int kMaxReply = 9;
  static constexpr std::array<uint8_t, 8> kPhases{9, 8, 12, 4, 6, 2, 3, 1};

  struct Channel {
    int32_t delay = 0;
    int32_t program_counter = kIdle;
    std::array<uint8_t, kProgramSize> program{};
    uint16_t position = 0;  // half steps, 0-255
    uint8_t last_command = 0;
    uint8_t phase = 0;
    uint8_t previous_phase = 0;
    uint8_t stepped = 0;
    uint8_t opto = 0;  // set by the board while the reel is at its index
    uint8_t step_pending = 0;
    uint8_t revolutions = 0;
    uint8_t lamps = 0;  // bits 0-2

    bool running() const { return program_counter != kIdle; }
  };

  std::array<Channel, kChannels> channels{};
  // Bit 3 + channel: latched at the index since last cleared / away from the index now.
  uint8_t opto_latch = 0;
  uint8_t opto_state = 0;
  uint8_t lamps_changed = 0;
  uint16_t crc = 0;

  reel5() { reset(); }
  void reset();
  // One tick of every channel's program.
  void interpret();
  // The frame (0x7F, address, command, ...) of `length` bytes in a buffer of `capacity`;
  // the reply replaces it. Returns the reply's length, 0 for none.
  int handle_message(uint8_t* buffer, int length, int capacity);

 private:
  static void step(Channel& c, int half_steps);
  static void run_program(Channel& c);
  int loop_adjust(const uint8_t* message, int length, int channel_at);
};
