// The TMS99xx instruction rows: one description that the dispatch of both models and the
// disassembler decode from, so that the two cannot drift.
#pragma once

#include <array>
#include <cstdint>

namespace tms99xx_table {

enum class Op : uint8_t {
  kIllegal,
  kIllegalOne,  // 0x0780-0x07FF: the operand address is formed before the opcode is refused
  kSzc,
  kSzcb,
  kS,
  kSb,
  kC,
  kCb,
  kA,
  kAb,
  kMov,
  kMovb,
  kSoc,
  kSocb,
  kCoc,
  kCzc,
  kXor,
  kXop,
  kLdcr,
  kStcr,
  kMpy,
  kDiv,
  kJmp,
  kJlt,
  kJle,
  kJeq,
  kJhe,
  kJgt,
  kJne,
  kJnc,
  kJoc,
  kJno,
  kJl,
  kJh,
  kJop,
  kSbo,
  kSbz,
  kTb,
  kSra,
  kSrl,
  kSla,
  kSrc,
  kBlwp,
  kB,
  kX,
  kClr,
  kNeg,
  kInv,
  kInc,
  kInct,
  kDec,
  kDect,
  kBl,
  kSwpb,
  kSeto,
  kAbs,
  kLi,
  kAi,
  kAndi,
  kOri,
  kCi,
  kStwp,
  kStst,
  kLwpi,
  kLimi,
  kIdle,
  kRset,
  kRtwp,
  kCkon,
  kCkof,
  kLrex,
  kLst,
  kLwp,
  kDivs,
  kMpys,
  kCount
};

// How the disassembler lays out the operand fields.
enum class Form : uint8_t {
  kNone,       // no text of its own (the illegal rows)
  kTwo,        // source bits 0-5, destination bits 6-11
  kRegSource,  // source operand, register bits 6-9
  kNumSource,  // source operand, number bits 6-9
  kCount16,    // as kNumSource with a count of 0 shown as 16
  kJump,       // displacement shown as the target
  kCruBit,     // displacement shown sign-extended
  kShift,      // register bits 0-3, count bits 4-7
  kOne,        // one general operand
  kRegImm,     // register bits 0-3, immediate word
  kImm,        // immediate word
  kReg,        // register bits 0-3
  kBare,
};

constexpr uint8_t kOn9980A = 1, kOn9995 = 2, kBoth = kOn9980A | kOn9995;

struct Row {
  Op op;
  const char* name;  // as the disassembler shows it; null for the illegal rows
  uint16_t match;
  uint16_t mask;
  uint16_t strict;  // further bits the TMS9995 requires to be 0
  Form form;
  uint8_t models;
};

// In Op order.
inline constexpr Row kRows[] = {
    {Op::kIllegal, nullptr, 0x0000, 0x0000, 0, Form::kNone, 0},
    {Op::kIllegalOne, nullptr, 0x0780, 0xFF80, 0, Form::kNone, kBoth},
    {Op::kSzc, "szc", 0x4000, 0xF000, 0, Form::kTwo, kBoth},
    {Op::kSzcb, "szcb", 0x5000, 0xF000, 0, Form::kTwo, kBoth},
    {Op::kS, "s", 0x6000, 0xF000, 0, Form::kTwo, kBoth},
    {Op::kSb, "sb", 0x7000, 0xF000, 0, Form::kTwo, kBoth},
    {Op::kC, "c", 0x8000, 0xF000, 0, Form::kTwo, kBoth},
    {Op::kCb, "cb", 0x9000, 0xF000, 0, Form::kTwo, kBoth},
    {Op::kA, "a", 0xA000, 0xF000, 0, Form::kTwo, kBoth},
    {Op::kAb, "ab", 0xB000, 0xF000, 0, Form::kTwo, kBoth},
    {Op::kMov, "mov", 0xC000, 0xF000, 0, Form::kTwo, kBoth},
    {Op::kMovb, "movb", 0xD000, 0xF000, 0, Form::kTwo, kBoth},
    {Op::kSoc, "soc", 0xE000, 0xF000, 0, Form::kTwo, kBoth},
    {Op::kSocb, "socb", 0xF000, 0xF000, 0, Form::kTwo, kBoth},
    {Op::kCoc, "coc", 0x2000, 0xFC00, 0, Form::kRegSource, kBoth},
    {Op::kCzc, "czc", 0x2400, 0xFC00, 0, Form::kRegSource, kBoth},
    {Op::kXor, "xor", 0x2800, 0xFC00, 0, Form::kRegSource, kBoth},
    {Op::kXop, "xop", 0x2C00, 0xFC00, 0, Form::kNumSource, kBoth},
    {Op::kLdcr, "ldcr", 0x3000, 0xFC00, 0, Form::kCount16, kBoth},
    {Op::kStcr, "stcr", 0x3400, 0xFC00, 0, Form::kCount16, kBoth},
    {Op::kMpy, "mpy", 0x3800, 0xFC00, 0, Form::kRegSource, kBoth},
    {Op::kDiv, "div", 0x3C00, 0xFC00, 0, Form::kRegSource, kBoth},
    {Op::kJmp, "jmp", 0x1000, 0xFF00, 0, Form::kJump, kBoth},
    {Op::kJlt, "jlt", 0x1100, 0xFF00, 0, Form::kJump, kBoth},
    {Op::kJle, "jle", 0x1200, 0xFF00, 0, Form::kJump, kBoth},
    {Op::kJeq, "jeq", 0x1300, 0xFF00, 0, Form::kJump, kBoth},
    {Op::kJhe, "jhe", 0x1400, 0xFF00, 0, Form::kJump, kBoth},
    {Op::kJgt, "jgt", 0x1500, 0xFF00, 0, Form::kJump, kBoth},
    {Op::kJne, "jne", 0x1600, 0xFF00, 0, Form::kJump, kBoth},
    {Op::kJnc, "jnc", 0x1700, 0xFF00, 0, Form::kJump, kBoth},
    {Op::kJoc, "joc", 0x1800, 0xFF00, 0, Form::kJump, kBoth},
    {Op::kJno, "jno", 0x1900, 0xFF00, 0, Form::kJump, kBoth},
    {Op::kJl, "jl", 0x1A00, 0xFF00, 0, Form::kJump, kBoth},
    {Op::kJh, "jh", 0x1B00, 0xFF00, 0, Form::kJump, kBoth},
    {Op::kJop, "jop", 0x1C00, 0xFF00, 0, Form::kJump, kBoth},
    {Op::kSbo, "sbo", 0x1D00, 0xFF00, 0, Form::kCruBit, kBoth},
    {Op::kSbz, "sbz", 0x1E00, 0xFF00, 0, Form::kCruBit, kBoth},
    {Op::kTb, "tb", 0x1F00, 0xFF00, 0, Form::kCruBit, kBoth},
    {Op::kSra, "sra", 0x0800, 0xFF00, 0, Form::kShift, kBoth},
    {Op::kSrl, "srl", 0x0900, 0xFF00, 0, Form::kShift, kBoth},
    {Op::kSla, "sla", 0x0A00, 0xFF00, 0, Form::kShift, kBoth},
    {Op::kSrc, "src", 0x0B00, 0xFF00, 0, Form::kShift, kBoth},
    {Op::kBlwp, "blwp", 0x0400, 0xFFC0, 0, Form::kOne, kBoth},
    {Op::kB, "b", 0x0440, 0xFFC0, 0, Form::kOne, kBoth},
    {Op::kX, "x", 0x0480, 0xFFC0, 0, Form::kOne, kBoth},
    {Op::kClr, "clr", 0x04C0, 0xFFC0, 0, Form::kOne, kBoth},
    {Op::kNeg, "neg", 0x0500, 0xFFC0, 0, Form::kOne, kBoth},
    {Op::kInv, "inv", 0x0540, 0xFFC0, 0, Form::kOne, kBoth},
    {Op::kInc, "inc", 0x0580, 0xFFC0, 0, Form::kOne, kBoth},
    {Op::kInct, "inct", 0x05C0, 0xFFC0, 0, Form::kOne, kBoth},
    {Op::kDec, "dec", 0x0600, 0xFFC0, 0, Form::kOne, kBoth},
    {Op::kDect, "dect", 0x0640, 0xFFC0, 0, Form::kOne, kBoth},
    {Op::kBl, "bl", 0x0680, 0xFFC0, 0, Form::kOne, kBoth},
    {Op::kSwpb, "swpb", 0x06C0, 0xFFC0, 0, Form::kOne, kBoth},
    {Op::kSeto, "seto", 0x0700, 0xFFC0, 0, Form::kOne, kBoth},
    {Op::kAbs, "abs", 0x0740, 0xFFC0, 0, Form::kOne, kBoth},
    {Op::kLi, "li", 0x0200, 0xFFE0, 0x0010, Form::kRegImm, kBoth},
    {Op::kAi, "ai", 0x0220, 0xFFE0, 0x0010, Form::kRegImm, kBoth},
    {Op::kAndi, "andi", 0x0240, 0xFFE0, 0x0010, Form::kRegImm, kBoth},
    {Op::kOri, "ori", 0x0260, 0xFFE0, 0x0010, Form::kRegImm, kBoth},
    {Op::kCi, "ci", 0x0280, 0xFFE0, 0x0010, Form::kRegImm, kBoth},
    {Op::kStwp, "stwp", 0x02A0, 0xFFE0, 0x0010, Form::kReg, kBoth},
    {Op::kStst, "stst", 0x02C0, 0xFFE0, 0x0010, Form::kReg, kBoth},
    {Op::kLwpi, "lwpi", 0x02E0, 0xFFE0, 0x001F, Form::kImm, kBoth},
    {Op::kLimi, "limi", 0x0300, 0xFFE0, 0x001F, Form::kImm, kBoth},
    {Op::kIdle, "idle", 0x0340, 0xFFE0, 0x001F, Form::kBare, kBoth},
    {Op::kRset, "rset", 0x0360, 0xFFE0, 0x001F, Form::kBare, kBoth},
    {Op::kRtwp, "rtwp", 0x0380, 0xFFE0, 0x001F, Form::kBare, kBoth},
    {Op::kCkon, "ckon", 0x03A0, 0xFFE0, 0x001F, Form::kBare, kBoth},
    {Op::kCkof, "ckof", 0x03C0, 0xFFE0, 0x001F, Form::kBare, kBoth},
    {Op::kLrex, "lrex", 0x03E0, 0xFFE0, 0x001F, Form::kBare, kBoth},
    {Op::kLst, "lst", 0x0080, 0xFFF0, 0, Form::kReg, kOn9995},
    {Op::kLwp, "lwp", 0x0090, 0xFFF0, 0, Form::kReg, kOn9995},
    {Op::kDivs, "divs", 0x0180, 0xFFC0, 0, Form::kOne, kOn9995},
    {Op::kMpys, "mpys", 0x01C0, 0xFFC0, 0, Form::kOne, kOn9995},
};

static_assert(std::size(kRows) == static_cast<std::size_t>(Op::kCount));
static_assert([] {
  for (std::size_t i = 0; i < std::size(kRows); ++i)
    if (static_cast<std::size_t>(kRows[i].op) != i) return false;
  return true;
}());

inline constexpr const Row& row(Op op) {
  return kRows[static_cast<std::size_t>(op)];
}

// Every row distinguishes its instructions within the top twelve bits, so one entry per
// sixteen opcodes is enough; the TMS9995's demand that the low four bits of LWPI..LREX be 0 is
// left to those handlers.
using Decode = std::array<Op, 4096>;

constexpr Decode build_decode(uint8_t model) {
  Decode t{};
  for (std::size_t i = 0; i < t.size(); ++i) {
    const auto opcode = static_cast<uint16_t>(i << 4);
    for (const Row& r : kRows) {
      if (!(r.models & model)) continue;
      const uint16_t mask = r.mask | (model == kOn9995 ? r.strict : 0);
      if ((opcode & mask) == r.match) {
        t[i] = r.op;
        break;
      }
    }
  }
  return t;
}

inline constexpr Decode kDecode9980A = build_decode(kOn9980A);
inline constexpr Decode kDecode9995 = build_decode(kOn9995);

}  // namespace tms99xx_table
