// ctest-labels: ui
#include "ui/main_layout.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>

#include "components/platform_controls.h"
#include "components/talpha.h"
#include "components/tcanvaspanel.h"
#include "components/tdiscreel.h"
#include "components/tframe2.h"
#include "components/tmanyshape.h"
#include "components/treel.h"
#include "components/tsevensegment.h"
#include "components/tzcshapebitcolbtn.h"
#include "machine/settings.h"
#include "machine/tsystem.h"
#include "panel_controls.h"

namespace {

using testing_support::add_control;

// Delivers one left-button event straight to the panel. sendEvent runs the handlers before it
// returns, so a test can check the input matrix on its next line without spinning an event loop.
void mouse(TCanvasPanel& p, QEvent::Type t, QPoint pos) {
  // The last button argument is the state after the event. On release no button is held any more,
  // so it is NoButton, while the causing button is still the left one.
  QMouseEvent e(t, QPointF(pos), QPointF(pos), QPointF(pos), Qt::LeftButton,
                t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&p, &e);
}

// Flat copy of one lamp map node, taking just the fields the tests compare and leaving its links
// behind.
struct Entry {
  const void* control;
  int value, mask, colour;
  LampMapKind kind;
};
// Copies the list of one lamp in map order, so index 0 is the head of the list. The result is a
// snapshot: call it again after an edit to the tables. The lamp number is not range checked here,
// so it must be a valid index into LampMap.
std::vector<Entry> entries(const LayoutTables& t, int lamp) {
  std::vector<Entry> out;
  for (const auto& e : t.LampMap[static_cast<size_t>(lamp)])
    out.push_back({e.links.control, e.value, e.mask, e.colour, e.kind});
  return out;
}

// Gives each test an empty panel and a layout bound to it. The tests add controls whose Tag packs
// lamp, input, key and flags, call RegisterLayout to turn those Tags into tables, and then inspect
// the tables or drive the layout with mouse and key calls. Controls added after RegisterLayout are
// in no table until it runs again.
class MainLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_settings();
    // InputMatrix is global, so a press left over from an earlier test would show up here without
    // this reset.
    for (auto& b : InputMatrix) b = 0;
    panel.resize(400, 300);
    // The hook reads machine_type at the time of the call, so a test may change the member after
    // SetUp and the next press sees the new machine.
    layout.hooks.input_context = [this] {
      InputContext c;
      c.machine_type = machine_type;
      return c;
    };
  }
  TCanvasPanel panel;
  // Built from panel, so it has to stay declared after it; members are destroyed in reverse order,
  // which also ends the layout before the panel.
  MainLayout layout{panel};
  int machine_type = kSystemMPU4;
};

// Registers one control of many classes at once and checks where each ends up. The lamp, input,
// key and digit numbers mostly differ from control to control, so a row in the wrong place points
// at the control that put it there.
TEST_F(MainLayoutTest, RegistrationBindsEachClassToItsTables) {
  // The lamp fields are eight bits wide, and these flags raise them by 256: bit 28 for the first
  // lamp (64 + 256 = 320), bit 29 for the second (44 + 256 = 300).
  constexpr int32_t kBit28 = 1 << 28, kBit29 = 1 << 29;
  // Lamp 5 with a second lamp 300 (44 + bit 29), key 'A'.
  auto* lamp = add_control<TLamp2>(panel, 5 | (44 << 8) | (1 << 16) | kBit29 | (0x41 << 20));
  lamp->SetColour1(0x0000FF);
  lamp->SetColour2(0x00FF00);
  // A graphic lamp acting as a button with input 9.
  auto* lamp_btn = add_control<TLamp2>(panel, 7 | (9 << 8) | (1 << 18) | (1 << 30));
  // Lamp 320 (64 + bit 28): out of range.
  auto* lost = add_control<TLamp2>(panel, 64 | kBit28);
  // Input 12 with lamp 2, key 'B', second lamp property 11 (lamp 10), enabled only while lit.
  auto* btn =
      add_control<TzcShapeBitColBtn>(panel, 2 | (12 << 8) | (1 << 17) | (1 << 19) | (0x42 << 20));
  btn->OnColor = 0x123456;
  btn->SetLamp2(11);
  // An auxiliary coin button (bit 18): Tag bit 31 set, and the input slot of its Tag as read.
  auto* coin = add_control<TzcShapeBitColBtn>(panel, (8 << 8) | (1 << 18));
  auto* box = add_control<TCheckBox>(panel, 20 << 8);
  // Bit 15 lies outside the 7-bit input number.
  auto* box_bit15 = add_control<TCheckBox>(panel, (21 << 8) | (1 << 15));
  auto* label = add_control<TLabel>(panel, 3 | (1 << 17));
  label->Color = 0x00AA00;
  auto* digit = add_control<TSevenSegment>(panel, 41);  // digit 1
  auto* prog = add_control<TSevenSegment>(panel, 0);
  prog->SetProgrammable(true);
  // Segment s is wired to lamp 100 + s, so segment 4 yields lamp 104 with mask 1 << 4 = 16.
  // Segment 3 names lamp 400, which lies beyond the lamp map and must be passed over without
  // disturbing the others.
  for (int s = 0; s < 16; ++s) prog->SetMasks(s, s == 3 ? 400 : 100 + s);
  // Bit 12 decides what a TzLed is: set, the Tag names a lamp (here 6); clear, it names a digit
  // and a segment, as in the next two controls.
  auto* led_lamp = add_control<TzLed>(panel, 6 | (1 << 12));
  // 2 << 4 | 5 is 37: digit 2, segment 5.
  auto* seg = add_control<TzLed>(panel, (2 << 4) | 5);
  auto* bad_seg = add_control<TzLed>(panel, (2 << 4) | 9);  // segments are 0-7
  // Added after thirteen other controls, so finding it at the front later shows that registration
  // moved it.
  auto* frame = add_control<TFrame2>(panel, 0);
  add_control<TzNWColorBtn>(panel, 0);  // not a class a read layout keeps

  layout.RegisterLayout();

  // A reference rather than a copy, so it shows the tables as registration left them.
  const auto& t = layout.tables;
  EXPECT_EQ(entries(t, 5).size(), 1u);
  EXPECT_EQ(entries(t, 5)[0].value, 1);
  EXPECT_EQ(entries(t, 5)[0].colour, 0x0000FF);
  EXPECT_EQ(entries(t, 5)[0].kind, kLampKindLamp2);
  ASSERT_EQ(entries(t, 300).size(), 1u);
  // The value tells which of the control's two lamps the row stands for: 1 for the first, 2 for
  // the second. Both rows point at the same control, each with its own colour.
  EXPECT_EQ(entries(t, 300)[0].value, 2);
  EXPECT_EQ(entries(t, 300)[0].colour, 0x00FF00);
  // The hint lists the lamp numbers after the 256 has been added, not the raw Tag fields.
  EXPECT_EQ(lamp->Hint, "5,300");
  EXPECT_EQ(lamp->OutlineStyle(), gdi::psSolid);
  EXPECT_EQ(lamp_btn->Button, 9);
  EXPECT_EQ(lamp_btn->OutlineStyle(), gdi::psClear);
  // The hint still names the lamp although the number is too large for the map.
  EXPECT_EQ(lost->Hint, "320");
  // Searches the whole map, not just one list, so it would also catch lamp 320 being cut back to
  // its low byte and filed under 64.
  for (int l = 0; l < LayoutTables::kLamps; ++l)
    for (const auto& e : entries(t, l)) EXPECT_NE(e.control, lost) << "lamp " << l;

  ASSERT_EQ(entries(t, 2).size(), 1u);
  EXPECT_EQ(entries(t, 2)[0].kind, kLampKindButton);
  EXPECT_EQ(entries(t, 2)[0].colour, 0x123456);
  ASSERT_EQ(entries(t, 10).size(), 1u);
  EXPECT_EQ(entries(t, 10)[0].value, 2);
  // With bit 19 the button follows its lamp, and no lamp has been lit yet, so registration leaves
  // it disabled.
  EXPECT_FALSE(btn->Enabled());
  EXPECT_EQ(layout.InputControls[12], btn);
  EXPECT_EQ(layout.KeyControls[0x42], btn);
  EXPECT_EQ(layout.KeyControls[0x41], lamp);
  // Bit 31 is the sign bit. Shifting the unsigned value yields exactly 0 or 1, with no sign bits
  // smeared in.
  EXPECT_NE(static_cast<uint32_t>(coin->Tag) >> 31, 0u);
  EXPECT_EQ(layout.InputControls[8], coin) << "bits 15 and 31 were clear as read";
  EXPECT_EQ(layout.InputControls[20], box);
  EXPECT_EQ(layout.InputControls[21], box_bit15);
  EXPECT_FALSE(box->Visible());

  ASSERT_EQ(entries(t, 3).size(), 1u);
  EXPECT_EQ(entries(t, 3)[0].colour, 0x00AA00);
  EXPECT_EQ(t.DigitSlots[1].digit, digit);
  EXPECT_EQ(entries(t, 104).size(), 1u);
  EXPECT_EQ(entries(t, 104)[0].mask, 1 << 4);
  EXPECT_EQ(entries(t, 104)[0].kind, kLampKindSevenSegment);
  ASSERT_EQ(entries(t, 6).size(), 1u);
  EXPECT_EQ(entries(t, 6)[0].control, led_lamp);
  // No colour was set on this control, so this is the one a fresh TzLed brings to its row.
  EXPECT_EQ(entries(t, 6)[0].colour, 0xFF);
  EXPECT_EQ(entries(t, 6)[0].kind, kLampKindLed);
  EXPECT_EQ(t.DigitSlots[2].segments[5], seg);
  // Checks all segments of digit 2 because 9 reduced to three bits would be 1, a slot that looks
  // valid.
  for (auto* s : t.DigitSlots[2].segments) EXPECT_NE(s, bad_seg);

  std::vector<const TComponent*> kept;
  for (const auto& c : panel.Components()) kept.push_back(c.get());
  // Fifteen controls were added and one is of a class that is dropped, which leaves fourteen.
  EXPECT_EQ(kept.size(), 14u) << "the unknown class was removed";
  EXPECT_EQ(kept.front(), frame) << "frames go to the back";
}

// A segment lamp's digit is Tag bits 4-11, and only digits below 24 have segment lamps.
TEST_F(MainLayoutTest, SegmentLampsTakeTheirDigitFromTagBitsFourToEleven) {
  // Expected place of each segment lamp. In the bit 13 row the Tag is 8192 + 304 + 5 = 8501;
  // shifted right by four that is 531, whose low eight bits are 19, so the stray bit has no
  // effect. The rows from digit 24 up test the limit itself and numbers well past it.
  struct Case {
    const char* name;
    int32_t tag;
    int digit;  // -1: in no slot
    int segment;
  } cases[] = {
      {"digit 16", (16 << 4) | 0, 16, 0},
      {"digit 17", (17 << 4) | 7, 17, 7},
      {"digit 20", (20 << 4) | 2, 20, 2},
      {"digit 23", (23 << 4) | 3, 23, 3},
      {"bit 13 lies outside the digit", (1 << 13) | (19 << 4) | 5, 19, 5},
      {"digit 24", (24 << 4) | 1, -1, 1},
      {"digit 39", (39 << 4) | 2, -1, 2},
      {"digit 40", (40 << 4) | 0, -1, 0},
      {"digit 255", (255 << 4) | 4, -1, 4},
  };
  // Kept in the order of the cases, so leds[k] is the control built from cases[k].
  std::vector<TzLed*> leds;
  for (const Case& c : cases) leds.push_back(add_control<TzLed>(panel, c.tag));
  layout.RegisterLayout();
  const auto& slots = layout.tables.DigitSlots;
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    // Counts the hits over the whole table instead of looking at the expected slot alone. That way
    // a lamp filed twice, or one that should have no slot but got one, fails too.
    int found = 0;
    for (int d = 0; d < LayoutTables::kDigits; ++d)
      for (int s = 0; s < 8; ++s)
        if (slots[static_cast<size_t>(d)].segments[static_cast<size_t>(s)] == leds[k]) {
          ++found;
          EXPECT_EQ(d, c.digit) << c.name;
          EXPECT_EQ(s, c.segment) << c.name;
        }
    EXPECT_EQ(found, c.digit < 0 ? 0 : 1) << c.name;
  }
}

// A button takes its input slot when bits 15 and 31 of its Tag as read are clear; bit 18 sets
// bit 31 only afterwards.
TEST_F(MainLayoutTest, ButtonInputSlotFollowsTheTagAsRead) {
  // The extra bits are unsigned because 1 << 31 does not fit a signed int; the finished Tag is
  // converted once, when the control is made.
  struct Case {
    const char* name;
    uint32_t extra_bits;
    bool takes_slot;
  };
  const Case cases[] = {
      {"plain", 0, true},
      {"bit 18", 1u << 18, true},
      {"bit 15", 1u << 15, false},
      {"bit 31", 1u << 31, false},
      {"bits 18 and 31", 1u << 18 | 1u << 31, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases use input 33. Without clearing, the button of an earlier case would still hold the
    // slot and a case that expects nullptr would fail.
    layout.ClearPanel();
    auto* btn =
        add_control<TzcShapeBitColBtn>(panel, static_cast<int32_t>((33u << 8) | c.extra_bits));
    layout.RegisterLayout();
    // In the "bit 18" case the Tag has bit 31 set by the time this line runs, yet the slot is
    // taken, because the decision was made on the value before that change.
    EXPECT_EQ(layout.InputControls[33], c.takes_slot ? btn : nullptr);
  }
}

// Reels, disc reels and alpha displays each take the slot their Tag names, and their lamps go into
// the shared lamp map. Deleting a control has to undo both.
TEST_F(MainLayoutTest, ReelsAndDisplaysTakeTheirSlots) {
  auto* reel = add_control<TReel>(panel, 2);
  reel->CustomLamps = true;
  reel->SetLampNumber(0, 40);
  // -1 means that this position has no lamp. It must be skipped without renumbering the rest, so
  // position 2 still reports value 2 for lamp 42.
  reel->SetLampNumber(1, -1);
  reel->SetLampNumber(2, 42);
  // Bit 28 adds 8 to a reel number, so 3 becomes 11. The control learns its number even though
  // there is no slot for it.
  auto* far = add_control<TReel>(panel, 3 | (1 << 28));  // reel 11: no slot
  auto* disc = add_control<TDiscReel>(panel, 4);
  // Position 5 alone has a usable lamp, 60, and its row gets the mask 1 << 5 = 32. The 999s are
  // beyond the map and must leave no rows.
  for (int i = 0; i < 24; ++i) disc->SetMask(i, i == 5 ? 60 : 999);
  auto* alpha = add_control<TAlpha>(panel, 1);
  auto* stray = add_control<TAlpha>(panel, 7);  // only displays 0-2 exist
  layout.RegisterLayout();

  const auto& t = layout.tables;
  EXPECT_EQ(t.ReelSlots[2].control, reel);
  EXPECT_EQ(t.ReelKinds[2], kReelKindReel);
  EXPECT_EQ(far->Number, 11);
  for (const auto& s : t.ReelSlots) EXPECT_NE(s.control, far);
  ASSERT_EQ(entries(t, 42).size(), 1u);
  EXPECT_EQ(entries(t, 42)[0].value, 2);
  EXPECT_EQ(entries(t, 42)[0].kind, kLampKindReel);
  EXPECT_EQ(entries(t, 40)[0].value, 0);
  EXPECT_EQ(t.ReelKinds[4], kReelKindDisc);
  ASSERT_EQ(entries(t, 60).size(), 1u);
  EXPECT_EQ(entries(t, 60)[0].mask, 1 << 5);
  EXPECT_EQ(t.AlphaDisplays[1], alpha);
  for (auto* a : t.AlphaDisplays) EXPECT_NE(a, stray);

  // Deleting destroys the reel, so from here on the pointer is not used; just the tables are
  // checked, for its slot, its kind and its lamp rows.
  layout.DeleteComponent(reel);
  EXPECT_EQ(t.ReelSlots[2].control, nullptr);
  EXPECT_EQ(t.ReelKinds[2], kReelKindNone);
  EXPECT_TRUE(entries(t, 42).empty());
  layout.DeleteComponent(alpha);
  EXPECT_EQ(t.AlphaDisplays[1], nullptr);
}

TEST_F(MainLayoutTest, LampMapEditsFindTheirControl) {
  auto* a = add_control<TLamp2>(panel, 0);
  auto* b = add_control<TLamp2>(panel, 0);
  layout.AddLampMapEntry(7, a, 1, 1, 0);
  layout.AddLampMapEntry(7, b, 2, 1, 0);
  // 320 is one past the last lamp and -1 is below the first. Both calls must be ignored, since
  // either would otherwise index outside the map.
  layout.AddLampMapEntry(320, a, 1, 1, 0);
  layout.AddLampMapEntry(-1, a, 1, 1, 0);
  EXPECT_EQ(entries(layout.tables, 7)[0].control, b) << "newest first";
  layout.SetLampMapColour(7, a, 9);
  // Lamp 8 has no row for this control, so recolouring it does nothing.
  layout.SetLampMapColour(8, a, 9);
  // New rows go in at the head, so the older control sits at index 1.
  EXPECT_EQ(entries(layout.tables, 7)[1].colour, 9);
  layout.RemoveLampMapEntry(7, a);
  // Removing the same row again must find nothing. It must not take the row of the other control,
  // which shares lamp 7.
  layout.RemoveLampMapEntry(7, a);
  ASSERT_EQ(entries(layout.tables, 7).size(), 1u);
  EXPECT_EQ(entries(layout.tables, 7)[0].control, b);
}

TEST_F(MainLayoutTest, ClearingDeletesEveryComponentAndEmptiesTheTables) {
  add_control<TLamp2>(panel, 5 | (0x41 << 20));
  auto* box = add_control<TCheckBox>(panel, 3 << 8);
  // Set before registration, because registration is what carries the checked state over to the
  // input.
  box->Checked = true;
  add_control<TzcShapeBitColBtn>(panel, 1 | (4 << 8) | (1 << 17));
  add_control<TSevenSegment>(panel, 2);
  // 0x13 is digit 1, segment 3, so the segment slots have something to empty.
  add_control<TzLed>(panel, 0x13);
  layout.RegisterLayout();
  EXPECT_TRUE(input_pressed(3)) << "a checked box presses its input when read";
  // Gives the panel a colour of its own, so that the default found after clearing proves a reset.
  panel.SetColor(0x112233);

  layout.ClearPanel();
  EXPECT_TRUE(panel.Components().empty());
  EXPECT_FALSE(input_pressed(3)) << "a deleted check box releases its input";
  EXPECT_EQ(panel.Color(), colors::clBtnFace);
  for (const auto& l : layout.tables.LampMap) EXPECT_TRUE(l.empty());
  for (auto* c : layout.InputControls) EXPECT_EQ(c, nullptr);
  for (auto* c : layout.KeyControls) EXPECT_EQ(c, nullptr);
  for (const auto& d : layout.tables.DigitSlots) {
    EXPECT_EQ(d.digit, nullptr);
    for (auto* s : d.segments) EXPECT_EQ(s, nullptr);
  }
}

// Both buttons use lamp 1 but have different inputs, and one has a key. Deleting one must take out
// just its own lamp row, input slot and key slot.
TEST_F(MainLayoutTest, DeletingOneComponentLeavesTheOthersBound) {
  auto* a = add_control<TzcShapeBitColBtn>(panel, 1 | (4 << 8) | (1 << 17) | (0x31 << 20));
  auto* b = add_control<TzcShapeBitColBtn>(panel, 1 | (5 << 8) | (1 << 17));
  layout.RegisterLayout();
  layout.DeleteComponent(a);
  ASSERT_EQ(entries(layout.tables, 1).size(), 1u);
  EXPECT_EQ(entries(layout.tables, 1)[0].control, b);
  EXPECT_EQ(layout.InputControls[4], nullptr);
  EXPECT_EQ(layout.InputControls[5], b);
  EXPECT_EQ(layout.KeyControls[0x31], nullptr);
  EXPECT_EQ(panel.Components().size(), 1u);
}

TEST_F(MainLayoutTest, ClickOnAButtonPressesItsInputUntilRelease) {
  panel.show();
  add_control<TzcShapeBitColBtn>(panel, 13 << 8, QRect(10, 10, 40, 40));
  add_control<TLamp2>(panel, 2, QRect(100, 10, 40, 40));              // a plain lamp plays nothing
  add_control<TLamp2>(panel, 3 | (1 << 30), QRect(200, 10, 40, 40));  // a lamp that is a button
  // The control added last is at the back of the list. Button is set directly here, as the Tag's
  // input bits are zero, and the click below shows that registration keeps it.
  static_cast<TLamp2*>(panel.Components().back().get())->Button = 17;
  layout.RegisterLayout();

  // The point lies inside the first button, whose rectangle covers 10 to 49 both ways.
  mouse(panel, QEvent::MouseButtonPress, QPoint(30, 30));
  EXPECT_TRUE(input_pressed(13));
  mouse(panel, QEvent::MouseButtonRelease, QPoint(30, 30));
  EXPECT_FALSE(input_pressed(13));

  mouse(panel, QEvent::MouseButtonPress, QPoint(220, 30));
  EXPECT_TRUE(input_pressed(17));
  mouse(panel, QEvent::MouseButtonRelease, QPoint(220, 30));
  EXPECT_FALSE(input_pressed(17));

  mouse(panel, QEvent::MouseButtonPress, QPoint(120, 30));
  mouse(panel, QEvent::MouseButtonRelease, QPoint(120, 30));
  // 128 covers the full range of a 7-bit input number, so no press can hide behind another index.
  for (int i = 0; i < 128; ++i) EXPECT_FALSE(input_pressed(i)) << i;

  layout.EditMode = true;
  mouse(panel, QEvent::MouseButtonPress, QPoint(30, 30));
  EXPECT_FALSE(input_pressed(13)) << "edit mode owns the mouse";
  mouse(panel, QEvent::MouseButtonRelease, QPoint(30, 30));
}

// With bit 18 the Tag's number is looked up in a mask table for the machine type, instead of being
// an input number itself. Entry 8 on this machine sets 0x38, three bits at once, in row 5.
TEST_F(MainLayoutTest, AuxiliaryButtonSetsItsMaskOnAnMPU4) {
  auto* coin = add_control<TzcShapeBitColBtn>(panel, (8 << 8) | (1 << 18));   // "10 MPU4": 0x38
  auto* bad = add_control<TzcShapeBitColBtn>(panel, (100 << 8) | (1 << 18));  // past the mask table
  layout.RegisterLayout();
  layout.PressComponent(coin, true);
  EXPECT_EQ(InputMatrix[5], 0x38);
  // Entry 100 has no mask, so the press must change nothing; the row still holds the coin's bits.
  layout.PressComponent(bad, true);
  EXPECT_EQ(InputMatrix[5], 0x38);
  layout.PressComponent(coin, false);
  EXPECT_EQ(InputMatrix[5], 0);
}

TEST_F(MainLayoutTest, KeysPressTheirBoundComponent) {
  auto* btn = add_control<TzcShapeBitColBtn>(panel, (6 << 8) | (0x5A << 20));
  // Bound to a key and given an input, but bit 19 ties it to an unlit lamp, so it is disabled
  // after registration and its key must do nothing.
  auto* dim = add_control<TzcShapeBitColBtn>(panel, (7 << 8) | (1 << 19) | (0x58 << 20));
  layout.RegisterLayout();
  struct Case {
    const char* name;
    // 0x15A has 0x5A, the bound key, as its low byte. Cutting the code down to eight bits would
    // press input 6 by mistake.
    int key;
    bool edit;
    int input;
    bool pressed;
  } cases[] = {
      {"bound key", 0x5A, false, 6, true},
      {"bound key in edit mode", 0x5A, true, 6, false},
      {"key without a component", 0x59, false, 6, false},
      {"disabled component", 0x58, false, 7, false},
      {"key code above 255", 0x15A, false, 6, false},
  };
  for (const auto& c : cases) {
    // Starts each case from released inputs, so a result cannot come from the case before.
    for (auto& b : InputMatrix) b = 0;
    layout.EditMode = c.edit;
    layout.FormKeyDown(c.key, {});
    EXPECT_EQ(input_pressed(c.input), c.pressed) << c.name;
    layout.FormKeyUp(c.key);
    EXPECT_FALSE(input_pressed(c.input)) << c.name;
  }
  (void)btn;
  (void)dim;
}

// Ctrl+P alternates between stop and resume according to the state it finds, and switches edit
// mode on and off with it. Nothing but the layout writes the state in this test, so each load
// shows what the last key stored.
TEST_F(MainLayoutTest, CtrlPPausesAndResumesTheRunningBoard) {
  Handshake<uint8_t> state{run_states::kRun};
  bool board = false;
  std::vector<bool> edit;
  // A null result means no board is running. The flag is captured by reference, so setting it
  // later in the test makes the board appear.
  layout.hooks.run_state = [&]() -> Handshake<uint8_t>* { return board ? &state : nullptr; };
  layout.hooks.set_edit_mode = [&](bool on) { edit.push_back(on); };
  auto* p = add_control<TzcShapeBitColBtn>(panel, (9 << 8) | (0x50 << 20));
  layout.RegisterLayout();
  layout.FormKeyDown(0x50, {false, true});
  EXPECT_TRUE(input_pressed(9)) << "without a board Ctrl+P is an ordinary key";
  layout.FormKeyUp(0x50);
  board = true;
  layout.FormKeyDown(0x50, {false, true});
  EXPECT_EQ(state.load(), run_states::kStop);
  layout.FormKeyDown(0x50, {false, true});
  EXPECT_EQ(state.load(), run_states::kResume);
  EXPECT_EQ(edit, (std::vector<bool>{true, false}));
  layout.FormKeyDown(0x52, {false, true});
  EXPECT_EQ(state.load(), run_states::kReset);
  (void)p;
}

// Covers the four combinations of the two bits. The remaining bits are set in some inputs to show
// they do not count: 0x1F is still 01 and 0xF0 is 11.
TEST(StatusColour, BitsFourAndFiveChooseTheColour) {
  EXPECT_EQ(StatusColour(0x00), colors::clBtnFace);
  EXPECT_EQ(StatusColour(0x1F), 0x0000FF);
  EXPECT_EQ(StatusColour(0x20), 0x00FF00);
  EXPECT_EQ(StatusColour(0xF0), 0x00FFFF);
}

TEST(LampKind, ClassNamesWithoutRegardToCase) {
  EXPECT_EQ(LampKindOf("TLamp2"), kLampKindLamp2);
  EXPECT_EQ(LampKindOf("tzcshapebitcolbtn"), kLampKindButton);
  EXPECT_EQ(LampKindOf("TBANDREEL"), kLampKindBandReel);
  EXPECT_EQ(LampKindOf("TFrame2"), kLampKindNone);
}

}  // namespace

namespace {

// The first press swaps the height of a reel with Toggle set to 186 and the second restores 140.
// The second reel has the same size and no Toggle, so it must stay as it is.
TEST_F(MainLayoutTest, F10TogglesTheHeightOfToggleReels) {
  auto* reel = add_control<TReel>(panel, 1, QRect(0, 0, 60, 140));
  reel->Toggle = true;
  reel->SetRHeight(140);
  auto* fixed = add_control<TReel>(panel, 2, QRect(80, 0, 60, 140));
  fixed->SetRHeight(140);
  layout.RegisterLayout();
  // The Windows virtual key code of F10; FormKeyDown takes these codes and not Qt's.
  constexpr int kF10 = 0x79;
  EXPECT_TRUE(layout.FormKeyDown(kF10, {}));
  EXPECT_EQ(reel->RHeight(), 186);
  EXPECT_EQ(fixed->RHeight(), 140) << "only reels with Toggle set";
  layout.FormKeyDown(kF10, {});
  EXPECT_EQ(reel->RHeight(), 140) << "back to the reel's Height";
}

}  // namespace
