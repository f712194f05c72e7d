// ctest-labels: devices framework
#include "devices/mc68681.h"

#include <gtest/gtest.h>

#include <string>

#include "device_record_check.h"
#include "test_support.h"

namespace {

// Drives the DUART model through its register numbers and clock(), then checks registers,
// interrupt bits and event fields. Channel A sits at registers 0 to 3 and channel B at 8 to 11,
// with both mode registers of a channel behind one address and a pointer. Some reads act on the
// chip: 14 is the start-counter command, 15 clears counter ready, and 11 takes the received byte.
// The tests therefore set mode and preset before starting the counter, and read such registers
// only where the effect is wanted.
TEST(Mc68681, ModeRegisterPointer) {
  mc68681 d;
  d.write_register(0, 0x13);
  d.write_register(0, 0x07);
  // The pointer moves from MR1 to MR2 after one access and then stays there, so this third write
  // replaces the 0x07 in MR2A and leaves MR1A alone.
  d.write_register(0, 0x17);
  EXPECT_EQ(d.MR1A, 0x13);
  EXPECT_EQ(d.MR2A, 0x17);
  d.write_register(2, 0x10);  // command 1: back to MR1
  EXPECT_EQ(d.read_register(0), 0x13);
  EXPECT_EQ(d.read_register(0), 0x17);
  // Channel B has its own pointer, still at MR1 after all the accesses to channel A.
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
    // Stopping one cycle short pins the exact moment: a preset of 2 takes 2 * 16 = 32 cycles with
    // the divider and 2 without it.
    d.clock(c.cycles - 1);
    EXPECT_FALSE(d.ISR & mc68681::kCounterReady) << "ACR " << int(c.acr);
    d.clock(1);
    EXPECT_TRUE(d.ISR & mc68681::kCounterReady) << "ACR " << int(c.acr);
    EXPECT_EQ(d.counter, 2) << "reloaded";
    d.read_register(15);
    EXPECT_FALSE(d.ISR & mc68681::kCounterReady);
  }
  // With a mode that does not count, a counter at 0 must neither wrap nor move however long it is
  // clocked.
  mc68681 idle;
  idle.write_register(4, 0x20);
  idle.read_register(14);
  idle.clock(1000);
  EXPECT_EQ(idle.counter, 0) << "other clock sources leave the counter alone";
}

// Every setting of ACR bits 4-6: the counter runs when bits 4 and 5 or bits 5 and 6 are both
// set, divided by 16 when bit 4 is set; any other setting leaves it. Bit 7 and the low bits
// play no part.
TEST(Mc68681, CounterModeSelectForEveryAcrSetting) {
  struct Case {
    uint8_t mode;  // ACR bits 4-6
    int divide;    // 0: the counter does not run
  } cases[] = {{0x00, 0}, {0x10, 0}, {0x20, 0}, {0x30, 16},
               {0x40, 0}, {0x50, 0}, {0x60, 1}, {0x70, 16}};
  for (const Case& c : cases) {
    for (uint8_t noise : {0x00, 0x8F}) {
      const uint8_t acr = static_cast<uint8_t>(c.mode | noise);
      SCOPED_TRACE("ACR " + std::to_string(acr));
      mc68681 d;
      d.write_register(4, acr);
      d.write_register(6, 0x01);
      d.write_register(7, 0x00);
      d.read_register(14);
      d.clock(160);
      // From a preset of 0x100 (256), 160 cycles leave 96 undivided or 256 - 10 = 246 divided by
      // 16. Neither reaches zero, so counter ready has to stay clear in every case.
      EXPECT_EQ(d.counter, c.divide ? 0x100 - 160 / c.divide : 0x100);
      EXPECT_FALSE(d.ISR & mc68681::kCounterReady);
    }
  }
}

TEST(Mc68681, CounterReadsHighThenLow) {
  mc68681 d;
  d.write_register(4, 0x60);
  d.write_register(6, 0x12);
  d.write_register(7, 0x34);
  d.read_register(14);
  d.clock(4);
  // Reads of registers 6 and 7 give the live counter, 0x1234 - 4 = 0x1230, and not the preset
  // written to the same addresses.
  EXPECT_EQ(d.read_register(6), 0x12);
  EXPECT_EQ(d.read_register(7), 0x30);
}

TEST(Mc68681, LoopbackTransmitReceivesAtOnce) {
  mc68681 d;
  // The first write only moves the pointer past MR1B; the second puts 0x80 in MR2B, which selects
  // loopback. No command enables the transmitter or receiver, and the byte still arrives.
  d.write_register(8, 0x00);
  d.write_register(8, 0x80);
  d.write_register(11, 0x5A);
  EXPECT_EQ(d.RBB, 0x5A);
  EXPECT_TRUE(d.ISR & mc68681::kRxRdyB);
  EXPECT_EQ(d.SRB & 0x03, 0x03);
  // Sets the same two status bits on channel A, so that a read of channel B's buffer clearing the
  // wrong channel would show.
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
    // Member pointers let the same steps run on either channel's fields.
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
    // One call has already taken the byte, so these 99 bring the total to 100 and the idle event
    // is due on call 101. Ready returns at the pickup, but empty only at the end.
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
  // The second write to register 0 reaches MR2A, where bit 5 asks for the transmitter to be
  // disabled once it has run empty.
  d.write_register(0, 0x20);
  d.write_register(2, 0x04);
  d.write_register(3, 0x41);
  for (int i = 0; i < 101; ++i) d.clock(1);
  EXPECT_EQ(d.tx_idle_a, 1);
  EXPECT_EQ(d.tx_enabled_a, 0);
  EXPECT_FALSE(d.ISR & mc68681::kTxRdyA);
  EXPECT_FALSE(d.SRA & 0x04);
}

// The command field of CRA and CRB on a channel with everything enabled and every status bit
// set: each command changes its own channel only.
TEST(Mc68681, ChannelCommands) {
  struct Channel {
    const char* name;
    int cr, mr;
    uint8_t mc68681::*sr;
    uint8_t mc68681::*other_sr;
    uint8_t mc68681::*rx_enabled;
    uint8_t mc68681::*tx_enabled;
    uint8_t mc68681::*mr_pointer;
    uint8_t tx_rdy, brk;
  } channels[] = {
      {"A", 2, 0, &mc68681::SRA, &mc68681::SRB, &mc68681::rx_enabled_a, &mc68681::tx_enabled_a,
       &mc68681::mr_pointer_a, mc68681::kTxRdyA, mc68681::kBreakA},
      {"B", 10, 8, &mc68681::SRB, &mc68681::SRA, &mc68681::rx_enabled_b, &mc68681::tx_enabled_b,
       &mc68681::mr_pointer_b, mc68681::kTxRdyB, mc68681::kBreakB},
  };
  for (const Channel& ch : channels) {
    for (int command = 0; command < 8; ++command) {
      SCOPED_TRACE(std::string(ch.name) + " command " + std::to_string(command));
      mc68681 d;
      d.write_register(ch.cr, 0x05);  // receiver and transmitter on
      // Moves the mode pointer to 1, without which command 1 putting it back to 0 could not be
      // seen.
      d.write_register(ch.mr, 0x13);
      // The status and interrupt bits are forced after the set-up writes, because enabling the
      // transmitter changes status bits itself.
      d.*ch.sr = 0xFF;
      d.*ch.other_sr = 0x55;
      d.ISR = 0xFF;
      d.write_register(ch.cr, static_cast<uint8_t>(command << 4));
      // Command 4 clears the upper four status bits, and command 3 clears bits 2 and 3, giving
      // 0xF3. Command 2 turns the receiver off but leaves the status as it was.
      EXPECT_EQ(d.*ch.sr, command == 4 ? 0x0F : command == 3 ? 0xF3 : 0xFF);
      EXPECT_EQ(d.*ch.other_sr, 0x55);
      EXPECT_EQ(d.ISR, command == 3 ? 0xFF & ~ch.tx_rdy : command == 5 ? 0xFF & ~ch.brk : 0xFF);
      EXPECT_EQ(d.*ch.rx_enabled, command == 2 ? 0 : 1);
      EXPECT_EQ(d.*ch.tx_enabled, command == 3 ? 0 : 1);
      EXPECT_EQ(d.*ch.mr_pointer, command == 1 ? 0 : 1);
    }
  }
  mc68681 d;
  d.IPCR = 0x5A;
  d.ISR = 0xFF;
  EXPECT_EQ(d.read_register(4), 0x5A);
  EXPECT_EQ(d.ISR, 0x7F) << "reading IPCR clears the input change bit only";
}

TEST(Mc68681, ReceivedByteRaisesTheInterrupt) {
  mc68681 d;
  d.write_register(5, mc68681::kRxRdyB);
  EXPECT_FALSE(d.interrupt_request());
  // Despite its name, this call delivers a byte to channel B's receive buffer, which is why
  // register 11 returns it and the read drops the request.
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
  // The pins carry the complement of OPR: 0x04 gives 0xFB.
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
  // Gives IVR a value other than 0x0F, so the check below proves that reset() wrote it.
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
  // Seven cycles are fewer than the divider's 16, so they stay in the prescale count, which the
  // record check below looks for.
  d.clock(7);
  // This write comes last because a later register write would clear the output change mask before
  // the state is saved.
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
  // The out-of-range count is replaced by 0 and reported in one log line, and loading carries on.
  EXPECT_EQ(loaded.prescale_count, 0);
  EXPECT_EQ(log.lines.size(), 1u);
  loaded.write_register(4, 0x70);
  // Had the count been kept, adding 100 to 0x7FFFFFFF would pass the signed 32-bit limit. There is
  // nothing to expect here beyond the call completing.
  loaded.clock(100);
}

}  // namespace
