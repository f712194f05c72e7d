// sim_module: the MC68307's system integration module (chip selects, interrupt control and
// the two parallel ports), reached through the processor's module window.
#pragma once

#include <array>
#include <cstdint>

#include "platform/relaxed.h"

class mc68307;

class sim_module {
 public:
  static constexpr uint32_t kSize = 0x50;
  // Register offsets in the module window.
  static constexpr uint32_t PACNT = 0x11, PADDR = 0x13, PADAT = 0x15, PBCNT = 0x16, PBDDR = 0x18,
                            PBDAT = 0x1A, LICR1 = 0x20, LICR2 = 0x22, PICR = 0x24, PIVR = 0x27,
                            BR0 = 0x40, OR0 = 0x42;

  explicit sim_module(mc68307& owner) : owner_(owner) {}

  void reset();
  uint8_t read8(uint32_t offset) const;
  uint16_t read16(uint32_t offset) const;
  uint32_t read32(uint32_t offset) const;
  void write8(uint32_t offset, uint8_t value);
  void write16(uint32_t offset, uint16_t value);
  void write32(uint32_t offset, uint32_t value);

  // The register as stored (big-endian in the window); out-of-range bytes read 0.
  uint8_t byte(uint32_t offset) const { return offset < kSize ? image[offset] : 0; }
  uint16_t word(uint32_t offset) const {
    return static_cast<uint16_t>(byte(offset) << 8 | byte(offset + 1));
  }

  // Chip select n as decoded from BRn/ORn: an address matches when (a & mask) == base. Read
  // by the debugger's peek from the main thread, so kept as shared values.
  struct Decoded {
    Relaxed<uint32_t> base{0};
    Relaxed<uint32_t> mask{0};
    Relaxed<uint8_t> enabled{0};
  };
  std::array<Decoded, 4> chip_selects{};
  // 1-4 for CS0-CS3, 0 for none.
  int chip_select(uint32_t address) const {
    for (int n = 0; n < 4; ++n) {
      const Decoded& d = chip_selects[static_cast<std::size_t>(n)];
      if (d.enabled.load() && (address & d.mask.load()) == d.base.load()) return n + 1;
    }
    return 0;
  }
  uint32_t chip_select_base(int cs) const {
    return cs >= 1 && cs <= 4 ? chip_selects[static_cast<std::size_t>(cs - 1)].base.load() : 0;
  }

  std::array<uint8_t, kSize> image{};
  uint16_t previous_port_a = 0;
  uint16_t previous_port_b = 0;
  uint16_t port_b_input = 0;  // what the board drives on the input pins of port B

 private:
  void store(uint32_t offset, uint8_t value) {
    if (offset < kSize) image[offset] = value;
  }
  void remember_ports();
  // The effects of the registers whose bytes first..last were written.
  void written(uint32_t first, uint32_t last);
  void decode_chip_select(int n);

  mc68307& owner_;
};
