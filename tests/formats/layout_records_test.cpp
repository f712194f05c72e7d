// ctest-labels: files ui
#include "model/layout_records.h"

#include <gtest/gtest.h>

#include <cstring>

#include "machine/settings.h"
#include "model/config_model.h"

namespace {

using config::Check;
using config::Edit;
using config::Radio;

// Checks the record block of a layout file: little-endian 32-bit tag and byte length, then the
// values, closed by tag -1. The helpers build such blocks by hand, while WriteLayoutRecords builds
// one from the global settings. ReadLayoutRecords puts a block back into those settings and the
// config model and returns the offset just behind it; ReadLayoutTitle picks out name and version
// from the leading bytes alone. The tests cover the round trip, the rules of the record loop, and
// short or damaged input.
void put32(std::vector<uint8_t>& out, int32_t v) {
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}
// The length field counts the bytes of the values without the 8-byte header: three values give 12,
// and an empty list gives 0.
void record(std::vector<uint8_t>& out, int32_t tag, std::vector<int32_t> values) {
  put32(out, tag);
  put32(out, static_cast<int32_t>(4 * values.size()));
  for (int32_t v : values) put32(out, v);
}
void end(std::vector<uint8_t>& out) {
  put32(out, -1);
  put32(out, 0);
}

// The settings are global, so they are reset before and after each test and no value leaks into
// the next one; the config model is a new member for each test.
class LayoutRecordsTest : public ::testing::Test {
 protected:
  LayoutRecordsTest() { reset_settings(); }
  ~LayoutRecordsTest() override { reset_settings(); }
  config::ConfigModel cfg;
};

TEST_F(LayoutRecordsTest, SettingsRoundTrip) {
  // These references point into the global settings, so after the reset below they show what the
  // reader stored and not the values assigned here.
  auto& m = settings.machine_options;
  auto& b = settings.board_options;
  m.Reel = 5;
  m.Hopper = 3;
  m.DataType = 1;
  m.LED = 3;
  m.Extender = 2;
  m.AudioType = 4;
  m.Volume = 2;
  // Each table gets its own pattern, so two tables swapped in the records would show: for n = 2
  // the six values are 3, 4, 6, 8, 10 and 12.
  for (int n = 0; n < 10; ++n) {
    settings.coin_values.InMeter[n] = n + 1;
    settings.coin_values.OutMeter[n] = 2 * n;
    settings.coin_values.InTriac[n] = 3 * n;
    settings.coin_values.OutTriac[n] = 4 * n;
    settings.coin_values.InSEC[n] = 5 * n;
    settings.coin_values.OutSEC[n] = 6 * n;
  }
  std::strcpy(settings.game_identity.name.data(), "Layout Game");
  std::strcpy(settings.game_identity.version.data(), "V1.2");
  // The input number sits above the low byte, and the edit field shows it shifted back down: 12 <<
  // 8 appears as "12". The masks appear in hexadecimal, 0xA5 as "A5".
  settings.sense.MeterSense = 7 << 8;
  settings.sense.TriacSense = 12 << 8;
  settings.sense.MeterSenseMask = 0x3C;
  settings.sense.TriacSenseMask = 0xA5;
  b.reel_lamp_x = 4;
  b.reel_lamp_y = 2;
  b.lvd = 1;
  b.aux_invert = 3;
  b.hopper_input_bits = 0x10;
  b.CoinMech = 1;
  b.door_invert = 128;
  b.TwoLines = 1;
  b.mpu5_hopper_type = 2;
  settings.sound_settings.SampleRate = 22050;
  b.sec_fitted = 1;
  settings.door_switches.back_door = 17;
  settings.door_switches.cash_door = 18;
  b.display_port = 1;
  // The stored value and the list position differ here: Channels 0 selects index 1 of its radio
  // group.
  settings.sound_settings.Channels = 0;
  b.rotary_switch = 9;
  settings.io_map[16] = {io_type::kMeter, 3};
  settings.io_map[511] = {io_type::kLedBcdDigit, 255};
  auto bytes = WriteLayoutRecords();
  std::vector<uint8_t> with_tail = bytes;
  with_tail.push_back(0x54);  // where the component resource would start

  // The reset wipes the map in the settings, so this copy is needed for the entry-by-entry
  // comparison at the end.
  auto io_map = settings.io_map;
  reset_settings();
  std::string caption;
  // The returned offset must stop at the extra byte, because the caller goes on reading the file
  // from there. The callback receives the game name for the window caption.
  std::size_t at = ReadLayoutRecords(with_tail.data(), with_tail.size(), cfg,
                                     {[&](const std::string& n) { caption = n; }});
  EXPECT_EQ(at, bytes.size());
  EXPECT_EQ(m.Reel, 5);
  EXPECT_EQ(cfg.index(Radio::Reels), 5);
  EXPECT_EQ(m.Hopper, 3);
  EXPECT_EQ(m.DataType, 1);
  EXPECT_EQ(m.LED, 3) << "Extended 3 survives";
  EXPECT_EQ(cfg.index(Radio::SegmentDisplay), 3);
  EXPECT_EQ(m.Extender, 2);
  EXPECT_EQ(m.AudioType, 4);
  EXPECT_EQ(m.Volume, 2);
  for (int n = 0; n < 10; ++n) {
    EXPECT_EQ(settings.coin_values.InMeter[n], n + 1) << n;
    EXPECT_EQ(settings.coin_values.OutTriac[n], 4 * n) << n;
    EXPECT_EQ(settings.coin_values.OutSEC[n], 6 * n) << n;
  }
  EXPECT_STREQ(settings.game_identity.name.data(), "Layout Game");
  EXPECT_EQ(caption, "Layout Game");
  EXPECT_EQ(cfg.text(Edit::TGameName), "Layout Game");
  EXPECT_STREQ(settings.game_identity.version.data(), "V1.2");
  EXPECT_EQ(settings.sense.MeterSense, 7 << 8);
  EXPECT_EQ(cfg.text(Edit::TTriacSense), "12");
  EXPECT_EQ(settings.sense.MeterSenseMask, 0x3C);
  EXPECT_EQ(cfg.text(Edit::TTriacMask), "A5");
  EXPECT_EQ(b.reel_lamp_x, 4);
  EXPECT_EQ(cfg.text(Edit::TReelLampY), "2");
  EXPECT_EQ(b.lvd, 1);
  EXPECT_EQ(b.aux_invert, 3);
  EXPECT_TRUE(cfg.checked(Check::Aux1inv));
  // Bit 0x10 ticks the first hopper box and leaves the second one clear.
  EXPECT_EQ(b.hopper_input_bits, 0x10);
  EXPECT_TRUE(cfg.checked(Check::THopper1));
  EXPECT_FALSE(cfg.checked(Check::THopper2));
  EXPECT_EQ(b.CoinMech, 1);
  EXPECT_EQ(b.door_invert, 128);
  EXPECT_TRUE(cfg.checked(Check::TDoorInvert));
  EXPECT_EQ(b.TwoLines, 1);
  EXPECT_EQ(b.mpu5_hopper_type, 2);
  EXPECT_EQ(settings.sound_settings.SampleRate, 22050);
  EXPECT_EQ(b.sec_fitted, 1);
  EXPECT_EQ(settings.door_switches.back_door, 17);
  EXPECT_EQ(cfg.text(Edit::CashBox), "18");
  EXPECT_EQ(b.display_port, 1);
  EXPECT_EQ(settings.sound_settings.Channels, 0);
  EXPECT_EQ(cfg.index(Radio::Channels), 1);
  EXPECT_EQ(b.rotary_switch, 9);
  for (std::size_t i = 0; i < io_map.size(); ++i) {
    EXPECT_EQ(settings.io_map[i].type, io_map[i].type) << i;
    EXPECT_EQ(settings.io_map[i].value, io_map[i].value) << i;
  }
}

TEST_F(LayoutRecordsTest, RecordLoopRules) {
  // resource_at is the offset the reader has to return. After a reset Reel is 0 and InMeter[0] is
  // 1, so those two numbers mean that no record changed the field.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::size_t resource_at;
    int reel, in_meter0;
  };
  std::vector<Case> cases;
  {
    std::vector<uint8_t> b;
    record(b, 0, {});
    std::vector<int32_t> t11(32, 0), t34(60, 0);
    t11[0] = 2;  // InMeter[0]
    t34[0] = 5;
    // Both records are in the block and tag 34 comes later; its 5 has to replace the 2 from tag
    // 11.
    record(b, 11, t11);
    record(b, 34, t34);
    end(b);
    cases.push_back({"tag 34 wins over tag 11", b, b.size(), 0, 5});
  }
  {
    std::vector<uint8_t> b;
    // With no leading tag 0 the reader stops after one record, at 8 header bytes + 4 value bytes =
    // 12, and the record with tag 7 is not consumed.
    record(b, 6, {3});
    record(b, 7, {1});
    cases.push_back({"a first tag other than 0 is the only record", b, 12, 3, 1});
  }
  {
    std::vector<uint8_t> b;
    record(b, 0, {});
    // The 12 value bytes must be stepped over exactly, or the reader would take one of the nines
    // for the next tag.
    record(b, 50, {9, 9, 9});
    record(b, 6, {2});
    end(b);
    cases.push_back({"an unknown tag is skipped by its length", b, b.size(), 2, 1});
  }
  {
    std::vector<uint8_t> b;
    record(b, 0, {1, 2, 3});
    // The first value is used and the extra 77 is skipped by the record's own length; stepping by
    // the table size would read 77 as a tag.
    record(b, 6, {4, 77});  // longer than its table size
    record(b, 11, {6});     // shorter: InMeter[0] alone
    end(b);
    cases.push_back({"other lengths keep the records in step", b, b.size(), 4, 6});
  }
  {
    std::vector<uint8_t> b;
    record(b, 0, {});
    // Position 99 does not exist in the reel list, so Reel keeps its reset value 0 and the load
    // still runs through to the end record.
    record(b, 6, {99});
    end(b);
    cases.push_back({"a value the list does not hold", b, b.size(), 0, 1});
  }
  for (const auto& c : cases) {
    // Without this a row would see the values of the row before it; the rows share one config
    // model.
    reset_settings();
    EXPECT_EQ(ReadLayoutRecords(c.bytes.data(), c.bytes.size(), cfg), c.resource_at) << c.name;
    EXPECT_EQ(settings.machine_options.Reel, c.reel) << c.name;
    EXPECT_EQ(settings.coin_values.InMeter[0], c.in_meter0) << c.name;
  }
}

// The LED record holds the written form: 3 or more is the setting plus 2.
TEST_F(LayoutRecordsTest, LedRecordOfThreeOrMoreIsStoredMinusTwo) {
  // Records 1 and 3 both load as 1, and 2 and 4 both as 2. Of the values tried here 5 alone gives
  // 3, which is why the setting 3 has to be written in the raised form to survive a round trip.
  struct Case {
    int32_t in_record;
    int led;
  };
  for (Case c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{3, 1}, Case{4, 2}, Case{5, 3}}) {
    reset_settings();
    std::vector<uint8_t> b;
    record(b, 0, {});
    record(b, 9, {c.in_record});
    end(b);
    ReadLayoutRecords(b.data(), b.size(), cfg);
    EXPECT_EQ(settings.machine_options.LED, c.led) << "record value " << c.in_record;
    EXPECT_EQ(cfg.index(Radio::SegmentDisplay), c.led) << "record value " << c.in_record;
  }
}

TEST_F(LayoutRecordsTest, DamagedRecordsAreRefused) {
  std::vector<std::pair<const char*, std::vector<uint8_t>>> cases;
  std::vector<uint8_t> b;
  record(b, 0, {});
  cases.push_back({"no end record", b});
  b.clear();
  put32(b, 0);
  // Taken as a step, -4 would move the reader backwards, and as an unsigned size it would be huge,
  // so the sign has to be tested before the length is used.
  put32(b, -4);
  cases.push_back({"negative length", b});
  b.clear();
  record(b, 0, {});
  put32(b, 6);
  // The header promises 400 bytes and 4 follow.
  put32(b, 400);
  put32(b, 1);
  cases.push_back({"length past the content", b});
  // Less than the 8 bytes of a header, so not even the tag can be read.
  cases.push_back({"three bytes", {0, 0, 0}});
  // An empty vector may hand over a null pointer with size 0, so the size has to be looked at
  // first.
  cases.push_back({"nothing", {}});
  for (const auto& [name, bytes] : cases)
    EXPECT_THROW(ReadLayoutRecords(bytes.data(), bytes.size(), cfg), LayoutError) << name;
}

TEST_F(LayoutRecordsTest, TitleFromTheFirstBytes) {
  std::strcpy(settings.game_identity.name.data(), "Title Game");
  std::strcpy(settings.game_identity.version.data(), "3.1");
  auto bytes = WriteLayoutRecords();
  // The same two strings serve all the calls below, so each call must also clear what the previous
  // one left in them.
  std::string name, version;
  ReadLayoutTitle(bytes.data(), bytes.size(), name, version);
  EXPECT_EQ(name, "Title Game");
  EXPECT_EQ(version, "3.1");

  std::vector<uint8_t> b;
  record(b, 0, {});
  // Tag 21 ends the search before a name was found, and "Title Game" from the first call has to
  // give way to an empty string.
  record(b, 21, {0, 0});
  ReadLayoutTitle(b.data(), b.size(), name, version);
  EXPECT_EQ(name, "") << "the walk ends at a tag above 20";

  b.clear();
  // Tag 12 carries the name. The header promises 5000 bytes but three follow, as happens when just
  // the start of a file was read.
  put32(b, 12);
  put32(b, 5000);
  b.insert(b.end(), {'A', 'B', 'C'});
  ReadLayoutTitle(b.data(), b.size(), name, version);
  EXPECT_EQ(name, "ABC") << "a record past the bytes read gives what they hold";
  EXPECT_EQ(version, "");
  // A header built by hand: tag 12, then length 0x07D0 = 2000 in little-endian bytes, followed by
  // 2000 letters that are really there. The cut to 100 therefore comes from the name field and not
  // from the input running out.
  std::vector<uint8_t> long_name(8 + 2000, 'x');
  long_name[0] = 12;
  for (int i = 1; i < 8; ++i) long_name[i] = 0;
  long_name[4] = 0xD0;
  long_name[5] = 0x07;
  ReadLayoutTitle(long_name.data(), long_name.size(), name, version);
  EXPECT_EQ(name.size(), 100u) << "bounded by the name field";
}

}  // namespace
