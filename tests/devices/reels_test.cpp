// ctest-labels: mpu4-dev framework
#include "devices/reels.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "machine/settings.h"

namespace {

class Reels : public ::testing::Test {
 protected:
  void SetUp() override { settings.machine_options.Reel = 0; }
  void TearDown() override { settings.machine_options.Reel = 0; }
};

TEST_F(Reels, HalfStepSequenceTurnsOneWayAndBack) {
  reels r;
  r.position[0] = 0;
  // Each pattern is the one that holds the next position, so in turn they walk the reel.
  const int forward[] = {1, 3, 2, 6, 4, 12, 8, 9};
  for (int i = 0; i < 8; ++i) {
    EXPECT_TRUE(r.step_reel(forward[i], 0)) << "step " << i;
    EXPECT_EQ(r.position[0], i + 1);
  }
  EXPECT_FALSE(r.step_reel(9, 0));  // repeating the holding pattern does not move
  EXPECT_TRUE(r.step_reel(8, 0));
  EXPECT_EQ(r.position[0], 7);
  EXPECT_EQ(r.display_position[0], 89);
}

TEST_F(Reels, WrapsAtNinetySix) {
  reels r;
  r.position[1] = 95;  // row 7: pattern 1 moves +2
  r.step_reel(9, 1);   // row 7, pattern 9: +1
  EXPECT_EQ(r.position[1], 0);
  EXPECT_EQ(r.display_position[1], 0);
  EXPECT_EQ(r.changed[1], 1);
  r.step_reel(9, 1);  // row 0, pattern 9: 0
  r.step_reel(8, 1);  // row 0, pattern 8: -1
  EXPECT_EQ(r.position[1], 95);
  EXPECT_EQ(r.display_position[1], 1);
}

TEST_F(Reels, OpticWindows) {
  struct Case {
    int type;
    int position;
    bool lit;
  } cases[] = {{0, 3, true}, {0, 4, false}, {0, 93, true},  {0, 92, false},
               {1, 5, true}, {1, 11, true}, {1, 12, false}, {1, 4, false},
               {2, 2, true}, {2, 3, false}, {2, 93, true},  {3, 0, false}};
  for (const auto& c : cases) {
    reels r;
    r.opto_type[2] = static_cast<uint8_t>(c.type);
    r.position[2] = c.position;
    r.step_reel(0, 2);  // pattern 0 never moves; only the optic is recomputed
    EXPECT_EQ((r.optic_byte & 0x10) != 0, c.lit) << "type " << c.type << " at " << c.position;
  }
  reels r;
  r.position[4] = 0;
  r.step_reel(0, 4);
  EXPECT_EQ(r.optic_byte, 0);  // reels 4 and up have no optic bit
}

TEST_F(Reels, OtherWiringLeavesTheOpticByteAlone) {
  settings.machine_options.Reel = 2;
  reels r{&settings.machine_options.Reel};
  r.position[0] = 0;
  r.optic_byte = 0x81;
  r.step_reel(1, 0);
  EXPECT_EQ(r.optic_byte, 0x81);
}

TEST_F(Reels, PairedWritersSkipZeroAndRepeats) {
  // The low nibble drives the first reel of the pair, the high nibble the second.
  struct Pair {
    const char* name;
    void (reels::*write)(uint8_t);
    int first;
  } pairs[] = {{"reels 0 and 1", &reels::step_pair_low, 0},
               {"reels 2 and 3", &reels::step_pair_high, 2}};
  for (const Pair& p : pairs) {
    SCOPED_TRACE(p.name);
    reels pair;             // every reel at 2
    (pair.*p.write)(0x42);  // first reel pattern 2 (row 2: +1), second pattern 4 (+3)
    EXPECT_EQ(pair.position[static_cast<size_t>(p.first)], 3);
    EXPECT_EQ(pair.position[static_cast<size_t>(p.first + 1)], 5);
    (pair.*p.write)(0x42);
    EXPECT_EQ(pair.position[static_cast<size_t>(p.first)], 3);
    EXPECT_EQ(pair.position[static_cast<size_t>(p.first + 1)], 5);
    for (int other = 0; other < 6; ++other) {
      if (other != p.first && other != p.first + 1) {
        EXPECT_EQ(pair.position[static_cast<size_t>(other)], 2) << "reel " << other;
      }
    }
  }
  reels r;
  r.step_pair_low(0x42);
  r.step_pair_low(0x06);  // high nibble 0: reel 1 untouched
  EXPECT_EQ(r.position[1], 5);
  EXPECT_EQ(r.last_pattern[1], 4);
  r.step_pair_high(0x06);
  EXPECT_EQ(r.position[2], 4);
  EXPECT_EQ(r.position[3], 2);
  r.step_reel_bits(0x29, 4);  // bits 5, 3, 0 -> pattern 4 | 2 | 1 = 7: no move
  EXPECT_EQ(r.position[4], 2);
  r.step_reel_bits(0x20, 4);  // pattern 4: row 2 -> +3
  EXPECT_EQ(r.position[4], 5);
  r.step_reels45(0x31);
  EXPECT_EQ(r.position[5], 2 + 0);  // row 2, pattern 3: 0
  EXPECT_FALSE(r.step_reel(1, 10));
}

TEST_F(Reels, TwoPhaseForm) {
  reels r;
  r.position[0] = 0;
  r.steps_per_symbol[0] = 8;  // display every 4 half-steps
  r.steps_per_symbol[1] = 1;  // below 2: every step
  r.position[1] = 0;
  r.position[2] = 94;
  r.step_two_phase(0x00);  // phase 0 at row 0: +2
  EXPECT_EQ(r.position[0], 2);
  EXPECT_EQ(r.changed[0], 0);
  EXPECT_EQ(r.changed[1], 1);
  EXPECT_EQ(r.display_position[1], 94);
  r.step_two_phase(0x02);  // reel 0 phase 2 at row 2: +2
  EXPECT_EQ(r.position[0], 4);
  EXPECT_EQ(r.changed[0], 1);
  EXPECT_EQ(r.display_position[0], 92);
  EXPECT_EQ(r.optic_byte & 1, 0);
  EXPECT_EQ(r.optic_byte & 4, 4);  // reel 2 held at 94
}

// The half-steps each coil pattern (columns 0-15) gives from each position mod 8 (rows), and the
// two-coil form's by phase 0-3: the reference tables, as text.
const char* const kReferenceSteps[8] = {
    "0 1 3 2 -3 0 0 0 -1 0 0 0 -2 0 0 0", "0 0 2 1 0 0 3 0 -2 -1 0 0 -3 0 0 0",
    "0 -1 1 0 3 0 2 0 -3 -2 0 0 0 0 0 0", "0 -2 0 -1 2 0 1 0 0 -3 0 0 3 0 0 0",
    "0 -3 -1 -2 1 0 0 0 3 0 0 0 2 0 0 0", "0 0 -2 -3 0 0 -1 0 2 3 0 0 1 0 0 0",
    "0 3 -3 0 -1 0 -2 0 1 2 0 0 0 0 0 0", "0 2 0 3 -2 0 -3 0 0 1 0 0 -1 0 0 0",
};
const char* const kReferenceTwoPhase[8] = {"2 0 0 -2", "0 0 0 0", "0 -2 2 0", "0 0 0 0",
                                           "-2 0 0 2", "0 0 0 0", "0 2 -2 0", "0 0 0 0"};

std::vector<int> numbers(const char* text) {
  std::istringstream in(text);
  std::vector<int> v;
  for (int n; in >> n;) v.push_back(n);
  return v;
}

TEST_F(Reels, EveryPatternFromEveryPositionStepsAsTheTables) {
  // Two turns' worth of starting points, so that the wrap at 0 and 95 is crossed both ways.
  for (int start = 0; start < 2 * reels::kSteps; start += 5) {
    const int from = start % reels::kSteps;
    const std::vector<int> row = numbers(kReferenceSteps[from % 8]);
    ASSERT_EQ(row.size(), 16u);
    for (int pattern = 0; pattern < 16; ++pattern) {
      reels r;
      r.position[3] = from;
      r.step_reel(pattern, 3);
      EXPECT_EQ(r.position[3], (from + row[static_cast<size_t>(pattern)] + 96) % 96)
          << "from " << from << " pattern " << pattern;
    }
    const std::vector<int> two = numbers(kReferenceTwoPhase[from % 8]);
    ASSERT_EQ(two.size(), 4u);
    for (int phase = 0; phase < 4; ++phase) {
      reels r;
      r.position[1] = from;
      r.step_two_phase(static_cast<uint8_t>(phase << 2));
      EXPECT_EQ(r.position[1], (from + two[static_cast<size_t>(phase)] + 96) % 96)
          << "from " << from << " phase " << phase;
    }
  }
}

}  // namespace
