// ctest-labels: mpu4-dev framework
// The MPU4 data port peer and the DUART hopper port.
#include <gtest/gtest.h>

#include <vector>

#include "devices/rs232.h"
#include "devices/scn68681.h"

namespace {

// Start bit, eight data bits (least significant first), ninth bit, two stop bits.
std::vector<int> frame(uint8_t byte, int stop1 = 1, int stop2 = 1) {
  std::vector<int> bits{0};
  for (int i = 0; i < 8; ++i) bits.push_back((byte >> i) & 1);
  bits.push_back(1);
  bits.push_back(stop1);
  bits.push_back(stop2);
  return bits;
}

// The reply bits as the program sees them: the line after each timer interrupt.
std::vector<int> reply(rs232& p, int interrupts) {
  p.tick();
  std::vector<int> line{p.line};
  for (int i = 0; i < interrupts; ++i) {
    p.transmit_bit();
    line.push_back(p.line);
  }
  return line;
}

TEST(Rs232, FrameAndReply) {
  rs232 p;
  p.reset();
  p.receive_bit(1);  // idle line
  for (int b : frame(0xC3)) p.receive_bit(b);
  EXPECT_EQ(p.receive_shift, 0xC3);
  EXPECT_EQ(p.receive_state, 0);
  // Start bit held one interrupt, then 0x06 from bit 0, then idle.
  EXPECT_EQ(reply(p, 12), (std::vector<int>{0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1, 1, 1}));
  p.tick();
  EXPECT_EQ(p.line, 1);  // stays idle until the next complete frame
}

TEST(Rs232, BadFirstStopBitDropsTheFrame) {
  rs232 p;
  p.reset();
  for (int b : frame(0x55, 0)) p.receive_bit(b);
  p.tick();
  EXPECT_EQ(p.line, 1);
  EXPECT_EQ(p.transmit_count, 255);
  EXPECT_EQ(p.reply_timer, 0);
}

// Pulse levels of generator A after each tick.
std::vector<int> pulses(scn68681& d, int ticks) {
  std::vector<int> out;
  for (int t = 0; t < ticks; ++t) {
    d.tick();
    out.push_back(d.pulse_a);
  }
  return out;
}

TEST(Scn68681, MotorOnGivesFiveHighFifteenLow) {
  scn68681 d;
  d.set_motor(0x10);
  std::vector<int> p = pulses(d, 10 + 20 + 19);
  std::vector<int> want(49, 0);
  for (int t = 9; t < 14; ++t) want[t] = 1;
  for (int t = 29; t < 34; ++t) want[t] = 1;
  EXPECT_EQ(p, want);
  d.set_motor(0x10);  // already running: no restart
  EXPECT_EQ(d.motor_a, 1);
  d.set_motor(0x00);
  EXPECT_EQ(d.timer_a, 0);
  EXPECT_EQ(d.pulse_a, 0);
}

TEST(Scn68681, InputPortAndInversion) {
  scn68681 d;
  EXPECT_EQ(d.read(13), 0);
  d.write(14, 0x08);  // output bit 3 inverts A
  EXPECT_EQ(d.invert_a, 1);
  EXPECT_EQ(d.read(13), 0x10);
  d.write(15, 0x08);
  EXPECT_EQ(d.read(13), 0);
  d.set_lines(0, 0, 0, 1);  // invert lines low: both inverted; B runs
  EXPECT_EQ(d.read(13), 0x30);
  for (int t = 0; t < 10; ++t) d.tick();
  EXPECT_EQ(d.pulse_b, 1);
  EXPECT_EQ(d.read(13), 0x10);
  EXPECT_EQ(d.read(12), 0);
  d.write(13, 0x77);
  EXPECT_EQ(d.register13, 0x77);
}

}  // namespace
