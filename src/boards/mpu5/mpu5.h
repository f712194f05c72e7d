// MPU5: the MC68340 controller board. CS0 holds up to 8 MB of program ROM, CS1 an I/O block
// with the key reader, a 68681-type DUART (display 0, hoppers, input port) and the ASIC
// (lamps, LEDs, meters or SEC lines, switch inputs, the sound DSP), CS2/CS3 64 KB of
// battery-backed RAM. Two more displays, lamp and LED boards and two reel units sit on the
// processor's serial link. Its thread object TMPU5 runs it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "boards/mpu5/reel5.h"
#include "cpu/m68340/mc68340.h"
#include "devices/alpha.h"
#include "devices/hopper.h"
#include "devices/lamps.h"
#include "devices/led.h"
#include "devices/mc68681.h"
#include "devices/meters.h"
#include "devices/reels.h"
#include "devices/sec_meter.h"
#include "devices/triacs.h"
#include "machine/board_host.h"
#include "machine/display_refresh.h"
#include "machine/settings.h"
#include "machine/step_hooks.h"

class TMPU5;

class MPU5 final : public mc68340 {
 public:
  static constexpr uint32_t kRomSize = 0x800000;
  static constexpr uint32_t kRamSize = 0x10000;
  static constexpr int kTickSteps = 1300;
  static constexpr int kHopperCycles = 1000;
  static constexpr uint8_t kLampHold = 18;
  static constexpr int kAsicLamps = 64;
  static constexpr uint8_t kLogCategory = 0xB0;
  static constexpr int kAuxByte = 10;           // InputMatrix byte of the coin inputs
  static constexpr uint8_t kTestSwitch = 0x08;  // in the auxiliary byte
  static constexpr uint32_t kDspBlockPointer = 0x5C;

  struct Asic {
    uint8_t status_changed = 0;
    uint8_t status = 0;
    uint8_t column_select = 0xFF;  // register 5
    uint8_t column = 0;            // 1-8, 0 none
    uint8_t lamp_data = 0;         // register 1
    uint8_t led_mask = 0;          // register 3
    uint8_t reg7 = 0;
    uint8_t reg9 = 0;  // meters, or the SEC lines
    uint8_t optic = 0;
    uint8_t changed9 = 0, changed7 = 0, changed1 = 0, changed5 = 0, changed3 = 0;
    uint8_t dsp_command = 0;
    uint8_t dsp_idle = 1;
    uint8_t dsp_status = 0x99;
    uint8_t dsp_data = 0x85;
    uint16_t crc = 0;
  };

  // The serial configuration reader: a fixed header, then the five key bytes.
  struct KeyReader {
    static constexpr int kHeader = 4;
    static constexpr int kBytes = kHeader + 5;
    uint8_t clock = 0;
    uint8_t data_in = 0;
    uint8_t shift_in = 0;
    uint8_t data_moved = 0;
    std::array<uint8_t, kBytes> bytes{'W', 0x01, 'R', 0x00};
    uint8_t current = 'W';
    uint8_t output_bit = 0;
    uint8_t pointer = 0;
    uint8_t bit_count = 0;
  };

  MPU5();

  std::array<alpha, 3> displays;
  led leds;
  // What the last LED refresh handed to the main thread.
  ShownLeds shown_leds;
  reels reel_store{&settings.machine_options.Reel};
  meters meter_store;
  lamps lamp_store;
  triacs triac_store;  // never written by this board
  mc68681 duart;
  hopper hopper1{10, 2, 15}, hopper2{10, 2, 15};
  Asic asic;
  KeyReader keys;
  std::array<reel5, 2> reel_units;
  sec_meter sec{&settings.sec_counters};
  int32_t step_counter = 0;
  int32_t hopper_cycles = 0;
  std::vector<uint8_t> rom = std::vector<uint8_t>(kRomSize);
  std::array<uint8_t, kRamSize> ram{};
  uint32_t image_size = 0;
  TMPU5* owner = nullptr;
  DiagSink diag;  // the board's own log lines
  // Its own, the modules' and the chips' diagnostics, wired to the thread's log as it starts
  // (board_start.h).
  std::array<DiagSink*, 4> log_sinks() { return {&diag, &output.log, &duart.log, &sec.log}; }

  // The test switch, on bit 3 of the auxiliary byte that ASIC register 15 reports.
  struct InputByte final : BoardInputRegisters {
    void SetTestSwitch(bool held) override;
    // Doors and coins of this board are switch-matrix inputs.
    void SetSwitchBits(int, bool) override {}
    void SetAuxBits(int, bool) override {}
  } input_byte;

  int execute() override;

  friend struct StepHooks<MPU5>;  // its part of the shared step (machine/board_step.h)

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

  // The byte the debugger sees by chip select, touching no device: ROM, RAM and the ASIC's
  // and key reader's registers; -1 elsewhere.
  int32_t peek(uint32_t address) const;
  // A debugger edit: RAM only.
  void poke(uint32_t address, uint8_t value);

  void reset_board();
  // The serial link's message from the processor (frame 0x7F, address, command, ...).
  void handle_serial_message(const uint8_t* message, int length);
  // The key reader's configuration bytes from the settings.
  void load_key_bytes();

  uint32_t io_base() const;

 private:
  void show_alpha();
  uint8_t read_io8(uint32_t address);
  void write_io8(uint32_t address, uint8_t value);
  uint8_t read_asic(int reg);
  void write_asic(uint32_t address, int reg, uint8_t value);
  void run_dsp_command();
  void write_key_reader(int offset, uint8_t value);
  void refresh_input_port();
  void refresh_optic();
  void output_port_written();
  void serial_display(int unit, const uint8_t* payload, int count);
  void serial_lamps(int unit, const uint8_t* payload, int count);
  void periodic_work();
  uint8_t ram_byte(uint32_t a) const { return ram[a & (kRamSize - 1)]; }
  uint8_t rom_byte(uint32_t a) const { return rom[a & (kRomSize - 1)]; }
  uint32_t fetch_bytes(uint32_t address, int chip_select, int size, const char* what);
  uint32_t read_bytes(uint32_t address, int chip_select, int size);
  void write_bytes(uint32_t address, uint32_t value, int chip_select, int size);
  void log(const char* format, ...) const __attribute__((format(printf, 2, 3)));
  void print(std::string_view text) const { output.print(text); }
};
