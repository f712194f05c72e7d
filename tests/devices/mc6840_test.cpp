// ctest-labels: mpu4-dev framework
#include "devices/mc6840.h"

#include <gtest/gtest.h>

#include <string>

namespace {

void set_latch(mc6840& p, int timer, uint16_t value) {
  p.write(timer * 2, static_cast<uint8_t>(value >> 8));
  p.write(timer * 2 + 1, static_cast<uint8_t>(value));
}

// Timer 1 and 2 on the internal clock in continuous 16-bit mode, interrupts enabled; the
// internal reset is released last.
mc6840 running(uint16_t latch1, uint16_t latch2) {
  mc6840 p;
  set_latch(p, 1, latch1);
  set_latch(p, 2, latch2);
  p.write(1, 0x43);  // CR2: internal clock, interrupt, and CR1 selected for register 0
  p.write(0, 0x42);  // CR1: internal clock, interrupt, reset released
  return p;
}

// Cycles until the timer's flag is set, clocked in steps of `step` cycles.
int cycles_to_flag(mc6840& p, int timer, int step = 1, int limit = 300000) {
  for (int c = step; c <= limit; c += step) {
    p.clock(step);
    if (p.timer_flag(timer)) return c;
  }
  return -1;
}

TEST(Mc6840, NothingCountsUntilTheInternalResetIsReleased) {
  mc6840 p;
  set_latch(p, 1, 3);
  p.write(0, 0x02);  // CR2 bit 0 clear: this goes to CR3
  p.clock(1000);
  EXPECT_EQ(p.status, 0);
  EXPECT_EQ(p.counter[0], 3);
  p.write(1, 0x01);
  p.write(0, 0x02);
  p.clock(4);
  EXPECT_TRUE(p.timer_flag(1));
}

TEST(Mc6840, ContinuousModePeriods) {
  struct Case {
    const char* name;
    uint16_t latch;
    int step;
    int first;
  } cases[] = {
      {"latch 0 flags every cycle", 0, 1, 1},
      {"latch 9 per cycle", 9, 1, 10},
      {"latch 1000 in instruction-sized steps", 1000, 1, 1001},
      {"latch 1000 clocked 6 at a time", 1000, 6, 1002},
  };
  for (const auto& c : cases) {
    mc6840 p = running(c.latch, 0xFFFF);
    EXPECT_EQ(cycles_to_flag(p, 1, c.step), c.first) << c.name;
    EXPECT_TRUE(p.irq()) << c.name;
    // The next period after a status read and a latch-register read.
    p.read(1);
    p.read(2);
    EXPECT_FALSE(p.timer_flag(1)) << c.name;
    if (c.step == 1) {
      EXPECT_EQ(cycles_to_flag(p, 1), c.latch + 1) << c.name;
    }
  }
}

// Only a timer on the internal clock (bit 1) in 16-bit mode (bit 3 clear) counts; the dual
// 8-bit mode and the external clock leave the counter and the flag alone, for each timer, and
// a timer that is not counted does not stop the others.
TEST(Mc6840, OnlyTheInternalClockIn16BitModeCounts) {
  struct Case {
    const char* name;
    uint8_t cr;  // interrupt enable in bit 6
    bool counts;
  } cases[] = {
      {"internal clock, 16-bit", 0x42, true},
      {"internal clock, dual 8-bit", 0x4A, false},
      {"external clock, 16-bit", 0x40, false},
      {"external clock, dual 8-bit", 0x48, false},
      {"internal clock, 16-bit, mode bit 5 and the output set", 0xE2, true},
      {"internal clock, dual 8-bit, every other bit set", 0xFE, false},
  };
  for (const auto& c : cases) {
    for (int timer = 1; timer <= 3; ++timer) {
      SCOPED_TRACE(std::string(c.name) + ", timer " + std::to_string(timer));
      mc6840 p;
      for (int t = 1; t <= 3; ++t) set_latch(p, t, 20);
      // A control byte for the timer under test; the other two run as the reference.
      p.write(1, 0x01);
      p.write(0, static_cast<uint8_t>(timer == 1 ? c.cr & ~1 : 0x42));  // CR1, reset released
      p.write(1, static_cast<uint8_t>(timer == 2 ? c.cr & ~1 : 0x42));  // register 0 is CR3 now
      // Bit 0 of CR3 is the prescaler, not the reset: keep it clear.
      p.write(0, static_cast<uint8_t>(timer == 3 ? c.cr & ~1 : 0x42));
      p.clock(10);
      const auto n = static_cast<size_t>(timer - 1);
      EXPECT_EQ(p.counter[n], c.counts ? 10 : 20);
      p.clock(30);
      EXPECT_EQ(p.timer_flag(timer), c.counts);
      for (int other = 1; other <= 3; ++other) {
        if (other == timer) continue;
        EXPECT_TRUE(p.timer_flag(other)) << "timer " << other;
      }
    }
  }
}

TEST(Mc6840, Timer3PeriodsAndPrescaler) {
  mc6840 p;
  set_latch(p, 3, 10);
  p.write(1, 0x01);
  p.write(0, 0x00);  // CR1 with reset released, timer 1 off
  p.write(1, 0x00);  // register 0 now writes CR3
  p.write(0, 0x42);
  EXPECT_EQ(cycles_to_flag(p, 3), 11);
  p.read(1);
  p.read(6);
  EXPECT_EQ(cycles_to_flag(p, 3), 10);

  mc6840 q;
  set_latch(q, 3, 1);
  q.write(1, 0x01);
  q.write(0, 0x00);
  q.write(1, 0x00);
  q.write(0, 0x43);  // prescaled
  // The prescaler counts up from 8 and wraps: 256 cycles to the first count.
  EXPECT_EQ(cycles_to_flag(q, 3), 256 + 1);
}

// The composite interrupt of each timer's flag follows that timer's own interrupt enable.
TEST(Mc6840, EachFlagInterruptsThroughItsOwnEnable) {
  for (int timer = 1; timer <= 3; ++timer) {
    for (int enabled = 0; enabled <= 3; ++enabled) {
      SCOPED_TRACE("flag of timer " + std::to_string(timer) + ", enable of timer " +
                   std::to_string(enabled));
      mc6840 p;
      auto cr = [&](int t) { return static_cast<uint8_t>(t == enabled ? 0x40 : 0x00); };
      p.write(1, 0x01);
      p.write(0, cr(1));
      p.write(1, cr(2));
      p.write(0, cr(3));
      p.status = static_cast<uint8_t>(1u << (timer - 1));
      p.write(1, cr(2));  // a control write recomputes the composite bit
      EXPECT_EQ(p.irq(), timer == enabled);
    }
  }
}

TEST(Mc6840, StatusReadSequence) {
  mc6840 p = running(5, 0xFFFF);
  cycles_to_flag(p, 1);
  EXPECT_TRUE(p.timer_flag(1));
  p.read(2);  // no status read before: the flag stays
  EXPECT_TRUE(p.timer_flag(1));
  p.read(1);
  p.read(4);  // another timer's latch: timer 1 stays
  EXPECT_TRUE(p.timer_flag(1));
  p.read(2);
  EXPECT_FALSE(p.timer_flag(1));
  EXPECT_FALSE(p.irq());
}

TEST(Mc6840, LatchBehaviour) {
  mc6840 p = running(5, 0xFFFF);
  cycles_to_flag(p, 1);
  p.write(0, 0x52);  // CR1 bit 4: a latch write no longer loads the counter
  set_latch(p, 1, 0x1234);
  EXPECT_FALSE(p.timer_flag(1));  // the flag clears anyway
  EXPECT_EQ(p.latch_written[0], 1);
  EXPECT_EQ(p.counter[0], 5);
  EXPECT_EQ(p.read(2), 0x12);  // reads give the latch, not the counter
  EXPECT_EQ(p.read(3), 0x34);
  EXPECT_EQ(p.read(0), 0);
  p.write(0, 0x42);
  set_latch(p, 1, 0x0100);
  EXPECT_EQ(p.counter[0], 0x0100);
}

TEST(Mc6840, OutputEventsAndInternalReset) {
  mc6840 p = running(3, 3);
  p.write(1, 0xC3);
  EXPECT_EQ(p.output_changed[1], 1);
  p.clock(10);
  EXPECT_NE(p.status, 0);
  p.write(0, 0x43);  // CR1 with the internal reset set clears the whole status
  EXPECT_EQ(p.status, 0);
  EXPECT_EQ(p.output_changed[1], 0);
}

TEST(Mc6840, ExternalClockPulses) {
  mc6840 p;
  set_latch(p, 1, 2);
  set_latch(p, 2, 2);
  p.write(1, 0x41);  // CR2: interrupt enable, CR1 selected; CR1 keeps its reset bit only
  p.write(0, 0x40);  // CR1: external clock, interrupt, running
  p.tick_external1();
  EXPECT_FALSE(p.timer_flag(1));
  p.tick_external1();
  EXPECT_TRUE(p.timer_flag(1));
  EXPECT_TRUE(p.irq());
  EXPECT_EQ(p.counter[0], 2);

  p.write(1, 0x49);  // CR2 bits 5-3 not 000: timer 2 stops at 0
  set_latch(p, 2, 2);
  p.tick_external2();
  p.tick_external2();
  EXPECT_TRUE(p.timer_flag(2));
  EXPECT_EQ(p.counter[1], 0);
  p.tick_external2();
  EXPECT_EQ(p.counter[1], 0);
}

}  // namespace
