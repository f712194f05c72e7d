// Machine-state records: a little-endian writer that grows as needed and a bounded reader
// that reports a short or foreign buffer instead of reading past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

class SnapshotError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SnapshotWriter {
 public:
  // 50000 bytes is the size of the snapshot buffer; it is only the starting capacity here.
  explicit SnapshotWriter(std::size_t reserve = 50000) { buf_.reserve(reserve); }

  void u8(uint8_t v) { buf_.push_back(v); }
  void i8(int8_t v) { u8(static_cast<uint8_t>(v)); }
  void u16(uint16_t v) {
    u8(static_cast<uint8_t>(v));
    u8(static_cast<uint8_t>(v >> 8));
  }
  void i16(int16_t v) { u16(static_cast<uint16_t>(v)); }
  void u32(uint32_t v) {
    u16(static_cast<uint16_t>(v));
    u16(static_cast<uint16_t>(v >> 16));
  }
  void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
  void boolean(bool v) { u8(v ? 1 : 0); }
  void bytes(const void* p, std::size_t n);
  void zeros(std::size_t n) { buf_.insert(buf_.end(), n, 0); }

  const std::vector<uint8_t>& data() const { return buf_; }
  std::size_t size() const { return buf_.size(); }

 private:
  std::vector<uint8_t> buf_;
};

class SnapshotReader {
 public:
  SnapshotReader(const uint8_t* data, std::size_t size) : p_(data), size_(size) {}
  explicit SnapshotReader(const std::vector<uint8_t>& v) : SnapshotReader(v.data(), v.size()) {}

  uint8_t u8() {
    need(1);
    return p_[pos_++];
  }
  int8_t i8() { return static_cast<int8_t>(u8()); }
  uint16_t u16() {
    need(2);
    uint16_t v = static_cast<uint16_t>(p_[pos_] | (p_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
  }
  int16_t i16() { return static_cast<int16_t>(u16()); }
  uint32_t u32() {
    uint32_t lo = u16();
    return lo | (static_cast<uint32_t>(u16()) << 16);
  }
  int32_t i32() { return static_cast<int32_t>(u32()); }
  bool boolean() { return u8() != 0; }
  void bytes(void* out, std::size_t n);
  void skip(std::size_t n) {
    need(n);
    pos_ += n;
  }

  std::size_t position() const { return pos_; }
  std::size_t remaining() const { return size_ - pos_; }

 private:
  void need(std::size_t n) const {
    if (n > size_ - pos_) fail(n);
  }
  [[noreturn]] void fail(std::size_t n) const;

  const uint8_t* p_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// A record of parts in turn, each with its own save_state; load_parts reads them back in the
// same order.
template <class... Parts>
void save_parts(SnapshotWriter& out, const Parts&... parts) {
  (parts.save_state(out), ...);
}
template <class... Parts>
void load_parts(SnapshotReader& in, Parts&... parts) {
  (parts.load_state(in), ...);
}

// The length of the record that `write` makes.
template <class Write>
std::size_t record_size(Write&& write) {
  SnapshotWriter probe(0);
  write(probe);
  return probe.size();
}

// Refuses a record shorter than the one `object.save_state` writes, before the caller loads
// anything, so that a short record never leaves a machine half loaded.
template <class T>
void require_whole_record(const SnapshotReader& in, const T& object, const char* name) {
  if (in.remaining() < record_size([&](SnapshotWriter& probe) { object.save_state(probe); }))
    throw SnapshotError(std::string(name) + " state record is too short");
}
