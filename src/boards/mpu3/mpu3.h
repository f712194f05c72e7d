// MPU3: the 6800 controller board with 2 KB of RAM (the first 1 KB battery-backed), a 32 KB
// program ROM, four PIAs, one PTM, the strobe decoder and the lamp, LED, display, reel, meter
// and triac devices; the PTM timers also feed its tone generator. Its thread object TMPU3 runs
// it.
#pragma once

#include <array>
#include <cstdint>

#include "cpu/m6800/mc6800.h"
#include "devices/alpha.h"
#include "devices/lamps.h"
#include "devices/led.h"
#include "devices/ls138.h"
#include "devices/mc6821.h"
#include "devices/mc6840.h"
#include "devices/meters.h"
#include "devices/reels.h"
#include "devices/triacs.h"
#include "devices/various.h"
#include "machine/settings.h"
#include "machine/step_hooks.h"

class TMPU3;

class MPU3 final : public mc6800 {
 public:
  static constexpr uint32_t kImageSize = 0x10000;
  static constexpr uint32_t kRamSize = 0x0800;
  static constexpr uint32_t kNvramSize = 0x0400;
  static constexpr uint32_t kClearedNvram = 0x0100;
  static constexpr int kTickSteps = 1000;
  static constexpr int kReels = 5;
  static constexpr int kLamps = 64;
  static constexpr uint16_t kIrqVector = 0xFFF8;

  MPU3() = default;
  MPU3(const MPU3&) = delete;
  MPU3& operator=(const MPU3&) = delete;

  // PIA n sits at 0x9000 + n * 0x800.
  std::array<mc6821, 4> pia{};
  mc6840 ptm;
  alpha alpha_display;
  led leds;
  reels reel_store{&settings.machine_options.Reel};
  meters meter_store;
  lamps lamp_store;
  triacs triac_store;
  ls138 decoder;
  various tones{0, &settings.machine_options.Volume};
  int32_t step_counter = 0;
  // Cycles of every executed instruction, wrapping; handed to the sound refill.
  uint32_t sound_clock = 0;
  // RAM in the first 2 KB, the ROM as loaded in the upper half.
  std::array<uint8_t, kImageSize> memory{};
  TMPU3* owner = nullptr;

  uint8_t read(uint16_t address) override;
  void write(uint16_t address, uint8_t value) override;
  int execute() override;

  friend struct StepHooks<MPU3>;  // its part of the shared step (machine/board_step.h)

  // Where the CPU finds the byte of an address in the image: RAM and its mirror at 0x8000,
  // else the upper half.
  static uint32_t image_offset(uint32_t address) {
    const uint32_t a = address & 0x7FFF;
    return a < kRamSize ? a : 0x8000 | a;
  }
  // The byte the CPU would read from memory at the address, with no device access.
  uint8_t peek(uint32_t address) const { return memory[image_offset(address)]; }

  void reset_board();

 private:
  uint8_t read_pia(int n, uint16_t address);
  void write_pia(int n, uint16_t address, uint8_t value);
  void write_ptm(uint16_t address, uint8_t value);
  uint8_t switch_column() const;
  void pia0_written();
  void pia1_written();
  void pia2_written();
  void pia3_written();
  void strobe_line_changed();
  void update_triacs();
  void toggles_changed();
  void slow_ticks();
  bool irq_requested() const;
};
