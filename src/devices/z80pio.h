// z80pio: register model of a Z80 PIO (the Proconn board has five on its I/O ports). It decodes
// the control-word protocol and latches data; strobes, ready lines and interrupt outputs are
// not wired, and nothing drives the inputs.
#pragma once

#include <array>
#include <cstdint>

struct z80pio {
  enum Mode : int32_t {
    kOutput = 0,
    kInput = 1,
    kBidirectional = 2,
    kBitControl = 3,
    kAwaitingDirection = 0x13,  // bit control, the next control byte is the direction word
  };
  static constexpr int32_t kIntEnable = 0x80, kIntAnd = 0x40, kIntHigh = 0x20,
                           kIntMaskFollows = 0x10;

  struct Port {
    int32_t vector = 0;
    int32_t mode = kOutput;
    int32_t int_control = 0;  // bit 7 enable, 6 AND/OR, 5 high/low, 4 mask follows
    int32_t mask = 0;         // set bits are not monitored
    int32_t direction = 0;    // bit control: set bits are inputs
    int32_t ready = 0;
    int32_t input_latch = 0;
    int32_t output_latch = 0;
    int32_t strobe = 0;
    int32_t int_state = 0;  // the interrupt condition; not connected to the CPU
  };
  std::array<Port, 2> port{};

  void reset();
  // Port 0 is A; any other value selects B.
  void write_data(int p, uint8_t value);
  void write_control(int p, uint8_t value);
  uint8_t read_data(int p);
  uint8_t read_control(int p) const { return 0; }

 private:
  static Port& select(std::array<Port, 2>& ports, int p) { return ports[p != 0 ? 1 : 0]; }
  static void evaluate_interrupt(Port& s);
};
