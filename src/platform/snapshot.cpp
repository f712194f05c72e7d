/*
 * Raw byte copies for the snapshot writer and reader; the reader checks the length first, so a
 * failed bytes() throws with its output and position untouched.
 */
#include "platform/snapshot.h"

#include <cstring>

void SnapshotWriter::bytes(const void* p, std::size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  buf_.insert(buf_.end(), b, b + n);
}

void SnapshotReader::bytes(void* out, std::size_t n) {
  need(n);
  std::memcpy(out, p_ + pos_, n);
  pos_ += n;
}

void SnapshotReader::fail(std::size_t n) const {
  throw SnapshotError("State file is too short or not for this machine (needed " +
                      std::to_string(n) + " bytes at offset " + std::to_string(pos_) + " of " +
                      std::to_string(size_) + ")");
}
