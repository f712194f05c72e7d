// Collects a length-prefixed serial frame byte by byte: once the length byte has arrived at
// its place, that many bytes and a fixed tail are expected. The count still expected is a
// full integer, so the longest length completes as well; bytes beyond the buffer are dropped.
#pragma once

#include <array>
#include <cstdint>

template <int Size, int LengthAt, int Tail>
class FrameCollector {
 public:
  // True when b completed a frame; the frame stays readable until the next byte.
  bool push(uint8_t b) {
    if (complete_) {
      count = 0;
      complete_ = false;
    }
    if (count < Size) bytes[count++] = b;
    if (expected > 0) {
      complete_ = --expected == 0;
      return complete_;
    }
    if (count == LengthAt + 1) expected = bytes[LengthAt] + Tail;
    return false;
  }
  void clear() {
    count = 0;
    expected = 0;
    complete_ = false;
  }

  uint8_t length() const { return bytes[LengthAt]; }
  // The last byte stored: the checksum of a frame that fitted.
  uint8_t last() const { return count > 0 ? bytes[count - 1] : 0; }
  // Data byte i of a frame whose data start at first: 0 past the length or past what was
  // stored, never the checksum.
  uint8_t data(int first, int i) const {
    int at = first + i;
    return i >= 0 && i < length() && at < count - 1 ? bytes[at] : 0;
  }

  std::array<uint8_t, Size> bytes{};
  uint8_t count = 0;
  int32_t expected = 0;

 private:
  bool complete_ = false;
};
