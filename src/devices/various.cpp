#include "devices/various.h"

namespace {
constexpr int64_t kCyclesPerSecond = 675000;
}

void various::reset(int32_t output_rate) {
  toggle_a_count = 3000;
  toggle_b_count = 600;
  toggle_a_level = toggle_b_level = 0;
  for (auto& t : timers) {
    t.latch = 0;
    t.countdown = 0;
    t.level = 0;
  }
  rate = output_rate;
  cycle_fraction_ = 0;
}

void various::set_timer(int timer, uint16_t latch, uint8_t control, bool latch_written) {
  if (timer < 0 || timer > 2) return;
  Timer& t = timers[timer];
  t.clocked = (control >> 1) & 1;
  if (latch_written) {
    t.latch = static_cast<int16_t>(latch);
    if (!(control & 0x10)) {
      t.countdown = t.latch;
      t.running = 1;
    }
  }
  t.enabled = (control >> 7) & 1;
}

void various::advance(int32_t cycles, bool toggle) {
  for (Timer& t : timers) {
    if (!t.clocked || !(t.running || toggle)) continue;
    if (cycles < t.countdown) {
      t.countdown -= cycles;
    } else if (t.latch > 0) {
      // A long step may cover several periods; keep the phase within one latch.
      int32_t over = (cycles - t.countdown) % t.latch;
      int32_t periods = (cycles - t.countdown) / t.latch;
      t.countdown = t.latch - over;
      if (toggle && (periods % 2 == 0)) t.level ^= 1;
    }
  }
}

int various::fill(int16_t* out, int count) {
  for (Timer& t : timers) t.running = 0;
  if (rate <= 0) {
    for (int i = 0; i < count; ++i) out[i] = 0;
    return 0;
  }
  bool audible = !volume || *volume < 2;
  // The remainder is carried (10 or 11 cycles a sample at 64000) so that a latch of 500 sounds
  // 675 Hz at every rate; a whole 675000 / rate alone would give 640 Hz at 64000.
  for (int i = 0; i < count; ++i) {
    cycle_fraction_ += kCyclesPerSecond;
    advance(static_cast<int32_t>(cycle_fraction_ / rate), true);
    cycle_fraction_ %= rate;
    int32_t level = 0;
    if (audible)
      for (const Timer& t : timers)
        if (t.enabled) level ^= t.level;
    out[i] = static_cast<int16_t>(level << 13);
  }
  return 0;
}
