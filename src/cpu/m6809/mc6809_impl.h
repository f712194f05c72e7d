// The 6809 instruction code as templates over the bus: a board includes this where it
// instantiates step_cpu(*this) so that its read and write inline (see m6809.h).
#pragma once

#include <array>
#include <bit>

#include "cpu/m6809/mc6809.h"
#include "cpu/shared_step.h"

// On a big-endian host the first two bytes of the union are the top half of d, so writes to b and
// a would land in bits 24-31 and 16-23, which must stay zero.
static_assert(std::endian::native == std::endian::little, "a and b overlay d");

namespace m6809_detail {

// N, Z and V of INC and DEC by result.
inline constexpr std::array<uint8_t, 256> kIncFlags = [] {
  // V marks signed overflow, and for INC the result 0x80 can only have come from 0x7F. C is not in
  // the table because INC and DEC leave it alone.
  std::array<uint8_t, 256> t{};
  for (int r = 0; r < 256; ++r)
    t[r] = static_cast<uint8_t>((r & 0x80 ? mc6809::kFlagN : 0) | (r == 0 ? mc6809::kFlagZ : 0) |
                                (r == 0x80 ? mc6809::kFlagV : 0));
  return t;
}();
// Here V belongs to the result 0x7F, which only 0x80 - 1 gives.
inline constexpr std::array<uint8_t, 256> kDecFlags = [] {
  std::array<uint8_t, 256> t{};
  for (int r = 0; r < 256; ++r)
    t[r] = static_cast<uint8_t>((r & 0x80 ? mc6809::kFlagN : 0) | (r == 0 ? mc6809::kFlagZ : 0) |
                                (r == 0x7F ? mc6809::kFlagV : 0));
  return t;
}();

// Base cycles of page 1; prefixes 0, undefined opcodes 2.
inline constexpr uint8_t kCycles1[256] = {
    6, 2, 2, 6, 6, 2, 6, 6, 6, 6, 6, 2, 6,  6,  3, 6,   // 0x
    0, 0, 2, 4, 2, 2, 5, 9, 2, 2, 3, 2, 3,  2,  8, 6,   // 1x
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,  3,  3, 3,   // 2x
    4, 4, 4, 4, 5, 5, 5, 5, 2, 5, 3, 6, 20, 11, 2, 19,  // 3x
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,  2,  2, 2,   // 4x
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,  2,  2, 2,   // 5x
    6, 2, 2, 6, 6, 2, 6, 6, 6, 6, 6, 2, 6,  6,  3, 6,   // 6x
    7, 2, 2, 7, 7, 2, 7, 7, 7, 7, 7, 2, 7,  7,  4, 7,   // 7x
    2, 2, 2, 4, 2, 2, 2, 2, 2, 2, 2, 2, 4,  7,  3, 2,   // 8x
    4, 4, 4, 6, 4, 4, 4, 4, 4, 4, 4, 4, 6,  7,  5, 5,   // 9x
    4, 4, 4, 6, 4, 4, 4, 4, 4, 4, 4, 4, 6,  7,  5, 5,   // Ax
    5, 5, 5, 7, 5, 5, 5, 5, 5, 5, 5, 5, 7,  8,  6, 6,   // Bx
    2, 2, 2, 4, 2, 2, 2, 2, 2, 2, 2, 2, 3,  2,  3, 3,   // Cx
    4, 4, 4, 6, 4, 4, 4, 4, 4, 4, 4, 4, 5,  5,  5, 5,   // Dx
    4, 4, 4, 6, 4, 4, 4, 4, 4, 4, 4, 4, 5,  5,  5, 5,   // Ex
    5, 5, 5, 7, 5, 5, 5, 5, 5, 5, 5, 5, 6,  6,  6, 6,   // Fx
};

// These masks name the flags an instruction replaces: it clears them in cc and then ORs in the new
// ones. The shorter mask is for instructions that keep C.
constexpr uint8_t kNZVC = mc6809::kFlagN | mc6809::kFlagZ | mc6809::kFlagV | mc6809::kFlagC;
constexpr uint8_t kNZV = mc6809::kFlagN | mc6809::kFlagZ | mc6809::kFlagV;

// Shifting by 4 brings bit 7 down to N at bit 3. Only the low byte counts, so r may still carry a
// ninth bit: 0x100 gives Z without N.
inline uint8_t nz8(uint32_t r) {
  return static_cast<uint8_t>(((r >> 4) & mc6809::kFlagN) | ((r & 0xFF) == 0 ? mc6809::kFlagZ : 0));
}
// The 16-bit twin: bit 15 moves down by 12 to N, and bits above 15 are ignored.
inline uint8_t nz16(uint32_t r) {
  return static_cast<uint8_t>(((r >> 12) & mc6809::kFlagN) |
                              ((r & 0xFFFF) == 0 ? mc6809::kFlagZ : 0));
}

// r is the unreduced result of R op M; V and C from its bits 7 and 8.
inline uint8_t arith8(uint32_t r, uint32_t R, uint32_t M) {
  // R ^ M ^ r holds the carry into each bit, and r >> 1 puts the carry out of bit 7 at bit 7; V is
  // set where the two differ. For 0x7F + 0x01 = 0x80 that is 0xFE ^ 0x40 = 0xBE, and 0xBE >> 6 has
  // bit 1 set. After a subtraction bit 8 is the borrow: 0 - 1 wraps to 0xFFFFFFFF and sets C. R
  // and M must be at most 8 bits wide, and r must not be masked beforehand.
  return static_cast<uint8_t>(nz8(r) | (((R ^ M ^ r ^ (r >> 1)) >> 6) & mc6809::kFlagV) |
                              ((r >> 8) & mc6809::kFlagC));
}
inline uint8_t arith16(uint32_t r, uint32_t R, uint32_t M) {
  // The same with bits 15 and 16: 0x8000 - 0x0001 = 0x7FFF gives 0xFFFE ^ 0x3FFF = 0xC001, and
  // shifted by 14 that has bit 1 set, so V is set and C is clear.
  return static_cast<uint8_t>(nz16(r) | (((R ^ M ^ r ^ (r >> 1)) >> 14) & mc6809::kFlagV) |
                              ((r >> 16) & mc6809::kFlagC));
}

// The index register of a postbyte's bits 5-6.
inline constexpr uint32_t mc6809::*kIndexRegisters[4] = {&mc6809::x, &mc6809::y, &mc6809::u,
                                                         &mc6809::s};

}  // namespace m6809_detail

template <class Bus>
inline uint8_t mc6809::fetch8(Bus& bus) {
  uint8_t v = bus.read(static_cast<uint16_t>(pc));
  // The mask keeps the upper half of pc zero and wraps a fetch at FFFF round to 0000.
  pc = (pc + 1) & 0xFFFF;
  return v;
}

template <class Bus>
inline uint16_t mc6809::fetch16(Bus& bus) {
  uint16_t v = read16(bus, static_cast<uint16_t>(pc));
  pc = (pc + 2) & 0xFFFF;
  return v;
}

template <class Bus>
inline void mc6809::push8(Bus& bus, uint32_t& sp, uint8_t v) {
  // The pointer moves before the write, so it always rests on the last byte pushed; pull8 mirrors
  // this by reading first and moving afterwards.
  sp = (sp - 1) & 0xFFFF;
  bus.write(static_cast<uint16_t>(sp), v);
}

template <class Bus>
inline void mc6809::push16(Bus& bus, uint32_t& sp, uint32_t v) {
  // The low byte goes first so that the high byte ends at the lower address, as read16 expects.
  // With sp = 0x2000, pushing 0x1234 writes 34 at 1FFF and 12 at 1FFE.
  push8(bus, sp, static_cast<uint8_t>(v));
  push8(bus, sp, static_cast<uint8_t>(v >> 8));
}

template <class Bus>
inline uint8_t mc6809::pull8(Bus& bus, uint32_t& sp) {
  uint8_t v = bus.read(static_cast<uint16_t>(sp));
  sp = (sp + 1) & 0xFFFF;
  return v;
}

template <class Bus>
inline uint16_t mc6809::pull16(Bus& bus, uint32_t& sp) {
  // The high byte needs a statement of its own: C++ does not fix the order of two calls inside one
  // | expression, and each call moves sp.
  uint16_t hi = pull8(bus, sp);
  return static_cast<uint16_t>(hi << 8 | pull8(bus, sp));
}

template <class Bus>
void mc6809::push_entire_state(Bus& bus) {
  // Twelve bytes, with cc last and so at the lowest address, where RTI pulls it first to test E.
  // Callers set E beforehand, because the pushed cc must tell RTI that the whole set is there.
  push16(bus, s, pc);
  push16(bus, s, u);
  push16(bus, s, y);
  push16(bus, s, x);
  push8(bus, s, static_cast<uint8_t>(dp_base >> 8));
  push8(bus, s, b);
  push8(bus, s, a);
  push8(bus, s, cc);
}

// `other` is the stack pointer that bit 6 names (U for the S stack, S for the U stack).
template <class Bus>
void mc6809::push_list(Bus& bus, uint32_t& sp, uint32_t other, uint8_t list) {
  // Runs from bit 7 down to bit 0, so the registers end up in memory in the order pull_list reads
  // them. Each byte pushed costs one cycle on top of the base 5: PSHS with list 0x06 pushes B,
  // then A, in 5 + 1 + 1 = 7 cycles.
  if (list & 0x80) push16(bus, sp, pc), cycles += 2;
  if (list & 0x40) push16(bus, sp, other), cycles += 2;
  if (list & 0x20) push16(bus, sp, y), cycles += 2;
  if (list & 0x10) push16(bus, sp, x), cycles += 2;
  if (list & 0x08) push8(bus, sp, static_cast<uint8_t>(dp_base >> 8)), cycles += 1;
  if (list & 0x04) push8(bus, sp, b), cycles += 1;
  if (list & 0x02) push8(bus, sp, a), cycles += 1;
  if (list & 0x01) push8(bus, sp, cc), cycles += 1;
}

template <class Bus>
void mc6809::pull_list(Bus& bus, uint32_t& sp, uint32_t& other, uint8_t list) {
  // Bit 0 goes first, the reverse of push_list. PC comes last, so a list with bit 7 set also works
  // as a return: PULS with list 0x82 restores A and then jumps, in 5 + 1 + 2 = 8 cycles.
  if (list & 0x01) cc = pull8(bus, sp), cycles += 1;
  if (list & 0x02) a = pull8(bus, sp), cycles += 1;
  if (list & 0x04) b = pull8(bus, sp), cycles += 1;
  if (list & 0x08) dp_base = static_cast<uint32_t>(pull8(bus, sp)) << 8, cycles += 1;
  if (list & 0x10) x = pull16(bus, sp), cycles += 2;
  if (list & 0x20) y = pull16(bus, sp), cycles += 2;
  if (list & 0x40) other = pull16(bus, sp), cycles += 2;
  if (list & 0x80) pc = pull16(bus, sp), cycles += 2;
}

// The forms most code uses, ,R and the 5-bit offsets, inline; the rest out of line.
template <class Bus>
[[gnu::always_inline]] inline void mc6809::indexed(Bus& bus) {
  const uint8_t post = fetch8(bus);
  const uint32_t r = this->*m6809_detail::kIndexRegisters[(post >> 5) & 3];
  if (!(post & 0x80)) {
    // Shifting left by 27 drops bits 5-7 and puts offset bit 4 in the sign position; the
    // arithmetic shift back gives -16 to 15. Postbyte 0x1F thus means X - 1.
    ea =
        (r + static_cast<uint32_t>(static_cast<int32_t>(static_cast<uint32_t>(post) << 27) >> 27)) &
        0xFFFF;
    cycles += 1;
  } else if ((post & 0x1F) == 0x04) {
    // The test includes bit 4, so the indirect form 0x14 goes on to indexed_modes.
    ea = r;
  } else {
    indexed_modes(bus, post);
  }
}

template <class Bus>
[[gnu::noinline]] void mc6809::indexed_modes(Bus& bus, uint8_t post) {
  // A reference, unlike the copy in indexed, because the increment and decrement forms write the
  // register back.
  uint32_t& r = this->*m6809_detail::kIndexRegisters[(post >> 5) & 3];
  uint32_t addr;
  int extra;
  switch (post & 0x0F) {
    case 0x0:
      // The increment forms use the register's old value, the decrement forms below the new one.
      // LEAX ,X+ therefore leaves X unchanged: x is stepped here and then overwritten with the old
      // value in ea.
      addr = r;
      r = (r + 1) & 0xFFFF;
      extra = 2;
      break;
    case 0x1:
      addr = r;
      r = (r + 2) & 0xFFFF;
      extra = 3;
      break;
    case 0x2:
      r = (r - 1) & 0xFFFF;
      addr = r;
      extra = 2;
      break;
    case 0x3:
      r = (r - 2) & 0xFFFF;
      addr = r;
      extra = 3;
      break;
    case 0x4:
      addr = r;
      extra = 0;
      break;
    case 0x5:
      // An accumulator offset is signed: B = 0xFF addresses the byte below the register. ABX, by
      // contrast, adds B unsigned.
      addr = (r + static_cast<uint32_t>(static_cast<int8_t>(b))) & 0xFFFF;
      extra = 1;
      break;
    case 0x6:
      addr = (r + static_cast<uint32_t>(static_cast<int8_t>(a))) & 0xFFFF;
      extra = 1;
      break;
    case 0x8: {
      int8_t off = static_cast<int8_t>(fetch8(bus));
      addr = (r + static_cast<uint32_t>(off)) & 0xFFFF;
      extra = 1;
      break;
    }
    case 0x9: {
      uint16_t off = fetch16(bus);
      // No sign extension is needed for 16 bits: adding 0xFFFF and masking is the same as
      // subtracting 1.
      addr = (r + off) & 0xFFFF;
      extra = 4;
      break;
    }
    case 0xB:
      addr = (r + d) & 0xFFFF;
      extra = 4;
      break;
    case 0xC: {
      int8_t off = static_cast<int8_t>(fetch8(bus));
      // pc is read after the offset byte has been fetched, so the base is the address that follows
      // it: A6 8C 05 at 1000 reads 1003 + 5 = 1008.
      addr = (pc + static_cast<uint32_t>(off)) & 0xFFFF;
      extra = 1;
      break;
    }
    case 0xD: {
      uint16_t off = fetch16(bus);
      addr = (pc + off) & 0xFFFF;
      extra = 5;
      break;
    }
    case 0xF:
      // This form uses no register. It does its own indirection and returns, since falling out of
      // the switch would follow the pointer a second time and add to the 5 cycles.
      ea = fetch16(bus);
      if (post & 0x10) ea = read16(bus, static_cast<uint16_t>(ea));
      cycles += 5;
      return;
    default:  // 7, A, E: undefined
      ea = 0;
      return;
  }
  // Bit 4 makes the computed address a pointer to the real one. For [,X] with X = 0x2000 and the
  // bytes 12 34 there, ea becomes 0x1234 and the extra cycles are 0 + 3.
  if (post & 0x10) {
    addr = read16(bus, static_cast<uint16_t>(addr));
    extra += 3;
  }
  ea = addr;
  cycles += extra;
}

// K is the low nibble of the branch opcode; a constant, so that each branch tests only its flags.
template <int K>
[[gnu::always_inline]] inline bool mc6809::condition() const {
  // The nibbles come in pairs, the odd one being the opposite of the even one before it. The if
  // constexpr chain leaves just one return in each instantiation.
  const bool c = cc & kFlagC, z = cc & kFlagZ, v = cc & kFlagV, n = cc & kFlagN;
  if constexpr (K == 0x0) return true;
  if constexpr (K == 0x1) return false;
  // Unsigned "higher", from the borrow and Z of a compare; the signed tests start at 0xC.
  if constexpr (K == 0x2) return !c && !z;
  if constexpr (K == 0x3) return c || z;
  if constexpr (K == 0x4) return !c;
  if constexpr (K == 0x5) return c;
  if constexpr (K == 0x6) return !z;
  if constexpr (K == 0x7) return z;
  if constexpr (K == 0x8) return !v;
  if constexpr (K == 0x9) return v;
  if constexpr (K == 0xA) return !n;
  if constexpr (K == 0xB) return n;
  // N == V means signed greater or equal, because V tells that N has the wrong sign. Comparing
  // 0x80 with 0x01 gives 0x7F with N = 0 and V = 1, so BLT is taken (-128 < 1), while BHI is taken
  // as well (128 > 1).
  if constexpr (K == 0xC) return n == v;
  if constexpr (K == 0xD) return n != v;
  if constexpr (K == 0xE) return n == v && !z;
  if constexpr (K == 0xF) return n != v || z;
}

// The sixteen cases of a branch row at base; `body` sees the condition's nibble as kCondition
// and its outcome as `taken`.
#define M6809_BRANCH(base, k, body)                \
  case base + k: {                                 \
    [[maybe_unused]] constexpr int kCondition = k; \
    const bool taken = condition<k>();             \
    body;                                          \
    break;                                         \
  }
#define M6809_BRANCH4(base, k, body) \
  M6809_BRANCH(base, k, body)        \
  M6809_BRANCH(base, k + 1, body) M6809_BRANCH(base, k + 2, body) M6809_BRANCH(base, k + 3, body)
// The body passes through several macros, and braces do not protect commas from the preprocessor;
// a comma outside parentheses in a body would split it into extra arguments.
#define M6809_BRANCHES(base, body) \
  M6809_BRANCH4(base, 0x0, body)   \
  M6809_BRANCH4(base, 0x4, body) M6809_BRANCH4(base, 0x8, body) M6809_BRANCH4(base, 0xC, body)

template <class Bus>
void mc6809::reset(Bus& bus) {
  // The remaining registers keep their values. Clearing wait_flags matters because
  // step_instruction fetches nothing while a wait bit is set.
  wait_flags = 0;
  irq_line = firq_line = nmi_line = 0;
  dp_base = 0;
  cc |= kFlagI | kFlagF;
  // The vector is read through the bus, so a board's memory map must be ready before reset is
  // called.
  pc = read16(bus, 0xFFFE);
}

template <class Bus>
void mc6809::service_interrupts(Bus& bus) {
  if (!(nmi_line | firq_line | irq_line)) return;
  // SYNC ends on any raised line, even a masked one, so this comes before the mask tests;
  // execution then simply goes on after the SYNC. A CWAI wait lasts until an interrupt is really
  // taken.
  wait_flags &= static_cast<uint8_t>(~kSyncWait);
  uint16_t vector;
  // The order of the tests is the priority: NMI, then FIRQ, then IRQ. The line fields are only
  // read here, never cleared.
  if (nmi_line) {
    vector = 0xFFFC;
  } else if (firq_line && !(cc & kFlagF)) {
    vector = 0xFFF6;
  } else if (irq_line && !(cc & kFlagI)) {
    vector = 0xFFF8;
  } else {
    return;
  }
  // CWAI has already pushed the entire state, so only the jump through the vector remains. This
  // holds for FIRQ too: the stacked cc has E set, and RTI restores everything.
  if (wait_flags & kCwaiWait) {
    wait_flags &= static_cast<uint8_t>(~kCwaiWait);
    cycles += 7;
  } else if (vector == 0xFFF6) {
    // FIRQ stacks just pc and cc, three bytes. E has to be clear in the pushed cc so that RTI
    // pulls no more than that.
    cc &= static_cast<uint8_t>(~kFlagE);
    push16(bus, s, pc);
    push8(bus, s, cc);
    cycles += 10;
  } else {
    cc |= kFlagE;
    push_entire_state(bus);
    cycles += 19;
  }
  cc |= vector == 0xFFF8 ? kFlagI : static_cast<uint8_t>(kFlagI | kFlagF);
  pc = read16(bus, vector);
}

// The operand of the four addressing columns of a read instruction (imm, dir, idx, ext).
#define M6809_IMM8 fetch8(bus)
#define M6809_IMM16 fetch16(bus)
// An OR is enough because the low byte of dp_base is zero, a rule that tfr_set, load_state and the
// pulls of DP keep.
#define M6809_DIR (ea = dp_base | fetch8(bus))
#define M6809_IDX (indexed(bus), ea)
#define M6809_EXT (ea = fetch16(bus))
// mode must appear exactly once in these macros: it fetches operand bytes and moves pc, so a
// second expansion would read the wrong ones.
#define M6809_RD8(mode) bus.read(static_cast<uint16_t>(mode))
#define M6809_RD16(mode) read16(bus, static_cast<uint16_t>(mode))

// An 8-bit read instruction in its four modes at opcodes base, +0x10, +0x20, +0x30;
// `body` sees the operand as m.
#define M6809_READ8(base, body)        \
  case base: {                         \
    uint32_t m = M6809_IMM8;           \
    body;                              \
    break;                             \
  }                                    \
  case base + 0x10: {                  \
    uint32_t m = M6809_RD8(M6809_DIR); \
    body;                              \
    break;                             \
  }                                    \
  case base + 0x20: {                  \
    uint32_t m = M6809_RD8(M6809_IDX); \
    body;                              \
    break;                             \
  }                                    \
  case base + 0x30: {                  \
    uint32_t m = M6809_RD8(M6809_EXT); \
    body;                              \
    break;                             \
  }
// The same four columns with a 16-bit operand. The braces of each case give it an m of its own.
#define M6809_READ16(base, body)        \
  case base: {                          \
    uint32_t m = M6809_IMM16;           \
    body;                               \
    break;                              \
  }                                     \
  case base + 0x10: {                   \
    uint32_t m = M6809_RD16(M6809_DIR); \
    body;                               \
    break;                              \
  }                                     \
  case base + 0x20: {                   \
    uint32_t m = M6809_RD16(M6809_IDX); \
    body;                               \
    break;                              \
  }                                     \
  case base + 0x30: {                   \
    uint32_t m = M6809_RD16(M6809_EXT); \
    body;                               \
    break;                              \
  }
// A store or jump in the direct, indexed and extended modes (base is the direct opcode);
// `body` uses ea.
#define M6809_EA3(base, body) \
  case base:                  \
    M6809_DIR;                \
    body;                     \
    break;                    \
  case base + 0x10:           \
    indexed(bus);             \
    body;                     \
    break;                    \
  case base + 0x20:           \
    M6809_EXT;                \
    body;                     \
    break;

// By the time the body runs ea is set and the postbyte or address bytes are consumed. A store sets
// N and Z from the register, clears V and keeps C.
#define M6809_ST8(base, reg)                                                        \
  M6809_EA3(base, {                                                                 \
    cc = static_cast<uint8_t>((cc & ~m6809_detail::kNZV) | m6809_detail::nz8(reg)); \
    bus.write(static_cast<uint16_t>(ea), reg);                                      \
  })
#define M6809_ST16(base, reg)                                                        \
  M6809_EA3(base, {                                                                  \
    cc = static_cast<uint8_t>((cc & ~m6809_detail::kNZV) | m6809_detail::nz16(reg)); \
    write16(bus, static_cast<uint16_t>(ea), static_cast<uint16_t>(reg));             \
  })
// The undefined store-immediate: the register goes into its own operand bytes.
#define M6809_ST_IMM8(reg)                                                        \
  cc = static_cast<uint8_t>((cc & ~m6809_detail::kNZV) | m6809_detail::nz8(reg)); \
  ea = pc;                                                                        \
  bus.write(static_cast<uint16_t>(ea), reg);                                      \
  pc = (pc + 1) & 0xFFFF;
#define M6809_ST_IMM16(reg)                                                        \
  cc = static_cast<uint8_t>((cc & ~m6809_detail::kNZV) | m6809_detail::nz16(reg)); \
  ea = pc;                                                                         \
  write16(bus, static_cast<uint16_t>(ea), static_cast<uint16_t>(reg));             \
  pc = (pc + 2) & 0xFFFF;

// Written as one comma expression so that it can stand as the single body of a read macro.
#define M6809_LD8(reg)           \
  reg = static_cast<uint8_t>(m), \
  cc = static_cast<uint8_t>((cc & ~m6809_detail::kNZV) | m6809_detail::nz8(m))
// m comes from a 16-bit read, so the plain assignment keeps the register's upper half zero.
#define M6809_LD16(reg) \
  reg = m, cc = static_cast<uint8_t>((cc & ~m6809_detail::kNZV) | m6809_detail::nz16(m))
// Subtracts for the flags alone and drops r. reg has to be a 32-bit field, so that the borrow
// shows up in bit 16 for arith16.
#define M6809_CMP16(reg)                                                                       \
  {                                                                                            \
    uint32_t r = reg - m;                                                                      \
    cc = static_cast<uint8_t>((cc & ~m6809_detail::kNZVC) | m6809_detail::arith16(r, reg, m)); \
  }

// The read-modify-write group on one byte; K is the low nibble of the opcode.
template <int K>
inline uint32_t mc6809::rmw(uint32_t v) {
  using namespace m6809_detail;
  // For the right shifts, which leave V as it was.
  constexpr uint8_t kNZC = kFlagN | kFlagZ | kFlagC;
  uint32_t r;
  if constexpr (K == 0x0) {  // NEG
    r = (0u - v) & 0xFF;
    // V only for 0x80, which is its own negative in 8 bits; C is the borrow of 0 - v, set for
    // everything except 0.
    cc = static_cast<uint8_t>((cc & ~kNZVC) | nz8(r) | (v == 0x80 ? kFlagV : 0) |
                              (v != 0 ? kFlagC : 0));
  } else if constexpr (K == 0x3) {  // COM
    r = ~v & 0xFF;
    cc = static_cast<uint8_t>((cc & ~kNZVC) | nz8(r) | kFlagC);
  } else if constexpr (K == 0x4) {  // LSR
    r = v >> 1;
    // N is only cleared: a zero has been shifted into bit 7.
    cc = static_cast<uint8_t>((cc & ~kNZC) | (v & 1) | (r == 0 ? kFlagZ : 0));
  } else if constexpr (K == 0x6) {  // ROR
    // The old C enters at bit 7 and bit 0 becomes the new C, so r must be computed before cc
    // changes. With v = 0x01 and C set, r is 0x80 and C stays set.
    r = (v >> 1) | ((cc & kFlagC) << 7);
    cc = static_cast<uint8_t>((cc & ~kNZC) | (v & 1) | nz8(r));
  } else if constexpr (K == 0x7) {  // ASR
    // Bit 7 is copied back to keep the sign: 0x81 becomes 0xC0 with C set.
    r = (v >> 1) | (v & 0x80);
    cc = static_cast<uint8_t>((cc & ~kNZC) | (v & 1) | nz8(r));
  } else if constexpr (K == 0x8 || K == 0x9) {  // ASL, ROL
    r = ((v << 1) | (K == 0x9 ? (cc & kFlagC) : 0)) & 0xFF;
    // V is bit 7 XOR bit 6 of the old value, that is, whether the shift changes the sign: 0x40
    // becomes 0x80 with V set and C clear.
    cc = static_cast<uint8_t>((cc & ~kNZVC) | nz8(r) | (((v ^ (v << 1)) >> 6) & kFlagV) | (v >> 7));
  } else if constexpr (K == 0xA) {  // DEC
    r = (v - 1) & 0xFF;
    cc = static_cast<uint8_t>((cc & ~kNZV) | kDecFlags[r]);
  } else {  // INC
    // Any other nibble stops the build; TST, JMP and CLR do not come through here.
    static_assert(K == 0xC);
    r = (v + 1) & 0xFF;
    cc = static_cast<uint8_t>((cc & ~kNZV) | kIncFlags[r]);
  }
  return r;
}

template <int K, class Bus>
inline void mc6809::rmw_memory(Bus& bus) {
  // ea must already hold the operand address. The bus sees exactly one read and then one write at
  // that address, which matters for device registers.
  const uint16_t addr = static_cast<uint16_t>(ea);
  bus.write(addr, static_cast<uint8_t>(rmw<K>(bus.read(addr))));
}

// One read-modify-write instruction in its five forms: direct, A, B, indexed, extended.
#define M6809_RMW(k)                     \
  case 0x00 + k:                         \
    M6809_DIR;                           \
    rmw_memory<k>(bus);                  \
    break;                               \
  case 0x40 + k:                         \
    a = static_cast<uint8_t>(rmw<k>(a)); \
    break;                               \
  case 0x50 + k:                         \
    b = static_cast<uint8_t>(rmw<k>(b)); \
    break;                               \
  case 0x60 + k:                         \
    indexed(bus);                        \
    rmw_memory<k>(bus);                  \
    break;                               \
  case 0x70 + k:                         \
    M6809_EXT;                           \
    rmw_memory<k>(bus);                  \
    break;
// TST, JMP and CLR on memory: direct, indexed, extended.
#define M6809_MEM3(k, body) \
  case 0x00 + k:            \
    M6809_DIR;              \
    body;                   \
    break;                  \
  case 0x60 + k:            \
    indexed(bus);           \
    body;                   \
    break;                  \
  case 0x70 + k:            \
    M6809_EXT;              \
    body;                   \
    break;

template <class Bus>
int32_t mc6809::step_cpu(Bus& bus) {
  // On the shared path the board is passed as its mc6809 base, so reads and writes become virtual
  // calls; otherwise the code is compiled for the board's own type.
  if constexpr (kTakesSharedStep<mc6809, Bus>)
    return step_instruction<mc6809>(bus);
  else
    return step_instruction(bus);
}

template <class Bus>
int32_t mc6809::step_instruction(Bus& bus) {
  using namespace m6809_detail;
  // A waiting CPU fetches nothing and reports 2 cycles per call, so that the board's time moves on
  // until service_interrupts or reset clears the wait bit.
  if (wait_flags & (kCwaiWait | kSyncWait)) {
    cycles = 2;
    return 2;
  }
  // opcode keeps this first byte; page2 and page3 fetch the second byte into a local of their own.
  const uint8_t op = fetch8(bus);
  opcode = op;
  // The table gives the base cost, and indexed modes, register lists and RTI add to it. Prefixes
  // start from 0, so the page functions add the full cost.
  cycles = kCycles1[op];
  switch (op) {
    M6809_RMW(0x0)
    M6809_RMW(0x3)
    M6809_RMW(0x4)
    M6809_RMW(0x6)
    M6809_RMW(0x7)
    M6809_RMW(0x8)
    M6809_RMW(0x9)
    M6809_RMW(0xA)
    M6809_RMW(0xC)
    M6809_MEM3(0xD, cc = static_cast<uint8_t>((cc & ~kNZV) | nz8(M6809_RD8(ea))))
    M6809_MEM3(0xE, pc = ea)
    M6809_MEM3(0xF, {
      cc = static_cast<uint8_t>((cc & ~kNZVC) | kFlagZ);
      bus.write(static_cast<uint16_t>(ea), 0);
    })
    case 0x4D:
      cc = static_cast<uint8_t>((cc & ~kNZV) | nz8(a));
      break;
    case 0x5D:
      cc = static_cast<uint8_t>((cc & ~kNZV) | nz8(b));
      break;
    case 0x4F:
      a = 0;
      cc = static_cast<uint8_t>((cc & ~kNZVC) | kFlagZ);
      break;
    case 0x5F:
      b = 0;
      cc = static_cast<uint8_t>((cc & ~kNZVC) | kFlagZ);
      break;

    case 0x10:
      page2(bus);
      break;
    case 0x11:
      page3(bus);
      break;
    case 0x12:
      break;
    case 0x13:
      wait_flags |= kSyncWait;
      break;
    case 0x16: {
      uint16_t off = fetch16(bus);
      // pc already points past the offset, so the jump counts from the next instruction.
      pc = (pc + off) & 0xFFFF;
      break;
    }
    case 0x17: {
      uint16_t off = fetch16(bus);
      // Pushed after the offset is fetched, which makes the stacked value the address of the next
      // instruction.
      push16(bus, s, pc);
      pc = (pc + off) & 0xFFFF;
      break;
    }
    case 0x19: {
      uint32_t c = 0;
      const uint32_t lo = a & 0x0F, hi = a & 0xF0;
      // Corrects a binary sum of two BCD bytes. 19 + 28 leaves A = 0x41 with H set, so 6 is added
      // and A becomes 0x47.
      if (lo > 9 || (cc & kFlagH)) c |= 0x06;
      // Here the low digit's correction will carry into a high digit of 9. For A = 0x9A the
      // correction is 0x66, and the sum 0x100 leaves A = 0 with C set: 99 + 1 = 100.
      if (hi >= 0x90 && lo > 9) c |= 0x60;
      if (hi > 0x90 || (cc & kFlagC)) c |= 0x60;
      const uint32_t r = a + c;
      // C is not in the mask that is cleared, so a carry from the preceding addition survives and
      // the next byte of a longer number still receives it.
      cc = static_cast<uint8_t>((cc & ~kNZV) | nz8(r) | ((r >> 8) & kFlagC));
      a = static_cast<uint8_t>(r);
      break;
    }
    case 0x1A:
      cc |= fetch8(bus);
      break;
    case 0x1C:
      cc &= fetch8(bus);
      break;
    case 0x1D:
      a = (b & 0x80) ? 0xFF : 0;
      // d already shows the new high byte, because a is part of the same storage.
      cc = static_cast<uint8_t>((cc & ~kNZV) | nz16(d));
      break;
    case 0x1E:
      exchange(fetch8(bus));
      break;
    case 0x1F:
      transfer(fetch8(bus));
      break;

      // The offset is fetched whether or not the branch is taken; otherwise pc would stop on the
      // offset byte and run it as an opcode.
      M6809_BRANCHES(0x20, {
        const int8_t off = static_cast<int8_t>(fetch8(bus));
        if (taken) pc = (pc + static_cast<uint32_t>(off)) & 0xFFFF;
      })

    case 0x30:
      indexed(bus);
      x = ea;
      // Z is updated for X and Y, so that a loop can count in them; the S and U forms below leave
      // cc alone.
      cc = static_cast<uint8_t>((cc & ~kFlagZ) | (ea == 0 ? kFlagZ : 0));
      break;
    case 0x31:
      indexed(bus);
      y = ea;
      cc = static_cast<uint8_t>((cc & ~kFlagZ) | (ea == 0 ? kFlagZ : 0));
      break;
    case 0x32:
      indexed(bus);
      s = ea;
      break;
    case 0x33:
      indexed(bus);
      u = ea;
      break;
    case 0x34:
      // The list byte is fetched before push_list runs, so a pushed PC is the address of the next
      // instruction. The U stack opcodes swap the two pointers.
      push_list(bus, s, u, fetch8(bus));
      break;
    case 0x35:
      pull_list(bus, s, u, fetch8(bus));
      break;
    case 0x36:
      push_list(bus, u, s, fetch8(bus));
      break;
    case 0x37:
      pull_list(bus, u, s, fetch8(bus));
      break;
    case 0x39:
      pc = pull16(bus, s);
      break;
    case 0x3A:
      // B is added unsigned, 0 to 255.
      x = (x + b) & 0xFFFF;
      break;
    case 0x3B:
      cc = pull8(bus, s);
      // The E bit just pulled says how much was stacked. The nine extra cycles match the nine
      // further bytes (A, B, DP, X, Y, U), giving 6 + 9 = 15 in all.
      if (cc & kFlagE) {
        cycles += 9;
        a = pull8(bus, s);
        b = pull8(bus, s);
        dp_base = static_cast<uint32_t>(pull8(bus, s)) << 8;
        x = pull16(bus, s);
        y = pull16(bus, s);
        u = pull16(bus, s);
      }
      pc = pull16(bus, s);
      break;
    case 0x3C:
      // The AND usually clears interrupt masks. E must be set before the push, and the push
      // happens now, so that service_interrupts later has only to take the vector.
      cc &= fetch8(bus);
      cc |= kFlagE;
      push_entire_state(bus);
      wait_flags |= kCwaiWait;
      break;
    case 0x3D:
      // Both factors are read before d overwrites them, and the largest product, 0xFE01, fits in
      // 16 bits.
      d = static_cast<uint32_t>(a) * b;
      // C is bit 7 of the product, so that a following ADCA #0 rounds the high byte: 0x10 * 0x08 =
      // 0x0080 sets C. N and V stay as they were.
      cc = static_cast<uint8_t>((cc & ~(kFlagZ | kFlagC)) | (d == 0 ? kFlagZ : 0) |
                                ((d >> 7) & kFlagC));
      break;
    case 0x3F:
      cc |= kFlagE;
      push_entire_state(bus);
      cc |= kFlagI | kFlagF;
      pc = read16(bus, 0xFFFA);
      break;

      // 8-bit arithmetic and logic on A (0x80 row) and B (0xC0 row).
#define M6809_ALU8(base, reg)                                                          \
  M6809_READ8(base + 0x0, {                                                            \
    uint32_t r = reg - m;                                                              \
    cc = static_cast<uint8_t>((cc & ~kNZVC) | arith8(r, reg, m));                      \
    reg = static_cast<uint8_t>(r);                                                     \
  })                                                                                   \
  M6809_READ8(base + 0x1, {                                                            \
    uint32_t r = reg - m;                                                              \
    cc = static_cast<uint8_t>((cc & ~kNZVC) | arith8(r, reg, m));                      \
  })                                                                                   \
  M6809_READ8(base + 0x2, {                                                            \
    uint32_t r = reg - m - (cc & kFlagC);                                              \
    cc = static_cast<uint8_t>((cc & ~kNZVC) | arith8(r, reg, m));                      \
    reg = static_cast<uint8_t>(r);                                                     \
  })                                                                                   \
  M6809_READ8(base + 0x4, {                                                            \
    reg &= m;                                                                          \
    cc = static_cast<uint8_t>((cc & ~kNZV) | nz8(reg));                                \
  })                                                                                   \
  M6809_READ8(base + 0x5, { cc = static_cast<uint8_t>((cc & ~kNZV) | nz8(reg & m)); }) \
  M6809_READ8(base + 0x6, M6809_LD8(reg))                                              \
  M6809_READ8(base + 0x8, {                                                            \
    reg ^= m;                                                                          \
    cc = static_cast<uint8_t>((cc & ~kNZV) | nz8(reg));                                \
  })                                                                                   \
  M6809_READ8(base + 0x9, {                                                            \
    uint32_t r = reg + m + (cc & kFlagC);                                              \
    cc = static_cast<uint8_t>((cc & ~(kNZVC | kFlagH)) | arith8(r, reg, m) |           \
                              (((reg ^ m ^ r) << 1) & kFlagH));                        \
    reg = static_cast<uint8_t>(r);                                                     \
  })                                                                                   \
  M6809_READ8(base + 0xA, {                                                            \
    reg |= m;                                                                          \
    cc = static_cast<uint8_t>((cc & ~kNZV) | nz8(reg));                                \
  })                                                                                   \
  M6809_READ8(base + 0xB, {                                                            \
    uint32_t r = reg + m;                                                              \
    cc = static_cast<uint8_t>((cc & ~(kNZVC | kFlagH)) | arith8(r, reg, m) |           \
                              (((reg ^ m ^ r) << 1) & kFlagH));                        \
    reg = static_cast<uint8_t>(r);                                                     \
  })
      // Each case computes cc before it overwrites the register, since arith8 needs the old
      // operand. ADD and ADC also set H, the carry into bit 4 moved up to bit 5: 0x0F + 0x01 =
      // 0x10 gives 0x1E << 1 = 0x3C, which has bit 5 set. The subtractions leave H alone.
      M6809_ALU8(0x80, a)
      M6809_ALU8(0xC0, b)
#undef M6809_ALU8

      M6809_READ16(0x83, {
        uint32_t r = d - m;
        cc = static_cast<uint8_t>((cc & ~kNZVC) | arith16(r, d, m));
        d = r & 0xFFFF;
      })
      M6809_READ16(0xC3, {
        uint32_t r = d + m;
        cc = static_cast<uint8_t>((cc & ~kNZVC) | arith16(r, d, m));
        d = r & 0xFFFF;
      })
      M6809_READ16(0x8C, M6809_CMP16(x))
      M6809_READ16(0x8E, M6809_LD16(x))
      M6809_READ16(0xCC, M6809_LD16(d))
      M6809_READ16(0xCE, M6809_LD16(u))
      M6809_ST8(0x97, a)
      M6809_ST8(0xD7, b)
      M6809_ST16(0x9F, x)
      M6809_ST16(0xDD, d)
      M6809_ST16(0xDF, u)
    case 0x87:
      M6809_ST_IMM8(a) break;
    case 0xC7:
      M6809_ST_IMM8(b) break;
    case 0x8F:
      M6809_ST_IMM16(x) break;
    case 0xCD:
      M6809_ST_IMM16(d) break;
    case 0xCF:
      M6809_ST_IMM16(u) break;
    case 0x8D: {
      const int8_t off = static_cast<int8_t>(fetch8(bus));
      // As with LBSR, the offset has to be consumed before pc is pushed.
      push16(bus, s, pc);
      pc = (pc + static_cast<uint32_t>(off)) & 0xFFFF;
      break;
    }
      // The target is computed before the push, so an address based on S uses the value S had
      // before the return address went on the stack.
      M6809_EA3(0x9D, {
        push16(bus, s, pc);
        pc = ea;
      })

    default:  // undefined: nothing, base cycles 2
      break;
  }
  return cycles;
}

template <class Bus>
void mc6809::page2(Bus& bus) {
  using namespace m6809_detail;
  const uint8_t op = fetch8(bus);
  switch (op) {
    M6809_BRANCHES(0x20, {
      if constexpr (kCondition == 1) {  // LBRN reads its offset into the address
        ea = fetch16(bus);
        cycles += 5;
      } else if constexpr (kCondition != 0) {  // 10 20 has no long form
        // A long branch costs 5 cycles, and 6 when taken; the prefix itself counted 0.
        const uint16_t off = fetch16(bus);
        cycles += 5;
        if (taken) {
          pc = (pc + off) & 0xFFFF;
          cycles += 1;
        }
      }
    })
    case 0x3F:
      cc |= kFlagE;
      push_entire_state(bus);
      pc = read16(bus, 0xFFF4);
      cycles += 20;
      break;
#define M6809_P23(base, c_imm, c_dir, c_idx, c_ext, body) \
  case base: {                                            \
    uint32_t m = M6809_IMM16;                             \
    body;                                                 \
    cycles += c_imm;                                      \
    break;                                                \
  }                                                       \
  case base + 0x10: {                                     \
    uint32_t m = M6809_RD16(M6809_DIR);                   \
    body;                                                 \
    cycles += c_dir;                                      \
    break;                                                \
  }                                                       \
  case base + 0x20: {                                     \
    uint32_t m = M6809_RD16(M6809_IDX);                   \
    body;                                                 \
    cycles += c_idx;                                      \
    break;                                                \
  }                                                       \
  case base + 0x30: {                                     \
    uint32_t m = M6809_RD16(M6809_EXT);                   \
    body;                                                 \
    cycles += c_ext;                                      \
    break;                                                \
  }
      // The four numbers are full cycle counts for immediate, direct, indexed and extended.
      // Indexed forms add their own extra on top: LDY 5,X costs 6 + 1 = 7.
      M6809_P23(0x83, 5, 7, 7, 8, M6809_CMP16(d))
      M6809_P23(0x8C, 5, 7, 7, 8, M6809_CMP16(y))
      M6809_P23(0x8E, 4, 6, 6, 7, M6809_LD16(y))
      M6809_P23(0xCE, 4, 6, 6, 7, M6809_LD16(s))
    case 0x8F:
      M6809_ST_IMM16(y) cycles += 4;
      break;
    case 0xCF:
      M6809_ST_IMM16(s) cycles += 4;
      break;
    case 0x9F:
    case 0xAF:
    case 0xBF:
    case 0xDF:
    case 0xEF:
    case 0xFF: {
      // Bits 4 and 5 of the opcode give the column: 9F and DF have 0x10, AF and EF have 0x20, and
      // BF and FF have 0x30, which is the default case.
      switch (op & 0x30) {
        case 0x10:
          M6809_DIR;
          cycles += 6;
          break;
        case 0x20:
          indexed(bus);
          cycles += 6;
          break;
        default:
          M6809_EXT;
          cycles += 7;
          break;
      }
      // Opcodes below C0 store Y, the others S. The value is taken after the address is worked
      // out, so a postbyte that steps Y or S stores the stepped value.
      const uint32_t v = op < 0xC0 ? y : s;
      cc = static_cast<uint8_t>((cc & ~kNZV) | nz16(v));
      write16(bus, static_cast<uint16_t>(ea), static_cast<uint16_t>(v));
      break;
    }
    default:
      break;
  }
}

template <class Bus>
void mc6809::page3(Bus& bus) {
  using namespace m6809_detail;
  const uint8_t op = fetch8(bus);
  switch (op) {
    case 0x3F:
      cc |= kFlagE;
      push_entire_state(bus);
      pc = read16(bus, 0xFFF2);
      cycles += 20;
      break;
      M6809_P23(0x83, 5, 7, 7, 8, M6809_CMP16(u))
      M6809_P23(0x8C, 5, 7, 7, 8, M6809_CMP16(s))
    default:
      break;
  }
}

#undef M6809_P23
#undef M6809_BRANCH
#undef M6809_BRANCH4
#undef M6809_BRANCHES
#undef M6809_IMM8
#undef M6809_IMM16
#undef M6809_DIR
#undef M6809_IDX
#undef M6809_EXT
#undef M6809_RD8
#undef M6809_RD16
#undef M6809_READ8
#undef M6809_READ16
#undef M6809_EA3
#undef M6809_ST8
#undef M6809_ST16
#undef M6809_ST_IMM8
#undef M6809_ST_IMM16
#undef M6809_LD8
#undef M6809_LD16
#undef M6809_CMP16
#undef M6809_RMW
#undef M6809_MEM3

// Instantiated in mc6809.cpp: the plain execute and the shared step of the sanitizer builds.
extern template int32_t mc6809::step_instruction<mc6809>(mc6809&);
