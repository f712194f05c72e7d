// ctest-labels: mpu4 boards
#include "machine/display_refresh.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "boards/mpu4/tmpu4.h"
#include "devices/alpha.h"
#include "devices/bfm_alpha.h"
#include "devices/lamps.h"
#include "devices/led.h"
#include "devices/meters.h"
#include "devices/reel_bank.h"
#include "devices/reels.h"
#include "devices/sec_meter.h"
#include "devices/triacs.h"
#include "layout_fakes.h"
#include "platform/ui_executor.h"
#include "test_support.h"

namespace f = layout_fakes;

namespace {

// Tests how device state reaches the components of a layout and how coin pulses reach the cash
// totals. The first tests call the push, accounting and setup functions directly with fake
// components that record what they were told. The later ones go through DisplayMailbox: a board
// thread publishes, the mailbox merges what waits, and pumping the UI queue plays the part of a
// frame. On both routes the device's change counters are consumed on the way, so a test has to
// raise them again before it expects another update.
class RefreshTest : public ::testing::Test {
 protected:
  // The accounting and sense tests change global settings, hence the reset. The host keeps plain
  // pointers to the fixture's members, which live as long as the test does.
  void SetUp() override {
    reset_settings();
    host.ui = &ui;
    host.layout = &layout;
    host.main = &bridge;
  }
  InlineExecutor ui;
  LayoutTables layout;
  f::Bridge bridge;
  BoardHost host;
};

// A lamp shape is passed in both roles, as the lamp to set and as the control it belongs to.
ComponentLinks links_of(LampSink* l) {
  ComponentLinks c;
  c.lamp = l;
  c.control = l;
  return c;
}

TEST_F(RefreshTest, LampsReachEveryKindOfComponent) {
  f::Lamp shape;
  f::Button button, button_enabled_while_lit, button_second;
  // Bit 19 of the tag makes the button's enabled state follow the lamp in addition to its lit
  // state.
  button_enabled_while_lit.tag = 1 << 19;
  f::Led led_lamp;
  f::Digit digit;
  // A segment that was already lit. The lamp may add and remove its own mask 0x40 and nothing
  // else: 0x01 becomes 0x41 and later 0x01 again. The disc below works the same way with 0x10.
  digit.value = 0x01;
  f::Label label;
  f::Reel reel;
  f::Disc disc;
  disc.state = 0x01;

  ComponentLinks c;
  layout.AddLampMapEntry(0, links_of(&shape), kLampKindLamp2, 0, 2, 0);
  c = {};
  c.button = &button;
  // Three buttons share lamp 1. The value picks the half of the button it drives: 1 sets the first
  // state, 2 the second.
  layout.AddLampMapEntry(1, c, kLampKindButton, 0, 1, 0);
  c.button = &button_enabled_while_lit;
  layout.AddLampMapEntry(1, c, kLampKindButton, 0, 1, 0);
  c.button = &button_second;
  layout.AddLampMapEntry(1, c, kLampKindButton, 0, 2, 0);
  c = {};
  c.led = &led_lamp;
  layout.AddLampMapEntry(2, c, kLampKindLed, 0, 0, 0);
  c = {};
  c.digit = &digit;
  layout.AddLampMapEntry(3, c, kLampKindSevenSegment, 0, 0, 0x40);
  c = {};
  c.visibility = &label;
  layout.AddLampMapEntry(4, c, kLampKindLabel, 0, 0, 0);
  c = {};
  c.reel = &reel;
  // One reel is linked three times to lamp 5, with values 1 to 3. The expected order 3, 2, 1 shows
  // that the entry added last is served first.
  layout.AddLampMapEntry(5, c, kLampKindReel, 0, 1, 0);
  layout.AddLampMapEntry(5, c, kLampKindFancyReel, 0, 2, 0);
  layout.AddLampMapEntry(5, c, kLampKindBandReel, 0, 3, 0);
  c = {};
  c.disc = &disc;
  layout.AddLampMapEntry(6, c, kLampKindDiscReel, 0, 0, 0x10);

  lamps store;
  // The lamp number is 8 times the column plus the start offset plus the mask bit, so (1, 0, i) is
  // lamp i. The last argument is how many decays the lamp stays lit.
  for (int i = 0; i <= 6; ++i) store.write_strobe(1, 0, i, 18);  // lamps 0-6 lit
  PushLamps(host, store, 256);
  EXPECT_EQ(shape.sets, std::vector<int>({2}));
  EXPECT_EQ(button.calls, std::vector<std::string>({"state 1"}));
  EXPECT_EQ(button_enabled_while_lit.calls, std::vector<std::string>({"state 1", "enabled 1"}));
  EXPECT_EQ(button_second.calls, std::vector<std::string>({"state2 1"}));
  EXPECT_EQ(led_lamp.sets, std::vector<bool>({true}));
  EXPECT_EQ(digit.value, 0x41);
  EXPECT_EQ(label.sets, std::vector<bool>({true}));
  EXPECT_EQ(reel.lamps, (std::vector<std::pair<int, bool>>{{3, true}, {2, true}, {1, true}}));
  EXPECT_EQ(disc.state, 0x11);

  // The lamps were lit with 18, so it takes 18 decays to turn them off.
  for (int i = 0; i < 18; ++i) store.decay(320);
  PushLamps(host, store, 256);
  EXPECT_EQ(shape.sets, std::vector<int>({2, 0}));
  EXPECT_EQ(button_enabled_while_lit.calls.back(), "enabled 0");
  EXPECT_EQ(button_second.calls.back(), "state2 0");
  EXPECT_EQ(led_lamp.sets.back(), false);
  EXPECT_EQ(digit.value, 0x01);
  EXPECT_EQ(label.sets.back(), false);
  EXPECT_EQ(reel.lamps.back(), std::make_pair(1, false));
  EXPECT_EQ(disc.state, 0x01);
}

TEST_F(RefreshTest, DarkLampLeavesAShapeAnotherLampSetAndCountsAreConsumedOneAtATime) {
  f::Lamp shape;
  layout.AddLampMapEntry(0, links_of(&shape), kLampKindLamp2, 0, 1, 0);
  layout.AddLampMapEntry(1, links_of(&shape), kLampKindLamp2, 0, 2, 0);
  lamps store;
  // Both lamps drive the same shape: lamp 0 asks for state 1 and lamp 1 for state 2, which comes
  // later and stays. A strength of 1 lets a single decay turn them off, while lamp 2 with 18 stays
  // lit.
  store.write_strobe(0x03, 0, 0, 1);   // lamps 0 and 1
  store.write_strobe(0x04, 0, 0, 18);  // lamp 2: linked to nothing
  PushLamps(host, store, 256);
  EXPECT_EQ(shape.state, 2);
  store.decay(320);  // lamps 0 and 1 dark, lamp 2 still lit
  // Hides that lamp 1 went dark too. Just lamp 0 is left to report, and since the shape shows 2
  // and not its own value 1, it may not clear it.
  store.changes[1] = 0;
  PushLamps(host, store, 256);
  EXPECT_EQ(shape.state, 2) << "lamp 0 going dark must not clear state 2";
  EXPECT_EQ(store.changes[2], 0) << "an unlinked lamp's count is consumed too";

  // On and off before a refresh: two counts, the final state shown once per refresh.
  store.write_strobe(0x01, 0, 0, 1);
  store.decay(320);
  // Lit and dark again are two changes, but a refresh reads the present state, which is dark both
  // times. Each push takes one off the count, so the second push finds the last one.
  ASSERT_EQ(store.changes[0], 2);
  PushLamps(host, store, 256);
  EXPECT_EQ(store.changes[0], 1);
  PushLamps(host, store, 256);
  EXPECT_EQ(store.changes[0], 0);
  EXPECT_EQ(shape.sets, std::vector<int>({1, 2})) << "state 2 stays: lamp 0 never cleared it";
}

TEST_F(RefreshTest, LedDigitsSegmentLampsAndDotDisplay) {
  f::Digit digit;
  std::array<f::Led, 8> segments;
  f::LedDots dots;
  layout.DigitSlots[0].digit = &digit;
  for (int j = 0; j < 8; ++j)
    layout.DigitSlots[1].segments[static_cast<size_t>(j)] = &segments[static_cast<size_t>(j)];
  layout.BFMLEDDisplay = &dots;
  led store;  // after reset every digit is flagged
  store.pattern[0] = 0x3F;
  // 0x81 has bits 0 and 7 set, so LEDs 0 and 7 light up and LED 1 stays dark.
  store.pattern[1] = 0x81;
  PushLeds(host, store);
  EXPECT_EQ(digit.sets, std::vector<int>({0x3F}));
  EXPECT_EQ(store.changed[0], 0);
  EXPECT_EQ(store.changed[1], 1) << "a digit without a segment digit is pushed again";
  EXPECT_TRUE(segments[0].sets.back());
  EXPECT_FALSE(segments[1].sets.back());
  EXPECT_TRUE(segments[7].sets.back());
  EXPECT_EQ(dots.dots.size(), 40u);
  // The dot display gets the pattern in its own form: 0x81 arrives as 0x103.
  EXPECT_EQ(dots.dots[1], std::make_pair(1, 0x81 * 2 | 1));
  PushLeds(host, store);
  EXPECT_EQ(digit.sets.size(), 1u);
  // The flag of digit 0 was cleared by the first push because it has a component; the other 39
  // digits stay flagged and go out again.
  EXPECT_EQ(dots.dots.size(), 40u + 39u);
}

TEST_F(RefreshTest, AlphaPushesTextThenBrightnessAndAlwaysClearsTheCounters) {
  // The second controller has no display, yet its counters must be cleared as well, or its changes
  // would wait for good.
  alpha controllers[2];
  for (alpha& a : controllers) {
    a.set_reset_line(1);
    // 0xE9 sets brightness 9, so both a brightness change and a text change are pending at the
    // first push. That is why the intensity appears twice: once with the text and once for the
    // brightness counter.
    a.decode_byte(0xE9);
    a.decode_byte('A');
  }
  f::Alpha display;
  layout.AlphaDisplays[0] = &display;
  PushAlpha(host, controllers, 2);
  EXPECT_EQ(display.calls, std::vector<std::string>({"intensity 9", "display", "intensity 9"}));
  EXPECT_EQ(display.cells[0], 'A' & 0x3F);
  for (const alpha& a : controllers) {
    EXPECT_EQ(a.text_changes, 0);
    EXPECT_EQ(a.brightness_changes, 0);
  }
  // A change of brightness alone adds one call, from 3 to 4, and does not redraw the text.
  controllers[0].decode_byte(0xE3);
  PushAlpha(host, controllers, 1);
  EXPECT_EQ(display.calls.back(), "intensity 3");
  EXPECT_EQ(display.calls.size(), 4u);
}

TEST_F(RefreshTest, BfmAlphaFeedsBothDisplayKinds) {
  BFMalpha d;
  d.set_reset_line(true);
  d.decode_byte('H');
  d.decode_byte(0x84);  // brightness 31
  d.decode_byte(0x00);
  d.decode_byte(0xA8);  // user character
  // The second of these seven bytes is the number of the character being defined, so the dot
  // display is told about character 2. It gets the glyph before the text that may use it.
  for (uint8_t b : {1, 2, 3, 4, 5, 6, 7}) d.decode_byte(b);
  f::Alpha display;
  f::DotAlpha dots;
  layout.AlphaDisplays[0] = &display;
  layout.DotAlphaDisplay = &dots;
  PushBfmAlpha(host, d);
  EXPECT_EQ(display.cells[0], 'H');
  EXPECT_EQ(dots.calls, std::vector<std::string>({"char 2", "display", "intensity 31"}));
  EXPECT_EQ(d.text_changes, 0);
  EXPECT_EQ(d.brightness_changes, 0);
  EXPECT_EQ(d.user_char_ready, 0);
}

TEST_F(RefreshTest, ReelPositionsGoToTheKindOfEachSlot) {
  f::Reel reel, band;
  f::Disc disc;
  layout.ReelSlots[0].reel = &reel;
  layout.ReelKinds[0] = kReelKindReel;
  layout.ReelSlots[1].reel = &band;
  layout.ReelKinds[1] = kReelKindBand;
  layout.ReelSlots[2].disc = &disc;
  layout.ReelKinds[2] = kReelKindDisc;
  reels store;
  // The layout counts the other way round a reel of 96 steps, so position 1 is shown as 96 - 1 =
  // 95. Reel 3 has no component, and its flag has to be cleared all the same.
  for (int i = 0; i < 4; ++i) store.step_reel(1, i);  // position 2 -> 1
  PushReels(host, store);
  EXPECT_EQ(reel.positions, std::vector<int>({95}));
  EXPECT_EQ(band.positions, std::vector<int>({95}));
  EXPECT_EQ(disc.positions, std::vector<int>({95}));
  for (uint8_t c : store.changed) EXPECT_EQ(c, 0);

  reel_bank bank;
  // A reel bank already holds the position to show, so 7 is passed on without the conversion
  // above.
  bank.reels[0].shown_position = 7;
  bank.changed[0] = 1;
  bank.changed[3] = 1;
  PushReelBank(host, bank);
  EXPECT_EQ(reel.positions.back(), 7);
  EXPECT_EQ(bank.changed[3], 0);
}

TEST_F(RefreshTest, MeterTriacAndSecAccounting) {
  auto& v = settings.coin_values;
  auto& t = settings.cash_totals;
  v.InMeter[0] = 10;
  v.OutMeter[0] = 3;  // both totals from one pulse
  v.OutMeter[2] = 20;
  meters m;
  // Meters 0 and 2 pulse together. Meter 0 adds 10 in and 3 out, meter 2 adds 20 out, so the total
  // out is 23. The main window hears of three updates, one for each amount added.
  m.write(0x05);
  AccountMeters(host, m);
  EXPECT_EQ(t.TotalIn, 10);
  EXPECT_EQ(t.VTP, 10);
  EXPECT_EQ(t.TotalOut, 23);
  EXPECT_EQ(t.cash_out_since_start, 23);
  EXPECT_EQ(bridge.meter_updates, 3);

  v.InTriac[1] = 100;
  triacs tr;
  // Triac 1 switches on and adds 100. Money is counted at the change to on, so neither the
  // repeated write nor switching off adds anything.
  tr.write(0x02);
  AccountTriacs(host, tr);
  tr.write(0x02);  // unchanged: nothing
  AccountTriacs(host, tr);
  tr.write(0x00);  // switched off: nothing
  AccountTriacs(host, tr);
  EXPECT_EQ(t.TotalIn, 110);
  EXPECT_EQ(t.VTP, 110);

  sec_meter sec;
  v.InSEC[3] = 5;
  sec.counter_index = 3;
  // Four counts at 5 each add 20, which takes the total in from 110 to 130.
  sec.increment = 4;
  sec.counter_changed = 1;
  AccountSec(host, sec);
  EXPECT_EQ(t.TotalIn, 130);
  EXPECT_EQ(t.VTP, 110) << "SEC counts leave the VTP counter alone";
  EXPECT_EQ(sec.counter_changed, 0);
  // The index lies outside the coin table and must not be used to read it. The change flag is
  // still cleared, so the bad count does not come back at the next refresh.
  sec.counter_index = 200;  // no such coin table entry
  sec.counter_changed = 1;
  AccountSec(host, sec);
  EXPECT_EQ(t.TotalIn, 130);
  EXPECT_EQ(sec.counter_changed, 0);
}

TEST_F(RefreshTest, SenseInputsFollowTriacsAndMeters) {
  // Input 5 is stored above the low byte, and mask 0x01 selects triac 0.
  settings.sense.TriacSense = 5 << 8;
  settings.sense.TriacSenseMask = 0x01;
  triacs tr;
  set_input(5, true);
  tr.write(0x03);
  UpdateTriacSense(tr);
  EXPECT_FALSE(input_pressed(5)) << "released while a triac of the mask is on";
  // Triac 0 goes off while triac 1 stays on; what counts is the triac in the mask.
  tr.write(0x02);
  UpdateTriacSense(tr);
  EXPECT_TRUE(input_pressed(5)) << "pressed when it goes off";
  tr.write(0x00);  // triac 1 lies outside the mask
  // Released by hand so that a wrong reaction to triac 1 would show as a pressed input.
  set_input(5, false);
  UpdateTriacSense(tr);
  EXPECT_FALSE(input_pressed(5));

  settings.sense.MeterSense = 6 << 8;
  settings.sense.MeterSenseMask = 0x01;
  meters m;
  m.write(0x02);  // meter 1 pulses, meter 0 idle: its sense input is pressed
  UpdateMeterSense(m);
  EXPECT_TRUE(input_pressed(6));
  // Meter 0 is in the mask, and its pulse releases the input, just as an active triac does.
  m.write(0x01);
  UpdateMeterSense(m);
  EXPECT_FALSE(input_pressed(6));
  // -1 means that no input is connected. The write that follows would press input 6 under the
  // previous setting.
  settings.sense.MeterSense = -1;
  m.write(0x02);
  UpdateMeterSense(m);
  EXPECT_FALSE(input_pressed(6)) << "no sense input";
}

TEST_F(RefreshTest, ReelSetupReadsTheLayoutAndGuardsBadStops) {
  struct Case {
    const char* name;
    uint8_t kind;
    int stops, offset, flag;
    int steps_per_symbol, want_offset, opto;
  };
  // Steps per symbol are 96 divided by the stops: 16 stops give 6, 12 give 8 and 24 give 4. Zero
  // stops would divide by zero and 97 would give 0 steps, so such reels keep the store's starting
  // values 24, 0 and 0. The flag reaches the opto type for the plain reel kind alone.
  const Case cases[] = {
      {"reel", kReelKindReel, 16, 3, 2, 6, 3, 2},
      {"fancy reel ignores the flag", kReelKindFancy, 12, 1, 2, 8, 1, 0},
      {"band reel", kReelKindBand, 24, 5, 1, 4, 5, 0},
      {"stops 0 left alone", kReelKindReel, 0, 9, 1, 24, 0, 0},
      {"stops below 0 left alone", kReelKindReel, -4, 9, 1, 24, 0, 0},
      {"stops above 96 left alone", kReelKindReel, 97, 9, 1, 24, 0, 0},
  };
  for (const Case& c : cases) {
    // A table for each row, so the reel of the previous row is no longer in slot 0.
    LayoutTables t;
    f::Reel reel;
    reel.stops = c.stops;
    reel.offset = c.offset;
    reel.flag = c.flag;
    t.ReelSlots[0].reel = &reel;
    t.ReelKinds[0] = c.kind;
    host.layout = &t;
    reels store;
    SetupReels(host, store, 10);
    EXPECT_EQ(store.steps_per_symbol[0], c.steps_per_symbol) << c.name;
    EXPECT_EQ(store.offset[0], c.want_offset) << c.name;
    EXPECT_EQ(store.opto_type[0], c.opto) << c.name;
  }
}

TEST_F(RefreshTest, ReelBankSetupByKind) {
  f::Reel reel, band;
  f::Disc disc;
  // The three components ask for an inverted optic, but the setup takes that over for the reel and
  // the disc and leaves the band at 0. The step counts 200, 48 and 120 differ so that a mix-up
  // between slots would show.
  reel.total_steps = 200;
  reel.inverted = true;
  reel.flag = 2;
  reel.stops = 20;
  band.total_steps = 48;
  band.inverted = true;
  disc.steps = 120;
  disc.inverted = true;
  layout.ReelSlots[0].reel = &reel;
  layout.ReelKinds[0] = kReelKindReel;
  layout.ReelSlots[1].reel = &band;
  layout.ReelKinds[1] = kReelKindBand;
  layout.ReelSlots[2].disc = &disc;
  layout.ReelKinds[2] = kReelKindDisc;
  reel_bank bank;
  SetupReelBank(host, bank, 6, 5);
  const auto& r = bank.reels;
  EXPECT_EQ(r[0].total_steps, 200);
  EXPECT_EQ(r[0].optic_inverted, 1);
  // With flag 2 the reel's optic window runs from 1 to 4, while the band below starts at 6.
  EXPECT_EQ(r[0].window_start, 1);
  EXPECT_EQ(r[0].window_end, 4);
  EXPECT_EQ(r[0].layout_stops, 20);
  EXPECT_EQ(r[0].offset, 5);
  EXPECT_EQ(r[1].total_steps, 48);
  EXPECT_EQ(r[1].optic_inverted, 0);
  EXPECT_EQ(r[1].window_start, 6);
  EXPECT_EQ(r[2].total_steps, 120);
  EXPECT_EQ(r[2].optic_inverted, 1);
  EXPECT_EQ(r[3].offset, 0) << "a reel with no layout reel is left alone";
}

TEST_F(RefreshTest, ReelLampsAreLinkedBehindTheReelWindows) {
  settings.board_options.reel_lamp_x = 4;  // columns 4-6
  settings.board_options.reel_lamp_y = 1;  // bits 1-7 are reels 0-6
  TMPU4 board(host, "g.gam", ".", {}, false);
  f::Reel reel, fancy, custom;
  layout.ReelSlots[0].reel = &reel;
  layout.ReelSlots[0].reel_lamps = true;
  layout.ReelKinds[0] = kReelKindReel;
  layout.ReelSlots[1].reel = &fancy;
  layout.ReelSlots[1].fancy_lamps = true;
  layout.ReelKinds[1] = kReelKindFancy;
  layout.ReelSlots[2].reel = &custom;
  layout.ReelSlots[2].reel_lamps = true;
  // Custom lamps rule out the automatic links, so reel 2 gets no entries even though reel_lamps is
  // set as well.
  layout.ReelSlots[2].custom_lamps = true;
  layout.ReelKinds[2] = kReelKindReel;
  LinkReelLamps(board);
  int entries = 0;
  for (const auto& list : layout.LampMap) entries += static_cast<int>(list.size());
  EXPECT_EQ(entries, 6);  // three rows of reels 0 and 1
  // The index is column * 8 + bit. Column 4, bit 1 is lamp 33, the first row of reel 0; column 6,
  // bit 2 is lamp 50, the third row of reel 1.
  ASSERT_EQ(layout.LampMap[4 * 8 + 1].size(), 1u);
  EXPECT_EQ(layout.LampMap[4 * 8 + 1][0].kind, kLampKindReel);
  EXPECT_EQ(layout.LampMap[4 * 8 + 1][0].value, 0);
  EXPECT_EQ(layout.LampMap[6 * 8 + 2][0].kind, kLampKindFancyReel);
  // The fancy reel's third row has value 3, while the plain reel's first row above has value 0.
  EXPECT_EQ(layout.LampMap[6 * 8 + 2][0].value, 3);
  EXPECT_EQ(layout.LampMap[6 * 8 + 2][0].mask, 0xFFFF);

  int reel_no = -1, row = -1;
  settings.board_options.TwoLines = 1;  // two lamp rows shown as rows 1 and 2
  // Bit 7 lies six places right of the first reel's bit 1, hence reel 6. With two lines, column 4
  // is row 1 and column 6 would be a third row, so it is refused.
  EXPECT_TRUE(board.ReelLampPosition(4 * 8 + 7, reel_no, row));
  EXPECT_EQ(reel_no, 6);
  EXPECT_EQ(row, 1);
  EXPECT_FALSE(board.ReelLampPosition(6 * 8 + 1, reel_no, row)) << "row 3 does not exist";
  EXPECT_FALSE(board.ReelLampPosition(4 * 8 + 0, reel_no, row)) << "left of the first reel";
}

struct Dotmatrix : DotmatrixSink {
  int maps = 0;
  uint8_t first = 0;
  void SetMap(const uint8_t* frame) override {
    ++maps;
    // Keeps a byte and not the pointer, since the frame belongs to the caller and may be gone when
    // the test looks.
    first = frame[0];
  }
};

TEST_F(RefreshTest, StatusSamplesAndDotmatrixFramesGoToTheMainWindow) {
  std::array<uint8_t, 189> frame{};
  frame[0] = 0x42;
  PushDotmatrix(host, frame.data());  // no display: nothing
  Dotmatrix dots;
  layout.DotmatrixDisplay = &dots;
  PushDotmatrix(host, frame.data());
  EXPECT_EQ(dots.maps, 1);
  EXPECT_EQ(dots.first, 0x42);
  SetStatus(host, 5);
  StartSample(host, 12, 1);
  EXPECT_EQ(bridge.status, std::vector<int>({5}));
  EXPECT_EQ(bridge.samples, (std::vector<std::pair<int, int>>{{12, 1}}));
  // Neither a layout nor a main window is attached, so the call has to test the bridge before
  // using it.
  BoardHost bare;
  bare.ui = &ui;
  SetStatus(bare, 1);  // no bridge: nothing happens
}

}  // namespace

// The board publishes from its own thread and never waits or wakes the main thread; each frame
// shows the newest value of what changed since the last one, and a loaded state drops what
// waits.
class DisplayMailboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.ui = &ui;
    host.layout = &layout;
    // Lamp 0 sets the shared shape to state 1; tests that light it see a 1 in the shape's list.
    layout.AddLampMapEntry(0, links_of(&shape), kLampKindLamp2, 0, 1, 0);
  }
  // Runs the function on another thread. The mailbox treats that differently from the main thread:
  // it keeps the values for the next frame and does not draw them.
  static void on_board_thread(const std::function<void()>& fn) {
    testing_support::run_on_thread("board", fn);
  }

  QueueExecutor ui;  // its pump is the frame
  LayoutTables layout;
  BoardHost host;
  f::Lamp shape;
};

TEST_F(DisplayMailboxTest, PublishedStateIsShownMergedAtTheNextFrame) {
  // Lamp 9 drives the same shape with state 2, so the recorded 1, 2 proves that both publishes
  // reached the frame and in which order.
  layout.AddLampMapEntry(9, links_of(&shape), kLampKindLamp2, 0, 2, 0);
  f::Reel reel, bank_reel;
  layout.ReelSlots[3].reel = &reel;
  layout.ReelKinds[3] = kReelKindReel;
  f::Digit digit;
  f::Led segment_a;
  layout.DigitSlots[4].digit = &digit;
  layout.DigitSlots[6].segments[0] = &segment_a;  // no segment digit: pushed at every refresh
  f::Alpha text;
  layout.AlphaDisplays[0] = &text;

  lamps lamp_store;
  reels reel_store;
  led leds;
  alpha display;
  DisplayMailbox mailbox(host);
  on_board_thread([&] {
    lamp_store.write_strobe(0x01, 0, 0, 18);  // lamp 0
    mailbox.publish_lamps(lamp_store, 256);
    lamp_store.write_strobe(0x02, 1, 0, 18);  // lamp 9, while lamp 0 still waits
    mailbox.publish_lamps(lamp_store, 256);
    // Two positions are published before a frame comes, so 40 is replaced by 41 and is not drawn.
    for (int position : {40, 41}) {
      reel_store.changed[3] = 1;
      reel_store.display_position[3] = static_cast<uint8_t>(position);
      mailbox.publish_reels(reel_store);
    }
    reel_store.display_position[3] = 77;  // not published: never shown
    // After a reset every digit is flagged. Clearing the flags leaves digits 4 and 6, written
    // next, as the ones to publish.
    leds.changed.fill(0);
    leds.write_digit(0x06, 4);
    leds.write_digit(0x01, 6);
    mailbox.publish_leds(leds);
    leds.write_digit(0x5B, 4);
    mailbox.publish_leds(leds);
    display.cells[0] = 'A';
    display.brightness = 7;
    display.text_changes = 1;
    mailbox.publish_alpha(&display, 1);
    // Published while the text still waits: the frame must show the letter from the first call
    // together with brightness 9 from the second.
    display.brightness = 9;
    display.brightness_changes = 1;
    mailbox.publish_alpha(&display, 1);
  });
  EXPECT_EQ(ui.pending(), 0u) << "nothing handed over";
  EXPECT_EQ(lamp_store.changes[0], 0) << "consumed when published, as a refresh would";
  EXPECT_EQ(leds.changed[4], 0);
  EXPECT_EQ(display.text_changes, 0);
  EXPECT_TRUE(shape.sets.empty());

  ui.process_events();  // a frame
  EXPECT_EQ(shape.sets, std::vector<int>({1, 2}));
  EXPECT_EQ(reel.positions, std::vector<int>({41}));
  EXPECT_EQ(digit.sets, std::vector<int>({0x5B})) << "the newest pattern only";
  EXPECT_EQ(segment_a.sets, std::vector<bool>({true}));
  EXPECT_EQ(text.cells[0], 'A');
  EXPECT_EQ(text.intensity, 9);
  ui.process_events();
  EXPECT_EQ(digit.sets.size(), 1u) << "a frame with nothing new shows nothing";

  // Lamp 0 goes dark, a reel moves and digit 4 changes; a state is loaded before the frame.
  on_board_thread([&] {
    for (int i = 0; i < 18; ++i) lamp_store.decay(320);
    mailbox.publish_lamps(lamp_store, 256);
    reel_store.changed[3] = 1;
    mailbox.publish_reels(reel_store);
    leds.write_digit(0x3F, 4);
    mailbox.publish_leds(leds);
  });
  // Plays the part of loading a state: what the board published before belongs to the old state
  // and must not be drawn over the new one. The frame after it leaves the three lists as they
  // were.
  mailbox.discard();
  ui.process_events();
  EXPECT_EQ(shape.sets, std::vector<int>({1, 2}));
  EXPECT_EQ(reel.positions, std::vector<int>({41}));
  EXPECT_EQ(digit.sets, std::vector<int>({0x5B}));

  // After a discard the next change is shown again; the unbound digit goes with every LED
  // refresh. A reel bank's reels go to the same slots.
  reel_bank bank;
  layout.ReelSlots[1].reel = &bank_reel;
  layout.ReelKinds[1] = kReelKindReel;
  on_board_thread([&] {
    reel_store.changed[3] = 1;
    reel_store.display_position[3] = 5;
    mailbox.publish_reels(reel_store);
    bank.changed[1] = 1;
    // The bank's position is passed on as it is and lands in the same layout slots that the other
    // reel store uses, so both can be shown by one frame.
    bank.reels[1].shown_position = 12;
    mailbox.publish_reel_bank(bank);
    leds.write_digit(0x4F, 4);
    mailbox.publish_leds(leds);
  });
  ui.process_events();
  EXPECT_EQ(reel.positions.back(), 5);
  EXPECT_EQ(bank_reel.positions, std::vector<int>({12}));
  EXPECT_EQ(digit.sets.back(), 0x4F);
  // Digit 6 was not written again, but without a digit component it stays due and goes out with
  // the refresh that digit 4 caused.
  EXPECT_EQ(segment_a.sets, std::vector<bool>({true, true}));
}

// The lamps behind reels go to the reel's kind; a frame shows each reel's newest pattern.
TEST_F(DisplayMailboxTest, ReelLampsShowTheNewestPatternPerReel) {
  f::Reel plain, fancy;
  layout.ReelSlots[5].reel = &plain;
  layout.ReelKinds[5] = kReelKindReel;
  layout.ReelSlots[6].reel = &fancy;
  layout.ReelKinds[6] = kReelKindFancy;
  DisplayMailbox mailbox(host);
  on_board_thread([&] {
    const uint8_t first[] = {1, 2, 3, 4, 5};
    // Five patterns starting at reel 5 go to reels 5 to 9, so the fancy reel 6 gets 2, shown one
    // bit up as 4. Slots 7 to 9 have no reel here.
    mailbox.publish_reel_lamps(5, first, 5);
    const uint8_t second[] = {6};
    // Replaces the waiting pattern of reel 5 with 6 and must leave the one waiting for reel 6
    // alone.
    mailbox.publish_reel_lamps(5, second, 1);
  });
  EXPECT_TRUE(plain.lamp_bits.empty());
  ui.process_events();
  EXPECT_EQ(plain.lamp_bits, std::vector<int>({6}));
  EXPECT_EQ(fancy.lamp_bits, std::vector<int>({4})) << "a fancy reel's lamps sit one bit up";
  on_board_thread([&] {
    const uint8_t bits[] = {7};
    mailbox.publish_reel_lamps(5, bits, 1);
  });
  mailbox.discard();
  ui.process_events();
  EXPECT_EQ(plain.lamp_bits, std::vector<int>({6})) << "a state load drops what waits";
}

// On the main thread a publish shows at once, after what still waits, so that nothing older is
// drawn over it by a later frame.
TEST_F(DisplayMailboxTest, PublishedOnTheMainThreadShowsAtOnceAfterWhatWaits) {
  lamps lamp_store;
  DisplayMailbox mailbox(host);
  on_board_thread([&] {
    lamp_store.write_strobe(0x01, 0, 0, 18);
    mailbox.publish_lamps(lamp_store, 256);
  });
  for (int i = 0; i < 18; ++i) lamp_store.decay(320);
  // Called from the test's own thread, which is the main one here. The waiting lit state is drawn
  // first and the dark state after it, giving 1, 0; the frame that follows finds nothing left to
  // draw.
  mailbox.publish_lamps(lamp_store, 256);
  EXPECT_EQ(shape.sets, std::vector<int>({1, 0}));
  ui.process_events();
  EXPECT_EQ(shape.sets, std::vector<int>({1, 0}));
}

// A user character defined while text waits is drawn after that text, as the board made them
// (the dot display draws a cell with the glyph it has when the cell changes); dot-matrix frames
// merge to the newest.
TEST_F(DisplayMailboxTest, UserCharactersKeepTheirPlaceAfterWaitingText) {
  f::DotAlpha dots;
  layout.DotAlphaDisplay = &dots;
  Dotmatrix map;
  layout.DotmatrixDisplay = &map;
  BFMalpha d;
  DisplayMailbox mailbox(host);
  // The board gets a thread of its own that runs beside the test, since a publish may have to wait
  // for a frame and the main thread must stay free to pump one.
  testing_support::TestThread board("board", [&] {
    std::array<uint8_t, 189> frame{};
    for (uint8_t first : {1, 2}) {
      frame[0] = first;
      mailbox.publish_dotmatrix(frame.data());
    }
    d.cells[0] = 'A';
    d.text_changes = 1;
    mailbox.publish_bfm_alpha(d);
    // The second byte is the character number, 5, and cell 1 below uses that character. Its glyph
    // therefore has to arrive before the second text and after the first.
    d.user_char = {0, 5, 1, 2, 3, 4, 5};
    d.user_char_ready = 1;
    d.cells[1] = 5;
    d.text_changes = 1;
    mailbox.publish_bfm_alpha(d);
  });
  // No frame until the board has finished or waits for one.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Pumping earlier could draw the first text before the glyph is published, and the case of a
  // glyph arriving behind waiting text would not be tested. The time limit keeps a stuck board
  // from hanging the loop.
  while (!board.done() && ui.pending() == 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  testing_support::pump_until(
      ui, [&] { return board.done(); }, std::chrono::seconds(60));
  board.join(std::chrono::milliseconds(0));
  // Draws what the board published last, which may still wait after the thread has ended.
  ui.process_events();
  // Text, glyph, text: merging the two texts into one would lose the order in which the board made
  // them.
  EXPECT_EQ(dots.calls, (std::vector<std::string>{"display", "char 5", "display"}));
  EXPECT_EQ(dots.cells[1], 5);
  EXPECT_EQ(d.user_char_ready, 0);
  EXPECT_EQ(map.maps, 1);
  EXPECT_EQ(map.first, 2);
}

TEST_F(RefreshTest, LedRefreshIsNeededOnlyForSomethingNotShownBefore) {
  led leds;
  // Remembers the patterns handed over and the bindings they went to. A call that answers true
  // also records them, which is why the same question asked again at once gives false.
  ShownLeds shown;
  EXPECT_TRUE(LedRefreshNeeded(host, leds, shown)) << "nothing handed over yet";
  EXPECT_FALSE(LedRefreshNeeded(host, leds, shown))
      << "a flagged digit (no segment digit bound) with the pattern it had";
  // A new pattern for a digit without a component still counts, as the comparison looks at
  // patterns and not at bindings.
  leds.write_digit(0x3F, 5);
  EXPECT_TRUE(LedRefreshNeeded(host, leds, shown));
  PushLeds(host, leds);
  EXPECT_FALSE(LedRefreshNeeded(host, leds, shown));
  // Changed and back before a refresh: the layout already shows it.
  leds.write_digit(0x06, 5);
  // The digit is flagged as changed, yet its pattern equals the remembered one, so the flag alone
  // does not cause a refresh.
  leds.write_digit(0x3F, 5);
  EXPECT_FALSE(LedRefreshNeeded(host, leds, shown));
  // New bindings get the same patterns pushed again.
  layout.Clear();
  EXPECT_TRUE(LedRefreshNeeded(host, leds, shown));
  EXPECT_FALSE(LedRefreshNeeded(host, leds, shown));
  // Raising the generation by itself is enough to ask for a refresh, with patterns and flags as
  // they were.
  layout.generation += 1;
  EXPECT_TRUE(LedRefreshNeeded(host, leds, shown));
}
