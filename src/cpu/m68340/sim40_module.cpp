/*
 * Holds the system registers as a stored image and derives working values from it. A write stores
 * first, then refreshes the chip-select comparison values or the periodic timer's rate if it
 * touched their registers. The clock turns cpu cycles into timer counts and latches an interrupt
 * when a period ends. Since the comparison values are derived, loading a state rebuilds them.
 */
#include "cpu/m68340/sim40_module.h"

#include "cpu/m68340/mc68340.h"

void sim40_module::write(uint32_t offset, uint32_t value, int size) {
  regs.set(offset, value, size);
  const uint32_t end = offset + static_cast<uint32_t>(size);
  // Any byte of a chip-select register counts, so the comparison values never go stale.
  if (end > kCsBase && offset < kCsBase + 0x20) recompute_chip_selects();
  if (offset >= kCsBase && offset < kCsBase + 0x20) return;
  switch (offset) {
    case kMcr:
    case kMcr + 1:
    case 0x26:
    case 0x27:
      break;
    case kSyncr:
    case kSyncr + 1:
      // Bit 3 of the low byte is set again after the store, so the program cannot write it to 0.
      regs.set8(kSyncr + 1, regs.get8(kSyncr + 1) | 0x08);
      break;
    case kAvr:
    case kRsr:
      out_.printf("avr = %d\n", regs.get8(kAvr));
      break;
    case kSwiv:
      out_.printf("Write %d to swiv\n", regs.get8(kSwiv));
      break;
    case kSypcr:
      out_.printf("Write %d to sypcr\n", regs.get8(kSypcr));
      break;
    case kPicr:
    case kPicr + 1:
      break;
    case kPitr:
    case kPitr + 1:
      cycles_per_count = (regs.get16(kPitr) & 0x100) ? kSlowCount : kFastCount;
      break;
    default:
      if (offset >= 0x10 && offset < 0x20) break;  // port registers: stored only
      out_.printf("Writing to %d\n", static_cast<int>(offset));
      break;
  }
}

// Bits set in the mask register are left out of the comparison, as are the low eight address bits:
// mask 0x0001FF00 gives address_mask 0xFFFE0000.
void sim40_module::recompute_chip_selects() {
  for (int n = 0; n < 4; ++n) {
    const uint32_t mask = regs.get32(kCsBase + 8 * n);
    const uint32_t base = regs.get32(kCsBase + 8 * n + 4);
    ChipSelect& c = cs[n];
    c.address_mask = ~(mask | 0xFF);
    c.address_match = base & ~0xFFu;
    c.space_mask = ~(mask & 0xF0);
    c.space_match = base & ~(mask & 0xF0) & 0xF0;
    c.valid = base & 1;
  }
}

void sim40_module::reset() {
  regs.set16(kMcr, 0x608F);
  // Clears bits 3 and 4 and sets bits 8 to 13; the other bits keep their value through a reset.
  regs.set16(kSyncr, (regs.get16(kSyncr) & 0xFFE7) | 0x3F00);
  regs.set16(0x12, 0);
  regs.set16(0x14, 0x000F);
  regs.set16(0x16, 0);
  regs.set16(0x1C, 0);
  regs.set16(0x1E, 0x000F);
  regs.set8(kSwiv, 0x0F);
  regs.set8(kSypcr, 0);
  regs.set16(kPicr, 0x000F);
  regs.set16(kPitr, 0);
  down_counter = 0;
  interrupt_pending = false;
  cycle_accumulator = 0;
}

bool sim40_module::clock(int cycles) {
  const uint32_t count = pit_count();
  // A count with no rate (a restored record) would never run down.
  if (count == 0 || cycles_per_count == 0) return interrupt_pending;
  if (down_counter == 0) down_counter = count;
  cycle_accumulator += static_cast<uint32_t>(cycles);
  // One long step may cover several counts, and leftover cycles carry over to the next call. From
  // 3 the counter goes 2, 1, 0 and reloads; at level 0 it still reloads but latches nothing.
  while (cycle_accumulator >= cycles_per_count) {
    cycle_accumulator -= cycles_per_count;
    if (--down_counter == 0) {
      if (periodic_level() != 0) interrupt_pending = true;
      down_counter = count;
    }
  }
  return interrupt_pending;
}

bool sim40_module::external_interrupt(int level, int vector) {
  // The range test comes first so that the shift amount is valid. Level 5 with bit 5 set uses
  // vector 29 in place of the one supplied.
  const bool autovector = level >= 0 && level < 8 && ((regs.get8(kAvr) >> level) & 1);
  return owner_.request_interrupt(level, autovector ? 24 + level : vector);
}

void sim40_module::save_state(SnapshotWriter& out) const {
  regs.save(out);
  out.u32(cycle_accumulator);
  out.u32(cycles_per_count);
  out.u32(down_counter);
  out.boolean(interrupt_pending);
}

void sim40_module::load_state(SnapshotReader& in) {
  regs.load(in);
  cycle_accumulator = in.u32();
  cycles_per_count = in.u32();
  // A rate that is neither of the two known ones becomes 0, which clock treats as stopped.
  if (cycles_per_count != kFastCount && cycles_per_count != kSlowCount) cycles_per_count = 0;
  down_counter = in.u32() & 0xFF;
  interrupt_pending = in.boolean();
  recompute_chip_selects();
}
