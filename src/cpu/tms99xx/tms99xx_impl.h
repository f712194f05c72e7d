// The TMS99xx instruction code as templates over the bus and the model: a board includes this
// where it instantiates step_cpu(*this) so that its read and write inline (see tms99xx.h).
#pragma once

#include <array>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "cpu/shared_step.h"
#include "cpu/tms99xx/tms99xx.h"
#include "cpu/tms99xx/tms99xx_table.h"

// The hot helpers must fold into each instruction's function and the step into the board's;
// GCC's size heuristics otherwise keep them out of line. The sanitizer builds leave it to the
// compiler: their checks, forced inline, take minutes to compile.
#ifdef TAVO_CHECK_BUILD
#define TMS99XX_HOT inline
#else
#define TMS99XX_HOT [[gnu::always_inline]] inline
#endif

// kPlainWs: the step began with a plain workspace (see refresh_workspace), whose register
// accesses take their address and wait cycles from it. The instructions that could reach a
// register after a change of WP (X, XOP) run without it (see plain_handler).
template <class Bus, bool k9995, bool kPlainWs>
struct tms99xx::Exec {
  using Op = tms99xx_table::Op;
  static constexpr uint16_t kLae = kStLgt | kStAgt | kStEq;
  // A chain of X executing X longer than this ends the step and starts the outer X again
  // next step, so that a program that loops inside one instruction cannot hang the thread.
  static constexpr int kMaxExecuteChain = 16;

  tms99xx& c;
  Bus& bus;
  // Cycles charged so far, held here rather than in the budget: the board's byte stores may
  // alias the core's fields, which would chain every charge through memory.
  int32_t spent = 0;
  bool execute_next = false;  // an X has fetched the opcode it executes

  // Each instruction has a small function of its own, entered from the step with the opcode
  // and the charge so far: one large dispatch function keeps its registers in memory.
  using Handler = int32_t (*)(Bus&, uint32_t op, int32_t spent);

  // An instruction step, once step_cpu has seen idle and inhibit 0.
  TMS99XX_HOT static int32_t step(Bus& bus) {
    tms99xx& c = bus;
    Exec e{c, bus};
    const uint32_t op = e.fetch();
    c.ir = static_cast<uint16_t>(op);
    return kHandlerOf[op >> 4](bus, op, e.spent);
  }

  [[gnu::noinline]] static int32_t idle_step(Bus& bus) {
    Exec e{bus, bus};
    e.external_instruction(2);
    e.charge(2, 2);
    return e.template finish<false>();
  }

  template <Op kOp, int kTs, int kTd>
  static int32_t run(Bus& bus, uint32_t op, int32_t spent) {
    tms99xx& c = bus;
    Exec e{c, bus, spent};
    auto o = static_cast<uint16_t>(op);
    const auto at = static_cast<uint16_t>(c.pc - 2);
    e.template execute<kOp, kTs, kTd>(o, 0, at);
    if constexpr (kOp == Op::kX) {
      if (e.execute_next) e.dispatch(o, at, 1);
    }
    return e.template finish<true>();
  }

  // The commonest instructions have a handler per pair of addressing modes, so that the
  // operand decode folds away: the top twelve bits of the opcode hold the source mode in bits
  // 0-1 and a two-operand destination mode in bits 6-7. The rest decode their modes at run
  // time (kAnyMode): every handler costs compile time, in the sanitizer build above all.
  static constexpr int kAnyMode = 4;
  // Bit m: mode m of the source (bits 0-3) or of the destination (bits 4-7) has handlers of
  // its own; a two-operand handler is specialised only where both its modes are.
  static constexpr unsigned moded(Op code) {
#ifdef TAVO_CHECK_BUILD
    // The sanitizer builds keep the mechanism on one instruction: there compile time counts
    // for more than speed.
    return code == Op::kMov ? 0x33 : 0;
#else
    switch (code) {
      case Op::kMov:
      case Op::kMovb:
        return 0x77;
      case Op::kA:
      case Op::kC:
      case Op::kS:
        return 0x33;
      case Op::kInc:
      case Op::kInct:
      case Op::kDec:
      case Op::kDect:
      case Op::kClr:
        return 0x01;
      default:
        return 0;
    }
#endif
  }
  // The source's mode in bits 0-3 and the destination's in bits 4-7 of the handler for
  // modes ts and td.
  static constexpr unsigned handler_modes(Op code, unsigned ts, unsigned td) {
    const unsigned m = moded(code);
    if (!(m >> ts & 1)) return kAnyMode * 0x11;
    if (!(m >> 4)) return ts | kAnyMode << 4;
    return m >> (4 + td) & 1 ? ts | td << 4 : kAnyMode * 0x11;
  }
  // M: the source mode in bits 0-1, the destination's in bits 2-3.
  template <Op kOp, std::size_t... M>
  static constexpr std::array<Handler, 16> moded_handlers(std::index_sequence<M...>) {
    return {handler<kOp, handler_modes(kOp, M & 3, M / 4)>()...};
  }
  // With a plain workspace only the handlers with modes of their own and the commonest
  // register instructions have a version of their own: the rest, each one function for every
  // mode, are left as they are for the compile time.
  static constexpr bool plain_handler(Op code, unsigned modes) {
    switch (code) {
      case Op::kLi:
      case Op::kAi:
      case Op::kAndi:
      case Op::kOri:
      case Op::kCi:
      case Op::kSra:
      case Op::kSrl:
      case Op::kSla:
      case Op::kSrc:
        return true;
      default:
        return modes != kAnyMode * 0x11;
    }
  }
  template <Op kOp, unsigned kModes>
  static constexpr Handler handler() {
    if constexpr (!kPlainWs || plain_handler(kOp, kModes))
      return &run<kOp, kModes & 15, (kModes >> 4)>;
    else
      return &Exec<Bus, k9995>::template run<kOp, kModes & 15, (kModes >> 4)>;
  }
  template <std::size_t... I>
  static constexpr std::array<std::array<Handler, 16>, sizeof...(I)> handlers(
      std::index_sequence<I...>) {
    return {moded_handlers<static_cast<Op>(I)>(std::make_index_sequence<16>{})...};
  }
  static constexpr std::array<std::array<Handler, 16>, static_cast<std::size_t>(Op::kCount)>
      kHandlers = handlers(std::make_index_sequence<static_cast<std::size_t>(Op::kCount)>{});
  // By the top twelve bits of the opcode, as the decode table.
  static constexpr std::array<Handler, 4096> kHandlerOf = [] {
    std::array<Handler, 4096> t{};
    const auto& decode = k9995 ? tms99xx_table::kDecode9995 : tms99xx_table::kDecode9980A;
    for (std::size_t i = 0; i < t.size(); ++i)
      t[i] = kHandlers[static_cast<std::size_t>(decode[i])][(i & 3) | (i >> 4 & 12)];
    return t;
  }();

  // The end of a step: the overflow interrupt, a pending interrupt, the decrementer.
  template <bool kInstruction>
  TMS99XX_HOT int32_t finish() {
    commit();
    // The rare ends are tail calls, so that nothing needs keeping across them. The TMS9980A
    // has no decrementer and no overflow interrupt.
    if constexpr (k9995) {
      if (kInstruction ? c.end_gate() : c.int_pending || c.timer_count) [[unlikely]]
        return Exec<Bus, k9995>::template end_work<kInstruction>(bus, spent);
    } else {
      if (c.int_pending) [[unlikely]]
        return Exec<Bus, k9995>::interrupt(bus, spent);
    }
    return spent;
  }

  // The overflow interrupt (after an instruction only), a pending interrupt, or the
  // decrementer running (its count is 0 in event mode).
  template <bool kInstruction>
  [[gnu::noinline]] static int32_t end_work(Bus& bus, int32_t spent) {
    tms99xx& c = bus;
    if constexpr (kInstruction) {
      if ((c.st & kStOverflowEnable) && (c.cov_bits() & kStOv) && c.int_level > 2) {
        c.int_level = 2;
        c.int_pending = c.load_request || (c.st & kStMask) >= 2;
      }
    }
    if (c.int_pending) return interrupt(bus, spent);
    if (c.timer_count == 0) return spent;
    c.timer_count -= spent;
    if (c.timer_count <= 0) [[unlikely]]
      return expire(c, spent);
    return spent;
  }

  [[gnu::noinline]] static int32_t interrupt(Bus& bus, int32_t spent) {
    Exec e{bus, bus};
    e.take_interrupt();
    e.commit();
    spent += e.spent;
    tms99xx& c = bus;
    if constexpr (k9995) {
      if (c.timer_count != 0) {
        c.timer_count -= spent;
        if (c.timer_count <= 0) return expire(c, spent);
      }
    }
    return spent;
  }

  [[gnu::noinline]] static int32_t expire(tms99xx& c, int32_t spent) {
    c.advance_timer(0);
    return spent;
  }

  // Hands the charges to the budget.
  TMS99XX_HOT void commit() {
    c.budget -= spent;
  }

  TMS99XX_HOT void charge(int a, int b) {
    spent += k9995 ? 4 * b : a;
  }

  // TMS9995 areas: 0 on-chip (no wait), 1 external, 2 the decrementer.
  TMS99XX_HOT static int area(uint32_t a) {
    if (a < 0xF000) [[likely]]
      return 1;
    if (a < 0xF0FC) return 0;
    if (a < 0xFFFA) return 1;
    return a < 0xFFFC ? 2 : 0;
  }

  // Addresses travel in 32 bits, always below 0x10000 (masked where they wrap), and words
  // come back in 32 bits, so that nothing on the way to the bus narrows them to 16. Widened
  // to the bus's type before the + 1, the second byte's address folds into the board's load.
  // A word in two byte accesses, high byte first, at an address masked to the model's bus.
  TMS99XX_HOT uint32_t bus_word(std::size_t at) {
    const uint32_t hi = bus.read(at);
    return hi << 8 | bus.read(at + 1);
  }
  TMS99XX_HOT void put_bus_word(std::size_t at, uint16_t v) {
    bus.write(at, static_cast<uint8_t>(v >> 8));
    bus.write(at + 1, static_cast<uint8_t>(v));
  }

  TMS99XX_HOT uint32_t read_word(uint32_t a) {
    a &= 0xFFFE;
    if constexpr (!k9995) {
      a &= 0x3FFF;
      spent += 2;
    } else {
      const int k = area(a);
      if (k == 2) return c.decrementer_value();
      if (k) spent += c.word_wait;
    }
    return bus_word(a);
  }

  TMS99XX_HOT void write_word(uint32_t a, uint16_t v) {
    a &= 0xFFFE;
    if constexpr (!k9995) {
      a &= 0x3FFF;
      spent += 2;
    } else {
      const int k = area(a);
      if (k == 2) return c.decrementer_write(v);
      if (k) spent += c.word_wait;
    }
    put_bus_word(a, v);
  }

  TMS99XX_HOT uint8_t read_byte(uint32_t a) {
    if constexpr (!k9995) {
      // The 8-bit bus fetches the whole word.
      a &= 0x3FFF;
      spent += 2;
      const uint8_t hi = bus.read(a & 0x3FFE);
      const uint8_t lo = bus.read(a | 1);
      return a & 1 ? lo : hi;
    } else {
      const int k = area(a);
      if (k == 2) {
        const uint16_t v = c.decrementer_value();
        return static_cast<uint8_t>(a & 1 ? v : v >> 8);
      }
      if (k) spent += c.byte_wait;
      return bus.read(a);
    }
  }

  TMS99XX_HOT void write_byte(uint32_t a, uint8_t v) {
    if constexpr (!k9995) {
      // Read-modify-write of the whole word, both bytes written in address order.
      a &= 0x3FFF;
      spent += 2;
      const uint32_t even = a & 0x3FFE, odd = a | 1;
      if (a & 1) {
        const uint8_t hi = bus.read(even);
        bus.write(even, hi);
        bus.write(odd, v);
      } else {
        const uint8_t lo = bus.read(odd);
        bus.write(even, v);
        bus.write(odd, lo);
      }
    } else {
      const int k = area(a);
      if (k == 2) return c.decrementer_write(static_cast<uint16_t>(v * 0x0101));
      if (k) spent += c.byte_wait;
      bus.write(a, v);
    }
  }

  TMS99XX_HOT uint32_t fetch() {
    const uint32_t w = read_word(c.pc);
    c.pc = static_cast<uint16_t>(c.pc + 2);
    return w;
  }
  uint32_t reg(unsigned n) const {
    if constexpr (kPlainWs) return c.ws_base + 2 * n;
    return (c.wp_ + 2 * n) & 0xFFFF;
  }
  TMS99XX_HOT uint32_t read_reg(unsigned n) {
    return read_reg_at(reg(n));
  }
  TMS99XX_HOT void write_reg(unsigned n, uint16_t v) {
    write_reg_at(reg(n), v);
  }

  // Accesses to a register's address a (from reg); in a plain workspace they go to the bus
  // as the general ones do there, without the area test.
  TMS99XX_HOT uint32_t read_reg_at(uint32_t a) {
    if constexpr (!kPlainWs) {
      return read_word(a);
    } else {
      spent += k9995 ? c.ws_wait : 2;
      return bus_word(a);
    }
  }
  TMS99XX_HOT void write_reg_at(uint32_t a, uint16_t v) {
    if constexpr (!kPlainWs) {
      write_word(a, v);
    } else {
      spent += k9995 ? c.ws_wait : 2;
      put_bus_word(a, v);
    }
  }
  template <class F>
  TMS99XX_HOT void modify_reg_at(uint32_t a, F f) {
    if constexpr (!kPlainWs) {
      modify_word(a, f);
    } else {
      spent += k9995 ? 2 * c.ws_wait : 4;
      put_bus_word(a, f(bus_word(a)));
    }
  }
  // A register's high byte: the TMS9980A still moves the whole word.
  TMS99XX_HOT uint8_t read_reg_byte_at(uint32_t a) {
    if constexpr (!kPlainWs) {
      return read_byte(a);
    } else if constexpr (!k9995) {
      spent += 2;
      const uint8_t hi = bus.read(a);
      bus.read(a + 1);
      return hi;
    } else {
      spent += c.ws_byte_wait;
      return bus.read(a);
    }
  }
  TMS99XX_HOT void write_reg_byte_at(uint32_t a, uint8_t v) {
    if constexpr (!kPlainWs) {
      write_byte(a, v);
    } else if constexpr (!k9995) {
      spent += 2;
      const uint8_t lo = bus.read(a + 1);
      bus.write(a, v);
      bus.write(a + 1, lo);
    } else {
      spent += c.ws_byte_wait;
      bus.write(a, v);
    }
  }

  // The accesses to a general operand's address; kMode 0 (a register) as above.
  template <bool kByte, int kMode>
  TMS99XX_HOT uint16_t load_operand(uint32_t a) {
    if constexpr (kMode == 0) return kByte ? read_reg_byte_at(a) : read_reg_at(a);
    return load<kByte>(a);
  }
  template <bool kByte, int kMode>
  TMS99XX_HOT void store_operand(uint32_t a, uint16_t v) {
    if constexpr (kMode != 0)
      store<kByte>(a, v);
    else if constexpr (kByte)
      write_reg_byte_at(a, static_cast<uint8_t>(v));
    else
      write_reg_at(a, v);
  }
  template <int kMode, class F>
  TMS99XX_HOT void modify_operand(uint32_t a, F f) {
    if constexpr (kMode == 0)
      modify_reg_at(a, f);
    else
      modify_word(a, f);
  }

  // The address of a general operand field (mode bits 4-5, register bits 0-3).
  // kMode, where not kAnyMode, is the mode the handler was chosen for.
  template <bool kByte, int kMode = kAnyMode>
  TMS99XX_HOT uint32_t operand(unsigned field) {
    const unsigned n = field & 15;
    const uint32_t r = reg(n);
    if (kMode == kAnyMode ? !(field & 0x30) : kMode == 0) return r;
    uint32_t a;
    switch (kMode == kAnyMode ? (field >> 4) & 3 : kMode) {
      case 1:
        a = read_reg_at(r);
        charge(4, 1);
        break;
      case 2:
        a = fetch();
        if (n) {
          a = (a + read_reg_at(r)) & 0xFFFF;
          charge(8, 3);
        } else {
          charge(8, 1);
        }
        break;
      default:
        a = read_reg_at(r);
        write_reg_at(r, static_cast<uint16_t>(a + (kByte ? 1 : 2)));
        charge(kByte ? 6 : 8, 3);
        break;
    }
    return kByte ? a : a & 0xFFFE;
  }

  // Sets the bits of mask in ST; a group of the bits worked out when read takes its new bits
  // over the ones it holds.
  TMS99XX_HOT void set_st(uint16_t mask, uint16_t bits) {
    constexpr uint16_t kCov = kStC | kStOv;
    if (mask & kLae) c.lae_from = lae_code((c.lae_bits() & ~mask) | (bits & mask));
    if (mask & kCov) c.cov_from = cov_code((c.cov_bits() & ~mask) | (bits & mask));
    c.st = static_cast<uint16_t>((c.st & ~mask) | bits);
  }
  TMS99XX_HOT static uint16_t lae(uint32_t r) {
    return static_cast<uint16_t>(kLaeOfCode[r & 0xFFFF] << 8);
  }
  // L>, A> and EQ of a result of the width; kByte keeps it as the OP byte.
  template <bool kByte = false>
  TMS99XX_HOT void logic(uint32_t r) {
    c.lae_from = static_cast<uint16_t>(kByte ? static_cast<int8_t>(r) : static_cast<int16_t>(r));
    if (kByte) c.last_byte = static_cast<uint8_t>(r);
  }
  // Adds s and carry to d, operands of the width (a byte in the low eight bits); the result's
  // L>, A> and EQ, and C and OV from the carries: d ^ s ^ sum holds the carry into each bit.
  template <bool kByte>
  TMS99XX_HOT uint16_t add_with(uint32_t d, uint32_t s, uint32_t carry) {
    const uint32_t sum = d + s + carry;
    const uint32_t r = sum & (kByte ? 0xFF : 0xFFFF);
    const uint32_t in = d ^ s ^ sum;
    c.cov_from = static_cast<int32_t>(kByte ? in << 8 : in);
    logic<kByte>(r);
    return static_cast<uint16_t>(r);
  }
  template <bool kByte = false>
  TMS99XX_HOT uint16_t add(uint32_t d, uint32_t s) {
    return add_with<kByte>(d, s, 0);
  }
  // d - s as d + ~s + 1: C is the carry out, set where nothing is borrowed.
  template <bool kByte = false>
  TMS99XX_HOT uint16_t sub(uint32_t d, uint32_t s) {
    return add_with<kByte>(d, ~s & (kByte ? 0xFF : 0xFFFF), 1);
  }
  // INC, INCT, DEC and DECT.
  template <bool kUp>
  TMS99XX_HOT uint16_t count(uint32_t v, uint32_t by) {
    return kUp ? add(v, by) : sub(v, by);
  }
  // first is the source (for CI the register); a byte compare keeps the source for OP.
  template <bool kByte = false>
  void compare(uint16_t first, uint16_t second) {
    const int sf = kByte ? static_cast<int8_t>(first) : static_cast<int16_t>(first);
    const int ss = kByte ? static_cast<int8_t>(second) : static_cast<int16_t>(second);
    set_st(kLae, first == second ? kStEq : (sf > ss ? kStAgt : 0) | (first > second ? kStLgt : 0));
    if (kByte) c.last_byte = static_cast<uint8_t>(first);
  }

  template <bool kByte>
  TMS99XX_HOT uint16_t load(uint32_t a) {
    return kByte ? read_byte(a) : read_word(a);
  }
  template <bool kByte>
  TMS99XX_HOT void store(uint32_t a, uint16_t v) {
    if (kByte)
      write_byte(a, static_cast<uint8_t>(v));
    else
      write_word(a, v);
  }

  // Source address and value, then destination address and value: the destination is read
  // even where only written (MOV), as the chip does.
  template <bool kByte, int kTs, int kTd>
  TMS99XX_HOT void two_operand(Op code, uint16_t op) {
    const uint16_t s = load_operand<kByte, kTs>(operand<kByte, kTs>(op));
    const uint32_t at = operand<kByte, kTd>(op >> 6);
    if (code == Op::kC || code == Op::kCb) {
      compare<kByte>(s, load_operand<kByte, kTd>(at));
      charge(14, 4);
      return;
    }
    const auto result = [&](uint32_t d) -> uint16_t {
      switch (code) {
        case Op::kSzc:
        case Op::kSzcb:
          logic<kByte>(d & ~s);
          return static_cast<uint16_t>(d & ~s);
        case Op::kSoc:
        case Op::kSocb:
          logic<kByte>(d | s);
          return static_cast<uint16_t>(d | s);
        case Op::kS:
        case Op::kSb:
          return sub<kByte>(d, s);
        case Op::kA:
        case Op::kAb:
          return add<kByte>(d, s);
        default:  // MOV, MOVB
          logic<kByte>(s);
          return s;
      }
    };
    if constexpr (kByte)
      store_operand<kByte, kTd>(at, result(load_operand<kByte, kTd>(at)));
    else
      modify_operand<kTd>(at, result);
    charge(14, code == Op::kMov || code == Op::kMovb ? 3 : 4);
  }

  // A word read, changed by f and written back, its area decided once for both.
  template <class F>
  TMS99XX_HOT void modify_word(uint32_t a, F f) {
    a &= 0xFFFE;
    if constexpr (!k9995) {
      a &= 0x3FFF;
      spent += 4;
    } else {
      const int k = area(a);
      if (k == 2) [[unlikely]] {
        c.decrementer_write(f(c.decrementer_value()));
        return;
      }
      if (k) spent += 2 * c.word_wait;
    }
    put_bus_word(a, f(bus_word(a)));
  }

  TMS99XX_HOT void jump(bool taken, uint16_t op) {
    if (taken) {
      c.pc = static_cast<uint16_t>(c.pc + 2 * static_cast<int8_t>(op & 0xFF));
      charge(10, 3);
    } else {
      charge(8, 3);
    }
  }

  uint32_t cru_base() {
    return read_reg(12) >> 1;
  }
  uint32_t cru_bit(uint16_t op) {
    return static_cast<uint32_t>(static_cast<int32_t>(cru_base()) + static_cast<int8_t>(op & 0xFF));
  }

  void cru_write_field(uint32_t a, int count, uint16_t v) {
    for (int i = 0; i < count; ++i) {
      const uint32_t at = (a + i) & (k9995 ? 0x7FFF : 0x7FF);
      const int bit = (v >> i) & 1;
      if (k9995 && ((at >= 0xF70 && at <= 0xF7F) || at == 0xFED))
        c.internal_cru_write(at, bit);
      else
        bus.cru_write(at, static_cast<uint8_t>(bit));
    }
  }
  uint16_t cru_read_field(uint32_t a, int count) {
    unsigned v = 0;
    for (int i = 0; i < count; ++i) {
      const uint32_t at = (a + i) & (k9995 ? 0xFFF : 0xFF);
      const int bit = k9995 && ((at >= 0xF70 && at <= 0xF7F) || at == 0xFED)
                          ? c.internal_cru_read(at)
                          : bus.cru_read(at) & 1;
      v |= static_cast<unsigned>(bit) << i;
    }
    return static_cast<uint16_t>(v);
  }

  void external_instruction(int code) {
    if constexpr (k9995)
      bus.cru_write(static_cast<uint32_t>(code) * 0x8000, 0);
    else
      bus.cru_write(static_cast<uint32_t>(code & 3) * 0x800, static_cast<uint8_t>((code >> 2) & 1));
  }

  void context_switch(uint16_t vector) {
    const uint16_t new_wp = read_word(vector) & 0xFFFE;
    const uint16_t new_pc = read_word(static_cast<uint16_t>(vector + 2)) & 0xFFFE;
    c.sync_op();
    write_word(static_cast<uint16_t>(new_wp + 26), c.wp_);
    write_word(static_cast<uint16_t>(new_wp + 28), c.pc);
    write_word(static_cast<uint16_t>(new_wp + 30), c.st);
    c.set_wp(new_wp);
    c.pc = new_pc;
  }

  void illegal() {
    if constexpr (k9995) {
      c.mid = 1;
      context_switch(0x0008);
      c.st = static_cast<uint16_t>((c.st & 0xFE00) | 1);
      c.inhibit = 1;
      c.recompute_interrupts();
    } else {
      spent += 6;
    }
  }

  // LWPI..LREX on the TMS9995 must have their low bits 0 (bit 4 is checked by the table).
  static bool refused(uint16_t op) {
    return k9995 && (op & 0x000F);
  }

  void reset(const int32_t* options) {
    c.pc = c.ir = 0;
    c.set_wp(0);
    c.set_status(0);
    if constexpr (k9995) {
      const bool waits = !options || *options != 0;
      c.byte_wait = waits ? 4 : 0;
      c.word_wait = waits ? 12 : 4;
    }
    context_switch(0);
    c.set_status(0);
    c.sync_op();
    c.idle = 0;
    if constexpr (k9995) {
      c.mid = 0;
      c.flag &= ~1;
      c.decrementer_reload();
      c.flag &= ~2;
      c.decrementer_reload();
      c.int_latches = 0;
      c.flag &= ~0x1C;
    }
    c.recompute_interrupts();
    charge(26, 14);
  }

  void take_interrupt() {
    if (c.load_request) {
      context_switch(0xFFFC);
      c.set_mask(0);
      c.idle = 0;
      charge(22, 14);
      c.load_request = 0;
      c.recompute_interrupts();
      return;
    }
    if (c.inhibit) return;
    const int level = c.int_level;
    if ((c.st & kStMask) < level) {
      c.int_pending = 0;
      return;
    }
    context_switch(static_cast<uint16_t>(4 * level));
    c.set_mask(level ? level - 1 : 0);
    c.idle = 0;
    if constexpr (k9995) {
      c.st &= ~0x01F0;
      if (level != 2) {
        c.int_latches &= ~(1 << level);
        c.flag &= ~(1 << (level == 1 ? 2 : level));
      }
    }
    charge(22, 14);
    c.recompute_interrupts();
  }

  // at: the address of the instruction that started the step (where a runaway X chain resumes).
  void dispatch(uint16_t op, uint16_t at, int chain) {
    for (;; ++chain) {
      const Op code = (k9995 ? tms99xx_table::kDecode9995 : tms99xx_table::kDecode9980A)[op >> 4];
      execute_next = false;
      kExecute[static_cast<std::size_t>(code)](*this, op, chain, at);
      if (!execute_next) return;
    }
  }

  template <Op kCode>
  static void execute_in(Exec& e, uint16_t& op, int chain, uint16_t at) {
    e.template execute<kCode>(op, chain, at);
  }
  template <std::size_t... I>
  static constexpr auto executes(std::index_sequence<I...>) {
    return std::array<void (*)(Exec&, uint16_t&, int, uint16_t), sizeof...(I)>{
        &execute_in<static_cast<Op>(I)>...};
  }
  static constexpr auto kExecute =
      executes(std::make_index_sequence<static_cast<std::size_t>(Op::kCount)>{});

  // One instruction; chain counts the X instructions that led to it. A template on the
  // instruction and the operand modes (see kHandlerOf); a chain of if constexpr, not a
  // switch, so that GCC does not lower every other case in each instantiation.
  template <Op kCode, int kTs = kAnyMode, int kTd = kAnyMode>
  TMS99XX_HOT void execute(uint16_t& op, int chain, uint16_t at) {
    constexpr Op code = kCode;
    if constexpr (code == Op::kIllegal) {
      illegal();
    } else if constexpr (code == Op::kIllegalOne) {
      operand<false>(op);
      illegal();
    } else if constexpr (tms99xx_table::row(code).form == tms99xx_table::Form::kTwo) {
      // Opcode bit 12 is the byte form's.
      two_operand<(tms99xx_table::row(code).match & 0x1000) != 0, kTs, kTd>(code, op);
    } else if constexpr (code == Op::kCoc) {
      const uint16_t s = read_word(operand<false>(op));
      const uint16_t d = read_reg((op >> 6) & 15);
      set_st(kStEq, (s & d) == s ? kStEq : 0);
      charge(14, 4);
    } else if constexpr (code == Op::kCzc) {
      const uint16_t s = read_word(operand<false>(op));
      const uint16_t d = read_reg((op >> 6) & 15);
      set_st(kStEq, (s & d) == 0 ? kStEq : 0);
      charge(14, 4);
    } else if constexpr (code == Op::kXor) {
      const uint16_t s = read_word(operand<false>(op));
      const unsigned n = (op >> 6) & 15;
      const auto r = static_cast<uint16_t>(read_reg(n) ^ s);
      logic(r);
      write_reg(n, r);
      charge(14, 4);
    } else if constexpr (code == Op::kMpy) {
      const uint16_t s = read_word(operand<false>(op));
      const unsigned n = (op >> 6) & 15;
      const uint32_t p = uint32_t{read_reg(n)} * s;
      write_reg(n, static_cast<uint16_t>(p >> 16));
      write_reg(n + 1, static_cast<uint16_t>(p));
      charge(52, 23);
    } else if constexpr (code == Op::kDiv) {
      const uint16_t s = read_word(operand<false>(op));
      const unsigned n = (op >> 6) & 15;
      const uint16_t hi = read_reg(n);
      if (hi >= s) {
        set_st(kStOv, kStOv);
        charge(16, 6);
        return;
      }
      const uint32_t dividend = uint32_t{hi} << 16 | read_reg(n + 1);
      write_reg(n, static_cast<uint16_t>(dividend / s));
      write_reg(n + 1, static_cast<uint16_t>(dividend % s));
      set_st(kStOv, 0);
      charge(92, 28);
    } else if constexpr (code == Op::kXop) {
      const uint32_t a = operand<false>(op);
      if constexpr (!k9995) read_word(a);
      context_switch(static_cast<uint16_t>(0x40 + 4 * ((op >> 6) & 15)));
      c.st |= kStX;
      write_reg(11, static_cast<uint16_t>(a));
      c.inhibit = 1;
      charge(36, 15);
    } else if constexpr (code == Op::kLdcr) {
      int count = (op >> 6) & 15;
      if (!count) count = 16;
      uint16_t v;
      if (count <= 8) {
        v = read_byte(operand<true>(op));
        logic<true>(v);
      } else {
        v = read_word(operand<false>(op));
        logic(v);
      }
      cru_write_field(cru_base(), count, v);
      charge(20 + 2 * count, 9 + 2 * count);
    } else if constexpr (code == Op::kStcr) {
      int count = (op >> 6) & 15;
      if (!count) count = 16;
      if (count <= 8) {
        const uint32_t a = operand<true>(op);
        read_byte(a);
        const auto v = static_cast<uint8_t>(cru_read_field(cru_base(), count));
        logic<true>(v);
        write_byte(a, v);
        charge(count == 8 ? 44 : 42, count + 19);
      } else {
        const uint32_t a = operand<false>(op);
        read_word(a);
        const uint16_t v = cru_read_field(cru_base(), count);
        logic(v);
        write_word(a, v);
        charge(count == 16 ? 60 : 58, count + 27);
      }
    } else if constexpr (code == Op::kJmp) {
      jump(true, op);
    } else if constexpr (code == Op::kJlt) {
      jump(!(c.lae_bits() & (kStAgt | kStEq)), op);
    } else if constexpr (code == Op::kJle) {
      jump(!(c.lae_bits() & kStLgt) || (c.lae_bits() & kStEq), op);
    } else if constexpr (code == Op::kJeq) {
      jump(c.lae_bits() & kStEq, op);
    } else if constexpr (code == Op::kJhe) {
      jump(c.lae_bits() & (kStLgt | kStEq), op);
    } else if constexpr (code == Op::kJgt) {
      jump(c.lae_bits() & kStAgt, op);
    } else if constexpr (code == Op::kJne) {
      jump(!(c.lae_bits() & kStEq), op);
    } else if constexpr (code == Op::kJnc) {
      jump(!(c.cov_bits() & kStC), op);
    } else if constexpr (code == Op::kJoc) {
      jump(c.cov_bits() & kStC, op);
    } else if constexpr (code == Op::kJno) {
      jump(!(c.cov_bits() & kStOv), op);
    } else if constexpr (code == Op::kJl) {
      jump(!(c.lae_bits() & (kStLgt | kStEq)), op);
    } else if constexpr (code == Op::kJh) {
      jump((c.lae_bits() & kStLgt) && !(c.lae_bits() & kStEq), op);
    } else if constexpr (code == Op::kJop) {
      jump(parity(c.last_byte), op);
    } else if constexpr (code == Op::kSbo) {
      cru_write_field(cru_bit(op), 1, 1);
      charge(12, 8);
    } else if constexpr (code == Op::kSbz) {
      cru_write_field(cru_bit(op), 1, 0);
      charge(12, 8);
    } else if constexpr (code == Op::kTb) {
      set_st(kStEq, cru_read_field(cru_bit(op), 1) ? kStEq : 0);
      charge(12, 8);
    } else if constexpr (code == Op::kSra || code == Op::kSrl || code == Op::kSla ||
                         code == Op::kSrc) {
      shift(code, op);
    } else if constexpr (code == Op::kBlwp) {
      context_switch(static_cast<uint16_t>(operand<false>(op)));
      c.inhibit = 1;
      charge(26, 11);
    } else if constexpr (code == Op::kB) {
      c.pc = static_cast<uint16_t>(operand<false>(op));
      charge(8, 3);
    } else if constexpr (code == Op::kX) {
      op = read_word(operand<false>(op));
      charge(4, 2);
      if (chain >= kMaxExecuteChain) {
        c.pc = at;
        return;
      }
      execute_next = true;
    } else if constexpr (code == Op::kClr) {
      store_operand<false, kTs>(operand<false, kTs>(op), 0);
      charge(10, 3);
    } else if constexpr (code == Op::kSeto) {
      write_word(operand<false>(op), 0xFFFF);
      charge(10, 3);
    } else if constexpr (code == Op::kNeg) {
      const uint32_t a = operand<false>(op);
      const uint16_t v = read_word(a);
      const auto r = static_cast<uint16_t>(-v);
      set_st(kLae | kStC | kStOv, lae(r) | (v == 0 ? kStC : 0) | (r == 0x8000 ? kStOv : 0));
      write_word(a, r);
      charge(12, 3);
    } else if constexpr (code == Op::kInv) {
      const uint32_t a = operand<false>(op);
      const auto r = static_cast<uint16_t>(~read_word(a));
      logic(r);
      write_word(a, r);
      charge(10, 3);
    } else if constexpr (code == Op::kInc || code == Op::kInct || code == Op::kDec ||
                         code == Op::kDect) {
      constexpr uint16_t by = code == Op::kInc || code == Op::kDec ? 1 : 2;
      constexpr bool up = code == Op::kInc || code == Op::kInct;
      modify_operand<kTs>(operand<false, kTs>(op), [&](uint32_t v) { return count<up>(v, by); });
      charge(10, 3);
    } else if constexpr (code == Op::kBl) {
      const uint32_t a = operand<false>(op);
      write_reg(11, c.pc);
      c.pc = static_cast<uint16_t>(a);
      charge(12, 5);
    } else if constexpr (code == Op::kSwpb) {
      const uint32_t a = operand<false>(op);
      const uint16_t v = read_word(a);
      write_word(a, static_cast<uint16_t>(v >> 8 | v << 8));
      charge(10, 13);
    } else if constexpr (code == Op::kAbs) {
      const uint32_t a = operand<false>(op);
      const uint16_t v = read_word(a);
      set_st(kLae | kStC | kStOv, lae(v) | (v == 0x8000 ? kStOv : 0));
      const bool negative = v & 0x8000;
      const auto r = negative ? static_cast<uint16_t>(-v) : v;
      if constexpr (k9995) {
        write_word(a, r);
        charge(12, 3);
      } else {
        if (negative) write_word(a, r);
        spent += negative ? 14 : 12;
      }
    } else if constexpr (code == Op::kLi) {
      const uint16_t v = fetch();
      write_reg(op & 15, v);
      logic(v);
      charge(12, 3);
    } else if constexpr (code == Op::kAi) {
      const uint16_t v = fetch();
      const unsigned n = op & 15;
      write_reg(n, add(read_reg(n), v));
      charge(14, 4);
    } else if constexpr (code == Op::kAndi || code == Op::kOri) {
      const uint16_t v = fetch();
      const unsigned n = op & 15;
      const uint16_t d = read_reg(n);
      const auto r = static_cast<uint16_t>(code == Op::kAndi ? d & v : d | v);
      logic(r);
      write_reg(n, r);
      charge(14, 4);
    } else if constexpr (code == Op::kCi) {
      const uint16_t v = fetch();
      compare(read_reg(op & 15), v);
      charge(14, 4);
    } else if constexpr (code == Op::kStwp) {
      write_reg(op & 15, c.wp_);
      charge(8, 3);
    } else if constexpr (code == Op::kStst) {
      c.sync_op();
      write_reg(op & 15, c.st);
      charge(8, 3);
    } else if constexpr (code == Op::kLwpi) {
      if (refused(op)) return illegal();
      c.set_wp(static_cast<uint16_t>(fetch()));
      charge(10, 4);
    } else if constexpr (code == Op::kLimi) {
      if (refused(op)) return illegal();
      c.set_mask(fetch() & 15);
      c.recompute_interrupts();
      charge(16, 5);
    } else if constexpr (code == Op::kIdle) {
      if (refused(op)) return illegal();
      c.idle = 1;
      external_instruction(2);
      charge(12, 7);
    } else if constexpr (code == Op::kRset) {
      if (refused(op)) return illegal();
      c.set_mask(0);
      c.recompute_interrupts();
      external_instruction(3);
      charge(12, 7);
    } else if constexpr (code == Op::kRtwp) {
      if (refused(op)) return illegal();
      const uint16_t new_st = read_reg(15);
      const uint16_t new_pc = read_reg(14);
      const uint16_t new_wp = read_reg(13);
      c.set_status(k9995 ? new_st : static_cast<uint16_t>(new_st & 0xFE0F));
      c.pc = new_pc;
      c.set_wp(new_wp);
      c.last_byte = c.st & kStOp ? 1 : 0;
      c.recompute_interrupts();
      charge(14, 6);
    } else if constexpr (code == Op::kCkon || code == Op::kCkof || code == Op::kLrex) {
      if (refused(op)) return illegal();
      external_instruction(code == Op::kCkon ? 5 : code == Op::kCkof ? 6 : 7);
      charge(12, 7);
    } else if constexpr (code == Op::kLst) {
      c.set_status(read_reg(op & 15));
      c.last_byte = c.st & kStOp ? 1 : 0;
      c.recompute_interrupts();
      charge(12, 7);
    } else if constexpr (code == Op::kLwp) {
      c.set_wp(static_cast<uint16_t>(read_reg(op & 15)));
      charge(12, 6);
    } else if constexpr (code == Op::kDivs) {
      const auto divisor = static_cast<int16_t>(read_word(operand<false>(op)));
      const uint16_t hi = read_reg(0);
      const auto dividend = static_cast<int32_t>(uint32_t{hi} << 16 | read_reg(1));
      const int64_t q = divisor ? int64_t{dividend} / divisor : 0;
      if (!divisor || q < -32768 || q > 32767) {
        set_st(kStOv, kStOv);
        charge(24, 10);
        return;
      }
      const auto quotient = static_cast<uint16_t>(q);
      write_reg(0, quotient);
      write_reg(1, static_cast<uint16_t>(int64_t{dividend} % divisor));
      set_st(kLae | kStOv, lae(quotient));
      charge(102, 33);
    } else if constexpr (code == Op::kMpys) {
      const auto s = static_cast<int16_t>(read_word(operand<false>(op)));
      const auto d = static_cast<int16_t>(read_reg(0));
      const int32_t p = int32_t{s} * d;
      write_reg(0, static_cast<uint16_t>(static_cast<uint32_t>(p) >> 16));
      write_reg(1, static_cast<uint16_t>(p));
      set_st(kLae, p == 0 ? kStEq : p > 0 ? kStLgt | kStAgt : kStLgt);
      charge(56, 25);
    }
  }

  void shift(Op code, uint16_t op) {
    const unsigned n = op & 15;
    int count = (op >> 4) & 15;
    charge(12, 5);
    if (!count) {
      charge(8, 2);
      count = read_reg(0) & 15;
      if (!count) count = 16;
    }
    const uint32_t at = reg(n);
    const uint16_t v = read_reg_at(at);
    uint16_t r;
    uint16_t carry;
    uint16_t overflow = c.cov_bits() & kStOv;  // only SLA changes it
    switch (code) {
      case Op::kSra: {
        const int32_t w = static_cast<int16_t>(v);
        carry = (w >> (count - 1)) & 1;
        r = static_cast<uint16_t>(w >> count);
        break;
      }
      case Op::kSrl:
        carry = (uint32_t{v} >> (count - 1)) & 1;
        r = static_cast<uint16_t>(uint32_t{v} >> count);
        break;
      case Op::kSla: {
        const uint32_t w = uint32_t{v} << count;
        carry = (w >> 16) & 1;
        r = static_cast<uint16_t>(w);
        // The sign changes at some point unless the bits that pass through bit 15 (and the
        // zero shifted in after bit 0) all equal the first sign.
        const uint32_t mask = (0x1FFFFu << (16 - count)) & 0x1FFFF;
        const uint32_t passed = (uint32_t{v} << 1) & mask;
        overflow = passed != 0 && passed != mask ? kStOv : 0;
        break;
      }
      default: {
        const int k = count & 15;
        r = static_cast<uint16_t>(k ? (v >> k) | (v << (16 - k)) : v);
        carry = r >> 15;
        break;
      }
    }
    set_st(kLae | kStC | kStOv, lae(r) | (carry ? kStC : 0) | overflow);
    write_reg_at(at, r);
    charge(2 * count, count);
  }
};

template <class Bus, class F>
decltype(auto) tms99xx::with_exec(Bus& bus, F&& f) {
  auto run = [&](auto&& e) -> decltype(auto) {
    if constexpr (std::is_void_v<decltype(f(e))>) {
      f(e);
      e.commit();
    } else {
      auto r = f(e);
      e.commit();
      return r;
    }
  };
  if (model) return run(Exec<Bus, true>{*this, bus});
  return run(Exec<Bus, false>{*this, bus});
}

// The sanitizer builds keep to the general accesses: their compile time counts for more.
#ifdef TAVO_CHECK_BUILD
inline constexpr bool kPlainSteps = false;
#else
inline constexpr bool kPlainSteps = true;
#endif

template <class Bus>
TMS99XX_HOT int32_t tms99xx::step_cpu(Bus& bus) {
  // The bus is the core itself: a board derives from tms99xx.
  static_assert(std::is_base_of_v<tms99xx, Bus>);
  if constexpr (kTakesSharedStep<tms99xx, Bus>) {
    return step_cpu<tms99xx>(bus);
  } else {
    budget = kStepBudget;
    const uint64_t gate = step_gate();
    if (gate == 1) return Exec<Bus, true, kPlainSteps>::step(bus);
    if (gate == 0) return Exec<Bus, false, kPlainSteps>::step(bus);
    // inhibit is rarely set, so it is cleared only when it needs to be.
    if (const int32_t cycles = idle_or_uninhibit(bus); cycles >= 0) return cycles;
    if (model) return Exec<Bus, true>::step(bus);
    return Exec<Bus, false>::step(bus);
  }
}

// Out of line, so that the step reads neither field ahead of its test.
template <class Bus>
[[gnu::noinline]] int32_t tms99xx::idle_or_uninhibit(Bus& bus) {
  // An idle step leaves inhibit as it is.
  if (idle) return model ? Exec<Bus, true>::idle_step(bus) : Exec<Bus, false>::idle_step(bus);
  inhibit = 0;
  return -1;
}

template <class Bus>
void tms99xx::reset(Bus& bus, const int32_t* options, int32_t model_number) {
  model = model_number & 1;
  with_exec(bus, [&](auto& e) { e.reset(options); });
}

// Instantiated in tms99xx.cpp: the plain execute and the shared step of the sanitizer builds.
extern template int32_t tms99xx::step_cpu<tms99xx>(tms99xx&);
