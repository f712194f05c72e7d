// mc6800: Motorola 6800 interpreter with an HD6301 variant (6801/6803 set, the HD6301 additions
// and the on-chip free-running timer). Boards derive from it and supply the bus.
//
//
// How a board uses it:
//
//   #include "cpu/m6800/mc6800_impl.h"    // in the board's .cpp
//
//   class MPU3 final : public mc6800 {
//    public:
//     uint8_t read(uint16_t address) override { ... }
//     void write(uint16_t address, uint8_t value) override { ... }
//     int execute() override {
//       int c = step_cpu(*this);                  // read and write bound to MPU3, inline
//       if (irq_condition) interrupt(*this, 0xFFF8);
//       return c;
//     }
//   };
//
// Because the board class is final, `step_cpu(*this)` and `interrupt(*this, vector)` compile
// the instruction code against the board's own read and write; the plain `execute()` and
// `interrupt(vector)` run the same code through the virtual bus (the sanitizer builds step
// every board that way: cpu/shared_step.h). The debugger and the snapshot
// read and write the register fields in place; the disassembler is in mc6800_disasm.h.
#pragma once

#include <cstdint>

#include "platform/snapshot.h"

class mc6800 {
 public:
  static const uint8_t kCycles6800[256];
  static const uint8_t kCycles6301[256];

  mc6800() = default;
  virtual ~mc6800() = default;

  virtual int execute();
  virtual uint8_t read(uint16_t address) = 0;
  virtual void write(uint16_t address, uint8_t value) = 0;

  uint32_t prev_pc = 0;
  uint32_t pc = 0;
  uint16_t sp = 0;
  uint16_t x = 0;
  uint16_t d = 0;  // A is the high byte, B the low byte
  uint8_t cc = 0;  // C V Z N I H from bit 0; bits 6 and 7 kept as written
  uint8_t wait_state = 0;
  int32_t extra_cycles = 0;
  static constexpr int32_t kMostExtraCycles = 1024;  // what a record may carry
  const uint8_t* cycle_table = kCycles6800;
  uint8_t port1_ddr = 0, port2_ddr = 0;
  uint8_t tcsr = 0;  // ICF OCF TOF EICI EOCI ETOI IEDG OLVL from bit 7
  uint8_t pending_tcsr = 0;
  uint8_t irq2 = 0;
  uint8_t ram_control = 0;
  uint32_t counter = 0;         // low 16 bits visible, high 16 bits wraps in this instruction
  uint32_t output_compare = 0;  // high 16 bits: wrap count of the next match
  uint16_t input_capture = 0;
  uint32_t overflow_point = 0;
  uint32_t variant = 0;  // 0 MC6800, 1 HD6301

  uint32_t timer_next = 0;
  uint16_t ea = 0;

  static constexpr uint8_t kC = 0x01, kV = 0x02, kZ = 0x04, kN = 0x08, kI = 0x10, kH = 0x20;

  uint8_t a() const { return static_cast<uint8_t>(d >> 8); }
  uint8_t b() const { return static_cast<uint8_t>(d); }
  void set_a(uint8_t v) { d = static_cast<uint16_t>((d & 0x00FF) | (v << 8)); }
  void set_b(uint8_t v) { d = static_cast<uint16_t>((d & 0xFF00) | v); }

  void reset();
  // Interrupt entry through the virtual bus.
  void interrupt(uint16_t vector);
  void clock_timer();
  uint16_t read16(uint16_t address) {
    return static_cast<uint16_t>((read(address) << 8) | read(static_cast<uint16_t>(address + 1)));
  }
  void write16(uint16_t address, uint16_t value) {
    write(address, static_cast<uint8_t>(value >> 8));
    write(static_cast<uint16_t>(address + 1), static_cast<uint8_t>(value));
  }
  void recompute_irq2() { irq2 = static_cast<uint8_t>(tcsr & (tcsr << 3) & 0xE0); }

  // Through a board's own bus (definitions in mc6800_impl.h).
  template <class Bus>
  int32_t step_cpu(Bus& bus);
  template <class Bus>
  void interrupt(Bus& bus, uint16_t vector);

  void save_state(SnapshotWriter& out) const;
  void load_state(SnapshotReader& in);
};
