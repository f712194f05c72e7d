// SCORPION4: the MC68307 controller board. CS0 the 2 MB program ROM (file pairs interleaved),
// CS1 64 KB of battery-backed RAM and the I/O block (lamp and LED matrices, switches, DIP
// switches, meters or SEC meter, payout drive, sample player, volume), CS2 a 68681-type DUART
// (reel optos, reels 4-5, the serial hopper on channel B), CS3 the colour LED display; reels
// 0-2 and the alphanumeric display on the SIM's ports, a 256-byte EEPROM on the M-Bus.
// Its thread object TSCORPION4 runs it.
#pragma once

#include <array>
#include <cstdint>

#include "boards/scorpion4/pulse_status.h"
#include "cpu/m68307/mc68307.h"
#include "devices/bfm_alpha.h"
#include "devices/bfm_colour_led.h"
#include "devices/lamps.h"
#include "devices/led.h"
#include "devices/mc68681.h"
#include "devices/meters.h"
#include "devices/reel_bank.h"
#include "devices/sec_meter.h"
#include "devices/serial_hopper.h"
#include "devices/triacs.h"
#include "machine/board_host.h"
#include "machine/settings.h"
#include "machine/step_hooks.h"
#include "platform/relaxed.h"

class TSCORPION4;

class SCORPION4 final : public mc68307 {
 public:
  static constexpr uint32_t kRomSize = 0x200000;
  static constexpr uint32_t kRamSize = 0x10000;
  static constexpr uint32_t kEepromSize = 1024;
  static constexpr uint32_t kEepromUsed = 256;
  static constexpr uint32_t kDuartEnd = 0x20;
  static constexpr int kTickSteps = 5000;
  static constexpr uint8_t kLampHold = 16;
  static constexpr int kLamps = 256;
  static constexpr uint16_t kPortBInput = 0x8040;
  static constexpr uint16_t kMeterSense = 0x0040;  // port B input, set while no meter is on
  static constexpr uint8_t kEepromDevice = 0xA0;

  SCORPION4();

  BFMalpha alpha_display;
  BFMColourLED colour_led;
  led leds;
  reel_bank reel_store;
  meters meter_store;
  lamps lamp_store;
  triacs triac_store;  // never written by this board
  mc68681 duart;
  pulse_status payout;
  sec_meter sec{&settings.sec_counters};
  serial_hopper hopper;
  int32_t step_counter = 0;
  std::array<uint8_t, kRomSize> rom{};
  std::array<uint8_t, kRamSize> ram{};
  std::array<uint8_t, kEepromSize> eeprom{};
  uint8_t meter_latch = 0;
  int32_t volume = 0;  // 0-100
  uint8_t volume_latch = 0;
  TSCORPION4* owner = nullptr;
  // The board's and its chips' diagnostics, wired to the thread's log as it starts
  // (board_start.h).
  std::array<DiagSink*, 6> log_sinks() {
    return {&log, &duart.log, &reel_store.log, &alpha_display.log, &sec.log, &hopper.log};
  }

  // The door byte (bit 0 the test switch, the door masks ORed in) and the auxiliary coin
  // byte, both written by the main thread while the board runs.
  struct Inputs final : BoardInputRegisters {
    Relaxed<uint8_t> door{0};
    Relaxed<uint8_t> aux{0};
    void SetTestSwitch(bool held) override { set(door, 1, held); }
    void SetSwitchBits(int mask, bool on) override { set(door, mask, on); }
    void SetAuxBits(int mask, bool on) override { set(aux, mask, on); }
    static void set(Relaxed<uint8_t>& byte, int mask, bool on) {
      const auto m = static_cast<uint8_t>(mask);
      if (on)
        byte.fetch_or(m);
      else
        byte.fetch_and(static_cast<uint8_t>(~m));
    }
  } inputs;

  int execute() override;

  friend struct StepHooks<SCORPION4>;  // its part of the shared step (machine/board_step.h)

  uint32_t fetch8(uint32_t address, int chip_select) override;
  uint32_t fetch16(uint32_t address, int chip_select) override;
  uint32_t fetch32(uint32_t address, int chip_select) override;
  uint32_t fetch_opcode(uint32_t address, int chip_select) override {
    return fetch16(address, chip_select);
  }
  void write8(uint32_t address, uint32_t value, int chip_select) override;
  void write16(uint32_t address, uint32_t value, int chip_select) override;
  void write32(uint32_t address, uint32_t value, int chip_select) override;
  uint32_t read8(uint32_t address, int chip_select) override;
  uint32_t read16(uint32_t address, int chip_select) override;
  uint32_t read32(uint32_t address, int chip_select) override;

  void port_a_changed(uint32_t changed, uint32_t value) override;
  void port_b_changed(uint32_t changed, uint32_t value) override;
  void mbus_write(int device, uint32_t address, uint32_t data) override;
  uint32_t mbus_read(int device, uint32_t address) override;

  // The byte as the debugger sees it, with the chip selects as the board has them: ROM and
  // RAM only, no device touched; -1 elsewhere.
  int32_t peek(uint32_t address) const;
  // A debugger edit: RAM only.
  void poke(uint32_t address, uint8_t value);

  void reset_board();

 private:
  uint32_t offset(uint32_t address, int cs) const {
    return (address - SIM.chip_select_base(cs)) & 0xFFFFFF;
  }
  // A RAM byte, or 0 past its end, for words and longs that run over it.
  uint32_t ram_byte(uint32_t o) const { return o < kRamSize ? ram[o] : 0; }
  uint32_t ram_bytes(uint32_t o, int n) const;
  void put_ram_bytes(uint32_t o, uint32_t value, int n);
  uint32_t rom_bytes(uint32_t a, int n) const;
  uint32_t fetch(uint32_t address, int cs, int n);
  uint32_t read_wide(uint32_t address, int cs, int n);
  void write_wide(uint32_t address, uint32_t value, int cs, int n);
  uint8_t read_io(uint32_t o);
  void write_io(uint32_t o, uint8_t value);
  uint8_t read_duart(uint32_t o);
  void write_duart(uint32_t o, uint8_t value);
  void write_meters(bool high, uint8_t value);
  void write_volume(uint8_t value);
  void update_meter_sense();
  void show_reels_if(bool changed);
  void serial_link(int cycles);
  // Runs fn on the display; a change to what it shows is pushed to the layout.
  template <class F>
  void update_alpha(F fn);
  void slow_ticks();
  void unmapped();
  void stop();
  void log_access(const char* format, uint32_t a, uint32_t value, int cs);
};
