// ctest-labels: z80 boards
#include <gtest/gtest.h>

#include "devices/z80ctc.h"
#include "devices/z80pio.h"

namespace {

TEST(Z80Ctc, TimeConstantFollowsItsControlWord) {
  z80ctc ctc;
  // 0x47 has bit 0 set, so it is a control word; 0x02 is the reset bit and 0x04 announces a time
  // constant. Both clear once the constant has come: 0x47 & ~0x06 = 0x41.
  ctc.write(1, 0x47);  // counter mode, time constant follows
  // A constant of 0 stands for 256, the longest count a channel can make.
  ctc.write(1, 0x00);
  EXPECT_EQ(ctc.time_constant[1], 256);
  EXPECT_EQ(ctc.down_counter[1], 256);
  EXPECT_EQ(ctc.control_word[1], 0x41) << "the time-constant and reset bits clear";
  EXPECT_EQ(ctc.read(1), 0x00) << "256 read as a byte";

  ctc.write(1, 0x10);  // no time constant expected any more: an even byte is a vector word
  EXPECT_EQ(ctc.time_constant[1], 256);

  ctc.write(3, 0x45);
  ctc.write(3, 0x7F);
  EXPECT_EQ(ctc.read(3), 0x7F);

  // Without bit 6 (0x40) the channel is a timer: down_counter still takes the constant, but a read
  // does not show it.
  ctc.write(2, 0x07);  // timer mode
  ctc.write(2, 0x10);
  EXPECT_EQ(ctc.down_counter[2], 0x10);
  EXPECT_EQ(ctc.read(2), 0) << "timer mode reads 0";
}

TEST(Z80Ctc, OnlyChannelZeroTakesTheVector) {
  z80ctc ctc;
  ctc.write(0, 0x27);
  ctc.write(0, 0x01);  // the time constant, not a vector
  // The low three bits of a vector word are dropped: 0x26 & 0xF8 = 0x20.
  ctc.write(0, 0x26);
  EXPECT_EQ(ctc.vector, 0x20);
  ctc.write(2, 0x48);
  EXPECT_EQ(ctc.vector, 0x20);
  EXPECT_EQ(ctc.control_word[2], 0) << "a vector word is not a control word";
  // 6 % 4 = 2. The word stays 0x47, reset and time-constant bits included, because no constant has
  // followed yet.
  ctc.write(6, 0x47);  // channel number taken modulo 4
  EXPECT_EQ(ctc.control_word[2], 0x47);
}

TEST(Z80Pio, ControlWordSequences) {
  struct Case {
    const char* name;
    std::vector<uint8_t> control;
    int32_t mode, int_control, mask, direction, vector;
  };
  // The top two bits of a byte ending in 0xF choose the mode, so 0xCF is mode 3 and 0x4F mode 1. A
  // byte that an earlier word announced is taken as such even when it looks like something else:
  // 0xFE after 0x97 is the mask, not a vector.
  const Case cases[] = {
      {"bit control takes a direction word", {0xCF, 0x0F}, 3, 0, 0xFF, 0x0F, 0},
      {"a mask follows an interrupt word with bit 4", {0x97, 0xFE, 0x4F}, 1, 0x80, 0xFE, 0x01, 0},
      {"an even byte is the vector", {0x10}, 1, 0, 0xFF, 0x01, 0x10},
      {"interrupt enable word sets and clears bit 7", {0x87, 0x03}, 1, 0x00, 0, 0x01, 0},
      {"an odd byte of no form is ignored", {0x4F, 0x05}, 1, 0, 0xFF, 0x01, 0},
      {"output mode", {0x0F}, 0, 0, 0xFF, 0x01, 0},
  };
  for (const auto& c : cases) {
    z80pio pio;
    pio.reset();
    for (uint8_t b : c.control) pio.write_control(1, b);
    const auto& s = pio.port[1];
    EXPECT_EQ(s.mode, c.mode) << c.name;
    EXPECT_EQ(s.int_control, c.int_control) << c.name;
    EXPECT_EQ(s.mask, c.mask) << c.name;
    EXPECT_EQ(s.direction, c.direction) << c.name;
    EXPECT_EQ(s.vector, c.vector) << c.name;
    EXPECT_EQ(pio.port[0].mode, z80pio::kInput) << c.name << ": port A untouched";
  }
}

TEST(Z80Pio, DataReadsFollowTheMode) {
  z80pio pio;
  pio.reset();
  pio.port[0].input_latch = 0x5A;  // nothing feeds the inputs on the board; set for the test
  pio.write_data(0, 0xC3);
  EXPECT_EQ(pio.read_data(0), 0x5A) << "input mode";
  pio.write_control(0, 0x0F);
  EXPECT_EQ(pio.read_data(0), 0xC3) << "output mode";
  pio.write_control(0, 0x8F);
  EXPECT_EQ(pio.read_data(0), 0x5A) << "bidirectional";
  pio.write_control(0, 0xCF);
  EXPECT_EQ(pio.read_data(0), 0) << "waiting for the direction word";
  // The byte that chose output mode above is now the direction word, since 0xCF came just before.
  // Set bits are inputs: 0x0A from the input latch and 0xC0 from the output latch make 0xCA.
  pio.write_control(0, 0x0F);
  EXPECT_EQ(pio.read_data(0), (0x5A & 0x0F) | (0xC3 & 0xF0)) << "bit control";
  EXPECT_EQ(pio.read_control(0), 0);
}

TEST(Z80Pio, ResetKeepsVectorAndInputLatch) {
  z80pio pio;
  EXPECT_EQ(pio.port[0].mode, z80pio::kOutput) << "zero-filled before the first reset";
  pio.write_control(7, 0x20);  // any non-zero port is B
  pio.port[1].input_latch = 0x11;
  pio.write_data(1, 0x99);
  pio.reset();
  EXPECT_EQ(pio.port[1].vector, 0x20);
  EXPECT_EQ(pio.port[1].input_latch, 0x11);
  EXPECT_EQ(pio.port[1].output_latch, 0);
  EXPECT_EQ(pio.port[1].mode, z80pio::kInput);
}

TEST(Z80Pio, BitControlInterruptCondition) {
  z80pio pio;
  pio.reset();
  pio.port[0].input_latch = 0x03;
  pio.write_control(0, 0xCF);
  pio.write_control(0, 0x0F);  // bits 0-3 inputs
  pio.write_control(0, 0xB7);  // enabled, OR, active high, mask follows
  // A zero bit in the mask means monitored. Both watched bits are high in 0x03, though under OR
  // one would be enough.
  pio.write_control(0, 0xFC);  // monitor bits 0 and 1
  EXPECT_EQ(pio.port[0].int_state, 1);
  pio.write_control(0, 0x03);  // disable
  EXPECT_EQ(pio.port[0].int_state, 0);
  pio.write_control(0, 0xF7);  // enabled, AND, active high, mask follows
  pio.write_control(0, 0xF8);  // bits 0-2: bit 2 is low
  EXPECT_EQ(pio.port[0].int_state, 0);
}

}  // namespace
