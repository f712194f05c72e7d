// The Z80 boards' fixture programs (tests/boards/fixtures/*.z80), assembled during the build
// with z80asm into the folder TAVO_Z80_FIXTURES names.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "test_support.h"

namespace testing_support {

// The assembled program <stem>_fixture.bin (see built_fixture).
inline std::optional<std::filesystem::path> z80_fixture(const std::string& stem) {
  return built_fixture("TAVO_Z80_FIXTURES", "z80asm", stem + "_fixture.bin");
}

// Its bytes, or nothing.
inline std::vector<uint8_t> z80_fixture_image(const std::string& stem) {
  auto p = z80_fixture(stem);
  return p ? read_bytes(*p) : std::vector<uint8_t>{};
}

// A little-endian word of a Z80 board's memory.
template <class Thread>
uint16_t z80_word(const Thread& t, uint16_t a) {
  return static_cast<uint16_t>(t.board.memory[a] | t.board.memory[a + 1u] << 8);
}

// Runs the irq_phase fixture from 0x0000 on a reset board for 4,000,000 cycles. Most of its
// IRQ requests meet its long NMI handler: each must wait for the RETN instead of being dropped,
// and neither source may lose the cycles it ran past its period. False without the fixture.
template <class Thread>
bool expect_irq_phase_periods(Thread& t) {
  const std::vector<uint8_t> image = z80_fixture_image("irq_phase");
  if (image.empty()) return false;
  std::copy(image.begin(), image.end(), t.board.memory.begin());
  while (t.cycle_total.load() < 4000000) t.board.step();
  const uint32_t cycles = t.cycle_total.load();
  EXPECT_NEAR(t.board.DE, cycles / 80000, 1) << "IRQs taken";
  EXPECT_NEAR(t.board.IY, cycles / 3072, 1) << "NMIs taken";
  return true;
}

}  // namespace testing_support
