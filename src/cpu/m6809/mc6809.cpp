/*
 * Holds the non-template side of the 6809 interpreter: the entry point that runs one instruction
 * through the virtual read and write, the register moves of TFR and EXG, and the snapshot record.
 * Both moves go through one getter and one setter that map a 4-bit code to a register field.
 * Saving and loading walk the same fields in the same order.
 */
#include "cpu/m6809/mc6809.h"

#include "cpu/m6809/mc6809_impl.h"

template int32_t mc6809::step_instruction<mc6809>(mc6809&);

int32_t mc6809::execute() {
  return step_cpu(*this);
}

// TFR/EXG register codes: 0 D, 1 X, 2 Y, 3 U, 4 S, 5 PC, 8 A, 9 B, 10 CC, 11 DP; the other
// codes read as 0xFF and take no value.
uint32_t mc6809::tfr_get(int code) const {
  switch (code) {
    case 0:
      return d;
    case 1:
      return x;
    case 2:
      return y;
    case 3:
      return u;
    case 4:
      return s;
    case 5:
      return pc;
    case 8:
      return a;
    case 9:
      return b;
    case 10:
      return cc;
    case 11:
      return dp_base >> 8;
    default:
      return 0xFF;
  }
}

void mc6809::tfr_set(int code, uint32_t value) {
  switch (code) {
    case 0:
      d = value & 0xFFFF;
      break;
    case 1:
      x = value & 0xFFFF;
      break;
    case 2:
      y = value & 0xFFFF;
      break;
    case 3:
      u = value & 0xFFFF;
      break;
    case 4:
      s = value & 0xFFFF;
      break;
    case 5:
      pc = value & 0xFFFF;
      break;
    case 8:
      a = static_cast<uint8_t>(value);
      break;
    case 9:
      b = static_cast<uint8_t>(value);
      break;
    case 10:
      cc = static_cast<uint8_t>(value);
      break;
    case 11:
      dp_base = (value & 0xFF) << 8;
      break;
    default:
      break;
  }
}

void mc6809::transfer(uint8_t post) {
  const int src = post >> 4, dst = post & 0x0F;
  // Mixing an 8-bit and a 16-bit code loads 0xFF: post 0x18 (X to A) has 1 ^ 8 = 9, bit 3 set, so
  // A becomes 0xFF.
  const uint32_t v = ((src ^ dst) & 8) || src >= 12 ? 0xFF : tfr_get(src);
  tfr_set(dst, v);
}

void mc6809::exchange(uint8_t post) {
  const int r1 = post >> 4, r2 = post & 0x0F;
  if ((r1 ^ r2) & 8) {
    tfr_set(r1, 0xFF);
    tfr_set(r2, 0xFF);
    return;
  }
  // Both values are read before either register is written; otherwise the second register would
  // get its own value back.
  const uint32_t v1 = tfr_get(r1), v2 = tfr_get(r2);
  tfr_set(r1, v2);
  tfr_set(r2, v1);
}

void mc6809::save_state(SnapshotWriter& out) const {
  // Nine 32-bit and six 8-bit fields make 36 + 6 = 42 bytes, which is kStateSize; load_state has
  // to read them in this order.
  out.u32(pc);
  out.u32(reserved);
  out.u32(d);
  out.u32(dp_base);
  out.u32(u);
  out.u32(s);
  out.u32(x);
  out.u32(y);
  out.u32(ea);
  out.u8(cc);
  out.u8(opcode);
  out.u8(irq_line);
  out.u8(firq_line);
  out.u8(nmi_line);
  out.u8(wait_flags);
}

// The 16-bit fields are masked so that a foreign record cannot break the zero upper halves
// the instruction code relies on.
void mc6809::load_state(SnapshotReader& in) {
  pc = in.u32() & 0xFFFF;
  reserved = in.u32();
  d = in.u32() & 0xFFFF;
  dp_base = in.u32() & 0xFF00;
  u = in.u32() & 0xFFFF;
  s = in.u32() & 0xFFFF;
  x = in.u32() & 0xFFFF;
  y = in.u32() & 0xFFFF;
  ea = in.u32() & 0xFFFF;
  cc = in.u8();
  opcode = in.u8();
  irq_line = in.u8();
  firq_line = in.u8();
  nmi_line = in.u8();
  wait_flags = in.u8();
}
