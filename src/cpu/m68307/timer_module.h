// timer_module: the MC68307's two 16-bit timers and the watchdog counter, clocked by the
// processor with each instruction's cycles.
#pragma once

#include <array>
#include <cstdint>

class timer_module {
 public:
  static constexpr uint32_t kSize = 0x20;
  // Offsets within one timer's 16-byte block.
  static constexpr uint32_t TMR = 0x00, TRR = 0x02, TCR = 0x04, TCN = 0x06, TER = 0x08, WRR = 0x0A,
                            WCN = 0x0C;
  // TMR bits
  static constexpr uint16_t kRst = 0x0001, kIclk = 0x0006, kMasterClock = 0x0002, kFrr = 0x0008,
                            kOri = 0x0010;
  static constexpr uint16_t kRef = 0x0002;  // TER

  void reset();
  uint8_t read8(uint32_t offset) const { return offset < kSize ? image[offset] : 0; }
  uint16_t read16(uint32_t offset) const {
    return static_cast<uint16_t>(read8(offset) << 8 | read8(offset + 1));
  }
  uint32_t read32(uint32_t offset) const {
    return static_cast<uint32_t>(read16(offset)) << 16 | read16(offset + 2);
  }
  void write8(uint32_t offset, uint8_t value);
  void write16(uint32_t offset, uint16_t value);
  void write32(uint32_t offset, uint32_t value);
  void clock(int cycles);

  // Timer t (0 or 1), register r.
  uint16_t reg(int t, uint32_t r) const { return read16(static_cast<uint32_t>(t) * 16 + r); }
  void set_reg(int t, uint32_t r, uint16_t v) {
    const uint32_t o = static_cast<uint32_t>(t) * 16 + r;
    image[o] = static_cast<uint8_t>(v >> 8);
    image[o + 1] = static_cast<uint8_t>(v);
  }
  bool interrupt(int t) const { return (reg(t, TMR) & kOri) && (reg(t, TER) & kRef); }

  std::array<uint8_t, kSize> image{};
  std::array<int32_t, 2> accumulator{};
  int32_t watchdog_accumulator = 0;

 private:
  void clock_timer(int t, int cycles);
  void written(uint32_t offset, int size, uint8_t byte_value);
};
