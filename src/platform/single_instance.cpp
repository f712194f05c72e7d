#include "platform/single_instance.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace fs = std::filesystem;

namespace {

fs::path home_folder() {
  if (const char* h = std::getenv("HOME"); h && *h == '/') return h;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir == '/')
    return pw->pw_dir;
  return {};
}

// The folder as it stands, or made for the user alone where it is missing.
bool usable(const fs::path& folder) {
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return true;
  fs::create_directories(folder, ec);
  if (ec || !fs::is_directory(folder, ec)) return false;
  fs::permissions(folder, fs::perms::owner_all, ec);
  return true;
}

}  // namespace

std::vector<fs::path> SingleInstanceLock::lock_folders() {
  std::vector<fs::path> folders;
  if (const char* d = std::getenv("TAVO_INSTANCE_DIR"); d && *d) {
    folders.emplace_back(d);
  } else if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r && *r) {
    folders.emplace_back(r);
  }
  if (fs::path home = home_folder(); !home.empty())
    folders.push_back(home / ".local" / "state" / "TAVO");
  return folders;
}

SingleInstanceLock::SingleInstanceLock(const std::string& name) {
  // The user id keeps two users apart should they share a folder.
  const std::string file = name + "-" + std::to_string(::getuid()) + ".lock";
  for (const fs::path& folder : lock_folders()) {
    if (!usable(folder)) continue;
    fd_ = ::open((folder / file).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) continue;
    path_ = folder / file;
    acquired_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    return;
  }
  // Nowhere to keep a lock: there is no way to tell, so this copy runs.
  acquired_ = true;
}

SingleInstanceLock::~SingleInstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

// One name per file, of one short length whatever the file's: hidden, with the program's mark.
std::string lock_name_of(const std::string& file_name) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : file_name) h = (h ^ c) * 1099511628211ull;
  return program_file_name(h, ".lock");
}

}  // namespace

FileInUseLock::FileInUseLock(const fs::path& file)
    : dir_(open_folder(file.parent_path())), name_(lock_name_of(file.filename().string())) {
  if (dir_.get() < 0) return;
  // A holder removes the file as it lets go: a lock taken on a file it removed meanwhile is
  // taken again on the one that stands there.
  for (int attempt = 0; attempt < 100; ++attempt) {
    FileDescriptor fd(
        ::openat(dir_.get(), name_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
    // Another user's lock file is still a lock.
    if (fd.get() < 0 && errno == EACCES)
      fd.reset(::openat(dir_.get(), name_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) return;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      in_use_ = errno == EWOULDBLOCK;
      return;
    }
    struct stat held {};
    if (::fstat(fd.get(), &held) == 0 && still_named(dir_.get(), name_, held)) {
      fd_.reset(fd.release());
      return;
    }
  }
}

FileInUseLock::~FileInUseLock() {
  if (fd_.get() >= 0) ::unlinkat(dir_.get(), name_.c_str(), 0);
}
