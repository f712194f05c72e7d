/*
 * Plays the byte programs that move the reels and answers the serial frames that load, adjust and
 * query them. A 0x90 frame copies a program into its channel and sets the counter to 0; interpret
 * then counts down that channel's delay and, when it runs out, has run_program execute up to the
 * next delay, moving the reel through step. Loop counts are decremented inside the program bytes
 * themselves, and loop_adjust edits them there too, so a loaded program is live state. A reply is
 * built over the request in the caller's buffer.
 */
#include "boards/mpu5/reel5.h"

#include <algorithm>

#include "cpu/m68340/crc16.h"

namespace {

constexpr uint8_t kCrcSeed[2] = {0x9B, 0xD9};

bool bit(uint8_t byte, int n) {
  return n >= 0 && n < 8 && ((byte >> n) & 1) != 0;
}

}  // namespace

void reel5::reset() {
  opto_latch = 0;
  opto_state = 0;
  lamps_changed = 0;
  for (Channel& c : channels) {
    c.program_counter = kIdle;
    c.position = 0;
    c.delay = 0;
    c.phase = 0;
    c.previous_phase = 0;
    c.step_pending = 0;
    c.revolutions = 0;
    c.lamps = 0;
  }
}

// Position wraps at 256 and the wrap is counted in revolutions, itself a wrapping byte: one half
// step back from 0 gives position 255 and revolutions 255.
void reel5::step(Channel& c, int half_steps) {
  int p = c.position + half_steps;
  if (p < 0) {
    p += 256;
    --c.revolutions;
  } else if (p > 255) {
    p -= 256;
    ++c.revolutions;
  }
  c.position = static_cast<uint16_t>(p);
  c.phase = kPhases[static_cast<std::size_t>(p & 7)];
  if (c.phase != c.previous_phase) {
    c.step_pending = 1;
    c.previous_phase = c.phase;
  }
}

// Runs commands without a pause until a delay, a stop or the buffer's end. A loop that jumps back
// past the start gives a negative counter, which the range check turns into a stop.
void reel5::run_program(Channel& c) {
  const auto& prog = c.program;
  // Every byte or operand past the buffer stops the channel: nothing there to run.
  auto stop = [&c] { c.program_counter = kIdle; };
  for (;;) {
    const int pc = c.program_counter;
    if (pc < 0 || pc >= kProgramSize) return stop();
    const uint8_t b = prog[static_cast<std::size_t>(pc)];
    if (b & 0x80) {
      const int op = b & 7;
      if (op <= 4) {
        c.last_command = b;
        c.stepped = 1;
        // Codes 0-4 mean -2 to +2 half steps: 0x83 moves one forward, and 0x82 moves none but
        // still counts as a step.
        step(c, op - 2);
        c.program_counter = pc + 1;
      } else if (op == 5) {
        if (pc + 1 >= kProgramSize) return stop();
        c.last_command = b;
        c.phase = kPhases[prog[static_cast<std::size_t>(pc + 1)] & 7];
        c.program_counter = pc + 2;
      } else if (op == 6) {
        if (pc + 2 >= kProgramSize) return stop();
        auto& hi = c.program[static_cast<std::size_t>(pc + 1)];
        auto& lo = c.program[static_cast<std::size_t>(pc + 2)];
        // The 16-bit count is used up in place. 0x96 with count 3 jumps back 2 bytes three times,
        // so those bytes run four times in all and the count is left at 0.
        const int count = hi << 8 | lo;
        if (count != 0) {
          hi = static_cast<uint8_t>((count - 1) >> 8);
          lo = static_cast<uint8_t>(count - 1);
          c.program_counter = pc - ((b >> 3) & 0x0F);
        } else {
          c.program_counter = pc + 3;
        }
      } else {
        c.last_command = b;
        return stop();
      }
      continue;
    }
    // A delay. Two delays in a row repeat the last step.
    if (!c.stepped && (c.last_command & 7) <= 4) step(c, (c.last_command & 7) - 2);
    c.stepped = 0;
    if (b & 0x40) {
      if (pc + 1 >= kProgramSize) return stop();
      // Long form with 14 bits: 0x41 0x2C waits 300. Because interpret resumes below zero, a delay
      // of n ends on tick n + 1.
      c.delay = (b & 0x3F) << 8 | prog[static_cast<std::size_t>(pc + 1)];
      c.program_counter = pc + 2;
    } else {
      c.delay = b;
      c.program_counter = pc + 1;
    }
    return;
  }
}

void reel5::interpret() {
  for (Channel& c : channels) {
    c.step_pending = 0;
    // The index zeroes the position only on a multiple of 8 half steps, where kPhases starts over,
    // so phase and position stay matched.
    if (c.opto && (c.position & 7) == 0) {
      c.position = 0;
      c.revolutions = 0;
    }
    // Comes before the idle check so that stopped reels latch too.
    opto_latch = static_cast<uint8_t>(opto_latch | ~opto_state);
    if (!c.running()) continue;
    if (--c.delay < 0) run_program(c);
  }
}

int reel5::loop_adjust(const uint8_t* message, int length, int channel_at) {
  const int channel = channel_at < length ? message[channel_at] : kChannels;
  if (channel >= kChannels) return 0;
  Channel& c = channels[static_cast<std::size_t>(channel)];
  if (!c.running()) return 0;
  int p = c.program_counter;
  while (p >= 0 && p < kProgramSize) {
    const uint8_t b = c.program[static_cast<std::size_t>(p)];
    if ((b & 7) == 6 || (b & 7) == 7) break;
    const bool two_bytes = (b & 0x80) ? (b & 7) == 5 : (b & 0x40) != 0;
    p += two_bytes ? 2 : 1;
  }
  if (p < 0 || p + 2 >= kProgramSize || (c.program[static_cast<std::size_t>(p)] & 7) == 7) return 0;

  // The values sit between the channel byte and the two CRC bytes.
  const int data_end = length - 2;
  auto value_at = [&](int i) { return message[i] << 8 | message[i + 1]; };
  auto& hi = c.program[static_cast<std::size_t>(p + 1)];
  auto& lo = c.program[static_cast<std::size_t>(p + 2)];
  int count = hi << 8 | lo;
  int total = 0;
  if (channel_at + 2 < data_end) {
    // A step of 0 would never shorten the count.
    const int step2 = 2 * value_at(channel_at + 1);
    // The strict comparison keeps count at 1 or more. With count 100 and a first value of 15 it
    // falls by 30 to 70, 40 and 10; a following value of 8 is then taken once, leaving 2 and a
    // total of 98.
    while (step2 > 0 && step2 < count) {
      count -= step2;
      total += step2;
    }
    for (int i = channel_at + 3; i + 1 < data_end; i += 2) {
      const int v = value_at(i);
      if (v < count) {
        count -= v;
        total += v;
        break;
      }
    }
  }
  hi = static_cast<uint8_t>(count >> 8);
  lo = static_cast<uint8_t>(count);
  return total;
}

int reel5::handle_message(uint8_t* buffer, int length, int capacity) {
  // The longest reply must fit, since it is written over the request.
  if (!buffer || capacity < kMaxReply) return 0;
  length = std::min(length, capacity);
  if (length < 3) return 0;
  const uint8_t address = buffer[1];
  const int command = buffer[2] & 0xF0;
  const int header = (buffer[2] & 0x0F) == 0x0F ? 4 : 3;
  auto byte = [&](int i) -> uint8_t { return i < length ? buffer[i] : 0; };
  const int channel = byte(header);

  uint8_t payload[5];
  int n = 0;
  auto put = [&](std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) payload[n++] = b;
  };
  switch (command) {
    case 0x00:
      reset();
      put({0xF1, 0xF0});
      break;
    case 0x10:
    case 0x50:
    case 0x60:
      return 0;
    case 0x20:
    case 0x30:
    case 0x40:
      put({0xF1, 0xF1});
      break;
    case 0x70:
      put({0x02, static_cast<uint8_t>(opto_state >> 3), static_cast<uint8_t>(opto_latch >> 3)});
      break;
    case 0x80: {
      const int total = loop_adjust(buffer, length, header);
      put({0x02, static_cast<uint8_t>(total >> 8), static_cast<uint8_t>(total)});
      break;
    }
    case 0x90: {
      if (channel < kChannels) {
        Channel& c = channels[static_cast<std::size_t>(channel)];
        const int from = header + 1;
        const int count = std::clamp(length - header - 2, 0, kProgramSize);
        std::copy_n(buffer + from, std::min(count, length - from), c.program.begin());
        c.program_counter = 0;
        // Keeps a program that opens with a delay from repeating the last move of the one before.
        c.stepped = 1;
      }
      const int latch_bit = 3 + byte(3);
      if (latch_bit < 8) opto_latch = static_cast<uint8_t>(opto_latch & ~(1 << latch_bit));
      put({0x00});
      break;
    }
    case 0xA0: {
      const int ch = byte(3);
      if (ch >= kChannels) return 0;
      const Channel& c = channels[static_cast<std::size_t>(ch)];
      // The revolutions byte is left out when it only extends the sign: position 255 with
      // revolutions 255 sends 02, counter, FF, while position 10 with revolutions 1 sends 03,
      // counter, 01, 0A.
      const bool with_revolutions = c.position < 0x7F ? c.revolutions != 0 : c.revolutions != 0xFF;
      payload[n++] = with_revolutions ? 0x03 : 0x02;
      payload[n++] = static_cast<uint8_t>(c.program_counter);
      if (with_revolutions) payload[n++] = c.revolutions;
      payload[n++] = static_cast<uint8_t>(c.position);
      break;
    }
    case 0xB0: {
      // In each mask channel 0 is bit 3: 0x08 in bytes 3 and 7 alone gives channel 0 lamps value
      // 5.
      const uint8_t b2 = byte(3), b1 = byte(5), b0 = byte(7);
      for (int i = 0; i < kChannels; ++i)
        channels[static_cast<std::size_t>(i)].lamps =
            static_cast<uint8_t>(bit(b2, 3 + i) << 2 | bit(b1, 3 + i) << 1 | bit(b0, 3 + i));
      lamps_changed = 1;
      put({0x00});
      break;
    }
    case 0xC0:
    case 0xE0:
      put({0x00});
      break;
    case 0xD0:
      put({0x01, 0x00});
      break;
    default:  // 0xF0
      switch (byte(3)) {
        case 0x12:
          put({0x03, 0x01, 0x00, 0x03});
          break;
        case 0xFA:
          put({0x04, 0x00, 0xE0, 0xD8, 0xE0});
          break;
        case 0xFD:
          put({0x02, 0x00, 0x12});
          break;
        case 0x15:
        case 0x18:
        case 0xFB:
        case 0xFC:
        case 0xFE:
          put({0x00});
          break;
        default:
          return 0;
      }
      break;
  }

  // The CRC covers the two seed bytes, the address and the payload, not the leading 0x7F, and goes
  // out low byte first.
  crc = crc16_a001(0, kCrcSeed, sizeof kCrcSeed);
  crc = crc16_a001(crc, address);
  crc = crc16_a001(crc, payload, static_cast<std::size_t>(n));
  std::copy_n(payload, n, buffer + 2);
  buffer[2 + n] = static_cast<uint8_t>(crc);
  buffer[3 + n] = static_cast<uint8_t>(crc >> 8);
  return 4 + n;
}
