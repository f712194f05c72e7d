// M1A: the 6809 controller board with 8 KB of battery-backed RAM, a 512 KB image whose second
// 64 KB bank can be switched in below 0xD100, two 8279-type lamp and switch controllers, a
// PIA for the display and triacs, a DUART with the reel optics and hopper, an AY-3-8910 with
// the meters on port A, a YM2413 and samples. Its thread object TM1A runs it.
#pragma once

#include <array>
#include <cstdint>

#include "boards/m1a/i8279.h"
#include "cpu/m6809/mc6809.h"
#include "devices/alpha.h"
#include "devices/ay8910.h"
#include "devices/lamps.h"
#include "devices/led.h"
#include "devices/mc6821.h"
#include "devices/mc68681.h"
#include "devices/meters.h"
#include "devices/msm6376a.h"
#include "devices/pulse_hopper.h"
#include "devices/reel_bank.h"
#include "devices/triacs.h"
#include "devices/ym2413.h"
#include "machine/step_hooks.h"

class TM1A;
class SnapshotReader;
class SnapshotWriter;

class M1A final : public mc6809 {
 public:
  static constexpr uint32_t kImageSize = 0x10000;
  static constexpr uint32_t kMemorySize = 524288;
  static constexpr uint32_t kNvramSize = 8192;
  static constexpr uint32_t kRamClear = 2048;
  static constexpr int32_t kNmiHigh = 1800, kNmiLow = 18000;
  static constexpr uint32_t kBankedStart = 0x2800, kBankedEnd = 0xD100;

  M1A() = default;
  M1A(const M1A&) = delete;
  M1A& operator=(const M1A&) = delete;

  mc6821 pia;
  alpha alpha_display;
  led leds;
  reel_bank reel_store;
  meters meter_store;
  lamps lamp_store;
  triacs triac_store;
  ay8910 psg;
  mc68681 duart;
  pulse_hopper hopper;
  ym2413 fm;
  msm6376a speech;
  uint8_t sample_busy = 0;
  uint8_t pending_sample = 0;
  i8279 controller1, controller2;
  uint8_t bank = 0;
  int32_t step_counter = 0;
  int32_t latch_20c1 = 0;
  int32_t nmi_enable = 0;
  int32_t latch_20c5 = 0;
  int32_t latch_20c4 = 0;
  int32_t bank_select = 0;
  int32_t latch_20c0 = 0;
  uint8_t firq_request = 0;
  uint8_t nmi_request = 0;
  uint8_t nmi_phase_high = 0;
  int32_t speech_control = 0;
  int32_t nmi_timer = 0;
  std::array<uint8_t, kMemorySize> memory{};
  TM1A* owner = nullptr;

  uint8_t read(uint16_t address) override;
  void write(uint16_t address, uint8_t value) override;
  int32_t execute() override;

  friend struct StepHooks<M1A>;  // its part of the shared step (machine/board_step.h)

  // The byte the CPU would read there with the given bank select, touching no device (I/O
  // reads as 0).
  uint8_t peek(uint16_t address, int banked) const {
    if (address < 0x2000) return memory[address];
    if (address < kBankedStart) return 0;
    if (banked && address < kBankedEnd) return memory[kImageSize + address];
    return memory[address];
  }

  void reset_board();
  void save_state(SnapshotWriter& out) const;
  void load_state(SnapshotReader& in);

 private:
  uint8_t read_io(uint16_t address);
  void write_io(uint16_t address, uint8_t value);
  void write_reels(uint16_t address, uint8_t value);
  void write_lamps(i8279& c, int a0, uint8_t value, int base);
  void write_latch(int latch, uint8_t value);
  void write_sound(uint16_t address, uint8_t value);
  uint8_t read_sound(uint16_t address);
  void sound_check();
  void tick_nmi_timer(int32_t cycles);
  bool upd_mode() const;
};
