/*
 * Models the registers, counters and interrupt status of a three-channel timer. Register writes
 * fill the latches and control bytes, clock() and the external pulse calls run the counters down,
 * and a counter that runs out sets its flag in status. Bit 7 of status is derived from the flags
 * and their enable bits, so code that changes either must refresh it. A flag is acknowledged by a
 * status read followed by a read of that timer's high byte, or by writing its latch.
 */
#include "devices/mc6840.h"

#include <algorithm>

#include "platform/snapshot.h"

void mc6840::recompute_irq() {
  bool irq = ((status & 1) && (cr[0] & 0x40)) || ((status & 2) && (cr[1] & 0x40)) ||
             ((status & 4) && (cr[2] & 0x40));
  status = static_cast<uint8_t>((status & 0x7F) | (irq ? 0x80 : 0));
}

void mc6840::write_control(int n, uint8_t byte) {
  if ((cr[n] ^ byte) & 0x80) output_changed[n] = 1;
  cr[n] = byte;
  recompute_irq();
}

void mc6840::write(int reg, uint8_t byte) {
  output_changed.fill(0);
  latch_written.fill(0);
  switch (reg & 7) {
    case 0:
      // Register 0 is shared: bit 0 of the second control byte decides whether the write lands in
      // cr[0] or cr[2].
      if (cr[1] & 1) {
        write_control(0, byte);
        if (cr[0] & 1) status = 0;
      } else {
        write_control(2, byte);
      }
      break;
    case 1:
      write_control(1, byte);
      break;
    case 2:
    case 4:
    case 6:
      // One buffer serves all three timers, so a high byte must be followed by its own low byte
      // before another timer is loaded.
      msb_buffer = byte;
      break;
    default: {
      int n = ((reg & 7) - 3) / 2;
      latch[n] = static_cast<uint16_t>(msb_buffer << 8 | byte);
      latch_written[n] = 1;
      // With bit 4 set the running count is left alone and the new latch takes effect at the next
      // reload.
      if (!(cr[n] & 0x10)) counter[n] = latch[n];
      status &= static_cast<uint8_t>(~(1u << n));
      recompute_irq();
      break;
    }
  }
}

uint8_t mc6840::read(int reg) {
  switch (reg & 7) {
    case 0:
      return 0;
    case 1:
      status_read_latch = status;
      return status;
    case 2:
    case 4:
    case 6: {
      int n = (reg & 7) / 2 - 1;
      uint8_t bit = static_cast<uint8_t>(1u << n);
      // Only a flag seen by the last status read is cleared; one raised since then stays pending.
      if (status_read_latch & bit) {
        status &= static_cast<uint8_t>(~bit);
        recompute_irq();
      }
      status_read_latch &= static_cast<uint8_t>(~bit);
      return static_cast<uint8_t>(latch[n] >> 8);
    }
    default:
      return static_cast<uint8_t>(latch[((reg & 7) - 3) / 2]);
  }
}

// Timers 1 and 2: a counter at 0 flags and reloads in that cycle, so the period is latch + 1.
// Runs of plain decrements are taken in one step.
bool mc6840::count_plain(int n, int cycles) {
  uint16_t c = counter[n];
  bool hit = false;
  while (cycles > 0) {
    // With latch 3 the count goes 3, 2, 1, 0 and the next cycle reloads it, four cycles in all.
    if (c == 0) {
      hit = true;
      c = latch[n];
      --cycles;
    } else {
      int d = std::min<int>(c, cycles);
      c = static_cast<uint16_t>(c - d);
      cycles -= d;
    }
  }
  counter[n] = c;
  return hit;
}

// Timer 3 also counts in the cycle it reloads, so its period is the latch.
bool mc6840::count_timer3(int cycles) {
  uint16_t c = counter[2];
  bool hit = false;
  if (cr[2] & 1) {
    for (; cycles > 0; --cycles) {
      if (c == 0) {
        hit = true;
        c = latch[2];
      }
      prescaler = static_cast<uint8_t>(prescaler + 1);
      if (prescaler == 8) {
        prescaler = 0;
        c = static_cast<uint16_t>(c - 1);
      }
    }
  } else {
    while (cycles > 0) {
      if (c == 0) {
        hit = true;
        // The reload cycle already counts once: latch 3 gives 2, 1, 0, three cycles per period.
        c = static_cast<uint16_t>(latch[2] - 1);
        --cycles;
      } else {
        int d = std::min<int>(c, cycles);
        c = static_cast<uint16_t>(c - d);
        cycles -= d;
      }
    }
  }
  counter[2] = c;
  return hit;
}

void mc6840::clock(int cycles) {
  if (cycles <= 0 || (cr[0] & 1)) return;
  uint8_t flags = 0;
  for (int n = 0; n < 2; ++n)
    if ((cr[n] & 0x0A) == 0x02 && count_plain(n, cycles)) flags |= static_cast<uint8_t>(1u << n);
  if ((cr[2] & 0x0A) == 0x02 && count_timer3(cycles)) flags |= 4;
  if (flags) {
    status |= flags;
    recompute_irq();
  }
}

// One external clock pulse on timer 1 or 2 (n = 0 or 1).
void mc6840::external_pulse(int n, bool reload) {
  // A counter at 0 ignores pulses, so without reload the timer fires once and waits for a new
  // value.
  if ((cr[0] & 3) == 3 || counter[n] == 0) return;
  if (--counter[n] != 0) return;
  uint8_t bit = static_cast<uint8_t>(1u << n);
  status |= bit;
  if (cr[n] & 0x40) {
    status |= 0x80;
    // Forgetting the earlier status read forces a fresh one before this flag can be acknowledged.
    status_read_latch &= static_cast<uint8_t>(~status);
  }
  if (reload) counter[n] = latch[n];
}

void mc6840::tick_external1() {
  external_pulse(0, true);
}

// Timer 2 reloads only in continuous mode.
void mc6840::tick_external2() {
  external_pulse(1, (cr[1] & 0x38) == 0);
}

void mc6840::save_state(SnapshotWriter& w) const {
  w.u8(msb_buffer);
  w.u8(spare);
  for (uint16_t l : latch) w.u16(l);
  for (uint16_t c : counter) w.u16(c);
  for (uint8_t c : cr) w.u8(c);
  w.u8(status_read_latch);
  w.u8(status);
}

void mc6840::load_state(SnapshotReader& r) {
  msb_buffer = r.u8();
  spare = r.u8();
  for (uint16_t& l : latch) l = r.u16();
  for (uint16_t& c : counter) c = r.u16();
  for (uint8_t& c : cr) c = r.u8();
  status_read_latch = r.u8();
  status = r.u8();
}
