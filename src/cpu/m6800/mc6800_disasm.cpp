/*
 * Turns the instruction at an address into one line of text: address, raw bytes, mnemonic and
 * operand. The opcode indexes a name table and is sorted into an operand form, and that form fixes
 * both the operand text and the length returned. Both public entry points share one routine and
 * differ only in the flag that hides what the MC6800 variant does not execute. No state is kept
 * between calls, so a listing advances by adding the returned length to the address.
 */
#include "cpu/m6800/mc6800_disasm.h"

#include <cstdio>

namespace {

// Indexed by opcode and written for the HD6301; a name starting with '?' marks an opcode without
// an instruction, which disassemble tests by that first character.
const char* const kMnemonic[256] = {
    "??",   "NOP",  "??",   "??",   "LSRD", "ASLD", "TAP",  "TPA",  "INX",  "DEX",  "CLV",  "SEV",
    "CLC",  "SEC",  "CLI",  "SEI",  "SBA",  "CBA",  "ASX1", "ASX2", "??",   "??",   "TAB",  "TBA",
    "XGDX", "DAA",  "??",   "ABA",  "??",   "??",   "??",   "??",   "BRA",  "BRN",  "BHI",  "BLS",
    "BCC",  "BCS",  "BNE",  "BEQ",  "BVC",  "BVS",  "BPL",  "BMI",  "BGE",  "BLT",  "BGT",  "BLE",
    "TSX",  "INS",  "PULA", "PULB", "DES",  "TXS",  "PSHA", "PSHB", "PULX", "RTS",  "ABX",  "RTI",
    "PSHX", "MUL",  "WAI",  "SWI",  "NEGA", "??",   "??",   "COMA", "LSRA", "??",   "RORA", "ASRA",
    "ASLA", "ROLA", "DECA", "??",   "INCA", "TSTA", "??",   "CLRA", "NEGB", "??",   "??",   "COMB",
    "LSRB", "??",   "RORB", "ASRB", "ASLB", "ROLB", "DECB", "??",   "INCB", "TSTB", "??",   "CLRB",
    "NEG",  "AIM",  "OIM",  "COM",  "LSR",  "EIM",  "ROR",  "ASR",  "ASL",  "ROL",  "DEC",  "TIM",
    "INC",  "TST",  "JMP",  "CLR",  "NEG",  "AIM",  "OIM",  "COM",  "LSR",  "EIM",  "ROR",  "ASR",
    "ASL",  "ROL",  "DEC",  "TIM",  "INC",  "TST",  "JMP",  "CLR",  "SUBA", "CMPA", "SBCA", "SUBD",
    "ANDA", "BITA", "LDA",  "STA",  "EORA", "ADCA", "ORA",  "ADDA", "CMPX", "BSR",  "LDS",  "STS",
    "SUBA", "CMPA", "SBCA", "SUBD", "ANDA", "BITA", "LDA",  "STA",  "EORA", "ADCA", "ORA",  "ADDA",
    "CMPX", "JSR",  "LDS",  "STS",  "SUBA", "CMPA", "SBCA", "SUBD", "ANDA", "BITA", "LDA",  "STA",
    "EORA", "ADCA", "ORA",  "ADDA", "CMPX", "JSR",  "LDS",  "STS",  "SUBA", "CMPA", "SBCA", "SUBD",
    "ANDA", "BITA", "LDA",  "STA",  "EORA", "ADCA", "ORA",  "ADDA", "CMPX", "JSR",  "LDS",  "STS",
    "SUBB", "CMPB", "SBCB", "ADDD", "ANDB", "BITB", "LDB",  "STB",  "EORB", "ADCB", "ORB",  "ADDB",
    "LDD",  "STD",  "LDX",  "STX",  "SUBB", "CMPB", "SBCB", "ADDD", "ANDB", "BITB", "LDB",  "STB",
    "EORB", "ADCB", "ORB",  "ADDB", "LDD",  "STD",  "LDX",  "STX",  "SUBB", "CMPB", "SBCB", "ADDD",
    "ANDB", "BITB", "LDB",  "STB",  "EORB", "ADCB", "ORB",  "ADDB", "LDD",  "STD",  "LDX",  "STX",
    "SUBB", "CMPB", "SBCB", "ADDD", "ANDB", "BITB", "LDB",  "STB",  "EORB", "ADCB", "ORB",  "ADDB",
    "LDD",  "STD",  "LDX",  "STX",
};

// How the bytes after the opcode are laid out and printed. The two forms with an immediate mask
// take the mask first, then the offset or direct address.
enum Form {
  kNone,
  kRelative,
  kImmediate,
  kDirect,
  kImmDirect,
  kExtended,
  kIndexed,
  kImmIndexed,
  kStack
};

// The tests run from special cases to ranges, and their order matters: 0x8D would otherwise fall
// into the immediate column. From 0x80 up, the low two bits of the high nibble choose the mode, so
// 0xA6 and 0xE6 both give 2, indexed.
Form form_of(uint8_t op) {
  if (op == 0x12 || op == 0x13) return kStack;
  if ((op >= 0x20 && op <= 0x2F) || op == 0x8D) return kRelative;
  if (op < 0x60) return kNone;
  if (op < 0x70) {
    return (op == 0x61 || op == 0x62 || op == 0x65 || op == 0x6B) ? kImmIndexed : kIndexed;
  }
  if (op < 0x80) {
    return (op == 0x71 || op == 0x72 || op == 0x75 || op == 0x7B) ? kImmDirect : kExtended;
  }
  switch ((op >> 4) & 3) {
    case 0:
      return kImmediate;
    case 1:
      return kDirect;
    case 2:
      return kIndexed;
    default:
      return kExtended;
  }
}

// Immediates that take two bytes rather than one. The list has to agree with the opcodes that use
// ea16 in the interpreter, or the listing falls out of step with execution.
bool word_immediate(uint8_t op) {
  switch (op) {
    case 0x83:
    case 0x8C:
    case 0x8E:
    case 0x8F:
    case 0xC3:
    case 0xCC:
    case 0xCD:
    case 0xCE:
    case 0xCF:
      return true;
    default:
      return false;
  }
}

// The opcodes the MC6800 variant executes; everything else shows as "??" there.
bool on_6800(uint8_t op) {
  // 0xFC is absent on purpose: this variant does execute it, under another name given in
  // disassemble.
  static const uint8_t kNotOn6800[] = {
      0x00, 0x02, 0x03, 0x04, 0x05, 0x12, 0x13, 0x14, 0x15, 0x18, 0x1A, 0x1C, 0x1D,
      0x1E, 0x1F, 0x38, 0x3A, 0x3C, 0x3D, 0x41, 0x42, 0x45, 0x4B, 0x4E, 0x51, 0x52,
      0x55, 0x5B, 0x5E, 0x61, 0x62, 0x65, 0x6B, 0x71, 0x72, 0x75, 0x7B, 0x83, 0x93,
      0xA3, 0xB3, 0xC3, 0xCC, 0xCD, 0xD3, 0xDC, 0xDD, 0xE3, 0xEC, 0xED, 0xF3, 0xFD};
  for (uint8_t n : kNotOn6800)
    if (n == op) return false;
  return true;
}

int disassemble(bool hd6301, CpuPeek peek, uint16_t address, std::string& text) {
  char buf[64];
  // The address wraps at 16 bits, so an instruction starting at 0xFFFF takes its next byte from
  // 0x0000.
  auto byte = [&](int i) { return peek(static_cast<uint16_t>(address + i)); };
  uint8_t op = byte(0);
  if (!hd6301 && !on_6800(op)) {
    std::snprintf(buf, sizeof buf, "%04X    ??", address);
    text = buf;
    return 1;
  }
  const char* mnemonic = kMnemonic[op];
  // The MC6800 runs 0xFC as an addition to X, not as LDD.
  if (op == 0xFC && !hd6301) mnemonic = "ADDX";
  char operand[32] = "";
  int length = 1;
  switch (form_of(op)) {
    case kNone:
      break;
    case kStack:
      std::snprintf(operand, sizeof operand, "[s+1]");
      break;
    case kRelative:
      // Offsets count from the end of the two-byte instruction: at 0x1000 an offset byte of 0xFE
      // is -2, giving $1000, a branch to itself.
      std::snprintf(operand, sizeof operand, "$%04X",
                    static_cast<uint16_t>(address + 2 + static_cast<int8_t>(byte(1))));
      length = 2;
      break;
    case kImmediate:
      if (word_immediate(op)) {
        std::snprintf(operand, sizeof operand, "#%04X", (byte(1) << 8) | byte(2));
        length = 3;
      } else {
        std::snprintf(operand, sizeof operand, "#%02X", byte(1));
        length = 2;
      }
      break;
    case kDirect:
      std::snprintf(operand, sizeof operand, "$%04X", byte(1));
      length = 2;
      break;
    case kImmDirect:
      std::snprintf(operand, sizeof operand, "#%02X,%02X", byte(1), byte(2));
      length = 3;
      break;
    case kExtended:
      std::snprintf(operand, sizeof operand, "$%04X", (byte(1) << 8) | byte(2));
      length = 3;
      break;
    case kIndexed:
      std::snprintf(operand, sizeof operand, "[x+%02X]", byte(1));
      length = 2;
      break;
    case kImmIndexed:
      std::snprintf(operand, sizeof operand, "#%02X,[x+$%02X]", byte(1), byte(2));
      length = 3;
      break;
  }
  // An unnamed opcode counts as one byte, so the listing resumes at the very next address.
  if (mnemonic[0] == '?') {
    operand[0] = 0;
    length = 1;
  }
  int n = std::snprintf(buf, sizeof buf, "%04X  ", address);
  // Four byte columns are always filled, with blanks past the length, so the mnemonic starts at
  // column 18 (6 for the address, 4 times 3 for the bytes) whatever the length.
  for (int i = 0; i < 4; ++i)
    n += i < length ? std::snprintf(buf + n, sizeof buf - n, "%02X ", byte(i))
                    : std::snprintf(buf + n, sizeof buf - n, "   ");
  std::snprintf(buf + n, sizeof buf - n, "%-5s%s", mnemonic, operand);
  text = buf;
  return length;
}

}  // namespace

// Only the low 16 bits of the address are used.
int disassemble6800(CpuPeek peek, uint32_t address, std::string& text) {
  return disassemble(false, peek, static_cast<uint16_t>(address), text);
}

int disassemble6301(CpuPeek peek, uint32_t address, std::string& text) {
  return disassemble(true, peek, static_cast<uint16_t>(address), text);
}
