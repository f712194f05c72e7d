// Preloaded into the real program to stand for a disk whose files take no lock (a network share
// without its lock service): flock fails with ENOLCK on every file under the folder that
// TAVO_NO_LOCKS_UNDER names, and is the system's own everywhere else.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int flock(int fd, int operation) {
  using Flock = int (*)(int, int);
  static const Flock real = reinterpret_cast<Flock>(::dlsym(RTLD_NEXT, "flock"));
  const char* under = std::getenv("TAVO_NO_LOCKS_UNDER");
  if (under && *under) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[PATH_MAX + 1];
    const ssize_t n = ::readlink(link, path, PATH_MAX);
    const std::size_t len = std::strlen(under);
    if (n >= 0) {
      path[n] = '\0';
      if (std::strncmp(path, under, len) == 0 && (path[len] == '/' || path[len] == '\0')) {
        errno = ENOLCK;
        return -1;
      }
    }
  }
  return real ? real(fd, operation) : (errno = ENOSYS, -1);
}
