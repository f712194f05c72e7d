// mbus_module: the MC68307's two-wire M-Bus master; a transfer reaches serial EEPROMs through
// the processor's board hooks once its delay has run.
#pragma once

#include <cstdint>

class mc68307;

class mbus_module {
 public:
  static constexpr int32_t kTransferDelay = 500;
  // MBSR bits
  static constexpr uint8_t kMcf = 0x80, kMbb = 0x20, kMal = 0x10, kMif = 0x02, kRxak = 0x01;
  // MBCR bits
  static constexpr uint8_t kMien = 0x40, kMsta = 0x20, kMtx = 0x10, kRsta = 0x04;
  enum State : uint8_t { kIdle, kDevice, kWordAddress, kData, kWriting, kReading };

  explicit mbus_module(mc68307& owner) : owner_(owner) {}

  void reset();
  uint8_t read(uint32_t reg);
  void write(uint32_t reg, uint8_t value);
  void clock();
  bool interrupt() const { return (MBCR & kMien) && (MBSR & kMif); }

  uint8_t MADR = 0, MFDR = 0, MBCR = 0, MBSR = 0, MBDR = 0;
  int32_t delay = 0;
  uint8_t acknowledged = 0;
  uint8_t device = 0;
  uint8_t read_write = 0;
  uint8_t data = 0;
  uint8_t state = kIdle;
  uint8_t page = 0;     // 0-3
  uint8_t address = 0;  // wraps within its page

 private:
  void write_data(uint8_t value);

  mc68307& owner_;
};
