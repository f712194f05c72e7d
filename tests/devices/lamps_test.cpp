// ctest-labels: mpu4-dev framework
#include "devices/lamps.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/snapshot.h"

namespace {

// Sums the whole store, so a test can also show that no other lamp was touched.
int total_changes(const lamps& l) {
  int n = 0;
  for (uint8_t c : l.changes) n += c;
  return n;
}

TEST(Lamps, StrobedLampHoldsThenDecaysWithTwoChanges) {
  lamps l;
  // Base 64 plus column 2 times 8 gives lamp 80. A hold of 18 survives 17 decays and the
  // eighteenth turns the lamp off, so it collects one change for on and one for off.
  EXPECT_TRUE(l.write_strobe(0x01, 2, 64, 18));  // lamp 64 + 16
  for (int t = 0; t < 17; ++t) {
    EXPECT_FALSE(l.decay(320)) << "tick " << t;
    EXPECT_TRUE(l.lit(80));
  }
  EXPECT_TRUE(l.decay(320));
  EXPECT_FALSE(l.lit(80));
  EXPECT_EQ(l.changes[80], 2);
  EXPECT_EQ(total_changes(l), 2);
}

TEST(Lamps, RefreshBeforeDecayReloadsWithoutAChange) {
  lamps l;
  l.write_strobe(0x81, 0, 0, 18);
  l.decay(320);
  // Returns false because nothing switched; the hold still goes back from 17 to 18.
  EXPECT_FALSE(l.write_strobe(0x81, 0, 0, 18));
  EXPECT_EQ(l.hold[0], 18);
  EXPECT_EQ(l.hold[7], 18);
  EXPECT_EQ(l.changes[0], 1);
  EXPECT_EQ(l.changes[7], 1);
  EXPECT_EQ(total_changes(l), 2);
}

TEST(Lamps, DecayCountIsBounded) {
  lamps l;
  l.write_strobe(0xFF, 7, 256, 1);  // lamps 312-319
  // The argument is a number of lamps, not an index: 312 covers lamps 0 to 311 and leaves these
  // eight alone, although their hold is down to 1.
  EXPECT_FALSE(l.decay(312));
  EXPECT_TRUE(l.lit(319));
  // A count beyond the store is cut to its size, and a negative one does nothing.
  EXPECT_TRUE(l.decay(100000));
  EXPECT_FALSE(l.lit(319));
  EXPECT_FALSE(l.decay(-5));
}

// The low three bits choose the column and the top five are an inverted mask, starting at lamp
// 128. 0x03 has a top part of 0, so mask 31 lights all five lamps from 128 + 3 * 8 = 152.
TEST(Lamps, SmallExtender) {
  struct Case {
    const char* name;
    uint8_t data;
    std::vector<int> lit;
  } cases[] = {
      {"all five of column 3", 0x03, {152, 153, 154, 155, 156}},
      {"mask 31 - 30 = 1", 0xF1, {136}},
      {"top five bits set: mask 0", 0xFA, {}},
  };
  for (const auto& c : cases) {
    lamps l;
    l.write_extender_small(c.data);
    std::vector<int> lit;
    // Walks the whole store so that a stray lamp fails the case as well as a missing one.
    for (int i = 0; i < lamps::kLamps; ++i)
      if (l.lit(i)) lit.push_back(i);
    EXPECT_EQ(lit, c.lit) << c.name;
    for (int i : c.lit) EXPECT_EQ(l.hold[i], 18) << c.name;
  }
}

TEST(Lamps, LargeExtenderActsOnStrobeEdgesOnly) {
  lamps l;
  l.write_extender_large1(0x83, 2, true);  // strobe 0 -> 0x80: base 2 * 8 + 128
  EXPECT_TRUE(l.lit(144));
  EXPECT_TRUE(l.lit(145));
  EXPECT_EQ(l.hold[144], 18);
  EXPECT_EQ(l.extender_pending, 1);
  EXPECT_EQ(l.extender_strobe, 0x80);

  // Bit 2 would light lamp 146, but without a change in bit 7 the data is not used.
  l.write_extender_large1(0x84, 2, true);  // same strobe bit: only pending clears
  EXPECT_FALSE(l.lit(146));
  EXPECT_EQ(l.extender_pending, 0);

  l.write_extender_large1(0x01, 1, false);  // edge, but disabled: records only
  EXPECT_FALSE(l.lit(200));
  EXPECT_EQ(l.extender_pending, 1);
  EXPECT_EQ(l.extender_strobe, 0);

  lamps m;
  // The second large extender holds its lamps for 10 ticks instead of 18, and its toggle flips
  // even on a write without a strobe edge.
  m.write_extender_large2(0x81, 0, true);
  EXPECT_EQ(m.hold[128], 10);
  EXPECT_EQ(m.extender_toggled, 1);
  m.write_extender_large2(0x81, 0, true);
  EXPECT_EQ(m.extender_toggled, 0);
  EXPECT_EQ(m.extender_pending, 0);
}

TEST(Lamps, DirectWritersCountOneChangePerSwitch) {
  lamps l;
  l.set_byte(0x1F, 1, 0);  // bits 4, 0, 1, 2, 3 -> lamps 8, 12, 13, 14, 15
  for (int i = 8; i < 16; ++i) EXPECT_EQ(l.lit(i), i == 8 || i >= 12) << "lamp " << i;
  EXPECT_EQ(l.hold[8], 1);
  l.set_byte(0x1F, 1, 0);
  EXPECT_EQ(l.changes[8], 1);

  EXPECT_TRUE(l.set_lamp(300, true));
  // set_lamp uses a hold of its own, 232, and returns whether the lamp switched.
  EXPECT_EQ(l.hold[300], 232);
  EXPECT_FALSE(l.set_lamp(300, true));
  EXPECT_TRUE(l.set_lamp(300, false));
  // Switching on and off again leaves a count of one here, where a strobe followed by decay leaves
  // two.
  EXPECT_EQ(l.changes[300], 1);
}

TEST(Lamps, OutOfRangeIndexesAreIgnored) {
  lamps l;
  EXPECT_FALSE(l.set_lamp(320, true));
  EXPECT_FALSE(l.set_lamp(-1, true));
  l.write_row16(0xFFFF, 19, 5);  // lamps 304-319 in range
  EXPECT_TRUE(l.lit(319));
  l.write_row16(0xFFFF, 20, 5);  // 320-335: none exists
  l.write_row16(0xFFFF, -3, 5);
  // Row 39 with offset 8 begins at lamp 320, the first index past the store.
  l.set_byte(0xFF, 39, 8);
  l.write_strobe(0xFF, 200, 0, 18);
  l.write_strobe(0xFF, INT32_MAX, INT32_MAX, 18);  // no overflow on the way to the check
  l.write_packet(std::vector<uint8_t>{0x80, 0, 1}.data(), 3, INT32_MAX, INT32_MAX);
  int lit = 0;
  for (int i = 0; i < lamps::kLamps; ++i) lit += l.lit(i);
  // Only the 16 lamps of row 19 may be lit; every other call above falls outside the store.
  EXPECT_EQ(lit, 16);
}

TEST(Lamps, Packet) {
  lamps l;
  // Groups 0 and 2, then one skipped byte.
  const uint8_t packet[] = {0xA0, 0x01, 0x81, 0x02, 0x77};
  // The high bits of the first byte select groups, bit 7 being group 0, so 0xA0 means groups 0 and
  // 2. A lamp is 128 times the index, plus the group, plus 8 times the bit. The result is the
  // number of bytes consumed.
  EXPECT_EQ(l.write_packet(packet, sizeof packet, 0, 1), 5);
  EXPECT_TRUE(l.lit(128 + 0 + 0));   // group 0, bit 0
  EXPECT_TRUE(l.lit(128 + 0 + 56));  // group 0, bit 7
  EXPECT_TRUE(l.lit(128 + 2 + 8));   // group 2, bit 1
  EXPECT_EQ(l.hold[128], 40);
  EXPECT_EQ(l.changes[128], 1);
  // A packet that stops early uses what is there and no more.
  EXPECT_EQ(l.write_packet(packet, 3, 0, 1), 3);
  EXPECT_EQ(l.write_packet(packet, 1, 0, 1), 1);
  // Index 2 starts at lamp 256; index 3 would be past the store.
  EXPECT_EQ(l.write_packet(packet, sizeof packet, 0, 3), 5);
}

// A refresh walks only the range of lamps with changes: whatever any writer, the decay, a
// refresh of fewer lamps or a state load did before, it shows exactly the lamps a walk of the
// whole store would show, and takes one change from each.
TEST(Lamps, ARefreshShowsWhatAWalkOfTheWholeStoreWould) {
  // The fixed seed gives the same operations on every run, so the round number in a failure
  // message is enough to reproduce it.
  std::mt19937 rng(1234);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  lamps l;
  SnapshotWriter saved;
  // Gives the state load a valid record even if it is picked before any later save.
  l.save_state(saved);
  for (int round = 0; round < 20000; ++round) {
    const uint8_t data = static_cast<uint8_t>(rng());
    const uint8_t packet[] = {data, static_cast<uint8_t>(rng()), 0x5A, 0xA5, 0x0F, 0xF0};
    std::string op;
    switch (pick(11)) {
      case 0:
        op = "strobe";
        // Columns up to 39 on top of base 128 run past lamp 319, so ignored writes are part of the
        // mix.
        l.write_strobe(data, pick(40), pick(2) * 128, 1 + pick(20));
        break;
      case 1:
        op = "small extender";
        l.write_extender_small(data);
        break;
      case 2:
        op = "large extender 1";
        l.write_extender_large1(data, pick(16), pick(2));
        break;
      case 3:
        op = "large extender 2";
        l.write_extender_large2(data, pick(16), pick(2));
        break;
      case 4:
        op = "byte";
        l.set_byte(data, pick(40), pick(3) * 8);
        break;
      case 5:
        op = "row16";
        l.write_row16(static_cast<uint16_t>(rng()), pick(20), 1 + pick(9));
        break;
      case 6:
        op = "packet";
        // The length is 2 to 6, never more than the six bytes of the array.
        l.write_packet(packet, 2 + pick(5), 0, pick(3));
        break;
      case 7:
        op = "set lamp";
        l.set_lamp(pick(lamps::kLamps), pick(2));
        break;
      case 8:
        op = "decay";
        l.decay(pick(lamps::kLamps + 1));
        break;
      case 9: {
        op = "state load";
        // Half of the loads save first and restore the present state; the others bring back an
        // older one, whose lamps can differ from the current ones.
        if (pick(2)) {
          saved = SnapshotWriter();
          l.save_state(saved);
        }
        SnapshotReader in(saved.data());
        l.load_state(in);
        break;
      }
      default:
        op = "reset";
        l.reset();
        break;
    }
    // About one refresh in four covers fewer lamps, possibly none. Changes beyond its end must
    // stay pending for a later round.
    const int count = pick(4) == 0 ? pick(lamps::kLamps + 1) : lamps::kLamps;
    std::vector<int> want;
    // A plain model of the refresh, copied before take_changes alters the counts: each lamp below
    // count with changes is listed once, in rising order, and loses one change.
    std::vector<uint8_t> left(l.changes.begin(), l.changes.end());
    for (int i = 0; i < count; ++i)
      if (left[static_cast<std::size_t>(i)] != 0) {
        want.push_back(i);
        --left[static_cast<std::size_t>(i)];
      }
    std::vector<int> shown;
    l.take_changes(count, [&](int i) { shown.push_back(i); });
    ASSERT_EQ(shown, want) << "round " << round << " after " << op << ", refreshing " << count;
    // Compares all counts, including those past the refreshed range, which must not have moved.
    ASSERT_EQ(std::vector<uint8_t>(l.changes.begin(), l.changes.end()), left)
        << "round " << round << " after " << op;
  }
}

}  // namespace
