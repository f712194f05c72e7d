// The MPU3 fixture program's S-records as the 32 KB ROM the board places at 0x8000; shared by
// the board test and the board bench.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

inline std::vector<uint8_t> mpu3_rom_from_srecords(const std::string& path) {
  constexpr int kRomSize = 0x8000;
  std::vector<uint8_t> rom(kRomSize);
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() < 10 || line.compare(0, 2, "S1") != 0) continue;
    auto byte = [&](size_t i) { return std::stoi(line.substr(2 + 2 * i, 2), nullptr, 16); };
    const int count = byte(0);
    const int address = byte(1) << 8 | byte(2);
    for (int i = 0; i < count - 3; ++i) {
      const int at = address + i - 0x8000;
      if (at >= 0 && at < kRomSize)
        rom[static_cast<size_t>(at)] = static_cast<uint8_t>(byte(3 + i));
    }
  }
  return rom;
}
