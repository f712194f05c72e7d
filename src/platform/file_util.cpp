#include "platform/file_util.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>
#include <string_view>

#include "platform/own_files.h"

namespace fs = std::filesystem;

std::string file_failure(const char* verb, const fs::path& path, const std::string& why) {
  return std::string(verb) + " " + path.string() + ": " + why;
}

namespace {

std::string not_regular(mode_t mode) {
  return S_ISDIR(mode) ? std::strerror(EISDIR) : "not a regular file";
}

}  // namespace

int open_regular_file(const fs::path& path, int flags, std::string& refusal) {
  refusal.clear();
  // Looked at before it is opened, so that no device is ever opened; the look at what was
  // opened covers a swap in between.
  struct stat st {};
  int fd = -1;
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    do fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd >= 0 && ::fstat(fd, &st) != 0) st.st_mode = 0;
  }
  if (fd < 0 && !S_ISREG(st.st_mode) && st.st_mode != 0) {
    refusal = file_failure("cannot read", path, not_regular(st.st_mode));
  } else if (fd < 0) {
    if (errno != ENOENT && errno != ENOTDIR)
      refusal = file_failure("cannot read", path, std::strerror(errno));
  } else if (!S_ISREG(st.st_mode)) {
    refusal = file_failure("cannot read", path, not_regular(st.st_mode));
    ::close(fd);
    fd = -1;
  } else {
    // Reads of a regular file never wait: the flag only kept the open from waiting.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  }
  return fd;
}

InputFile::InputFile(const fs::path& path) {
  fd_ = open_regular_file(path, O_RDONLY, refusal_);
  if (fd_ < 0) return;
  struct stat st {};
  if (::fstat(fd_, &st) == 0) size_ = static_cast<std::uintmax_t>(st.st_size);
}

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t InputFile::read(void* dst, std::size_t n) {
  auto* p = static_cast<uint8_t*>(dst);
  std::size_t done = 0;
  while (fd_ >= 0 && done < n) {
    ssize_t got = ::read(fd_, p + done, std::min<std::size_t>(n - done, 1u << 30));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

std::optional<std::size_t> read_file_into(const fs::path& path, uint8_t* dst, std::size_t max_size,
                                          std::string* refusal) {
  InputFile f(path);
  if (refusal) *refusal = f.refusal();
  if (!f.is_open()) return std::nullopt;
  return f.read(dst, max_size);
}

std::string larger_than(std::uintmax_t limit) {
  constexpr std::uintmax_t kKb = 1024, kMb = kKb * kKb;
  auto in = [limit](std::uintmax_t unit, const char* name) {
    char text[64];
    if (limit % unit == 0)
      std::snprintf(text, sizeof text, "larger than %ju %s", limit / unit, name);
    else
      std::snprintf(text, sizeof text, "larger than %.1f %s",
                    static_cast<double>(limit) / static_cast<double>(unit), name);
    return std::string(text);
  };
  if (limit >= kMb) return in(kMb, "MB");
  if (limit >= kKb) return in(kKb, "KB");
  return "larger than " + std::to_string(limit) + " bytes";
}

std::optional<std::vector<uint8_t>> read_file(const fs::path& path, std::size_t max_size,
                                              std::string* refusal) {
  InputFile f(path);
  if (refusal) *refusal = f.refusal();
  if (!f.is_open()) return std::nullopt;
  if (f.size() > max_size) {
    if (refusal) *refusal = file_failure("cannot read", path, larger_than(max_size));
    return std::nullopt;
  }
  std::vector<uint8_t> data(static_cast<std::size_t>(f.size()));
  data.resize(f.read(data.data(), data.size()));
  return data;
}

bool is_empty_file(const fs::path& path) {
  std::error_code ec;
  return fs::file_size(path, ec) == 0 && !ec;
}

namespace {
constexpr std::string_view kProgramMark = ".tavo-";
}  // namespace

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

void FileDescriptor::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

int open_folder(const fs::path& dir) {
  return ::open(dir.empty() ? "." : dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

bool still_named(int dir_fd, const std::string& name, const struct stat& held) {
  struct stat there {};
  return ::fstatat(dir_fd, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
         there.st_dev == held.st_dev && there.st_ino == held.st_ino;
}

std::string program_file_name(uint64_t number, std::string_view tail) {
  static const char kHex[] = "0123456789abcdef";
  std::string out(kProgramMark);
  for (int shift = 60; shift >= 0; shift -= 4) out += kHex[(number >> shift) & 15];
  out += tail;
  return out;
}

namespace {

// Every temporary this program makes is named so, and the clean-up removes nothing else: a
// user's own ".notes.txt.tmp1" is never taken for one. The name is short and of one length,
// and it is made in the folder's own descriptor, so that it fits wherever the final name does.
constexpr std::string_view kTemporaryLead = kProgramMark;
using own_files::kTemporaryTail;
constexpr std::size_t kTemporaryDigits = 16;

bool is_temporary_name(std::string_view name) {
  if (name.size() != kTemporaryLead.size() + kTemporaryDigits + kTemporaryTail.size() ||
      !name.starts_with(kTemporaryLead) || !name.ends_with(kTemporaryTail))
    return false;
  const std::string_view digits = name.substr(kTemporaryLead.size(), kTemporaryDigits);
  return std::all_of(digits.begin(), digits.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

bool write_all(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, std::min<std::size_t>(size, 1u << 30));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

namespace {

// The new file takes the mode of the one it replaces, and its group where the user may give it:
// a file the user made private stays private. A link in its place is replaced by a file no
// more open than the one it led to, which is what was read through it.
void keep_mode_of(int dir_fd, const std::string& name, int fd) {
  struct stat old {};
  if (::fstatat(dir_fd, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (S_ISLNK(old.st_mode) && ::fstatat(dir_fd, name.c_str(), &old, 0) != 0) return;
  if (!S_ISREG(old.st_mode)) return;
  struct stat now {};
  if (::fstat(fd, &now) == 0 && now.st_gid != old.st_gid &&
      ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0)
    errno = 0;  // a group the user is not in: the file keeps the user's own
  ::fchmod(fd, old.st_mode & 0777);
}

// The temporaries in the folder that no write holds: what kills left.
void remove_leftovers(int dir_fd) {
  std::vector<std::string> leftovers;
  // Listed through the descriptor too: the folder's whole name may be past what a path takes.
  const int list_fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (list_fd < 0) return;
  if (DIR* d = ::fdopendir(list_fd)) {
    while (const dirent* e = ::readdir(d))
      if (is_temporary_name(e->d_name)) leftovers.emplace_back(e->d_name);
    ::closedir(d);
  } else {
    ::close(list_fd);
  }
  for (const std::string& name : leftovers) {
    const FileDescriptor fd(own_files::open_regular(dir_fd, name, O_RDONLY));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) continue;
    // Locked: a write under way in this or another copy of the program. Where the disk takes
    // no lock there is no telling, and a live write's file must not go.
    if (own_files::lock_exclusive(fd.get()) != own_files::Lock::kHeld) continue;
    own_files::remove_if_still(dir_fd, name, st);
  }
}

}  // namespace

std::string write_file_replacing(const fs::path& path, const void* data, std::size_t size) {
  fs::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  const std::string name = path.filename().string();
  // The user asked for path: the name of the file beside it means nothing to them.
  const FileDescriptor folder(open_folder(dir));
  if (folder.get() < 0) return file_failure("cannot write", path, std::strerror(errno));
  std::string tmp;
  FileDescriptor file(own_files::create_temporary(folder.get(), tmp));
  if (file.get() < 0) return file_failure("cannot write", path, std::strerror(errno));
  keep_mode_of(folder.get(), name, file.get());
  // Synced before the rename: a full disk may only show when the data goes out.
  errno = 0;
  bool ok = write_all(file.get(), data, size) && ::fsync(file.get()) == 0;
  // rename replaces a link in the target's place, not what the link points at. The file stays
  // open, and so locked, until it has its final name.
  if (ok) ok = ::renameat(folder.get(), tmp.c_str(), folder.get(), name.c_str()) == 0;
  if (!ok) {
    std::string why = std::strerror(errno != 0 ? errno : EIO);
    ::unlinkat(folder.get(), tmp.c_str(), 0);
    return file_failure("cannot write", path, why);
  }
  file.reset();
  // Whichever writer a kill cut short in this folder, the next write here tidies after it.
  remove_leftovers(folder.get());
  return {};
}

void remove_leftover_temporaries(const fs::path& folder) {
  const FileDescriptor dir(open_folder(folder));
  if (dir.get() >= 0) remove_leftovers(dir.get());
}

bool file_name_less(const std::string& a, const std::string& b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    int ca = static_cast<unsigned char>(a[i]);
    int cb = static_cast<unsigned char>(b[i]);
    if (ca >= 'a' && ca <= 'z') ca -= 32;
    if (cb >= 'a' && cb <= 'z') cb -= 32;
    if (ca != cb) return ca < cb;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

void sort_file_names(std::vector<std::string>& names) {
  std::stable_sort(names.begin(), names.end(), file_name_less);
}

fs::path resolve_in(const fs::path& folder, const std::string& name) {
  fs::path p(name);
  if (p.is_absolute()) return p;
  return folder / p;
}

std::string name_from(const fs::path& names_folder, const std::string& name,
                      const fs::path& folder) {
  // Kept word for word where nothing moves: ".." after a link is the link target's parent,
  // which only the system knows.
  if (!fs::path(name).is_absolute() && names_folder == folder) return name;
  const fs::path raw = resolve_in(names_folder, name);
  if (!folder.empty() && raw.is_absolute()) {
    auto [f, r] = std::mismatch(folder.begin(), folder.end(), raw.begin(), raw.end());
    if (f == folder.end() || (std::next(f) == folder.end() && f->empty())) {
      fs::path rest;
      for (; r != raw.end(); ++r) rest /= *r;
      if (!rest.empty()) return rest.string();
    }
  }
  const fs::path target = raw.lexically_normal();
  const fs::path base = folder.lexically_normal();
  if (!target.is_absolute() || !base.is_absolute()) return target.string();
  const fs::path rel = target.lexically_relative(base);
  if (rel.empty()) return target.string();
  std::ptrdiff_t ups = 0;
  for (const auto& part : rel)
    if (part == "..") ++ups;
  std::ptrdiff_t depth = 0;
  for (const auto& part : base.relative_path())
    if (!part.empty()) ++depth;
  // Climbing all the way to the root is the absolute name said the long way round.
  if (ups > 0 && ups >= depth) return target.string();
  return rel.string();
}
