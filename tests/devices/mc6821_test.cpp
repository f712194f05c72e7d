// ctest-labels: mpu4-dev framework
#include "devices/mc6821.h"

#include <gtest/gtest.h>

#include "platform/snapshot.h"

namespace {

TEST(Mc6821, ControlBitTwoSelectsDataOrDirection) {
  mc6821 p;
  p.write(0, 0xF0);  // CRA bit 2 clear: the direction register
  EXPECT_EQ(p.ddra, 0xF0);
  EXPECT_EQ(p.a_written, 0);
  p.cra = 0x80;
  EXPECT_EQ(p.read(0), 0xF0);  // direction register, flags untouched
  EXPECT_EQ(p.cra, 0x80);
  p.write(1, 0x04);
  EXPECT_EQ(p.cra, 0x84);  // the flags survive a control write
  p.write(0, 0x5A);
  EXPECT_EQ(p.a_written, 1);
  EXPECT_EQ(p.changed_a, 0x5A);
  EXPECT_EQ(p.ora, 0x5A);
}

TEST(Mc6821, PortReads) {
  mc6821 p;
  p.write(0, 0xF0);
  p.write(1, 0x04);
  p.write(0, 0xAA);
  p.input_a = 0x05;
  p.cra |= 0xC0;
  EXPECT_EQ(p.read(0), 0xA5);  // output bits ORed with every input pin
  EXPECT_EQ(p.cra & 0xC0, 0);  // data read clears both flags

  p.write(2, 0x0F);
  p.write(3, 0x04);
  p.write(2, 0xFF);
  p.input_b = 0x3C;
  EXPECT_EQ(p.read(2), 0x3F);  // input pins masked to the input bits
  EXPECT_EQ(p.read(3), 0x04);
}

// Only a loaded state record can hold IRQ2 set (no C2 input edge is modelled), so the flags
// come from one: a data read clears both, a direction read and the control reads keep them.
TEST(Mc6821, DataReadsClearBothFlagsOfALoadedRecord) {
  struct Case {
    const char* name;
    int reg;
    uint8_t cr;  // both sides' control register in the record
    uint8_t cra_after, crb_after;
  } cases[] = {
      {"port A data", 0, 0xC4, 0x04, 0xC4},       {"port B data", 2, 0xC4, 0xC4, 0x04},
      {"IRQ2 only, port B", 2, 0x5C, 0x5C, 0x1C}, {"IRQ2 only, port A", 0, 0x5C, 0x1C, 0x5C},
      {"port A direction", 0, 0xC0, 0xC0, 0xC0},  {"port B direction", 2, 0xC0, 0xC0, 0xC0},
      {"control A", 1, 0xC4, 0xC4, 0xC4},         {"control B", 3, 0xC4, 0xC4, 0xC4},
  };
  for (const auto& c : cases) {
    uint8_t record[mc6821::kStateSize] = {c.cr, c.cr, 0x0F, 0x0F, 0x0A, 0x0B};
    SnapshotReader in(record, sizeof record);
    mc6821 p;
    p.load_state(in);
    p.read(c.reg);
    EXPECT_EQ(p.cra, c.cra_after) << c.name;
    EXPECT_EQ(p.crb, c.crb_after) << c.name;
  }
}

TEST(Mc6821, ManualOutputC2Events) {
  struct Case {
    const char* name;
    uint8_t first, second;
    uint8_t set, changed, level;
  } cases[] = {
      {"low to high", 0x30, 0x38, 1, 1, 1},
      {"kept at the same level", 0x38, 0x38, 1, 0, 1},
      {"input mode touches nothing", 0x38, 0x08, 0, 0, 1},
      {"high to low", 0x38, 0x30, 1, 1, 0},
      // Bits 5-4 = 10: the chip drives C2 itself (handshake 100, strobe 101), not from bit 3.
      {"handshake output leaves the line high", 0x38, 0x20, 0, 0, 1},
      {"strobe output leaves the line low", 0x30, 0x28, 0, 0, 0},
  };
  for (const auto& c : cases) {
    mc6821 p;
    p.write(1, c.first);
    p.write(1, c.second);
    EXPECT_EQ(p.ca2_set, c.set) << c.name;
    EXPECT_EQ(p.ca2_changed, c.changed) << c.name;
    EXPECT_EQ(p.ca2_level, c.level) << c.name;
    mc6821 q;
    q.write(3, c.first);
    q.write(3, c.second);
    EXPECT_EQ(q.cb2_set, c.set) << c.name << " (B)";
    EXPECT_EQ(q.cb2_changed, c.changed) << c.name << " (B)";
    EXPECT_EQ(q.cb2_level, c.level) << c.name << " (B)";
  }
}

TEST(Mc6821, EachWriteClearsThePreviousEvents) {
  mc6821 p;
  p.write(3, 0x2C);  // CRB: data register, C2 strobe mode 101
  p.write(2, 0x81);
  EXPECT_EQ(p.b_written, 1);
  EXPECT_EQ(p.b_write_strobe, 1);
  EXPECT_EQ(p.changed_b, 0x81);
  p.write(1, 0x00);
  EXPECT_EQ(p.b_written, 0);
  EXPECT_EQ(p.b_write_strobe, 0);
  EXPECT_EQ(p.changed_b, 0);

  p.write(1, 0x2C);  // CRA: data register, strobe mode
  p.read(0);
  EXPECT_EQ(p.a_read_strobe, 1);
  p.write(0, 0x00);  // writes leave the read strobe alone
  EXPECT_EQ(p.a_read_strobe, 1);
  p.read(1);
  EXPECT_EQ(p.a_read_strobe, 0);
}

TEST(Mc6821, C1EdgesSetTheFlag) {
  struct Case {
    const char* name;
    uint8_t cr;
    int levels[3];
    bool flag;
  } cases[] = {
      {"rising selected, rise", 0x02, {0, 1, 1}, true},
      {"rising selected, repeated level", 0x02, {0, 0, 0}, false},
      {"falling selected, rise only", 0x00, {1, 1, 1}, false},
      {"falling selected, fall", 0x00, {1, 0, 0}, true},
  };
  for (const auto& c : cases) {
    mc6821 p;
    p.write(1, c.cr);
    p.write(3, c.cr);
    for (int l : c.levels) {
      p.set_ca1(l);
      p.set_cb1(l);
    }
    EXPECT_EQ((p.cra & 0x80) != 0, c.flag) << c.name;
    EXPECT_EQ((p.crb & 0x80) != 0, c.flag) << c.name;
  }
}

TEST(Mc6821, InterruptRequest) {
  struct Case {
    uint8_t cr;
    bool irq;
  } cases[] = {{0x81, true}, {0x80, false}, {0x01, false},
               {0x48, true}, {0x68, false}, {0x40, false}};
  for (const auto& c : cases) EXPECT_EQ(mc6821::side_irq(c.cr), c.irq) << int(c.cr);
  mc6821 p;
  p.write(1, 0x01);
  p.set_ca1(1);
  p.set_ca1(0);  // falling edge with enable
  EXPECT_TRUE(p.irq_a());
  p.write(1, 0x05);
  p.read(0);
  EXPECT_FALSE(p.irq_a());
}

}  // namespace
