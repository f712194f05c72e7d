// ctest-labels: devices framework
#include "devices/tms9902.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace {

// Shifts a register value into CRU bits 0 to bits - 1; the last bit completes the load.
void load(tms9902& t, int value, int bits) {
  // The lowest bit goes first. Where the bits end up depends on which loads are still pending in
  // the chip, so a caller has to know that state.
  for (int b = 0; b < bits; ++b) t.cru_write(b, (value >> b) & 1);
}

// Control register (bit 3 selects the /4 clock), no interval, both rates, RTS on.
void set_up(tms9902& t, int role, uint8_t control, int rate) {
  // The order follows the pending loads that a reset sets. Control comes first and ends at bit 7.
  // Writing 0 to bit 13 drops the interval load, which would otherwise keep the rate out. The rate
  // then goes to receiver and transmitter together, and writing 0 to bit 11 ends rate loading, so
  // that the next eight bits reach the transmit buffer.
  t.reset(role);
  load(t, control, 8);
  t.cru_write(13, 0);  // no interval
  load(t, rate, 11);
  t.cru_write(11, 0);
  t.cru_write(16, 1);
}

void send(tms9902& t, uint8_t byte) {
  // Needs set_up() first, because the character time comes from the rate. After one whole
  // character time the byte has left the shift register, so calls can follow each other directly.
  load(t, byte, 8);
  t.clock(t.transmit_char_time);
}

TEST(Tms9902, StatusAfterReset) {
  tms9902 t;
  t.reset(0);
  EXPECT_EQ(t.cru_read(21), 0);
  EXPECT_EQ(t.cru_read(22), 1);
  EXPECT_EQ(t.cru_read(23), 0);
  EXPECT_EQ(t.cru_read(30), 1) << "register loads pending";
  EXPECT_EQ(t.cru_read(26), 0) << "RTS off";
  EXPECT_EQ(t.cru_read(31), 0);
}

TEST(Tms9902, ControlRegisterSelectsTheClock) {
  struct Case {
    uint8_t control;
    int32_t timer_unit, divider;
  } cases[] = {{0x08, 2048, 4}, {0x00, 1536, 3}, {0xF7, 1536, 3}};
  // The timer unit is 512 times the divider: 512 × 4 is 2048 and 512 × 3 is 1536. 0xF7 sets every
  // bit except bit 3, which shows that no other bit affects the choice.
  for (const Case& c : cases) {
    tms9902 t;
    t.reset(0);
    load(t, c.control, 8);
    EXPECT_EQ(t.timer_unit, c.timer_unit) << int(c.control);
    EXPECT_EQ(t.divider, c.divider) << int(c.control);
    EXPECT_EQ(t.load_flags, tms9902::kLXDR | tms9902::kLRDR | tms9902::kLDIR);
  }
}

// After a reset every load is pending: eleven bits end the control load at bit 7, and bit 10
// then finds the interval load still pending, so no rate is taken until the interval is in.
TEST(Tms9902, NoRateLoadsWhileTheIntervalIsPending) {
  tms9902 t;
  t.reset(0);
  // Only the low eight bits, 0x23, land in the control register; the upper three are lost.
  load(t, 0x123, 11);
  EXPECT_EQ(t.control, 0x23);
  EXPECT_EQ(t.receive_rate, 0);
  EXPECT_EQ(t.transmit_rate, 0);
  EXPECT_EQ(t.load_flags, tms9902::kLXDR | tms9902::kLRDR | tms9902::kLDIR);
  load(t, 0x05, 8);  // the interval
  load(t, 0x123, 11);
  EXPECT_EQ(t.receive_rate, 0x123);
  EXPECT_EQ(t.transmit_rate, 0x123);
}

// All eleven bits of a rate count, with either clock divider.
TEST(Tms9902, CharacterTimesOverTheWholeRateField) {
  struct Case {
    uint8_t control;
    int rate;
    int32_t char_time;
  } cases[] = {{0x00, 0x001, 3 * 64},
               {0x08, 0x001, 4 * 64},
               {0x00, 0x400, 3 * 64 * 0x400},
               {0x08, 0x7FF, 4 * 64 * 0x7FF},
               {0x00, 0x5A5, 3 * 64 * 0x5A5}};
  // 0x400 has only the top rate bit set, so a rate field cut to ten bits would give a time of 0.
  // The largest case, 256 × 2047 = 524032 cycles, does not fit in 16 bits.
  for (const Case& c : cases) {
    tms9902 t;
    set_up(t, 0, c.control, c.rate);
    EXPECT_EQ(t.transmit_char_time, c.char_time) << "rate " << c.rate;
    EXPECT_EQ(t.receive_char_time, c.char_time) << "rate " << c.rate;
  }
}

TEST(Tms9902, CharacterTimeFromTheRate) {
  tms9902 t;
  set_up(t, 0, 0x00, 1);
  EXPECT_EQ(t.transmit_char_time, 192);
  EXPECT_EQ(t.receive_char_time, 192);
  load(t, 0x41, 8);
  EXPECT_EQ(t.cru_read(22), 0) << "buffer full";
  // The first clock call moves the character on and already counts towards its time: 100 + 91 is
  // 191, and one more cycle makes 192.
  t.clock(100);
  EXPECT_EQ(t.cru_read(22), 1) << "taken into the shift register";
  EXPECT_EQ(t.cru_read(23), 0);
  t.clock(91);
  EXPECT_EQ(t.cru_read(23), 0) << "one cycle short";
  t.clock(1);
  EXPECT_EQ(t.cru_read(23), 1) << "sent after 192 cycles";
  EXPECT_EQ(t.cru_read(21), 1) << "a lone character comes back to the receiver";
  int received = 0;
  for (int b = 0; b < 8; ++b) received |= t.cru_read(b) << b;
  EXPECT_EQ(received, 0x41);
}

TEST(Tms9902, RtsOffHoldsTheTransmitter) {
  tms9902 t;
  set_up(t, 0, 0x00, 1);
  t.cru_write(16, 0);
  load(t, 0x41, 8);
  // More than five character times pass, yet the byte stays in the buffer. Once RTS is on, a
  // single character time is enough to send it.
  t.clock(1000);
  EXPECT_EQ(t.cru_read(22), 0);
  t.cru_write(16, 1);
  t.clock(192);
  EXPECT_EQ(t.cru_read(23), 1);
}

TEST(Tms9902, TransmitInterrupt) {
  tms9902 t;
  set_up(t, 0, 0x00, 1);
  t.cru_write(19, 1);
  EXPECT_TRUE(t.interrupt_request()) << "buffer already empty";
  // The request follows the state of the buffer: filling it withdraws the request, and a single
  // cycle, which moves the byte into the shift register, raises it again.
  load(t, 0x41, 8);
  EXPECT_FALSE(t.interrupt_request());
  t.clock(1);
  EXPECT_TRUE(t.interrupt_request());
  EXPECT_EQ(t.cru_read(17), 1);
}

TEST(Tms9902, IntervalTimer) {
  tms9902 t;
  t.reset(0);
  load(t, 0x00, 8);  // 1536 cycles a unit
  load(t, 2, 8);     // interval 2
  t.cru_write(20, 1);
  // Interval 2 means 2 × 1536 = 3072 cycles. These two calls make 3071, and the single cycle after
  // them completes the interval.
  t.clock(1535);
  t.clock(1536);
  EXPECT_EQ(t.cru_read(25), 0);
  t.clock(1);
  EXPECT_EQ(t.cru_read(25), 1) << "TIMELP after two units";
  EXPECT_EQ(t.cru_read(24), 0);
  EXPECT_EQ(t.cru_read(19), 1);
  for (int i = 0; i < 2; ++i) t.clock(1536);
  EXPECT_EQ(t.cru_read(24), 1) << "TIMERR: elapsed again before it was cleared";
  // Writing bit 20 clears both timer flags as well as enabling the timer interrupt, so TIMERR and
  // the interrupt go away together.
  t.cru_write(20, 1);
  EXPECT_EQ(t.cru_read(24), 0);
  EXPECT_EQ(t.cru_read(25), 0);
  EXPECT_EQ(t.cru_read(19), 0);
}

TEST(Tms9902, QueuedReplyArrivesOneCharacterPerCharacterTime) {
  tms9902 t;
  set_up(t, 1, 0x00, 1);
  t.cru_write(18, 1);
  t.receive("ABC");
  t.clock(191);
  EXPECT_EQ(t.cru_read(21), 0);
  t.clock(1);
  EXPECT_EQ(t.cru_read(21), 1);
  EXPECT_EQ(t.receive_buffer, 'A');
  EXPECT_TRUE(t.interrupt_request());
  t.cru_write(18, 1);  // read: clears RBRL
  t.clock(192);
  EXPECT_EQ(t.receive_buffer, 'B');
  EXPECT_EQ(t.cru_read(11), 0) << "no overrun";
  // B is still marked as unread when C arrives, so C replaces it in the buffer and the overrun
  // shows in bit 11 and in the error summary, bit 9.
  t.clock(192);
  EXPECT_EQ(t.receive_buffer, 'C');
  EXPECT_EQ(t.cru_read(11), 1) << "B was not read";
  EXPECT_EQ(t.cru_read(9), 1);
}

TEST(Tms9902, ReceiveQueueHoldsFifteen) {
  testing_support::RecordingLog log;
  tms9902 t;
  set_up(t, 0, 0x00, 1);
  t.log.log = &log;
  t.receive("0123456789ABCDEFGHIJ");
  std::string got;
  for (int i = 0; i < 20; ++i) {
    t.clock(192);
    // The flag is tested because the rounds after the fifteenth bring nothing new, and the last
    // character would otherwise be added again. The five characters that did not fit share one log
    // line.
    if (t.status & tms9902::kRBRL) got += static_cast<char>(t.receive_buffer);
    t.cru_write(18, 0);
  }
  EXPECT_EQ(got, "0123456789ABCDE");
  EXPECT_EQ(log.lines.size(), 1u);
}

TEST(Tms9902, ReelLineCollectsCommands) {
  tms9902 t;
  set_up(t, 1, 0x00, 1);
  EXPECT_EQ(t.cts_off, 0) << "CTS follows RTS on the reel line";
  for (uint8_t b : {0x42, 0x31, 0x32, 0x33, 0x34, 0x35}) {
    // Command 0x42 takes five characters of text, so the flag must still be down before each of
    // the six bytes and rise only after the last.
    EXPECT_EQ(t.reel_command_ready, 0);
    send(t, b);
  }
  EXPECT_EQ(t.reel_command_ready, 1);
  EXPECT_EQ(t.reel_command_char(), 0x42);
  EXPECT_EQ(t.reel_command_text(), "12345");
  EXPECT_EQ(t.reel_command(),
            "\x42"
            "12345");

  // The flag is lowered by the reader, here the test. 'h' is complete on its own, and the text of
  // the earlier command must not show through in it.
  t.reel_command_ready = 0;
  send(t, 'x');
  EXPECT_EQ(t.reel_command_ready, 0) << "not a command";
  send(t, 'h');
  EXPECT_EQ(t.reel_command_ready, 1);
  EXPECT_EQ(t.reel_command(), "h");
  EXPECT_EQ(t.reel_command_text(), "");
}

TEST(Tms9902, LongestReelCommandFitsItsBuffer) {
  tms9902 t;
  set_up(t, 1, 0x00, 1);
  send(t, 0x4F);
  std::string text;
  // Command 0x4F takes 31 characters of text, which makes 32 bytes with the command itself.
  for (int i = 0; i < 31; ++i) {
    text += static_cast<char>('a' + i % 26);
    send(t, static_cast<uint8_t>(text.back()));
  }
  EXPECT_EQ(t.reel_command_ready, 1);
  EXPECT_EQ(t.reel_command_text(), text);
}

TEST(Tms9902, OtherRolesCollectNothing) {
  tms9902 t;
  set_up(t, 2, 0x00, 1);
  send(t, 'g');
  EXPECT_EQ(t.reel_command_ready, 0);
  EXPECT_EQ(t.cts_off, 0) << "left as it was";
}

TEST(Tms9902, ResetBitKeepsTheRole) {
  tms9902 t;
  set_up(t, 1, 0x08, 3);
  t.cru_write(31, 1);
  EXPECT_EQ(t.link_role, 1);
  // 15 is all four load flags, so control, interval and both rates have to be loaded again after
  // this reset.
  EXPECT_EQ(t.load_flags, 15);
  EXPECT_EQ(t.rts_off, 1);
}

}  // namespace
