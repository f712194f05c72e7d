// Writes the seed corpus of ppm_decode_fuzz: small blocks packed by our own coder at a few
// orders, with 1 or 2 MB pools so that the fuzzer stays quick.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "container/ppm_coder.h"

// Every seed must pack: the first failure ends the run with status 1, leaving the files already
// written in place.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  std::string text;
  // Grows past 1500 bytes so that the 300- and 400-byte slices taken from it below stay in range.
  for (int i = 0; text.size() < 1500; ++i)
    text += "object Lamp" + std::to_string(i) + ": TLamp2 Left = " + std::to_string(i * 13 % 800) +
            " Top = " + std::to_string(i * 7 % 600) + "\r\n";
  std::vector<uint8_t> ramp;
  // The cast keeps the low byte, so the values climb ever faster and wrap: i = 50 gives 2500 >> 3
  // = 312, stored as 56.
  for (int i = 0; i < 600; ++i) ramp.push_back(static_cast<uint8_t>((i * i) >> 3));
  struct Seed {
    const char* name;
    std::vector<uint8_t> content;
    int mb;
    int order;
  };
  const Seed seeds[] = {
      {"empty", {}, 1, 5},
      {"one_byte", {0x41}, 1, 5},
      {"text_order5", {text.begin(), text.begin() + 400}, 1, 5},
      {"text_order16", {text.begin(), text.end()}, 2, 16},
      {"text_order2", {text.begin(), text.begin() + 300}, 1, 2},
      {"binary_order3", ramp, 1, 3},
      {"zeros_order8", std::vector<uint8_t>(300, 0), 1, 8},
  };
  std::filesystem::create_directories(argv[1]);
  for (const auto& s : seeds) {
    // Leaves room for content that grows when packed: 300 bytes get 300 + 15 + 50 = 365, and the
    // empty seed still gets 50.
    std::vector<uint8_t> packed(s.content.size() + s.content.size() / 20 + 50);
    std::size_t n = PPMCompressBuffer(s.content.data(), s.content.size(), packed.data(),
                                      packed.size(), s.mb, s.order);
    // Zero means failure even for the empty seed, so the coder has to produce at least one byte
    // for no content.
    if (n == 0) {
      std::fprintf(stderr, "%s did not pack\n", s.name);
      return 1;
    }
    std::ofstream out(std::filesystem::path(argv[1]) / s.name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(packed.data()), static_cast<std::streamsize>(n));
  }
  return 0;
}
