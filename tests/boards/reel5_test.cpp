// ctest-labels: mpu5
#include "boards/mpu5/reel5.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "cpu/m68340/crc16.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A frame as the game sends it: the bytes, then the CRC (low, high) over them.
Bytes frame(Bytes bytes) {
  const uint16_t crc = crc16_a001(0, bytes.data(), bytes.size());
  bytes.push_back(static_cast<uint8_t>(crc));
  bytes.push_back(static_cast<uint8_t>(crc >> 8));
  return bytes;
}

Bytes send(reel5& unit, const Bytes& message) {
  std::array<uint8_t, 60> buffer{};
  std::copy(message.begin(), message.end(), buffer.begin());
  const int n = unit.handle_message(buffer.data(), static_cast<int>(message.size()),
                                    static_cast<int>(buffer.size()));
  return Bytes(buffer.begin(), buffer.begin() + n);
}

// Loads a program on a channel through the link, as the game does.
void load(reel5& unit, int channel, Bytes program) {
  Bytes m{0x7F, 0x10, 0x90, static_cast<uint8_t>(channel)};
  m.insert(m.end(), program.begin(), program.end());
  const Bytes reply = send(unit, frame(m));
  ASSERT_EQ(reply.size(), 5u);
  ASSERT_EQ(reply[2], 0x00);
}

std::string hex(const Bytes& b) {
  std::string s;
  char buf[4];
  for (uint8_t v : b) {
    std::snprintf(buf, sizeof buf, "%02X ", v);
    s += buf;
  }
  return s;
}

// The reply's CRC covers 0x9B 0xD9, the address and the payload: over all of that and the CRC
// bytes themselves a CRC-16 (0xA001) comes out 0.
bool reply_crc_ok(const Bytes& reply) {
  Bytes covered{0x9B, 0xD9};
  covered.insert(covered.end(), reply.begin() + 1, reply.end());
  return crc16_a001(0, covered.data(), covered.size()) == 0;
}

Bytes payload(const Bytes& reply) {
  if (reply.size() < 4) return {};
  return Bytes(reply.begin() + 2, reply.end() - 2);
}

}  // namespace

TEST(Reel5, StepDelayEndProgram) {
  reel5 u;
  load(u, 2, {0x83, 0x05, 0x87});
  auto& c = u.channels[2];
  u.interpret();
  EXPECT_EQ(c.position, 1);
  EXPECT_EQ(c.phase, 8);
  EXPECT_EQ(c.step_pending, 1);
  for (int tick = 2; tick <= 6; ++tick) {
    u.interpret();
    EXPECT_TRUE(c.running()) << "tick " << tick;
    EXPECT_EQ(c.step_pending, 0) << "tick " << tick;
  }
  u.interpret();
  EXPECT_FALSE(c.running());
  EXPECT_EQ(c.last_command, 0x87);
  EXPECT_EQ(c.position, 1);
  // The other channels never ran.
  EXPECT_EQ(u.channels[0].position, 0);
}

TEST(Reel5, ProgramBehaviours) {
  struct Case {
    const char* name;
    Bytes program;
    int ticks;
    int position;
    int revolutions;
    bool running;
  };
  const Case cases[] = {
      // Loop back one byte to the step, twice, then a delay and the end.
      {"loop repeats the step", {0x83, 0x8E, 0x00, 0x02, 0x00, 0x87}, 1, 3, 0, true},
      {"loop count used up", {0x83, 0x8E, 0x00, 0x02, 0x00, 0x87}, 2, 3, 0, false},
      {"two delays repeat the last step", {0x84, 0x00, 0x00, 0x87}, 2, 4, 0, true},
      {"backwards below 0 counts a revolution down", {0x80, 0x87}, 1, 254, 255, false},
      {"forwards past 255 counts one up", {0x84, 0x8E, 0x00, 0x7F, 0x87}, 1, 0, 1, false},
      {"phase command moves nothing", {0x85, 0x03, 0x87}, 1, 0, 0, false},
      {"a loop back before the start stops the channel", {0x83, 0xFE, 0x00, 0x01}, 1, 1, 0, false},
      {"long delay takes two bytes", {0x83, 0x41, 0x02, 0x87}, 259, 1, 0, true},
      {"long delay counted out", {0x83, 0x41, 0x02, 0x87}, 260, 1, 0, false},
  };
  for (const Case& k : cases) {
    reel5 u;
    load(u, 0, k.program);
    for (int i = 0; i < k.ticks; ++i) u.interpret();
    const auto& c = u.channels[0];
    EXPECT_EQ(c.position, k.position) << k.name;
    EXPECT_EQ(c.revolutions, k.revolutions) << k.name;
    EXPECT_EQ(c.running(), k.running) << k.name;
  }
}

TEST(Reel5, ProgramWithoutEndRunsOnAndStopsAtTheBuffersEnd) {
  reel5 u;
  // A lone step: the zeros after it are delays, each after the first repeating it.
  u.channels[1].program[0] = 0x83;
  u.channels[1].program_counter = 0;
  int ticks = 0;
  while (u.channels[1].running() && ticks < 1000) {
    u.interpret();
    ++ticks;
  }
  EXPECT_FALSE(u.channels[1].running());
  EXPECT_EQ(u.channels[1].position, reel5::kProgramSize - 1);

  // Fifty steps and no delay run to the end of the buffer in one tick.
  reel5 v;
  v.channels[3].program.fill(0x83);
  v.channels[3].program_counter = 0;
  v.interpret();
  EXPECT_EQ(v.channels[3].position, reel5::kProgramSize);
  EXPECT_FALSE(v.channels[3].running());

  // Operands that would lie past the buffer stop the channel too.
  for (uint8_t last : {0x85, 0x86, 0x40}) {
    reel5 w;
    w.channels[0].program[reel5::kProgramSize - 1] = last;
    w.channels[0].program_counter = reel5::kProgramSize - 1;
    w.interpret();
    EXPECT_FALSE(w.channels[0].running()) << int{last};
  }
}

TEST(Reel5, OptoAtAnEightStepBoundaryResetsThePosition) {
  reel5 u;
  auto& c = u.channels[4];
  for (int position : {8, 9}) {
    c.position = static_cast<uint16_t>(position);
    c.revolutions = 3;
    c.opto = 1;
    u.interpret();
    EXPECT_EQ(c.position, position == 8 ? 0 : 9);
    EXPECT_EQ(c.revolutions, position == 8 ? 0 : 3);
  }
}

TEST(Reel5, OptoLatchHoldsUntilAProgramLoadClearsIt) {
  reel5 u;
  u.opto_state = 0xF8 & ~0x20;  // channel 2 at its index
  u.interpret();
  u.opto_state = 0xF8;  // and away again
  u.interpret();
  EXPECT_EQ(payload(send(u, frame({0x7F, 0x10, 0x70}))), (Bytes{0x02, 0x1F, 0x04}));
  load(u, 2, {0x87});
  EXPECT_EQ(u.opto_latch & 0x20, 0);
}

TEST(Reel5, FixedReplies) {
  struct Case {
    const char* name;
    Bytes message;
    Bytes payload;  // empty: no reply
  };
  const Case cases[] = {
      {"reset", {0x7F, 0x12, 0x00}, {0xF1, 0xF0}},
      {"0x10 has no reply", {0x7F, 0x12, 0x10}, {}},
      {"0x50 has no reply", {0x7F, 0x12, 0x50}, {}},
      {"0x60 has no reply", {0x7F, 0x12, 0x61}, {}},
      {"0x20", {0x7F, 0x12, 0x20}, {0xF1, 0xF1}},
      {"0x40", {0x7F, 0x12, 0x42}, {0xF1, 0xF1}},
      {"0xC0", {0x7F, 0x12, 0xC0}, {0x00}},
      {"0xE0", {0x7F, 0x12, 0xE3}, {0x00}},
      {"0xD0", {0x7F, 0x12, 0xD0}, {0x01, 0x00}},
      {"0xF0 0x12", {0x7F, 0x12, 0xF0, 0x12}, {0x03, 0x01, 0x00, 0x03}},
      {"0xF0 0xFA", {0x7F, 0x12, 0xF0, 0xFA}, {0x04, 0x00, 0xE0, 0xD8, 0xE0}},
      {"0xF0 0xFD", {0x7F, 0x12, 0xF0, 0xFD}, {0x02, 0x00, 0x12}},
      {"0xF0 0x18", {0x7F, 0x12, 0xF0, 0x18}, {0x00}},
      {"0xF0 0xFE", {0x7F, 0x12, 0xFF, 0xFE}, {0x00}},
      {"0xF0 other", {0x7F, 0x12, 0xF0, 0x33}, {}},
  };
  for (const Case& k : cases) {
    reel5 u;
    const Bytes reply = send(u, frame(k.message));
    if (k.payload.empty()) {
      EXPECT_TRUE(reply.empty()) << k.name << ": " << hex(reply);
      continue;
    }
    ASSERT_EQ(reply.size(), k.payload.size() + 4) << k.name << ": " << hex(reply);
    EXPECT_EQ(reply[0], 0x7F) << k.name;
    EXPECT_EQ(reply[1], 0x12) << k.name;
    EXPECT_EQ(payload(reply), k.payload) << k.name << ": " << hex(reply);
    EXPECT_TRUE(reply_crc_ok(reply)) << k.name << ": " << hex(reply);
  }
}

TEST(Reel5, ResetStopsEveryChannel) {
  reel5 u;
  load(u, 0, {0x83, 0x40, 0x00, 0x87});
  u.interpret();
  send(u, frame({0x7F, 0x10, 0x00}));
  EXPECT_FALSE(u.channels[0].running());
  EXPECT_EQ(u.channels[0].position, 0);
}

TEST(Reel5, ProgramLoadWithALengthByte) {
  reel5 u;
  // 0x9F: the length byte comes first, the channel after it.
  const Bytes reply = send(u, frame({0x7F, 0x18, 0x9F, 0x04, 0x03, 0x84, 0x87}));
  EXPECT_EQ(payload(reply), Bytes{0x00});
  u.interpret();
  EXPECT_EQ(u.channels[3].position, 2);
  EXPECT_FALSE(u.channels[3].running());
}

TEST(Reel5, ChannelStatus) {
  struct Case {
    const char* name;
    int position;
    int revolutions;
    Bytes payload;
  };
  const Case cases[] = {
      {"low half, no revolutions", 0x10, 0, {0x02, 0xFF, 0x10}},
      {"low half, revolutions", 0x10, 2, {0x03, 0xFF, 0x02, 0x10}},
      {"high half, 0xFF left out", 0x80, 0xFF, {0x02, 0xFF, 0x80}},
      {"high half, 0 included", 0x7F, 0, {0x03, 0xFF, 0x00, 0x7F}},
  };
  for (const Case& k : cases) {
    reel5 u;
    u.channels[1].position = static_cast<uint16_t>(k.position);
    u.channels[1].revolutions = static_cast<uint8_t>(k.revolutions);
    EXPECT_EQ(payload(send(u, frame({0x7F, 0x10, 0xA0, 0x01}))), k.payload) << k.name;
  }
  reel5 u;
  load(u, 0, {0x83, 0x10, 0x87});
  u.interpret();
  EXPECT_EQ(payload(send(u, frame({0x7F, 0x10, 0xA0, 0x00}))), (Bytes{0x02, 0x02, 0x01}));
}

TEST(Reel5, LampsFromThreeBitPlanes) {
  reel5 u;
  // Channel 0 all three lamps, channel 2 the top lamp, channel 4 the bottom one.
  send(u, frame({0x7F, 0x10, 0xB0, 0x28, 0x00, 0x08, 0x00, 0x88}));
  EXPECT_EQ(u.lamps_changed, 1);
  const uint8_t expected[5] = {7, 0, 4, 0, 1};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(u.channels[i].lamps, expected[i]) << "channel " << i;
}

TEST(Reel5, LoopAdjustShortensTheRunningLoop) {
  // Channel 0 waits on a delay before a loop with 100 repeats left.
  auto unit = [] {
    reel5 u;
    u.channels[0].program = {};
    const Bytes p{0x00, 0x83, 0x8E, 0x00, 100, 0x87};
    std::copy(p.begin(), p.end(), u.channels[0].program.begin());
    u.channels[0].program_counter = 1;
    return u;
  };
  struct Case {
    const char* name;
    Bytes values;
    int total;
    int count_left;
  };
  const Case cases[] = {
      {"steps of 2 x 30 while below the count", {0x00, 30}, 60, 40},
      {"then the first smaller further value", {0x00, 30, 0x00, 50, 0x00, 7}, 67, 33},
      {"a step of 0 changes nothing", {0x00, 0x00}, 0, 100},
  };
  for (const Case& k : cases) {
    reel5 u = unit();
    Bytes m{0x7F, 0x10, 0x80, 0x00};
    m.insert(m.end(), k.values.begin(), k.values.end());
    EXPECT_EQ(payload(send(u, frame(m))),
              (Bytes{0x02, static_cast<uint8_t>(k.total >> 8), static_cast<uint8_t>(k.total)}))
        << k.name;
    EXPECT_EQ(u.channels[0].program[4], k.count_left) << k.name;
  }
  reel5 ended = unit();
  ended.channels[0].program[2] = 0x87;
  EXPECT_EQ(payload(send(ended, frame({0x7F, 0x10, 0x80, 0x00, 0x00, 30}))),
            (Bytes{0x02, 0x00, 0x00}));
}

TEST(Reel5, ChannelNumbersPastTheFifthTouchNothing) {
  reel5 u;
  const reel5 before = u;
  EXPECT_EQ(payload(send(u, frame({0x7F, 0x10, 0x90, 0x05, 0x83, 0x87}))), Bytes{0x00});
  EXPECT_TRUE(send(u, frame({0x7F, 0x10, 0xA0, 0xC8})).empty());
  EXPECT_EQ(payload(send(u, frame({0x7F, 0x10, 0x80, 0xFF, 0x00, 0x01}))),
            (Bytes{0x02, 0x00, 0x00}));
  for (int i = 0; i < reel5::kChannels; ++i) {
    EXPECT_EQ(u.channels[i].program, before.channels[i].program);
    EXPECT_FALSE(u.channels[i].running());
  }
}

TEST(Reel5, ShortOrOversizedFramesStayInTheBuffer) {
  reel5 u;
  std::array<uint8_t, 12> buffer{};
  buffer = {0x7F, 0x10, 0x90, 0x00};
  // A length past the buffer is cut to it; a buffer too small for a reply gets none.
  EXPECT_EQ(u.handle_message(buffer.data(), 500, static_cast<int>(buffer.size())), 5);
  EXPECT_EQ(u.handle_message(buffer.data(), 3, 4), 0);
  EXPECT_EQ(u.handle_message(buffer.data(), 2, static_cast<int>(buffer.size())), 0);
}

TEST(Reel5, AReelWalksThroughEveryPhaseBothWays) {
  // The half-step coil patterns by position AND 7, from the unit's documentation.
  constexpr uint8_t kReference[8] = {9, 8, 12, 4, 6, 2, 3, 1};
  // One half step, then delays of 0: each delay repeats the step on the next tick.
  for (uint8_t command : {uint8_t{0x83}, uint8_t{0x81}}) {
    const int direction = command == 0x83 ? 1 : -1;
    Bytes program(18, 0x00);
    program[0] = command;
    program[17] = 0x87;
    reel5 u;
    load(u, 1, program);
    const reel5::Channel& c = u.channels[1];
    for (int tick = 1; tick <= 16; ++tick) {
      u.interpret();
      const int position = (256 + direction * tick) % 256;
      ASSERT_EQ(c.position, position) << "tick " << tick;
      EXPECT_EQ(c.phase, kReference[position & 7]) << "position " << position;
      EXPECT_EQ(c.step_pending, 1) << "position " << position;
    }
  }
  // The phase command sets a pattern by its operand's low three bits.
  for (int n = 0; n < 16; ++n) {
    reel5 u;
    load(u, 0, {0x85, static_cast<uint8_t>(n), 0x87});
    u.interpret();
    EXPECT_EQ(u.channels[0].phase, kReference[n & 7]) << "operand " << n;
  }
}
