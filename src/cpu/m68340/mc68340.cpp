/*
 * Joins the processor core to its four on-chip modules. execute runs one instruction and hands its
 * cycles to clock_modules, which advances the modules and turns their pending state into interrupt
 * requests. Data accesses that in_window accepts, using the fields decoded by write_mbar, go
 * through module_read and module_write, which pick the module by offset.
 */
#include "cpu/m68340/mc68340.h"

#include "cpu/m68000/mc68000_impl.h"

mc68340::mc68340() : sim(*this, output), timer(output), serial(output), dma(*this, output) {}

int mc68340::execute() {
  return clock_modules(step_cpu(*this));
}

// The irq tests run on every call, so a source that stays pending asks again after the next
// instruction.
int mc68340::clock_modules(int cycles) {
  timer.clock(cycles);
  if (timer.irq(1)) request_interrupt(timer.level(1), timer.vector(1));
  if (timer.irq(0)) request_interrupt(timer.level(0), timer.vector(0));
  if (sim.clock(cycles))
    sim.interrupt_pending = request_interrupt(sim.periodic_level(), sim.periodic_vector());
  // Clocked before its irq tests, so a transfer that finishes here requests its interrupt in the
  // same call.
  if (dma.active()) dma.clock(cycles);
  if (dma.irq(1)) request_interrupt(dma.level(1), dma.vector(1));
  if (dma.irq(0)) request_interrupt(dma.level(0), dma.vector(0));
  serial.clock();
  if (serial.irq()) request_interrupt(serial.level(), serial.vector());
  return cycles;
}

void mc68340::reset() {
  mc68000::reset();
  sim.reset();
  timer.reset();
  serial.reset();
  dma.reset();
}

// For example, 0x00040005 puts the window at 0x40000, makes it valid and, through bit 2, turns it
// off for function code 1.
void mc68340::write_mbar(uint32_t value) {
  module_base = value & ~(kWindowSize - 1);
  module_valid = value & 1;
  space_mask = (value >> 1) & 0x1FF;
  // Bit 9 of the value stands for function codes 8-15 as a group, so it is spread over all eight
  // mask bits.
  if (value & 0x200) space_mask |= 0xFF00;
}

uint32_t mc68340::module_read(uint32_t offset, int size) {
  if (offset < sim40_module::kSize) return sim.read(offset, size);
  // The unsigned subtraction checks both bounds at once: an offset below kTimerOffset wraps to a
  // huge number and fails.
  if (offset - kTimerOffset < timer40_module::kSize) return timer.read(offset - kTimerOffset, size);
  if (offset - kSerialOffset < kSerialEnd - kSerialOffset)
    return size == 1 ? serial.read(offset - kSerialOffset) : 0;
  if (offset - kDmaOffset < dma_module::kSize) return dma.read(offset - kDmaOffset, size);
  return 0;
}

// Uses the same offset map as module_read, so the two must change together. Offsets that no module
// claims are ignored.
void mc68340::module_write(uint32_t offset, uint32_t value, int size) {
  if (offset < sim40_module::kSize)
    sim.write(offset, value, size);
  else if (offset - kTimerOffset < timer40_module::kSize)
    timer.write(offset - kTimerOffset, value, size);
  else if (offset - kSerialOffset < kSerialEnd - kSerialOffset) {
    // The serial module takes bytes only; wider writes are dropped, just as wider reads give 0.
    if (size == 1) serial.write(offset - kSerialOffset, value);
  } else if (offset - kDmaOffset < dma_module::kSize)
    dma.write(offset - kDmaOffset, value, size);
}

int32_t mc68340::peek_module(uint32_t address) const {
  if (!in_window(address, 5)) return -1;
  const uint32_t offset = address - module_base;
  if (offset < sim40_module::kSize) return static_cast<int32_t>(sim.read(offset, 1));
  if (offset - kTimerOffset < timer40_module::kSize)
    return static_cast<int32_t>(timer.read(offset - kTimerOffset, 1));
  // Serial registers go through peek instead of read, to keep the view free of read side effects.
  if (offset - kSerialOffset < kSerialEnd - kSerialOffset)
    return serial.peek(offset - kSerialOffset);
  if (offset - kDmaOffset < dma_module::kSize)
    return static_cast<int32_t>(dma.read(offset - kDmaOffset, 1));
  return 0;
}

// The order and widths here are the snapshot's layout, and load_state must read them back
// identically.
void mc68340::save_state(SnapshotWriter& out) const {
  mc68000::save_state(out);
  out.u32(module_base);
  out.u8(module_valid);
  out.u32(space_mask);
  sim.save_state(out);
  timer.save_state(out);
  serial.save_state(out);
  dma.save_state(out);
}

void mc68340::load_state(SnapshotReader& in) {
  mc68000::load_state(in);
  // The masks hold restored values to what write_mbar can produce; a base with low bits set would
  // never match in in_window.
  module_base = in.u32() & ~(kWindowSize - 1);
  module_valid = in.u8() & 1;
  space_mask = in.u32() & 0xFFFF;
  sim.load_state(in);
  timer.load_state(in);
  serial.load_state(in);
  dma.load_state(in);
}
