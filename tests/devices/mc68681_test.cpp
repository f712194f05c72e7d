// ctest-labels: devices framework
#include "devices/mc68681.h"

#include <gtest/gtest.h>

#include "device_record_check.h"
#include "test_support.h"

namespace {

TEST(Mc68681, ModeRegisterPointer) {
  mc68681 d;
  d.write_register(0, 0x13);
  d.write_register(0, 0x07);
  d.write_register(0, 0x17);
  EXPECT_EQ(d.MR1A, 0x13);
  EXPECT_EQ(d.MR2A, 0x17);
  d.write_register(2, 0x10);  // command 1: back to MR1
  EXPECT_EQ(d.read_register(0), 0x13);
  EXPECT_EQ(d.read_register(0), 0x17);
  d.write_register(8, 0x21);
  d.write_register(8, 0x22);
  EXPECT_EQ(d.MR1B, 0x21);
  EXPECT_EQ(d.MR2B, 0x22);
}

TEST(Mc68681, CounterReadyAfterItsPreset) {
  struct Case {
    uint8_t acr;
    int cycles;  // to counter ready from a preset of 2
  } cases[] = {{0x30, 32}, {0x70, 32}, {0x60, 2}};
  for (const Case& c : cases) {
    mc68681 d;
    d.write_register(4, c.acr);
    d.write_register(6, 0x00);
    d.write_register(7, 0x02);
    d.read_register(14);
    d.clock(c.cycles - 1);
    EXPECT_FALSE(d.ISR & mc68681::kCounterReady) << "ACR " << int(c.acr);
    d.clock(1);
    EXPECT_TRUE(d.ISR & mc68681::kCounterReady) << "ACR " << int(c.acr);
    EXPECT_EQ(d.counter, 2) << "reloaded";
    d.read_register(15);
    EXPECT_FALSE(d.ISR & mc68681::kCounterReady);
  }
  mc68681 idle;
  idle.write_register(4, 0x20);
  idle.read_register(14);
  idle.clock(1000);
  EXPECT_EQ(idle.counter, 0) << "other clock sources leave the counter alone";
}

TEST(Mc68681, CounterReadsHighThenLow) {
  mc68681 d;
  d.write_register(4, 0x60);
  d.write_register(6, 0x12);
  d.write_register(7, 0x34);
  d.read_register(14);
  d.clock(4);
  EXPECT_EQ(d.read_register(6), 0x12);
  EXPECT_EQ(d.read_register(7), 0x30);
}

TEST(Mc68681, LoopbackTransmitReceivesAtOnce) {
  mc68681 d;
  d.write_register(8, 0x00);
  d.write_register(8, 0x80);
  d.write_register(11, 0x5A);
  EXPECT_EQ(d.RBB, 0x5A);
  EXPECT_TRUE(d.ISR & mc68681::kRxRdyB);
  EXPECT_EQ(d.SRB & 0x03, 0x03);
  d.SRA = 0x03;
  EXPECT_EQ(d.read_register(11), 0x5A);
  EXPECT_EQ(d.SRB & 0x03, 0);
  EXPECT_FALSE(d.ISR & mc68681::kRxRdyB);
  EXPECT_EQ(d.SRA, 0x03) << "channel A untouched";
}

TEST(Mc68681, TransmitterTimingAndIdleEvent) {
  struct Case {
    const char* name;
    int reg_cr, reg_tb;
    uint8_t mc68681::*SR;
    uint8_t mc68681::*idle;
    uint8_t tx_rdy;
  } cases[] = {
      {"A", 2, 3, &mc68681::SRA, &mc68681::tx_idle_a, mc68681::kTxRdyA},
      {"B", 10, 11, &mc68681::SRB, &mc68681::tx_idle_b, mc68681::kTxRdyB},
  };
  for (const Case& c : cases) {
    mc68681 d;
    d.write_register(c.reg_cr, 0x04);
    EXPECT_EQ(d.*c.SR & 0x0C, 0x0C) << c.name;
    d.write_register(c.reg_tb, 0x41);
    EXPECT_EQ(d.*c.SR & 0x0C, 0) << c.name;
    EXPECT_FALSE(d.ISR & c.tx_rdy) << c.name;
    d.clock(1);
    EXPECT_TRUE(d.*c.SR & 0x04) << c.name << ": byte taken on the next clock call";
    EXPECT_TRUE(d.ISR & c.tx_rdy) << c.name;
    for (int i = 0; i < 99; ++i) d.clock(1);
    EXPECT_EQ(d.*c.idle, 0) << c.name;
    d.clock(1);
    EXPECT_EQ(d.*c.idle, 1) << c.name;
    EXPECT_TRUE(d.*c.SR & 0x08) << c.name << ": TxEMT";
  }
}

TEST(Mc68681, AutoDisableAfterTheLastByte) {
  mc68681 d;
  d.write_register(0, 0x00);
  d.write_register(0, 0x20);
  d.write_register(2, 0x04);
  d.write_register(3, 0x41);
  for (int i = 0; i < 101; ++i) d.clock(1);
  EXPECT_EQ(d.tx_idle_a, 1);
  EXPECT_EQ(d.tx_enabled_a, 0);
  EXPECT_FALSE(d.ISR & mc68681::kTxRdyA);
  EXPECT_FALSE(d.SRA & 0x04);
}

TEST(Mc68681, ReceivedByteRaisesTheInterrupt) {
  mc68681 d;
  d.write_register(5, mc68681::kRxRdyB);
  EXPECT_FALSE(d.interrupt_request());
  d.set_input_port(0x99);
  EXPECT_TRUE(d.interrupt_request());
  EXPECT_EQ(d.SRB, 0) << "status register untouched";
  EXPECT_EQ(d.read_register(11), 0x99);
  EXPECT_FALSE(d.interrupt_request());
}

TEST(Mc68681, OutputPortSetAndReset) {
  mc68681 d;
  d.write_register(14, 0x05);
  EXPECT_EQ(d.output_changed, 0x05);
  d.write_register(15, 0x01);
  EXPECT_EQ(d.OPR, 0x04);
  EXPECT_EQ(d.output_pins, 0xFB);
  EXPECT_EQ(d.output_changed, 0x01);
  d.write_register(5, 0x00);
  EXPECT_EQ(d.output_changed, 0) << "any other write clears the change mask";
}

TEST(Mc68681, ResetKeepsCommandAndTimerRegisters) {
  mc68681 d;
  d.write_register(2, 0x05);
  d.write_register(4, 0x60);
  d.write_register(6, 0x12);
  d.write_register(12, 0x40);
  d.write_register(14, 0xFF);
  d.reset();
  EXPECT_EQ(d.CRA, 0x05);
  EXPECT_EQ(d.ACR, 0x60);
  EXPECT_EQ(d.CTUR, 0x12);
  EXPECT_EQ(d.tx_enabled_a, 1);
  EXPECT_EQ(d.IVR, 0x0F);
  EXPECT_EQ(d.OPR, 0);
  EXPECT_EQ(d.IP, 0x20);
  EXPECT_EQ(d.read_register(13), 0x20);
}

TEST(Mc68681, SnapshotRecord) {
  mc68681 d;
  d.write_register(0, 0x13);
  d.write_register(4, 0x70);
  d.write_register(6, 0x01);
  d.read_register(14);
  d.write_register(10, 0x04);
  d.write_register(11, 0x66);
  d.clock(7);
  d.write_register(14, 0x81);
  expect_record_round_trip(d, 55);

  SnapshotWriter out;
  d.save_state(out);
  EXPECT_EQ(out.data()[16], 7) << "prescale count after the sixteen registers";
  EXPECT_EQ(out.data()[49], d.tx_timer_b);
  for (int i = 50; i < 55; ++i) EXPECT_EQ(out.data()[i], d.tx_timer_a) << i;
}

TEST(Mc68681, LoadedPrescaleCountOutOfRange) {
  mc68681 d;
  d.prescale_count = 0x7FFFFFFF;
  SnapshotWriter out;
  d.save_state(out);
  testing_support::RecordingLog log;
  mc68681 loaded;
  loaded.log.log = &log;
  SnapshotReader in(out.data());
  loaded.load_state(in);
  EXPECT_EQ(loaded.prescale_count, 0);
  EXPECT_EQ(log.lines.size(), 1u);
  loaded.write_register(4, 0x70);
  loaded.clock(100);
}

}  // namespace
