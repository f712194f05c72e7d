/*
 * Checks the Z80 disassembler in two ways. Hand-written byte sequences go through dis(), which
 * returns the text and length, and are compared with exact strings. A generated listing of nearly
 * the whole opcode space is then fed to the external z80asm, and its output must match the bytes
 * that were disassembled. That second check depends on each instruction being disassembled at the
 * offset it will occupy in the image, since relative jumps print absolute targets.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "cpu/z80/z80cpu_disasm.h"
#include "test_support.h"

namespace {

struct Line {
  std::string text;
  int length;
};

// Pads or cuts the input to four bytes, because the disassembler peeks four even for shorter
// instructions. Subtracting the address maps a peek back to an index, and the mask keeps that
// right when the address wraps past 0xFFFF.
Line dis(std::vector<uint8_t> bytes, uint16_t address = 0) {
  bytes.resize(4, 0);
  Line l;
  l.length =
      disassembleZ80([&](uint32_t a) { return bytes[(a - address) & 0xFFFF]; }, address, l.text);
  return l;
}

// The mnemonic part of a full line (after the address and six byte columns).
std::string mnemonic(const Line& l) {
  // Four address digits, a colon and a space take 6 columns, and six byte columns of 3 take 18,
  // hence 24. A db text has no such columns and is shorter, so it comes back whole.
  return l.text.size() > 24 ? l.text.substr(24) : l.text;
}

TEST(Z80Disassembler, LinesHoldAddressBytesAndAlignedOperands) {
  const Line l = dis({0x3E, 0x12}, 0x0100);
  EXPECT_EQ(l.text, "0100: 3e 12             ld     a,$12");
  EXPECT_EQ(l.length, 2);
  EXPECT_EQ(l.text.find("ld"), 24u);
  EXPECT_EQ(l.text.find("a,$12"), 31u);
  EXPECT_EQ(dis({0xFD, 0xCB, 0x05, 0xC6}).text, "0000: fd cb 05 c6       set    0,(iy+$05)");
}

TEST(Z80Disassembler, OperandForms) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    uint16_t address;
    const char* text;
    int length;
  };
  // Relative targets count from the end of the two-byte instruction: at 0x1000, 0xFE (-2) gives
  // 0x1002 - 2 = 0x1000, and at 0xFFF0, 0x7F gives 0xFFF2 + 0x7F, which wraps to 0x0071.
  const Case cases[] = {
      {"relative target on itself", {0x18, 0xFE}, 0x1000, "jr     $1000", 2},
      {"relative target forwards", {0x10, 0x7F}, 0xFFF0, "djnz   $0071", 2},
      {"negative displacement", {0xDD, 0x36, 0xFE, 0x12}, 0, "ld     (ix-$02),$12", 4},
      {"displacement 0x80", {0xFD, 0x7E, 0x80}, 0, "ld     a,(iy-$80)", 3},
      {"word operand", {0x21, 0x34, 0x12}, 0, "ld     hl,$1234", 3},
      {"ED word operand", {0xED, 0x73, 0x00, 0xF0}, 0, "ld     ($f000),sp", 4},
      {"port operand", {0xD3, 0x34}, 0, "out    ($34),a", 2},
      {"undocumented shift", {0xCB, 0x37}, 0, "sll    a", 2},
      {"index halves beside real H", {0xDD, 0x64}, 0, "ld     ixh,h", 2},
      {"real H beside memory", {0xFD, 0x66, 0x01}, 0, "ld     h,(iy+$01)", 3},
      {"index added to itself", {0xDD, 0x29}, 0, "add    ix,ix", 2},
      {"bit on indexed memory", {0xDD, 0xCB, 0xFF, 0x7E}, 0, "bit    7,(ix-$01)", 4},
      {"restart", {0xFF}, 0, "rst    38h", 1},
      {"exchange", {0x08}, 0, "ex     af,af'", 1},
      {"ED 70", {0xED, 0x70}, 0, "in     0,(c)", 2},
      {"block repeat", {0xED, 0xBB}, 0, "otdr", 2},
  };
  for (const auto& c : cases) {
    const Line l = dis(c.bytes, c.address);
    EXPECT_EQ(mnemonic(l), c.text) << c.name;
    EXPECT_EQ(l.length, c.length) << c.name;
  }
}

TEST(Z80Disassembler, BytesWithoutAMnemonicBecomeDbTexts) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* text;
    int length;
  };
  const Case cases[] = {
      {"NEG alias", {0xED, 0x4C}, "db     $ed,$4c", 2},
      {"patch opcode", {0xED, 0xFE}, "db     $ed,$fe", 2},
      {"prefix without indexed meaning", {0xDD, 0x00}, "db     $dd", 1},
      {"prefix before a prefix", {0xFD, 0xDD}, "db     $fd", 1},
      {"index register-copy form", {0xDD, 0xCB, 0x05, 0x00}, "db     $dd,$cb,$05", 2},
      {"BIT alias", {0xFD, 0xCB, 0x10, 0x41}, "db     $fd,$cb,$10", 2},
  };
  for (const auto& c : cases) {
    const Line l = dis(c.bytes);
    // The whole text is compared here, as db lines start directly with the mnemonic.
    EXPECT_EQ(l.text, c.text) << c.name;
    EXPECT_EQ(l.length, c.length) << c.name;
  }
}

TEST(Z80Disassembler, PeekWrapsAtTheTopOfMemory) {
  std::array<uint8_t, 65536> mem{};
  mem[0xFFFE] = 0xC3;  // JP nn, its operand word split across the wrap
  mem[0xFFFF] = 0x34;
  mem[0x0000] = 0x12;
  std::vector<uint32_t> peeked;
  std::string text;
  const int n = disassembleZ80(
      [&](uint32_t a) {
        peeked.push_back(a);
        return mem[a & 0xFFFF];
      },
      0xFFFE, text);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(text.substr(24), "jp     $1234");
  // The fourth peek happens although JP takes three bytes, and the callback receives addresses
  // already wrapped to 16 bits.
  EXPECT_EQ(peeked, (std::vector<uint32_t>{0xFFFE, 0xFFFF, 0x0000, 0x0001}));
}

// Every documented opcode, disassembled in sequence, then assembled again at the same origin
// by an independent assembler: the bytes must come back unchanged.
bool documented(const std::vector<uint8_t>& op, const std::string& text) {
  if (text.rfind("db ", 0) == 0) return false;
  // The index halves are searched for anywhere in the text because they can be either operand.
  if (text.find("ixh") != std::string::npos || text.find("ixl") != std::string::npos ||
      text.find("iyh") != std::string::npos || text.find("iyl") != std::string::npos)
    return false;
  if (text.rfind("sll", 0) == 0) return false;
  // IN/OUT with 0, and the ED encodings of LD (nn),HL / LD HL,(nn) that assemblers never emit.
  if (op[0] == 0xED && (op[1] == 0x70 || op[1] == 0x71 || op[1] == 0x63 || op[1] == 0x6B))
    return false;
  return true;
}

TEST(Z80Disassembler, DocumentedOpcodesReassembleToTheSameBytes) {
  if (std::system("z80asm --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no z80asm";
  std::vector<std::vector<uint8_t>> opcodes;
  for (int a = 0; a < 256; ++a) {
    if (a == 0xCB || a == 0xED) {
      for (int b = 0; b < 256; ++b) opcodes.push_back({uint8_t(a), uint8_t(b)});
    } else if (a == 0xDD || a == 0xFD) {
      // 0xCB is left out here because it is followed by a displacement and then the opcode; the
      // next loop builds those four-byte forms.
      for (int b = 0; b < 256; ++b)
        if (b != 0xCB) opcodes.push_back({uint8_t(a), uint8_t(b)});
      for (int b = 0; b < 256; ++b) opcodes.push_back({uint8_t(a), 0xCB, 0x00, uint8_t(b)});
    } else {
      opcodes.push_back({uint8_t(a)});
    }
  }

  const uint8_t operand_sets[2][3] = {{0x85, 0x3C, 0x9A}, {0x7F, 0x00, 0x01}};
  std::vector<uint8_t> image;
  std::vector<std::string> lines;
  std::vector<size_t> starts;
  for (const auto& ops : operand_sets) {
    for (auto op : opcodes) {
      std::vector<uint8_t> bytes = op;
      // A four-byte form already has its opcode last, so only the displacement slot is replaced.
      // Shorter ones are filled up from the set: 0x21 becomes 21 85 3C 9A and reads as ld
      // hl,$3c85.
      if (bytes.size() == 4) bytes[2] = ops[0];
      for (int i = 0; bytes.size() < 4; ++i) bytes.push_back(ops[i]);
      Line l = dis(bytes, static_cast<uint16_t>(image.size()));
      const std::string m = mnemonic(l);
      if (!documented(op, m)) continue;
      starts.push_back(image.size());
      lines.push_back(m);
      // Just the decoded length is kept, so unused filler never enters the image and the next
      // instruction starts right behind this one.
      image.insert(image.end(), bytes.begin(), bytes.begin() + l.length);
    }
  }
  // Beyond this size the 16-bit origin passed to dis() would wrap and no longer match the offset.
  ASSERT_LT(image.size(), 65536u);

  testing_support::TempDir dir;
  {
    // The inner scope closes the stream, so the source is flushed to disk before z80asm reads it.
    std::ofstream src(dir / "all.asm");
    src << "org $0000\n";
    for (const auto& l : lines) src << l << '\n';
  }
  const std::string cmd = "z80asm -o '" + (dir / "all.bin").string() + "' '" +
                          (dir / "all.asm").string() + "' 2>'" + (dir / "err.txt").string() + "'";
  if (std::system(cmd.c_str()) != 0) {
    std::ifstream err(dir / "err.txt");
    FAIL() << "z80asm rejected the listing: "
           << std::string(std::istreambuf_iterator<char>(err), {});
  }
  const auto back = testing_support::read_bytes(dir / "all.bin");
  // Equal sizes are required before slicing, since the offsets in starts index both images.
  ASSERT_EQ(back.size(), image.size());
  for (size_t i = 0; i < starts.size(); ++i) {
    const size_t end = i + 1 < starts.size() ? starts[i + 1] : image.size();
    const std::vector<uint8_t> want(image.begin() + starts[i], image.begin() + end);
    const std::vector<uint8_t> got(back.begin() + starts[i], back.begin() + end);
    EXPECT_EQ(got, want) << lines[i];
  }
}

}  // namespace
