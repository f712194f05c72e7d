// scn68681: the parallel port of the MPU4's SCN68681 DUART as the payout hopper interface:
// two pulse generators stand for the coin pulses of up to two hoppers, read back on the
// input port with a selectable inversion.
#pragma once

#include <cstddef>
#include <cstdint>

class SnapshotReader;
class SnapshotWriter;

class scn68681 {
 public:
  static constexpr std::size_t kStateSize = 13;

  uint8_t register13 = 0;  // stored only
  uint16_t timer_a = 0, timer_b = 0;
  uint8_t pulse_a = 0, pulse_b = 0;
  uint8_t motor_a = 0, motor_b = 0;
  uint8_t invert_a = 0, invert_b = 0;
  uint8_t spare = 0;
  uint8_t output_port = 0;  // register 14 sets bits, 15 clears them

  void reset();
  void tick();
  // Bit 4 of the port byte runs hopper A.
  void set_motor(uint8_t port_byte);
  void set_lines(int invert_line_a, int motor_line_a, int invert_line_b, int motor_line_b);
  void write(int reg, uint8_t byte);
  uint8_t read(int reg) const;

  void save_state(SnapshotWriter& w) const;
  void load_state(SnapshotReader& r);

 private:
  static void run(int on, uint8_t& motor, uint16_t& timer, uint8_t& pulse);
  static void step(uint16_t& timer, uint8_t& pulse);
};
