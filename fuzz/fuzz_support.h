// Helpers shared by the fuzz targets: the readers that take a path get the input through one
// scratch file per process.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fuzz {

// Made on first use and removed when the process exits, as libFuzzer's runs and the corpus
// replay end; only a crash, which ends the process at once, leaves it behind.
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

}  // namespace fuzz
