// The 68000-family disassembler: exact debugger lines, and lengths and mnemonics against the
// binutils disassembler.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "cpu/m68000/mc68000_disasm.h"
#include "m68000_test_bus.h"
#include "test_support.h"

namespace {

using testing_support::M68000TestBus;

// The debugger line for `words` at `address`: address, bytes, padding, text.
std::string line(uint32_t address, const std::string& hex, const std::string& text) {
  // Eight digits, two spaces and the terminator need 11 of the 16 bytes.
  char a[16];
  std::snprintf(a, sizeof a, "%08X  ", address);
  std::string pad;
  // Two hex digits make a byte, and the byte column is 11 bytes wide. A two-byte instruction gets
  // nine pairs of spaces; from 11 bytes on the loop adds nothing.
  for (size_t i = hex.size() / 2; i < 11; ++i) pad += "  ";
  return a + hex + pad + " " + text;
}

std::string hex_of(const std::vector<uint16_t>& words) {
  std::string s;
  char b[8];
  for (uint16_t w : words) {
    std::snprintf(b, sizeof b, "%04X", w);
    s += b;
  }
  return s;
}

// Both counts are pinned, so a change to the decode table that moves either one has to update the
// number here.
TEST(M68000Dasm, DecodeTableShape) {
  EXPECT_EQ(m68k::dasm_row_count(), 298);
  EXPECT_EQ(m68k::dasm_illegal_count(), 9925);
}

// Code is placed at 0x1000 and branch targets are printed as absolute addresses counted from the
// word after the opcode: 6700 0010 gives 1002 + 10 = 1012, and 67FE gives 1002 - 2 = 1000.
TEST(M68000Dasm, ExactLines) {
  struct Case {
    std::vector<uint16_t> words;
    const char* text;
  } cases[] = {
      {{0x4E71}, "nop"},
      {{0x303C, 0x1234}, "move.w  #$1234, D0"},
      {{0x41FA, 0x0010}, "lea     ($0010,PC), A0; ($1012)"},
      {{0x3030, 0x10FE}, "move.w  (-$02,A0,D1.w), D0"},
      {{0x3030, 0x1400}, "move.w  (A0,D1.w*4), D0"},
      {{0xA123}, "dc.w    $a123; opcode 1010"},
      {{0x4AFC}, "dc.w $4afc; ILLEGAL"},
      {{0xFF00}, "dc.w    $ff00; opcode 1111"},
      {{0x6700, 0x0010}, "beq     1012"},
      {{0x67FE}, "beq     1000"},
      {{0x6000, 0x0004}, "bra     1006"},
      {{0x61FF, 0x0000, 0x0010}, "bsr     1012; (2+)"},
      {{0x60FF, 0x0000, 0x0010}, "bra     1012; (2+)"},
      {{0x51C8, 0xFFFE}, "dbra    D0, 1000"},
      {{0x50C8, 0xFFFE}, "dbt     D0, 1000"},
      {{0x57C8, 0xFFFE}, "dbeq    D0, 1000"},
      {{0x7080}, "moveq   #-$80, D0"},
      {{0x7001}, "moveq   #$01, D0"},
      {{0x0C40, 0xFFFF}, "cmpi.w  #-$0001, D0"},
      {{0x0240, 0xFFFF}, "andi.w  #$ffff, D0"},
      {{0x08C0, 0x00FF}, "bset    #-$01, D0"},
      {{0x4E7A, 0x0801}, "movec VBR, D0; (1+)"},
      {{0x4E7B, 0x8002}, "movec A0, CACR; (2+)"},
      {{0x4E7A, 0x0123}, "movec $0123, D0; (?)"},
      {{0x4C00, 0x0400}, "mulu.l D0, D0-D0; (2+)"},
      {{0x4C00, 0x1000}, "mulu.l  D0, D1; (2+)"},
      {{0x4C40, 0x1C02}, "divs.l  D0, D2:D1; (2+)"},
      {{0x4C40, 0x1002}, "divul.l D0, D2:D1; (2+)"},
      {{0x4C40, 0x1001}, "divu.l  D0, D1; (2+)"},
      {{0x0CD0, 0x0181}, "cas.w   D1, D6, (A0); (2+)"},
      {{0x0CFC, 0x8001, 0x9042}, "cas2.w  D1:D2:D0:D1, (A0):(A1); (2+)"},
      {{0x02D0, 0x9800}, "chk2.w  (A0), A1; (2+)"},
      {{0xE8C0, 0x0108}, "bftst   D0 {4:8}; (2+)"},
      {{0xE8C0, 0x0100}, "bftst   D0 {4:32}; (2+)"},
      {{0xE8C0, 0x0828}, "bftst   D0 {D0:D0}; (2+)"},
      {{0xEFC1, 0x2108}, "bfins   D1 {4:8}, D2; (2+)"},
      {{0x48E7, 0xC0C0}, "movem.l D0-D1/A0-A1, -(A7)"},
      {{0x4CDF, 0xC127}, "movem.l (A7)+, D0-D2/D5/A0/A6-A7"},
      {{0x0E50, 0x1800}, "moves.w D1, (A0); (1+)"},
      {{0x0E40}, "dc.w $0e40; ILLEGAL"},
      {{0x2030, 0x0D25, 0x0010}, "move.l  ([$0010,A0],D0.l*4), D0"},
      {{0x2031, 0x01F1, 0x0000, 0x3000}, "move.l  ([$00003000]), D0"},
      {{0x2030, 0x0D26, 0x0010, 0x0008}, "move.l  ([$0010,A0],D0.l*4,$0008), D0"},
      {{0x2032, 0x0170, 0x1234, 0x5678}, "move.l  ($12345678,A2), D0"},
      {{0x2030, 0x0112, 0xFFFC}, "move.l  ([A0,D0.w],-$0004), D0"},
      {{0x4E72, 0x2700}, "stop    #$2700"},
      {{0x5F4A}, "subq.w  #7, A2"},
      {{0xE9A5}, "asl.l   D4, D5"},
      {{0xE4D1}, "roxr.w  (A1)"},
      {{0x0839, 0x0003, 0x0001, 0x0000}, "btst    #$03, $10000.l"},
      {{0x3A78, 0x8000}, "movea.w $8000.w, A5"},
      {{0x4848}, "bkpt #0; (1+)"},
      {{0x51FC}, "trapf ; (2+)"},
      {{0x8341, 0x0101}, "pack    D1, D1, #$0101; (2+)"},
      {{0x2E02}, "move.l  D2, D7"},
      {{0x0188, 0x0004}, "movep.w D0, ($4,A0)"},
  };
  M68000TestBus cpu(8);
  for (const auto& k : cases) {
    cpu.load(0x1000, k.words);
    int length = 0;
    const std::string got = cpu.disassemble(0x1000, &length);
    EXPECT_EQ(got, line(0x1000, hex_of(k.words), k.text)) << k.text;
    // The word list doubles as the expected length, so a case must hold exactly the words its
    // instruction takes: three words for the long bsr make 6 bytes.
    EXPECT_EQ(length, static_cast<int>(2 * k.words.size())) << k.text;
  }
}

TEST(M68000Dasm, LayoutAndNoSideEffects) {
  M68000TestBus cpu(8);
  cpu.load(0x1000, {0x4E71});
  // One word leaves 11 - 2 = 9 bytes of padding, 18 spaces, before the single space that separates
  // the text.
  EXPECT_EQ(cpu.disassemble(0x1000), "00001000  4E71" + std::string(18, ' ') + " nop");
  // Twelve bytes and more get no padding.
  const std::vector<uint16_t> twelve = {0x21BC, 0x1234, 0x5678, 0x0130, 0x0000, 0x0010};
  cpu.load(0x2000, twelve);
  int len = 0;
  EXPECT_EQ(cpu.disassemble(0x2000, &len),
            "00002000  " + hex_of(twelve) + " move.l  #$12345678, ($00000010,A0,D0.w)");
  const std::vector<uint16_t> longest = {0x23B0, 0x0133, 0x1234, 0x5678, 0x9ABC, 0xDEF0,
                                         0x0133, 0x1111, 0x2222, 0x3333, 0x4444};
  cpu.load(0x3000, longest);
  const std::string text = cpu.disassemble(0x3000, &len);
  // An opcode word and, for each of the two operands, a full extension word with four displacement
  // words: 1 + 2 * 5 = 11 words.
  EXPECT_EQ(len, 22);
  // Eight address digits, two spaces, 44 hex digits and one space make 55 characters, so nothing
  // of the bytes is cut and no padding is added.
  EXPECT_EQ(text.substr(0, 55), "00003000  " + hex_of(longest) + " ");
  EXPECT_LE(text.size(), 135u) << text;
  // From here on a logged bus access or a changed function code would show: looking at code in the
  // debugger must not disturb the machine.
  cpu.logging = true;
  cpu.function_code = 0;
  cpu.disassemble(0x1000);
  EXPECT_TRUE(cpu.accesses.empty());
  EXPECT_EQ(cpu.function_code, 0u);
}

// Each thread has its own bus and writes only its own element of out, so no lock is needed and the
// disassembler's own data is what the threads could share.
TEST(M68000Dasm, SeveralThreads) {
  std::vector<std::thread> threads;
  std::vector<std::string> out(4);
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([i, &out] {
      auto cpu = std::make_unique<M68000TestBus>(8);
      // 0x7000 | i is moveq #i, D0, a different text for each thread; a line buffer shared between
      // threads could leave another thread's number in the result.
      cpu->load(0x1000, {static_cast<uint16_t>(0x7000 | i)});
      for (int k = 0; k < 200; ++k) out[i] = cpu->disassemble(0x1000);
    });
  // The strings may be read only after every writer has finished.
  for (auto& t : threads) t.join();
  for (int i = 0; i < 4; ++i)
    EXPECT_NE(out[i].find("moveq   #$0" + std::to_string(i) + ", D0"), std::string::npos);
}

}  // namespace

namespace {

// length is in bytes and may still grow while the listing is read, since the bytes of a long
// instruction can continue on later lines.
struct ObjdumpLine {
  int length = 0;
  std::string mnemonic;
};

// Disassembles `bytes` with binutils; the instruction found at each offset, by offset.
std::map<uint32_t, ObjdumpLine> objdump(const std::vector<uint8_t>& bytes) {
  testing_support::TempDir dir;
  testing_support::write_bytes(dir / "code.bin", bytes);
  // The input is raw bytes without sections or symbols, so the processor has to be named and -D
  // asks for everything to be decoded. Offsets in the listing then start at 0, as in the vector.
  const std::string cmd = "m68k-linux-gnu-objdump -D -b binary -m m68k:68020 " +
                          (dir / "code.bin").string() + " 2>/dev/null";
  std::map<uint32_t, ObjdumpLine> out;
  FILE* p = popen(cmd.c_str(), "r");
  // The empty map is how a failure reaches the caller, which asserts that it got something.
  if (!p) return out;
  char buf[512];
  // The offset of the instruction read last; it means something only once have is true.
  uint32_t current = 0;
  bool have = false;
  while (std::fgets(buf, sizeof buf, p)) {
    std::string l = buf;
    const auto colon = l.find(":\t");
    // Headings and blank lines have no colon followed by a tab.
    if (colon == std::string::npos) continue;
    const uint32_t addr =
        static_cast<uint32_t>(std::strtoul(l.substr(0, colon).c_str(), nullptr, 16));
    const std::string rest = l.substr(colon + 2);
    const auto tab = rest.find('\t');
    const std::string hex = rest.substr(0, tab);
    // Counting digits steps over the blanks between groups: "303c 1234" has 8 digits, so 4 bytes.
    int nibbles = 0;
    for (char ch : hex) nibbles += std::isxdigit(static_cast<unsigned char>(ch)) ? 1 : 0;
    if (tab == std::string::npos) {  // continuation of the previous instruction's bytes
      if (have) out[current].length += nibbles / 2;
      continue;
    }
    std::string mnemonic = rest.substr(tab + 1);
    // An instruction without operands, such as nop, ends at the newline instead of a blank.
    mnemonic = mnemonic.substr(0, mnemonic.find_first_of(" \n"));
    current = addr;
    have = true;
    out[addr] = {nibbles / 2, mnemonic};
  }
  pclose(p);
  return out;
}

// Cuts the mnemonic out of a debugger line by its layout: ten columns of address, the bytes up to
// the first space, the padding, then text up to a space or semicolon. Dots are dropped because
// binutils writes movew where our text has move.w.
std::string our_mnemonic(const std::string& line) {
  std::string text = line.substr(10);
  text = text.substr(text.find(' '));
  text = text.substr(text.find_first_not_of(' '));
  std::string m = text.substr(0, text.find_first_of(" ;"));
  std::string out;
  for (char c : m)
    if (c != '.') out += c;
  return out;
}

// Our mnemonics where binutils spells the same instruction another way.
bool same_mnemonic(const std::string& ours, const std::string& theirs) {
  if (ours == theirs) return true;
  // One more letter at the end is accepted if it is a size: beq matches beqs, beqw and beql. The
  // size itself is therefore not compared; the instruction length, checked by the caller, tells
  // those branch forms apart.
  if (theirs.size() == ours.size() + 1 && theirs.compare(0, ours.size(), ours) == 0 &&
      std::strchr("bswl", theirs.back()))
    return true;  // branch and trap sizes that our text leaves out
  static const std::pair<const char*, const char*> aliases[] = {
      {"dbra", "dbf"}, {"movem", "moveml"}, {"movemw", "moveml"}};
  for (auto [a, b] : aliases)
    if (ours == a && theirs == b) return true;
  return false;
}

// Both disassemblers read the same image, one sampled opcode every kStride bytes with filler words
// between, and are compared at the start of each slot. Without binutils the test is skipped.
TEST(M68000Dasm, LengthsAndMnemonicsMatchBinutils) {
  if (std::system("m68k-linux-gnu-objdump --version >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "m68k-linux-gnu-objdump not installed";
  // Must exceed the longest instruction, 22 bytes, so that no opcode under test takes the next one
  // as its extension word.
  constexpr uint32_t kStride = 32;
  int compared = 0;
  // 0x4E71 makes every extension word a brief-format index; 0x0133 a full-format one with
  // long base and outer displacements.
  for (uint16_t filler : {0x4E71, 0x0133}) {
    M68000TestBus cpu(8);
    std::vector<uint16_t> ops;
    for (uint32_t op = 0; op < 0x10000; ++op) {
      const uint32_t mode = (op >> 3) & 7, reg = op & 7, high = (op >> 9) & 7;
      // Samples the register fields by their ends, 0 and 7, but keeps every register value in mode
      // 7, where it selects the addressing mode. This leaves 14 * 2 * 8 * 22 = 4928 opcodes for
      // each filler.
      if (!(high == 0 || high == 7) || !(mode == 7 || reg == 0 || reg == 7)) continue;
      if ((op & 0xF000) == 0xF000 || (op & 0xF000) == 0xA000) continue;  // coprocessor, lines
      ops.push_back(static_cast<uint16_t>(op));
    }
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < ops.size(); ++i) {
      // The slot's address in the bus is also its offset in bytes, so the objdump map can be
      // searched with it: opcode 3 sits at 0x60 in both.
      const uint32_t base = static_cast<uint32_t>(i) * kStride;
      cpu.poke16(base, ops[i]);
      // High byte first, the order in which a 68000 stores a word.
      bytes.push_back(static_cast<uint8_t>(ops[i] >> 8));
      bytes.push_back(static_cast<uint8_t>(ops[i]));
      for (uint32_t k = 2; k < kStride; k += 2) {
        cpu.poke16(base + k, filler);
        bytes.push_back(static_cast<uint8_t>(filler >> 8));
        bytes.push_back(static_cast<uint8_t>(filler));
      }
    }
    const auto theirs = objdump(bytes);
    ASSERT_FALSE(theirs.empty());
    int mismatches = 0;
    for (size_t i = 0; i < ops.size(); ++i) {
      const uint32_t base = static_cast<uint32_t>(i) * kStride;
      int length = 0;
      const std::string line = cpu.disassemble(base, &length);
      // Opcodes that our side calls illegal are not compared.
      if (line.find("ILLEGAL") != std::string::npos) continue;
      const auto it = theirs.find(base);
      // binutils decodes straight through the filler, so an instruction begun there may run over
      // the start of a slot and leave no entry for it; .short is data that it did not decode.
      if (it == theirs.end() || it->second.mnemonic == ".short") continue;
      ++compared;
      const std::string ours = our_mnemonic(line);
      if (length != it->second.length || !same_mnemonic(ours, it->second.mnemonic)) {
        // Every mismatch counts, but only the first 20 for each filler are printed.
        if (++mismatches <= 20)
          ADD_FAILURE() << line << "  |  binutils: " << it->second.mnemonic << " length "
                        << it->second.length;
      }
    }
    EXPECT_EQ(mismatches, 0) << "filler " << std::hex << filler;
  }
  // Guards against passing because nearly everything was skipped; the count runs over both
  // fillers.
  EXPECT_GT(compared, 3000);
}

}  // namespace
