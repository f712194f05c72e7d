#include "platform/file_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>
#include <set>

namespace fs = std::filesystem;

namespace {

std::string failure(const char* verb, const fs::path& path, const std::string& why) {
  return std::string(verb) + " " + path.string() + ": " + why;
}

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
    refusal = failure("cannot read", path, not_regular(st.st_mode));
  } else if (fd < 0) {
    if (errno != ENOENT && errno != ENOTDIR)
      refusal = failure("cannot read", path, std::strerror(errno));
  } else if (!S_ISREG(st.st_mode)) {
    refusal = failure("cannot read", path, not_regular(st.st_mode));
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
    if (refusal) *refusal = failure("cannot read", path, larger_than(max_size));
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

constexpr const char* kTemporaryMark = ".tmp";
// The random number a temporary name ends in: at most this many digits.
constexpr std::size_t kTemporaryDigits = 10;

// The temporary names of one folder, less their numbers. A name that would leave its temporary
// too long for the folder is cut, so that a final name the system takes never fails for its
// temporary.
class TemporaryNames {
 public:
  explicit TemporaryNames(const fs::path& dir) : dir_size_(dir.native().size()) {
    const long name_max = ::pathconf(dir.c_str(), _PC_NAME_MAX);
    name_max_ = name_max > 0 ? static_cast<std::size_t>(name_max) : 255;
  }

  std::string prefix(const std::string& file_name) const {
    const std::size_t added = 1 + std::strlen(kTemporaryMark) + kTemporaryDigits;
    std::size_t room = name_max_ > added ? name_max_ - added : 0;
    // The whole path has a limit too: the temporary's may be no longer than the final one's.
    if (dir_size_ + 1 + file_name.size() + added >= PATH_MAX)
      room = std::min(room, file_name.size() > added ? file_name.size() - added : 0);
    std::string out = ".";
    out.append(file_name, 0, room);
    out += kTemporaryMark;
    return out;
  }

 private:
  std::size_t dir_size_;
  std::size_t name_max_;
};

bool write_all(int fd, const uint8_t* p, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, p, std::min<std::size_t>(size, 1u << 30));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string write_file_replacing(const fs::path& path, const void* data, std::size_t size) {
  fs::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  std::random_device rd;
  const fs::path tmp =
      dir / (TemporaryNames(dir).prefix(path.filename().string()) + std::to_string(rd()));
  // A fresh name that is never a link: nothing but this file is created or written.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  // The user asked for path: the name of the file beside it means nothing to them.
  if (fd < 0) return failure("cannot write", path, std::strerror(errno));
  // Synced before the rename: a full disk may only show when the data goes out.
  errno = 0;
  bool ok = write_all(fd, static_cast<const uint8_t*>(data), size) && ::fsync(fd) == 0;
  const int write_errno = errno;
  ok = (::close(fd) == 0) && ok;
  if (!ok) {
    std::string why = std::strerror(write_errno != 0 ? write_errno : errno);
    ::unlink(tmp.c_str());
    return failure("cannot write", path, why);
  }
  // rename replaces a link in the target's place, not what the link points at.
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    std::string why = std::strerror(errno);
    ::unlink(tmp.c_str());
    return failure("cannot write", path, why);
  }
  return {};
}

void remove_leftover_temporaries(const fs::path& folder, const std::vector<std::string>& names) {
  std::vector<fs::directory_entry> entries;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    entries.push_back(*it);
  // The prefixes of the named files and of every file standing in the folder: a temporary
  // whose final file is there was cut short by a kill, whichever command wrote it.
  const TemporaryNames temporary(folder);
  std::set<std::string> prefixes;
  for (const std::string& name : names)
    if (!name.empty()) prefixes.insert(temporary.prefix(name));
  for (const fs::directory_entry& e : entries)
    prefixes.insert(temporary.prefix(e.path().filename().string()));
  for (const fs::directory_entry& e : entries) {
    const std::string entry = e.path().filename().string();
    const std::size_t digits = entry.find_last_not_of("0123456789") + 1;
    if (digits == entry.size() || entry.size() - digits > kTemporaryDigits ||
        !prefixes.count(entry.substr(0, digits)))
      continue;
    std::error_code kind;
    if (e.symlink_status(kind).type() == fs::file_type::regular) fs::remove(e.path(), kind);
  }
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
