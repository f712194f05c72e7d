// ls138: the 74LS138 decoder that selects the lamp and switch strobe column of the MPU4 and
// MPU3; its outputs drop when line A stops rising for a while.
#pragma once

#include <cstddef>
#include <cstdint>

class SnapshotReader;
class SnapshotWriter;

class ls138 {
 public:
  static constexpr std::size_t kStateSize = 6;
  static constexpr int32_t kTimeoutTicks = 5;

  uint8_t column = 0;  // bit 0 line A, bit 1 line B, bit 2 line C
  uint8_t enabled = 0;
  int32_t timeout = 0;

  void reset();
  void set_line_a(int level);
  void set_line_b(int level) { set_bit(1, level); }
  void set_line_c(int level) { set_bit(2, level); }
  void tick();

  void save_state(SnapshotWriter& w) const;
  void load_state(SnapshotReader& r);

 private:
  void set_bit(int bit, int level);
};
