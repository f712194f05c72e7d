/*
 * Resets the state that Z80 boards have in common, and writes and reads their snapshot record.
 * Saving and measuring go through one routine, so the size by which load_state recognises a record
 * without registers follows what is written. Loading has to take the fields in exactly the order
 * they were saved.
 */
#include "boards/z80_board.h"

#include <cstdio>

#include "machine/settings.h"
#include "platform/snapshot.h"

void Z80Board::reset_common() {
  step_counter = 0;
  nmi_pending = irq_pending = nmi_in_service = irq_in_service = 0;
  nmi_cycles = irq_cycles = 0;
  reset();
  psg.reset();
  psg.set_clock(1000000);
  meter_store.reset();
}

namespace {

// The CPU's register record; kept in one place so that it can follow the core's own.
void save_registers(SnapshotWriter& out, const z80cpu& c) {
  for (uint32_t r : {c.AF, c.BC, c.DE, c.HL, c.IX, c.IY, c.PC, c.SP, c.AF_, c.BC_, c.DE_, c.HL_})
    out.u16(static_cast<uint16_t>(r));
  for (uint32_t r : {c.IFF1, c.IFF2, c.halted, c.IM, c.I, c.R, c.r_written})
    out.u8(static_cast<uint8_t>(r));
}

void load_registers(SnapshotReader& in, z80cpu& c) {
  for (uint32_t* r :
       {&c.AF, &c.BC, &c.DE, &c.HL, &c.IX, &c.IY, &c.PC, &c.SP, &c.AF_, &c.BC_, &c.DE_, &c.HL_})
    *r = in.u16();
  c.IFF1 = in.u8() & 1;
  c.IFF2 = in.u8() & 1;
  c.halted = in.u8() & 1;
  const uint8_t im = in.u8();
  // A mode other than 0, 1 or 2 becomes 0; before_instruction raises the NMI only in mode 1.
  c.IM = im <= 2 ? im : 0;
  c.I = in.u8();
  c.R = in.u8();
  c.r_written = in.u8();
}

}  // namespace

void Z80Board::save_record(SnapshotWriter& out, bool registers) const {
  out.bytes(memory.data(), memory.size());
  out.i32(step_counter);
  if (registers) save_registers(out, *this);
  save_parts(out, leds, meter_store, lamp_store, triac_store, psg);
}

std::size_t Z80Board::short_state_size() const {
  return record_size([this](SnapshotWriter& out) { save_record(out, false); });
}

void Z80Board::load_state(SnapshotReader& in, bool older_record) {
  // The length tells the two record forms apart: the registers add 31 bytes, twelve 16-bit values
  // and seven single bytes.
  const bool registers = !older_record || in.remaining() != short_state_size();
  if (registers) require_whole_record(in, *this, "Z80 board");
  in.bytes(memory.data(), memory.size());
  const int32_t steps = in.i32();
  // A counter outside 0 to 799999, the range that count_step keeps, restarts at 0.
  step_counter = steps >= 0 && steps < kStepPeriod ? steps : 0;
  if (registers) load_registers(in, *this);
  load_parts(in, leds, meter_store, lamp_store, triac_store, psg);
}

void Z80Board::log_access(const char* format, ...) const {
  if (!owner || !owner->host().log) return;
  char text[128];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  owner->Log(text, log_category::kMisc);
}
