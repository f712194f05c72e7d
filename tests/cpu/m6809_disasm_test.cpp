// ctest-fixture-cases: Disassemble6809.AgreesWithAnIndependentAssembler
// The 6809 disassembler: exact lines for the interesting forms, and a cross-check of every
// documented opcode and addressing mode against an independent assembler.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cpu/m6809/mc6809_disasm.h"
#include "test_support.h"

namespace {

// Flat 64K memory, zero-filled at the start, that is passed to disassemble6809 as its byte reader.
// Both ways in wrap at 16 bits: load counts in a uint16_t, so the byte after 0xFFFF lands at 0,
// and the call operator masks its address. The mask keeps the index in range only while mem holds
// 65536 bytes, which matters when a test replaces the whole vector.
struct Memory {
  std::vector<uint8_t> mem = std::vector<uint8_t>(65536);
  void load(uint16_t address, const std::vector<uint8_t>& bytes) {
    for (uint8_t v : bytes) mem[address++] = v;
  }
  uint8_t operator()(uint32_t a) const { return mem[a & 0xFFFF]; }
};

// One exact expectation. The text is compared whole, so the blanks that pad a mnemonic without an
// operand count too; length is the number of bytes consumed, prefix included.
struct LineCase {
  const char* name;
  uint16_t address;
  std::vector<uint8_t> bytes;
  const char* text;
  int length;
};

TEST(Disassemble6809, LinesHaveTheFixedColumnsAndOperandFormats) {
  // Columns count from 0: address at 0, hex bytes at 9 in a field of ten digits, mnemonic at 19
  // padded to six, operand at 25. A five-byte instruction fills the hex field, so its mnemonic
  // follows with no blank. Branch operands are targets: 20 FE at 3000 is 3000 + 2 - 2 = 3000, and
  // 20 7F at FFF0 wraps to 0071. Indexed offsets stay raw, so the 5-bit value for -1 reads 1F.
  const LineCase cases[] = {
      {"immediate byte", 0x1000, {0x86, 0x41}, "1000     8641      LDA   #41", 2},
      {"prefixed immediate word",
       0x2000,
       {0x10, 0x8E, 0x12, 0x34},
       "2000     108E1234  LDY   #$1234",
       4},
      {"branch to itself", 0x3000, {0x20, 0xFE}, "3000     20FE      BRA   $3000", 2},
      {"extended indirect",
       0x1000,
       {0xA6, 0x9F, 0x12, 0x34},
       "1000     A69F1234  LDA   [1234,]",
       4},
      {"8-bit PC offset shown raw",
       0x1000,
       {0x30, 0x8C, 0x10},
       "1000     308C10    LEAX  10,PCR",
       3},
      {"16-bit PC offset indirect",
       0x1000,
       {0xA6, 0x9D, 0x80, 0x00},
       "1000     A69D8000  LDA   [8000,PCR]",
       4},
      {"every register pushed",
       0x1000,
       {0x34, 0xFF},
       "1000     34FF      PSHS  CCR,A,B,DPR,X,Y,S/U,PC",
       2},
      {"register pair", 0x1000, {0x1F, 0x89}, "1000     1F89      TFR   A,B", 2},
      {"pair code naming no register", 0x1000, {0x1E, 0x06}, "1000     1E06      EXG   D,?", 2},
      {"5-bit offset shown unsigned", 0x1000, {0xA6, 0x1F}, "1000     A61F      LDA   1F,X", 2},
      {"5-bit offset of register S", 0x1000, {0xA6, 0x61}, "1000     A661      LDA   01,S", 2},
      {"prefixed direct", 0x1000, {0x11, 0x93, 0x40}, "1000     119340    CMPU  P+$40", 3},
      {"long branch backwards", 0x4000, {0x16, 0xFF, 0xFD}, "4000     16FFFD    LBRA  $4000", 3},
      {"prefixed long branch from the end of four bytes",
       0x4000,
       {0x10, 0x27, 0x00, 0x10},
       "4000     10270010  LBEQ  $4014",
       4},
      {"short branch wraps", 0xFFF0, {0x20, 0x7F}, "FFF0     207F      BRA   $0071", 2},
      {"undefined opcode", 0x1000, {0x01, 0x55}, "1000     01        ???   ", 1},
      {"undefined after prefix", 0x1000, {0x10, 0x00}, "1000     1000      ???   ", 2},
      {"undefined store-immediate is ???", 0x1000, {0x87, 0x12}, "1000     87        ???   ", 1},
      {"inherent", 0x1000, {0x3D}, "1000     3D        MUL   ", 1},
      {"CWAI shows its byte in the hex only", 0x1000, {0x3C, 0xEF}, "1000     3CEF      CWAI  ", 2},
      {"prefixed inherent", 0x1000, {0x10, 0x3F}, "1000     103F      SWI2  ", 2},
      {"auto increment by two, indirect",
       0x1000,
       {0xA6, 0xB1},
       "1000     A6B1      LDA   [,Y++]",
       2},
      {"pre decrement", 0x1000, {0xA6, 0xC2}, "1000     A6C2      LDA   ,-U", 2},
      {"accumulator offset", 0x1000, {0xE6, 0xEB}, "1000     E6EB      LDB   D,S", 2},
      {"8-bit offset", 0x1000, {0xA6, 0x88, 0x80}, "1000     A68880    LDA   80,X", 3},
      {"16-bit offset, prefixed: five bytes",
       0x1000,
       {0x10, 0xAE, 0xA9, 0x12, 0x34},
       "1000     10AEA91234LDY   1234,Y",
       5},
      {"undefined indexed form", 0x1000, {0xA6, 0x87}, "1000     A687      LDA   ", 2},
      {"undefined indexed form, indirect", 0x1000, {0xA6, 0x97}, "1000     A697      LDA   []", 2},
      {"direct read-modify-write", 0x1000, {0x0C, 0x80}, "1000     0C80      INC   P+$80", 2},
      {"extended", 0x1000, {0xBD, 0xF0, 0x00}, "1000     BDF000    JSR   $F000", 3},
      {"page 3 extended", 0x1000, {0x11, 0xBC, 0x12, 0x34}, "1000     11BC1234  CMPS  $1234", 4},
      {"page 2 spelling", 0x1000, {0x10, 0x24, 0x00, 0x00}, "1000     10240000  LBHS  $1004", 4},
  };
  for (const auto& c : cases) {
    // A fresh memory for each case keeps the bytes of one case from serving as operands in the
    // next.
    Memory m;
    m.load(c.address, c.bytes);
    std::string text;
    const int n = disassemble6809(m, c.address, text);
    EXPECT_EQ(text, c.text) << c.name;
    EXPECT_EQ(n, c.length) << c.name;
  }
}

TEST(Disassemble6809, AnyBytesGiveALineAndAtLeastOneByte) {
  Memory m;
  // i * 7 alone repeats every 256 bytes once cut to a byte; the second term shifts each page by a
  // further 13, so the pages differ. Address 0x0102 gets 1806 + 13 = 1819, which is 1B.
  for (int i = 0; i < 65536; ++i) m.mem[i] = static_cast<uint8_t>(i * 7 + (i >> 8) * 13);
  // The same string is reused for every call, so the size limit below would also catch text being
  // appended instead of replaced.
  std::string text;
  for (int a = 0; a < 65536; a += 3) {
    const int n = disassemble6809(m, static_cast<uint16_t>(a), text);
    ASSERT_GE(n, 1);
    // Five is the longest form: prefix, opcode, indexed postbyte and a 16-bit offset.
    ASSERT_LE(n, 5);
    ASSERT_LT(text.size(), 60u);
  }
  // An instruction that runs past 0xFFFF reads its operand from the bottom of memory.
  m.load(0xFFFE, {0xB6, 0x12});
  // The opcode B6 is at FFFE and the high operand byte 12 at FFFF, so the low byte must come from
  // address 0 to give $1234.
  m.mem[0] = 0x34;
  disassemble6809(m, 0xFFFE, text);
  EXPECT_EQ(text, "FFFE     B61234    LDA   $1234");
}

// ---------------------------------------------------------------------------------------
// Cross-check against asm80. Both sides are brought to one canonical operand text: values
// as hexadecimal numbers, PC-relative offsets as their targets, register names as the
// assembler spells them.
// ---------------------------------------------------------------------------------------

std::string hexv(long v) {
  // The 16-bit mask lets a target computed below zero or past FFFF match the wrapped address the
  // disassembler prints: -1 becomes FFFF. There are no leading zeroes, so 0040 and 40 compare
  // equal.
  char b[16];
  std::snprintf(b, sizeof b, "%lX", v & 0xFFFF);
  return b;
}

// Zero-padded to at least width digits and not masked, for text that must match the fixed columns:
// 5 with width 2 gives 05.
std::string hex_digits(long v, int width) {
  char b[16];
  std::snprintf(b, sizeof b, "%0*lX", width, v);
  return b;
}

bool is_list(const std::string& m) {
  // These operands are sets of registers, so their order has to be normalised before comparing.
  return m == "PSHS" || m == "PULS" || m == "PSHU" || m == "PULU";
}
bool is_pair(const std::string& m) {
  // These operands are ordered pairs, source then destination, and must not be sorted.
  return m == "EXG" || m == "TFR";
}

// An assembler expression: $ (this line), $+n, $-n, $hex, decimal.
long eval_source(const std::string& e, long here) {
  if (e == "$") return here;
  // This must come before the plain hexadecimal case: stol accepts a sign, so +20 would otherwise
  // be read in base 16 as 32. The sign stays in the substring and the digits are decimal, so $-100
  // at 0x1000 is 4096 - 100 = 3996, or F9C.
  if (e.size() > 1 && e[0] == '$' && (e[1] == '+' || e[1] == '-'))
    return here + std::stol(e.substr(1));
  if (!e.empty() && e[0] == '$') return std::stol(e.substr(1), nullptr, 16);
  return std::stol(e);
}

// Turns the disassembler's CCR and DPR into the assembler's CC and DP; other names pass through
// unchanged.
std::string canon_register_name(const std::string& r) {
  if (r == "CCR") return "CC";
  if (r == "DPR") return "DP";
  return r;
}

std::string join(const std::vector<std::string>& parts) {
  std::string s;
  for (size_t i = 0; i < parts.size(); ++i) s += (i ? "," : "") + parts[i];
  return s;
}

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == sep) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  // The last field is pushed even when empty, so the result has at least one element and empty
  // fields are kept. Text with one separator gives exactly two parts, which the register-pair code
  // relies on.
  out.push_back(cur);
  return out;
}

// The register-list order of the postbyte, for sorting.
int list_rank(const std::string& r) {
  // U and S share rank 6 because they share one postbyte bit: a push or pull names the stack
  // pointer it is not using. Unknown names get 99 and sort to the end, where they show up as a
  // mismatch.
  static const std::map<std::string, int> rank = {
      {"CC", 0}, {"A", 1}, {"B", 2}, {"DP", 3}, {"X", 4}, {"Y", 5}, {"U", 6}, {"S", 6}, {"PC", 7}};
  auto it = rank.find(r);
  return it == rank.end() ? 99 : it->second;
}

// Takes the names by value so that it can sort its own copy. Both sides pass through here, so the
// order in which either one spells a list does not matter.
std::string canon_list(std::vector<std::string> names) {
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return list_rank(a) < list_rank(b); });
  return join(names);
}

// Auto-increment/decrement and register part of an indexed operand, the same on both sides.
std::string canon_autoinc(const std::string& right) {
  return "," + right;
}

// Reduces an operand as written in the source to the canonical text that canon_our_operand builds
// from the disassembly. here is the address of the instruction, needed for expressions relative to
// $. Marks keep the modes apart: # for immediate, < for direct, pc: for PC-relative, brackets for
// indirect, and a bare number for extended addresses and branch targets.
std::string canon_source_operand(const std::string& mn, const std::string& op, long here) {
  if (op.empty()) return "";
  if (mn == "CWAI") return "#" + hexv(eval_source(op.substr(1), here));
  if (is_list(mn)) return canon_list(split(op, ','));
  if (is_pair(mn)) return op;
  if (op[0] == '#') return "#" + hexv(eval_source(op.substr(1), here));
  if (op[0] == '<') return "<" + hexv(eval_source(op.substr(1), here));
  const bool indirect = op[0] == '[';
  const std::string in = indirect ? op.substr(1, op.size() - 2) : op;
  const auto comma = in.rfind(',');
  std::string body;
  if (comma == std::string::npos) {
    // No comma means an extended address, an extended indirect one or a branch target: $+100 at
    // 0x1000 becomes 1064.
    body = hexv(eval_source(in, here));
  } else {
    // The part after the comma decides first. With PC, the left side is a target address, not an
    // offset, so $+20,PC at 0x1000 becomes pc:1014. Numeric offsets from other registers are kept
    // in signed decimal, as in -16,X.
    const std::string left = in.substr(0, comma), right = in.substr(comma + 1);
    if (right == "PC")
      body = "pc:" + hexv(eval_source(left, here));
    else if (left.empty())
      body = canon_autoinc(right);
    else if (left == "A" || left == "B" || left == "D")
      body = left + "," + right;
    else
      body = std::to_string(eval_source(left, here)) + "," + right;
  }
  return indirect ? "[" + body + "]" : body;
}

long sign_extend(long v, int bits) {
  // Flipping the sign bit and subtracting its weight extends the sign: for 5 bits, 1F ^ 10 = 0F
  // and 15 - 16 = -1, while 05 gives 21 - 16 = 5. v must have no bits set above the given width.
  const long m = 1L << (bits - 1);
  return (v ^ m) - m;
}

std::string canon_our_operand(const std::string& mn, const std::string& op, long here, int length,
                              bool prefixed, const std::vector<uint8_t>& bytes) {
  // This has to precede the empty-operand test, because the disassembler prints no operand for
  // CWAI; the immediate is taken from the assembled bytes instead.
  if (mn == "CWAI") return "#" + hexv(bytes[1]);
  if (op.empty()) return "";
  if (is_list(mn)) {
    std::vector<std::string> names;
    // The disassembler prints S/U for the shared bit. The last letter of the mnemonic names the
    // stack in use, so the register meant is the other one: U for PSHS and PULS, S for PSHU and
    // PULU.
    for (auto& r : split(op, ','))
      names.push_back(r == "S/U" ? (mn.back() == 'S' ? "U" : "S") : canon_register_name(r));
    return canon_list(names);
  }
  if (is_pair(mn)) {
    auto p = split(op, ',');
    return canon_register_name(p[0]) + "," + canon_register_name(p[1]);
  }
  // Word immediates carry a $ and byte immediates do not. The longer prefix is tested first
  // because stol would throw on text that starts with $.
  if (op.rfind("#$", 0) == 0) return "#" + hexv(std::stol(op.substr(2), nullptr, 16));
  if (op[0] == '#') return "#" + hexv(std::stol(op.substr(1), nullptr, 16));
  if (op.rfind("P+$", 0) == 0) return "<" + hexv(std::stol(op.substr(3), nullptr, 16));
  if (op[0] == '$') return hexv(std::stol(op.substr(1), nullptr, 16));
  const bool indirect = op[0] == '[';
  const std::string in = indirect ? op.substr(1, op.size() - 2) : op;
  const auto comma = in.rfind(',');
  // What is left has the form left,right, including extended indirect, which is printed as [1234,]
  // with nothing after the comma.
  const std::string left = in.substr(0, comma), right = in.substr(comma + 1);
  std::string body;
  // Length of an indexed instruction without offset bytes: opcode and postbyte, plus a prefix if
  // there is one.
  const int base_length = prefixed ? 3 : 2;
  if (right.empty()) {
    body = hexv(std::stol(left, nullptr, 16));
  } else if (right == "PCR") {
    // The printed PC offset is raw and counts from the next instruction. Two digits mean 8 bits,
    // four mean 16. A three-byte LEAX at 0x1000 with offset 11 points to 1000 + 3 + 11 = 1014, all
    // in hexadecimal.
    const long off = sign_extend(std::stol(left, nullptr, 16), left.size() == 2 ? 8 : 16);
    body = "pc:" + hexv(here + length + off);
  } else if (left.empty()) {
    body = canon_autoinc(right);
  } else if (left == "A" || left == "B" || left == "D") {
    // Single letters must be caught before the numeric case, since A, B and D are also valid
    // hexadecimal digits and would parse as 10, 11 and 13.
    body = left + "," + right;
  } else {
    const long raw = std::stol(left, nullptr, 16);
    // Both 5-bit and 8-bit offsets print as two digits, so only the instruction length tells them
    // apart. In a two-byte LDA, 10,X is a 5-bit offset and means -16; in a three-byte one it means
    // +16.
    const int bits = left.size() == 4 ? 16 : (length == base_length ? 5 : 8);
    body = std::to_string(sign_extend(raw, bits)) + "," + right;
  }
  return indirect ? "[" + body + "]" : body;
}

std::string canon_mnemonic(const std::string& m) {
  // Only the source mnemonic goes through this table, so the values must be the spellings the
  // disassembler prints. They differ by page: the short branch is BCC, the long one LBHS.
  static const std::map<std::string, std::string> alias = {
      {"LSL", "ASL"}, {"LSLA", "ASLA"}, {"LSLB", "ASLB"}, {"BHS", "BCC"},
      {"BLO", "BCS"}, {"LBCC", "LBHS"}, {"LBLO", "LBCS"}};
  auto it = alias.find(m);
  return it == alias.end() ? m : it->second;
}

// Every documented opcode in every addressing mode, in asm80 syntax.
std::vector<std::string> source_lines() {
  std::vector<std::string> idx_forms;
  for (const char* r : {"X", "Y", "U", "S"}) {
    const std::string R = r;
    // The offsets sit on the edges of the encodings: -16 and 15 are the limits of 5 bits, -128 is
    // the lowest 8-bit value, and -129 needs 16 bits. The indirect forms leave out single-step
    // increment and decrement, which the 6809 does not have there.
    for (const std::string& f : {"5," + R,           "-16," + R,         "15," + R,
                                 "0," + R,           "," + R + "+",      "," + R + "++",
                                 ",-" + R,           ",--" + R,          "," + R,
                                 "B," + R,           "A," + R,           "D," + R,
                                 "100," + R,         "-128," + R,        "1000," + R,
                                 "-129," + R,        "[," + R + "++]",   "[,--" + R + "]",
                                 "[," + R + "]",     "[B," + R + "]",    "[A," + R + "]",
                                 "[D," + R + "]",    "[100," + R + "]",  "[-100," + R + "]",
                                 "[1000," + R + "]", "[-1000," + R + "]"})
      idx_forms.push_back(f);
  }
  // These do not depend on an index register, so they are added once: PC-relative targets near and
  // far, direct and indirect, and the extended indirect form.
  for (const char* f : {"$+20,PC", "$-100,PC", "$+2000,PC", "[$-50,PC]", "[$+3000,PC]", "[$1234]"})
    idx_forms.push_back(f);

  std::vector<std::string> lines;
  // Shared by all calls of indexed, so each instruction goes on where the last one stopped: SUBA
  // takes forms 0 to 4, CMPA 5 to 9. Instructions that take the full set do not move it. Adding or
  // reordering instructions changes which forms the later ones get.
  size_t rot = 0;
  // All indexed forms on a few instructions of each page, a rotating handful on the rest.
  auto indexed = [&](const std::string& mn, bool all) {
    if (all) {
      for (auto& f : idx_forms) lines.push_back(mn + " " + f);
    } else {
      for (int i = 0; i < 5; ++i) lines.push_back(mn + " " + idx_forms[rot++ % idx_forms.size()]);
    }
  };
  auto memory_modes = [&](const std::string& mn, bool all_indexed = false) {
    lines.push_back(mn + " <$40");
    lines.push_back(mn + " $1234");
    indexed(mn, all_indexed);
  };
  for (const char* r : {"A", "B"}) {
    for (const char* op : {"SUB", "CMP", "SBC", "AND", "BIT", "LD", "EOR", "ADC", "OR", "ADD"}) {
      const std::string mn = std::string(op) + r;
      lines.push_back(mn + " #$5A");
      memory_modes(mn, mn == "LDA");
    }
    // Stores have no immediate line, as the 6809 has no such mode.
    memory_modes(std::string("ST") + r, std::string(r) == "A");
  }
  for (const char* mn : {"SUBD", "ADDD", "CMPX", "LDX", "LDD", "LDU", "CMPD", "CMPY", "LDY", "LDS",
                         "CMPU", "CMPS"}) {
    lines.push_back(std::string(mn) + " #$1234");
    // LDY has prefix 10 and CMPU prefix 11, so the full indexed set also runs on both prefixed
    // pages, where an instruction can reach five bytes.
    memory_modes(mn, std::string(mn) == "LDY" || std::string(mn) == "CMPU");
  }
  for (const char* mn : {"STX", "STD", "STU", "STY", "STS", "JSR"}) memory_modes(mn);
  for (const char* op :
       {"NEG", "COM", "LSR", "ROR", "ASR", "ASL", "ROL", "DEC", "INC", "TST", "CLR"}) {
    memory_modes(op);
    lines.push_back(std::string(op) + "A");
    lines.push_back(std::string(op) + "B");
  }
  memory_modes("JMP");
  // The LEA instructions exist only in indexed mode, so they skip the direct and extended lines.
  for (const char* mn : {"LEAX", "LEAY", "LEAS", "LEAU"}) indexed(mn, std::string(mn) == "LEAX");
  for (const char* mn :
       {"NOP", "SYNC", "DAA", "SEX", "RTS", "ABX", "RTI", "MUL", "SWI", "SWI2", "SWI3"})
    lines.push_back(mn);
  lines.push_back("CWAI #$EF");
  lines.push_back("ORCC #$50");
  lines.push_back("ANDCC #$AF");
  for (const char* mn : {"BRA", "BRN", "BHI", "BLS", "BCC", "BCS", "BNE", "BEQ", "BVC", "BVS",
                         "BPL", "BMI", "BGE", "BLT", "BGT", "BLE", "BSR"}) {
    lines.push_back(std::string(mn) + " $");
    lines.push_back(std::string(mn) + " $+100");
    // Short branches count from the next instruction, so $-100 encodes as -102, still within a
    // signed byte.
    lines.push_back(std::string(mn) + " $-100");
  }
  for (const char* mn : {"LBRA", "LBSR", "LBRN", "LBHI", "LBLS", "LBHS", "LBCS", "LBNE", "LBEQ",
                         "LBVC", "LBVS", "LBPL", "LBMI", "LBGE", "LBLT", "LBGT", "LBLE"}) {
    lines.push_back(std::string(mn) + " $");
    lines.push_back(std::string(mn) + " $+1000");
    // This goes below address 0 and tests the wrap on both sides: from 0x2000 the target is 8192 -
    // 30000 = -21808, which hexv turns into AAD0.
    lines.push_back(std::string(mn) + " $-30000");
  }
  for (const char* mn : {"PSHS", "PULS"}) {
    // A list for the S stack names U, and the PSHU and PULU lists below name S; together they
    // check both meanings of S/U.
    lines.push_back(std::string(mn) + " CC,A,B,DP,X,Y,U,PC");
    lines.push_back(std::string(mn) + " A");
    lines.push_back(std::string(mn) + " X,PC");
  }
  for (const char* mn : {"PSHU", "PULU"}) {
    lines.push_back(std::string(mn) + " CC,A,B,DP,X,Y,S,PC");
    lines.push_back(std::string(mn) + " B,DP");
  }
  // Pairs are formed within one register size only, 16-bit with 16-bit and 8-bit with 8-bit,
  // including a register with itself.
  const char* wide[] = {"D", "X", "Y", "U", "S", "PC"};
  const char* narrow[] = {"A", "B", "CC", "DP"};
  for (const char* mn : {"EXG", "TFR"}) {
    for (const char* a : wide)
      for (const char* b : wide) lines.push_back(std::string(mn) + " " + a + "," + b);
    for (const char* a : narrow)
      for (const char* b : narrow) lines.push_back(std::string(mn) + " " + a + "," + b);
  }
  return lines;
}

struct Listed {
  long address;
  std::string source;
};

// The address and source text of each instruction line of an asm80 listing.
std::vector<Listed> read_listing(const std::string& path) {
  std::vector<Listed> out;
  std::ifstream in(path);
  std::string l;
  // A file that cannot be opened gives an empty result, which the caller notices through its count
  // check.
  while (std::getline(in, l)) {
    // An instruction line starts with a hexadecimal address in columns 0 to 3, has blanks in 4 to
    // 6 and source text from column 30. The size test comes first so that the substr calls stay in
    // range.
    if (l.size() < 31 || !std::isxdigit(static_cast<unsigned char>(l[0])) ||
        l.substr(4, 3) != "   ")
      continue;
    std::string src = l.substr(30);
    while (!src.empty() && src.back() == ' ') src.pop_back();
    // Directives such as .org produce no instruction and would upset the one-to-one match with
    // source_lines.
    if (src.empty() || src[0] == '.') continue;
    out.push_back({std::stol(l.substr(0, 4), nullptr, 16), src});
  }
  return out;
}

TEST(Disassemble6809, AgreesWithAnIndependentAssembler) {
  // The assembler the build found, which need not lie inside the source tree.
  const std::string asm80 = testing_support::asm80_program();
  // An empty path means the build found no assembler, and the test is skipped. A path that is set
  // but cannot be executed is a failure.
  if (asm80.empty()) GTEST_SKIP() << "this build has no asm80 (scripts/install-deps.sh --tests)";
  ASSERT_EQ(::access(asm80.c_str(), X_OK), 0)
      << "the build's asm80 is not at " << asm80 << ": " << std::strerror(errno);
  ASSERT_EQ(std::system("command -v node >/dev/null"), 0) << "asm80 needs node";
  testing_support::TempDir dir;
  const auto lines = source_lines();
  {
    // The enclosing block closes and flushes the stream before the assembler reads the file.
    std::ofstream src(dir / "all.a09");
    src << "        .org $1000\n";
    for (auto& l : lines) src << "        " << l << "\n";
    src << "        NOP\n";  // gives the last real line its length
  }
  // Running inside the temporary directory keeps the binary, listing and log there; the quotes
  // allow for blanks in either path.
  const std::string cmd = "cd '" + dir.path().string() + "' && '" + asm80 +
                          "' -m M6809 -t bin -o all.bin all.a09 > asm.log 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << "asm80 failed, see " << cmd;
  const auto image = testing_support::read_bytes(dir / "all.bin");
  // The image must span the whole address space, because addresses from the listing index it
  // directly and Memory needs all 65536 bytes.
  ASSERT_EQ(image.size(), 65536u);
  const auto listed = read_listing((dir / "all.lst").string());
  // The extra entry is the closing NOP. Equal counts let line i pair with entry i and make entry i
  // + 1 exist for the last real line.
  ASSERT_EQ(listed.size(), lines.size() + 1) << "listing and source lines differ in number";

  Memory m;
  m.mem = image;
  int failures = 0;
  std::set<int> assembled;  // opcodes, prefix in bits 8 and up
  // After 20 failures the loop stops. The remaining lines then never enter assembled, so the
  // opcode check at the end may report them as missing too.
  for (size_t i = 0; i < lines.size() && failures < 20; ++i) {
    const long here = listed[i].address;
    // The listing gives no length directly; it is the distance to the next instruction's address,
    // independent of the disassembler.
    const int their_length = static_cast<int>(listed[i + 1].address - here);
    ASSERT_GE(their_length, 1) << lines[i];
    std::string text;
    const int length = disassemble6809(m, static_cast<uint16_t>(here), text);
    std::vector<uint8_t> bytes(image.begin() + here, image.begin() + here + their_length);
    const bool prefix = bytes[0] == 0x10 || bytes[0] == 0x11;
    // The key joins prefix and opcode: 10 8E becomes 108E, while an unprefixed 86 stays 86.
    assembled.insert(prefix && bytes.size() > 1 ? bytes[0] << 8 | bytes[1] : bytes[0]);

    std::string src_mn = lines[i].substr(0, lines[i].find(' '));
    std::string src_op =
        lines[i].find(' ') == std::string::npos ? "" : lines[i].substr(lines[i].find(' ') + 1);
    // Mnemonic and operand are cut out by fixed column, since a five-byte instruction leaves no
    // blank before the mnemonic.
    std::string our_mn = text.substr(19, 6);
    while (!our_mn.empty() && our_mn.back() == ' ') our_mn.pop_back();
    const std::string our_op = text.size() > 25 ? text.substr(25) : "";

    // The address and byte columns.
    std::string hex_col;
    for (int k = 0; k < their_length; ++k) hex_col += hex_digits(bytes[k], 2);
    const std::string want_cols = hex_digits(here, 4) + "     " + hex_col;
    const std::string want =
        canon_mnemonic(src_mn) + " " + canon_source_operand(src_mn, src_op, here);
    const std::string got = our_mn + " " +
                            canon_our_operand(our_mn, our_op, here, length,
                                              bytes[0] == 0x10 || bytes[0] == 0x11, bytes);
    if (std::getenv("M6809_DISASM_ALL"))
      std::printf("%s | %s | %s | %s\n", lines[i].c_str(), text.c_str(), want.c_str(), got.c_str());
    // Three things must agree: the length, the canonical instruction text, and the address and
    // byte columns as the start of the printed line.
    if (length != their_length || got != want ||
        text.compare(0, want_cols.size(), want_cols) != 0) {
      ++failures;
      ADD_FAILURE() << "\"" << lines[i] << "\" at " << hexv(here) << ": assembler " << their_length
                    << " bytes, \"" << want << "\"; disassembler " << length << " bytes \"" << text
                    << "\" -> \"" << got << "\"";
    }
  }
  std::printf("%zu source lines cross-checked\n", lines.size());

  // Every opcode the disassembler knows appears in the source table.
  for (int page : {0x00, 0x10, 0x11}) {
    for (int op = 0; op < 256; ++op) {
      // 10 and 11 are prefixes, not opcodes of their own; they are covered as pages.
      if (page == 0 && (op == 0x10 || op == 0x11)) continue;
      // Page 0 puts the opcode in byte 0, the others put the prefix there and the opcode in byte
      // 1. Later bytes are whatever the image holds, which is harmless because only the mnemonic
      // column is read.
      m.mem[0] = static_cast<uint8_t>(page ? page : op);
      m.mem[1] = static_cast<uint8_t>(page ? op : 0);
      std::string text;
      disassemble6809(m, 0, text);
      if (text.compare(19, 3, "???") == 0) continue;
      // Built the same way as the keys in assembled, so page 0 gives the bare opcode and page 10
      // with 8E gives 108E.
      const int key = page << 8 | op;
      EXPECT_TRUE(assembled.count(key)) << "no source line for opcode " << hex_digits(key, 2);
    }
  }
}

}  // namespace
