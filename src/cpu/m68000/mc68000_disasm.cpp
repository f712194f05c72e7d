// One-line disassembly of 68000-family instructions for the debugger.
#include "cpu/m68000/mc68000_disasm.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "cpu/m68000/mc68000_table.h"

namespace {

// Turns one instruction into a line holding its address, raw bytes and assembly text.
// disassemble68000 looks the opcode word up in a 65536-entry table, built once from
// m68k::form_rows(), and calls the formatter chosen by the row's Form. The formatter fills the
// row's text with operands, taking extension words through Dasm, whose pc moves past each word
// read. The final pc gives the instruction's length, so a formatter must consume exactly the
// instruction's words, in their order in memory, even when it prints them in another order or not
// at all.
std::string fmt(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char* f, ...) {
  // vsnprintf cuts longer text off at 255 characters and still terminates it.
  char buf[256];
  va_list ap;
  va_start(ap, f);
  std::vsnprintf(buf, sizeof buf, f, ap);
  va_end(ap);
  return buf;
}

const char* const condition_names[16] = {"t",  "f",  "hi", "ls", "cc", "cs", "ne", "eq",
                                         "vc", "vs", "pl", "mi", "ge", "lt", "gt", "le"};
const char* const cp_condition_names[32] = {"f",    "eq",  "ogt", "oge", "olt", "ole", "ogl", "or",
                                            "un",   "ueq", "ugt", "uge", "ult", "ule", "ne",  "t",
                                            "sf",   "seq", "gt",  "ge",  "lt",  "le",  "gl",  "gle",
                                            "ngle", "ngl", "nle", "nlt", "nge", "ngt", "sne", "st"};
// Uses the low six bits only; values 32-63 have no name and show as "?".
const char* cp_condition(uint32_t c) {
  return (c & 63) < 32 ? cp_condition_names[c & 63] : "?";
}

// A three-bit count has no use for 0, so 0 encodes 8.
int quick(uint32_t field) {
  return field == 0 ? 8 : static_cast<int>(field);
}
// As with quick, 0 stands for the largest value, here 32.
int bitfield_width(uint32_t field) {
  return field == 0 ? 32 : static_cast<int>(field);
}

// A signed value as a sign and its magnitude in hex, zero-padded to `digits`.
std::string signed_hex(int64_t s, int digits) {
  // The 64-bit type lets even -0x80000000 be negated without overflow. The byte 0xFE comes out as
  // "-$02".
  const auto magnitude = static_cast<unsigned long long>(s < 0 ? -s : s);
  return fmt(s < 0 ? "-$%0*llx" : "$%0*llx", digits, magnitude);
}
std::string signed_hex8(uint32_t v) {
  return signed_hex(static_cast<int8_t>(v), 2);
}
std::string signed_hex16(uint32_t v) {
  return signed_hex(static_cast<int16_t>(v), 4);
}
std::string signed_hex32(uint32_t v) {
  return signed_hex(static_cast<int32_t>(v), 8);
}
char da(uint32_t bit) {
  return bit ? 'A' : 'D';
}

// The address classes of the mode/register field, as bits of `allowed_ea`.
bool valid_ea(uint32_t m, uint32_t allowed) {
  // A zero mask means the row places no restriction on these bits, which may not be an address
  // field at all.
  if (allowed == 0) return true;
  const uint32_t mode = (m >> 3) & 7, reg = m & 7;
  // Modes 0-6 map to bits 11 down to 5, so a mask of 0x800 admits data registers only.
  static const int mode_bit[7] = {11, 10, 9, 8, 7, 6, 5};
  // Mode 7 picks its form by register number: absolute word, absolute long, PC with displacement,
  // PC with index, immediate.
  static const int mode7_bit[5] = {4, 3, 1, 0, 2};
  if (mode < 7) return (allowed >> mode_bit[mode]) & 1;
  if (reg > 4) return false;
  return (allowed >> mode7_bit[reg]) & 1;
}

using m68k::Form;
using Row = m68k::FormRow;

// Words are big-endian: the byte at the lower address is the high half.
uint32_t peek_word(CpuPeek peek, uint32_t address) {
  return static_cast<uint32_t>(peek(address) << 8 | peek(address + 1));
}

// The state of one disassembly. pc starts just after the opcode word in op and marks the next
// unread word; comment is printed after text and is filled only for PC-relative displacements.
struct Dasm {
  CpuPeek peek;
  uint32_t pc;
  uint32_t op;
  std::string text, comment;

  uint32_t word() {
    const uint32_t v = peek_word(peek, pc);
    pc += 2;
    return v;
  }
  uint32_t longword() {
    // The high word is read in its own statement because the operands of | have no fixed
    // evaluation order.
    const uint32_t hi = word();
    return hi << 16 | word();
  }
  uint32_t rx() const { return (op >> 9) & 7; }
  uint32_t ry() const { return op & 7; }
  const char* condition() const { return condition_names[(op >> 8) & 15]; }

  // Size codes are 0 byte, 1 word and 2 long. A byte still takes up a whole word, of which the low
  // half counts.
  std::string immediate(int size) {
    if (size == 0) return fmt("#$%02x", word() & 0xFF);
    if (size == 1) return fmt("#$%04x", word());
    return fmt("#$%04x", longword());
  }
  std::string signed_immediate(int size) {
    const std::string value = size == 0   ? signed_hex8(word())
                              : size == 1 ? signed_hex16(word())
                                          : signed_hex32(longword());
    return "#" + value;
  }

  // A word (sign-extended) or long displacement.
  uint32_t displacement(int size) {
    // Sign extension to 32 bits lets a plain unsigned addition go backwards: 0xFFFE becomes
    // 0xFFFFFFFE, which is -2.
    return size == 1 ? static_cast<uint32_t>(static_cast<int16_t>(word())) : longword();
  }
  // A coprocessor branch's displacement shown as an immediate, and the address it reaches
  // from where it stands.
  std::string cp_displacement(int size, uint32_t& target) {
    // Must be saved before displacement moves pc, since the target counts from the displacement's
    // own address.
    const uint32_t at = pc;
    const uint32_t disp = displacement(size);
    target = at + disp;
    const std::string value = size == 2 ? signed_hex32(disp) : signed_hex16(disp);
    return "#" + value;
  }

  std::string index_text(uint32_t ext, bool scale) {
    // For example, ext 0x1C00 gives "D1.l*4": bit 15 clear, register 1, bit 11 set, and scale
    // field 2.
    std::string s = fmt("%c%d.%c", da(ext & 0x8000), (ext >> 12) & 7, ext & 0x800 ? 'l' : 'w');
    const uint32_t sc = (ext >> 9) & 3;
    if (scale && sc) s += fmt("*%d", 1 << sc);
    return s;
  }

  std::string indexed(const std::string& base) {
    const uint32_t ext = word();
    // Bit 8 clear marks the brief form, with an 8-bit displacement in the same word; a zero
    // displacement is left out, as in "(A0,D1.w)".
    if (!(ext & 0x100)) {
      std::string s =
          (ext & 0xFF) == 0 ? "(" + base + "," : "(" + signed_hex8(ext) + "," + base + ",";
      return s + index_text(ext, true) + ")";
    }
    // Base and index are both suppressed and neither displacement is present, so no more words
    // follow and the address is plain zero.
    if ((ext & 0xC0) == 0xC0 && !(ext & 0x20) && ((ext & 4) || !(ext & 2))) return "0";
    std::string bd, od;
    // Size 2 is a word and 3 a long; other values have no base displacement. A zero displacement
    // is not shown, but its words must still be read to keep pc right.
    switch ((ext >> 4) & 3) {
      case 2: {
        const uint32_t v = word();
        if (v) bd = signed_hex16(v);
        break;
      }
      case 3: {
        const uint32_t v = longword();
        if (v) bd = signed_hex32(v);
        break;
      }
      default:
        break;
    }
    // The outer displacement exists only for memory-indirect forms, and its words follow those of
    // the base displacement.
    const bool no_outer = (ext & 3) < 2 || ((ext & 0x40) && (ext & 7) >= 4);
    if (!no_outer) {
      const uint32_t v = (ext & 3) == 3 ? longword() : word();
      if (v) od = (ext & 3) == 3 ? signed_hex32(v) : signed_hex16(v);
    }
    const uint32_t is = ext & 7;
    // Pre-indexed forms close the bracket after the index, "([bd,A0,D1.w],od)"; post-indexed ones
    // close it before, "([bd,A0],D1.w,od)". Values 0 and 4 have no bracket.
    const bool pre = is >= 1 && is <= 3, post = is >= 5;
    std::string s = "(";
    bool wrote = false;
    auto put = [&](const std::string& t) {
      if (wrote) s += ",";
      s += t;
      wrote = true;
    };
    if (pre || post) s += "[";
    if (!bd.empty()) {
      s += bd;
      wrote = true;
    }
    if (!(ext & 0x80)) put(base);
    if (post) {
      s += "]";
      // The closing bracket counts as output, so the next part gets its comma even if the bracket
      // is empty.
      wrote = true;
    }
    if (!(ext & 0x40)) put(index_text(ext, true));
    if (pre) {
      s += "]";
      wrote = true;
    }
    if (!od.empty()) put(od);
    return s + ")";
  }

  // Decodes a six-bit mode and register field, reading whatever extension words that mode needs.
  // Only the immediate mode uses size, and there it decides how many words are taken.
  std::string ea(uint32_t m, int size) {
    const uint32_t reg = m & 7;
    switch ((m >> 3) & 7) {
      case 0:
        return fmt("D%d", reg);
      case 1:
        return fmt("A%d", reg);
      case 2:
        return fmt("(A%d)", reg);
      case 3:
        return fmt("(A%d)+", reg);
      case 4:
        return fmt("-(A%d)", reg);
      case 5:
        return fmt("(%s,A%d)", signed_hex16(word()).c_str(), reg);
      case 6:
        return indexed(fmt("A%d", reg));
      default:
        break;
    }
    switch (reg) {
      case 0:
        // The short address is shown as encoded, without its sign extension.
        return fmt("$%x.w", word());
      case 1:
        return fmt("$%x.l", longword());
      case 2: {
        // The PC base is the address of the displacement word itself, so it is saved before word()
        // moves on.
        const uint32_t at = pc;
        const uint32_t d = word();
        comment = fmt("; ($%x)", at + static_cast<uint32_t>(static_cast<int16_t>(d)));
        return fmt("(%s,PC)", signed_hex16(d).c_str());
      }
      case 3:
        return indexed("PC");
      case 4:
        return immediate(size);
      default:
        return fmt("INVALID %x", m);
    }
  }
  std::string ea(int size) { return ea(op & 0x3F, size); }

  std::string register_list(uint32_t mask, bool reverse) {
    // With predecrement, the mask runs from A7 at bit 0 to D0 at bit 15, so it is turned round to
    // put D0 at bit 0.
    if (reverse) {
      uint32_t r = 0;
      for (int i = 0; i < 16; ++i)
        if (mask >> i & 1) r |= 1u << (15 - i);
      mask = r;
    }
    std::string s;
    // Data and address registers are scanned apart so that no range crosses over: 0x0180 gives
    // "D7/A0", and 0x0107 gives "D0-D2/A0".
    for (int file = 0; file < 2; ++file) {
      const char letter = file ? 'A' : 'D';
      for (int i = 0; i < 8;) {
        if (!(mask >> (8 * file + i) & 1)) {
          ++i;
          continue;
        }
        int j = i;
        while (j + 1 < 8 && (mask >> (8 * file + j + 1) & 1)) ++j;
        if (!s.empty()) s += "/";
        s += fmt("%c%d", letter, i);
        if (j > i) s += fmt("-%c%d", letter, j);
        i = j + 1;
      }
    }
    return s;
  }
};

// Formatters. Row::text is a printf format whose conversions the formatter fills.
void f_opcode(Dasm& d, const Row& r) {
  d.text = fmt(r.text.c_str(), d.op);
}
// The text is copied rather than formatted, so a % in it would appear as it stands.
void f_plain(Dasm& d, const Row& r) {
  d.text = r.text;
}
// The row's conversions must match these arguments in order and type; the text is known only at
// run time, so the compiler cannot check them.
void f_ry_rx(Dasm& d, const Row& r) {
  d.text = fmt(r.text.c_str(), d.ry(), d.rx());
}
void f_rx_ry(Dasm& d, const Row& r) {
  d.text = fmt(r.text.c_str(), d.rx(), d.ry());
}
void f_ry(Dasm& d, const Row& r) {
  d.text = fmt(r.text.c_str(), d.ry());
}
void f_ea_rx(Dasm& d, const Row& r) {
  d.text = fmt(r.text.c_str(), d.ea(r.size).c_str(), d.rx());
}
void f_rx_ea(Dasm& d, const Row& r) {
  d.text = fmt(r.text.c_str(), d.rx(), d.ea(r.size).c_str());
}
void f_ea(Dasm& d, const Row& r) {
  d.text = fmt(r.text.c_str(), d.ea(r.size).c_str());
}
// An immediate operand then an address: the immediate's words come first in the
// instruction, so it is read (as the argument) before ea reads the address's words.
void immediate_ea(Dasm& d, const Row& r, const std::string& immediate, int size) {
  d.text = fmt(r.text.c_str(), immediate.c_str(), d.ea(size).c_str());
}
void f_simm_ea(Dasm& d, const Row& r) {
  immediate_ea(d, r, d.signed_immediate(r.size), r.size);
}
void f_hex_ea(Dasm& d, const Row& r) {
  immediate_ea(d, r, d.immediate(r.size), r.size);
}
void f_hex(Dasm& d, const Row& r) {
  d.text = fmt(r.text.c_str(), d.immediate(r.size).c_str());
}
void f_simm(Dasm& d, const Row& r) {
  d.text = fmt(r.text.c_str(), d.signed_immediate(r.size).c_str());
}
void f_ry_simm(Dasm& d, const Row& r) {
  d.text = fmt(r.text.c_str(), d.ry(), d.signed_immediate(r.size).c_str());
}
// The count sits in bits 9-11 of the opcode, where rx() reads it, and 0 is shown as 8.
void f_quick_ea(Dasm& d, const Row& r) {
  d.text = fmt(r.text.c_str(), quick(d.rx()), d.ea(r.size).c_str());
}
void f_quick_ry(Dasm& d, const Row& r) {
  d.text = fmt(r.text.c_str(), quick(d.rx()), d.ry());
}
// The bit number is one byte-sized immediate word whatever the row's size.
void f_simm_bit(Dasm& d, const Row& r) {
  immediate_ea(d, r, d.signed_immediate(0), 0);
}
void f_branch(Dasm& d, const Row& r) {
  // r.size: 0 byte displacement, 1 word, 2 long
  uint32_t target;
  if (r.size == 0) {
    // The displacement is the opcode's low byte, and pc is already past the opcode: 0x60FE at
    // $1000 gives $1002 - 2 = $1000.
    target = d.pc + static_cast<uint32_t>(static_cast<int8_t>(d.op));
  } else {
    // Saved first, because displacement() changes pc and the base is the address of the
    // displacement word.
    const uint32_t at = d.pc;
    target = at + d.displacement(r.size);
  }
  // Only texts that start this way have a conversion for the condition; the others take just the
  // target.
  if (r.text.find("b%-2s") == 0)
    d.text = fmt(r.text.c_str(), d.condition(), target);
  else
    d.text = fmt(r.text.c_str(), target);
}
void f_dbcc(Dasm& d, const Row& r) {
  const uint32_t at = d.pc;
  const uint32_t target = at + d.displacement(1);
  // A % straight after the two-letter prefix means the condition is part of the name; otherwise
  // the mnemonic is fixed and takes no condition argument.
  if (r.text[2] == '%')
    d.text = fmt(r.text.c_str(), d.condition(), d.ry(), target);
  else
    d.text = fmt(r.text.c_str(), d.ry(), target);
}
void f_scc(Dasm& d, const Row& r) {
  d.text = fmt(r.text.c_str(), d.condition(), d.ea(0).c_str());
}
void f_trapcc(Dasm& d, const Row& r) {
  // A negative size marks the form without an operand, so no further word may be read.
  if (r.size < 0)
    d.text = fmt(r.text.c_str(), d.condition());
  else
    d.text = fmt(r.text.c_str(), d.condition(), d.immediate(r.size).c_str());
}
void f_trap(Dasm& d, const Row& r) {
  d.text = fmt(r.text.c_str(), d.op & 15);
}
void f_bitfield(Dasm& d, const Row& r) {
  // The extension word precedes the address's own words. Bits 11 and 5 say whether offset and
  // width come from data registers or are literal.
  const uint32_t ext = d.word();
  const std::string e = d.ea(0);
  const std::string off = ext & 0x800 ? fmt("D%d", (ext >> 6) & 7) : fmt("%d", (ext >> 6) & 31);
  const std::string w = ext & 0x20 ? fmt("D%d", ext & 7) : fmt("%d", bitfield_width(ext & 31));
  // The register is passed for every row; printf ignores it where the text has no fourth
  // conversion.
  d.text = fmt(r.text.c_str(), e.c_str(), off.c_str(), w.c_str(), (ext >> 12) & 7);
}
void f_callm(Dasm& d, const Row& r) {
  immediate_ea(d, r, d.immediate(0), 0);
}
void f_rtm(Dasm& d, const Row& r) {
  d.text = fmt(r.text.c_str(), da(d.op & 8), d.ry());
}
void f_cas(Dasm& d, const Row& r) {
  const uint32_t ext = d.word();
  d.text = fmt(r.text.c_str(), ext & 7, (ext >> 6) & 7, d.ea(r.size).c_str());
}
void f_cas2(Dasm& d, const Row& r) {
  // Both extension words are read as one long, so the first pair's fields lie in the upper half
  // and the second pair's in the lower.
  const uint32_t e = d.longword();
  d.text = fmt(r.text.c_str(), (e >> 16) & 7, e & 7, (e >> 22) & 7, (e >> 6) & 7,
               da(e & 0x80000000u), (e >> 28) & 7, da(e & 0x8000), (e >> 12) & 7);
}
void f_chk2(Dasm& d, const Row& r) {
  // The two instructions share an opcode; bit 11 of this word tells them apart.
  const uint32_t ext = d.word();
  d.text = fmt(r.text.c_str(), ext & 0x800 ? "chk2" : "cmp2", d.ea(r.size).c_str(),
               da(ext & 0x8000), (ext >> 12) & 7);
}
void f_divl(Dasm& d, const Row&) {
  const uint32_t ext = d.word();
  const char s = ext & 0x800 ? 's' : 'u';
  const uint32_t dq = (ext >> 12) & 7, dr = ext & 7;
  const std::string e = d.ea(2);
  // Equal registers mean no separate remainder is shown. Otherwise bit 10 selects a 64-bit
  // dividend: ext 0x1802 has it clear and gives "divsl.l" with D2:D1.
  if (dr == dq)
    d.text = fmt("div%c.l  %s, D%d; (2+)", s, e.c_str(), dq);
  else if (ext & 0x400)
    d.text = fmt("div%c.l  %s, D%d:D%d; (2+)", s, e.c_str(), dr, dq);
  else
    d.text = fmt("div%cl.l %s, D%d:D%d; (2+)", s, e.c_str(), dr, dq);
}
void f_mull(Dasm& d, const Row&) {
  const uint32_t ext = d.word();
  const char s = ext & 0x800 ? 's' : 'u';
  const std::string e = d.ea(2);
  // Bit 10 asks for a 64-bit product, whose high half goes to the register in bits 0-2.
  if (ext & 0x400)
    d.text = fmt("mul%c.l %s, D%d-D%d; (2+)", s, e.c_str(), ext & 7, (ext >> 12) & 7);
  else
    d.text = fmt("mul%c.l  %s, D%d; (2+)", s, e.c_str(), (ext >> 12) & 7);
}
void f_move(Dasm& d, const Row& r) {
  // The source's extension words come first, so it must be decoded first.
  const std::string src = d.ea(r.size);
  // The destination field has mode and register swapped, so they are put back in the order ea
  // expects: 0x2080 gives 0x10, which is (A0).
  const std::string dst = d.ea(((d.op >> 3) & 0x38) | ((d.op >> 9) & 7), r.size);
  d.text = fmt(r.text.c_str(), src.c_str(), dst.c_str());
}
void f_moveq(Dasm& d, const Row& r) {
  d.text = fmt(r.text.c_str(), signed_hex8(d.op).c_str(), d.rx());
}
void f_movec(Dasm& d, const Row&) {
  const uint32_t ext = d.word();
  struct Name {
    uint32_t code;
    const char* name;
    const char* gen;
  };
  static const Name names[] = {
      {0x000, "SFC", "1+"},  {0x001, "DFC", "1+"},   {0x002, "CACR", "2+"},  {0x003, "TC", "4+"},
      {0x004, "ITT0", "4+"}, {0x005, "ITT1", "4+"},  {0x006, "DTT0", "4+"},  {0x007, "DTT1", "4+"},
      {0x800, "USP", "1+"},  {0x801, "VBR", "1+"},   {0x802, "CAAR", "2,3"}, {0x803, "MSP", "2+"},
      {0x804, "ISP", "2+"},  {0x805, "MMUSR", "4+"}, {0x806, "URP", "4+"},   {0x807, "SRP", "4+"},
  };
  // An unlisted register code stays in hex with "?" as its processor note.
  std::string name = signed_hex16(ext & 0xFFF);
  const char* gen = "?";
  for (const auto& n : names)
    if (n.code == (ext & 0xFFF)) name = n.name, gen = n.gen;
  // Bit 0 of the opcode gives the direction; set means from the general register to the control
  // register.
  if (d.op & 1)
    d.text = fmt("movec %c%d, %s; (%s)", da(ext & 0x8000), (ext >> 12) & 7, name.c_str(), gen);
  else
    d.text = fmt("movec %s, %c%d; (%s)", name.c_str(), da(ext & 0x8000), (ext >> 12) & 7, gen);
}
void f_movem_to(Dasm& d, const Row& r) {
  const uint32_t mask = d.word();
  // Mode 4 is predecrement, the one mode whose mask is stored in reverse.
  const bool reverse = ((d.op >> 3) & 7) == 4;
  const std::string list = d.register_list(mask, reverse);
  d.text = fmt(r.text.c_str(), list.c_str(), d.ea(r.size).c_str());
}
void f_movem_from(Dasm& d, const Row& r) {
  // The mask word precedes the address's extension words, though the list is printed last.
  const uint32_t mask = d.word();
  const std::string list = d.register_list(mask, false);
  d.text = fmt(r.text.c_str(), d.ea(r.size).c_str(), list.c_str());
}
void f_movep_from(Dasm& d, const Row& r) {
  d.text = fmt(r.text.c_str(), d.word(), d.ry(), d.rx());
}
void f_movep_to(Dasm& d, const Row& r) {
  const uint32_t disp = d.word();
  d.text = fmt(r.text.c_str(), d.rx(), disp, d.ry());
}
void f_moves(Dasm& d, const Row& r) {
  const uint32_t ext = d.word();
  const std::string e = d.ea(r.size);
  // Here size is an index into "bwl", so it must be 0, 1 or 2.
  const char sz = "bwl"[r.size];
  if (ext & 0x800)
    d.text = fmt("moves.%c %c%d, %s; (1+)", sz, da(ext & 0x8000), (ext >> 12) & 7, e.c_str());
  else
    d.text = fmt("moves.%c %s, %c%d; (1+)", sz, e.c_str(), da(ext & 0x8000), (ext >> 12) & 7);
}
void f_move16_pp(Dasm& d, const Row& r) {
  const uint32_t ext = d.word();
  d.text = fmt(r.text.c_str(), d.ry(), (ext >> 12) & 7);
}
void f_move16_from(Dasm& d, const Row& r) {
  d.text = fmt(r.text.c_str(), d.ry(), d.immediate(2).c_str());
}
void f_move16_to(Dasm& d, const Row& r) {
  const std::string i = d.immediate(2);
  d.text = fmt(r.text.c_str(), i.c_str(), d.ry());
}
void f_pack(Dasm& d, const Row& r) {
  d.text = fmt(r.text.c_str(), d.ry(), d.rx(), d.immediate(1).c_str());
}
void f_cache(Dasm& d, const Row& r) {
  // This row's text is only a name, not a format with operands; the scope in bits 3-4 picks the
  // format.
  const char* m = r.text.c_str();  // "cinv" or "cpush"
  const uint32_t cache = (d.op >> 6) & 3;
  const bool push = r.text == "cpush";
  switch ((d.op >> 3) & 3) {
    case 0:
      d.text = fmt("%s (illegal scope); (4)", m);
      break;
    case 1:
      d.text = fmt(push ? "cpushl  %d, (A%d); (4)" : "cinvl   %d, (A%d); (4)", cache, d.ry());
      break;
    case 2:
      d.text = fmt(push ? "cpushp  %d, (A%d); (4)" : "cinvp   %d, (A%d); (4)", cache, d.ry());
      break;
    default:
      d.text = fmt(push ? "cpusha  %d; (4)" : "cinva   %d; (4)", cache);
      break;
  }
}
void f_cpbcc(Dasm& d, const Row& r) {
  // This word lies before the displacement, so it is read first although it is printed last.
  const uint32_t ext = d.word();
  uint32_t target;
  // The call must finish before fmt is called because it also sets target, and arguments have no
  // fixed evaluation order.
  const std::string s = d.cp_displacement(d.op & 0x40 ? 2 : 1, target);
  d.text = fmt(r.text.c_str(), d.rx(), cp_condition(d.op), s.c_str(), target, ext);
}
void f_cpdbcc(Dasm& d, const Row& r) {
  // The order in memory is condition word, extension word, then displacement, which counts from
  // its own address.
  const uint32_t cond = d.word();
  const uint32_t ext = d.word();
  uint32_t target;
  const std::string s = d.cp_displacement(1, target);
  d.text = fmt(r.text.c_str(), d.rx(), cp_condition(cond), d.ry(), s.c_str(), target, ext);
}
void f_cpgen(Dasm& d, const Row& r) {
  d.text = fmt(r.text.c_str(), d.rx(), d.immediate(2).c_str());
}
void f_cpea(Dasm& d, const Row& r) {
  d.text = fmt(r.text.c_str(), d.rx(), d.ea(0).c_str());
}
void f_cpscc(Dasm& d, const Row& r) {
  const uint32_t cond = d.word();
  // Read before ea, whose extension words come after it.
  const uint32_t ext = d.word();
  d.text = fmt(r.text.c_str(), d.rx(), cp_condition(cond), d.ea(0).c_str(), ext);
}
void f_cptrapcc(Dasm& d, const Row& r) {
  const uint32_t cond = d.word();
  const uint32_t ext = d.word();
  if (r.size < 0)
    d.text = fmt(r.text.c_str(), d.rx(), cp_condition(cond), ext);
  else
    d.text = fmt(r.text.c_str(), d.rx(), cp_condition(cond), d.immediate(r.size).c_str(), ext);
}

using Formatter = void (*)(Dasm&, const Row&);

// In the order of m68k::Form.
constexpr Formatter kFormatters[] = {
    f_opcode,   f_plain,    f_ry_rx,     f_rx_ry,       f_ry,        f_ea_rx,      f_rx_ea,
    f_ea,       f_simm_ea,  f_hex_ea,    f_hex,         f_simm,      f_ry_simm,    f_quick_ea,
    f_quick_ry, f_simm_bit, f_branch,    f_dbcc,        f_scc,       f_trapcc,     f_trap,
    f_bitfield, f_callm,    f_rtm,       f_cas,         f_cas2,      f_chk2,       f_divl,
    f_mull,     f_move,     f_moveq,     f_movec,       f_movem_to,  f_movem_from, f_movep_from,
    f_movep_to, f_moves,    f_move16_pp, f_move16_from, f_move16_to, f_pack,       f_cache,
    f_cpbcc,    f_cpdbcc,   f_cpgen,     f_cpea,        f_cpscc,     f_cptrapcc,
};
// This catches a missing or extra formatter, but not two in the wrong order.
static_assert(std::size(kFormatters) == static_cast<size_t>(Form::count));

// Stands in for opcodes that match no row, so the caller needs no special path to print them.
const Row kIllegalRow{Form::opcode, 0xFFFF, 0x4AFC, 0, 0, m68k::kIllegalText, 0};

// Entries are 16-bit signed, so the table can hold at most 32767 rows and still keep -1 free.
struct DasmTable {
  std::vector<Row> rows;
  std::array<int16_t, 65536> entry;  // row index, -1 for ILLEGAL
};

// The first call builds the table; call_once makes other threads wait until it is complete, and
// later calls only return it.
const DasmTable& dasm_table() {
  static std::once_flag once;
  static DasmTable table;
  std::call_once(once, [] {
    table.rows = m68k::form_rows();
    // Rows with more fixed bits come first, so a specific encoding wins over a general one that
    // also matches. The stable sort keeps ties in form_rows order.
    std::stable_sort(table.rows.begin(), table.rows.end(), [](const Row& a, const Row& b) {
      return std::popcount(a.mask) > std::popcount(b.mask);
    });
    for (uint32_t op = 0; op < 65536; ++op) {
      table.entry[op] = -1;
      for (size_t i = 0; i < table.rows.size(); ++i) {
        const Row& r = table.rows[i];
        // A matching row with a disallowed address is passed over, so a looser row further on can
        // still claim the opcode.
        if ((op & r.mask) != r.match || !valid_ea(op & 0x3F, r.allowed)) continue;
        // The destination is rearranged just as in f_move before it is checked.
        if (r.dest_allowed && !valid_ea(((op >> 3) & 0x38) | ((op >> 9) & 7), r.dest_allowed))
          continue;
        table.entry[op] = static_cast<int16_t>(i);
        break;
      }
    }
  });
  return table;
}

}  // namespace

namespace m68k {
int dasm_row_count() {
  return static_cast<int>(dasm_table().rows.size());
}
int dasm_illegal_count() {
  const auto& t = dasm_table();
  int n = 0;
  // Counts opcodes that match no row as well as those whose row carries the same illegal text.
  for (uint32_t op = 0; op < 65536; ++op)
    n += t.entry[op] < 0 || t.rows[t.entry[op]].text == kIllegalRow.text;
  return n;
}
}  // namespace m68k

// Writes the finished line to text, replacing what was there, and returns the instruction's length
// in bytes so a caller can step to the next one.
int disassemble68000(CpuPeek peek, uint32_t address, std::string& text) {
  const auto& t = dasm_table();
  // pc starts two bytes on because the opcode word is read here directly rather than through
  // word().
  Dasm d{peek, address + 2, peek_word(peek, address), {}, {}};
  const int16_t e = t.entry[d.op];
  const Row& row = e < 0 ? kIllegalRow : t.rows[e];
  kFormatters[static_cast<size_t>(row.form)](d, row);
  // Valid only after the formatter has run, since its reads are what moved pc.
  const uint32_t length = d.pc - address;
  text = fmt("%08X  ", address);
  for (uint32_t i = 0; i < length; ++i) text += fmt("%02X", peek(address + i));
  // Pads the byte column to 11 bytes, or 22 characters, so the text lines up; a two-byte
  // instruction gets nine blanks pairs, and a longer one than 11 bytes pushes its text right.
  for (uint32_t i = length; i < 11; ++i) text += "  ";
  text += " " + d.text + d.comment;
  return static_cast<int>(length);
}
