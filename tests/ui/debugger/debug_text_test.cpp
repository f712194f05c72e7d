// ctest-labels: debugger
// ctest-no-gui
#include "ui/debugger/debug_text.h"

#include <gtest/gtest.h>

#include <map>

// Digits shift in from the right, four bits each, and a star adds a nibble with value and mask 0:
// "12*4" gives 0x1204 under FFFFFF0F. Other characters are dropped without taking a place, so "1
// 2-x3" is 0x123. Of nine digits the first is shifted out. Empty text has mask 0, while "zz" has
// text but no digits and gets a full mask.
TEST(WatchPattern, ParsesDigitsWildcardsAndSkippedCharacters) {
  struct Case {
    const char* text;
    uint32_t value, mask;
  } cases[] = {
      {"12*4", 0x1204, 0xFFFFFF0F},
      {"0A**", 0x0A00, 0xFFFFFF00},
      {"*A", 0x000A, 0xFFFFFF0F},
      {"", 0, 0},
      {"1 2-x3", 0x123, 0xFFFFFFFF},
      {"zz", 0, 0xFFFFFFFF},
      {"123456789", 0x23456789, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    WatchPattern p = parse_watch(c.text);
    EXPECT_EQ(static_cast<uint32_t>(p.value), c.value) << c.text;
    EXPECT_EQ(static_cast<uint32_t>(p.mask), c.mask) << c.text;
  }
}

// The first character is bit 7. In "1x1" the x still takes bit 6, so bits 7 and 5 are set: 0x80 +
// 0x20 = 0xA0.
TEST(FlagText, RoundTripsBitSevenFirst) {
  EXPECT_EQ(flags_to_text(0x10), "00010000");
  EXPECT_EQ(flags_to_text(0x81), "10000001");
  EXPECT_EQ(text_to_flags("00010000"), 0x10);
  EXPECT_EQ(text_to_flags("1x1"), 0xA0);  // other characters keep their place
  EXPECT_EQ(text_to_flags("111111111"), 0xFF);
  EXPECT_EQ(text_to_flags(""), 0);
}

TEST(MemoryLine, ShowsUnmappedBytesAsDashes) {
  // A negative result marks an address as unmapped, here from 0x108 on. Byte 0x41 shows as A in
  // the text column; the control codes 01 to 07 and the unmapped bytes show as dots.
  auto read = [](uint32_t a) -> int32_t {
    return a >= 0x108 ? -1 : static_cast<int32_t>(a == 0x100 ? 'A' : a & 0xFF);
  };
  EXPECT_EQ(memory_line(0x100, read),
            "00000100  41 01 02 03 04 05 06 07 -- -- -- -- -- -- -- --  A...............");
}

// The value is cut from its low end: a byte write of 0x1234 stores only 34, and a double word pads
// with zero bytes in front.
TEST(SplitWrite, StoresBigEndianByWidth) {
  using P = std::vector<std::pair<uint32_t, uint8_t>>;
  EXPECT_EQ(split_write(0x100, 0x1234, WriteWidth::DWord),
            (P{{0x100, 0x00}, {0x101, 0x00}, {0x102, 0x12}, {0x103, 0x34}}));
  EXPECT_EQ(split_write(0x100, 0x1234, WriteWidth::Word), (P{{0x100, 0x12}, {0x101, 0x34}}));
  EXPECT_EQ(split_write(0x100, 0x1234, WriteWidth::Byte), (P{{0x100, 0x34}}));
}

// The third field is the width in digits, which also limits what is parsed: two digits cut 1FF to
// FF.
TEST(RegisterText, FormatsAndParsesByDescriptor) {
  RegisterDescriptor word{"W", "W", 4};
  RegisterDescriptor byte{"B", "B", 2};
  RegisterDescriptor flags{"F", "F", 8, RegisterDescriptor::Format::Binary8};
  EXPECT_EQ(register_text(word, 0xAB), "00AB");
  EXPECT_EQ(register_text(flags, 0x10), "00010000");
  EXPECT_EQ(register_value(byte, "1FF"), 0xFFu);
  EXPECT_EQ(register_value(word, ""), 0xFFFFu);  // an empty edit writes -1, cut to the width
  EXPECT_EQ(register_value(flags, "00010000"), 0x10u);
  EXPECT_EQ(code_line_address("1234   LDA #$01"), "1234");
}
