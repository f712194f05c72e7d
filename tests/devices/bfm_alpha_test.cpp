// ctest-labels: devices framework
#include "devices/bfm_alpha.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device_record_check.h"
#include "test_support.h"

namespace {

// Raises the reset line, because decode_byte ignores bytes while the display is disabled. Most
// tests start from this state, push whole bytes through feed or feed_bytes, and then compare the
// cells and the change counters. Only the serial test assembles its bytes bit by bit through
// write_lines.
BFMalpha enabled_display() {
  BFMalpha d;
  d.set_reset_line(true);
  return d;
}

// Takes ints so that a test can list a computed code such as 0xD0 | mode in braces without a
// narrowing error.
void feed_bytes(BFMalpha& d, const std::vector<int>& bytes) {
  for (int b : bytes) d.decode_byte(static_cast<uint8_t>(b));
}
void feed(BFMalpha& d, const std::string& text) {
  // Text runs through the same decoder as commands, so '.' and ',' join the previous cell and ':'
  // starts a segment pattern. The cast keeps a signed char from reaching the decoder as a negative
  // number.
  for (char c : text) d.decode_byte(static_cast<uint8_t>(c));
}

// The character codes of the cells, '.' marking a point after a cell.
std::string text_of(const std::array<int32_t, 16>& cells) {
  std::string s;
  for (int32_t c : cells) {
    s += static_cast<char>(c & 0xFF);
    // A point adds a character, so 16 cells can give a longer string: "AB." yields 17 characters.
    // Bits 16 and up, which hold segment patterns, do not show here.
    if (c & 0xFF00) s += static_cast<char>((c >> 8) & 0xFF);
  }
  return s;
}

// In the right-to-left case 0x93 puts the cursor on cell 3, so A, B and C land in cells 3, 2 and
// 1. In the scroll cases 0xF3 ends the window at cell 3, so only the last four of the five letters
// remain.
TEST(BfmAlpha, WriteModesAndWindow) {
  struct Case {
    const char* name;
    std::vector<int> setup;
    std::string text;
    std::string expected;
  } cases[] = {
      {"left to right with a point", {}, "AB.", "AB.              "},
      {"right to left", {0x93, 0xA1}, "ABC", " CBA            "},
      {"scroll left in the window", {0xA2, 0xF3}, "ABCDE", "BCDE            "},
      {"scroll right in the window", {0x93, 0xA3, 0xF3}, "ABCDE", "EDCB            "},
      {"ignored codes", {}, "A%&;B", "AB              "},
  };
  for (const Case& c : cases) {
    BFMalpha d = enabled_display();
    feed_bytes(d, c.setup);
    feed(d, c.text);
    EXPECT_EQ(text_of(d.cells), c.expected) << c.name;
  }
}

// 0xE2 and 0xF5 set a window over cells 2 to 5, both ends included. 0xB1 clears inside it, 0xB2
// clears outside it, 0xB3 clears everything, and 0xB8 fills the outside with the character that
// follows.
TEST(BfmAlpha, WindowClearsAndFills) {
  struct Case {
    std::vector<int> bytes;
    std::string expected;
  } cases[] = {
      {{0xE2, 0xF5, 0xB1}, "AB    GHIJKLMNOP"},
      {{0xE2, 0xF5, 0xB8, 'X'}, "XXCDEFXXXXXXXXXX"},
      {{0xE2, 0xF5, 0xB2}, "  CDEF          "},
      {{0xE2, 0xF5, 0xB3}, "                "},
  };
  for (const Case& c : cases) {
    BFMalpha d = enabled_display();
    feed(d, "ABCDEFGHIJKLMNOP");
    uint8_t before = d.text_changes;
    feed_bytes(d, c.bytes);
    EXPECT_EQ(text_of(d.cells), c.expected);
    // However many cells a command alters, it counts as one change. The cast makes the sum wrap
    // like the eight-bit counter.
    EXPECT_EQ(d.text_changes, static_cast<uint8_t>(before + 1));
  }
}

TEST(BfmAlpha, Brightness) {
  struct Case {
    int code;
    uint8_t brightness;
  } cases[] = {{0, 31}, {1, 24}, {3, 16}, {7, 0}};
  for (const Case& c : cases) {
    BFMalpha d = enabled_display();
    // None of the expected results is 5, so a code that was ignored would fail.
    d.brightness = 5;
    feed_bytes(d, {0x84, c.code});
    EXPECT_EQ(d.brightness, c.brightness) << c.code;
    EXPECT_EQ(d.brightness_changes, 1);
    EXPECT_EQ(text_of(d.cells), std::string(16, ' ')) << "the value byte is not a character";
  }
}

TEST(BfmAlpha, EscapeWritesASegmentPattern) {
  BFMalpha d = enabled_display();
  // The low byte of a pattern comes first: 0x34, 0x12 becomes 0x1234 in the upper half of the
  // cell, with the character bits left at zero. The leading 0x80 uses up no cell.
  feed_bytes(d, {0x80, ':', 0x34, 0x12, ':', 0xFF, 0xFF});
  EXPECT_EQ(d.cells[0], 0x12340000);
  // Cells are signed, so a pattern with its top bit set is negative and is compared as unsigned.
  EXPECT_EQ(static_cast<uint32_t>(d.cells[1]), 0xFFFF0000u);
  EXPECT_EQ(d.cursor, 2);
}

TEST(BfmAlpha, AttributesAndLowerCase) {
  BFMalpha d = enabled_display();
  // The window is cells 4 to 7, and 0x81 sets the attribute outside it: cell 0 gets it, cell 5
  // does not.
  feed_bytes(d, {0xE4, 0xF7, 0x81});
  EXPECT_EQ(d.cells[0] & BFMalpha::kAttribute, BFMalpha::kAttribute);
  EXPECT_EQ(d.cells[5] & BFMalpha::kAttribute, 0);
  // Each lower-case write flips kLowerCase and keeps the attribute. Cell 0 is written twice and
  // ends without the flag, while cell 1 is written once and keeps it.
  feed_bytes(d, {0x90, 'a', 0x90, 'a', 'b'});
  EXPECT_EQ(d.cells[0], 'a' | BFMalpha::kAttribute) << "toggled twice";
  EXPECT_EQ(d.cells[1], 'b' | BFMalpha::kAttribute | BFMalpha::kLowerCase);
  feed_bytes(d, {0x83});
  EXPECT_EQ(d.cells[1], 'b' | BFMalpha::kLowerCase);
}

TEST(BfmAlpha, ChangeCountsOnlyForVisibleChanges) {
  BFMalpha d = enabled_display();
  feed(d, "A");
  uint8_t after_a = d.text_changes;
  // 0x90 moves the cursor back to cell 0, so the next letter overwrites the A.
  feed_bytes(d, {0x90, 'A'});
  EXPECT_EQ(d.text_changes, after_a) << "same code in mode 0";
  feed_bytes(d, {0x90, 'B'});
  EXPECT_EQ(d.text_changes, after_a + 1);
  feed(d, ".");
  feed(d, ",");
  EXPECT_EQ(d.text_changes, after_a + 2) << "the second point replaces the first";
}

TEST(BfmAlpha, FlashingOverTime) {
  BFMalpha d = enabled_display();
  feed(d, "HELLO");
  // 0xC2 asks for two dark phases and 0xD3 flashes the whole display.
  feed_bytes(d, {0xC2, 0xD3});
  std::string phases;  // one character per tick: 'd' dark, 'l' lit
  for (int t = 1; t <= 100; ++t) {
    d.flash_tick();
    phases += d.dark ? 'd' : 'l';
  }
  // The first dark phase covers ticks 20 to 39 and the second 60 to 79, after which the display
  // stays lit.
  std::string expected = std::string(19, 'l') + std::string(20, 'd') + std::string(20, 'l') +
                         std::string(20, 'd') + std::string(21, 'l');
  EXPECT_EQ(phases, expected);
  EXPECT_EQ(d.flash_timer, 0) << "stopped after two dark phases";
}

TEST(BfmAlpha, FlashModesBlankTheirPart) {
  struct Case {
    int mode;
    std::string shown;
  } cases[] = {{1, "AB  EFGH"}, {2, "  CD    "}, {3, "        "}};
  for (const Case& c : cases) {
    BFMalpha d = enabled_display();
    feed_bytes(d, {0xE2, 0xF3});
    feed(d, "ABCDEFGH");
    feed_bytes(d, {0xC0, 0xD0 | c.mode});
    // The display first goes dark on the twentieth tick, so the loop stops just inside a dark
    // phase.
    for (int t = 0; t < 20; ++t) d.flash_tick();
    // Mode 1 blanks the window, cells 2 and 3, mode 2 blanks the rest, and mode 3 blanks both. The
    // blanking exists only in shown_cells; the stored text stays whole.
    EXPECT_EQ(text_of(d.shown_cells()).substr(0, 8), c.shown) << "mode " << c.mode;
    EXPECT_EQ(text_of(d.cells).substr(0, 8), "ABCDEFGH");
    feed_bytes(d, {0xD0});
    EXPECT_EQ(d.dark, 0) << "mode 0 stops at once";
  }
}

TEST(BfmAlpha, CountZeroFlashesUntilStopped) {
  BFMalpha d = enabled_display();
  feed_bytes(d, {0xC0, 0xD3});
  int dark_phases = 0;
  // Dark phases begin at ticks 20, 60, 100 and so on up to 3980, which makes 100. Tick 3990 falls
  // inside the last one, so the stop code has something to end.
  for (int t = 0; t < 3990; ++t) {
    bool was = d.dark;
    d.flash_tick();
    if (!was && d.dark) ++dark_phases;
  }
  EXPECT_EQ(dark_phases, 100);
  ASSERT_EQ(d.dark, 1);
  feed_bytes(d, {0xC0});
  EXPECT_EQ(d.dark, 0);
}

TEST(BfmAlpha, SerialLinesAssembleBytes) {
  BFMalpha d;
  d.write_lines(true, true, true);  // first call after enable: reset, no shift
  EXPECT_EQ(d.text_changes, 1);
  EXPECT_EQ(d.brightness_changes, 1);
  for (uint8_t byte : {uint8_t('H'), uint8_t('I')}) {
    // Bits go out highest first, and the data line holds its value while the clock goes high and
    // then low.
    for (int b = 7; b >= 0; --b) {
      bool data = !((byte >> b) & 1);  // the data line is inverted
      d.write_lines(true, true, data);
      d.write_lines(true, false, data);
    }
  }
  EXPECT_EQ(text_of(d.cells).substr(0, 2), "HI");
  // Dropping the enable here keeps the text on the display, whereas set_reset_line(false) blanks
  // the cells.
  d.write_lines(false, true, true);
  d.decode_byte('X');
  EXPECT_EQ(text_of(d.cells).substr(0, 3), "HI ") << "ignored while disabled";
}

TEST(BfmAlpha, ResetLine) {
  BFMalpha d = enabled_display();
  feed(d, "AB");
  uint8_t before = d.text_changes;
  d.set_reset_line(false);
  EXPECT_EQ(d.text_changes, before + 1);
  EXPECT_EQ(d.enabled, 0);
  EXPECT_EQ(text_of(d.cells), std::string(16, ' '));
  d.set_reset_line(true);
  // 0x84 leaves the decoder waiting for a brightness value. If the reset did not end that wait,
  // the Z would be swallowed as the value.
  feed_bytes(d, {0x84});
  d.set_reset_line(false);
  d.set_reset_line(true);
  feed(d, "Z");
  EXPECT_EQ(d.cells[0], 'Z') << "a reset ends a pending brightness";
}

TEST(BfmAlpha, UserDefinedCharacter) {
  BFMalpha d = enabled_display();
  // 0xA8 takes seven data bytes. Six are not enough to set the ready flag, and the byte after the
  // seventh is an ordinary character again.
  feed_bytes(d, {0xA8, 1, 2, 3, 4, 5, 6});
  EXPECT_EQ(d.user_char_ready, 0);
  feed_bytes(d, {7, 'A'});
  EXPECT_EQ(d.user_char_ready, 1);
  EXPECT_EQ(d.user_char[6], 7);
  EXPECT_EQ(d.cells[0], 'A');
}

TEST(BfmAlpha, EmptyWindowAndCursorWrap) {
  BFMalpha d = enabled_display();
  feed_bytes(d, {0xE8, 0xF2});  // start after end: an empty window
  feed_bytes(d, {0xB1});
  EXPECT_EQ(text_of(d.cells), std::string(16, ' '));
  feed(d, "ABCDEFGHIJKLMNOP");
  feed_bytes(d, {0xB1});
  EXPECT_EQ(text_of(d.cells), "ABCDEFGHIJKLMNOP") << "nothing is inside";
  feed_bytes(d, {0xB2});
  EXPECT_EQ(text_of(d.cells), std::string(16, ' ')) << "everything is outside";
  feed_bytes(d, {0x95, 0xA2});
  feed(d, "XY");
  EXPECT_EQ(text_of(d.cells), std::string(16, ' ')) << "scrolling an empty window writes nothing";
  feed_bytes(d, {0x91, 0xA3});
  feed(d, "XY");
  EXPECT_EQ(text_of(d.cells), std::string(16, ' '));

  BFMalpha w = enabled_display();
  feed(w, "ABCDEFGHIJKLMNO");  // cursor 15, scroll position 0
  feed_bytes(w, {0xA2});
  // P goes into cell 15 without moving the text. With the cursor back at 0, the scroll position, Q
  // shifts the line left and A drops out.
  feed(w, "P");
  EXPECT_EQ(w.cursor, 0) << "the cursor wraps after the last cell";
  feed(w, "Q");
  EXPECT_EQ(text_of(w.cells), "BCDEFGHIJKLMNOPQ");
}

TEST(BfmAlpha, SnapshotRecord) {
  BFMalpha d = enabled_display();
  feed(d, "SNAP");
  feed_bytes(d, {':', 0x01, 0x80});
  expect_record_round_trip(d, 71);
  SnapshotWriter out;
  d.save_state(out);
  // The cell count sits at offset 4, and the low byte of the first cell follows it.
  EXPECT_EQ(out.data()[4], 16);
  EXPECT_EQ(out.data()[5], 'S');

  BFMalpha loaded;
  SnapshotReader in(out.data());
  loaded.load_state(in);
  // Loading counts as one change of text and of brightness, so a reader of the counters sees that
  // it must redraw.
  EXPECT_EQ(loaded.text_changes, 1);
  EXPECT_EQ(loaded.brightness_changes, 1);
  EXPECT_EQ(loaded.cursor, 5);
}

TEST(BfmAlpha, LoadedCursorOutOfRange) {
  BFMalpha d;
  // Both values are saved as they stand. The load replaces each with 0 and logs one line for each.
  d.cursor = 200;
  d.bit_count = 9;
  SnapshotWriter out;
  d.save_state(out);
  testing_support::RecordingLog log;
  BFMalpha loaded = enabled_display();
  loaded.log.log = &log;
  SnapshotReader in(out.data());
  loaded.load_state(in);
  EXPECT_EQ(loaded.cursor, 0);
  EXPECT_EQ(loaded.bit_count, 0);
  EXPECT_EQ(log.lines.size(), 2u);
  loaded.enabled = 1;
  feed(loaded, "A");
  EXPECT_EQ(loaded.cells[0], 'A');
}

}  // namespace
