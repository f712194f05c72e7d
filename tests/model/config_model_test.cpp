// ctest-labels: config framework
#include "model/config_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "boards/board_table.h"
#include "fake_board.h"
#include "formats/number_text.h"
#include "test_support.h"

using namespace config;
using namespace std::chrono_literals;

namespace {

// Returns `answer` and records each question as "caption: text", so a test can check both the
// wording and that no question was asked.
struct FakeConfirm : ConfirmBox {
  bool answer = true;
  std::vector<std::string> asked;
  bool Confirm(const std::string& text, const std::string& caption) override {
    asked.push_back(caption + ": " + text);
    return answer;
  }
};

// `settings` is global, so every test starts by resetting it. `edits` counts the notices that the
// layout was changed, and `stereo` keeps each value passed on to the sound side, in order.
class ConfigModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_settings();
    model.layout_edited = [this] { ++edits; };
    model.set_stereo = [this](bool on) { stereo.push_back(on); };
  }
  // Copies the ten cells into plain ints, which compare with a vector and print readably when a
  // check fails.
  std::vector<int> table(const std::array<Relaxed<int32_t>, 10>& t) {
    return std::vector<int>(t.begin(), t.end());
  }

  ConfigModel model;
  int edits = 0;
  std::vector<bool> stereo;
};

// The two parsers differ in strictness. The decimal one trims spaces and takes the whole text or
// falls back, also beyond 32 bits. The hexadecimal one drops signs, stops at the first foreign
// character, gives -1 only for empty text, and keeps the low 32 bits: "2147483648" read as hex
// digits leaves 0x47483648.
TEST(NumberText, DecimalAndHexadecimalFields) {
  struct Case {
    const char* text;
    // No text in the table reads as -7, so this result can only be the fallback.
    int dec;  // with fallback -7
    int hex;
  };
  const Case cases[] = {
      {"", -7, -1},
      {"12", 12, 0x12},
      {" 12 ", 12, 0x12},
      {"-3", -3, 3},
      {"+4", 4, 4},
      {"+-4", -7, 4},
      {"1x", -7, 1},
      {"zz", -7, 0},
      {"1f", -7, 0x1F},
      {"FF", -7, 255},
      {"99999999999", -7, static_cast<int>(0x99999999u)},
      {"2147483648", -7, static_cast<int>(0x47483648u)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_to_int(c.text, -7), c.dec) << "'" << c.text << "'";
    EXPECT_EQ(hex_to_int(c.text), c.hex) << "'" << c.text << "'";
  }
}

// A source index names table and line together: 0-9 are meters, 10-19 triacs, 20-29 SEC. So 13 is
// triac 3 and 29 is SEC 9. Multiplier indexes 0 to 4 stand for 1, 2, 4, 5 and 10. A pair counts
// only when both of its lists have a selection.
TEST_F(ConfigModelTest, CoinListsStoreSelectedPairsLaterListWinning) {
  struct Pick {
    List list;
    int index;
  };
  struct Case {
    const char* name;
    std::vector<Pick> picks;
    std::vector<int> meters, triacs, secs;
  };
  const std::vector<int> z(10, 0);
  auto with = [&](std::vector<std::pair<int, int>> entries) {
    std::vector<int> v(10, 0);
    for (auto [i, val] : entries) v[i] = val;
    return v;
  };
  const Case cases[] = {
      {"source without multiplier", {{List::CashInSource, 2}}, z, z, z},
      {"multiplier without source", {{List::TokenInMult, 1}}, z, z, z},
      {"one meter pair", {{List::CashInSource, 2}, {List::CashInMult, 4}}, with({{2, 10}}), z, z},
      {"triac and sec sources",
       {{List::CashInSource, 13},
        {List::CashInMult, 1},
        {List::TokenInSource, 29},
        {List::TokenInMult, 3}},
       z,
       with({{3, 2}}),
       with({{9, 5}})},
      {"same meter: token in beats cash in",
       {{List::CashInSource, 0},
        {List::CashInMult, 0},
        {List::TokenInSource, 0},
        {List::TokenInMult, 2}},
       with({{0, 4}}),
       z,
       z},
      {"same meter: cash in 2 beats both",
       {{List::CashInSource2, 5},
        {List::CashInMult2, 3},
        {List::CashInSource, 5},
        {List::CashInMult, 0},
        {List::TokenInSource, 5},
        {List::TokenInMult, 1}},
       with({{5, 5}}),
       z,
       z},
      {"clearing a source drops its pair",
       {{List::CashInSource, 1}, {List::CashInMult, 0}, {List::CashInSource, -1}},
       z,
       z,
       z},
  };
  for (const auto& c : cases) {
    reset_settings();
    // The model is shared by all cases, so the selections of the previous case are cleared. select
    // runs no handler, which leaves the freshly reset tables as they are.
    for (int l = static_cast<int>(List::CashInSource); l < kLists; ++l)
      model.select(static_cast<List>(l), -1);
    edits = 0;
    for (const auto& p : c.picks) model.pick(p.list, p.index);
    const auto& v = settings.coin_values;
    // In the cases with an incomplete pair the table is all zeros although a reset puts 1 into
    // InMeter[0]: each pick rebuilds the whole side from the lists.
    EXPECT_EQ(table(v.InMeter), c.meters) << c.name;
    // When pairs name the same line the later list wins: on meter 5, cash in gives 1, token in 2
    // and cash in 2 gives 5, so 5 is stored.
    EXPECT_EQ(table(v.InTriac), c.triacs) << c.name;
    EXPECT_EQ(table(v.InSEC), c.secs) << c.name;
    EXPECT_EQ(table(v.OutMeter), with({{1, 1}})) << c.name << ": the in lists leave the out side";
    // Each pick is one edit, even one that does not complete a pair.
    EXPECT_EQ(edits, static_cast<int>(c.picks.size())) << c.name;
  }
  // The out side mirrors it into the out tables and leaves the in tables alone.
  reset_settings();
  model.pick(List::CashOutSource, 11);
  model.pick(List::CashOutMult, 2);
  EXPECT_EQ(table(settings.coin_values.OutTriac), with({{1, 4}}));
  EXPECT_EQ(table(settings.coin_values.OutMeter), z);
  EXPECT_EQ(settings.coin_values.InMeter[0].load(), 1);
}

// The reverse way, from tables to lists. The lines are walked upwards and each one that can be
// shown takes the next pair of lists, three on a side.
TEST_F(ConfigModelTest, ShowCoinSourcesFillsListsFromTables) {
  auto& v = settings.coin_values;
  // A reset leaves 1 in InMeter[0] and OutMeter[1]. Both are cleared so that only the lines set
  // below are shown.
  v.InMeter[0] = 0;
  v.OutMeter[1] = 0;
  v.InMeter[1] = 3;  // counted by the accounting, shown nowhere
  v.InMeter[2] = 5;
  v.InTriac[2] = 10;  // the meter of the same line comes first
  v.InTriac[4] = 2;
  v.InSEC[6] = 1;
  v.InSEC[8] = 4;  // a fourth line: no list left
  v.OutSEC[9] = 10;
  // Only one out line is set, so these lists must end up empty and not keep what was selected
  // before.
  model.select(List::CashOutSource2, 3);  // stale selections go
  model.select(List::CashOutMult2, 3);
  model.ShowCoinSources();
  struct Expect {
    List source, mult;
    int s, m;
  };
  const Expect expect[] = {
      {List::CashInSource, List::CashInMult, 2, 3},
      {List::TokenInSource, List::TokenInMult, 14, 1},
      {List::CashInSource2, List::CashInMult2, 26, 0},
      {List::CashOutSource, List::CashOutMult, 29, 4},
      {List::TokenOutSource, List::TokenOutMult, -1, -1},
      {List::CashOutSource2, List::CashOutMult2, -1, -1},
  };
  for (const auto& e : expect) {
    EXPECT_EQ(model.list_index(e.source), e.s) << static_cast<int>(e.source);
    EXPECT_EQ(model.list_index(e.mult), e.m) << static_cast<int>(e.mult);
  }
  EXPECT_EQ(v.InMeter[1].load(), 3) << "showing changes no table";
  EXPECT_EQ(edits, 0);
  // Choosing in a list rebuilds the side from the lists: what no list showed is gone.
  model.pick(List::CashInMult, 4);
  // Only the three pairs in the lists survive. The 3 at meter 1, the 10 at triac 2 and the 4 at
  // SEC 8 are lost, and meter 2 takes the new multiplier 10.
  EXPECT_EQ(table(v.InMeter), (std::vector<int>{0, 0, 10, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(table(v.InTriac), (std::vector<int>{0, 0, 0, 0, 2, 0, 0, 0, 0, 0}));
  EXPECT_EQ(table(v.InSEC), (std::vector<int>{0, 0, 0, 0, 0, 0, 1, 0, 0, 0}));
}

// Typing a total stores it, with 0 for text that is no number, and also fills the coin lists from
// the tables. None of this counts as an edit of the layout.
TEST_F(ConfigModelTest, StatisticsEditsStoreTotalsAndShowSourcesAgain) {
  model.set_text(Edit::InMeter, "250");
  model.set_text(Edit::OutMeter, "x");
  model.set_text(Edit::TPercentage, "84");
  EXPECT_EQ(settings.cash_totals.TotalIn.load(), 250);
  EXPECT_EQ(settings.cash_totals.TotalOut.load(), 0);
  EXPECT_EQ(settings.cash_totals.SetPercent.load(), 84);
  EXPECT_EQ(model.list_index(List::CashInSource), 0) << "reset table InMeter[0] = 1 is shown";
  EXPECT_EQ(model.list_index(List::CashOutSource), 1);
  EXPECT_EQ(edits, 0);
  // Written past the model, as accounting would do, so the texts are out of date until FormShow
  // reads the totals again.
  settings.cash_totals.TotalIn = 77;
  settings.cash_totals.TotalOut = 66;
  model.FormShow();
  EXPECT_EQ(model.text(Edit::InMeter), "77");
  EXPECT_EQ(model.text(Edit::OutMeter), "66");
}

// Each field has its own fallback: 0 for delays and lamp positions, 16000 for the sample rate, 255
// for the doors and -1 for masks and senses. Masks are read as hexadecimal, the rest as decimal.
TEST_F(ConfigModelTest, NumericEditsFallBack) {
  struct Case {
    Edit edit;
    const char* text;
    std::function<int()> field;
    int expected;
    // Delays and sense lines are stored without marking the layout as edited; the other fields
    // mark it.
    bool flags_edited;
  };
  auto& s = settings;
  const Case cases[] = {
      {Edit::TDelay, "abc", [&] { return s.machine_options.Delay.load(); }, 0, false},
      {Edit::TDelay, "1200", [&] { return s.machine_options.Delay.load(); }, 1200, false},
      {Edit::Delay2, "", [&] { return s.machine_options.DMDelay.load(); }, 0, false},
      {Edit::SampleRate, "fast", [&] { return s.sound_settings.SampleRate.load(); }, 16000, true},
      {Edit::SampleRate, "8000", [&] { return s.sound_settings.SampleRate.load(); }, 8000, true},
      {Edit::Door, "x", [&] { return s.door_switches.back_door.load(); }, 255, true},
      {Edit::CashBox, "", [&] { return s.door_switches.cash_door.load(); }, 255, true},
      {Edit::CashBox, "42", [&] { return s.door_switches.cash_door.load(); }, 42, true},
      {Edit::TReelLampX, "q", [&] { return s.board_options.reel_lamp_x.load(); }, 0, true},
      {Edit::TReelLampY, "3", [&] { return s.board_options.reel_lamp_y.load(); }, 3, true},
      {Edit::TMeterMask, "", [&] { return s.sense.MeterSenseMask.load(); }, -1, true},
      {Edit::TTriacMask, "1f", [&] { return s.sense.TriacSenseMask.load(); }, 0x1F, true},
      {Edit::TMeterSense, "31", [&] { return s.sense.MeterSense.load(); }, 0x1F00, false},
      {Edit::TMeterSense, "32", [&] { return s.sense.MeterSense.load(); }, -1, false},
      {Edit::TTriacSense, "0", [&] { return s.sense.TriacSense.load(); }, 0, false},
      {Edit::TTriacSense, "", [&] { return s.sense.TriacSense.load(); }, -1, false},
      {Edit::TTriacSense, "x1", [&] { return s.sense.TriacSense.load(); }, -1, false},
      {Edit::TTriacSense, "-1", [&] { return s.sense.TriacSense.load(); }, -1, false},
  };
  for (const auto& c : cases) {
    reset_settings();
    // Makes sure the text of the case is a change from what the control held. The edit it may
    // cause is cleared before the real one.
    model.set_text(c.edit, "junk that differs");
    edits = 0;
    model.set_text(c.edit, c.text);
    // A sense line must be 0 to 31 and is stored in the second byte: 31 is 0x1F and becomes
    // 0x1F00, while 32 and -1 both give -1.
    EXPECT_EQ(c.field(), c.expected) << static_cast<int>(c.edit) << " '" << c.text << "'";
    EXPECT_EQ(edits, c.flags_edited ? 1 : 0) << static_cast<int>(c.edit) << " '" << c.text << "'";
  }
}

// The version loses its spaces and is cut to 7 characters, the name to 100 bytes. Each of the four
// texts set here counts as one edit.
TEST_F(ConfigModelTest, NameAndVersionFields) {
  model.set_text(Edit::TGameVersion, "v 1.2 a");
  EXPECT_EQ(model.text(Edit::TGameVersion), "v1.2a");
  EXPECT_STREQ(settings.game_identity.version.data(), "v1.2a");
  model.set_text(Edit::TGameVersion, "12345678901");
  EXPECT_STREQ(settings.game_identity.version.data(), "1234567");
  std::string long_name(150, 'n');
  model.set_text(Edit::TGameName, long_name);
  EXPECT_EQ(std::string(settings.game_identity.name.data()), std::string(100, 'n'));
  // A cut never splits a character.
  std::string pounds(99, 'a');
  pounds += "£";
  model.set_text(Edit::TGameName, pounds);
  EXPECT_EQ(std::string(settings.game_identity.name.data()), std::string(99, 'a'));
  EXPECT_EQ(edits, 4);
}

// Most groups store the index as it is. Channels is turned round: index 1 stores 0 and switches
// stereo off, index 0 stores 1 and switches it on.
TEST_F(ConfigModelTest, RadioGroupsAndCheckBoxesStoreTheirSettings) {
  struct Case {
    Radio radio;
    int index;
    std::function<int()> field;
    int expected;
    // Volume is the one group here that can change without marking the layout as edited.
    bool flags_edited;
  };
  auto& m = settings.machine_options;
  auto& b = settings.board_options;
  const Case cases[] = {
      {Radio::Reels, 6, [&] { return m.Reel.load(); }, 6, true},
      {Radio::ProgramType, 1, [&] { return m.DataType.load(); }, 1, true},
      {Radio::Payout, 5, [&] { return m.Hopper.load(); }, 5, true},
      {Radio::Extender, 4, [&] { return m.Extender.load(); }, 4, true},
      {Radio::SegmentDisplay, 3, [&] { return m.LED.load(); }, 3, true},
      {Radio::SegmentDisplay, 2, [&] { return m.LED.load(); }, 2, true},
      {Radio::Snd, 4, [&] { return m.AudioType.load(); }, 4, true},
      {Radio::Volume, 2, [&] { return m.Volume.load(); }, 2, false},
      {Radio::LVD, 1, [&] { return b.lvd.load(); }, 1, true},
      {Radio::CoinMech, 1, [&] { return b.CoinMech.load(); }, 1, true},
      {Radio::J2, 1, [&] { return b.J2.load(); }, 1, true},
      {Radio::THopperMPU5, 2, [&] { return b.mpu5_hopper_type.load(); }, 2, true},
      {Radio::TSECFitted, 1, [&] { return b.sec_fitted.load(); }, 1, true},
      {Radio::Aux, 1, [&] { return b.display_port.load(); }, 1, true},
      {Radio::Channels, 1, [&] { return settings.sound_settings.Channels.load(); }, 0, true},
  };
  for (const auto& c : cases) {
    edits = 0;
    model.set_index(c.radio, c.index);
    EXPECT_EQ(c.field(), c.expected) << radio_caption(c.radio) << " " << c.index;
    EXPECT_EQ(edits, c.flags_edited ? 1 : 0) << radio_caption(c.radio);
    // Beyond the items of every group, so the previous selection has to stay.
    model.set_index(c.radio, 99);
    EXPECT_EQ(model.index(c.radio), c.index) << "an index outside the items is ignored";
  }
  // Exactly one value: the ignored index 99 must not have reached the sound side.
  EXPECT_EQ(stereo, std::vector<bool>{false});
  model.set_index(Radio::Channels, 0);
  EXPECT_EQ(settings.sound_settings.Channels.load(), 1);
  EXPECT_EQ(stereo, (std::vector<bool>{false, true}));

  // The two boxes share one setting: Aux1inv is bit value 2 and Aux2inv bit value 1. The setting
  // goes 2, then 3, then 1 when the first is unchecked, so a box must change its own bit only.
  model.set_checked(Check::Aux1inv, true);
  EXPECT_EQ(b.aux_invert.load(), 2);
  model.set_checked(Check::Aux2inv, true);
  EXPECT_EQ(b.aux_invert.load(), 3);
  model.set_checked(Check::Aux1inv, false);
  EXPECT_EQ(b.aux_invert.load(), 1);
  model.set_checked(Check::TDoorInvert, true);
  EXPECT_EQ(b.door_invert.load(), 128);
  model.set_checked(Check::TwoLines, true);
  EXPECT_EQ(b.TwoLines.load(), 1);
  // These bits are inverted: a checked box clears its bit. With neither checked the value is 0x50.
  // THopper1 clears 0x40 and leaves 0x10, THopper2 clears that too, and unchecking THopper1 brings
  // back 0x40.
  model.set_checked(Check::THopper1, true);
  EXPECT_EQ(b.hopper_input_bits.load(), 0x10);
  model.set_checked(Check::THopper2, true);
  EXPECT_EQ(b.hopper_input_bits.load(), 0);
  model.set_checked(Check::THopper1, false);
  EXPECT_EQ(b.hopper_input_bits.load(), 0x40);
  edits = 0;
  model.set_checked(Check::ConvertReel, true);
  EXPECT_EQ(edits, 0) << "Convert Reel has no handler";
  // The switch has positions 0 to 15, and values outside are moved to the nearest end.
  model.set_rotary(20);
  EXPECT_EQ(b.rotary_switch.load(), 15);
  model.set_rotary(-2);
  EXPECT_EQ(b.rotary_switch.load(), 0);
}

// Picking stores two numbers: the list index and the key code of the board. They differ by list:
// "10p" is index 2 with key 1, "£8T" index 2 with key 6, "98%" is 15 for both. The empty stake and
// "5p" share key 0.
TEST_F(ConfigModelTest, StakeAndPrizeListsStoreIndexAndKeyCode) {
  struct Case {
    List list;
    const char* item;
    int index, key;
  };
  const Case cases[] = {
      {List::StakeKey, "", 0, 0},      {List::StakeKey, "5p", 1, 0},
      {List::StakeKey, "10p", 2, 1},   {List::StakeKey, "30p", 5, 4},
      {List::JackpotKey, "£8T", 2, 6}, {List::JackpotKey, "£25C", 6, 10},
      {List::PercentKey, "70%", 1, 1}, {List::PercentKey, "98%", 15, 15},
  };
  auto& k = settings.key_settings;
  for (const auto& c : cases) {
    auto items = list_items(c.list);
    int i = 0;
    while (i < list_count(c.list) && items[i] != c.item) ++i;
    // A missing item leaves `i` at the item count, so this stops the case before a wrong index is
    // picked.
    ASSERT_EQ(i, c.index) << c.item;
    model.pick(c.list, i);
    int stored = c.list == List::StakeKey     ? k.Stake.load()
                 : c.list == List::JackpotKey ? k.Jackpot.load()
                                              : k.Percentage.load();
    int key = c.list == List::StakeKey     ? k.stake_key.load()
              : c.list == List::JackpotKey ? k.jackpot_key.load()
                                           : k.percentage_key.load();
    EXPECT_EQ(stored, c.index) << c.item;
    EXPECT_EQ(key, c.key) << c.item;
  }
  // A program's selection runs no handler.
  model.select(List::StakeKey, 3);
  // 5 is from "30p", the last stake picked in the loop. The selection of 3 changes the list alone.
  EXPECT_EQ(k.Stake.load(), 5);
  EXPECT_EQ(list_count(List::PercentKey), 16);
}

// Switch 0 is the highest bit of its bank. In the eight-switch banks 0x81 sets the first and the
// last switch. Bank 3 has four switches from 0x08 down, so 0x09 sets its first and last, and of
// 0xF2 only the 2 is shown.
TEST_F(ConfigModelTest, DipBanksToSwitchesAndBack) {
  struct Case {
    int bank;
    uint8_t value;
    std::vector<bool> switches;  // Dip<bank>0 first
  };
  const Case cases[] = {
      {1, 0x81, {true, false, false, false, false, false, false, true}},
      {1, 0x05, {false, false, false, false, false, true, false, true}},
      {2, 0x40, {false, true, false, false, false, false, false, false}},
      {3, 0x09, {true, false, false, true}},
      {3, 0xF2, {false, false, true, false}},
  };
  for (const auto& c : cases) {
    settings.dip_switches[c.bank - 1] = c.value;
    if (c.bank == 1) model.ShowDip1(c.value);
    if (c.bank == 2) model.ShowDip2(c.value);
    if (c.bank == 3) model.ShowDip3(c.value);
    std::vector<bool> shown;
    for (int sw = 0; sw < dip_switch_count(c.bank); ++sw) shown.push_back(model.dip(c.bank, sw));
    EXPECT_EQ(shown, c.switches) << "bank " << c.bank << " value " << int(c.value);
  }
  // Clicking switches writes the bank bit by bit.
  model.ShowDip1(0);
  // Switch 0 gives 0x80 and switch 6 gives 0x02, together 0x82. Clearing switch 0 must leave the
  // 0x02.
  model.set_dip(1, 0, true);
  model.set_dip(1, 6, true);
  EXPECT_EQ(settings.dip_switches[0].load(), 0x82);
  model.set_dip(1, 0, false);
  EXPECT_EQ(settings.dip_switches[0].load(), 0x02);
  settings.dip_switches[2] = 0;
  model.ShowDip3(0);
  model.set_dip(3, 0, true);
  EXPECT_EQ(settings.dip_switches[2].load(), 0x08);
  // Index 4 would be the fifth switch; it has to be ignored and not spill into another bit.
  model.set_dip(3, 4, true);  // bank 3 has four switches
  EXPECT_EQ(settings.dip_switches[2].load(), 0x08);
  EXPECT_EQ(edits, 0);
}

// The editor works on one chosen port, valid from 1 to 511. Value and type go to that entry, and
// with no valid port they go nowhere.
TEST_F(ConfigModelTest, IoMapEditor) {
  auto& map = settings.io_map;
  map[40] = {io_type::kTriac, 9};
  for (const char* bad : {"0", "512", "x", ""}) {
    // Port 40 is chosen first, so a bad text has to let go of it. If the editor stayed on 40, the
    // value and type below would overwrite that entry.
    model.set_text(Edit::Port, "40");
    model.set_text(Edit::Port, bad);
    edits = 0;
    model.set_text(Edit::Value, "7");
    model.TypeClick(io_type::kMeter);
    model.set_text(Edit::Value, "5");
    // Goes through the whole map, because a bad port must not be turned into some other index.
    for (std::size_t p = 0; p < map.size(); ++p) {
      if (p == 40) continue;
      ASSERT_EQ(map[p].type, 0) << "port '" << bad << "' changed entry " << p;
      ASSERT_EQ(map[p].value, 0) << "port '" << bad << "' changed entry " << p;
    }
    EXPECT_EQ(map[40].type, io_type::kTriac);
    EXPECT_EQ(map[40].value, 9);
    EXPECT_EQ(edits, 0) << "port '" << bad << "'";
  }
  model.set_text(Edit::Port, "40");
  EXPECT_EQ(model.io_type(), io_type::kTriac);
  EXPECT_EQ(model.text(Edit::Value), "9");
  EXPECT_TRUE(model.enabled(Edit::Value));

  // The highest valid port. Its entry is still untouched and shows as a lamp, a type that takes no
  // value, so the value field is disabled.
  model.set_text(Edit::Port, "511");
  EXPECT_EQ(model.io_type(), io_type::kLamp);
  EXPECT_FALSE(model.enabled(Edit::Value));
  edits = 0;
  // Setting the text from code works although the field is disabled. The 12 is then in the entry
  // when the type changes to one that uses a value.
  model.set_text(Edit::Value, "12");
  model.TypeClick(io_type::kLedBcdDigit);
  EXPECT_EQ(map[511].type, io_type::kLedBcdDigit);
  EXPECT_EQ(map[511].value, 12);
  EXPECT_TRUE(model.enabled(Edit::Value));
  model.set_text(Edit::Value, "3");
  EXPECT_EQ(map[511].value, 3);
  model.TypeClick(io_type::kUnused);
  EXPECT_EQ(map[511].type, io_type::kUnused);
  EXPECT_EQ(map[511].value, 3) << "types 0 and 1 keep the value";
  EXPECT_FALSE(model.enabled(Edit::Value));
  // Two values and two type clicks since the counter was cleared, one edit for each.
  EXPECT_EQ(edits, 4);
  model.set_text(Edit::Value, "-5");
  EXPECT_EQ(map[511].value, 0) << "a value below 0 stores 0";

  // Showing a port flags nothing; a type byte from a file outside 0-7 checks no button.
  map[300] = {200, 1};
  edits = 0;
  model.set_text(Edit::Port, "300");
  // -1 means no type button is checked. The unknown type must not be used as an index.
  EXPECT_EQ(model.io_type(), -1);
  EXPECT_FALSE(model.enabled(Edit::Value));
  EXPECT_EQ(edits, 0);
}

// Moves the controls away from their defaults, resets them, and then checks the window and the
// settings separately. The settings are meant to follow through the same handlers that user input
// runs.
TEST_F(ConfigModelTest, SetDefaultsPutsControlsBackAndTheirSettingsFollow) {
  int changes = 0;
  model.changed = [&] { ++changes; };
  model.set_text(Edit::TDelay, "10");
  model.set_text(Edit::Delay2, "11");
  model.set_text(Edit::TGameName, "Name");
  model.set_text(Edit::TGameVersion, "V1");
  model.set_text(Edit::TPercentage, "80");
  model.set_text(Edit::TMeterSense, "4");
  model.set_text(Edit::TTriacSense, "5");
  model.set_text(Edit::TMeterMask, "0F");
  model.set_text(Edit::TReelLampX, "2");
  model.set_text(Edit::SampleRate, "8000");
  model.set_text(Edit::Door, "20");
  // The last item of each group, so no group with more than one item is already at index 0 before
  // the reset.
  for (int r = 0; r < kRadios; ++r)
    model.set_index(static_cast<Radio>(r), radio_count(static_cast<Radio>(r)) - 1);
  for (int c = 0; c < kChecks; ++c) model.set_checked(static_cast<Check>(c), true);
  model.ShowDip1(0xFF);
  model.ShowDip2(0x0F);
  model.ShowDip3(0x0F);
  model.set_rotary(9);
  // The list is switched on here so that the reset can be seen to disable it again.
  model.set_enabled(List::StakeKey, true);
  model.pick(List::StakeKey, 3);
  model.pick(List::CashInSource, 4);
  model.pick(List::CashInMult, 4);
  // The setup above has filled the recorders; from here they hold only what the reset causes.
  stereo.clear();
  edits = 0;
  changes = 0;

  model.SetDefaults();

  EXPECT_EQ(edits, 0) << "resetting the window is no edit of the layout";
  EXPECT_EQ(changes, 1) << "one notice for the whole reset";
  EXPECT_EQ(model.text(Edit::TDelay), "5000");
  EXPECT_EQ(model.text(Edit::TGameName), "");
  EXPECT_EQ(model.text(Edit::TMeterMask), "FF");
  EXPECT_EQ(model.text(Edit::SampleRate), "16000");
  for (int r = 0; r < kRadios; ++r) EXPECT_EQ(model.index(static_cast<Radio>(r)), 0) << r;
  // Stops one short because ConvertReel is the last check box and the reset leaves it alone.
  for (int c = 0; c < kChecks - 1; ++c) EXPECT_FALSE(model.checked(static_cast<Check>(c))) << c;
  EXPECT_TRUE(model.checked(Check::ConvertReel)) << "not part of the defaults";
  for (int bank = 1; bank <= 3; ++bank)
    for (int sw = 0; sw < dip_switch_count(bank); ++sw) EXPECT_FALSE(model.dip(bank, sw));
  for (List l : {List::StakeKey, List::JackpotKey, List::PercentKey}) {
    EXPECT_EQ(model.list_index(l), 0);
    EXPECT_FALSE(model.enabled(l));
  }
  // The coin lists go back to no selection (-1), unlike the three key lists above, whose first
  // item is selected.
  for (int l = static_cast<int>(List::CashInSource); l < kLists; ++l)
    EXPECT_EQ(model.list_index(static_cast<List>(l)), -1) << l;

  const auto& s = settings;
  EXPECT_EQ(s.machine_options.Delay.load(), 5000);
  EXPECT_EQ(s.machine_options.DMDelay.load(), 5000);
  EXPECT_EQ(s.game_identity.name[0], 0);
  EXPECT_EQ(s.game_identity.version[0], 0);
  EXPECT_EQ(s.cash_totals.SetPercent.load(), 0);
  EXPECT_EQ(s.sense.MeterSense.load(), -1);
  EXPECT_EQ(s.sense.TriacSense.load(), -1);
  EXPECT_EQ(s.sense.MeterSenseMask.load(), 255);
  EXPECT_EQ(s.board_options.reel_lamp_x.load(), 0);
  EXPECT_EQ(s.sound_settings.SampleRate.load(), 16000);
  EXPECT_EQ(s.sound_settings.Channels.load(), 1);
  // Channels moves from its last item back to index 0, which sends one stereo-on notice.
  EXPECT_EQ(stereo, std::vector<bool>{true});
  EXPECT_EQ(s.door_switches.back_door.load(), 0);
  EXPECT_EQ(s.machine_options.Reel.load(), 0);
  EXPECT_EQ(s.machine_options.LED.load(), 0);
  EXPECT_EQ(s.machine_options.AudioType.load(), 0);
  EXPECT_EQ(s.machine_options.Volume.load(), 0);
  EXPECT_EQ(s.board_options.CoinMech.load(), 0);
  EXPECT_EQ(s.board_options.sec_fitted.load(), 0);
  EXPECT_EQ(s.board_options.aux_invert.load(), 0);
  EXPECT_EQ(s.board_options.door_invert.load(), 0);
  // 80 is 0x50, both inverted hopper bits set, which is the state with both boxes unchecked.
  EXPECT_EQ(s.board_options.hopper_input_bits.load(), 80);
  EXPECT_EQ(s.board_options.rotary_switch.load(), 0);
  for (const auto& bank : s.dip_switches) EXPECT_EQ(bank.load(), 0);
  for (int i = 0; i < 10; ++i) {
    // All zeros, not the values of reset_settings, which has 1 at InMeter[0]: empty lists rebuild
    // empty tables.
    EXPECT_EQ(s.coin_values.InMeter[i].load(), 0) << i;
    EXPECT_EQ(s.coin_values.OutMeter[i].load(), 0) << i;
  }
  // The list shows index 0 while the setting keeps the 3 picked earlier, so the two differ after a
  // reset.
  EXPECT_EQ(s.key_settings.Stake.load(), 3) << "a program's list selection runs no handler";

  // Edits keep flagging afterwards, except while a file loads.
  model.set_text(Edit::TReelLampY, "1");
  EXPECT_EQ(edits, 1);
  // While a file loads, the controls are filled by the program and that must not mark the layout
  // as changed. The flag is global, so it is put back at the end.
  settings.run_flags.file_loading = 1;
  model.set_text(Edit::TReelLampY, "2");
  EXPECT_EQ(edits, 1);
  settings.run_flags.file_loading = 0;
}

// Lists for each tab the captions of the groups it shows. The comparison goes both ways: a case
// without a tab and a tab without a case both fail, so a new tab needs a row here.
TEST_F(ConfigModelTest, TabsShowTheirGroups) {
  struct Case {
    const char* tab;
    std::vector<std::string> shown;
  };
  const std::vector<std::string> none;
  const Case cases[] = {
      {"MPU3", {"DIP Switch 1", "DIP Switch 2", "Meters", "Meter Payout/Sense", "Display Port"}},
      {"MPU4",
       {"Reels", "Sound", "Program", "DIP Switch 1", "DIP Switch 2", "Volume", "Payout", "Extender",
        "LVD", "Reel Lamps", "Stake / Prize", "Misc", "7 Segment Display", "Sample Rate",
        "Meters"}},
      {"MPU5",
       {"DIP Switch 1", "DIP Switch 2", "Stake / Prize", "J2", "Hopper Type", "Meters", "Coin Mech",
        "SEC"}},
      {"IMPACT", {"DIP Switch 1", "Stake / Prize", "Meters", "Hoppers", "Coin Mech"}},
      {"M1A/B",
       {"DIP Switch 1", "DIP Switch 2", "Stake / Prize", "Meters", "Coin Mech", "Door Switches"}},
      {"MPS2", {"DIP Switch 1", "Hoppers", "Rotary Switch"}},
      {"SYS1", none},
      {"SCORPION II", {"DIP Switch 1", "DIP Switch 2", "Meters"}},
      {"SCORPION IV",
       {"DIP Switch 1", "DIP Switch 2", "Stake / Prize", "Meters", "SEC", "Door Switches",
        "Hoppers", "Sound"}},
      {"SPACE", none},
      {"PROCONN", none},
      {"SYS80",
       {"DIP Switch 1", "DIP Switch 2", "DIP Switch 3", "Meters", "Rotary Switch", "IO Mappings"}},
  };
  // Each tab is looked up by its caption, wherever the rows place it.
  auto tab_of = [](std::string_view caption) {
    // Returns -1 for an unknown caption, which the loop below checks for every case before the
    // index is used further down.
    const auto names = tab_names();
    const auto at = std::find(names.begin(), names.end(), caption);
    return at == names.end() ? -1 : static_cast<int>(at - names.begin());
  };
  for (const Case& c : cases) EXPECT_NE(tab_of(c.tab), -1) << "no tab " << c.tab << " of its case";
  for (int t = 0; t < tab_count(); ++t) {
    const std::string caption(tab_names()[static_cast<std::size_t>(t)]);
    const auto c = std::find_if(std::begin(cases), std::end(cases),
                                [&](const Case& k) { return caption == k.tab; });
    if (c == std::end(cases)) {
      ADD_FAILURE() << "no case for tab " << caption;
      continue;
    }
    model.SelectChange(t);
    std::vector<std::string> shown;
    for (Group g : tab_groups(t)) shown.push_back(std::string(group_caption(g)));
    std::vector<std::string> expected = c->shown;
    // Both sides are sorted because only the set of groups matters, not the order they are listed
    // in.
    std::sort(shown.begin(), shown.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(shown, expected) << caption;
    int visible = 0;
    // Counts over all groups, since captions alone are not enough: two different groups are called
    // "Sound". One left visible from the previous tab makes the count too high.
    for (int g = 0; g < kGroups; ++g) visible += model.group_visible(static_cast<Group>(g));
    EXPECT_EQ(visible, static_cast<int>(c->shown.size())) << caption << ": all others hidden";
  }
  // The MPU4 "Sound" is the sound hardware, the SCORPION IV one the channels.
  model.SelectChange(tab_of("MPU4"));
  EXPECT_TRUE(model.group_visible(radio_group(Radio::Snd)));
  EXPECT_FALSE(model.group_visible(radio_group(Radio::Channels)));
  model.SelectChange(tab_of("SCORPION IV"));
  EXPECT_FALSE(model.group_visible(radio_group(Radio::Snd)));
  EXPECT_TRUE(model.group_visible(radio_group(Radio::Channels)));

  // The window opens on the board's own tab, or on the first for a board with none.
  for (const BoardRow* row : board_table()) {
    SCOPED_TRACE(row->game_name);
    const ConfigTab& own = row->config_tab;
    const std::string opens(tab_names()[static_cast<std::size_t>(board_tab(*row))]);
    // A row can name the tab to open in `opens`, which goes before its own caption. With neither,
    // the first tab is used.
    if (own.opens)
      EXPECT_EQ(opens, own.opens);
    else
      EXPECT_EQ(opens, own.caption ? own.caption : std::string(tab_names()[0]));
  }
  EXPECT_EQ(board_tab(board_row(kSystemDotmatrix)), 0);
  // A type number that no board has must still give a usable tab.
  EXPECT_EQ(board_tab(board_row(99)), 0);
}

// Both buttons need a running board, and the RAM clear also needs a yes. The test tries no board,
// then a refusal, then a confirmed clear, and checks each time what must stay unchanged.
TEST_F(ConfigModelTest, ResetAndRamClearActOnlyOnARunningBoard) {
  FakeConfirm box;
  model.confirm = &box;
  settings.cash_totals.TotalIn = 500;
  model.ResetClick();
  EXPECT_FALSE(model.RamclearClick());
  EXPECT_TRUE(box.asked.empty()) << "no board: no question";
  EXPECT_EQ(settings.cash_totals.TotalIn.load(), 500);

  QueueExecutor ui;
  BoardHost host;
  host.ui = &ui;
  testing_support::TempDir dir;
  FakeBoard board(host, "g.gam", dir.path().string());
  // A pattern other than zero, so a clear that did not happen cannot pass for one that did.
  board.nvram.fill(0x5A);
  board.Resume();
  // Waits until the board has really executed something, so the clear meets a running thread and
  // not one still starting.
  ASSERT_TRUE(ui.wait_until([&] { return board.executed.load() > 10; }, 30s));
  model.board = &board;

  box.answer = false;
  EXPECT_FALSE(model.RamclearClick());
  EXPECT_EQ(box.asked, std::vector<std::string>{"Confirm Clear Ram: Are you sure ?"});
  EXPECT_EQ(settings.cash_totals.TotalIn.load(), 500);
  EXPECT_EQ(board.nvram[0], 0x5A);

  box.answer = true;
  settings.cash_totals.TotalOut = 300;
  settings.cash_totals.cash_in_since_start = 20;
  settings.cash_totals.cash_out_since_start = 10;
  settings.cash_totals.VTP = 900;
  // Stores the total and also puts "500" into the control, so the "0" read later must have come
  // from the clear.
  model.set_text(Edit::InMeter, "500");
  int resets = board.resets;
  EXPECT_TRUE(model.RamclearClick());
  // Checked without waiting: the memory has to be clear by the time RamclearClick returns. Only
  // the reset that follows may come later.
  for (uint8_t b : board.nvram) EXPECT_EQ(b, 0);
  EXPECT_EQ(settings.cash_totals.TotalIn.load(), 0);
  EXPECT_EQ(settings.cash_totals.TotalOut.load(), 0);
  EXPECT_EQ(settings.cash_totals.cash_in_since_start.load(), 0);
  EXPECT_EQ(settings.cash_totals.cash_out_since_start.load(), 0);
  // The clear takes the totals and the counts since the start; this value is not among them.
  EXPECT_EQ(settings.cash_totals.VTP.load(), 900);
  EXPECT_EQ(model.text(Edit::InMeter), "0");
  EXPECT_EQ(model.text(Edit::OutMeter), "0");
  ASSERT_TRUE(ui.wait_until([&] { return board.resets.load() > resets; }, 30s))
      << "the board resets after the clear";
  // Lets the first reset finish before the counter is read again. Otherwise a late count could
  // pass for the reset requested next.
  ASSERT_TRUE(ui.wait_until([&] { return board.run_state.load() == 0; }, 30s));

  resets = board.resets;
  model.ResetClick();
  ASSERT_TRUE(ui.wait_until([&] { return board.resets.load() > resets; }, 30s));
  // Ends the board's thread while the queue, the host and the folder it uses still exist.
  EXPECT_TRUE(board.Shutdown());
}

}  // namespace
