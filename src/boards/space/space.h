// SPACE: the board of an HD6301Y-type single-chip CPU with one flat 64 KB image (RAM and
// NV-RAM below 0x2000, nothing stored above). Its on-chip registers and I/O area are not
// modelled: each access is reported to the diagnostics log. Its thread object TSPACE runs it.
#pragma once

#include <array>
#include <cstdint>

#include "cpu/m6800/mc6800.h"
#include "devices/alpha.h"
#include "devices/ay8910.h"
#include "devices/lamps.h"
#include "devices/led.h"
#include "devices/mc6821.h"
#include "devices/meters.h"
#include "devices/reels.h"
#include "devices/triacs.h"
#include "devices/various.h"
#include "machine/settings.h"
#include "machine/step_hooks.h"

class TSPACE;

class SPACE final : public mc6800 {
 public:
  static constexpr uint32_t kImageSize = 0x10000, kNvramSize = 0x2000;
  static constexpr int kRegisters = 0x27;  // 0x00-0x26 are on-chip registers

  SPACE() = default;
  SPACE(const SPACE&) = delete;
  SPACE& operator=(const SPACE&) = delete;

  mc6821 pia;
  ay8910 psg1, psg2;
  alpha alpha_display;
  led leds;
  reels reel_store{&settings.machine_options.Reel};
  meters meter_store;
  lamps lamp_store;
  triacs triac_store;
  various misc{0, &settings.machine_options.Volume};
  int32_t step_counter = 0;
  std::array<uint8_t, kImageSize> memory{};
  TSPACE* owner = nullptr;
  uint8_t port5 = 0, port6 = 0, port2 = 0, p2ddr = 0;

  // The register's name, or null above 0x27.
  static const char* register_name(uint16_t address);

  uint8_t read(uint16_t address) override;
  void write(uint16_t address, uint8_t value) override;
  int execute() override;

  friend struct StepHooks<SPACE>;  // its part of the shared step (machine/board_step.h)

  void reset_board();
};
