// The Z80 boards' fixture programs (tests/boards/fixtures/*.z80), assembled during the build
// into the folder TAVO_Z80_FIXTURES names; unset when z80asm was not found.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "test_support.h"

namespace testing_support {

inline std::optional<std::filesystem::path> z80_fixture_dir() {
  const char* dir = std::getenv("TAVO_Z80_FIXTURES");
  if (!dir) return std::nullopt;
  return std::filesystem::path(dir);
}

// The assembled program <stem>_fixture.bin, or nothing.
inline std::vector<uint8_t> z80_fixture_image(const std::string& stem) {
  auto dir = z80_fixture_dir();
  return dir ? read_bytes(*dir / (stem + "_fixture.bin")) : std::vector<uint8_t>{};
}

// A little-endian word of a Z80 board's memory.
template <class Thread>
uint16_t z80_word(const Thread& t, uint16_t a) {
  return static_cast<uint16_t>(t.board.memory[a] | t.board.memory[a + 1u] << 8);
}

}  // namespace testing_support
