// MPS2: the TMS9995 controller board with 64 KB of memory, four PPIs in a small I/O page, an
// SN76496, two serial controllers on the CRU (A is the link to the serial reel controller),
// 256 lamps in 16 rows, BCD LED digits, meters and a pulse hopper. TMPS2 runs it.
#pragma once

#include <array>
#include <cstdint>

#include "cpu/tms99xx/tms99xx.h"
#include "devices/lamps.h"
#include "devices/led.h"
#include "devices/meters.h"
#include "devices/ppi8255.h"
#include "devices/pulse_hopper.h"
#include "devices/reel_bank.h"
#include "devices/sn76496.h"
#include "devices/tms9902.h"
#include "devices/triacs.h"
#include "machine/step_hooks.h"

class TMPS2;

class MPS2 final : public tms99xx {
 public:
  static constexpr uint32_t kImageSize = 0x10000;
  static constexpr uint16_t kNvramStart = 0xE800;
  static constexpr uint32_t kNvramSize = 0x0800;
  static constexpr uint16_t kRamStart = 0xE800, kRamEnd = 0xF0FB;
  static constexpr uint8_t kLampHold = 12;
  static constexpr int kLamps = 256;
  static constexpr int kReels = 6;
  static constexpr int kReelDisplayOffset = -3;
  static constexpr int kTickSteps = 500, kHopperSteps = 25000, kSoundSteps = 1400;
  static constexpr int32_t kStepPeriod = 100000;

  MPS2() = default;
  MPS2(const MPS2&) = delete;
  MPS2& operator=(const MPS2&) = delete;

  reel_bank reels;
  meters meter_store;
  lamps lamp_store;
  led leds;
  triacs triac_store;
  sn76496 psg;
  tms9902 serial_a;  // reel controller link
  tms9902 serial_b;
  // PPI n sits at 0xC000 + 4n.
  std::array<PPI8255, 4> ppi{};
  pulse_hopper hopper;
  int32_t step_counter = 0;
  int32_t last_cycles = 0;
  uint8_t interrupt_input_a = 1, interrupt_input_b = 1;
  std::array<uint8_t, 8> output_latches{};
  std::array<uint8_t, 4> inputs32{1, 1, 1, 1};
  std::array<uint8_t, kImageSize> memory{};
  TMPS2* owner = nullptr;

  uint8_t read(std::size_t address) override;
  void write(std::size_t address, uint8_t value) override;
  uint8_t cru_read(uint32_t address) override;
  void cru_write(uint32_t address, uint8_t value) override;
  int32_t execute() override;

  friend struct StepHooks<MPS2>;  // its part of the shared step (machine/board_step.h)

  static bool is_memory(uint32_t address) {
    return address < 0xC000 || (address >= kRamStart && address <= kRamEnd);
  }
  // The debugger's view: memory as stored, -1 for the I/O page and unmapped addresses.
  int32_t peek(uint32_t address) const {
    return address < kImageSize && is_memory(address) ? memory[address] : -1;
  }
  void poke(uint32_t address, uint8_t value) {
    if (address < kImageSize && is_memory(address)) memory[address] = value;
  }

  void reset_board();

 private:
  uint8_t read_io(uint16_t address);
  void write_io(uint16_t address, uint8_t value);
  void ppi0_written();
  void ppi3_written();
  void serial_step(int32_t cycles);
  void reel_link();
  void slow_ticks();
};
