#include "platform/own_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <random>

namespace fs = std::filesystem;

namespace own_files {

NameUse look_at(int dir_fd, const std::string& name) {
  struct stat st {};
  if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return NameUse::kTaken;
  return errno == ENOENT ? NameUse::kFree : NameUse::kUnknown;
}

bool is_regular(int dir_fd, const std::string& name, struct stat* out) {
  struct stat st {};
  if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
    return false;
  if (out) *out = st;
  return true;
}

int open_regular(int dir_fd, const std::string& name, int flags, mode_t mode) {
  int fd;
  do
    fd = ::openat(dir_fd, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                  mode);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int why = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
    ::close(fd);
    errno = why;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

Lock lock_exclusive(int fd) {
  int r;
  do r = ::flock(fd, LOCK_EX | LOCK_NB);
  while (r != 0 && errno == EINTR);
  if (r == 0) return Lock::kHeld;
  return errno == EWOULDBLOCK ? Lock::kHeldByAnother : Lock::kUnsupported;
}

uint64_t name_number(std::string_view name) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
  return h;
}

bool folder_writable(int dir_fd) {
  return ::faccessat(dir_fd, ".", W_OK | X_OK, AT_EACCESS) == 0;
}

std::size_t name_limit(int dir_fd) {
  const long n = ::fpathconf(dir_fd, _PC_NAME_MAX);
  return n > 0 ? static_cast<std::size_t>(n) : NAME_MAX;
}

void remove_if_still(int dir_fd, const std::string& name, const struct stat& held) {
  if (still_named(dir_fd, name, held)) ::unlinkat(dir_fd, name.c_str(), 0);
}

int create_temporary(int dir_fd, std::string& name) {
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = program_file_name((static_cast<uint64_t>(rd()) << 32) ^ rd(), kTemporaryTail);
    // A fresh name that is never a link: nothing but this file is created or written.
    FileDescriptor fd(open_regular(dir_fd, name, O_WRONLY | O_CREAT | O_EXCL, 0666));
    if (fd.get() < 0 && errno == EEXIST) continue;
    if (fd.get() < 0) return -1;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
      const int why = errno;
      ::unlinkat(dir_fd, name.c_str(), 0);
      errno = why;
      return -1;
    }
    // A disk without locks still takes the write; only the clean-up's guard is lost.
    const Lock lock = lock_exclusive(fd.get());
    // A clean-up that locked it first has removed it: another name.
    if (lock != Lock::kHeldByAnother && still_named(dir_fd, name, st)) return fd.release();
  }
  errno = EAGAIN;
  return -1;
}

namespace {

// The first n bytes of s, never ending inside a UTF-8 sequence.
std::string_view cut(std::string_view s, std::size_t n) {
  if (n >= s.size()) return s;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}

// Why a name could not be opened as a regular file, in the user's terms.
std::string what_stands(int dir_fd, const std::string& name, int err) {
  struct stat st {};
  if (dir_fd >= 0 && ::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode)) return "a link stands at the name";
    if (S_ISDIR(st.st_mode)) return "a folder stands at the name";
    if (!S_ISREG(st.st_mode)) return "something other than a regular file stands at the name";
  }
  return std::strerror(err);
}

}  // namespace

std::string series_name(std::string_view stem, std::string_view mark, std::string_view ext, int n,
                        std::size_t limit) {
  const std::string tail = std::string(mark) + (n > 1 ? std::to_string(n) : "") + std::string(ext);
  if (tail.size() >= limit) return {};
  return std::string(cut(stem, limit - tail.size())) + tail;
}

std::optional<std::string> free_name_in(int dir_fd, std::string_view stem, std::string_view mark,
                                        std::string_view ext, const Companion& also) {
  const std::size_t limit = name_limit(dir_fd);
  for (int n = 1; n <= kSeriesLength; ++n) {
    const std::string name = series_name(stem, mark, ext, n, limit);
    if (name.empty()) break;
    const std::string with = also ? also(name) : std::string();
    if (with.size() > limit) continue;
    const NameUse use = look_at(dir_fd, name);
    if (use == NameUse::kUnknown) return std::nullopt;
    if (use == NameUse::kTaken) continue;
    if (with.empty() || with == name) return name;
    const NameUse other = look_at(dir_fd, with);
    if (other == NameUse::kUnknown) return std::nullopt;
    if (other == NameUse::kFree) return name;
  }
  errno = EEXIST;
  return std::nullopt;
}

OwnLock::OwnLock(int dir_fd, std::string name, mode_t mode, bool shared_name,
                 bool remove_on_release)
    : dir_fd_(dir_fd), name_(std::move(name)), remove_(remove_on_release) {
  auto unguarded = [this](int err) {
    state_ = kUnguarded;
    why_ = what_stands(dir_fd_, name_, err);
  };
  if (dir_fd_ < 0) {
    unguarded(EBADF);
    return;
  }
  // A holder removes the file as it lets go: a lock taken on a file removed meanwhile is taken
  // again on the one that stands there.
  for (int attempt = 0; attempt < 100; ++attempt) {
    bool made = true;
    FileDescriptor fd(open_regular(dir_fd_, name_, O_RDWR | O_CREAT | O_EXCL, mode));
    if (fd.get() < 0 && errno == EEXIST) {
      made = false;
      fd.reset(open_regular(dir_fd_, name_, O_RDWR));
      // Another user's lock file is still a lock.
      if (fd.get() < 0 && errno == EACCES && shared_name)
        fd.reset(open_regular(dir_fd_, name_, O_RDONLY));
      if (fd.get() < 0 && errno == ENOENT) continue;
    }
    if (fd.get() < 0) {
      unguarded(errno);
      return;
    }
    struct stat held {};
    if (::fstat(fd.get(), &held) != 0) {
      unguarded(errno);
      return;
    }
    const Lock lock = lock_exclusive(fd.get());
    if (lock == Lock::kHeldByAnother) {
      state_ = kHeldByAnother;
      return;
    }
    if (lock == Lock::kUnsupported) {
      const int err = errno;
      if (made) remove_if_still(dir_fd_, name_, held);
      unguarded(err);
      return;
    }
    if (still_named(dir_fd_, name_, held)) {
      fd_.reset(fd.release());
      state_ = kHeld;
      why_.clear();
      return;
    }
  }
  unguarded(EAGAIN);
}

OwnLock::~OwnLock() {
  release();
}

void OwnLock::release() {
  if (fd_.get() < 0) return;
  struct stat held {};
  if (remove_ && ::fstat(fd_.get(), &held) == 0) remove_if_still(dir_fd_, name_, held);
  fd_.reset();
  state_ = kUnguarded;
}

fs::path free_played_name(const fs::path& file, const Companion& also) {
  const FileDescriptor dir(open_folder(file.parent_path()));
  if (dir.get() < 0) return {};
  const auto name =
      free_name_in(dir.get(), file.stem().string(), "-played", file.extension().string(), also);
  return name ? file.parent_path() / *name : fs::path();
}

}  // namespace own_files
