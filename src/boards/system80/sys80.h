// SYSTEM80: the TMS9980A controller board. Nearly all of its I/O is on the CRU: switch and reel
// optic inputs, a 16-bit reel phase word, an AY-3-8910 behind a data latch, and lamps, meters
// and LED digits whose meaning per output bit comes from the user's IO port map. Two cycle
// timers and a TMS9902 raise interrupt levels 1-3. TSYS80 runs it.
#pragma once

#include <array>
#include <cstdint>

#include "cpu/tms99xx/tms99xx.h"
#include "devices/ay8910.h"
#include "devices/lamps.h"
#include "devices/led.h"
#include "devices/meters.h"
#include "devices/reel_bank.h"
#include "devices/tms9902.h"
#include "devices/triacs.h"
#include "machine/display_refresh.h"
#include "machine/step_hooks.h"

class TSYS80;

class SYS80 final : public tms99xx {
 public:
  static constexpr uint32_t kImageSize = 0x10000;
  static constexpr uint16_t kRamStart = 0x3000;
  static constexpr uint16_t kNvramStart = kRamStart;
  static constexpr uint16_t kReadableRamStart = 0x3400;
  static constexpr uint32_t kNvramSize = 0x1000;
  static constexpr int kLamps = 320;
  static constexpr int kReels = 10;  // as the reel set-up is asked for; the bank holds six
  static constexpr int kReelDisplayOffset = 7;
  static constexpr int32_t kTimerAPeriod = 1042, kTimerBPeriod = 25000;
  static constexpr int kTickSteps = 800, kSoundSteps = 700;
  // Pending interrupt bits.
  static constexpr uint8_t kTimerA = 0x01, kTimerB = 0x02, kSerial = 0x04;

  SYS80() = default;
  SYS80(const SYS80&) = delete;
  SYS80& operator=(const SYS80&) = delete;

  reel_bank reels;
  meters meter_store;
  lamps lamp_store;
  led leds;
  triacs triac_store;
  ay8910 psg;
  tms9902 serial;  // never reset nor clocked by this board
  uint16_t reel_word = 0;
  uint8_t ay_latch = 0;
  uint8_t segment_latch = 0;
  uint8_t bcd_latch = 0;
  int32_t step_counter = 0;
  int32_t timer_a = 0;
  int32_t timer_b = 0;
  uint8_t ack_a = 0, ack_b = 0;
  uint8_t pending = 0;
  TSYS80* owner = nullptr;
  std::array<uint8_t, kImageSize> memory{};

  uint8_t read(std::size_t address) override;
  void write(std::size_t address, uint8_t value) override;
  uint8_t cru_read(uint32_t address) override;
  void cru_write(uint32_t address, uint8_t value) override;
  int32_t execute() override;

  friend struct StepHooks<SYS80>;  // its part of the shared step (machine/board_step.h)

  // The debugger's view: the image as stored, whatever the CPU's map makes of it.
  int32_t peek(uint32_t address) const { return address < kImageSize ? memory[address] : -1; }
  void poke(uint32_t address, uint8_t value) {
    if (address < kImageSize) memory[address] = value;
  }

  void reset_board();

 private:
  // The word last handed to the reels: a write of bit 15 passes a word that differs from it.
  uint16_t reels_written_ = 0;

  void reel_word_written();
  void acknowledge(uint8_t& latch, int bit, int line, uint8_t source);
  void io_port(uint32_t address, int bit);
  void present_interrupts();
  void sync_optics();
};
