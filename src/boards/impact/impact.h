// IMPACT: the 68000-family controller board with a 1 MB program ROM of interleaved file
// pairs, 16 KB of battery-backed RAM, a 68681-type DUART on interrupt level 5, an 8255 PPI and
// byte-wide registers for inputs, lamps, LEDs, reels, meters, hoppers and the sample chip.
// Its thread object TIMPACT runs it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "cpu/m68000/mc68000.h"
#include "devices/alpha.h"
#include "devices/lamps.h"
#include "devices/led.h"
#include "devices/mc68681.h"
#include "devices/meters.h"
#include "devices/ppi8255.h"
#include "devices/pulse_hopper.h"
#include "devices/reel_bank.h"
#include "devices/triacs.h"
#include "machine/board_host.h"
#include "machine/step_hooks.h"
#include "platform/relaxed.h"

class TIMPACT;
class SnapshotReader;
class SnapshotWriter;

class IMPACT final : public mc68000 {
 public:
  static constexpr uint32_t kRomSize = 0x100000;
  static constexpr uint32_t kRamBase = 0x400000;
  static constexpr uint32_t kRamSize = 0x4000;
  static constexpr uint32_t kIoBase = 0x480000;
  static constexpr int kTickSteps = 1000;
  static constexpr int kLampHold = 40;
  static constexpr int kDuartLevel = 5;
  static constexpr uint8_t kTestSwitch = 0x20;  // PPI port C input, low while held

  IMPACT();

  alpha alpha_display;
  led leds;
  reel_bank reel_store;
  meters meter_store;
  lamps lamp_store;
  triacs triac_store;  // never written by this board
  mc68681 duart;
  pulse_hopper hopper1, hopper2;
  PPI8255 ppi;
  int32_t strobe = 0;
  int32_t step_counter = 0;
  uint8_t status = 0;
  uint8_t sample_busy = 0;
  uint8_t sample = 0;
  uint8_t sample_bank = 0;
  uint16_t reel_word = 0;
  uint16_t reel_byte = 0;
  // The ROM image, then the RAM.
  std::array<uint8_t, kRomSize + kRamSize> memory{};
  TIMPACT* owner = nullptr;
  // The chips' diagnostics, wired to the thread's log as it starts (board_start.h).
  std::array<DiagSink*, 4> log_sinks() {
    return {&duart.log, &reel_store.log, &hopper1.log, &hopper2.log};
  }

  // The test switch as the main window sets it; the board reads bit 5 into PPI port C.
  struct InputByte final : BoardInputRegisters {
    Relaxed<uint8_t> bits{0xF0};
    void SetTestSwitch(bool held) override {
      if (held)
        bits.fetch_and(static_cast<uint8_t>(~kTestSwitch));
      else
        bits.fetch_or(kTestSwitch);
    }
    // Doors and coins of this board are switch-matrix inputs.
    void SetSwitchBits(int, bool) override {}
    void SetAuxBits(int, bool) override {}
  } input_byte;

  // Where the lines the board prints go: standard output, unless a test captures them.
  std::function<void(std::string_view)> console;

  int execute() override;

  friend struct StepHooks<IMPACT>;  // its part of the shared step (machine/board_step.h)

  uint32_t fetch8(uint32_t address, int chip_select) override;
  uint32_t fetch16(uint32_t address, int chip_select) override;
  uint32_t fetch32(uint32_t address, int chip_select) override;
  uint32_t fetch_opcode(uint32_t address, int chip_select) override;
  void write8(uint32_t address, uint32_t value, int chip_select) override;
  void write16(uint32_t address, uint32_t value, int chip_select) override;
  void write32(uint32_t address, uint32_t value, int chip_select) override;
  uint32_t read8(uint32_t address, int chip_select) override;
  uint32_t read16(uint32_t address, int chip_select) override;
  uint32_t read32(uint32_t address, int chip_select) override;

  // The byte as the debugger sees it: ROM and RAM only, no device touched; -1 elsewhere.
  int32_t peek(uint32_t address) const;
  // A debugger edit: RAM only.
  void poke(uint32_t address, uint8_t value);

  void reset_board();
  // RAM, the display and device stores, then the board's own fields, the CPU, DUART, PPI,
  // reels and hoppers. The record of RAM and stores alone (what earlier versions wrote) loads
  // too and leaves the rest as it is.
  void save_state(SnapshotWriter& out) const;
  void load_state(SnapshotReader& in);
  std::size_t short_state_size() const;

  static bool in_rom(uint32_t a) { return a < kRomSize; }
  static bool in_ram(uint32_t a) { return a - kRamBase < kRamSize; }

 private:
  void save_stores(SnapshotWriter& out) const;
  uint8_t read_io(uint32_t address);
  void write_io(uint32_t address, uint8_t value);
  void write_ppi(int port, uint8_t value);
  void select_sample(uint8_t value);
  uint8_t sound_status();
  void write_word_register(uint32_t address, uint16_t value);
  // A ROM or RAM byte, or 0 for a byte of a word or long that runs past its area.
  uint8_t bus_byte(uint32_t a) const;
  void unmapped_read(uint32_t address);
  void unmapped_write(uint32_t address, uint32_t value);
  void slow_ticks();
  void print(std::string_view text) const;
};
