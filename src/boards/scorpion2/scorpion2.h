// SCORPION2: the 6809 controller board whose program ROM is wired with permuted address and
// data lines, with 8 KB of NV-RAM, a banked window at 0x6000, 256 strobed lamps, six reels,
// meters with FIRQ, the BFM alphanumeric display (its bytes also go to the dot-matrix board),
// a YM2413 and uPD7759 samples. Its thread object TSCORPION2 runs it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "cpu/m6809/mc6809.h"
#include "devices/alpha.h"
#include "devices/ay8910.h"
#include "devices/bfm_alpha.h"
#include "devices/hopper.h"
#include "devices/lamps.h"
#include "devices/led.h"
#include "devices/meters.h"
#include "devices/reel_bank.h"
#include "devices/triacs.h"
#include "devices/ym2413.h"
#include "machine/step_hooks.h"

class TSCORPION2;
class SnapshotReader;
class SnapshotWriter;

class SCORPION2 final : public mc6809 {
 public:
  static constexpr uint32_t kRomSize = 0x10000, kRamSize = 0x2000;
  static constexpr uint8_t kLampHold = 12;
  static constexpr int32_t kIrqPeriod = 2000, kIrqStepPeriod = 4000;

  SCORPION2() = default;
  SCORPION2(const SCORPION2&) = delete;
  SCORPION2& operator=(const SCORPION2&) = delete;

  BFMalpha bfm_display;
  alpha alpha_display;
  led leds;
  reel_bank reel_store;
  meters meter_store;
  lamps lamp_store;
  triacs triac_store;
  ay8910 psg;
  hopper hopper1{10, 2, 15}, hopper2{10, 2, 15};
  ym2413 fm;
  uint8_t bank_register = 0;
  uint8_t sample_busy = 0;
  int32_t sample_number = 0;
  int32_t sample_bank = 0;
  int32_t step_counter = 0;
  int32_t irq_timer = 0;
  uint8_t irq_request = 0;
  uint8_t firq_request = 0;
  uint8_t lamp_control = 0;
  uint8_t read_back = 0;
  // The coin inputs the main window sets (switch byte 0); the program only reads them.
  std::atomic<uint8_t> aux_inputs{0};
  std::array<uint8_t, kRomSize> rom{};
  std::array<uint8_t, kRamSize> ram{};
  TSCORPION2* owner = nullptr;

  uint8_t read(uint16_t address) override;
  void write(uint16_t address, uint8_t value) override;
  int32_t execute() override;

  friend struct StepHooks<SCORPION2>;  // its part of the shared step (machine/board_step.h)

  // The byte the CPU would read from memory with the given bank register (I/O reads as 0).
  uint8_t peek(uint16_t address, uint8_t bank) const {
    if (address < kRamSize) return ram[address];
    if (address < 0x4000) return 0;
    if (address < 0x6000 || address >= 0x8000) return rom[address];
    return rom[(address & 0x1FFFu) + (bank & 3u) * 0x2000u];
  }
  uint8_t switch_byte(int n) const;

  void reset_board();
  void save_state(SnapshotWriter& out) const;
  void load_state(SnapshotReader& in);

 private:
  uint8_t read_io(uint16_t address);
  void write_io(uint16_t address, uint8_t value);
  void write_control(uint16_t address, uint8_t value);
  void select_sample(uint8_t value);
  void clear_ended_sample();
  void log_io(const char* pattern, uint16_t address, uint8_t value, bool stop);
};
