/*
 * Checks that values written to a snapshot read back in the same order and as little-endian bytes,
 * that reading or skipping past the end throws SnapshotError, and that file names sort without
 * regard to case.
 */
#include "platform/snapshot.h"

#include <gtest/gtest.h>

#include "platform/file_util.h"

namespace {

TEST(Snapshot, RoundTripIsLittleEndianAndGrowsPastTheStartSize) {
  SnapshotWriter w(4);
  w.u8(0x12);
  w.u16(0x3456);
  w.i32(-2);
  w.boolean(true);
  for (int i = 0; i < 60000; ++i) w.u8(static_cast<uint8_t>(i));
  // The values before the loop take 1 + 2 + 4 + 1 = 8 bytes, already past the start size of 4.
  ASSERT_EQ(w.size(), 8u + 60000u);
  const auto& d = w.data();
  EXPECT_EQ(d[1], 0x56);
  EXPECT_EQ(d[2], 0x34);
  // -2 is 0xFFFFFFFE, so its low byte FE comes first, at offset 3, and its high byte at offset 6.
  EXPECT_EQ(d[3], 0xFE);
  EXPECT_EQ(d[6], 0xFF);

  SnapshotReader r(d);
  EXPECT_EQ(r.u8(), 0x12);
  EXPECT_EQ(r.u16(), 0x3456);
  EXPECT_EQ(r.i32(), -2);
  EXPECT_TRUE(r.boolean());
  r.skip(60000);
  EXPECT_EQ(r.remaining(), 0u);
}

TEST(Snapshot, ShortBufferIsAnErrorNotAReadPastTheEnd) {
  const uint8_t three[3] = {1, 2, 3};
  struct Case {
    const char* name;
    void (*read)(SnapshotReader&);
  };
  const Case cases[] = {
      {"u32 from 3 bytes", [](SnapshotReader& r) { r.u32(); }},
      {"u16 after u16",
       [](SnapshotReader& r) {
         r.u16();
         // The first read leaves one byte of the three, too few for this one.
         r.u16();
       }},
      {"bytes",
       [](SnapshotReader& r) {
         uint8_t b[4];
         r.bytes(b, 4);
       }},
      {"skip", [](SnapshotReader& r) { r.skip(4); }},
  };
  for (const auto& c : cases) {
    SnapshotReader r(three, 3);
    EXPECT_THROW(c.read(r), SnapshotError) << c.name;
  }
  SnapshotReader empty(nullptr, 0);
  EXPECT_THROW(empty.u8(), SnapshotError);
}

TEST(FileNames, SortIgnoresCase) {
  std::vector<std::string> names = {"b.p2", "A.P1", "a.p3", "B.p1", "c"};
  sort_file_names(names);
  EXPECT_EQ(names, (std::vector<std::string>{"A.P1", "a.p3", "B.p1", "b.p2", "c"}));
}

}  // namespace
