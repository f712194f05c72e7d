/*
 * Disassembly runs in two stages: a text template for each opcode, then operand values filled into
 * it. Five tables of 256 templates are built on first use by splitting each opcode into its bit
 * fields. The first byte, and the second after DD or FD, select the table; the expansion then
 * walks the template and takes operand bytes in the order its letters appear. A normal line is the
 * address, a hex column and the mnemonic, while the db texts leave early without the first two.
 */
#include "cpu/z80/z80cpu_disasm.h"

#include <array>
#include <cstdio>

#include "cpu/z80/z80cpu_alu.h"

namespace {

// Templates: lower-case mnemonics where B, W, R, X, Y and I stand for a byte, a word, a
// relative target, (index+d), the DD CB displacement operand and the index name; the blank
// aligns the operands; "!", "@" and "#" turn the line into a db text.
using Table = std::array<std::string, 256>;

// In these name tables the position is the value of an opcode bit field, so the order must stay.
// Register code 6 is the memory operand.
const char* const kR[8] = {"b", "c", "d", "e", "h", "l", "(hl)", "a"};
const char* const kRp[4] = {"bc", "de", "hl", "sp"};
const char* const kRp2[4] = {"bc", "de", "hl", "af"};
const char* const kCc[8] = {"nz", "z", "nc", "c", "po", "pe", "p", "m"};
const char* const kAlu[8] = {"add a,", "adc a,", "sub ", "sbc a,", "and ", "xor ", "or ", "cp "};
const char* const kRot[8] = {"rlc", "rrc", "rl", "rr", "sla", "sra", "sll", "srl"};

// Register names under a prefix: H and L become the index halves, (HL) the indexed operand,
// except beside (index+d), where H and L stay themselves.
struct Names {
  bool index;
  std::string r(int code, bool beside_memory = false) const {
    if (!index || beside_memory) return kR[code];
    if (code == 4) return "Ih";
    if (code == 5) return "Il";
    if (code == 6) return "X";
    return kR[code];
  }
  std::string hl() const { return index ? "I" : "hl"; }
  std::string rp(int p) const { return p == 2 ? hl() : kRp[p]; }
  std::string rp2(int p) const { return p == 2 ? hl() : kRp2[p]; }
};

// The fields give 0x7E as x=1, y=7, z=6, so it becomes "ld a,(hl)", or "ld a,X" under an index
// prefix.
std::string main_template(int op, bool index) {
  if (index && !z80_detail::z80_index_form(op)) return "@";
  const Names n{index};
  const int x = op >> 6, y = (op >> 3) & 7, z = op & 7, p = y >> 1, q = y & 1;
  if (x == 1) {
    if (op == 0x76) return "halt";
    // The listing shows DD 64, 65, 6C, 6D with a plain h or l source.
    const bool plain_source = y == 6 || (index && (y == 4 || y == 5) && (z == 4 || z == 5));
    // A memory operand on one side keeps H and L plain on the other: DD 66 gives "ld h,X" and DD
    // 74 gives "ld X,h".
    return "ld " + n.r(y, z == 6) + "," + n.r(z, plain_source);
  }
  if (x == 2) return kAlu[y] + n.r(z);
  if (x == 0) {
    switch (z) {
      case 0: {
        const char* const t[4] = {"nop", "ex af,af'", "djnz R", "jr R"};
        // Relative jumps reach only the first four conditions: 0x38 has y=7, so it takes entry 3,
        // "jr c,R".
        return y < 4 ? t[y] : std::string("jr ") + kCc[y - 4] + ",R";
      }
      case 1:
        return q == 0 ? "ld " + n.rp(p) + ",W" : "add " + n.hl() + "," + n.rp(p);
      case 2: {
        const std::string t[8] = {"ld (bc),a", "ld a,(bc)",        "ld (de),a",
                                  "ld a,(de)", "ld (W)," + n.hl(), "ld " + n.hl() + ",(W)",
                                  "ld (W),a",  "ld a,(W)"};
        return t[y];
      }
      case 3:
        return (q == 0 ? "inc " : "dec ") + n.rp(p);
      case 4:
        return "inc " + n.r(y);
      case 5:
        return "dec " + n.r(y);
      case 6:
        return "ld " + n.r(y) + ",B";
      default: {
        const char* const t[8] = {"rlca", "rrca", "rla", "rra", "daa", "cpl", "scf", "ccf"};
        return t[y];
      }
    }
  }
  switch (z) {
    case 0:
      return std::string("ret ") + kCc[y];
    case 1:
      if (q == 0) return "pop " + n.rp2(p);
      if (p == 0) return "ret";
      if (p == 1) return "exx";
      if (p == 2) return "jp (" + n.hl() + ")";
      return "ld sp," + n.hl();
    case 2:
      return std::string("jp ") + kCc[y] + ",W";
    case 3: {
      const std::string t[8] = {"jp W",
                                index ? "fd cb" : "cb",
                                "out (B),a",
                                "in a,(B)",
                                "ex (sp)," + n.hl(),
                                "ex de,hl",
                                "di",
                                "ei"};
      return t[y];
    }
    case 4:
      return std::string("call ") + kCc[y] + ",W";
    case 5: {
      if (q == 0) return "push " + n.rp2(p);
      const char* const t[4] = {"call W", "dd", "ed", "fd"};
      return t[p];
    }
    case 6:
      return kAlu[y] + std::string("B");
    default: {
      char b[16];
      // The masked bits are the target address itself: 0xEF gives 0x28, shown as "rst 28h".
      std::snprintf(b, sizeof b, "rst %02xh", op & 0x38);
      return b;
    }
  }
}

std::string cb_template(int op) {
  const int x = op >> 6, y = (op >> 3) & 7, z = op & 7;
  if (x == 0) return std::string(kRot[y]) + " " + kR[z];
  const char* const t[4] = {"", "bit ", "res ", "set "};
  return t[x] + std::to_string(y) + "," + kR[z];
}

std::string ed_template(int op) {
  const int x = op >> 6, y = (op >> 3) & 7, z = op & 7, p = y >> 1, q = y & 1;
  // Block instructions: ED B0 has y=6 and z=0, so row 2, column 0 gives "ldir".
  if (x == 2 && y >= 4 && z <= 3) {
    const char* const t[4][4] = {{"ldi", "cpi", "ini", "outi"},
                                 {"ldd", "cpd", "ind", "outd"},
                                 {"ldir", "cpir", "inir", "otir"},
                                 {"lddr", "cpdr", "indr", "otdr"}};
    return t[y - 4][z];
  }
  // This also covers ED FE, which the interpreter hands to the board's patch call but the listing
  // shows as data.
  if (x != 1) return "!";
  switch (z) {
    case 0:
      // Code 6 has no register here: the input only sets flags, and the matching output sends
      // zero.
      return std::string("in ") + (y == 6 ? "0" : kR[y]) + ",(c)";
    case 1:
      return std::string("out (c),") + (y == 6 ? "0" : kR[y]);
    case 2:
      return std::string(q == 0 ? "sbc" : "adc") + " hl," + kRp[p];
    case 3:
      return q == 0 ? std::string("ld (W),") + kRp[p] : std::string("ld ") + kRp[p] + ",(W)";
    case 4:
      // For z from 4 to 6 only the encodings named here get a mnemonic. Others, such as ED 4C,
      // list as db although the interpreter executes them as well.
      return op == 0x44 ? "neg" : "!";
    case 5:
      return op == 0x45 ? "retn" : op == 0x4D ? "reti" : "!";
    case 6:
      return op == 0x46 ? "im 0" : op == 0x56 ? "im 1" : op == 0x5E ? "im 2" : "!";
    default: {
      const char* const t[8] = {"ld i,a", "ld r,a", "ld a,i", "ld a,r", "rrd", "rld", "!", "!"};
      return t[y];
    }
  }
}

std::string index_cb_template(int op) {
  const int x = op >> 6, y = (op >> 3) & 7, z = op & 7;
  if (z != 6) return "#";
  if (x == 0) return std::string(kRot[y]) + " Y";
  const char* const t[4] = {"", "bit ", "res ", "set "};
  return t[x] + std::to_string(y) + ",Y";
}

struct Templates {
  Table main, cb, ed, index, index_cb;
  Templates() {
    for (int op = 0; op < 256; ++op) {
      main[op] = main_template(op, false);
      cb[op] = cb_template(op);
      ed[op] = ed_template(op);
      index[op] = main_template(op, true);
      index_cb[op] = index_cb_template(op);
    }
  }
};

const Templates& templates() {
  // Built once, on the first call, and never changed, so pointers to its strings stay valid.
  static const Templates t;
  return t;
}

// The format must take exactly one unsigned value. The longest result, the ED db text, is 14
// characters and fits the buffer with its terminator.
void append(std::string& s, const char* fmt, unsigned v) {
  char b[16];
  std::snprintf(b, sizeof b, fmt, v);
  s += b;
}

void append_indexed(std::string& s, const char* name, uint8_t d) {
  s += '(';
  s += name;
  s += (d & 0x80) ? '-' : '+';
  // The magnitude is computed as unsigned, so 0xFE prints as -$02 and 0x80 as -$80.
  append(s, "$%02x", (d & 0x80) ? 256u - d : d);
  s += ')';
}

// bytes: the instruction, at least four readable bytes.
int disassemble_bytes(const uint8_t* bytes, std::string& text, uint16_t address) {
  const Templates& t = templates();
  const std::string* tmpl;
  // Stays null without DD or FD, so the main, CB and ED templates must not contain X, Y or I.
  const char* index_name = nullptr;
  // Starts as the count of opcode bytes and doubles as the read position: each operand letter
  // except Y advances it. DD 36 d n starts at 2, reads d, then n, and ends at 4.
  int length;
  switch (bytes[0]) {
    case 0xCB:
      tmpl = &t.cb[bytes[1]];
      length = 2;
      break;
    case 0xED:
      tmpl = &t.ed[bytes[1]];
      length = 2;
      break;
    case 0xDD:
    case 0xFD:
      index_name = bytes[0] == 0xDD ? "ix" : "iy";
      if (bytes[1] == 0xCB) {
        // The opcode comes last here, after the displacement, so all four bytes are counted at
        // once and Y reads its fixed position.
        tmpl = &t.index_cb[bytes[3]];
        length = 4;
      } else {
        tmpl = &t.index[bytes[1]];
        length = 2;
      }
      break;
    default:
      tmpl = &t.main[bytes[0]];
      length = 1;
  }

  std::string mnemonic;
  for (char ch : *tmpl) {
    switch (ch) {
      case ' ':
        // Pads short mnemonics so that operands start at column 7, as in the db texts; "ld" gets
        // five blanks.
        mnemonic.append(mnemonic.size() < 6 ? 7 - mnemonic.size() : 1, ' ');
        break;
      case 'B':
        append(mnemonic, "$%02x", bytes[length++]);
        break;
      case 'W':
        append(mnemonic, "$%04x", bytes[length] | (bytes[length + 1] << 8));
        length += 2;
        break;
      // The offset counts from the end of the two-byte jump and wraps at 16 bits: 18 FE at 0x1000
      // shows $1000.
      case 'R':
        append(mnemonic, "$%04x",
               static_cast<uint16_t>(address + static_cast<int8_t>(bytes[length++]) + 2));
        break;
      case 'X':
        append_indexed(mnemonic, index_name, bytes[length++]);
        break;
      case 'Y':
        append_indexed(mnemonic, index_name, bytes[2]);
        break;
      case 'I':
        mnemonic += index_name;
        break;
      case '!':
        text.clear();
        append(text, "db     $ed,$%02x", bytes[1]);
        return 2;
      // Consumes only the prefix, so the next line starts at the following byte, just as the
      // interpreter drops the prefix and runs that byte as its own step.
      case '@':
        text.clear();
        append(text, "db     $%02x", bytes[0]);
        return 1;
      case '#': {
        char b[32];
        std::snprintf(b, sizeof b, "db     $%02x,$cb,$%02x", bytes[0], bytes[2]);
        text = b;
        return 2;
      }
      default:
        mnemonic += ch;
    }
  }

  text.clear();
  append(text, "%04x: ", address);
  // Six cells of three characters keep mnemonics aligned; an instruction fills at most four.
  for (int i = 0; i < 6; ++i) {
    if (i < length)
      append(text, "%02x ", bytes[i]);
    else
      text += "   ";
  }
  text += mnemonic;
  return length;
}

}  // namespace

int disassembleZ80(CpuPeek peek, uint32_t address, std::string& text) {
  const auto at = static_cast<uint16_t>(address);
  uint8_t bytes[4];
  // All four bytes are read even for a one-byte instruction, which is why the peek must have no
  // side effects.
  for (int i = 0; i < 4; ++i) bytes[i] = peek(static_cast<uint16_t>(at + i));
  return disassemble_bytes(bytes, text, at);
}
