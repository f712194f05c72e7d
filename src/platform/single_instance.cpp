#include "platform/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>

std::filesystem::path SingleInstanceLock::lock_folder() {
  if (const char* d = std::getenv("TAVO_INSTANCE_DIR"); d && *d) return d;
  if (const char* d = std::getenv("XDG_RUNTIME_DIR"); d && *d) return d;
  std::error_code ec;
  auto tmp = std::filesystem::temp_directory_path(ec);
  return ec ? std::filesystem::path("/tmp") : tmp;
}

SingleInstanceLock::SingleInstanceLock(const std::string& name) {
  // The user id keeps two users of one machine apart in a shared temporary folder.
  path_ = lock_folder() / (name + "-" + std::to_string(::getuid()) + ".lock");
  fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) {
    // Without a lock file there is no way to tell; let this copy run.
    acquired_ = true;
    return;
  }
  acquired_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
}

SingleInstanceLock::~SingleInstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}
