// The Z80 interpreter as a template over the board type, so that a final board's bus
// operations bind statically. Include this only where z80cpu::step_cpu(board) is
// instantiated (the board's .cpp); everything else calls z80cpu::execute().
#pragma once

#include <type_traits>
#include <utility>

#include "cpu/shared_step.h"
#include "cpu/z80/z80cpu.h"
#include "cpu/z80/z80cpu_alu.h"
#include "cpu/z80/z80cpu_cycles.h"

namespace z80_detail {

// The 256 cases of an opcode switch, M(n) for every byte n.
#define Z80_X4(M, n) M(n) M(n + 1) M(n + 2) M(n + 3)
#define Z80_X16(M, n) Z80_X4(M, n) Z80_X4(M, n + 4) Z80_X4(M, n + 8) Z80_X4(M, n + 12)
#define Z80_X64(M, n) Z80_X16(M, n) Z80_X16(M, n + 16) Z80_X16(M, n + 32) Z80_X16(M, n + 48)
#define Z80_X256(M) Z80_X64(M, 0) Z80_X64(M, 64) Z80_X64(M, 128) Z80_X64(M, 192)

// X selects the table: 0 unprefixed, 1 DD (IX), 2 FD (IY). Under an index prefix, H, L and HL
// stand for the index halves and the index, and (HL) for (index+d).
template <class Board>
class Engine : public Alu {
 public:
  // Each engine lives in one call (the step, or a prefix's table out of line), so that its
  // reference to the board stays in a register.
  static int run(Board& board) {
    Engine engine(board);
    return engine.step();
  }

  // Opcodes with no poll after them: an IM 0 vector byte, and after it an EI's next instruction.
  // Rare, so every board runs them in the core's own plain engine (z80cpu::run_vector_opcode)
  // rather than in a second copy of the opcode tables of its own.
  static int unpolled(Board& board, int32_t spent, uint8_t op) {
    Engine engine(board);
    engine.spent = spent;
    return engine.run_unpolled(op);
  }

 private:
  explicit Engine(Board& board) : Alu(board) {}

  // One instruction and the interrupt poll. Each opcode ends in a copy of the poll and the
  // budget charge of its own, or passes the rest of the step on in a tail call (prefixes, EI),
  // so that the common opcodes keep nothing across a call and need no stack frame.
  [[gnu::always_inline]] int step() {
    c.R += 1;
    switch (fetch_byte()) {
#define Z80_MAIN_CASE(n) \
  case (n):              \
    return polled_op<(n)>();
      Z80_X256(Z80_MAIN_CASE)
#undef Z80_MAIN_CASE
    }
    __builtin_unreachable();
  }

  template <int N>
  [[gnu::always_inline]] int polled_op() {
    if constexpr (N == 0xCB || N == 0xDD || N == 0xED || N == 0xFD) {
      static_assert(z80_cycle_tables[kZ80Main][N] == 0, "a prefix's table holds its cycles");
      if constexpr (N == 0xCB) return prefix_then_poll<kZ80CB, 0>(bus());
      if constexpr (N == 0xDD) return prefix_then_poll<kZ80Index, 1>(bus());
      if constexpr (N == 0xED) return prefix_then_poll<kZ80ED, 0>(bus());
      if constexpr (N == 0xFD) return prefix_then_poll<kZ80Index, 2>(bus());
    } else if constexpr (N == 0xFB) {
      return after_ei(bus(), z80_cycle_tables[kZ80Main][N]);
    } else {
      spent += z80_cycle_tables[kZ80Main][N];
      main_op<N, 0>();
      return end_step();
    }
  }

  [[gnu::always_inline]] int end_step() {
    const int v = bus().irq_vector();
    if (v == z80cpu::kNmiRequest || (v >= 0 && c.IFF1)) return take_interrupt(bus(), spent, v);
    return charge();
  }

  // Out of line, so that the copies of the poll stay small.
  [[gnu::noinline]] static int take_interrupt(Board& board, int32_t spent, int v) {
    Engine engine(board);
    engine.spent = spent;
    return engine.enter_interrupt(v);
  }
  int enter_interrupt(int v) {
    c.IFF1 = 0;
    if (c.halted) {
      c.PC = (c.PC + 1) & 0xFFFF;
      c.halted = 0;
    }
    if (v == z80cpu::kNmiRequest) {
      push(c.PC);
      c.PC = 0x0066;
    } else if (c.IM == 2) {
      push(c.PC);
      c.PC = read_word(((c.I & 0xFF) << 8) | (v & 0xFF));
    } else if (c.IM == 1) {
      spent += z80_cycle_tables[kZ80Main][0xFF];
      push(c.PC);
      c.PC = 0x0038;
    } else {
      // IM 0: the vector byte runs as an opcode; its operands come from memory at PC.
      return c.run_vector_opcode(spent, static_cast<uint8_t>(v));
    }
    return charge();
  }

  int charge() {
    c.cycle_budget -= spent;
    if (c.cycle_budget <= 0) c.cycle_budget += c.cycle_period;
    return spent;
  }

  template <int Table, int X>
  [[gnu::noinline]] static int prefix_then_poll(Board& board) {
    Engine engine(board);
    engine.prefixed<Table, X>();
    return engine.end_step();
  }

  // EI: when interrupts were off, the next instruction runs in this step, and the poll after it.
  [[gnu::noinline]] static int after_ei(Board& board, int32_t spent) {
    if (enable_interrupts(board)) {
      board.cycle_budget -= spent;
      return spent + run(board);
    }
    Engine engine(board);
    engine.spent = spent;
    return engine.end_step();
  }

  int run_unpolled(uint8_t op) {
  dispatch:
    switch (op) {
#define Z80_MAIN_CASE(n)                      \
  case (n):                                   \
    spent += z80_cycle_tables[kZ80Main][(n)]; \
    if (main_op<(n), 0>()) goto fetch;        \
    break;
      Z80_X256(Z80_MAIN_CASE)
#undef Z80_MAIN_CASE
    }
    return charge();
  fetch:
    c.R += 1;
    op = fetch_byte();
    goto dispatch;
  }

  // The cycles of this engine's instructions so far. The budget is charged once, at the end of
  // the step, so that the count stays in a register.
  int32_t spent = 0;

  // The same object as c, seen as the board so that its overrides bind statically.
  Board& bus() {
    return static_cast<Board&>(c);
  }

  // --- bus access ---
  uint8_t rd(uint32_t a) {
    return bus().read(static_cast<uint16_t>(a));
  }
  void wr(uint32_t a, uint8_t v) {
    bus().write(static_cast<uint16_t>(a), v);
  }
  uint8_t fetch_byte() {
    const uint8_t v = bus().read_op(static_cast<uint16_t>(c.PC));
    c.PC = (c.PC + 1) & 0xFFFF;
    return v;
  }
  uint32_t fetch_word() {
    const uint32_t lo = fetch_byte();
    return lo | (uint32_t{fetch_byte()} << 8);
  }
  uint32_t read_word(uint32_t a) {
    return rd(a) | (uint32_t{rd((a + 1) & 0xFFFF)} << 8);
  }
  void write_word(uint32_t a, uint32_t v) {
    wr(a, static_cast<uint8_t>(v));
    wr((a + 1) & 0xFFFF, static_cast<uint8_t>(v >> 8));
  }
  void push(uint32_t v) {
    c.SP = (c.SP - 2) & 0xFFFF;
    bus().write_stack(static_cast<uint16_t>(c.SP), static_cast<uint8_t>(v));
    bus().write_stack(static_cast<uint16_t>((c.SP + 1) & 0xFFFF), static_cast<uint8_t>(v >> 8));
  }
  uint32_t pop() {
    const uint32_t lo = bus().read_op(static_cast<uint16_t>(c.SP));
    const uint32_t hi = bus().read_op(static_cast<uint16_t>((c.SP + 1) & 0xFFFF));
    c.SP = (c.SP + 2) & 0xFFFF;
    return lo | (hi << 8);
  }
  void ret() {
    c.PC = pop();
    spent += 6;
  }
  [[gnu::always_inline]] void call() {
    const uint32_t target = fetch_word();
    push(c.PC);
    c.PC = target;
    spent += 7;
  }
  void jr() {
    const auto e = static_cast<int8_t>(bus().read_op(static_cast<uint16_t>(c.PC)));
    c.PC = static_cast<uint32_t>(static_cast<int32_t>(c.PC) + 1 + e) & 0xFFFF;
    spent += 5;
  }

  // --- register operands ---
  template <int X>
  uint32_t& hl() {
    if constexpr (X == 1)
      return c.IX;
    else if constexpr (X == 2)
      return c.IY;
    else
      return c.HL;
  }
  // Register code r (0-5, 7) as a pair and a byte position.
  template <int r, int X>
  uint32_t& pair_of() {
    if constexpr (r < 2)
      return c.BC;
    else if constexpr (r < 4)
      return c.DE;
    else if constexpr (r < 6)
      return hl<X>();
    else
      return c.AF;
  }
  template <int r, int X>
  uint8_t get_r() {
    static_assert(r != 6);
    if constexpr (r == 7 || (r & 1) == 0)
      return static_cast<uint8_t>(pair_of<r, X>() >> 8);
    else
      return static_cast<uint8_t>(pair_of<r, X>());
  }
  template <int r, int X>
  void set_r(uint8_t v) {
    static_assert(r != 6);
    uint32_t& p = pair_of<r, X>();
    if constexpr (r == 7 || (r & 1) == 0)
      p = (p & 0x00FF) | (uint32_t{v} << 8);
    else
      p = (p & 0xFF00) | v;
  }
  // The address of (HL), or of (index+d) with d fetched now.
  template <int X>
  uint32_t mem_addr() {
    if constexpr (X == 0) {
      return c.HL;
    } else {
      const auto d = static_cast<int8_t>(fetch_byte());
      return static_cast<uint32_t>(static_cast<int32_t>(hl<X>()) + d) & 0xFFFF;
    }
  }
  // rp table: BC, DE, HL (or index), SP; rp2 has AF in place of SP.
  template <int p, int X>
  uint32_t& rp() {
    if constexpr (p == 0)
      return c.BC;
    else if constexpr (p == 1)
      return c.DE;
    else if constexpr (p == 2)
      return hl<X>();
    else
      return c.SP;
  }
  template <int p, int X>
  uint32_t& rp2() {
    if constexpr (p == 3)
      return c.AF;
    else
      return rp<p, X>();
  }
  template <int cc>
  bool cond() const {
    const uint32_t f = c.AF;
    if constexpr (cc == 0) return !(f & z80cpu::kFlagZ);
    if constexpr (cc == 1) return (f & z80cpu::kFlagZ) != 0;
    if constexpr (cc == 2) return !(f & z80cpu::kFlagC);
    if constexpr (cc == 3) return (f & z80cpu::kFlagC) != 0;
    if constexpr (cc == 4) return !(f & z80cpu::kFlagPV);
    if constexpr (cc == 5) return (f & z80cpu::kFlagPV) != 0;
    if constexpr (cc == 6) return !(f & z80cpu::kFlagS);
    if constexpr (cc == 7) return (f & z80cpu::kFlagS) != 0;
  }
  template <int y>
  void alu(uint8_t v) {
    if constexpr (y == 0) add8(v, 0);
    if constexpr (y == 1) add8(v, c.AF & 1);
    if constexpr (y == 2) sub8(v, 0);
    if constexpr (y == 3) sub8(v, c.AF & 1);
    if constexpr (y == 4) and8(v);
    if constexpr (y == 5) xor8(v);
    if constexpr (y == 6) or8(v);
    if constexpr (y == 7) cp8(v);
  }

  // --- prefixes ---
  // CB, ED, DD, FD: one more refresh fetch, then the opcode in that table (X for DD/FD).
  template <int Table, int X = 0>
  [[gnu::noinline]] static int32_t prefix(Board& board) {
    Engine engine(board);
    engine.prefixed<Table, X>();
    return engine.spent;
  }
  template <int Table, int X>
  [[gnu::always_inline]] void prefixed() {
    c.R += 1;
    const uint8_t op = fetch_byte();
    switch (op) {
#define Z80_PREFIX_CASE(n)                 \
  case (n):                                \
    spent += z80_cycle_tables[Table][(n)]; \
    prefixed_op<Table, (n), X>();          \
    break;
      Z80_X256(Z80_PREFIX_CASE)
#undef Z80_PREFIX_CASE
    }
  }
  template <int Table, int N, int X>
  void prefixed_op() {
    if constexpr (Table == kZ80CB)
      cb_op<N>();
    else if constexpr (Table == kZ80ED)
      ed_op<N>();
    else
      main_op<N, X>();
  }
  // DD CB d op: the opcode follows the displacement and is not a refresh fetch.
  template <int X>
  [[gnu::always_inline]] void index_cb_prefix() {
    const uint8_t op = bus().read_op(static_cast<uint16_t>((c.PC + 1) & 0xFFFF));
    const uint32_t addr = mem_addr<X>();
    c.PC = (c.PC + 1) & 0xFFFF;
    switch (op) {
#define Z80_INDEX_CB_CASE(n)                     \
  case (n):                                      \
    spent += z80_cycle_tables[kZ80IndexCB][(n)]; \
    index_cb_op<(n)>(addr);                      \
    break;
      Z80_X256(Z80_INDEX_CB_CASE)
#undef Z80_INDEX_CB_CASE
    }
  }

  // --- unprefixed and DD/FD opcodes; true when EI asks for the next instruction now ---
  template <int N, int X>
  bool main_op() {
    constexpr int x = N >> 6, y = (N >> 3) & 7, z = N & 7, p = y >> 1, q = y & 1;
    if constexpr (X != 0 && !z80_index_form(N)) {
      // No indexed meaning: the prefix is dropped and the byte runs as the next step.
      c.PC = (c.PC - 1) & 0xFFFF;
    } else if constexpr (x == 0) {
      if constexpr (z == 0) {
        if constexpr (y == 1) {
          std::swap(c.AF, c.AF_);
        } else if constexpr (y == 2) {
          c.BC = (c.BC - 0x100) & 0xFFFF;
          if (c.BC & 0xFF00)
            jr();
          else
            c.PC = (c.PC + 1) & 0xFFFF;
        } else if constexpr (y == 3) {
          jr();
        } else if constexpr (y >= 4) {
          if (cond<y - 4>())
            jr();
          else
            c.PC = (c.PC + 1) & 0xFFFF;
        }
      } else if constexpr (z == 1) {
        if constexpr (q == 0)
          rp<p, X>() = fetch_word();
        else
          hl<X>() = add16(hl<X>(), rp<p, X>());
      } else if constexpr (z == 2) {
        if constexpr (N == 0x02) wr(c.BC, c.a());
        if constexpr (N == 0x12) wr(c.DE, c.a());
        if constexpr (N == 0x22) write_word(fetch_word(), hl<X>());
        if constexpr (N == 0x32) wr(fetch_word(), c.a());
        if constexpr (N == 0x0A) c.set_a(rd(c.BC));
        if constexpr (N == 0x1A) c.set_a(rd(c.DE));
        if constexpr (N == 0x2A) hl<X>() = read_word(fetch_word());
        if constexpr (N == 0x3A) c.set_a(rd(fetch_word()));
      } else if constexpr (z == 3) {
        uint32_t& r = rp<p, X>();
        r = (q == 0 ? r + 1 : r - 1) & 0xFFFF;
      } else if constexpr (z == 4 || z == 5) {
        if constexpr (y == 6) {
          const uint32_t a = mem_addr<X>();
          wr(a, z == 4 ? inc8(rd(a)) : dec8(rd(a)));
        } else {
          set_r<y, X>(z == 4 ? inc8(get_r<y, X>()) : dec8(get_r<y, X>()));
        }
      } else if constexpr (z == 6) {
        if constexpr (y == 6) {
          const uint32_t a = mem_addr<X>();
          wr(a, fetch_byte());
        } else {
          set_r<y, X>(fetch_byte());
        }
      } else {
        if constexpr (y == 0) rlca();
        if constexpr (y == 1) rrca();
        if constexpr (y == 2) rla();
        if constexpr (y == 3) rra();
        if constexpr (y == 4) {
          const uint32_t f = c.AF & 0xFF;
          c.AF = z80_daa_table[c.a() | ((f & 1) << 8) | ((f & 0x10) << 5) | ((f & 2) << 9)];
        }
        if constexpr (y == 5) c.AF = (c.AF ^ 0xFF00) | z80cpu::kFlagH | z80cpu::kFlagN;
        if constexpr (y == 6) c.AF = (c.AF & 0xFFEC) | z80cpu::kFlagC;
        if constexpr (y == 7) c.AF = (c.AF & 0xFFEC) | ((c.AF & 1) << 4) | (~c.AF & 1);
      }
    } else if constexpr (x == 1) {
      if constexpr (N == 0x76) {
        c.PC = (c.PC - 1) & 0xFFFF;
        c.halted = 1;
        if (c.cycle_budget - spent > 0) spent = c.cycle_budget;  // the budget ends here
      } else if constexpr (z == 6) {
        set_r<y, 0>(rd(mem_addr<X>()));
      } else if constexpr (y == 6) {
        const uint32_t a = mem_addr<X>();
        wr(a, get_r<z, 0>());
      } else if constexpr (y != z) {
        set_r<y, X>(get_r<z, X>());
      }
    } else if constexpr (x == 2) {
      if constexpr (z == 6)
        alu<y>(rd(mem_addr<X>()));
      else
        alu<y>(get_r<z, X>());
    } else {
      if constexpr (z == 0) {
        if (cond<y>()) ret();
      } else if constexpr (z == 1) {
        if constexpr (q == 0) rp2<p, X>() = pop();
        if constexpr (N == 0xC9) ret();
        if constexpr (N == 0xD9) {
          std::swap(c.BC, c.BC_);
          std::swap(c.DE, c.DE_);
          std::swap(c.HL, c.HL_);
        }
        if constexpr (N == 0xE9) c.PC = hl<X>();
        if constexpr (N == 0xF9) c.SP = hl<X>();
      } else if constexpr (z == 2) {
        if (cond<y>())
          c.PC = fetch_word();
        else
          c.PC = (c.PC + 2) & 0xFFFF;  // the operand is skipped unread
      } else if constexpr (z == 3) {
        if constexpr (y == 0) c.PC = fetch_word();
        if constexpr (y == 1) {
          if constexpr (X == 0)
            spent += prefix<kZ80CB>(bus());
          else
            index_cb_prefix<X>();
        }
        if constexpr (y == 2) {
          const uint8_t n = fetch_byte();
          bus().out_port(static_cast<uint16_t>((c.AF & 0xFF00) | n), c.a());
        }
        if constexpr (y == 3) {
          const uint8_t n = fetch_byte();
          c.set_a(bus().in_port(static_cast<uint16_t>((c.AF & 0xFF00) | n)));
        }
        if constexpr (y == 4) {
          const uint32_t v = read_word(c.SP);
          write_word(c.SP, hl<X>());
          hl<X>() = v;
        }
        if constexpr (y == 5) std::swap(c.DE, c.HL);
        if constexpr (y == 6) c.IFF1 = c.IFF2 = 0;
        if constexpr (y == 7) return enable_interrupts(c);
      } else if constexpr (z == 4) {
        if (cond<y>())
          call();
        else
          c.PC = (c.PC + 2) & 0xFFFF;
      } else if constexpr (z == 5) {
        if constexpr (q == 0) push(rp2<p, X>());
        if constexpr (N == 0xCD) call();
        if constexpr (N == 0xDD) spent += prefix<kZ80Index, 1>(bus());
        if constexpr (N == 0xED) spent += prefix<kZ80ED>(bus());
        if constexpr (N == 0xFD) spent += prefix<kZ80Index, 2>(bus());
      } else if constexpr (z == 6) {
        alu<y>(fetch_byte());
      } else {
        push(c.PC);
        c.PC = N & 0x38;
      }
    }
    return false;
  }

  // EI; true when the next instruction runs in this step.
  static bool enable_interrupts(z80cpu& cpu) {
    const bool was_enabled = cpu.IFF1;
    cpu.IFF1 = cpu.IFF2 = 1;
    return !was_enabled;
  }

  template <int y>
  uint8_t rotate(uint8_t v) {
    if constexpr (y == 0) return rlc(v);
    if constexpr (y == 1) return rrc(v);
    if constexpr (y == 2) return rl(v);
    if constexpr (y == 3) return rr(v);
    if constexpr (y == 4) return sla(v);
    if constexpr (y == 5) return sra(v);
    if constexpr (y == 6) return sll(v);
    if constexpr (y == 7) return srl(v);
  }

  template <int N>
  void cb_op() {
    constexpr int x = N >> 6, y = (N >> 3) & 7, z = N & 7;
    if constexpr (z == 6) {
      const uint8_t v = rd(c.HL);
      if constexpr (x == 0) wr(c.HL, rotate<y>(v));
      if constexpr (x == 1) bit(y, v);
      if constexpr (x == 2) wr(c.HL, static_cast<uint8_t>(v & ~(1u << y)));
      if constexpr (x == 3) wr(c.HL, static_cast<uint8_t>(v | (1u << y)));
    } else {
      const uint8_t v = get_r<z, 0>();
      if constexpr (x == 0) set_r<z, 0>(rotate<y>(v));
      if constexpr (x == 1) bit(y, v);
      if constexpr (x == 2) set_r<z, 0>(static_cast<uint8_t>(v & ~(1u << y)));
      if constexpr (x == 3) set_r<z, 0>(static_cast<uint8_t>(v | (1u << y)));
    }
  }

  // Only the forms on (index+d) alone exist; the register-copy forms do nothing.
  template <int N>
  void index_cb_op(uint32_t a) {
    constexpr int x = N >> 6, y = (N >> 3) & 7, z = N & 7;
    if constexpr (x == 1) {
      bit(y, rd(a));
    } else if constexpr (z == 6) {
      const uint8_t v = rd(a);
      if constexpr (x == 0) wr(a, rotate<y>(v));
      if constexpr (x == 2) wr(a, static_cast<uint8_t>(v & ~(1u << y)));
      if constexpr (x == 3) wr(a, static_cast<uint8_t>(v | (1u << y)));
    }
  }

  template <int N>
  void ed_op() {
    constexpr int x = N >> 6, y = (N >> 3) & 7, z = N & 7, p = y >> 1, q = y & 1;
    if constexpr (N == 0xFE) {
      bus().patch(c);
    } else if constexpr (x == 1) {
      if constexpr (z == 0) {
        const uint8_t v = bus().in_port(static_cast<uint16_t>(c.BC));
        if constexpr (y != 6) set_r<y, 0>(v);
        c.AF = (c.AF & 0xFF01) | c.szp_table[v];
      } else if constexpr (z == 1) {
        if constexpr (y == 6)
          bus().out_port(static_cast<uint16_t>(c.BC), 0);
        else
          bus().out_port(static_cast<uint16_t>(c.BC), get_r<y, 0>());
      } else if constexpr (z == 2) {
        if constexpr (q == 0)
          sbc16(rp<p, 0>());
        else
          adc16(rp<p, 0>());
      } else if constexpr (z == 3) {
        const uint32_t a = fetch_word();
        if constexpr (q == 0)
          write_word(a, rp<p, 0>());
        else
          rp<p, 0>() = read_word(a);
      } else if constexpr (z == 4) {
        neg();
      } else if constexpr (z == 5) {
        if constexpr (q == 1) {
          bus().reti_hook();
        } else {
          c.IFF1 = c.IFF2;
          bus().retn_hook();
        }
        ret();
      } else if constexpr (z == 6) {
        constexpr uint32_t modes[4] = {0, 0, 1, 2};
        c.IM = modes[y & 3];
      } else {
        if constexpr (y == 0) c.I = c.a();
        if constexpr (y == 1) c.R = c.r_written = c.a();
        if constexpr (y == 2) ld_a_ir(static_cast<uint8_t>(c.I));
        if constexpr (y == 3) ld_a_ir(c.r_visible());
        if constexpr (y == 4) rrd(c.HL, rd(c.HL));
        if constexpr (y == 5) rld(c.HL, rd(c.HL));
      }
    } else if constexpr (x == 2 && y >= 4 && z <= 3) {
      constexpr uint32_t dir = (y & 1) ? 0xFFFF : 1;  // -1 or +1 modulo 65536
      constexpr bool repeat = y >= 6;
      if constexpr (z == 0) ldi(dir, repeat);
      if constexpr (z == 1) cpi(dir, repeat);
      if constexpr (z == 2) ini(dir, repeat);
      if constexpr (z == 3) outi(dir, repeat);
    }
  }

  void rrd(uint32_t a, uint8_t v) {
    const uint8_t acc = c.a();
    wr(a, static_cast<uint8_t>(((acc & 0x0F) << 4) | (v >> 4)));
    set_a_szp(static_cast<uint8_t>((acc & 0xF0) | (v & 0x0F)));
  }
  void rld(uint32_t a, uint8_t v) {
    const uint8_t acc = c.a();
    wr(a, static_cast<uint8_t>((v << 4) | (acc & 0x0F)));
    set_a_szp(static_cast<uint8_t>((acc & 0xF0) | (v >> 4)));
  }
  void repeat_if(bool again) {
    if (again) {
      c.PC = (c.PC - 2) & 0xFFFF;
      spent += 5;
    }
  }
  void ldi(uint32_t dir, bool repeat) {
    const uint8_t v = rd(c.HL);
    wr(c.DE, v);
    c.HL = (c.HL + dir) & 0xFFFF;
    c.DE = (c.DE + dir) & 0xFFFF;
    c.BC = (c.BC - 1) & 0xFFFF;
    c.AF = (c.AF & 0xFFE9) | (c.BC ? z80cpu::kFlagPV : 0);
    if (repeat) repeat_if(c.BC != 0);
  }
  void cpi(uint32_t dir, bool repeat) {
    const uint8_t v = rd(c.HL);
    c.HL = (c.HL + dir) & 0xFFFF;
    c.BC = (c.BC - 1) & 0xFFFF;
    block_compare(v);
    if (repeat) repeat_if(c.BC != 0 && !(c.AF & z80cpu::kFlagZ));
  }
  void ini(uint32_t dir, bool repeat) {
    c.BC = (c.BC - 0x100) & 0xFFFF;
    const uint8_t v = bus().in_port(static_cast<uint16_t>(c.BC));
    wr(c.HL, v);
    c.HL = (c.HL + dir) & 0xFFFF;
    block_io_flags();
    if (repeat) repeat_if((c.BC & 0xFF00) != 0);
  }
  void outi(uint32_t dir, bool repeat) {
    c.BC = (c.BC - 0x100) & 0xFFFF;
    const uint8_t v = rd(c.HL);
    bus().out_port(static_cast<uint16_t>(c.BC), v);
    c.HL = (c.HL + dir) & 0xFFFF;
    block_io_flags();
    if (repeat) repeat_if((c.BC & 0xFF00) != 0);
  }
};

}  // namespace z80_detail

#undef Z80_X256
#undef Z80_X64
#undef Z80_X16
#undef Z80_X4

// The bus is the board itself: its registers are this core's.
template <class Bus>
int32_t z80cpu::step_cpu(Bus& bus) {
  static_assert(std::is_base_of_v<z80cpu, Bus>);
  if constexpr (kTakesSharedStep<z80cpu, Bus>)
    return step_cpu<z80cpu>(bus);
  else
    return z80_detail::Engine<Bus>::run(bus);
}

// Instantiated in z80cpu.cpp: the plain execute and the shared step of the sanitizer builds.
extern template int32_t z80cpu::step_cpu<z80cpu>(z80cpu&);
