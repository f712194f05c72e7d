/*
 * Turns one instruction into a line of text: address, raw bytes, mnemonic and operands. The first
 * word picks a table row, whose form decides how the operand fields are printed. Reader fetches
 * that word and the extension words behind it, so its final position gives the instruction's
 * length.
 */
#include "cpu/tms99xx/tms99xx_disasm.h"

#include <cstdio>

#include "cpu/tms99xx/tms99xx_table.h"

namespace {

using tms99xx_table::Form;

class Reader {
 public:
  Reader(FunctionRef<uint8_t(uint32_t)> peek, uint32_t address) : peek_(peek), next_(address) {}

  uint16_t word() {
    const uint16_t w =
        static_cast<uint16_t>(peek_(next_ & 0xFFFF) << 8 | peek_((next_ + 1) & 0xFFFF));
    // Left unwrapped while the peeks wrap at 0x10000, so the length stays right for an instruction
    // that crosses the top of memory.
    next_ += 2;
    return w;
  }
  uint32_t next() const { return next_; }

  // A general operand field: mode bits 4-5, register bits 0-3.
  std::string operand(unsigned field) {
    const unsigned n = field & 15;
    char buf[24];
    switch ((field >> 4) & 3) {
      case 0:
        std::snprintf(buf, sizeof buf, "R%u", n);
        break;
      case 1:
        std::snprintf(buf, sizeof buf, "*R%u", n);
        break;
      case 2: {
        const uint16_t a = word();
        // Register 0 cannot be an index; in this mode it means a plain address.
        if (n)
          std::snprintf(buf, sizeof buf, "@$%04x(R%u)", a, n);
        else
          std::snprintf(buf, sizeof buf, "@$%04x", a);
        break;
      }
      default:
        std::snprintf(buf, sizeof buf, "*R%u+", n);
        break;
    }
    return buf;
  }

 private:
  FunctionRef<uint8_t(uint32_t)> peek_;
  uint32_t next_;
};

}  // namespace

int disassemble99xx(FunctionRef<uint8_t(uint32_t)> peek, uint32_t address, std::string& text) {
  Reader in(peek, address);
  const uint16_t op = in.word();
  const tms99xx_table::Row& row = tms99xx_table::row(tms99xx_table::kDecode9980A[op >> 4]);
  const char* name = row.name;
  char body[64];
  // A row without a name is printed as a data word.
  switch (name ? row.form : Form::kNone) {
    case Form::kTwo: {
      // Two statements, since each operand may fetch an extension word and the source's comes
      // first; as arguments of one call their order would be unspecified.
      const std::string s = in.operand(op);
      const std::string d = in.operand(op >> 6);
      std::snprintf(body, sizeof body, "%-4s %s,%s", name, s.c_str(), d.c_str());
      break;
    }
    case Form::kRegSource:
      std::snprintf(body, sizeof body, "%-4s %s,R%u", name, in.operand(op).c_str(),
                    (op >> 6) & 15u);
      break;
    case Form::kNumSource:
    case Form::kCount16: {
      unsigned n = (op >> 6) & 15u;
      // The four-bit field holds 1 to 15 directly and 16 as 0.
      if (row.form == Form::kCount16 && n == 0) n = 16;
      std::snprintf(body, sizeof body, "%-4s %s,%u", name, in.operand(op).c_str(), n);
      break;
    }
    case Form::kJump: {
      // The displacement counts words from the following instruction: at 0x0100 a low byte of 0xFF
      // is -1, so the target is 0x0102 - 2 = 0x0100, the jump itself.
      const auto target = static_cast<uint16_t>(address + 2 + 2 * static_cast<int8_t>(op & 0xFF));
      std::snprintf(body, sizeof body, "%-4s $%04x", name, target);
      break;
    }
    case Form::kCruBit:
      std::snprintf(body, sizeof body, "%-4s $%04x", name,
                    static_cast<uint16_t>(static_cast<int8_t>(op & 0xFF)));
      break;
    case Form::kShift:
      std::snprintf(body, sizeof body, "%-4s R%u,%u", name, op & 15u, (op >> 4) & 15u);
      break;
    case Form::kOne:
      std::snprintf(body, sizeof body, "%-4s %s", name, in.operand(op).c_str());
      break;
    case Form::kRegImm:
      std::snprintf(body, sizeof body, "%-4s R%u,$%04x", name, op & 15u, in.word());
      break;
    case Form::kImm:
      std::snprintf(body, sizeof body, "%-4s $%04x", name, in.word());
      break;
    case Form::kReg:
      std::snprintf(body, sizeof body, "%-4s R%u", name, op & 15u);
      break;
    case Form::kBare:
      std::snprintf(body, sizeof body, "%-4s", name);
      break;
    case Form::kNone:
      std::snprintf(body, sizeof body, "data $%04x", op);
      break;
  }

  const int length = static_cast<int>(in.next() - address);
  char head[32];
  std::snprintf(head, sizeof head, "%04X   ", address & 0xFFFF);
  text = head;
  // Six bytes is the longest case, an opcode with two extension words; shorter ones are padded so
  // the mnemonics line up. These bytes are peeked a second time, so peek must have no side
  // effects.
  for (int i = 0; i < 6; ++i) {
    if (i < length) {
      char b[4];
      std::snprintf(b, sizeof b, "%02x ", peek((address + i) & 0xFFFF));
      text += b;
    } else {
      text += "   ";
    }
  }
  text += body;
  return length;
}
