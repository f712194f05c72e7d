/*
 * Moves bytes between a caller's buffer and either a growable vector or a file descriptor. Both
 * concrete streams keep their own position, which Seek sets and Read and Write advance by the
 * bytes moved. The base class builds Size and the exact-length transfers on those virtual calls,
 * turning a short count into StreamError. File transfers pass through transfer_at, which names the
 * offset in each system call, so the descriptor's own offset plays no part.
 */
#include "container/streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/file_util.h"

// Measured by seeking to the end and back, so the position is unchanged on return.
int64_t TStream::Size() {
  int64_t pos = Seek(0, SeekOrigin::kCurrent);
  int64_t size = Seek(0, SeekOrigin::kEnd);
  Seek(pos, SeekOrigin::kBeginning);
  return size;
}

void TStream::ReadBuffer(void* buffer, int64_t n) {
  if (n > 0 && Read(buffer, n) != n) throw StreamError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t n) {
  if (n > 0 && Write(buffer, n) != n) throw StreamError("Stream write error");
}

// Growth fills with zero bytes; shrinking pulls a position past the new end back to it.
void TMemoryStream::SetSize(int64_t new_size) {
  if (new_size < 0) new_size = 0;
  data_.resize(static_cast<std::size_t>(new_size));
  pos_ = std::min(pos_, new_size);
}

int64_t TMemoryStream::Read(void* buffer, int64_t n) {
  int64_t size = static_cast<int64_t>(data_.size());
  if (n <= 0 || pos_ >= size) return 0;
  int64_t count = std::min(n, size - pos_);
  std::memcpy(buffer, data_.data() + pos_, static_cast<std::size_t>(count));
  pos_ += count;
  return count;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t n) {
  if (n <= 0) return 0;
  int64_t end = pos_ + n;
  // A position beyond the end leaves a gap that resize fills with zeros: with 4 bytes held and
  // position 6, writing 2 gives 8 bytes, of which bytes 4 and 5 are zero.
  if (end > static_cast<int64_t>(data_.size())) data_.resize(static_cast<std::size_t>(end));
  std::memcpy(data_.data() + pos_, buffer, static_cast<std::size_t>(n));
  pos_ = end;
  return n;
}

int64_t TMemoryStream::Seek(int64_t offset, SeekOrigin origin) {
  int64_t base = origin == SeekOrigin::kBeginning ? 0
                 : origin == SeekOrigin::kCurrent ? pos_
                                                  : static_cast<int64_t>(data_.size());
  pos_ = std::max<int64_t>(0, base + offset);
  return pos_;
}

TFileStream::TFileStream(const std::filesystem::path& path, uint16_t mode) : name_(path.string()) {
  if (mode == fmCreate) throw StreamError("Cannot create file \"" + name_ + "\".");
  // Write-only mode also opens for reading and writing, so such a stream can still be read.
  const int flags = (mode & 3) == fmOpenWrite || (mode & 3) == fmOpenReadWrite ? O_RDWR : O_RDONLY;
  // Only a regular file: a pipe or device in a layout's place would hold the open for good.
  std::string refusal;
  fd_ = open_regular_file(path, flags, refusal);
  if (fd_ < 0 && !refusal.empty()) throw StreamError(refusal);
  if (fd_ < 0) {
    std::string why = std::strerror(errno);
    throw StreamError("Cannot open file \"" + name_ + "\". " + why);
  }
  writable_ = (flags & O_RDWR) != 0;
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) ::close(fd_);
}

void TFileStream::Close() {
  if (fd_ < 0) return;
  int rc = ::close(fd_);
  // Cleared before the throw, so the destructor cannot close the same descriptor number twice.
  fd_ = -1;
  if (rc != 0) throw StreamError("Stream write error");
}

void TFileStream::SetSize(int64_t new_size) {
  if (fd_ < 0 || !writable_ || ::ftruncate(fd_, std::max<int64_t>(0, new_size)) != 0)
    throw StreamError("Stream write error");
}

namespace {

// Moves up to n bytes at pos with a pread- or pwrite-like call, resuming after interruptions.
template <class Io>
int64_t transfer_at(int64_t& pos, int64_t n, Io io) {
  int64_t done = 0;
  while (done < n) {
    auto want =
        static_cast<std::size_t>(std::min<int64_t>(n - done, std::numeric_limits<int32_t>::max()));
    ssize_t moved = io(done, want, pos);
    if (moved < 0 && errno == EINTR) continue;
    // End of file or an error ends the loop with the count so far; pos already covers those bytes,
    // and ReadBuffer or WriteBuffer reports the shortfall.
    if (moved <= 0) break;
    done += moved;
    pos += moved;
  }
  return done;
}

}  // namespace

int64_t TFileStream::Read(void* buffer, int64_t n) {
  if (fd_ < 0 || n <= 0) return 0;
  auto* p = static_cast<uint8_t*>(buffer);
  return transfer_at(pos_, n, [&](int64_t done, std::size_t want, int64_t at) {
    return ::pread(fd_, p + done, want, at);
  });
}

int64_t TFileStream::Write(const void* buffer, int64_t n) {
  if (fd_ < 0 || !writable_ || n <= 0) return 0;
  const auto* p = static_cast<const uint8_t*>(buffer);
  return transfer_at(pos_, n, [&](int64_t done, std::size_t want, int64_t at) {
    return ::pwrite(fd_, p + done, want, at);
  });
}

int64_t TFileStream::Seek(int64_t offset, SeekOrigin origin) {
  int64_t base = 0;
  if (origin == SeekOrigin::kCurrent) {
    base = pos_;
  } else if (origin == SeekOrigin::kEnd) {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) throw StreamError("Stream read error");
    base = st.st_size;
  }
  // A target before the start becomes 0; one past the end is kept.
  pos_ = std::max<int64_t>(0, base + offset);
  return pos_;
}
