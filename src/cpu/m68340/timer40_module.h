// The MC68340's two 16-bit timers; only the square-wave mode counts. Owned and clocked by
// mc68340, which raises their interrupts.
#pragma once

#include <cstdint>

#include "cpu/m68340/module_output.h"
#include "cpu/m68340/register_image.h"

class timer40_module {
 public:
  static constexpr uint32_t kSize = 0x80;
  static constexpr uint32_t kTimerSize = 0x40;
  // Offsets within a timer's 64 bytes.
  enum : uint32_t {
    kMcr = 0x00,
    kIr = 0x04,
    kCr = 0x06,
    kSr = 0x08,
    kCntr = 0x0A,
    kPrel1 = 0x0C,
    kPrel2 = 0x0E,
    kCom = 0x10,
  };
  enum : uint16_t {
    kSrIrq = 0x8000,
    kSrTo = 0x4000,
    kSrTg = 0x2000,
    kSrTc = 0x1000,
    kSrOn = 0x0400,
    kSrCom = 0x0100,
    kCrSwr = 0x8000,
  };

  explicit timer40_module(const ModuleOutput& out) : out_(out) {}

  uint32_t read(uint32_t offset, int size) const { return regs.get(offset, size); }
  void write(uint32_t offset, uint32_t value, int size);
  void reset();
  void clock(int cycles);

  // timer 0 = timer 1 of the manual (offsets 0x00-0x3F), 1 = timer 2.
  uint16_t reg(int timer, uint32_t r) const { return regs.word(timer * kTimerSize + r); }
  bool irq(int timer) const { return reg(timer, kSr) & kSrIrq; }
  int level(int timer) const { return (reg(timer, kIr) >> 8) & 7; }
  int vector(int timer) const { return reg(timer, kIr) & 0xFF; }

  void save_state(SnapshotWriter& out) const;
  void load_state(SnapshotReader& in);

  RegisterImage<kSize> regs;
  // One prescaler and accumulator serve both timers.
  uint32_t period = 0;
  uint32_t accumulator = 0;

 private:
  void set(int timer, uint32_t r, uint32_t v) {
    regs.word(timer * kTimerSize + r) = static_cast<uint16_t>(v);
  }
  void register_written(int timer, uint32_t r, int size, uint16_t old_cr, uint16_t old_sr,
                        uint16_t written);
  void control_written(int timer);
  void clock_timer(int timer, int cycles);
  void update_irq(int timer);

  const ModuleOutput& out_;
};
