// ctest-labels: m6800
// Cross-check of the 6800 disassembler against an independent assembler (crasm): each source
// line is assembled, our disassembler decodes the bytes, and length, mnemonic and operand values
// must agree after both texts are normalised.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "cpu/m6800/mc6800_disasm.h"
#include "test_support.h"

namespace {

// The order matters for the offsets: source_6800 emits this list first, so the branches sit at
// $1000, $1002 and so on up to $101E, and all aim at $1020. BRA then carries offset $1E and BSR
// offset 0. Lines put before the list shift these offsets, which must stay within a signed byte.
const char* const kBranches[] = {"BRA", "BHI", "BLS", "BCC", "BCS", "BNE", "BEQ", "BVC",
                                 "BVS", "BPL", "BMI", "BGE", "BLT", "BGT", "BLE", "BSR"};
const char* const kInherent6800[] = {
    "NOP",  "TAP",  "TPA",  "INX",  "DEX",  "CLV",  "SEV",  "CLC",  "SEC",  "CLI",  "SEI",
    "SBA",  "CBA",  "TAB",  "TBA",  "DAA",  "ABA",  "TSX",  "INS",  "PULA", "PULB", "DES",
    "TXS",  "PSHA", "PSHB", "RTS",  "RTI",  "WAI",  "SWI",  "NEGA", "COMA", "LSRA", "RORA",
    "ASRA", "ASLA", "ROLA", "DECA", "INCA", "TSTA", "CLRA", "NEGB", "COMB", "LSRB", "RORB",
    "ASRB", "ASLB", "ROLB", "DECB", "INCB", "TSTB", "CLRB"};
// JMP stands among the unary names because it shares their two forms, indexed and extended.
const char* const kUnaryMemory[] = {"NEG", "COM", "LSR", "ROR", "ASR", "ASL",
                                    "ROL", "DEC", "INC", "TST", "JMP", "CLR"};
// Stems only: source_6800 appends A or B, so "LDA" becomes "LDAA". The stores are listed apart
// because they get no immediate form.
const char* const kAccumulatorOps[] = {"SUB", "CMP", "SBC", "AND", "BIT",
                                       "LDA", "EOR", "ADC", "ORA", "ADD"};

std::vector<std::string> source_6800() {
  std::vector<std::string> lines;
  for (const char* b : kBranches) lines.push_back(std::string(b) + " $1020");
  for (const char* op : kInherent6800) lines.push_back(op);
  for (const char* op : kUnaryMemory) {
    lines.push_back(std::string(op) + " $10,X");
    lines.push_back(std::string(op) + " $1234");
  }
  for (const char* op : kAccumulatorOps) {
    for (const char* acc : {"A", "B"}) {
      std::string m = std::string(op) + acc;
      lines.push_back(m + " #$5A");
      // $40 fits in one byte and is there for the direct form; $ABCD below needs the extended one.
      lines.push_back(m + " $40");
      lines.push_back(m + " $07,X");
      lines.push_back(m + " $ABCD");
    }
  }
  for (const char* st : {"STAA", "STAB", "STS", "STX"}) {
    lines.push_back(std::string(st) + " $41");
    lines.push_back(std::string(st) + " $08,X");
    lines.push_back(std::string(st) + " $BEEF");
  }
  for (const char* ld : {"CPX", "LDS", "LDX"}) {
    lines.push_back(std::string(ld) + " #$1234");
    lines.push_back(std::string(ld) + " $42");
    lines.push_back(std::string(ld) + " $09,X");
    lines.push_back(std::string(ld) + " $C000");
  }
  lines.push_back("JSR $0A,X");
  lines.push_back("JSR $E000");
  return lines;
}

std::vector<std::string> source_6801() {
  // JSR $44 is the direct form, which the 6800 lacks; source_6800 therefore lists JSR only as
  // indexed and extended.
  std::vector<std::string> lines = {"LSRD", "ASLD", "PULX", "PSHX", "ABX", "MUL", "JSR $44"};
  for (const char* op : {"SUBD", "ADDD", "LDD"}) {
    lines.push_back(std::string(op) + " #$1234");
    lines.push_back(std::string(op) + " $42");
    lines.push_back(std::string(op) + " $09,X");
    lines.push_back(std::string(op) + " $C000");
  }
  for (const char* op : {"STD $43", "STD $0B,X", "STD $D000"}) lines.push_back(op);
  return lines;
}

struct Assembled {
  uint16_t address;
  std::vector<uint8_t> bytes;
  std::string source;
};

// Assembles with crasm and reads the listing: "ADDR BYTES   LINE   SOURCE".
std::vector<Assembled> assemble(const testing_support::TempDir& dir, const char* cpu,
                                const std::vector<std::string>& lines) {
  auto src = dir / (std::string(cpu) + ".asm");
  {
    // The inner block closes the stream, so the text is flushed to disk before crasm opens the
    // file.
    std::ofstream f(src);
    f << " CPU " << cpu << "\n * = $1000\n";
    // The leading space keeps the mnemonic out of the column where a label would start.
    for (auto& l : lines) f << " " << l << "\n";
  }
  auto lst = dir / (std::string(cpu) + ".lst");
  std::string cmd = "crasm -o '" + (dir / "out.s19").string() + "' '" + src.string() + "' > '" +
                    lst.string() + "' 2>&1";
  // A non-zero status, such as the shell's for a command it cannot find, gives an empty result,
  // which cross_check turns into a skip.
  if (std::system(cmd.c_str()) != 0) return {};
  std::ifstream in(lst);
  // The groups are address, byte digits and source text; the listing's own line number is matched
  // but dropped. Rows of another shape are passed over, and the count check in cross_check notices
  // if an instruction went with them.
  std::regex row(R"(^([0-9A-F]{4}) ([0-9A-F]+)\s+\d+\s+(.*\S)\s*$)");
  std::vector<Assembled> out;
  std::string line;
  while (std::getline(in, line)) {
    std::smatch m;
    if (!std::regex_match(line, m, row)) continue;
    Assembled a;
    a.address = static_cast<uint16_t>(std::stoul(m[1], nullptr, 16));
    std::string hex = m[2];
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
      a.bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    a.source = m[3];
    out.push_back(a);
  }
  return out;
}

// Mnemonic and the numbers of an operand; `all_hex` for our text, '$' marks hex in the source.
std::pair<std::string, std::vector<long>> normalise(const std::string& text, bool all_hex) {
  // Both texts go through this map, so it only has to bring the two spellings together: our "LDA
  // #5A" and the source's "LDAA #$5A" both end as LDAA with the value 90.
  static const std::map<std::string, std::string> kAlias = {
      {"LDA", "LDAA"}, {"LDB", "LDAB"}, {"STA", "STAA"}, {"STB", "STAB"},
      {"ORA", "ORAA"}, {"ORB", "ORAB"}, {"CMPX", "CPX"}};
  std::istringstream s(text);
  std::string mnemonic, operand;
  s >> mnemonic;
  // For an inherent instruction nothing is left to read, so the operand stays empty and the number
  // list too.
  std::getline(s, operand);
  if (auto it = kAlias.find(mnemonic); it != kAlias.end()) mnemonic = it->second;
  std::vector<long> numbers;
  std::regex num(all_hex ? R"([0-9A-Fa-f]+)" : R"(\$[0-9A-Fa-f]+|\b[0-9]+\b)");
  std::string rest = operand;
  // Our indexed form names the register as "x": not a number.
  if (all_hex)
    rest = std::regex_replace(rest, std::regex(R"([xs]\+)"), "+");
  else
    rest = std::regex_replace(rest, std::regex(R"(,X)"), "");
  // Comparing values in their order of appearance makes padding irrelevant: "$0040" and "$40" both
  // give 64.
  for (std::sregex_iterator it(rest.begin(), rest.end(), num), end; it != end; ++it) {
    std::string t = it->str();
    if (t[0] == '$')
      numbers.push_back(std::stol(t.substr(1), nullptr, 16));
    else
      numbers.push_back(std::stol(t, nullptr, all_hex ? 16 : 10));
  }
  return {mnemonic, numbers};
}

void cross_check(uint32_t variant, const char* cpu, const std::vector<std::string>& lines) {
  testing_support::TempDir dir;
  auto assembled = assemble(dir, cpu, lines);
  // The skip, like the ASSERT lines, leaves only this helper; a caller with a second cross_check
  // goes on to it.
  if (assembled.empty()) GTEST_SKIP() << "crasm is not installed";
  ASSERT_EQ(assembled.size(), lines.size());
  for (const auto& a : assembled) {
    std::array<uint8_t, 65536> mem{};
    for (size_t i = 0; i < a.bytes.size(); ++i) mem[(a.address + i) & 0xFFFF] = a.bytes[i];
    std::string text;
    const auto disassemble = variant ? disassemble6301 : disassemble6800;
    int len = disassemble([&](uint32_t p) { return mem[p & 0xFFFF]; }, a.address, text);
    ASSERT_GE(text.size(), 18u) << a.source << ": " << text;
    EXPECT_EQ(len, static_cast<int>(a.bytes.size())) << a.source << ": " << text;
    auto ours = normalise(text.substr(18), true);
    auto theirs = normalise(a.source, false);
    EXPECT_EQ(ours.first, theirs.first) << a.source << ": " << text;
    EXPECT_EQ(ours.second, theirs.second) << a.source << ": " << text;
  }
}

TEST(M6800Disassembler, AgreesWithCrasmOn6800) {
  cross_check(0, "6800", source_6800());
}
TEST(M6800Disassembler, AgreesWithCrasmOn6801) {
  // The plain 6800 set runs here as well, this time through disassemble6301.
  cross_check(1, "6801", source_6800());
  cross_check(1, "6801", source_6801());
}

}  // namespace
