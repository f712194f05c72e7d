// ACE1: the Z80 controller board with 32 KB of ROM, 2 KB of battery-backed RAM, three 8255
// PPIs and an AY-3-8910 in the I/O page at 0xA000-0xBFFF. Through the PPIs it strobes ten
// lamp columns and the LED digits, reads the switch matrix and reel optics and drives 16 more
// lamps, the meters and four reels; the PSG's ports read the DIP switches. TACE1 runs it.
#pragma once

#include <array>
#include <cstdint>

#include "boards/z80_board.h"
#include "devices/ppi8255.h"

class ACE1 final : public Z80Board {
 public:
  static constexpr uint32_t kRamBase = 0x8000;
  static constexpr uint8_t kLampHold = 18;
  static constexpr int kLampColumns = 10;
  static constexpr bool kOlderStateRecord = true;  // earlier versions wrote it
  // PPI order: 0xAFB0 (LEDs, lamp columns), 0xAFD0 (meters, reels, lamps 80-95), 0xAFE0 (inputs).
  enum Ppi { kPpiStrobe, kPpiOutputs, kPpiInputs };

  std::array<PPI8255, 3> ppi{};
  int32_t strobe_column = 0;
  uint8_t reel_strobe_port = 0;  // outputs port C as the last rising reel strobe left it

  uint8_t in_port(uint16_t port) override;
  void out_port(uint16_t port, uint8_t value) override;
  uint8_t read(uint16_t address) override;
  void write(uint16_t address, uint8_t value) override;
  uint8_t read_op(uint16_t address) override { return read(address); }
  void write_stack(uint16_t address, uint8_t value) override { write(address, value); }

  void step();
  void reset_board();
  // PPI 3 port C: bit n set while reel n stands on a symbol, bits 4-7 the reel optics.
  uint8_t reel_bits() const;

 private:
  uint8_t read_io(uint16_t address);
  void write_io(uint16_t address, uint8_t value);
  void strobe_ppi_written();
  void output_ppi_written();
};
