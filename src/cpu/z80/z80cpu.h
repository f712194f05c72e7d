// z80cpu: the Z80 interpreter under every Z80 board object; the board supplies memory, ports
// and interrupt requests through the eleven virtual operations.
//
// How a board uses it (the Z80 boards do this through their shared base, boards/z80_board.h):
//
//   #include "cpu/z80/z80cpu_impl.h"    // in the board's .cpp
//
//   class Board final : public z80cpu {
//    public:
//     uint8_t read(uint16_t a) override { ... }   // all eleven operations, public and
//     ...                                          // defined in the header so they inline
//   };
//
// The board's step calls `step_cpu(board)` with the final class (the shared board step does,
// machine/board_step.h), so every bus call inside it binds statically and inlines; the
// interrupt poll is part of the step. The virtual `execute()` runs the same interpreter over
// the virtual operations, for callers that only know a z80cpu (and for every board in the
// sanitizer builds: cpu/shared_step.h).
//
// The register fields are plain: the debugger reads and writes them only while the board
// thread waits for it (a stopped or parked board, or inside a synchronised refresh).
#pragma once

#include <array>
#include <cstdint>

#include "platform/snapshot.h"

// The block that z80cpu::patch receives: the twelve register pairs in their fixed order, each
// a 16-bit value in a 32-bit slot (high register in bits 8-15).
struct z80_register_block {
  uint32_t AF = 0, BC = 0, DE = 0, HL = 0, IX = 0, IY = 0, PC = 0, SP = 0;
  uint32_t AF_ = 0, BC_ = 0, DE_ = 0, HL_ = 0;  // the alternate set
};

class z80cpu : public z80_register_block {
 public:
  static constexpr uint8_t kFlagS = 0x80, kFlagZ = 0x40, kFlagH = 0x10, kFlagPV = 0x04,
                           kFlagN = 0x02, kFlagC = 0x01;
  // irq_vector results besides a vector byte 0-255.
  static constexpr int kNoRequest = -1, kNmiRequest = -2;

  z80cpu();
  virtual ~z80cpu() = default;
  z80cpu(const z80cpu&) = delete;
  z80cpu& operator=(const z80cpu&) = delete;

  // --- bus operations, in slot order; the board supplies every one ---
  // IN/OUT: the high byte of the port is A for IN A,(n) / OUT (n),A, B for the others.
  virtual uint8_t in_port(uint16_t port) = 0;
  virtual void out_port(uint16_t port, uint8_t value) = 0;
  // Data accesses.
  virtual uint8_t read(uint16_t address) = 0;
  virtual void write(uint16_t address, uint8_t value) = 0;
  // Opcodes, operands, displacements and every stack pop.
  virtual uint8_t read_op(uint16_t address) = 0;
  // Every stack push, including interrupt entry.
  virtual void write_stack(uint16_t address, uint8_t value) = 0;
  // ED FE: the board may inspect and change the registers.
  virtual void patch(z80_register_block& registers) = 0;
  virtual void reti_hook() = 0;  // RETI, before the pop
  virtual void retn_hook() = 0;  // RETN, after IFF1 = IFF2, before the pop
  virtual void spare_hook() = 0;
  // Polled after every instruction: kNoRequest, kNmiRequest or a vector byte 0-255. Other
  // negative values count as no request; values above 255 use their low byte.
  virtual int irq_vector() = 0;

  void reset();
  // One step: one instruction (one iteration of a repeating block instruction, or an ignored
  // DD/FD prefix), then the interrupt poll. Returns the cycles used.
  virtual int32_t execute();
  // The same step with the bus calls bound to the board's overrides; see z80cpu_impl.h.
  template <class Bus>
  int32_t step_cpu(Bus& bus);

  // IM 0: the vector byte runs as an opcode, with `spent` cycles already in the step; returns
  // the step's cycles. Through the virtual bus, for every board (z80cpu.cpp).
  int32_t run_vector_opcode(int32_t spent, uint8_t op);

  // The registers, the interrupt state, the cycle budget and the generator behind R.
  void save_state(SnapshotWriter& out) const;
  void load_state(SnapshotReader& in);

  void build_flag_tables();

  uint8_t a() const { return static_cast<uint8_t>(AF >> 8); }
  uint8_t f() const { return static_cast<uint8_t>(AF); }
  uint8_t b() const { return static_cast<uint8_t>(BC >> 8); }
  uint8_t c() const { return static_cast<uint8_t>(BC); }
  uint8_t d() const { return static_cast<uint8_t>(DE >> 8); }
  uint8_t e() const { return static_cast<uint8_t>(DE); }
  uint8_t h() const { return static_cast<uint8_t>(HL >> 8); }
  uint8_t l() const { return static_cast<uint8_t>(HL); }
  void set_a(uint8_t v) { AF = (AF & 0x00FFu) | (uint32_t{v} << 8); }
  void set_f(uint8_t v) { AF = (AF & 0xFF00u) | v; }
  // The value a program reads with LD A,R.
  uint8_t r_visible() const { return static_cast<uint8_t>((R & 0x7F) | (r_written & 0x80)); }

  uint32_t IFF1 = 0, IFF2 = 0;
  uint32_t halted = 0;
  uint32_t IM = 0;
  uint32_t I = 0;
  uint32_t R = 0;          // counts opcode fetches; the low 7 bits are the visible count
  uint32_t r_written = 0;  // last LD R,A value; supplies bit 7 of R as read
  int32_t cycle_period = 50000;
  int32_t cycle_budget = 50000;
  std::array<uint8_t, 512> parity_table{};
  std::array<uint8_t, 512> sz_table{};
  std::array<uint8_t, 512> szp_table{};
  // F after INC and after DEC by result, carry clear.
  std::array<uint8_t, 256> inc_table{};
  std::array<uint8_t, 256> dec_table{};
  // H and P/V of an 8-bit sum or difference by A ^ operand ^ result (9 bits): bit 4 is the
  // carry into bit 4, bit 7 the carry into bit 7, bit 8 the carry out of it.
  std::array<uint8_t, 512> half_overflow_table{};

 private:
  uint32_t r_seed_ = 0x2545F491u;  // the core's own generator for R at reset
};

// AF after DAA, indexed A + 256 C + 512 H + 1024 N.
extern const std::array<uint16_t, 2048> z80_daa_table;
