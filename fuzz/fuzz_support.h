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
#include <string_view>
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
