/*
 * Applies register writes to the two timers and counts them down. A write is stored first, then
 * register_written acts on it with the CR and SR values from before the store. clock passes cycles
 * to a timer whose CR has SWR set, and clock_timer turns them into counts and status events. Both
 * timers share period and accumulator, so a CR write to either can change the rate of both.
 */
#include "cpu/m68340/timer40_module.h"

#include <algorithm>
#include <bit>

namespace {
// Indexed by CR bits 5-7. Selector 3 gives 8, so control_written sets a period of 2 * 8 = 16
// cycles.
constexpr uint32_t kDivisor[8] = {256, 2, 4, 8, 16, 32, 64, 128};
constexpr uint16_t kCrPclk = 0x0400, kCrClk = 0x0100;
constexpr uint16_t kEvents = 0x7000;  // TO, TG, TC and their enables in CR
}  // namespace

void timer40_module::write(uint32_t offset, uint32_t value, int size) {
  offset %= kSize;
  const int t = static_cast<int>(offset / kTimerSize);
  const uint32_t r = offset % kTimerSize;
  const uint16_t old_cr = reg(t, kCr);
  const uint16_t old_sr = reg(t, kSr);
  regs.set(offset, value, size);
  register_written(t, r & ~1u, size, old_cr, old_sr,
                   static_cast<uint16_t>(value >> (size == 4 ? 16 : 0)));
  if (size == 4)
    register_written(t, ((r & ~1u) + 2) % kTimerSize, size, old_cr, old_sr,
                     static_cast<uint16_t>(value));
}

void timer40_module::register_written(int t, uint32_t r, int size, uint16_t old_cr, uint16_t old_sr,
                                      uint16_t written) {
  switch (r) {
    case kCr:
      if (size == 2) {
        const uint16_t cr = reg(t, kCr);
        if ((old_cr & kCrSwr) && !(cr & kCrSwr)) {
          set(t, kSr, (reg(t, kSr) & 0xFE00) | 0x00FF);
          set(t, kCntr, 0);
        } else if (!(old_cr & kCrSwr) && (cr & kCrSwr)) {
          set(t, kCntr, reg(t, kPrel1));
        }
      }
      control_written(t);
      break;
    case kSr:
      if (size == 2) {
        // Write one to clear the events; the request follows what is left of them.
        set(t, kSr, old_sr & ~(written & kEvents));
        update_irq(t);
      }
      break;
    case kCom:
      set(t, kSr, reg(t, kSr) & ~kSrCom);
      break;
    default:
      break;
  }
}

void timer40_module::control_written(int t) {
  const uint16_t cr = reg(t, kCr);
  if (!(cr & kCrPclk) && !(cr & kCrClk))
    period = 2;
  else if ((cr & kCrPclk) && !(cr & kCrClk))
    period = 2 * kDivisor[(cr >> 5) & 7];
  update_irq(t);
  // Read only now, because update_irq has just rewritten the IRQ bit and an older copy would undo
  // that.
  uint16_t sr = reg(t, kSr);
  sr = (cr & 0x8000) || (cr & 0x0200) ? sr | kSrOn : sr & ~kSrOn;
  set(t, kSr, sr);
}

// An event bit in SR and its enable in CR share a position, so one AND finds the enabled events.
void timer40_module::update_irq(int t) {
  const uint16_t sr = reg(t, kSr);
  set(t, kSr, (sr & reg(t, kCr) & kEvents) ? sr | kSrIrq : sr & ~kSrIrq);
}

void timer40_module::clock(int cycles) {
  if (reg(1, kCr) & kCrSwr) clock_timer(1, cycles);
  if (reg(0, kCr) & kCrSwr) clock_timer(0, cycles);
}

// Counts are taken event to event rather than one by one: the same result as decrementing once
// per period, without a loop per count.
void timer40_module::clock_timer(int t, int cycles) {
  const uint16_t cr = reg(t, kCr);
  if (((cr >> 2) & 7) != 1) {
    out_.print("Not supported\r\n");
    return;
  }
  // A zero period must stop here: countr_zero would give 32, and a 32-bit shift by that is
  // undefined.
  if ((cr & 0x0B00) != 0x0200 || period == 0) return;
  const uint16_t prel1 = reg(t, kPrel1);
  const uint16_t com = reg(t, kCom);
  uint16_t cntr = reg(t, kCntr);
  if (cntr == 0) cntr = prel1;
  accumulator += static_cast<uint32_t>(cycles);
  // Every period is a power of two.
  const int shift = std::countr_zero(period);
  // Cycles short of a full count wait for a later call: at period 16, 40 cycles give 2 counts and
  // leave 8.
  uint32_t counts = accumulator >> shift;
  accumulator -= counts << shift;
  uint16_t sr = reg(t, kSr);
  bool event = false;
  // Decrements until the counter next lands on `v`: 1 to 65536.
  auto distance = [&](uint16_t v) { return ((cntr - v - 1u) & 0xFFFFu) + 1; };
  // With CNTR 10, COM 4, PREL1 10 and 12 counts: 6 reach COM and set TC, 4 reach zero, set TO and
  // reload 10, and the last 2 leave CNTR at 8.
  while (counts > 0) {
    const uint32_t step = std::min(distance(com), distance(0));
    if (counts < step) {
      cntr = static_cast<uint16_t>(cntr - counts);
      break;
    }
    counts -= step;
    cntr = static_cast<uint16_t>(cntr - step);
    if (cntr == com) sr |= kSrTc | kSrCom;
    // Tested after the compare, so with COM at 0 the timeout has the last word and the COM status
    // bit ends clear.
    if (cntr == 0) {
      sr = (sr | kSrTo) & ~kSrCom;
      cntr = prel1;
    }
    event = true;
  }
  set(t, kCntr, cntr);
  if (event && (sr & cr & kEvents)) sr |= kSrIrq;
  set(t, kSr, sr);
}

void timer40_module::reset() {
  for (int t = 0; t < 2; ++t) {
    set(t, kIr, 0x000F);
    set(t, kCr, 0);
    set(t, kSr, 0x00FF);
    set(t, kCntr, 0);
    set(t, kPrel1, 0xFFFF);
    set(t, kPrel2, 0xFFFF);
    set(t, kCom, 0);
  }
  period = 0;
  accumulator = 0;
}

void timer40_module::save_state(SnapshotWriter& out) const {
  regs.save(out);
  out.u32(period);
  out.u32(accumulator);
}

void timer40_module::load_state(SnapshotReader& in) {
  regs.load(in);
  period = in.u32();
  // Only these periods can be set; anything else is a foreign record.
  bool known = period == 0 || period == 2;
  // clock_timer shifts by the period's trailing zeros, so a value that is no power of two would
  // count at the wrong rate.
  for (uint32_t d : kDivisor) known = known || period == 2 * d;
  if (!known) throw SnapshotError("timer period out of range");
  accumulator = in.u32();
}
