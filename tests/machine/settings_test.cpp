// ctest-labels: framework
#include "machine/settings.h"

#include <gtest/gtest.h>

namespace {

// Fields are moved off their defaults first, so the expectations prove that reset_settings writes
// them rather than finds them right. VTP is changed as well, but it has to keep its value.
TEST(Settings, ResetGivesTheDefaults) {
  settings.machine_options.Delay = 1;
  settings.coin_values.InMeter[3] = 9;
  settings.coin_values.OutTriac[2] = 9;
  settings.io_map[7] = {3, 4};
  settings.cash_totals.TotalIn = 500;
  settings.cash_totals.VTP = 1234;
  settings.game_identity.name[0] = 'X';
  settings.board_options.hopper_input_bits = 0;
  // InputMatrix and AuxInputPending are globals outside settings, yet the same reset has to clear
  // them.
  InputMatrix[3] = 0xFF;
  AuxInputPending = 5;

  reset_settings();

  EXPECT_EQ(settings.machine_options.Delay, 5000);
  EXPECT_EQ(settings.machine_options.DMDelay, 5000);
  EXPECT_EQ(settings.coin_values.InMeter[0], 1);
  EXPECT_EQ(settings.coin_values.OutMeter[1], 1);
  EXPECT_EQ(settings.coin_values.InMeter[3], 0);
  EXPECT_EQ(settings.coin_values.OutTriac[2], 0);
  EXPECT_EQ(settings.sense.MeterSense, -1);
  EXPECT_EQ(settings.sense.TriacSenseMask, 255);
  EXPECT_EQ(settings.sound_settings.SampleRate, 16000);
  EXPECT_EQ(settings.sound_settings.Channels, 1);
  EXPECT_EQ(settings.board_options.hopper_input_bits, 80);
  EXPECT_EQ(settings.io_map[7].type, 0);
  EXPECT_EQ(settings.cash_totals.TotalIn, 0);
  EXPECT_EQ(settings.cash_totals.VTP, 1234) << "the program's counter survives a game load";
  EXPECT_EQ(settings.game_identity.name[0], 0);
  EXPECT_EQ(InputMatrix[3], 0);
  EXPECT_EQ(AuxInputPending, 0);
  EXPECT_EQ(settings.run_flags.file_loading, 0);
}

TEST(Settings, InputNumbersMapToMatrixBits) {
  reset_settings();
  struct Case {
    int input, byte, bit;
  };
  // The byte is input / 8 and the bit input % 8: 37 gives byte 4, bit 5. 128 comes back to the
  // place of input 0.
  const Case cases[] = {{0, 0, 0}, {7, 0, 7}, {8, 1, 0}, {37, 4, 5}, {127, 15, 7}, {128, 0, 0}};
  for (const auto& c : cases) {
    // The whole byte is compared below, so a bit left by an earlier row would fail this one.
    clear_inputs();
    set_input(c.input, true);
    EXPECT_EQ(InputMatrix[c.byte], 1 << c.bit) << "input " << c.input;
    EXPECT_TRUE(input_pressed(c.input)) << "input " << c.input;
    set_input(c.input, false);
    EXPECT_EQ(InputMatrix[c.byte], 0) << "input " << c.input;
  }
}

TEST(Settings, KeyCodesOfStakeAndJackpotTexts) {
  struct Case {
    const char* text;
    int code;
  };
  // A text without a code gives 0, and "5p" gives the same 0 as an empty text.
  for (auto c :
       {Case{"", 0}, Case{"5p", 0}, Case{"10p", 1}, Case{"20p", 2}, Case{"25p", 3}, Case{"30p", 4}})
    EXPECT_EQ(stake_key_code(c.text), c.code) << c.text;
  // The last letter counts: "£8T" and "£8C" differ in it alone and give 6 and 5.
  for (auto c : {Case{"", 0}, Case{"£5C", 8}, Case{"£8T", 6}, Case{"£8C", 5}, Case{"£10C", 7},
                 Case{"£15C", 9}, Case{"£25C", 10}})
    EXPECT_EQ(jackpot_key_code(c.text), c.code) << c.text;
}

}  // namespace
