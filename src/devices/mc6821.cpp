/*
 * Models a two-port parallel interface. Bit 2 of each control register decides whether the port's
 * address reaches its data or its direction register. write() leaves event flags describing that
 * one write, while set_ca1() and set_cb1() latch input edges in bit 7 of the control registers
 * until the port data is read.
 */
#include "devices/mc6821.h"

#include "platform/snapshot.h"

namespace {
constexpr uint8_t kC2Mode = 0x38;
constexpr uint8_t kC2Strobe = 0x28;  // C2 control 101
}  // namespace

uint8_t mc6821::read(int reg) {
  a_read_strobe = 0;
  switch (reg & 3) {
    case 0:
      if (!(cra & 0x04)) return ddra;
      // Reading port data acknowledges both interrupt flags, bits 6 and 7; reading the direction
      // register leaves them set.
      cra &= 0x3F;
      if ((cra & kC2Mode) == kC2Strobe) a_read_strobe = 1;
      return static_cast<uint8_t>((ora & ddra) | input_a);
    case 1:
      return cra;
    case 2:
      if (!(crb & 0x04)) return ddrb;
      crb &= 0x3F;
      // Output bits come from the latch, input bits from the pins: ddrb 0xF0, orb 0xA5 and input_b
      // 0x3C read as 0xAC.
      return static_cast<uint8_t>((orb & ddrb) | (input_b & ~ddrb));
    default:
      return crb;
  }
}

void mc6821::clear_write_events() {
  changed_a = changed_b = 0;
  ca2_changed = cb2_changed = 0;
  ca2_set = cb2_set = 0;
  a_written = b_written = 0;
  b_write_strobe = 0;
}

void mc6821::write_control(uint8_t& cr, uint8_t byte, uint8_t& c2_level, uint8_t& c2_set,
                           uint8_t& c2_changed) {
  // The program can't write the two flag bits, so they survive a control write.
  cr = static_cast<uint8_t>((cr & 0xC0) | (byte & 0x3F));
  // C2 follows the program only with bits 4 and 5 set; bit 3 is then its level, so 0x38 drives it
  // high and 0x30 low.
  if ((cr & 0x30) != 0x30) return;
  c2_set = 1;
  uint8_t level = (cr >> 3) & 1;
  if (level != c2_level) c2_changed = 1;
  c2_level = level;
}

void mc6821::write(int reg, uint8_t byte) {
  // Events last until the next write to any register, so they must be examined before it.
  clear_write_events();
  switch (reg & 3) {
    case 0:
      if (cra & 0x04) {
        a_written = 1;
        changed_a = ora ^ byte;
        ora = byte;
      } else {
        ddra = byte;
      }
      break;
    case 1:
      write_control(cra, byte, ca2_level, ca2_set, ca2_changed);
      break;
    case 2:
      if (crb & 0x04) {
        b_written = 1;
        changed_b = orb ^ byte;
        orb = byte;
        if ((crb & kC2Mode) == kC2Strobe) b_write_strobe = 1;
      } else {
        ddrb = byte;
      }
      break;
    default:
      write_control(crb, byte, cb2_level, cb2_set, cb2_changed);
      break;
  }
}

void mc6821::set_c1(uint8_t& cr, uint8_t& stored, int level) {
  uint8_t l = level ? 1 : 0;
  if (l == stored) return;
  stored = l;
  bool rising_edge_selected = cr & 0x02;
  // Bit 1 selects the active edge: when clear, only a change from 1 to 0 sets the flag.
  if (l == (rising_edge_selected ? 1 : 0)) cr |= 0x80;
}

void mc6821::set_ca1(int level) {
  set_c1(cra, ca1_level, level);
}
void mc6821::set_cb1(int level) {
  set_c1(crb, cb1_level, level);
}

void mc6821::save_state(SnapshotWriter& w) const {
  for (uint8_t v : {cra, crb, ddra, ddrb, ora, orb, ca1_level, ca2_level, cb1_level, cb2_level,
                    input_a, input_b, ca1_latch, cb1_latch, spare1, spare2})
    w.u8(v);
}

void mc6821::load_state(SnapshotReader& r) {
  for (uint8_t* v : {&cra, &crb, &ddra, &ddrb, &ora, &orb, &ca1_level, &ca2_level, &cb1_level,
                     &cb2_level, &input_a, &input_b, &ca1_latch, &cb1_latch, &spare1, &spare2})
    *v = r.u8();
  // set_c1() compares against 0 or 1, so any other stored level would look like an edge.
  for (uint8_t* v : {&ca1_level, &ca2_level, &cb1_level, &cb2_level}) *v &= 1;
}
