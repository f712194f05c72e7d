// mc6840: a 6840 programmable timer module, three 16-bit down-counters with latches and an
// interrupt status. Only continuous 16-bit mode on the internal clock is counted. The board
// clocks it with each instruction's cycles; the MPU4 embeds two, the MPU3 one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class SnapshotReader;
class SnapshotWriter;

class mc6840 {
 public:
  static constexpr std::size_t kStateSize = 19;

  uint8_t msb_buffer = 0;  // high byte for the next latch write
  uint8_t spare = 0;
  uint8_t status_read_latch = 0;
  uint8_t prescaler = 8;  // timer 3's divide-by-8
  std::array<uint16_t, 3> latch{0xFFFF, 0xFFFF, 0xFFFF};
  std::array<uint8_t, 3> cr{1, 0, 0};  // CR1 bit 0: internal reset
  // Events of the last write.
  std::array<uint8_t, 3> output_changed{};  // bit 7 of the control register changed
  std::array<uint8_t, 3> latch_written{};
  uint8_t status = 0;  // bits 0-2 timer flags, bit 7 composite interrupt
  std::array<uint16_t, 3> counter{0xFFFF, 0xFFFF, 0xFFFF};

  void reset() { *this = mc6840{}; }
  void write(int reg, uint8_t byte);
  uint8_t read(int reg);
  void clock(int cycles);
  void tick_external1();
  void tick_external2();

  bool irq() const { return status & 0x80; }
  // Timer 1-3's interrupt flag.
  bool timer_flag(int timer) const {
    return timer >= 1 && timer <= 3 && (status >> (timer - 1)) & 1;
  }

  void save_state(SnapshotWriter& w) const;
  void load_state(SnapshotReader& r);

 private:
  void recompute_irq();
  void write_control(int n, uint8_t byte);
  bool count_plain(int n, int cycles);
  bool count_timer3(int cycles);
  void external_pulse(int n, bool reload);
};
