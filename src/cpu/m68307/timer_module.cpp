/*
 * Runs two timers and a watchdog counter from processor cycles, with their registers in one
 * big-endian byte image. clock advances the watchdog, then timer 1, then timer 0, and accumulators
 * carry leftover cycles from one call to the next. A timer that reaches its reference sets kRef in
 * TER, which interrupt() tests together with the enable bit in TMR.
 */
#include "cpu/m68307/timer_module.h"

void timer_module::reset() {
  image.fill(0);
  accumulator = {};
  watchdog_accumulator = 0;
  for (int t = 0; t < 2; ++t) set_reg(t, TRR, 0xFFFF);
  set_reg(1, WRR, 0xFFFF);
  set_reg(1, WCN, 0xFFFF);
}

void timer_module::write8(uint32_t offset, uint8_t value) {
  if (offset >= kSize) return;
  image[offset] = value;
  written(offset, 1, value);
}

void timer_module::write16(uint32_t offset, uint16_t value) {
  if (offset + 1 >= kSize) return;
  image[offset] = static_cast<uint8_t>(value >> 8);
  image[offset + 1] = static_cast<uint8_t>(value);
  written(offset, 2, 0);
}

void timer_module::write32(uint32_t offset, uint32_t value) {
  write16(offset, static_cast<uint16_t>(value >> 16));
  write16(offset + 2, static_cast<uint16_t>(value));
}

void timer_module::written(uint32_t offset, int size, uint8_t byte_value) {
  const uint32_t r = offset & 0x0F;
  // TER's event bits are cleared by writing ones to them.
  if (size == 1 && (r == TER || r == TER + 1)) {
    const int t = static_cast<int>(offset >> 4);
    set_reg(t, TER, static_cast<uint16_t>(reg(t, TER) & ~(byte_value & 3)));
  }
  // The value written does not matter: the watchdog count goes back to its start and the partial
  // step is dropped.
  if (r == WCN) {
    set_reg(1, WCN, 0xFFFF);
    watchdog_accumulator = 0;
  }
}

void timer_module::clock(int cycles) {
  if (reg(1, WRR) & 1) {
    watchdog_accumulator += cycles;
    if (watchdog_accumulator > 256) {
      watchdog_accumulator -= 256;
      const uint16_t wcn = reg(1, WCN);
      // From 0xFFFF the first step wraps to 0; the count then climbs and holds once it equals WRR.
      if (wcn != reg(1, WRR)) set_reg(1, WCN, static_cast<uint16_t>(wcn + 1));
    }
  }
  clock_timer(1, cycles);
  clock_timer(0, cycles);
}

void timer_module::clock_timer(int t, int cycles) {
  const uint16_t tmr = reg(t, TMR);
  if (!(tmr & kRst) || !(tmr & kIclk)) return;
  int32_t& acc = accumulator[static_cast<std::size_t>(t)];
  if ((tmr & kIclk) == kMasterClock) acc += cycles;
  // The high byte of TMR is the prescaler less one: 0x0103 gives a period of 2, so 7 accumulated
  // cycles make 3 counts and leave 1.
  const int32_t period = (tmr >> 8) + 1;
  if (acc < period) return;
  int32_t counts = acc;
  if (period == 1) {
    acc = 0;
  } else {
    counts = acc / period;
    acc -= counts * period;
  }
  // Whole runs up to the reference at a time, rather than one count at a time.
  const uint16_t trr = reg(t, TRR);
  uint16_t tcn = reg(t, TCN);
  while (counts > 0) {
    // The distance is taken modulo 65536, and 0 means a full turn. With TRR 100, TCN 98 and 5
    // counts, 2 reach the reference; with kFrr the other 3 run from 0 and leave TCN at 3.
    int32_t to_reference = static_cast<uint16_t>(trr - tcn);
    if (to_reference == 0) to_reference = 0x10000;
    if (counts < to_reference) {
      tcn = static_cast<uint16_t>(tcn + counts);
      break;
    }
    counts -= to_reference;
    tcn = (tmr & kFrr) ? 0 : trr;
    set_reg(t, TER, static_cast<uint16_t>(reg(t, TER) | kRef));
  }
  set_reg(t, TCN, tcn);
}
