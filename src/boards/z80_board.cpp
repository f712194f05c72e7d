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

void Z80Board::load_state(SnapshotReader& in) {
  const bool registers = in.remaining() != short_state_size();
  if (registers) require_whole_record(in, *this, "Z80 board");
  in.bytes(memory.data(), memory.size());
  const int32_t steps = in.i32();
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

const std::array<Z80RegisterRow, 15> kZ80RegisterRows = {{
    {"Z80_PC", "PC:", 4, true},
    {"Z80_AF", "AF:", 4, true},
    {"Z80_BC", "BC:", 4, true},
    {"Z80_DE", "DE:", 4, true},
    {"Z80_HL", "HL:", 4, true},
    {"Z80_IX", "IX:", 4, true},
    {"Z80_IY", "IY:", 4, true},
    {"Z80_SP", "SP:", 4, true},
    {"Z80_AAF", "AF':", 4, true},
    {"Z80_ABC", "BC':", 4, true},
    {"Z80_ADE", "DE':", 4, true},
    {"Z80_AHL", "HL':", 4, true},
    {"Z80_FLAGS", "SZ5H3VNC", 0, false},
    {"Z80_IM", "IM:", 1, false},
    {"Z80_I", "I:", 2, false},
}};

namespace {

// The register fields of the twelve writable rows, in row order.
template <class Cpu>
auto register_field(Cpu& c, int row) -> decltype(&c.PC) {
  decltype(&c.PC) const fields[12] = {&c.PC, &c.AF, &c.BC,  &c.DE,  &c.HL,  &c.IX,
                                      &c.IY, &c.SP, &c.AF_, &c.BC_, &c.DE_, &c.HL_};
  return row >= 0 && row < 12 ? fields[row] : nullptr;
}

}  // namespace

uint32_t z80_register_value(const z80cpu& cpu, int row) {
  if (const uint32_t* field = register_field(cpu, row)) return *field & 0xFFFF;
  switch (row) {
    case 12:
      return cpu.f();
    case 13:
      return cpu.IM & 0xF;
    case 14:
      return cpu.I & 0xFF;
    default:
      return 0;
  }
}

std::string z80_register_text(const z80cpu& cpu, int row) {
  if (row < 0 || row >= static_cast<int>(kZ80RegisterRows.size())) return {};
  const uint32_t v = z80_register_value(cpu, row);
  const int digits = kZ80RegisterRows[static_cast<size_t>(row)].digits;
  if (digits == 0) {
    std::string bits;
    for (int b = 7; b >= 0; --b) bits += (v >> b) & 1 ? '1' : '0';
    return bits;
  }
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, v);
  return text;
}

bool z80_register_write(z80cpu& cpu, int row, uint32_t value) {
  uint32_t* field = register_field(cpu, row);
  if (!field) return false;
  *field = value & 0xFFFF;
  return true;
}
