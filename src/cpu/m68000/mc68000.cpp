#include "cpu/m68000/mc68000.h"

#include <algorithm>

#include "cpu/m68000/mc68000_impl.h"

namespace {

constexpr int kMaxCarriedCycles = 1024;

constexpr uint8_t vector_entry_cycles(int v) {
  if (v <= 1) return 40;
  if (v <= 3) return 50;
  if (v == 4) return 34;
  if (v == 5) return 38;
  if (v == 6) return 40;
  if (v <= 9) return 34;
  if (v <= 14) return 4;
  if (v == 15) return 44;
  if (v <= 23) return 4;
  if (v <= 31) return 44;
  if (v <= 47) return 34;
  return 4;
}

constexpr uint8_t accepted_levels[8] = {0xFE, 0xFC, 0xF8, 0xF0, 0xE0, 0xC0, 0x80, 0x80};

}  // namespace

const std::vector<m68k::FormRow>& m68k::form_rows() {
  static const std::vector<FormRow> rows = OpcodeTable<mc68000>().forms;
  return rows;
}

template int32_t mc68000::step_cpu<mc68000>(mc68000&);
template int32_t mc68000::step_pending<mc68000>(mc68000&);
template std::vector<m68k::OpcodeRow<mc68000>> m68k::opcode_rows<mc68000>();
template const m68k::Dispatch<mc68000> m68k::dispatch<mc68000>;

int mc68000::execute() {
  return step_cpu(*this);
}

void mc68000::set_cpu_type(int type) {
  cpu_type = (type == 1 || type == 2 || type == 4 || type == 8) ? type : 1;
}

void mc68000::reset() {
  stopped = 0;
  T1 = T0 = 0;
  S = 1;
  M = 0;
  interrupt_mask = 7;
  VBR = 0;
  A[7] = data_read32(0);
  PC = data_read32(4);
  if (cpu_type == 0) cpu_type = 1;
  if (!tables_built) {
    set_cpu_type(8);
    m68k::dispatch_table<mc68000>();
    tables_built = true;
  }
}

uint32_t mc68000::get_ccr() const {
  return (X ? 0x10 : 0) | (N >> 31) << 3 | (not_z ? 0 : 4) | (V ? 2 : 0) | (C ? 1 : 0);
}

uint32_t mc68000::get_sr() const {
  return (T1 ? 0x8000 : 0) | (T0 ? 0x4000 : 0) | (S ? 0x2000 : 0) | (M ? 0x1000 : 0) |
         (interrupt_mask & 7) << 8 | get_ccr();
}

void mc68000::set_ccr(uint32_t b) {
  X = (b >> 4) & 1;
  N = (b & 8) << 28;
  not_z = (b & 4) ? 0 : 1;
  V = (b >> 1) & 1;
  C = b & 1;
}

void mc68000::set_sr(uint32_t value) {
  value &= (cpu_type & 0xC) ? 0xF71F : 0xA71F;
  T1 = (value >> 15) & 1;
  T0 = (value >> 14) & 1;
  interrupt_mask = (value >> 8) & 7;
  set_ccr(value & 0xFF);
  set_s_and_m((value >> 13) & 1, (value >> 12) & 1);
}

void mc68000::set_s_and_m(uint32_t s, uint32_t m) {
  s = s ? 1 : 0;
  m = (m && (cpu_type & 0xC)) ? 1 : 0;
  if (S == s && M == m) return;
  stack_slot(S, M) = A[7];
  S = s;
  M = m;
  A[7] = stack_slot(S, M);
}

void mc68000::set_supervisor(uint32_t s) {
  s = s ? 1 : 0;
  if (S == s) return;
  stack_slot(S, M) = A[7];
  S = s;
  A[7] = stack_slot(S, M);
}

void mc68000::enter_exception(int vector, uint32_t stacked_pc) {
  const uint32_t old_sr = get_sr();
  stopped = 0;
  T1 = T0 = 0;
  set_supervisor(1);
  if (cpu_type & 0xE) {
    A[7] -= 2;
    data_write16(A[7], static_cast<uint32_t>(vector) * 4);
  }
  A[7] -= 4;
  data_write32(A[7], stacked_pc);
  A[7] -= 2;
  data_write16(A[7], old_sr);
  PC = data_read32(VBR + 4 * static_cast<uint32_t>(vector));
}

int32_t mc68000::take_exception_at_start(int vector, uint32_t extension_bytes) {
  vector &= 0xFF;
  enter_exception(vector, PC - 2 - extension_bytes);
  return vector_entry_cycles(vector);
}

int32_t mc68000::take_exception(int vector) {
  vector &= 0xFF;
  enter_exception(vector, PC);
  return vector_entry_cycles(vector);
}

bool mc68000::request_interrupt(int level, int vector) {
  if (level < 0 || level > 7 || !((accepted_levels[interrupt_mask & 7] >> level) & 1)) return true;
  carried_cycles += take_exception(vector);
  interrupt_mask = static_cast<uint32_t>(level);
  return false;
}

void mc68000::save_state(SnapshotWriter& out) const {
  for (uint32_t r : D) out.u32(r);
  for (uint32_t r : A) out.u32(r);
  for (uint32_t r : stack_bank) out.u32(r);
  // The slots after PC and CAAR once held the last instruction's address and opcode, which no
  // step reads back: the PC and 0 keep the record's layout.
  for (uint32_t r : {PC, PC, VBR, SFC, DFC, CACR, CAAR, 0u}) out.u32(r);
  out.u8(static_cast<uint8_t>(cpu_type));
  out.u16(static_cast<uint16_t>(get_sr()));
  out.u8(static_cast<uint8_t>(stopped));
  out.u8(static_cast<uint8_t>(function_code));
  out.i32(0);  // once the last step's cycles, which nothing read back
  out.i32(carried_cycles);
  out.boolean(tables_built);
}

// The status register goes through its flag words so that a foreign record leaves them in the
// 0/1 form the handlers expect; A7 is loaded after it and stays the active stack pointer.
void mc68000::load_state(SnapshotReader& in) {
  for (uint32_t& r : D) r = in.u32();
  uint32_t a[8];
  for (uint32_t& r : a) r = in.u32();
  for (uint32_t& r : stack_bank) r = in.u32();
  uint32_t unused;
  for (uint32_t* r : {&PC, &unused, &VBR, &SFC, &DFC, &CACR, &CAAR, &unused}) *r = in.u32();
  const int type = in.u8();
  if (type == 0)
    cpu_type = 0;  // not reset yet
  else
    set_cpu_type(type);
  const uint32_t sr = in.u16();
  T1 = (sr >> 15) & 1;
  T0 = (sr >> 14) & 1;
  S = (sr >> 13) & 1;
  M = (cpu_type & 0xC) ? (sr >> 12) & 1 : 0;
  interrupt_mask = (sr >> 8) & 7;
  set_ccr(sr & 0xFF);
  for (int i = 0; i < 8; ++i) A[i] = a[i];
  stopped = in.u8() ? 1 : 0;
  function_code = in.u8() & 7;
  in.i32();
  // Exception entries waiting for the next step: a few dozen cycles each. A foreign count would
  // make that step last for billions of cycles of every clocked module.
  carried_cycles = std::clamp(in.i32(), 0, kMaxCarriedCycles);
  tables_built = in.boolean();
}
