// The fixture programs the build assembled with asm80, for the board tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

// The assembled program as a 64 KB image, or empty when it is not there (see built_fixture).
inline std::vector<uint8_t> assembled_fixture(const std::string& name) {
  const auto p = testing_support::built_fixture("TAVO_FIXTURES", "asm80", name + ".bin");
  if (!p) return {};
  std::vector<uint8_t> image = testing_support::read_bytes(*p);
  if (image.size() != 0x10000) {
    ADD_FAILURE() << p->string() << " holds " << image.size() << " bytes, not a 64 KB image";
    return {};
  }
  return image;
}

// A SCORPION2 image as its ROM chips hold it, so that the board's decoding gives `cpu_view`.
std::vector<uint8_t> scramble_scorpion2(const std::vector<uint8_t>& cpu_view);
