// The MC68340 system integration module: chip-select registers, the autovector register and
// the periodic interrupt timer. Owned and clocked by mc68340.
#pragma once

#include <cstdint>

#include "cpu/m68340/module_output.h"
#include "cpu/m68340/register_image.h"

class mc68340;

class sim40_module {
 public:
  static constexpr uint32_t kSize = 0x60;
  enum : uint32_t {
    kMcr = 0x00,
    kSyncr = 0x04,
    kAvr = 0x06,
    kRsr = 0x07,
    kSwiv = 0x20,
    kSypcr = 0x21,
    kPicr = 0x22,
    kPitr = 0x24,
    kCsBase = 0x40,  // CSn mask at 0x40 + 8n, base at 0x44 + 8n
  };
  static constexpr uint32_t kFastCount = 1600;    // cycles per count, prescaler off
  static constexpr uint32_t kSlowCount = 819200;  // prescaler on

  explicit sim40_module(mc68340& owner, const ModuleOutput& out) : owner_(owner), out_(out) {}

  uint32_t read(uint32_t offset, int size) const { return regs.get(offset, size); }
  void write(uint32_t offset, uint32_t value, int size);
  void reset();
  // Advances the periodic timer; true when its interrupt is pending.
  bool clock(int cycles);

  // A device's interrupt: autovectored when the AVR bit of its level is set. True when the
  // core refused it.
  bool external_interrupt(int level, int vector);

  int periodic_level() const { return (regs.word(kPicr) >> 8) & 7; }
  int periodic_vector() const { return regs.word(kPicr) & 0xFF; }
  uint32_t pit_count() const { return regs.word(kPitr) & 0xFF; }

  void recompute_chip_selects();

  void save_state(SnapshotWriter& out) const;
  void load_state(SnapshotReader& in);

  struct ChipSelect {
    uint32_t address_mask = 0, address_match = 0, space_mask = 0, space_match = 0;
    bool valid = false;
  };

  RegisterImage<kSize> regs;
  ChipSelect cs[4];
  uint32_t cycle_accumulator = 0;
  uint32_t cycles_per_count = 0;
  uint32_t down_counter = 0;
  bool interrupt_pending = false;

 private:
  mc68340& owner_;
  const ModuleOutput& out_;
};
