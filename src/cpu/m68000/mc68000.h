// mc68000: interpreter of the 68000 family (68000, 68010, 68EC020, 68020 instruction sets),
// driven by a board class that supplies the memory operations.
//
// How a board uses it:
//
//   #include "cpu/m68000/mc68000_impl.h"    // in the board's .cpp
//
//   class IMPACT final : public mc68000 {
//     uint32_t read8(uint32_t a, int cs) override { ... }   // and the other nine bus ops
//     int execute() override { ...; return step_cpu(*this); }
//   };
//
// `step_cpu(*this)` runs one instruction through handlers instantiated for the board's own
// type. Because the board class is final, every memory operation inside those handlers is a
// direct call that the compiler can inline. The plain `mc68000::execute` runs the same handlers
// through the virtual operations, so a class that overrides the access operations (mc68340,
// mc68307) keeps working for any caller; a final board deriving from such a class still
// instantiates `step_cpu` with itself and gets the overrides, statically bound. Interrupts
// enter through `request_interrupt`. The disassembler (mc68000_disasm.h) reads through a peek
// that the board builds over its memory with its chip-select state, never through its bus.
// The sanitizer builds send every board to the plain step instead (cpu/shared_step.h).
#pragma once

#include <cstdint>

#include "platform/snapshot.h"

class mc68000 {
 public:
  // Runs the instruction whose opcode is the second argument; returns its cycles.
  using Handler = int32_t (*)(mc68000&, uint32_t);

  mc68000() = default;
  virtual ~mc68000() = default;
  mc68000(const mc68000&) = delete;
  mc68000& operator=(const mc68000&) = delete;

  // Slot 0: one instruction; returns its cycles.
  virtual int execute();

  // Bus operations the board supplies. fetch* read program space without device side effects.
  virtual uint32_t fetch8(uint32_t address, int chip_select) = 0;
  virtual uint32_t fetch16(uint32_t address, int chip_select) = 0;
  virtual uint32_t fetch32(uint32_t address, int chip_select) = 0;
  virtual uint32_t fetch_opcode(uint32_t address, int chip_select) = 0;
  virtual void write8(uint32_t address, uint32_t value, int chip_select) = 0;
  virtual void write16(uint32_t address, uint32_t value, int chip_select) = 0;
  virtual void write32(uint32_t address, uint32_t value, int chip_select) = 0;
  virtual uint32_t read8(uint32_t address, int chip_select) = 0;
  virtual uint32_t read16(uint32_t address, int chip_select) = 0;
  virtual uint32_t read32(uint32_t address, int chip_select) = 0;

  // Access operations the handlers use; on-chip peripherals override them.
  virtual uint32_t data_read8(uint32_t a) {
    data_space();
    return read8(a, 0);
  }
  virtual uint32_t data_read16(uint32_t a) {
    data_space();
    return read16(a, 0);
  }
  virtual uint32_t data_read32(uint32_t a) {
    data_space();
    return read32(a, 0);
  }
  virtual void data_write8(uint32_t a, uint32_t v) {
    data_space();
    write8(a, v, 0);
  }
  virtual void data_write16(uint32_t a, uint32_t v) {
    data_space();
    write16(a, v, 0);
  }
  virtual void data_write32(uint32_t a, uint32_t v) {
    data_space();
    write32(a, v, 0);
  }
  virtual uint32_t fetch_imm8() {
    program_space();
    PC += 2;
    return fetch8(PC - 1, 0);
  }
  virtual uint32_t fetch_imm16() {
    program_space();
    uint32_t v = fetch16(PC, 0);
    PC += 2;
    return v;
  }
  virtual uint32_t fetch_imm32() {
    program_space();
    uint32_t v = fetch32(PC, 0);
    PC += 4;
    return v;
  }
  virtual uint32_t next_opcode() {
    uint32_t v = fetch_opcode(PC, 0);
    PC += 2;
    return v;
  }
  virtual uint32_t space_read8(uint32_t a, uint32_t fc) { return read8(a, 0); }
  virtual uint32_t space_read16(uint32_t a, uint32_t fc) { return read16(a, 0); }
  virtual uint32_t space_read32(uint32_t a, uint32_t fc) { return read32(a, 0); }
  virtual void space_write8(uint32_t a, uint32_t fc, uint32_t v) { write8(a, v, 0); }
  virtual void space_write16(uint32_t a, uint32_t fc, uint32_t v) { write16(a, v, 0); }
  virtual void space_write32(uint32_t a, uint32_t fc, uint32_t v) { write32(a, v, 0); }
  virtual void port_a_changed(uint32_t changed, uint32_t value) {}
  virtual void port_b_changed(uint32_t changed, uint32_t value) {}
  virtual void mbus_write(int device, uint32_t address, uint32_t data) {}
  virtual uint32_t mbus_read(int device, uint32_t address) { return 0; }

  void set_cpu_type(int type);
  void reset();
  uint32_t get_sr() const;
  void set_sr(uint32_t value);
  void set_ccr(uint32_t byte);
  uint32_t get_ccr() const;
  void set_pc(uint32_t address) { PC = address; }
  void set_supervisor(uint32_t s);
  void set_s_and_m(uint32_t s, uint32_t m);

  // Returns true when the request was refused. An accepted one is counted in the next step.
  bool request_interrupt(int level, int vector);
  // Exception entry from inside an instruction; returns the entry cycles, which the instruction
  // adds to its own. take_exception stacks the PC as it stands; take_exception_at_start the
  // instruction's own address, found from the PC less the opcode and the `extension_bytes` the
  // handler has read by then (the step keeps no copy of the start: a store a step).
  int32_t take_exception(int vector);
  int32_t take_exception_at_start(int vector, uint32_t extension_bytes = 0);

  // Runs one instruction through handlers bound to `Bus` (a final board class, the bus being
  // the board itself); returns its cycles.
  template <class Bus>
  int32_t step_cpu(Bus& bus);
  template <class Bus>
  int32_t step_pending(Bus& bus);

  void save_state(SnapshotWriter& out) const;
  void load_state(SnapshotReader& in);

  // Registers the debugger reads and writes in place. R holds the same sixteen, D0-D7 then
  // A0-A7: an extension word's bits 15-12 and a MOVEM list's bit numbers index it (bit i of a
  // predecrement list names R[15 - i]).
  union {
    struct {
      uint32_t D[8];
      uint32_t A[8];
    };
    uint32_t R[16] = {};
  };
  uint32_t PC = 0;
  uint32_t VBR = 0;
  uint32_t SFC = 0;
  uint32_t DFC = 0;

  int cpu_type = 0;  // 1 68000, 2 68010, 4 68EC020, 8 68020
  enum { kUSP = 0, kISP = 1, kMSP = 2 };
  uint32_t stack_bank[3] = {};
  uint32_t CACR = 0, CAAR = 0;
  // Flag words: set when non-zero, but N when bit 31 is; V is 0 or 1 (the add and subtract
  // write its low byte alone); not_z holds Z inverted. Each lies between fields that the
  // handlers seldom write: stores to neighbouring words get packed into vector stores, which
  // cost more instructions than they save. With V and C side by side, clearing both is one
  // store of 8 bytes; it costs fewer instructions but runs far slower (a 5-instruction loop
  // ran at two thirds of the speed).
  uint32_t X = 0, T1 = 0, N = 0, T0 = 0, not_z = 0, S = 0, V = 0, M = 0, C = 0;
  uint32_t interrupt_mask = 0;
  // The two reasons a step leaves its short path: the core is stopped, or exception entries
  // taken between steps wait to be counted (their entry cycles, which the next step returns).
  // One word holds both so that one compare tests them.
  union {
    struct {
      uint32_t stopped;
      int carried_cycles;
    };
    uint64_t pending_word = 0;
  };
  // The function code of the access in progress, as the virtual access operations and the
  // on-chip modules' overrides see it. The handlers bound to a board leave it alone unless the
  // board says that its bus operations read it (kBusReadsFunctionCode).
  uint32_t function_code = 0;
  static constexpr bool kBusReadsFunctionCode = false;
  bool tables_built = false;  // per object: the first reset selects the 68020

  void data_space() { function_code = S ? 5 : 1; }
  void program_space() { function_code = S ? 6 : 2; }
  uint32_t& stack_slot(uint32_t s, uint32_t m) { return stack_bank[s ? (m ? kMSP : kISP) : kUSP]; }
  bool pending() const { return pending_word != 0; }

 private:
  void enter_exception(int vector, uint32_t stacked_pc);
};
