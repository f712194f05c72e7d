// ctest-labels: devices framework
#include "devices/ppi8255.h"

#include <gtest/gtest.h>

namespace {

// Checks the port chip through register reads and writes: 0 to 2 are the ports and 3 is the
// control register. A direction mask of 0xFF marks an input port, which reads its outside value,
// while an output reads back its latch. Each write also refreshes the change masks and written
// flags, so they describe the latest write only.
TEST(Ppi8255, AllPortsAreInputsAfterReset) {
  PPI8255 p;
  p.input = {0x12, 0x34, 0x56};
  EXPECT_EQ(p.read(0), 0x12);
  EXPECT_EQ(p.read(1), 0x34);
  EXPECT_EQ(p.read(2), 0x56);
  EXPECT_EQ(p.read(3), 0xFF);
  EXPECT_EQ(p.read(7), 0xFF);
}

// The two halves of port C have separate directions: 0x88 makes only the upper half an input, so
// 0xAB reads as 0xA0, and 0x81 only the lower, giving 0x0B.
TEST(Ppi8255, ModeSetDirections) {
  struct Case {
    uint8_t control;
    uint8_t dir_a, dir_b, dir_c;
    uint8_t read_c;  // with input C 0xAB and latch C 0x00 after the mode set
  } cases[] = {
      {0x80, 0x00, 0x00, 0x00, 0x00}, {0x9B, 0xFF, 0xFF, 0xFF, 0xAB},
      {0x88, 0x00, 0x00, 0xF0, 0xA0}, {0x81, 0x00, 0x00, 0x0F, 0x0B},
      {0x90, 0xFF, 0x00, 0x00, 0x00}, {0x82, 0x00, 0xFF, 0x00, 0x00},
  };
  for (const Case& c : cases) {
    PPI8255 p;
    p.input[2] = 0xAB;
    p.write(3, c.control);
    EXPECT_EQ(p.direction[0], c.dir_a) << std::hex << int(c.control);
    EXPECT_EQ(p.direction[1], c.dir_b) << std::hex << int(c.control);
    EXPECT_EQ(p.direction[2], c.dir_c) << std::hex << int(c.control);
    EXPECT_EQ(p.read(2), c.read_c) << std::hex << int(c.control);
  }
}

TEST(Ppi8255, PortWriteUpdatesPinsAndOneShotFlags) {
  PPI8255 p;
  p.write(3, 0x80);
  p.write(0, 0x5A);
  EXPECT_EQ(p.pins[0], 0x5A);
  EXPECT_EQ(p.changed[0], 0x5A);
  EXPECT_EQ(p.written[0], 1);
  EXPECT_EQ(p.written[1], 0);
  p.write(0, 0x50);
  // The mask is old XOR new: 0x5A ^ 0x50 = 0x0A.
  EXPECT_EQ(p.changed[0], 0x0A);
  p.write(1, 0x01);
  EXPECT_EQ(p.changed[0], 0) << "cleared by the next write";
  EXPECT_EQ(p.written[0], 0);
  EXPECT_EQ(p.read(0), 0x50) << "an output reads its latch";
}

TEST(Ppi8255, ModeSetClearsTheLatches) {
  PPI8255 p;
  p.write(3, 0x80);
  p.write(0, 0xF0);
  p.write(2, 0x3C);
  p.write(3, 0x80);
  EXPECT_EQ(p.latch[0], 0);
  EXPECT_EQ(p.pins[0], 0);
  EXPECT_EQ(p.changed[0], 0xF0);
  EXPECT_EQ(p.changed[2], 0x3C);
  p.write(3, 0x90);  // port A back to input: its pins read high
  EXPECT_EQ(p.pins[0], 0xFF);
}

// With bit 7 clear, a control byte changes one bit of port C: bits 3-1 choose it and bit 0 is its
// new value. So 0x05 sets bit 2 and 0x0E clears bit 7.
TEST(Ppi8255, PortCBitSetReset) {
  PPI8255 p;
  p.write(3, 0x80);
  p.write(3, 0x0F);
  EXPECT_EQ(p.latch[2], 0x80);
  EXPECT_EQ(p.changed[2], 0x80);
  p.write(3, 0x05);
  EXPECT_EQ(p.latch[2], 0x84);
  p.write(3, 0x0E);
  EXPECT_EQ(p.latch[2], 0x04);
  EXPECT_EQ(p.changed[2], 0x80);
}

TEST(Ppi8255, StrobedModesOnlyRecordTheMode) {
  PPI8255 p;
  p.write(3, 0x80);
  p.write(0, 0x77);
  p.write(3, 0xA0);
  EXPECT_EQ(p.group_a_mode, 1);
  EXPECT_EQ(p.direction[0], 0x00);
  EXPECT_EQ(p.latch[0], 0x77);
  p.write(3, 0x84);
  EXPECT_EQ(p.group_b_mode, 1);
  EXPECT_EQ(p.latch[0], 0x77);
}

}  // namespace
