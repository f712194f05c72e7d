/*
 * Turns the bytes at an address into one text line: the address, the raw bytes in a fixed-width
 * field, the mnemonic and the operand. Three 256-row tables, built at compile time, give an opcode
 * its name, length and operand mode; the second and third serve the byte after the prefixes 10 and
 * 11. A line starts from the first table, switches to a prefix table when needed, corrects the
 * length from an indexed postbyte and then prints the operand by mode. The text is built in a
 * local buffer and copied to the caller's string at the end.
 */
#include "cpu/m6809/mc6809_disasm.h"

#include <array>
#include <cstring>

namespace {

// Selects how disassemble_line prints the operand; kNone, used for undefined opcodes, and
// kInherent both print nothing.
enum Mode : uint8_t {
  kNone = 0,
  kImm8 = 1,
  kRel8 = 2,
  kIndexed = 3,
  kExtended = 4,
  kInherent = 5,
  kImm16 = 6,
  kDirect = 7,
  kRel16 = 8,
  kRegList = 9,
  kRegPair = 10,
};

struct Row {
  const char* mnemonic = "???";
  uint8_t opcode = 0;
  uint8_t length = 1;  // prefix included; indexed without its offset bytes
  Mode mode = kNone;
};
using Page = std::array<Row, 256>;

// clang-format off
constexpr const char* kPage1Names[256] = {
  "NEG", "???", "???", "COM", "LSR", "???", "ROR", "ASR", "ASL", "ROL", "DEC", "???", "INC", "TST", "JMP", "CLR",
  "",    "",    "NOP", "SYNC","???", "???", "LBRA","LBSR","???", "DAA", "ORCC","???", "ANDCC","SEX","EXG", "TFR",
  "BRA", "BRN", "BHI", "BLS", "BCC", "BCS", "BNE", "BEQ", "BVC", "BVS", "BPL", "BMI", "BGE", "BLT", "BGT", "BLE",
  "LEAX","LEAY","LEAS","LEAU","PSHS","PULS","PSHU","PULU","???", "RTS", "ABX", "RTI", "CWAI","MUL", "???", "SWI",
  "NEGA","???", "???", "COMA","LSRA","???", "RORA","ASRA","ASLA","ROLA","DECA","???", "INCA","TSTA","???", "CLRA",
  "NEGB","???", "???", "COMB","LSRB","???", "RORB","ASRB","ASLB","ROLB","DECB","???", "INCB","TSTB","???", "CLRB",
  "NEG", "???", "???", "COM", "LSR", "???", "ROR", "ASR", "ASL", "ROL", "DEC", "???", "INC", "TST", "JMP", "CLR",
  "NEG", "???", "???", "COM", "LSR", "???", "ROR", "ASR", "ASL", "ROL", "DEC", "???", "INC", "TST", "JMP", "CLR",
  "SUBA","CMPA","SBCA","SUBD","ANDA","BITA","LDA", "???", "EORA","ADCA","ORA", "ADDA","CMPX","BSR", "LDX", "???",
  "SUBA","CMPA","SBCA","SUBD","ANDA","BITA","LDA", "STA", "EORA","ADCA","ORA", "ADDA","CMPX","JSR", "LDX", "STX",
  "SUBA","CMPA","SBCA","SUBD","ANDA","BITA","LDA", "STA", "EORA","ADCA","ORA", "ADDA","CMPX","JSR", "LDX", "STX",
  "SUBA","CMPA","SBCA","SUBD","ANDA","BITA","LDA", "STA", "EORA","ADCA","ORA", "ADDA","CMPX","JSR", "LDX", "STX",
  "SUBB","CMPB","SBCB","ADDD","ANDB","BITB","LDB", "???", "EORB","ADCB","ORB", "ADDB","LDD", "???", "LDU", "???",
  "SUBB","CMPB","SBCB","ADDD","ANDB","BITB","LDB", "STB", "EORB","ADCB","ORB", "ADDB","LDD", "STD", "LDU", "STU",
  "SUBB","CMPB","SBCB","ADDD","ANDB","BITB","LDB", "STB", "EORB","ADCB","ORB", "ADDB","LDD", "STD", "LDU", "STU",
  "SUBB","CMPB","SBCB","ADDD","ANDB","BITB","LDB", "STB", "EORB","ADCB","ORB", "ADDB","LDD", "STD", "LDU", "STU",
};
// clang-format on

constexpr Page make_page1() {
  Page p{};
  for (int op = 0; op < 256; ++op) {
    Row& r = p[op];
    r.mnemonic = kPage1Names[op];
    r.opcode = static_cast<uint8_t>(op);
    const bool defined = r.mnemonic[0] != '?';
    // The two prefix bytes keep length 1 and no mode, since disassemble_line replaces their row
    // with one from the other two pages.
    if (!defined || op == 0x10 || op == 0x11) continue;
    const int hi = op >> 4;
    auto set = [&](uint8_t len, Mode m) {
      r.length = len;
      r.mode = m;
    };
    if (hi == 0x0 || hi == 0x9 || hi == 0xD) {
      set(2, kDirect);
    } else if (hi == 0x6 || hi == 0xA || hi == 0xE || (op >= 0x30 && op <= 0x33)) {
      set(2, kIndexed);
    } else if (hi == 0x7 || hi == 0xB || hi == 0xF) {
      set(3, kExtended);
    } else if (hi == 0x4 || hi == 0x5) {
      set(1, kInherent);
    } else if (hi == 0x8 || hi == 0xC) {
      // These six take a 16-bit immediate and so are 3 bytes long; 8D is BSR, a relative branch
      // sitting among the immediate opcodes.
      if (op == 0x83 || op == 0x8C || op == 0x8E || op == 0xC3 || op == 0xCC || op == 0xCE)
        set(3, kImm16);
      else if (op == 0x8D)
        set(2, kRel8);
      else
        set(2, kImm8);
    } else if (hi == 0x2) {
      set(2, kRel8);
    } else if (op == 0x16 || op == 0x17) {
      set(3, kRel16);
    } else if (op == 0x1A || op == 0x1C) {
      set(2, kImm8);
    } else if (op == 0x1E || op == 0x1F) {
      set(2, kRegPair);
    } else if (op >= 0x34 && op <= 0x37) {
      set(2, kRegList);
    } else if (op == 0x3C) {
      set(2, kInherent);
    } else {
      set(1, kInherent);
    }
  }
  return p;
}

// A prefixed row; undefined second bytes show as ??? over the two bytes.
constexpr Page blank_prefixed_page() {
  Page p{};
  for (int op = 0; op < 256; ++op) p[op] = Row{"???", static_cast<uint8_t>(op), 2, kNone};
  return p;
}

// A 16-bit instruction in its four columns at base (imm), +0x10, +0x20, +0x30.
constexpr void set_four(Page& p, int base, const char* name, bool has_imm = true) {
  if (has_imm) p[base] = Row{name, static_cast<uint8_t>(base), 4, kImm16};
  p[base + 0x10] = Row{name, static_cast<uint8_t>(base + 0x10), 3, kDirect};
  p[base + 0x20] = Row{name, static_cast<uint8_t>(base + 0x20), 3, kIndexed};
  p[base + 0x30] = Row{name, static_cast<uint8_t>(base + 0x30), 4, kExtended};
}

constexpr Page make_page2() {
  Page p = blank_prefixed_page();
  constexpr const char* kBranches[15] = {"LBRN", "LBHI", "LBLS", "LBHS", "LBCS",
                                         "LBNE", "LBEQ", "LBVC", "LBVS", "LBPL",
                                         "LBMI", "LBGE", "LBLT", "LBGT", "LBLE"};
  // Index 0 lands on 0x21, so 0x20 stays an undefined row.
  for (int i = 0; i < 15; ++i)
    p[0x21 + i] = Row{kBranches[i], static_cast<uint8_t>(0x21 + i), 4, kRel16};
  p[0x3F] = Row{"SWI2", 0x3F, 2, kInherent};
  set_four(p, 0x83, "CMPD");
  set_four(p, 0x8C, "CMPY");
  set_four(p, 0x8E, "LDY");
  set_four(p, 0x8F, "STY", false);
  set_four(p, 0xCE, "LDS");
  set_four(p, 0xCF, "STS", false);
  return p;
}

constexpr Page make_page3() {
  Page p = blank_prefixed_page();
  p[0x3F] = Row{"SWI3", 0x3F, 2, kInherent};
  set_four(p, 0x83, "CMPU");
  set_four(p, 0x8C, "CMPS");
  return p;
}

constexpr Page kPage1 = make_page1();
constexpr Page kPage2 = make_page2();
constexpr Page kPage3 = make_page3();

// Indexed by the bit number in a push or pull list. Bit 6 is the other stack pointer; the list
// byte alone cannot tell which one, so it prints as S/U.
constexpr const char* kListNames[8] = {"CCR", "A", "B", "DPR", "X", "Y", "S/U", "PC"};
constexpr const char* kPairNames[16] = {"D", "X", "Y",   "U",   "S", "PC", "?", "?",
                                        "A", "B", "CCR", "DPR", "?", "?",  "?", "?"};
constexpr char kIndexNames[4] = {'X', 'Y', 'U', 'S'};

// Appends into a fixed buffer; a line never reaches its end.
class Line {
 public:
  explicit Line(char* text) : p_(text) {}
  void ch(char c) { *p_++ = c; }
  void str(const char* s) {
    while (*s) *p_++ = *s++;
  }
  void hex2(uint32_t v) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    ch(kDigits[(v >> 4) & 15]);
    ch(kDigits[v & 15]);
  }
  void hex4(uint32_t v) {
    hex2(v >> 8);
    hex2(v);
  }
  void padded(const char* s, int width) {
    int n = 0;
    for (; s[n]; ++n) ch(s[n]);
    for (; n < width; ++n) ch(' ');
  }
  void end() { *p_ = 0; }

 private:
  char* p_;
};

// Room for the longest line and its terminating zero.
constexpr int kTextSize = 64;

int disassemble_line(CpuPeek peek, uint16_t address, char* text) {
  // address is captured by reference: once the prefix branch below moves it on, offsets count from
  // the second opcode byte. The cast makes reads wrap from FFFF to 0000.
  auto at = [&](int offset) -> uint32_t { return peek(static_cast<uint16_t>(address + offset)); };
  Line line(text);
  const uint8_t op = peek(address);
  const Row* row = &kPage1[op];
  line.hex4(address);
  line.str("     ");
  line.hex2(op);

  bool prefixed = false;
  if (row->opcode == 0x10 || row->opcode == 0x11) {
    const uint8_t second = peek(static_cast<uint16_t>(address + 1));
    row = row->opcode == 0x10 ? &kPage2[second] : &kPage3[second];
    address = static_cast<uint16_t>(address + 1);
    line.hex2(second);
    prefixed = true;
  }

  int length = row->length;
  const uint32_t post = at(1);
  // With bit 7 clear the offset sits inside the postbyte and no bytes follow. Otherwise forms 8
  // and 12 carry one more byte and 9, 13 and 15 two: A6 89 12 34 starts at length 2 and ends at 4.
  if (row->mode == kIndexed && (post & 0x80)) {
    const uint32_t form = post & 0x0F;
    if (form == 8 || form == 12) length += 1;
    if (form == 9 || form == 13 || form == 15) length += 2;
  }

  // The byte field is 10 characters wide in both cases, so mnemonics line up. 8E 12 34 prints one
  // opcode byte, two operand bytes and two blank pairs; 10 8E 12 34 prints two opcode bytes, two
  // operand bytes and one blank pair.
  const int columns = prefixed ? 3 : 4;
  // The length counts the prefix, but i counts from the second opcode byte, hence one less.
  const int shown = prefixed ? length - 1 : length;
  for (int i = 1; i <= columns; ++i) {
    if (i < shown)
      line.hex2(at(i));
    else
      line.str("  ");
  }
  line.padded(row->mnemonic, 6);

  switch (row->mode) {
    case kNone:
    case kInherent:
      break;
    case kImm8:
      line.ch('#');
      line.hex2(post);
      break;
    case kRel8:
      line.ch('$');
      // The offset counts from the next instruction, two bytes on. A negative one wraps in 32 bits
      // and the mask brings it back: 20 FE at 1000 gives 1000 + 2 - 2 = 1000.
      line.hex4((address + 2 + static_cast<uint32_t>(static_cast<int8_t>(post))) & 0xFFFF);
      break;
    case kExtended:
      line.ch('$');
      line.hex4(at(1) << 8 | at(2));
      break;
    case kImm16:
      line.str("#$");
      line.hex4(at(1) << 8 | at(2));
      break;
    case kDirect:
      line.str("P+$");
      line.hex2(post);
      break;
    case kRel16:
      line.ch('$');
      // One constant fits both kinds: LBRA and LBSR are 3 bytes long, and for a prefixed branch
      // address already stands one past the start, so 10 26 at 1000 counts from 1001 + 3 = 1004.
      line.hex4((address + 3 + (at(1) << 8 | at(2))) & 0xFFFF);
      break;
    case kRegList: {
      bool first = true;
      for (int bit = 0; bit < 8; ++bit) {
        if (!(post & (1u << bit))) continue;
        if (!first) line.ch(',');
        line.str(kListNames[bit]);
        first = false;
      }
      break;
    }
    case kRegPair:
      line.str(kPairNames[post >> 4]);
      line.ch(',');
      line.str(kPairNames[post & 0x0F]);
      break;
    case kIndexed: {
      const char reg = kIndexNames[(post >> 5) & 3];
      if (!(post & 0x80)) {
        // The five offset bits print as raw digits, so an offset of -1 shows as 1F.
        line.hex2(post & 0x1F);
        line.ch(',');
        line.ch(reg);
        break;
      }
      const bool indirect = post & 0x10;
      if (indirect) line.ch('[');
      switch (post & 0x0F) {
        case 0:
          line.ch(',');
          line.ch(reg);
          line.ch('+');
          break;
        case 1:
          line.ch(',');
          line.ch(reg);
          line.str("++");
          break;
        case 2:
          line.str(",-");
          line.ch(reg);
          break;
        case 3:
          line.str(",--");
          line.ch(reg);
          break;
        case 4:
          line.ch(',');
          line.ch(reg);
          break;
        case 5:
          line.str("B,");
          line.ch(reg);
          break;
        case 6:
          line.str("A,");
          line.ch(reg);
          break;
        case 11:
          line.str("D,");
          line.ch(reg);
          break;
        case 8:
          line.hex2(at(2));
          line.ch(',');
          line.ch(reg);
          break;
        case 9:
          line.hex2(at(2));
          line.hex2(at(3));
          line.ch(',');
          line.ch(reg);
          break;
        case 12:
          line.hex2(at(2));
          line.str(",PCR");
          break;
        case 13:
          line.hex2(at(2));
          line.hex2(at(3));
          line.str(",PCR");
          break;
        case 15:
          line.hex2(at(2));
          line.hex2(at(3));
          line.ch(',');
          break;
        default:
          break;
      }
      if (indirect) line.ch(']');
      break;
    }
  }
  line.end();
  return length;
}

}  // namespace

int disassemble6809(CpuPeek peek, uint32_t address, std::string& text) {
  // The longest line is 4 characters of address, 5 blanks, 10 for the bytes, 6 for the mnemonic
  // and 22 for a full register list: 47 and the terminating zero. A longer name or operand has to
  // be counted against the buffer, since Line does not check.
  char buf[kTextSize];
  const int n = disassemble_line(peek, static_cast<uint16_t>(address), buf);
  text.assign(buf);
  return n;
}
