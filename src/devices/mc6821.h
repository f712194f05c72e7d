// mc6821: one 6821 peripheral interface adapter. The board writes a register and then reads
// the one-shot event fields of that write to drive its devices; before a read it loads the
// input pins. The MPU4 embeds seven, the MPU3 four.
#pragma once

#include <cstddef>
#include <cstdint>

class SnapshotReader;
class SnapshotWriter;

class mc6821 {
 public:
  static constexpr std::size_t kStateSize = 16;

  uint8_t ca1_latch = 0, cb1_latch = 0;
  uint8_t spare1 = 0, spare2 = 0;
  // Bit 7 IRQ1 flag, 6 IRQ2 flag, 5-3 C2 control, 2 data/direction select, 1 C1 edge
  // (1 rising), 0 C1 interrupt enable.
  uint8_t cra = 0, crb = 0;
  uint8_t ora = 0, orb = 0;
  uint8_t input_a = 0, input_b = 0;  // pin levels the board presents
  uint8_t ddra = 0, ddrb = 0;        // 1 = output
  uint8_t ca1_level = 0, cb1_level = 0;
  uint8_t ca2_level = 0, cb2_level = 0;

  // Events of the last write (the A read strobe: of the last read).
  uint8_t changed_a = 0, changed_b = 0;  // old XOR new of a data register write
  uint8_t ca2_changed = 0, cb2_changed = 0;
  uint8_t ca2_set = 0, cb2_set = 0;  // a control write selected manual output mode
  uint8_t a_written = 0, b_written = 0;
  uint8_t a_read_strobe = 0;
  uint8_t b_write_strobe = 0;

  void reset() { *this = mc6821{}; }
  uint8_t read(int reg);
  void write(int reg, uint8_t byte);
  void set_ca1(int level);
  void set_cb1(int level);

  // The interrupt request of one side: IRQ1 flag and enable, or IRQ2 flag with C2 an
  // interrupt-enabled input.
  static bool side_irq(uint8_t cr) { return (cr & 0x81) == 0x81 || (cr & 0x68) == 0x48; }
  bool irq_a() const { return side_irq(cra); }
  bool irq_b() const { return side_irq(crb); }

  void save_state(SnapshotWriter& w) const;
  void load_state(SnapshotReader& r);

 private:
  void clear_write_events();
  static void write_control(uint8_t& cr, uint8_t byte, uint8_t& c2_level, uint8_t& c2_set,
                            uint8_t& c2_changed);
  static void set_c1(uint8_t& cr, uint8_t& stored, int level);
};
