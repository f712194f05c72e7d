/*
 * Makes, opens, locks and removes files through an open folder descriptor, so the steps of one
 * operation act on the same folder even if its path is renamed. write_new asks a Namer for
 * candidates, skips those look_at finds taken, fills a synced temporary and has claim give it the
 * name without replacing anything; EEXIST there means the next candidate. OwnLock rests on flock,
 * Claim on exclusive creation. Failures travel in errno, so it is saved before a clean-up call
 * that could change it.
 */
#include "platform/own_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace fs = std::filesystem;

namespace own_files {

// The link itself is looked at, so a dangling one counts as taken. Only ENOENT means free; an
// error such as EACCES gives kUnknown.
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

// The type is checked on the open descriptor rather than on the name beforehand, so nothing can be
// swapped in between. O_NONBLOCK serves the open alone, where a pipe could hold it, and is cleared
// before the descriptor is returned.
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

int open_found(int dir_fd, const std::string& name, int flags, std::string& refusal) {
  refusal.clear();
  // The link itself, held while it is judged: what is followed is the one that was looked at.
  FileDescriptor at(::openat(dir_fd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (at.get() < 0) {
    if (errno != ENOENT) refusal = std::strerror(errno);
    return -1;
  }
  struct stat st {};
  if (::fstat(at.get(), &st) != 0) {
    refusal = std::strerror(errno);
    return -1;
  }
  if (!S_ISLNK(st.st_mode)) {
    const int fd = open_regular(dir_fd, name, flags);
    if (fd < 0 && errno != ENOENT)
      refusal = errno == ENXIO ? "not a regular file" : std::strerror(errno);
    return fd;
  }
  if (st.st_uid != ::geteuid()) {
    refusal = "a link of another user stands at the name";
    return -1;
  }
  std::vector<char> target(static_cast<std::size_t>(PATH_MAX) + 1);
  // The empty path reads the link that `at` holds, even if the name has gone to another file
  // since. One byte is kept back because readlinkat writes no terminator.
  const ssize_t n = ::readlinkat(at.get(), "", target.data(), target.size() - 1);
  if (n < 0) {
    refusal = std::strerror(errno);
    return -1;
  }
  target[static_cast<std::size_t>(n)] = '\0';
  int fd;
  do fd = ::openat(dir_fd, target.data(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno != ENOENT) refusal = std::strerror(errno);
    return -1;
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    refusal = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file";
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

int open_found(const fs::path& path, int flags, std::string& refusal) {
  const FileDescriptor dir(open_folder(path.parent_path()));
  if (dir.get() < 0) {
    refusal = errno == ENOENT ? std::string() : std::strerror(errno);
    return -1;
  }
  return open_found(dir.get(), path.filename().string(), flags, refusal);
}

// The lock belongs to the open file description: it lasts until the descriptor and its duplicates
// are closed, and a second open of the file conflicts even within one process.
Lock lock_exclusive(int fd) {
  int r;
  do r = ::flock(fd, LOCK_EX | LOCK_NB);
  while (r != 0 && errno == EINTR);
  if (r == 0) return Lock::kHeld;
  return errno == EWOULDBLOCK ? Lock::kHeldByAnother : Lock::kUnsupported;
}

uint64_t name_number(std::string_view name) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  // A signed char would widen bytes from 0x80 up to negative values and give another number for
  // the same name. The product wraps modulo 2^64.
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

// s[n] is the first byte dropped; while it is a continuation byte (10xxxxxx) the cut moves back.
// Cutting "aé" (61 C3 A9) to 2 bytes meets A9, steps back to C3 and returns "a".
std::string_view cut_name(std::string_view s, std::size_t n) {
  if (n >= s.size()) return s;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}

namespace {

// Why a name could not be opened as a regular file, in the user's terms.
std::string what_stands(int dir_fd, const std::string& name, int err) {
  struct stat st {};
  // The entry is looked at again because errno alone says little: a refused link would read as too
  // many levels of links. Where a regular file or nothing stands, the text of err is used.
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
  // The first name carries no number. With stem "notes", mark "-", ext ".txt" and limit 10, n = 2
  // makes the 6-byte tail "-2.txt", leaves 4 bytes for the stem and gives "note-2.txt".
  const std::string tail = std::string(mark) + (n > 1 ? std::to_string(n) : "") + std::string(ext);
  if (tail.size() >= limit) return {};
  return std::string(cut_name(stem, limit - tail.size())) + tail;
}

Namer series(std::string_view stem, std::string_view mark, std::string_view ext, int dir_fd) {
  // The views are copied into strings and the limit is read now, so the Namer depends neither on
  // the caller's buffers nor on the descriptor staying open.
  return [stem = std::string(stem), mark = std::string(mark), ext = std::string(ext),
          limit = name_limit(dir_fd)](int n) {
    return n > kSeriesLength ? std::string() : series_name(stem, mark, ext, n, limit);
  };
}

namespace {

// A temporary holding the bytes, synced: -1 with errno set, and nothing left, when it cannot be.
int written_temporary(int dir_fd, const std::string& bytes, mode_t most, std::string& tmp) {
  FileDescriptor fd(create_temporary(dir_fd, tmp));
  if (fd.get() < 0) return -1;
  struct stat st {};
  errno = 0;
  // Bits beyond `most` are dropped before a byte is written. A file made 0644 with most 0600 has
  // 0044 in excess and is set to 0600; one already within `most` keeps its mode.
  if ((::fstat(fd.get(), &st) == 0 && (st.st_mode & 0777 & ~most) != 0 &&
       ::fchmod(fd.get(), st.st_mode & 0777 & most) != 0) ||
      !write_all(fd.get(), bytes.data(), bytes.size()) || ::fsync(fd.get()) != 0) {
    const int why = errno != 0 ? errno : EIO;
    ::unlinkat(dir_fd, tmp.c_str(), 0);
    errno = why;
    return -1;
  }
  return fd.release();
}

// The temporary takes the name only where nothing stands there: 0, EEXIST when something
// does, or why it could not. A disk that neither renames without replacing nor links makes the
// name new and writes it in place.
int claim(int dir_fd, const std::string& tmp, const std::string& name, const std::string& bytes,
          mode_t most) {
  if (::renameat2(dir_fd, tmp.c_str(), dir_fd, name.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // These errors mean that the kernel or file system lacks the no-replace rename, so a hard link
  // is tried. Other errors, EEXIST among them, go back to the caller.
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
  // linkat fails with EEXIST where the name is taken, so it claims as strictly as the rename. The
  // file then has two names, and the temporary one is dropped.
  if (::linkat(dir_fd, tmp.c_str(), dir_fd, name.c_str(), 0) == 0) {
    ::unlinkat(dir_fd, tmp.c_str(), 0);
    return 0;
  }
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return errno;
  ::unlinkat(dir_fd, tmp.c_str(), 0);
  FileDescriptor fd(open_regular(dir_fd, name, O_WRONLY | O_CREAT | O_EXCL, 0666 & most));
  if (fd.get() < 0) return errno;
  errno = 0;
  if (!write_all(fd.get(), bytes.data(), bytes.size()) || ::fsync(fd.get()) != 0) {
    const int why = errno != 0 ? errno : EIO;
    ::unlinkat(dir_fd, name.c_str(), 0);
    return why;
  }
  return 0;
}

// One file written and claimed: 0, EEXIST, or why not; `made` is the file it became.
int write_claimed(int dir_fd, const std::string& name, const std::string& bytes, mode_t most,
                  struct stat& made) {
  std::string tmp;
  // Held until the return, so that a lock on the temporary lasts until the file has its final
  // name.
  const FileDescriptor fd(written_temporary(dir_fd, bytes, most, tmp));
  if (fd.get() < 0) return errno;
  if (::fstat(fd.get(), &made) != 0) {
    const int why = errno;
    ::unlinkat(dir_fd, tmp.c_str(), 0);
    return why;
  }
  const int why = claim(dir_fd, tmp, name, bytes, most);
  if (why != 0) {
    ::unlinkat(dir_fd, tmp.c_str(), 0);
    return why;
  }
  // Written in place: another file than the temporary.
  if (!still_named(dir_fd, name, made)) ::fstatat(dir_fd, name.c_str(), &made, AT_SYMLINK_NOFOLLOW);
  return 0;
}

}  // namespace

std::optional<std::string> write_new(int dir_fd, const Namer& names, const Contents& contents,
                                     std::string& why, const Companion& also,
                                     const Contents& also_contents, mode_t most) {
  why.clear();
  const std::size_t limit = name_limit(dir_fd);
  auto failed = [&why](int err) {
    why = std::strerror(err);
    return std::nullopt;
  };
  // Without a success or an error the loop ends only when names returns an empty string, so a
  // Namer must run out at some point.
  for (int n = 1;; ++n) {
    const std::string name = names(n);
    if (name.empty()) break;
    std::string with = also ? also(name) : std::string();
    if (with == name) with.clear();
    if (with.size() > limit) continue;
    // A look that fails is no free name: the series stops there.
    const NameUse use = look_at(dir_fd, name);
    if (use == NameUse::kUnknown) return failed(errno);
    if (use == NameUse::kTaken) continue;
    if (!with.empty()) {
      const NameUse other = look_at(dir_fd, with);
      if (other == NameUse::kUnknown) return failed(errno);
      if (other == NameUse::kTaken) continue;
    }
    struct stat made {};
    // The looks above only skip taken names early; the claim decides. On EEXIST the contents are
    // made anew for the next name.
    int err = write_claimed(dir_fd, name, contents(name), most, made);
    if (err == EEXIST) continue;
    if (err != 0) return failed(err);
    if (!with.empty() && also_contents) {
      struct stat its {};
      err = write_claimed(dir_fd, with, also_contents(with), most, its);
      // The pair stands or falls together: without its companion the first file is withdrawn, but
      // only if the name still leads to the file made here.
      if (err != 0) remove_if_still(dir_fd, name, made);
      if (err == EEXIST) continue;
      if (err != 0) return failed(err);
    }
    return name;
  }
  return failed(EEXIST);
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
    // Exclusive creation comes first, so `made` tells whether this call created the file; only
    // then is it removed when locking turns out to be unsupported.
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
    // A file locked after its last holder unlinked it guards nothing, since the next comer would
    // create and lock a new one. The lock counts only while the name leads to this file.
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

namespace {

// Copies that saw the same version compute the same name, since only the device and inode go in:
// device 2049 and inode 77 hash "2049:77:claim".
std::string claim_name(const struct stat& version) {
  return program_file_name(
      name_number(std::to_string(version.st_dev) + ":" + std::to_string(version.st_ino) + ":claim"),
      kTemporaryTail);
}

}  // namespace

Claim::Claim(int dir_fd, const struct stat& version) : dir_fd_(dir_fd), name_(claim_name(version)) {
  fd_.reset(open_regular(dir_fd_, name_, O_RDWR | O_CREAT | O_EXCL, 0600));
  if (fd_.get() < 0) {
    state_ = errno == EEXIST ? kHeldByAnother : kUnavailable;
    return;
  }
  // Locked where the disk takes locks, so that the clean-up of temporaries leaves it alone.
  if (::fstat(fd_.get(), &made_) != 0) {
    ::unlinkat(dir_fd_, name_.c_str(), 0);
    fd_.reset();
    return;
  }
  lock_exclusive(fd_.get());
  state_ = kHeld;
}

Claim::~Claim() {
  // fd_ closes after this body, so a lock that was had still covers the removal.
  if (state_ == kHeld) remove_if_still(dir_fd_, name_, made_);
}

void Claim::clear(int dir_fd, const struct stat& version) {
  ::unlinkat(dir_fd, claim_name(version).c_str(), 0);
}

}  // namespace own_files
