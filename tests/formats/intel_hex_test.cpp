// ctest-labels: framework
#include "formats/intel_hex.h"

#include <gtest/gtest.h>

#include <fstream>

#include "test_support.h"

namespace {

using testing_support::TempDir;

// Writes small Intel HEX files into a temporary folder, loads them into a zeroed 64 KiB image and
// compares the result code with the bytes that arrived. The result tells how the load finished: at
// the end record, at the end of the file, stopped by a record it rejects, or not opened. Memory is
// checked beside the result because a stopped load keeps what it stored before the stop.
void write_text(const std::filesystem::path& p, const std::string& text) {
  // Binary mode keeps the \r\n pairs as given, and the temporary stream closes at the end of the
  // statement, so the file is complete before the loader opens it.
  std::ofstream(p, std::ios::binary) << text;
}

TEST(IntelHex, LoadsRecordsUntilTheEndRecord) {
  TempDir dir;
  // The last record has a valid checksum (01 + AA + 55 is 0x100), so the end record before it is
  // the one thing that keeps 0xAA out of address 0.
  write_text(dir / "rom.hex",
             ":03C0000001020337\r\n"
             ":02FFFE00C00041\r\n"
             ":00000001FF\r\n"
             ":01000000AA55\r\n");
  std::array<uint8_t, 65536> mem{};
  EXPECT_EQ(load_intel_hex(mem, dir / "rom.hex"), HexResult::kEndRecord);
  EXPECT_EQ(mem[0xC000], 0x01);
  EXPECT_EQ(mem[0xC002], 0x03);
  EXPECT_EQ(mem[0xFFFE], 0xC0);
  EXPECT_EQ(mem[0x0000], 0x00) << "nothing after the end record";
}

TEST(IntelHex, DamagedFiles) {
  struct Case {
    const char* name;
    const char* text;
    HexResult result;
    std::vector<std::pair<int, int>> expect;  // address, byte
  };
  // Data is stored before the checksum is judged: 01 + 10 + 02 + 33 is 0x46, which needs BA, so FF
  // stops the load although 0x33 stays at 0x1002.
  const Case cases[] = {
      {"bad checksum in the third record keeps its data and stops",
       ":0110000011DE\n:0110010022CC\n:0110020033FF\n:0110030044A8\n",
       HexResult::kStopped,
       {{0x1000, 0x11}, {0x1001, 0x22}, {0x1002, 0x33}, {0x1003, 0x00}}},
      {"no end record", ":0110000011DE\n", HexResult::kEndOfFile, {{0x1000, 0x11}}},
      {"unknown record type",
       ":0200000400FA\n:0110000011DE\n",
       HexResult::kStopped,
       {{0x1000, 0x00}}},
      {"lower-case digit ends the load", ":0110000011de\n", HexResult::kStopped, {}},
      {"cut off inside a record", ":0410000011", HexResult::kStopped, {{0x1000, 0x11}}},
      {"record past 0xFFFF drops the overflow",
       ":04FFFE00A1A2A3A475\n",
       HexResult::kEndOfFile,
       {{0xFFFE, 0xA1}, {0xFFFF, 0xA2}, {0x0000, 0x00}, {0x0001, 0x00}}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    write_text(dir / "rom.hex", c.text);
    std::array<uint8_t, 65536> mem{};
    EXPECT_EQ(load_intel_hex(mem, dir / "rom.hex"), c.result) << c.name;
    for (auto [a, v] : c.expect) EXPECT_EQ(mem[a], v) << c.name << " at " << a;
  }
  std::array<uint8_t, 65536> mem{};
  EXPECT_EQ(load_intel_hex(mem, "/nonexistent/rom.hex"), HexResult::kNotOpened);
}

}  // namespace
