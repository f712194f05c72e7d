// The MC68340's two DMA channels: memory to memory, or paced by serial channel A's
// transmitter. Owned and clocked by mc68340; its transfers go through the owner's data bus.
#pragma once

#include <cstdint>

#include "cpu/m68340/module_output.h"
#include "cpu/m68340/register_image.h"

class mc68340;

class dma_module {
 public:
  static constexpr uint32_t kSize = 0x40;
  static constexpr uint32_t kChannelSize = 0x20;
  enum : uint32_t {
    kMcr = 0x00,
    kIntr = 0x04,
    kCcr = 0x08,
    kCsr = 0x0A,
    kFcr = 0x0B,
    kSar = 0x0C,
    kDar = 0x10,
    kBtc = 0x14,
  };
  enum : uint32_t { kCcrStart = 0x0001, kCcrInterrupt = 0x4000, kCsrDone = 0x40 };

  dma_module(mc68340& owner, const ModuleOutput& out) : owner_(owner), out_(out) {}

  uint32_t read(uint32_t offset, int size) const { return regs.get(offset, size); }
  void write(uint32_t offset, uint32_t value, int size);
  void reset();
  void clock(int cycles);

  // channel 0 = channel 1 of the manual (offsets 0x00-0x1F), 1 = channel 2.
  uint32_t reg16(int ch, uint32_t r) const { return regs.word(ch * kChannelSize + r); }
  uint32_t reg32(int ch, uint32_t r) const { return regs.get32(ch * kChannelSize + r); }
  uint8_t csr(int ch) const {
    return static_cast<uint8_t>(regs.word(ch * kChannelSize + kCsr) >> 8);
  }
  bool irq(int ch) const { return (reg16(ch, kCcr) & kCcrInterrupt) && (csr(ch) & kCsrDone); }
  int level(int ch) const { return (reg16(ch, kIntr) >> 8) & 7; }
  int vector(int ch) const { return reg16(ch, kIntr) & 0xFF; }
  bool active() const {
    return ((reg16(0, kCcr) | reg16(1, kCcr)) & kCcrStart) && (running(0) || running(1));
  }

  void save_state(SnapshotWriter& out) const;
  void load_state(SnapshotReader& in);

  RegisterImage<kSize> regs;

 private:
  bool running(int ch) const { return (reg16(ch, kCcr) & kCcrStart) && reg32(ch, kBtc) != 0; }
  // One repetition of a channel; false when the whole clock must end. A block channel moves
  // only on the first cycle of a clock.
  bool run_channel(int ch, bool first_cycle);
  void transfer_unit(int ch);

  mc68340& owner_;
  const ModuleOutput& out_;
};
