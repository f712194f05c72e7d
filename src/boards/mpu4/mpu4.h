// MPU4: the 6809 controller board with 2 KB of battery-backed RAM, a banked program ROM,
// seven PIAs, two PTMs and the lamp, LED, display, reel, meter, triac and sound devices they
// drive. Its thread object TMPU4 runs it; the wiring options of the settings choose how the
// PIA lines reach the devices.
#pragma once

#include <array>
#include <cstdint>

#include "cpu/m6809/mc6809.h"
#include "devices/alpha.h"
#include "devices/ay8910.h"
#include "devices/hopper.h"
#include "devices/lamps.h"
#include "devices/led.h"
#include "devices/ls138.h"
#include "devices/mc6821.h"
#include "devices/mc6840.h"
#include "devices/meters.h"
#include "devices/msm6376.h"
#include "devices/reels.h"
#include "devices/rs232.h"
#include "devices/scn68681.h"
#include "devices/triacs.h"
#include "devices/ym2413.h"
#include "machine/display_refresh.h"
#include "machine/settings.h"
#include "machine/step_hooks.h"

class TMPU4;
class SnapshotReader;
class SnapshotWriter;

class MPU4 final : public mc6809 {
 public:
  static constexpr int kImages = 8;
  static constexpr uint32_t kImageSize = 0x10000;
  static constexpr uint32_t kRamSize = 0x0800;
  static constexpr int kTickSteps = 1000;

  // PIA order: 0x0A00, 0x0B00, 0x0C00, 0x0D00, 0x0E00, 0x0F00, then the sound PIA at 0x0880.
  enum Pia { kPiaLamps, kPiaLeds, kPiaAux, kPiaSound, kPiaReels, kPiaSwitches, kPiaSpeech };

  MPU4();
  MPU4(const MPU4&) = delete;
  MPU4& operator=(const MPU4&) = delete;

  std::array<mc6821, 7> pia{};
  mc6840 ptm;   // 0x0900, clocked by every instruction
  mc6840 ptm2;  // 0x08C0, registers only
  alpha alpha_display;
  led leds;
  reels reel_store{&settings.machine_options.Reel};
  meters meter_store;
  lamps lamp_store;
  // What the last lamp refresh handed to the main thread.
  ShownLeds shown_leds;
  triacs triac_store;
  ls138 decoder;
  ay8910 psg;
  rs232 data_port;
  msm6376 speech;
  scn68681 duart;
  hopper hopper1, hopper2;
  ym2413 fm;
  uint8_t bank = 0;
  int32_t step_counter = 0;
  // Steps left until step_counter is next a multiple of kTickSteps (a division per step costs).
  int32_t steps_to_tick = kTickSteps;
  int32_t ca1_toggle = 0;  // 0 or 4, also added to input B of the PIA at 0x0B00
  // Image n holds 0x0000-0xFFFF of bank n; RAM and the IO area live in image 0.
  std::array<uint8_t, kImages * kImageSize> memory{};
  TMPU4* owner = nullptr;

  uint8_t read(uint16_t address) override;
  void write(uint16_t address, uint8_t value) override;
  int32_t execute() override;
  friend struct StepHooks<MPU4>;  // its part of the shared step (machine/board_step.h)

  // The bytes the CPU would fetch in that bank, with no device access.
  uint8_t peek(uint32_t address, int image) const {
    const uint32_t a = address & 0xFFFF;
    return memory[a > kRamSize ? (static_cast<uint32_t>(image & (kImages - 1)) * kImageSize + a)
                               : a];
  }
  void poke(uint32_t address, uint8_t value) {
    const uint32_t a = address & 0xFFFF;
    memory[a > kRamSize ? bank * kImageSize + a : a] = value;
  }
  void select_bank(uint8_t b) {
    bank = b & 3;
    rom_ = memory.data() + bank * kImageSize;
  }

  void reset_board();
  void save_state(SnapshotWriter& out) const;
  void load_state(SnapshotReader& in);

 private:
  uint8_t read_io(uint16_t address);
  void write_io(uint16_t address, uint8_t value);
  void write_sound_pia(uint16_t address, uint8_t value);
  void lamp_pia_written();
  void led_pia_written();
  void aux_pia_written();
  void sound_pia_written();
  void reel_pia_written();
  void switch_pia_written();
  void strobe_line_changed();
  void show_reels_if(bool changed);
  void slow_ticks();
  uint8_t switch_column() const;

  const uint8_t* rom_ = memory.data();  // the image of the selected bank
};
