// mc6809: Motorola 6809 interpreter, one instruction per call; the MPU4, M1A, SCORPION2 and
// Dotmatrix board classes derive from it and supply the memory bus.
//
// How a board uses it:
//
//   #include "cpu/m6809/mc6809_impl.h"    // in the board's .cpp (or header)
//
//   class MPU4 final : public mc6809 {
//    public:
//     uint8_t read(uint16_t address) override { ... }   // the memory map, defined where
//     void write(uint16_t address, uint8_t value) override { ... }   // step_cpu is used
//     int execute() override {
//       ...board step...
//       int c = step_cpu(*this);    // the instruction code compiled against MPU4: read and
//       ...                         // write are called directly and inline
//       if (irq_condition) { irq_line = 1; service_interrupts(*this); }
//       return c;
//     }
//   };
//
// Because the board class is final, `step_cpu(*this)` instantiates the instruction code with
// the board's own read and write (likewise `reset(*this)` and `service_interrupts(*this)`);
// the plain `mc6809::execute`, `service_interrupts()` and `reset()` run the same code through
// the virtual bus for every other caller (and for every board in the sanitizer builds:
// cpu/shared_step.h). The debugger, the trace and the snapshot read and
// write the register fields in place.
#pragma once

#include <cstdint>

#include "platform/snapshot.h"

class mc6809 {
 public:
  // Condition code bits.
  static constexpr uint8_t kFlagC = 0x01, kFlagV = 0x02, kFlagZ = 0x04, kFlagN = 0x08,
                           kFlagI = 0x10, kFlagH = 0x20, kFlagF = 0x40, kFlagE = 0x80;
  // wait_flags bits.
  static constexpr uint8_t kCwaiWait = 0x08, kSyncWait = 0x10;
  // Size of the CPU's snapshot record.
  static constexpr int kStateSize = 42;

  mc6809() = default;
  virtual ~mc6809() = default;

  // One instruction (or one waiting step) through the virtual bus; returns its cycles.
  virtual int32_t execute();
  virtual uint8_t read(uint16_t address) = 0;
  virtual void write(uint16_t address, uint8_t value) = 0;

  // The 16-bit registers live in 32-bit fields whose upper half stays zero.
  uint32_t pc = 0;
  uint32_t reserved = 0;
  union {
    uint32_t d = 0;
    struct {
      uint8_t b;  // bits 0-7 of d (little-endian host)
      uint8_t a;  // bits 8-15 of d
    };
  };
  uint32_t dp_base = 0;  // DP * 256
  uint32_t u = 0;
  uint32_t s = 0;
  uint32_t x = 0;
  uint32_t y = 0;
  uint8_t cc = 0;
  uint8_t opcode = 0;  // last page-1 opcode byte (the prefix of a prefixed instruction)
  uint8_t irq_line = 0;
  uint8_t firq_line = 0;
  uint8_t nmi_line = 0;
  uint8_t wait_flags = 0;
  uint32_t ea = 0;
  int32_t cycles = 0;  // cycles of the instruction in progress

  // Through the virtual bus.
  void reset() { reset(*this); }
  void service_interrupts() { service_interrupts(*this); }
  uint16_t read16(uint16_t address) { return read16(*this, address); }
  void write16(uint16_t address, uint16_t value) { write16(*this, address, value); }

  // Through a board's own bus (definitions in mc6809_impl.h).
  template <class Bus>
  int32_t step_cpu(Bus& bus);
  template <class Bus>
  int32_t step_instruction(Bus& bus);
  template <class Bus>
  void reset(Bus& bus);
  template <class Bus>
  void service_interrupts(Bus& bus);

  void save_state(SnapshotWriter& out) const;
  void load_state(SnapshotReader& in);

 private:
  template <class Bus>
  static uint16_t read16(Bus& bus, uint16_t address) {
    uint16_t hi = bus.read(address);
    return static_cast<uint16_t>(hi << 8 | bus.read(static_cast<uint16_t>(address + 1)));
  }
  template <class Bus>
  static void write16(Bus& bus, uint16_t address, uint16_t value) {
    bus.write(address, static_cast<uint8_t>(value >> 8));
    bus.write(static_cast<uint16_t>(address + 1), static_cast<uint8_t>(value));
  }
  template <class Bus>
  uint8_t fetch8(Bus& bus);
  template <class Bus>
  uint16_t fetch16(Bus& bus);
  template <class Bus>
  void indexed(Bus& bus);
  template <class Bus>
  void indexed_modes(Bus& bus, uint8_t post);
  template <class Bus>
  void page2(Bus& bus);
  template <class Bus>
  void page3(Bus& bus);
  template <class Bus>
  void push_entire_state(Bus& bus);
  template <class Bus>
  void push8(Bus& bus, uint32_t& sp, uint8_t v);
  template <class Bus>
  void push16(Bus& bus, uint32_t& sp, uint32_t v);
  template <class Bus>
  uint8_t pull8(Bus& bus, uint32_t& sp);
  template <class Bus>
  uint16_t pull16(Bus& bus, uint32_t& sp);
  template <class Bus>
  void push_list(Bus& bus, uint32_t& sp, uint32_t other, uint8_t list);
  template <class Bus>
  void pull_list(Bus& bus, uint32_t& sp, uint32_t& other, uint8_t list);

  template <int K>
  uint32_t rmw(uint32_t v);
  template <int K, class Bus>
  void rmw_memory(Bus& bus);

  uint32_t tfr_get(int code) const;
  void tfr_set(int code, uint32_t value);
  void transfer(uint8_t post);
  void exchange(uint8_t post);
  template <int K>
  bool condition() const;
};
