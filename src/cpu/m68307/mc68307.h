// mc68307: the MC68307 integrated processor, a 68000-family core with its on-chip modules
// (SIM, timers, UART, M-Bus) in a 4 KB window at the MBAR base and MBAR/SCR at 0xF0-0xFF.
// The board derives from it, supplies the ten bus operations (each given the chip select of
// the address) and the port and M-Bus hooks; the modules are clocked after every instruction.
#pragma once

#include <cstdint>

#include "cpu/m68000/mc68000.h"
#include "cpu/m68307/mbus_module.h"
#include "cpu/m68307/sim_module.h"
#include "cpu/m68307/timer_module.h"
#include "cpu/m68307/uart_module.h"
#include "platform/diag_sink.h"

class mc68307 : public mc68000 {
 public:
  static constexpr uint32_t kWindowSize = 0x1000;
  static constexpr uint32_t kSimEnd = 0x050, kUartFirst = 0x100, kUartEnd = 0x120,
                            kTimerFirst = 0x120, kTimerEnd = 0x140, kMbusFirst = 0x140,
                            kMbusEnd = 0x14A;
  static constexpr uint16_t kResetMbar = 0xBFFF;
  static constexpr uint32_t kResetScr = 0x0007F010;

  mc68307();

  sim_module SIM;
  timer_module timer;
  uart_module UART;
  mbus_module mbus;
  uint16_t MBAR = 0;
  uint32_t module_base = 0;
  uint32_t SCR = 0;
  uint8_t module_valid = 0;
  uint32_t space_mask = 0;
  DiagSink log;

  // Modules and core; the UART keeps its state.
  void reset();
  int execute() override;
  // After each instruction, with its cycles: the modules' clocks and interrupt requests.
  void clock_modules(int cycles);
  int chip_select(uint32_t address) const { return SIM.chip_select(address); }
  void set_port_b_input(uint16_t value) { SIM.port_b_input = value; }

  uint32_t data_read8(uint32_t a) override;
  uint32_t data_read16(uint32_t a) override;
  uint32_t data_read32(uint32_t a) override;
  void data_write8(uint32_t a, uint32_t v) override;
  void data_write16(uint32_t a, uint32_t v) override;
  void data_write32(uint32_t a, uint32_t v) override;
  uint32_t fetch_imm8() override {
    program_space();
    PC += 2;
    return fetch8(PC - 1, chip_select(PC - 1));
  }
  uint32_t fetch_imm16() override {
    program_space();
    const uint32_t v = fetch16(PC, chip_select(PC));
    PC += 2;
    return v;
  }
  uint32_t fetch_imm32() override {
    program_space();
    const uint32_t v = fetch32(PC, chip_select(PC));
    PC += 4;
    return v;
  }
  uint32_t next_opcode() override {
    program_space();
    const uint32_t v = fetch_opcode(PC, chip_select(PC));
    PC += 2;
    return v;
  }
  uint32_t space_read8(uint32_t a, uint32_t) override { return read8(a, chip_select(a)); }
  uint32_t space_read16(uint32_t a, uint32_t) override { return read16(a, chip_select(a)); }
  uint32_t space_read32(uint32_t a, uint32_t) override { return read32(a, chip_select(a)); }
  void space_write8(uint32_t a, uint32_t, uint32_t v) override { write8(a, v, chip_select(a)); }
  void space_write16(uint32_t a, uint32_t, uint32_t v) override { write16(a, v, chip_select(a)); }
  void space_write32(uint32_t a, uint32_t, uint32_t v) override { write32(a, v, chip_select(a)); }

 protected:
  // A level of 0 requests nothing.
  void request(int level, int vector) {
    if (level != 0) request_interrupt(level, vector);
  }

 private:
  // The module offset of a data access that the window takes, or -1.
  int32_t window_offset(uint32_t a) const {
    if (!module_valid || (a & ~(kWindowSize - 1)) != module_base) return -1;
    if ((space_mask >> function_code) & 1) return -1;
    return static_cast<int32_t>(a - module_base);
  }
  static bool cpu_space_register(uint32_t a) { return a >= 0xF0 && a <= 0xFF; }
  void set_module_base(uint16_t value);
  uint8_t module_read8(uint32_t offset);
  void module_write8(uint32_t offset, uint8_t value);
};
