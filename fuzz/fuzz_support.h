// Helpers shared by the fuzz targets: the readers that take a path get the input through one
// scratch file per process.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

namespace detail {

// What lies in the folder open as `fd`, and folders in it to `depth` levels, removed with calls
// a signal handler may make (no allocation, no lock): the signal may have stopped a thread
// inside the allocator.
inline void remove_contents(int fd, int depth) {
  alignas(dirent64) char buf[4096];
  // Entries removed while the folder is read may hide others from the same pass: read again
  // until a pass removes nothing.
  for (bool removed = true; removed;) {
    removed = false;
    lseek(fd, 0, SEEK_SET);
    long n;
    while ((n = getdents64(fd, buf, sizeof buf)) > 0) {
      for (long at = 0; at < n;) {
        const auto* e = reinterpret_cast<const dirent64*>(buf + at);
        at += e->d_reclen;
        const char* name = e->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (unlinkat(fd, name, 0) == 0) {
          removed = true;
        } else if (errno == EISDIR && depth > 0) {
          const int sub = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
          if (sub >= 0) {
            remove_contents(sub, depth - 1);
            close(sub);
          }
          removed = unlinkat(fd, name, AT_REMOVEDIR) == 0 || removed;
        }
      }
    }
  }
}

inline char scratch_path[4096];
inline struct sigaction stopped_by[2];  // SIGINT, SIGTERM: what handled them before

// libFuzzer ends a run stopped by Ctrl+C or kill through _Exit, past the atexit handler: the
// folder goes here, then the handler that was there before (libFuzzer's) runs.
inline void on_stop(int signal, siginfo_t* info, void* context) {
  const int saved = errno;
  const int fd = open(scratch_path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    remove_contents(fd, 8);
    close(fd);
    rmdir(scratch_path);
  }
  errno = saved;
  const struct sigaction& before = stopped_by[signal == SIGTERM];
  if (before.sa_flags & SA_SIGINFO) {
    if (before.sa_sigaction) before.sa_sigaction(signal, info, context);
  } else if (before.sa_handler == SIG_DFL) {
    ::signal(signal, SIG_DFL);
    raise(signal);
  } else if (before.sa_handler != SIG_IGN) {
    before.sa_handler(signal);
  }
}

// Installed on first use, when libFuzzer has set its own handlers up.
inline void remove_on_stop(const std::filesystem::path& dir) {
  if (dir.native().size() >= sizeof scratch_path) return;
  std::memcpy(scratch_path, dir.c_str(), dir.native().size() + 1);
  struct sigaction mine = {};
  mine.sa_sigaction = on_stop;
  mine.sa_flags = SA_SIGINFO;
  sigemptyset(&mine.sa_mask);
  sigaction(SIGINT, &mine, &stopped_by[0]);
  sigaction(SIGTERM, &mine, &stopped_by[1]);
}

}  // namespace detail

// Made on first use and removed when the process exits, as libFuzzer's runs and the corpus
// replay end, or is stopped by Ctrl+C or kill; only a crash, which ends the process at once,
// leaves it behind.
inline std::filesystem::path scratch_dir() {
  // Never destroyed: the exit handler still needs it after static objects are gone.
  static const std::filesystem::path* dir = [] {
    auto* d = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                        ("tavo_fuzz_" + std::to_string(getpid())));
    std::filesystem::create_directories(*d);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(*dir, ec);
    });
    detail::remove_on_stop(*d);
    return d;
  }();
  return *dir;
}

inline std::filesystem::path write_scratch(const std::string& name, const uint8_t* data,
                                           std::size_t size) {
  auto path = scratch_dir() / name;
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  return path;
}

// Splits an input into a selector byte and the rest.
struct Selected {
  uint8_t which = 0;
  const uint8_t* data = nullptr;
  std::size_t size = 0;
};

inline Selected select(const uint8_t* data, std::size_t size) {
  if (size == 0) return {};
  return {data[0], data + 1, size - 1};
}

// The marker that ends each file of an input that holds several.
inline constexpr std::string_view kSeparator = "\n@@\n";

// The files of an input: the runs between markers, the last one unended.
inline std::vector<std::string_view> split_files(const uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts;
  while (!rest.empty()) {
    const std::size_t at = rest.find(kSeparator);
    parts.push_back(rest.substr(0, at));
    if (at == std::string_view::npos) break;
    rest.remove_prefix(at + kSeparator.size());
  }
  return parts;
}

}  // namespace fuzz
