// ctest-labels: devices framework
#include "devices/reel_bank.h"

#include <gtest/gtest.h>

#include <string>

#include "device_record_check.h"
#include "test_support.h"

namespace {

// Coil patterns of the half-step phases 0-7.
constexpr uint8_t kPhase[8] = {1, 5, 4, 6, 2, 10, 8, 9};

// Moves a reel one half-step forward from wherever it stands.
void step_forward(reel_bank& bank, int reel) {
  // The phase is the position modulo 8, which holds across the wrap because 96 is a multiple of 8:
  // from 95 the index is 0, the phase of position 0.
  bank.set_phase(kPhase[(bank.reels[reel].position + 1) & 7], reel);
}

// A pattern moves the reel to the nearest position with that phase. The opposite phase is four
// away either way, so the direction is a fixed choice for each starting phase.
TEST(ReelBank, CoilPatternsStepByTheTable) {
  struct Case {
    const char* name;
    int32_t start;
    uint8_t pattern;
    int32_t expected;
  } cases[] = {
      {"next phase forward", 0, 5, 1},
      {"two phases forward", 1, 6, 3},
      {"opposite phase jumps four", 0, 2, 4},
      {"back two wraps below zero", 0, 8, 94},
      {"opposite of phase 5 goes back four", 5, 5, 1},
      {"opposite of phase 7 goes back four", 7, 6, 3},
      {"all coils on holds", 3, 15, 3},
      {"no coils holds", 3, 0, 3},
  };
  for (const Case& c : cases) {
    reel_bank bank;
    bank.reels[0].position = c.start;
    bank.set_phase(c.pattern, 0);
    EXPECT_EQ(bank.reels[0].position, c.expected) << c.name;
    EXPECT_EQ(bank.changed[0], c.start != c.expected) << c.name;
  }
}

// The reference step table: for each position mod 8 (rows), the half-steps of the coil
// patterns 1, 2, 4, 5, 6, 8, 9 and 10; every other pattern holds the reel.
constexpr int kPatternColumns[8] = {1, 2, 4, 5, 6, 8, 9, 10};
// The tie at four half-steps is +4 in every row except 5 and 7, where it is -4.
constexpr int kReferenceSteps[8][8] = {
    {0, 4, 2, 1, 3, -2, -1, -3}, {-1, 3, 1, 0, 2, -3, -2, 4},  {-2, 2, 0, -1, 1, 4, -3, 3},
    {-3, 1, -1, -2, 0, 3, 4, 2}, {4, 0, -2, -3, -1, 2, 3, 1},  {3, -1, -3, -4, -2, 1, 2, 0},
    {2, -2, 4, 3, -3, 0, 1, -1}, {1, -3, 3, 2, -4, -1, 0, -2},
};

TEST(ReelBank, EveryPatternFromEveryPositionStepsAsTheTable) {
  for (int from = 0; from < reel_bank::kDefaultSteps; ++from) {
    for (int pattern = 0; pattern < 16; ++pattern) {
      int step = 0;
      for (int col = 0; col < 8; ++col)
        if (kPatternColumns[col] == pattern) step = kReferenceSteps[from % 8][col];
      // A new bank for each pair keeps the pattern remembered from an earlier pass out of the
      // result.
      reel_bank bank;
      bank.reels[4].position = from;
      bank.step_reel(static_cast<uint8_t>(pattern), 4);
      // Adding 96 before the modulo keeps a backward step from going negative: from 0, a step of
      // -3 gives 93.
      EXPECT_EQ(bank.reels[4].position, (from + step + 96) % 96)
          << "from " << from << " pattern " << pattern;
    }
  }
}

TEST(ReelBank, SameNibbleTwiceStepsOnce) {
  reel_bank bank;
  bank.write_reels01(0x55);  // reels 0 and 1 to phase 1
  bank.write_reels01(0x55);
  EXPECT_EQ(bank.reels[0].position, 1);
  EXPECT_EQ(bank.reels[1].position, 1);
  bank.write_reels0123(0x4000);  // reel 3 to phase 2: two steps; reels 0-2 pattern 0 hold
  EXPECT_EQ(bank.reels[3].position, 2);
  EXPECT_EQ(bank.reels[0].position, 1);
}

TEST(ReelBank, ReversedWordSwapsOuterCoilBits) {
  reel_bank bank;
  // Bits 0 and 3 change places, so 1000 becomes 0001 and 1100 becomes 0101.
  bank.write_reels0123_reversed(0x00C8);  // reel 0: 8 -> 1 (no step from 0); reel 1: 12 -> 5
  EXPECT_EQ(bank.reels[0].position, 0);
  EXPECT_EQ(bank.reels[0].last_phase, 1);
  EXPECT_EQ(bank.reels[1].position, 1);
  bank.write_reels0123_reversed(0x000F);  // all coils on reads as no pattern at all
  EXPECT_EQ(bank.reels[0].last_phase, 0);
}

TEST(ReelBank, ShownPositionFollowsTheOffset) {
  reel_bank bank;
  bank.setup_reel(0, {.total_steps = 96, .display_offset = 5});
  bank.set_phase(8, 0);
  EXPECT_EQ(bank.reels[0].position, 94);
  // The reel went back two half-steps, and the shown position moves the other way from the offset:
  // 5 + 2 = 7.
  EXPECT_EQ(bank.reels[0].shown_position, 7);
}

TEST(ReelBank, OpticWindowByOptoType) {
  struct Case {
    int32_t opto_type;
    bool inverted;
    std::string lit;  // positions 0-9 where the optic bit is set
  } cases[] = {
      {0, false, "0000000100"}, {1, false, "0000010000"}, {2, false, "0011000000"},
      {3, false, "0111000000"}, {0, true, "1111111011"},
  };
  for (const Case& c : cases) {
    reel_bank bank;
    bank.setup_reel(2, {.optic_inverted = c.inverted, .opto_type = c.opto_type});
    std::string lit;
    // Pattern 9 goes to 95 and the next step uses pattern 1 to return to 0, so the optic bit for
    // position 0 comes from a real step.
    bank.set_phase(9, 2);  // from phase 0 back one step and forward again to reach 0
    step_forward(bank, 2);
    for (int p = 0; p < 10; ++p) {
      ASSERT_EQ(bank.reels[2].position, p);
      lit += (bank.optic_bits & 0x04) ? '1' : '0';
      step_forward(bank, 2);
    }
    EXPECT_EQ(lit, c.lit) << "opto type " << c.opto_type << (c.inverted ? " inverted" : "");
  }
}

TEST(ReelBank, StepDirectionBitsOn120StepReels) {
  reel_bank bank;
  // The low nibble selects the reels to step and the high nibble gives their direction, set for
  // forward. These reels wrap at 120 although the default is 96.
  bank.step_ace1(0x11);
  EXPECT_EQ(bank.reels[0].position, 1);
  bank.step_ace1(0x01);
  bank.step_ace1(0x01);
  EXPECT_EQ(bank.reels[0].position, 119);
  EXPECT_EQ(bank.changed[0], 1);

  std::string lit;
  for (int p = 117; p < 124; ++p) {  // positions 117-119, 0-3
    // Stands one step short, so that the forward step lands on p modulo 120. The optic is lit at
    // 119, 0 and 1.
    bank.reels[1].position = (p - 1) % 120;
    bank.step_ace1(0x22);
    lit += (bank.optic_bits & 0x02) ? '1' : '0';
  }
  EXPECT_EQ(lit, "0011100");
}

TEST(ReelBank, ControllerCommandReplies) {
  reel_bank bank;
  // The h reply gives two characters for each of four reels, low digit first, each 0x50 plus the
  // digit: 0x23 becomes 0x53 0x52.
  bank.reels[1].position = 0x23;
  struct Case {
    std::string command;
    std::string reply;
  } cases[] = {
      {"i", "AWP"},    {"h", std::string("D\x50\x50\x53\x52\x50\x50\x50\x50", 9)},
      {"g", "A\x50P"}, {"x", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(bank.command(c.command), c.reply) << c.command;
}

// Characters past 9 carry on the digits, so ':' is 10 and ';' is 11. A code without a speed of its
// own, such as 00, gives 60000.
TEST(ReelBank, MotorSpeedCodes) {
  struct Case {
    const char* digits;  // characters 1 and 2: low and high nibble of the code
    int32_t period;
  } cases[] = {{"68", 36000},  {"78", 52000}, {"98", 72000}, {":8", 84000},
               {";8", 150000}, {"88", 60000}, {"00", 60000}};
  for (const Case& c : cases) {
    reel_bank bank;
    EXPECT_EQ(bank.command(std::string("\x41") + c.digits + "j"), "v");
    EXPECT_EQ(bank.motor_period, c.period) << c.digits;
  }
}

TEST(ReelBank, ControllerMovesEnabledReelsAtTheMotorPeriod) {
  reel_bank bank;
  for (int r = 0; r < 4; ++r) bank.setup_reel(r, {.display_offset = -3});
  EXPECT_FALSE(bank.run_motors(1000000)) << "motors stopped until a speed is set";
  // The literals are split because a hex escape takes in every hex digit after it, so the 88 would
  // otherwise become part of the first character.
  bank.command(
      "\x41"
      "88j");
  // Reel 0: 5 steps forward; reel 1: 0x123 steps back.
  EXPECT_EQ(bank.command("\x48"
                         "0050"
                         "1832"
                         "0000"
                         "0000"
                         "b"),
            "v");
  // Digit pairs come low digit first: 00 and 50 read as 0x00 and 0x05. For reel 1, 18 reads as
  // 0x81, whose top bit means backward, and 32 as 0x23, which gives -0x123.
  EXPECT_EQ(bank.reels[0].pending, 5);
  EXPECT_EQ(bank.reels[1].pending, -0x123);
  // The low digit of the middle character has one bit for each reel with steps left: 3 is reels 0
  // and 1.
  EXPECT_EQ(bank.command("g"), "A\x53P");
  bank.command(
      "\x44"
      "10000000f");  // only reel 0 enabled

  // Time adds up between calls, so 59999 and then 1 make one period. The million passed while the
  // motors were stopped was not saved up.
  EXPECT_FALSE(bank.run_motors(59999));
  EXPECT_TRUE(bank.run_motors(1));
  EXPECT_EQ(bank.reels[0].position, 1);
  // Here position and offset are added: 1 - 3 = -2, which wraps to 94.
  EXPECT_EQ(bank.reels[0].shown_position, 94) << "a negative offset still shows in range";
  for (int i = 0; i < 4; ++i) bank.run_motors(60000);
  EXPECT_EQ(bank.reels[0].position, 5);
  EXPECT_EQ(bank.reels[1].position, 0) << "reel 1 is not enabled";
  // A sixth period moves nothing, because the five pending steps are used up.
  bank.run_motors(60000);
  EXPECT_EQ(bank.reels[0].position, 5);
  EXPECT_EQ(bank.command("g"), "A\x52P");
}

// Missing digits count as zero: b alone replaces the 7 pending steps with 0, and j alone gives the
// default period.
TEST(ReelBank, ShortCommandTextReadsOnlyWhatIsThere) {
  reel_bank bank;
  bank.reels[0].pending = 7;
  EXPECT_EQ(bank.command("b"), "v");
  EXPECT_EQ(bank.reels[0].pending, 0);
  EXPECT_EQ(bank.command("f"), "v");
  EXPECT_EQ(bank.command("j"), "v");
  EXPECT_EQ(bank.motor_period, 60000);
}

TEST(ReelBank, BadLayoutValuesAreIgnoredAndLogged) {
  testing_support::RecordingLog log;
  reel_bank bank;
  bank.log.log = &log;
  bank.setup_reel(0, {.total_steps = 0, .opto_type = 2});
  bank.setup_reel(1, {.total_steps = -8});
  bank.setup_reel(2, {.opto_type = 4});
  bank.setup_reel(6, {});
  EXPECT_EQ(bank.reels[0].total_steps, 96);
  // Type 2 lights positions 2 and 3, so the window's start value is itself outside the window.
  EXPECT_EQ(bank.reels[0].window_start, 1) << "the valid opto type still applies";
  EXPECT_EQ(bank.reels[1].total_steps, 96);
  EXPECT_EQ(bank.reels[2].window_end, 0);
  EXPECT_EQ(log.lines.size(), 4u);
  for (int i = 0; i < 3; ++i) bank.set_phase(kPhase[1 + i], 0);
  EXPECT_EQ(bank.reels[0].position, 3);
}

// A step of four is larger than this reel, so adding the size once is not enough: 0 - 4 + 3 is
// still negative. The offset of 7 is larger than the reel as well.
TEST(ReelBank, TinyReelsStayInRange) {
  reel_bank bank;
  bank.setup_reel(0, {.total_steps = 3, .display_offset = 7});
  for (uint8_t p : {2, 9, 1, 8, 6, 10, 4, 5, 2}) {
    bank.set_phase(p, 0);
    ASSERT_GE(bank.reels[0].position, 0);
    ASSERT_LT(bank.reels[0].position, 3);
    ASSERT_GE(bank.reels[0].shown_position, 0);
    ASSERT_LT(bank.reels[0].shown_position, 3);
  }
}

TEST(ReelBank, SnapshotRecord) {
  reel_bank bank;
  bank.setup_reel(1, {.total_steps = 200,
                      .optic_inverted = true,
                      .opto_type = 1,
                      .display_offset = -3,
                      .layout_offset = 4,
                      .layout_flag = 1,
                      .layout_stops = 20});
  bank.set_phase(2, 1);
  bank.reels[3].pending = -12;
  bank.reels[3].motor_enabled = 1;
  // Six reels of 44 bytes each make 264.
  expect_record_round_trip(bank, 264);

  SnapshotWriter out;
  bank.save_state(out);
  for (int r = 0; r < 6; ++r) EXPECT_EQ(out.data()[r * 44 + 43], 0) << "padding of reel " << r;

  reel_bank loaded;
  SnapshotReader in(out.data());
  loaded.load_state(in);
  // Loading marks every reel as changed, including those that stand where a new bank has them.
  for (int r = 0; r < 6; ++r) EXPECT_EQ(loaded.changed[r], 1) << "reel " << r;
  EXPECT_EQ(loaded.reels[1].position, 4);
  EXPECT_EQ(loaded.reels[1].total_steps, 200);
}

TEST(ReelBank, LoadedRecordOutOfRange) {
  reel_bank bank;
  // Set directly in the fields, because setup_reel would refuse a total of 0.
  bank.reels[0].total_steps = 0;
  bank.reels[0].position = -7;
  bank.reels[1].total_steps = 10;
  bank.reels[1].position = 25;
  SnapshotWriter out;
  bank.save_state(out);

  testing_support::RecordingLog log;
  reel_bank loaded;
  loaded.log.log = &log;
  SnapshotReader in(out.data());
  loaded.load_state(in);
  EXPECT_EQ(loaded.reels[0].total_steps, 96);
  // The total is replaced by 96 first and the position wrapped with it: -7 + 96 = 89. Reel 1 keeps
  // its total, so 25 becomes 5.
  EXPECT_EQ(loaded.reels[0].position, 89);
  EXPECT_EQ(loaded.reels[1].position, 5);
  // Only the bad total is logged; positions are wrapped silently.
  EXPECT_EQ(log.lines.size(), 1u);
  loaded.set_phase(2, 0);
  // 89 has phase 1, from which pattern 2 steps forward three.
  EXPECT_EQ(loaded.reels[0].position, 92);
}

}  // namespace
