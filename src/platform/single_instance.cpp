#include "platform/single_instance.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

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
