// Proconn: a Z80 controller board with 64 KB of memory (ROM image, 2 KB of RAM at 0xF000),
// five Z80 PIOs and a Z80 CTC on the I/O ports. Its PIOs and CTC latch what the program
// writes and reach no output; the device stores only tick, so the board serves to run and
// debug a ROM. TProconn runs it, stopped in the debugger until RUN.
#pragma once

#include <array>
#include <cstdint>

#include "boards/z80_board.h"
#include "devices/z80ctc.h"
#include "devices/z80pio.h"

class Proconn final : public Z80Board {
 public:
  static constexpr uint32_t kRamBase = 0xF000;
  static constexpr int kPios = 5;
  static constexpr bool kOlderStateRecord = true;  // earlier versions wrote it

  std::array<z80pio, kPios> pio{};
  z80ctc ctc;

  uint8_t in_port(uint16_t port) override;
  void out_port(uint16_t port, uint8_t value) override;
  uint8_t read(uint16_t address) override;
  void write(uint16_t address, uint8_t value) override;
  uint8_t read_op(uint16_t address) override { return read(address); }
  void write_stack(uint16_t address, uint8_t value) override { write(address, value); }

  void step();
  void reset_board();

  // The device a port address selects: PIO 0-4 by the first clear bit of A7-A3, the CTC at
  // low byte 0xFE, else none (-1).
  static constexpr int kCtc = kPios;
  static int port_device(uint16_t port);
};
