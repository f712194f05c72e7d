// mc68340: the MC68340 integrated processor, a 68020-mode core with its on-chip modules
// (system integration, timers, serial, DMA) in a 4 KB window at the base MBAR gives. A board
// derives from it and supplies the ten bus operations, which receive the chip select
// (1-4 for CS0-CS3, 0 for none) computed here.
//
// How a board uses it:
//
//   #include "cpu/m68000/mc68000_impl.h"    // in the board's .cpp
//
//   class MPU5 final : public mc68340 {
//     uint32_t read8(uint32_t a, int cs) override { ... }   // and the other nine bus ops
//     int execute() override { ...; return step_with_modules(*this); }
//   };
//
// Device interrupts enter through `external_interrupt` (autovectored by the AVR); the module
// interrupts are raised after every instruction. Channel A's peripheral link is read through
// `serial.message_ready`, `serial.message()`, `serial.message_length()` and
// `serial.clear_message()`, and answered with `serial.send_message`. The board wires
// `output.log` to its diagnostics log (the link's traffic) and may redirect `output.console`
// (standard output by default).
#pragma once

#include <cstdint>

#include "cpu/m68000/mc68000.h"
#include "cpu/m68340/dma_module.h"
#include "cpu/m68340/module_output.h"
#include "cpu/m68340/serial40_module.h"
#include "cpu/m68340/sim40_module.h"
#include "cpu/m68340/timer40_module.h"

class mc68340 : public mc68000 {
 public:
  static constexpr uint32_t kWindowSize = 0x1000;
  static constexpr uint32_t kMbarAddress = 0x3FF00;  // in CPU space (function code 7)
  enum : uint32_t {
    kSimOffset = 0x000,
    kTimerOffset = 0x600,
    kSerialOffset = 0x700,
    kSerialEnd = 0x722,
    kDmaOffset = 0x780,
  };

  mc68340();

  // One instruction through the virtual operations, then the modules' clocks; returns cycles.
  int execute() override;
  // The same, with the handlers bound to `Board` (a final class deriving from mc68340). Needs
  // cpu/m68000/mc68000_impl.h in the caller's .cpp.
  template <class Board>
  int step_with_modules(Board& board) {
    return clock_modules(board.step_cpu(board));
  }
  // Clocks the modules after an instruction of `cycles` and raises their interrupts.
  int clock_modules(int cycles);

  // The core's reset, then the modules'. MBAR keeps its value.
  void reset();

  // 1-4 for CS0-CS3, 0 when none matches; 1 for everything until CS0 is valid.
  int chip_select(uint32_t address, uint32_t function_code) const {
    if (!sim.cs[0].valid) return 1;
    for (int n = 0; n < 4; ++n) {
      const sim40_module::ChipSelect& c = sim.cs[n];
      if (c.valid && (address & c.address_mask) == c.address_match &&
          ((function_code << 4) & c.space_mask) == c.space_match)
        return n + 1;
    }
    return 0;
  }

  // A device's interrupt request through the SIM; true when the core refused it.
  bool external_interrupt(int level, int vector) { return sim.external_interrupt(level, vector); }

  // True when a data access with this function code goes to the module window.
  bool in_window(uint32_t address, uint32_t fc) const {
    return module_valid && (address & ~(kWindowSize - 1)) == module_base &&
           !((space_mask >> fc) & 1);
  }
  // The module register byte a supervisor data read would see, touching nothing; -1 outside
  // the window. For the debugger's memory view.
  int32_t peek_module(uint32_t address) const;

  uint32_t data_read8(uint32_t a) override {
    data_space();
    return in_window(a, function_code) ? module_read(a - module_base, 1)
                                       : read8(a, chip_select(a, function_code));
  }
  uint32_t data_read16(uint32_t a) override {
    data_space();
    return in_window(a, function_code) ? module_read(a - module_base, 2)
                                       : read16(a, chip_select(a, function_code));
  }
  uint32_t data_read32(uint32_t a) override {
    data_space();
    return in_window(a, function_code) ? module_read(a - module_base, 4)
                                       : read32(a, chip_select(a, function_code));
  }
  void data_write8(uint32_t a, uint32_t v) override {
    data_space();
    if (in_window(a, function_code))
      module_write(a - module_base, v & 0xFF, 1);
    else
      write8(a, v, chip_select(a, function_code));
  }
  void data_write16(uint32_t a, uint32_t v) override {
    data_space();
    if (in_window(a, function_code))
      module_write(a - module_base, v & 0xFFFF, 2);
    else
      write16(a, v, chip_select(a, function_code));
  }
  void data_write32(uint32_t a, uint32_t v) override {
    data_space();
    if (in_window(a, function_code))
      module_write(a - module_base, v, 4);
    else
      write32(a, v, chip_select(a, function_code));
  }
  uint32_t fetch_imm8() override {
    program_space();
    const uint32_t a = PC + 1;
    PC += 2;
    return fetch8(a, chip_select(a, function_code));
  }
  uint32_t fetch_imm16() override {
    program_space();
    const uint32_t a = PC;
    PC += 2;
    return fetch16(a, chip_select(a, function_code));
  }
  uint32_t fetch_imm32() override {
    program_space();
    const uint32_t a = PC;
    PC += 4;
    return fetch32(a, chip_select(a, function_code));
  }
  uint32_t next_opcode() override {
    const uint32_t a = PC;
    PC += 2;
    return fetch_opcode(a, chip_select(a, S ? 6 : 2));
  }
  uint32_t space_read8(uint32_t a, uint32_t fc) override {
    return read8(a, chip_select(a, fc & 7));
  }
  uint32_t space_read16(uint32_t a, uint32_t fc) override {
    return read16(a, chip_select(a, fc & 7));
  }
  uint32_t space_read32(uint32_t a, uint32_t fc) override {
    return read32(a, chip_select(a, fc & 7));
  }
  void space_write8(uint32_t a, uint32_t fc, uint32_t v) override {
    write8(a, v, chip_select(a, fc & 7));
  }
  void space_write16(uint32_t a, uint32_t fc, uint32_t v) override {
    write16(a, v, chip_select(a, fc & 7));
  }
  void space_write32(uint32_t a, uint32_t fc, uint32_t v) override {
    if (a == kMbarAddress && (fc & 7) == 7)
      write_mbar(v);
    else
      write32(a, v, chip_select(a, fc & 7));
  }

  void write_mbar(uint32_t value);

  // The core's registers, then MBAR and the four modules.
  void save_state(SnapshotWriter& out) const;
  void load_state(SnapshotReader& in);

  // Declared before the modules, which keep a reference to it.
  ModuleOutput output;
  sim40_module sim;
  timer40_module timer;
  serial40_module serial;
  dma_module dma;

  uint32_t module_base = 0;  // address bits 31-12
  uint8_t module_valid = 0;
  uint32_t space_mask = 0;  // bit fc set: the window is off for that function code

 private:
  uint32_t module_read(uint32_t offset, int size);
  void module_write(uint32_t offset, uint32_t value, int size);
};
