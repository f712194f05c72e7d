// triacs: a 16-bit word of triac outputs and the bits its last write changed; the board
// requests triac accounting when any changed.
#pragma once

#include <cstddef>
#include <cstdint>

class SnapshotReader;
class SnapshotWriter;

class triacs {
 public:
  static constexpr std::size_t kStateSize = 4;

  uint16_t value = 0;
  uint16_t changed = 0;

  void reset() { value = 0; }
  void write(uint16_t word) {
    changed = static_cast<uint16_t>(word ^ value);
    value = word;
  }

  void save_state(SnapshotWriter& w) const;
  void load_state(SnapshotReader& r);
};
