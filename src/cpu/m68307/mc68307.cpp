/*
 * Joins the 68000 core to the on-chip modules: it steps them after each execute() and turns their
 * interrupt flags into requests. Data accesses first call data_space(), then try the module
 * window, then the CPU-space registers, and finally external memory through a chip select. Writing
 * MBAR moves the window, so it changes where later accesses go.
 */
#include "cpu/m68307/mc68307.h"

mc68307::mc68307() : SIM(*this), mbus(*this) {}

void mc68307::reset() {
  SIM.reset();
  timer.reset();
  mbus.reset();
  // The window stays off until the program writes MBAR, so the vectors come from CS0.
  module_valid = 0;
  mc68000::reset();
  // Assigned directly, not through set_module_base(), so the window remains off.
  MBAR = kResetMbar;
  SCR = kResetScr;
}

// Modules advance only after the core returns, by the cycles it reports, so their interrupt
// requests are raised between calls.
int mc68307::execute() {
  const int cycles = mc68000::execute();
  clock_modules(cycles);
  return cycles;
}

// The timer receives the cycle count, but the UART and M-Bus step once per call, so the M-Bus
// delay counts calls rather than cycles. PICR holds one level per source in the low three bits of
// each nibble, timer 0 in the top one. With PIVR 0x40 the timers use vectors 0x4A and 0x4B and the
// M-Bus 0x4D; the UART supplies its own vector.
void mc68307::clock_modules(int cycles) {
  timer.clock(cycles);
  const uint16_t picr = SIM.word(sim_module::PICR);
  const uint8_t pivr = SIM.byte(sim_module::PIVR);
  const int base_vector = pivr & 0xF0;
  if (timer.interrupt(0)) request((picr >> 12) & 7, base_vector | 0x0A);
  if (timer.interrupt(1)) request((picr >> 8) & 7, base_vector | 0x0B);
  UART.clock();
  if (UART.interrupt()) request((picr >> 4) & 7, UART.UIVR);
  mbus.clock();
  if (mbus.interrupt()) request(picr & 7, base_vector | 0x0D);
}

// The low 12 bits become address bits 12-23, so 0x0123 puts the base at 0x123000. Bit 12 forces
// space_mask to 7; otherwise the top three bits supply it.
void mc68307::set_module_base(uint16_t value) {
  module_base = static_cast<uint32_t>(value & 0xFFF) << 12;
  module_valid = 1;
  space_mask = (value & 0x1000) ? 7u : static_cast<uint32_t>(value >> 13) & 7;
}

// Each module gets an offset relative to its own range; gaps between the ranges read as 0.
uint8_t mc68307::module_read8(uint32_t o) {
  if (o < kSimEnd) return SIM.read8(o);
  if (o >= kUartFirst && o < kUartEnd) return UART.read(o - kUartFirst);
  if (o >= kTimerFirst && o < kTimerEnd) return timer.read8(o - kTimerFirst);
  if (o >= kMbusFirst && o < kMbusEnd) return mbus.read(o - kMbusFirst);
  return 0;
}

void mc68307::module_write8(uint32_t o, uint8_t v) {
  if (o < kSimEnd)
    SIM.write8(o, v);
  else if (o >= kUartFirst && o < kUartEnd)
    UART.write(o - kUartFirst, v);
  else if (o >= kTimerFirst && o < kTimerEnd)
    timer.write8(o - kTimerFirst, v);
  else if (o >= kMbusFirst && o < kMbusEnd)
    mbus.write(o - kMbusFirst, v);
}

uint32_t mc68307::data_read8(uint32_t a) {
  data_space();
  // A negative offset means the address is outside the module window.
  if (const int32_t o = window_offset(a); o >= 0) return module_read8(static_cast<uint32_t>(o));
  if (cpu_space_register(a)) return 0;
  return read8(a, chip_select(a));
}

uint32_t mc68307::data_read16(uint32_t a) {
  data_space();
  if (const int32_t o = window_offset(a); o >= 0) {
    const auto off = static_cast<uint32_t>(o);
    if (off < kSimEnd) return SIM.read16(off);
    if (off >= kTimerFirst && off < kTimerEnd) return timer.read16(off - kTimerFirst);
    // Only the SIM and timer ranges answer 16-bit reads; the UART and M-Bus are reached by byte.
    return 0;
  }
  if (cpu_space_register(a)) {
    switch (a) {
      case 0xF2:
        return MBAR;
      case 0xF4:
        // SCR is 32 bits wide, with its high half at 0xF4 and its low half at 0xF6.
        return SCR >> 16;
      case 0xF6:
        return SCR & 0xFFFF;
      default:
        return 0;
    }
  }
  return read16(a, chip_select(a));
}

uint32_t mc68307::data_read32(uint32_t a) {
  data_space();
  if (const int32_t o = window_offset(a); o >= 0) {
    const auto off = static_cast<uint32_t>(o);
    if (off < kSimEnd) return SIM.read32(off);
    if (off >= kTimerFirst && off < kTimerEnd) return timer.read32(off - kTimerFirst);
    return 0;
  }
  if (cpu_space_register(a)) return 0;
  return read32(a, chip_select(a));
}

void mc68307::data_write8(uint32_t a, uint32_t v) {
  data_space();
  if (const int32_t o = window_offset(a); o >= 0) {
    module_write8(static_cast<uint32_t>(o), static_cast<uint8_t>(v));
    return;
  }
  // Byte writes to the CPU-space registers are dropped; setting them takes a word or long write.
  if (cpu_space_register(a)) return;
  write8(a, v, chip_select(a));
}

void mc68307::data_write16(uint32_t a, uint32_t v) {
  data_space();
  const auto w = static_cast<uint16_t>(v);
  if (const int32_t o = window_offset(a); o >= 0) {
    const auto off = static_cast<uint32_t>(o);
    if (off < kSimEnd)
      SIM.write16(off, w);
    else if (off >= kTimerFirst && off < kTimerEnd)
      timer.write16(off - kTimerFirst, w);
    return;
  }
  if (cpu_space_register(a)) {
    switch (a) {
      case 0xF2:
        MBAR = w;
        // The window moves at once, so the next data access already decodes against the new base.
        set_module_base(w);
        break;
      case 0xF4:
        SCR = (SCR & 0xFFFF) | static_cast<uint32_t>(w) << 16;
        break;
      case 0xF6:
        SCR = (SCR & 0xFFFF0000u) | w;
        break;
      default:
        break;
    }
    return;
  }
  write16(a, w, chip_select(a));
}

void mc68307::data_write32(uint32_t a, uint32_t v) {
  data_space();
  if (const int32_t o = window_offset(a); o >= 0) {
    const auto off = static_cast<uint32_t>(o);
    if (off < kSimEnd)
      SIM.write32(off, v);
    else if (off >= kTimerFirst && off < kTimerEnd)
      timer.write32(off - kTimerFirst, v);
    return;
  }
  if (cpu_space_register(a)) {
    if (a == 0xF2) {
      // MBAR itself keeps its value; the low word sets the window and SCR's low word.
      set_module_base(static_cast<uint16_t>(v));
      SCR = (SCR & 0xFFFF0000u) | (v & 0xFFFF);
    } else if (a == 0xF4) {
      SCR = v;
    }
    return;
  }
  write32(a, v, chip_select(a));
}
