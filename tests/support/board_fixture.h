// The folder of the fixture programs the build assembled (TAVO_FIXTURES), for the board tests.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

// The assembled program as a 64 KB image, or empty when the build had no assembler.
inline std::vector<uint8_t> assembled_fixture(const std::string& name) {
  const char* dir = std::getenv("TAVO_FIXTURES");
  if (!dir) return {};
  const std::filesystem::path p = std::filesystem::path(dir) / (name + ".bin");
  if (!std::filesystem::exists(p)) return {};
  std::vector<uint8_t> image = testing_support::read_bytes(p);
  if (image.size() != 0x10000) return {};
  return image;
}

// A SCORPION2 image as its ROM chips hold it, so that the board's decoding gives `cpu_view`.
std::vector<uint8_t> scramble_scorpion2(const std::vector<uint8_t>& cpu_view);
