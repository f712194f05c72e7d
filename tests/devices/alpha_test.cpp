// ctest-labels: mpu4-dev framework
#include "devices/alpha.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Shifts a byte in most significant bit first, one falling clock edge per bit.
void clock_byte(alpha& a, uint8_t b) {
  for (int i = 7; i >= 0; --i) {
    int bit = (b >> i) & 1;
    // Both calls carry the same data bit, and the clock ends low, so the first call for the next
    // byte is a rise and shifts nothing.
    a.clock_bit(1, bit);
    a.clock_bit(0, bit);
  }
}

// Raising the line comes first because bytes are not decoded while it is low. The counters are
// cleared afterwards so that a test counts only its own changes.
alpha enabled() {
  alpha a;
  a.set_reset_line(1);
  a.text_changes = a.brightness_changes = 0;
  return a;
}

// Keeps the low byte of each cell; a point or comma sits in the bits above it, as in 0x2E00, and
// is dropped.
std::string text(const alpha& a) {
  std::string s;
  for (int32_t c : a.cells) s += static_cast<char>(c & 0xFF);
  return s;
}

// The cursor starts at 15 and moves on before a character is stored, so A lands in cell 0 and P in
// cell 15. Q, the 17th, wraps round to cell 0 and replaces A, which is why all 17 count as
// changes.
TEST(Alpha, BitSerialBytesFillCellsFromZeroAndWrap) {
  alpha a = enabled();
  for (char c : std::string("ABCDEFGHIJKLMNOPQ")) clock_byte(a, static_cast<uint8_t>(c & 0x3F));
  EXPECT_EQ(a.cursor, 0);
  EXPECT_EQ(a.cells[0], 'Q' & 0x3F);
  EXPECT_EQ(a.cells[1], 'B' & 0x3F);
  EXPECT_EQ(a.cells[15], 'P' & 0x3F);
  EXPECT_EQ(a.text_changes, 17);
}

TEST(Alpha, ClockNeedsAFallingEdge) {
  alpha a = enabled();
  a.clock_bit(0, 1);  // no edge: level already 0
  EXPECT_EQ(a.bit_count, 0);
  a.clock_bit(1, 1);  // rising: no shift
  EXPECT_EQ(a.bit_count, 0);
  a.clock_bit(0, 1);
  EXPECT_EQ(a.bit_count, 1);
  EXPECT_EQ(a.shift, 1);
}

// Blank cells hold 0x20. In the first row 0xA4 sets the cursor to 4, and 0x01 then goes to cell 5.
// In the "no change" row 0xAF sets it to 15, and the space wraps to cell 0, which is already
// blank.
TEST(Alpha, Decoding) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int cursor;
    int32_t cell0;
    int32_t cell5;
    int brightness;
    int digit_count;
    int text_changes;
  } cases[] = {
      {"cursor command", {0xA4, 0x01}, 5, 0x20, 0x01, 0, 0, 1},
      {"code 0 is 0x40", {0x00}, 0, 0x40, 0x20, 0, 0, 1},
      {"codes 0x40-0x7F fold", {0x41}, 0, 0x01, 0x20, 0, 0, 1},
      {"point attaches once", {0x01, 0x2E, 0x2E}, 0, 0x01 | 0x2E00, 0x20, 0, 0, 2},
      {"comma and point combine", {0x01, 0x2C, 0x2E}, 0, 0x01 | 0x2E00, 0x20, 0, 0, 2},
      {"same character is no change", {0xAF, 0x20}, 0, 0x20, 0x20, 0, 0, 0},
      {"brightness", {0xE9, 0xE9}, 15, 0x20, 0x20, 9, 0, 0},
      {"digit count 0 means 16", {0xC0}, 15, 0x20, 0x20, 0, 16, 0},
      {"0x80-0x9F ignored", {0x85, 0x9F}, 15, 0x20, 0x20, 0, 0, 0},
  };
  for (const auto& c : cases) {
    alpha a = enabled();
    for (uint8_t b : c.bytes) clock_byte(a, b);
    EXPECT_EQ(a.cursor, c.cursor) << c.name;
    EXPECT_EQ(a.cells[0], c.cell0) << c.name;
    EXPECT_EQ(a.cells[5], c.cell5) << c.name;
    EXPECT_EQ(a.brightness, c.brightness) << c.name;
    EXPECT_EQ(a.digit_count, c.digit_count) << c.name;
    EXPECT_EQ(a.text_changes, c.text_changes) << c.name;
  }
  alpha a = enabled();
  clock_byte(a, 0xE9);
  EXPECT_EQ(a.brightness_changes, 1);
}

TEST(Alpha, ResetLine) {
  alpha a = enabled();
  clock_byte(a, 0x01);
  clock_byte(a, 0xE5);
  a.set_reset_line(0);
  EXPECT_EQ(text(a), std::string(16, ' '));
  EXPECT_EQ(a.brightness, 0);
  EXPECT_EQ(a.cursor, 15);
  // One change for the character and one for the blanking; brightness likewise goes 0 to 5 and
  // back to 0.
  EXPECT_EQ(a.text_changes, 2);
  EXPECT_EQ(a.brightness_changes, 2);
  // While low, bytes are shifted but not decoded.
  clock_byte(a, 0x01);
  EXPECT_EQ(a.shift, 0x01);
  EXPECT_EQ(a.cells[0], ' ');
  a.set_reset_line(1);
  clock_byte(a, 0x02);
  // Landing in cell 0 shows that the byte sent while the line was low did not move the cursor.
  EXPECT_EQ(a.cells[0], 0x02);
}

TEST(Alpha, BoardLineForms) {
  alpha a;
  a.write_mpu3(0x08);  // enable, clock low
  for (int i = 7; i >= 0; --i) {
    // Data travels on bit 5 and the clock on bit 4: for 0x05 only i = 2 and i = 0 give 0x20.
    uint8_t data = ((0x05 >> i) & 1) << 5;
    a.write_mpu3(0x08 | 0x10 | data);
    a.write_mpu3(0x08 | data);
  }
  EXPECT_EQ(a.cells[0], 0x05);
  uint8_t before = a.text_changes;
  a.write_mpu3(0x00);  // enable low while enabled: reset, both counted
  EXPECT_EQ(a.cells[0], ' ');
  EXPECT_EQ(a.text_changes, before + 1);
  a.write_mpu3(0x00);  // already disabled: nothing more
  EXPECT_EQ(a.text_changes, before + 1);

  alpha b;
  b.write_impact(0x04);
  b.write_bytes(std::vector<uint8_t>{0x03}.data(), 1);
  uint8_t changes = b.text_changes;
  b.write_impact(0x00);  // reset without counting
  EXPECT_EQ(b.cells[0], ' ');
  EXPECT_EQ(b.text_changes, changes);

  // Boards that hand over whole bytes have no reset line to raise.
  alpha c;
  // 0xA2 sets the cursor to 2, so the two characters fall in cells 3 and 4.
  const uint8_t msg[] = {0xA2, 0x08, 0x09};
  c.write_bytes(msg, 3);
  EXPECT_EQ(c.cells[3], 0x08);
  EXPECT_EQ(c.cells[4], 0x09);
}

}  // namespace
