// ctest-labels: inspector
#include "ui/inspector/properties_model.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "components/platform_controls.h"
#include "components/talpha.h"
#include "components/tbandreel.h"
#include "components/tbfmled.h"
#include "components/tcanvaspanel.h"
#include "components/tdiscreel.h"
#include "components/tdotalpha.h"
#include "components/tdotmatrix.h"
#include "components/tfancyreel.h"
#include "components/tframe2.h"
#include "components/tmanyshape.h"
#include "components/treel.h"
#include "components/tsevensegment.h"
#include "components/tzcshapebitcolbtn.h"
#include "panel_controls.h"
#include "ui/main_layout.h"

namespace {

using inspector::PropertiesModel;
using inspector::Tab;
using testing_support::add_control;

// Goes with a lamp number in the tag's low byte: the lamps, the label and the button registered
// below with a lamp set both, while the buttons that start with only an input set neither.
constexpr int32_t kBit17 = 1 << 17;

// Every table entry that names anything, one line each, so that a difference names itself.
std::vector<std::string> table_lines(const MainLayout& l) {
  std::vector<std::string> out;
  // Writes its arguments in order, each followed by a space. The enum kinds are cast to int by the
  // callers so that they print as plain numbers.
  auto line = [&out](auto... parts) {
    std::ostringstream s;
    ((s << parts << ' '), ...);
    out.push_back(s.str());
  };
  const auto& t = l.tables;
  for (int i = 0; i < LayoutTables::kLamps; ++i)
    for (const auto& e : t.LampMap[static_cast<size_t>(i)])
      line("lamp", i, e.links.control, e.colour, e.value, e.mask, int(e.kind));
  for (int i = 0; i < MainLayout::kInputs; ++i)
    if (l.InputControls[static_cast<size_t>(i)]) line("input", i, l.InputControls[size_t(i)]);
  for (int i = 0; i < MainLayout::kKeys; ++i)
    if (l.KeyControls[static_cast<size_t>(i)]) line("key", i, l.KeyControls[size_t(i)]);
  for (int d = 0; d < LayoutTables::kDigits; ++d) {
    const auto& s = t.DigitSlots[static_cast<size_t>(d)];
    if (s.digit) line("digit", d, s.digit);
    for (int g = 0; g < 8; ++g)
      if (s.segments[size_t(g)]) line("segment", d, g, s.segments[size_t(g)]);
  }
  for (int r = 0; r < LayoutTables::kReels; ++r) {
    const auto& s = t.ReelSlots[static_cast<size_t>(r)];
    if (s.control)
      line("reel", r, s.control, s.reel, s.disc, s.reel_lamps, s.fancy_lamps, s.custom_lamps,
           int(t.ReelKinds[size_t(r)]));
  }
  return out;
}

// Turns what the control would stream into one "name=value" line per property. Comparing the
// streamed form means that a value counts as changed exactly when a saved layout would differ.
std::vector<std::string> property_lines(const TComponent& c) {
  std::vector<std::string> out;
  for (const auto& p : c.StreamProperties()) {
    std::ostringstream s;
    s << p.name << '=';
    switch (p.value.type) {
      case stream::VType::Binary:
        s << "binary " << p.value.bytes.size();
        // A uint8_t goes to a stream as a character, so the cast is what makes each byte a
        // readable number.
        for (uint8_t b : p.value.bytes) s << ',' << int(b);
        break;
      default:
        // Prints the type and all three scalar fields, whichever one the type uses, so that no
        // property type needs a case of its own and a change of type is also a difference.
        s << int(p.value.type) << '/' << p.value.i << '/' << p.value.f << '/' << p.value.s;
        for (const auto& e : p.value.set) s << ',' << e;
        break;
    }
    out.push_back(s.str());
  }
  return out;
}

// Joins a real panel, layout and model with no window around them. A test registers a control,
// which fills the layout's tables, shows it, which loads the model's fields, edits the fields as a
// user would, and then calls OKClick and looks at both the control and the tables.
class InspectorTest : public ::testing::Test {
 public:
  void SetUp() override {
    panel.resize(400, 300);
    // The form is only a pair of numbers here: the Background tab reads its size through one hook
    // and writes it through the other.
    model.form_size = [this] { return form; };
    model.set_form_size = [this](int w, int h) { form = {w, h}; };
    layout.hooks.set_edited = [this] { ++edited; };
  }
  // Update takes no argument and finds its control through the layout, so CurrentComponent has to
  // be set first. Calling this again reloads the fields and drops whatever was typed but not
  // applied.
  void show(TComponent* c) {
    layout.CurrentComponent = c;
    model.Update();
  }
  template <class T>
  T* registered(int32_t tag, const std::function<void(T&)>& setup = {}) {
    T* c = add_control<T>(panel, tag, QRect(10, 20, 40, 40));
    if (setup) setup(*c);
    EXPECT_TRUE(layout.RegisterComponent(c)) << c->ClassName();
    return c;
  }
  // The pointers lead into the lamp map itself, so fetch them again after each OKClick or deletion
  // instead of keeping them.
  std::vector<const LampMapEntry*> entries(int lamp) const {
    std::vector<const LampMapEntry*> out;
    for (const auto& e : layout.tables.LampMap[static_cast<size_t>(lamp)]) out.push_back(&e);
    return out;
  }

  // The order of these three members matters: the layout is built on the panel and the model on
  // the layout, and they are destroyed in reverse.
  TCanvasPanel panel;
  MainLayout layout{panel};
  PropertiesModel model{layout};
  std::pair<int, int> form{800, 600};
  int edited = 0;
};

// Showing a control and pressing OK without an edit must be a no-op. This catches a field that
// loads in one form and is written back in another, as well as a binding that is lost or doubled
// when the control is bound again.
TEST_F(InspectorTest, LoadThenApplyChangesNothingForEveryTab) {
  struct Case {
    const char* caption;
    std::function<TComponent*(InspectorTest&)> make;
  };
  // The tab depends on the tag or a property as well as on the class: a TImage with tag 0x10000
  // shows Bitmap and with tag 0 No Properties, and a TzLed with bit 12 set is a lamp, otherwise a
  // digit segment. TReel and TFancyReel share one tab.
  const std::vector<Case> cases = {
      {"Lamp",
       [](InspectorTest& t) {
         return t.registered<TLamp2>(5 | kBit17 | (0x41 << 20) | (1 << 30), [](TLamp2& l) {
           l.Button = 3;
           l.SetColour1(0x00FF00);
           l.SetColour2(colors::clWhite);
           l.SetCaption("Hold");
         });
       }},
      {"Label",
       [](InspectorTest& t) {
         return t.registered<TLabel>(9 | kBit17, [](TLabel& l) {
           l.Caption = "Win";
           l.Color = l.Font.color;
           l.Hint = "";
         });
       }},
      {"CheckBox",
       [](InspectorTest& t) {
         return t.registered<TCheckBox>(12 << 8, [](TCheckBox& b) { b.Hint = "12"; });
       }},
      {"Bitmap", [](InspectorTest& t) { return t.registered<TImage>(0x10000); }},
      {"LED Digit",
       [](InspectorTest& t) {
         return t.registered<TSevenSegment>(0, [](TSevenSegment& d) {
           d.SetProgrammable(true);
           for (int i = 0; i < 8; ++i) d.SetMasks(i, 20 + i);
         });
       }},
      {"LED Digit", [](InspectorTest& t) { return t.registered<TSevenSegment>(3); }},
      {"LED Lamp",
       [](InspectorTest& t) {
         return t.registered<TzLed>((1 << 12) | 40, [](TzLed& l) { l.LEDColor = colors::clBlue; });
       }},
      {"LED seg",
       [](InspectorTest& t) {
         // A segment LED packs its place as digit * 16 + segment, so 3 * 16 + 5 = 53 is segment 5
         // of digit 3, which the hint spells out as "3 , 5".
         return t.registered<TzLed>(3 * 16 + 5, [](TzLed& l) { l.Hint = "3 , 5"; });
       }},
      {"Alpha", [](InspectorTest& t) { return t.registered<TAlpha>(1); }},
      {"Dot Alpha", [](InspectorTest& t) { return t.registered<TDotAlpha>(0); }},
      {"BFM Led", [](InspectorTest& t) { return t.registered<TBFMLED>(0); }},
      {"Dot Matrix", [](InspectorTest& t) { return t.registered<TDotmatrix>(0); }},
      {"Reel",
       [](InspectorTest& t) {
         return t.registered<TReel>(2, [](TReel& r) {
           r.Hint = "2 16";
           r.CustomLamps = true;
           for (int i = 0; i < 3; ++i) r.SetLampNumber(i, 30 + i);
         });
       }},
      {"Reel", [](InspectorTest& t) { return t.registered<TFancyReel>(3 | (1 << 28)); }},
      {"Band Reel",
       [](InspectorTest& t) {
         return t.registered<TBandReel>(4, [](TBandReel& r) {
           r.Lamps = true;
           for (int i = 0; i < 5; ++i) r.SetLampNumber(i, 50 + i);
         });
       }},
      {"Frame", [](InspectorTest& t) { return t.registered<TFrame2>(0); }},
      {"Button",
       [](InspectorTest& t) {
         return t.registered<TzcShapeBitColBtn>((14 << 8) | 60 | kBit17 | (0x42 << 20),
                                                [](TzcShapeBitColBtn& b) {
                                                  b.Hint = "14";
                                                  b.OnColor = 0x0000FF;
                                                  b.Caption = "Start";
                                                });
       }},
      {"Disc Reel",
       [](InspectorTest& t) {
         return t.registered<TDiscReel>(5, [](TDiscReel& d) {
           // Only the first four of the 24 masks get lamps, 70 to 73. The rest get 320, a number
           // that binds nothing elsewhere in these tests, so the round trip covers linked and
           // unlinked masks together.
           for (int i = 0; i < 24; ++i) d.SetMask(i, i < 4 ? 70 + i : 320);
         });
       }},
      {"Background", [](InspectorTest& t) -> TComponent* { return &t.panel; }},
      {"No Properties", [](InspectorTest& t) { return t.registered<TImage>(0); }},
  };
  for (const auto& c : cases) {
    TComponent* comp = c.make(*this);
    show(comp);
    // Checked first, because on a wrong tab the comparisons below would pass or fail for some
    // other control's fields.
    EXPECT_STREQ(inspector::TabCaption(model.ShownTab()), c.caption) << comp->ClassName();
    // Both snapshots are taken after show, so the comparison covers just what OKClick writes.
    const auto props = property_lines(*comp);
    const auto tables = table_lines(layout);
    const TColor panel_colour = panel.Color();
    ASSERT_FALSE(model.OKClick().has_value()) << c.caption;
    EXPECT_EQ(property_lines(*comp), props) << c.caption << " " << comp->ClassName();
    EXPECT_EQ(table_lines(layout), tables) << c.caption << " " << comp->ClassName();
    EXPECT_EQ(panel.Color(), panel_colour);
    // Each control goes before the next one is made, so that cases cannot compete for a slot. The
    // panel is a member of the fixture and must stay.
    if (comp != &panel) layout.DeleteComponent(comp);
  }
  EXPECT_EQ(form, std::make_pair(800, 600)) << "the Background tab gave the form its own size";
}

TEST_F(InspectorTest, LampNumbersAreRebound) {
  auto* lamp = registered<TLamp2>(5 | kBit17);
  show(lamp);
  EXPECT_EQ(model.lamp.lamp1, "5");
  model.lamp.lamp1 = "300";
  model.OKClick();
  // Lamp 300 does not fit in the low byte: 300 - 256 = 44 is stored there and bit 28 carries the
  // 256.
  EXPECT_EQ(lamp->Tag & 0xFF, 44);
  EXPECT_NE(lamp->Tag & (1 << 28), 0);
  EXPECT_EQ(DecodeTag(lamp->Tag).lamp, 300);
  EXPECT_TRUE(entries(5).empty());
  ASSERT_EQ(entries(300).size(), 1u);
  EXPECT_EQ(entries(300)[0]->links.control, lamp);
  EXPECT_EQ(edited, 1);

  // The fields keep their text after OKClick, so this edit needs no new show. The first lamp moves
  // from 300 to 6, and the second is bound with value 2 to tell it from the first.
  model.lamp.lamp1 = "6";
  model.lamp.lamp2 = "7";
  // The second click finds the lamp already bound to 6 and 7. The old entries have to go before
  // new ones are added, or each click would leave one more.
  model.OKClick();
  model.OKClick();
  EXPECT_TRUE(entries(300).empty());
  EXPECT_EQ(entries(6).size(), 1u) << "applying twice keeps one entry";
  ASSERT_EQ(entries(7).size(), 1u);
  EXPECT_EQ(entries(7)[0]->value, 2);

  // A first lamp that binds nothing leaves the lamp where it was, and the second lamp is
  // still bound once however often it is applied.
  for (const char* text : {"320", "-1", "lamp", ""}) {
    show(lamp);
    model.lamp.lamp1 = text;
    model.OKClick();
    model.OKClick();
    EXPECT_EQ(DecodeTag(lamp->Tag).lamp, 6) << text;
    EXPECT_EQ(entries(6).size(), 1u) << text;
    EXPECT_EQ(entries(7).size(), 1u) << text;
  }
}

TEST_F(InspectorTest, LampButtonCoinAndKey) {
  // The key code sits in the tag from bit 20 up, so 0x41 << 20 puts the lamp in KeyControls[0x41].
  auto* lamp = registered<TLamp2>(5 | kBit17 | (0x41 << 20));
  ASSERT_EQ(layout.KeyControls[0x41], lamp);
  show(lamp);
  EXPECT_EQ(model.lamp.key, "0x41");
  // Coins count from 1 in the field and from 0 on the control, so coin 3 is stored as Button 2.
  // Choosing a coin greys out the button number, as a lamp is either a coin or a button.
  model.lamp.coin = 3;
  model.LButtonChange();
  EXPECT_FALSE(model.lamp.button_enabled);
  model.lamp.key = "0x42";
  model.OKClick();
  // Bit 31 marks a coin and bit 30 a button, and just one of them may be set. Bit 31 is the sign
  // bit of the int32_t tag, hence the unsigned cast.
  EXPECT_NE(static_cast<uint32_t>(lamp->Tag) & 0x80000000u, 0u);
  EXPECT_EQ(lamp->Tag & (1 << 30), 0);
  EXPECT_EQ(lamp->Button, 2);
  EXPECT_EQ(lamp->Hint.rfind("Coin ", 0), 0u);
  EXPECT_EQ(layout.KeyControls[0x41], nullptr);
  EXPECT_EQ(layout.KeyControls[0x42], lamp);

  show(lamp);
  EXPECT_EQ(model.lamp.coin, 3) << "the coin shows again";
  EXPECT_EQ(model.lamp.button, "");
  EXPECT_FALSE(model.lamp.button_enabled);

  // Coin 0 means no coin, so the button number counts again. It is stored as typed, 17, without
  // the shift by one that coins have.
  model.lamp.coin = 0;
  model.lamp.button = "17";
  model.lamp.key = "0x100";  // past a key code: no key
  model.OKClick();
  EXPECT_EQ(lamp->Button, 17);
  EXPECT_NE(lamp->Tag & (1 << 30), 0);
  EXPECT_EQ(static_cast<uint32_t>(lamp->Tag) & 0x80000000u, 0u);
  EXPECT_EQ(DecodeTag(lamp->Tag).key, 0);
  EXPECT_EQ(layout.KeyControls[0x42], nullptr);
  show(lamp);
  EXPECT_EQ(model.lamp.button, "17");
  EXPECT_FALSE(model.lamp.coin_enabled);
}

TEST_F(InspectorTest, ButtonInputsAreRebound) {
  auto* btn = registered<TzcShapeBitColBtn>(14 << 8);
  ASSERT_EQ(layout.InputControls[14], btn);
  show(btn);
  model.button.number = "20";
  model.OKClick();
  EXPECT_EQ(layout.InputControls[14], nullptr);
  EXPECT_EQ(layout.InputControls[20], btn);
  EXPECT_EQ(btn->Hint, "20");

  // A number that cannot be used takes the button out of its slot instead of keeping the old one.
  // The tag then decodes to input 0, yet slot 0 must stay empty too, which the loop after this one
  // checks.
  for (const char* text : {"128", "-3", "x"}) {
    show(btn);
    model.button.number = text;
    model.OKClick();
    EXPECT_EQ(layout.InputControls[20], nullptr) << text;
    EXPECT_EQ(DecodeTag(btn->Tag).input, 0) << text;
  }
  for (auto* c : layout.InputControls) EXPECT_EQ(c, nullptr);

  show(btn);
  model.button.number.clear();
  model.button.coin = 2;
  model.button.lamp1 = "9";
  model.button.lamp2 = "10";
  model.OKClick();
  model.OKClick();
  EXPECT_NE(static_cast<uint32_t>(btn->Tag) & 0x80000000u, 0u);
  // Coin 2 is stored as input 1, counted from 0. That 1 is a coin and not an input number, so
  // InputControls[1] must stay empty.
  EXPECT_EQ(DecodeTag(btn->Tag).input, 1);
  for (auto* c : layout.InputControls) EXPECT_EQ(c, nullptr) << "a coin button has no input slot";
  EXPECT_EQ(entries(9).size(), 1u);
  EXPECT_EQ(entries(10).size(), 1u);
  // The button keeps its second lamp as the number plus one: "10" is stored as 11, while the lamp
  // map still uses 10.
  EXPECT_EQ(btn->Lamp2(), 11);
  show(btn);
  EXPECT_EQ(model.button.coin, 2);
  EXPECT_FALSE(model.button.number_enabled);
}

// Unlike a button, a check box keeps its old input when the text is no use, and 0 is a real input
// for it. The rows build on each other: input 3 survives three bad texts, then moves to 47 and
// then to 0.
TEST_F(InspectorTest, CheckBoxNumbersBelow48Only) {
  auto* box = registered<TCheckBox>(3 << 8);
  const struct {
    const char* text;
    int input;
  } cases[] = {{"48", 3}, {"-1", 3}, {"", 3}, {"47", 47}, {"0", 0}};
  for (const auto& c : cases) {
    show(box);
    model.check.number = c.text;
    model.OKClick();
    EXPECT_EQ(DecodeTag(box->Tag).input, c.input) << c.text;
    EXPECT_EQ(layout.InputControls[static_cast<size_t>(c.input)], box) << c.text;
    int bound = 0;
    // Counts the slots that hold the box. Exactly one shows that the box was moved, not bound a
    // second time.
    for (auto* i : layout.InputControls) bound += i == box;
    EXPECT_EQ(bound, 1) << c.text;
  }
}

TEST_F(InspectorTest, LedSegmentTakesItsSlotFromTheHolder) {
  auto* holder = registered<TzLed>(3 * 16 + 5);
  auto* led = registered<TzLed>(1 * 16 + 2);
  show(led);
  const uint32_t generation = layout.tables.generation;
  EXPECT_EQ(model.led_seg.selected, 2);
  // Called in the order a real double click arrives, the press first. From the pair the test
  // expects segment 5 to be chosen and the LED to be lime.
  model.SegClick(5);
  model.SegDblClick(5);
  model.led_seg.digit = "3";
  model.OKClick();
  EXPECT_EQ(led->Tag, 3 * 16 + 5);
  EXPECT_EQ(led->Hint, "3 , 5");
  EXPECT_EQ(led->LEDColor, colors::clLime);
  EXPECT_EQ(layout.tables.DigitSlots[3].segments[5], led);
  EXPECT_EQ(layout.tables.DigitSlots[1].segments[2], nullptr);
  EXPECT_NE(layout.tables.generation.load(), generation) << "the board shows the digits again";
  // The holder is gone by now, so its pointer may only be compared, never followed.
  for (const auto& c : panel.Components()) EXPECT_NE(c.get(), holder) << "the holder is deleted";

  show(led);
  model.led_seg.digit = "16";  // no such digit: the LED leaves its slot
  model.OKClick();
  EXPECT_EQ(layout.tables.DigitSlots[3].segments[5], nullptr);
}

TEST_F(InspectorTest, LedLampNumberAndColour) {
  auto* led = registered<TzLed>((1 << 12) | 40);
  show(led);
  // Each press steps the colour field on: the first gives lime and the third blue. The LED itself
  // is checked only after OKClick.
  model.LEDColourMouseDown();
  EXPECT_EQ(model.led_lamp.colour, colors::clLime);
  model.LEDColourMouseDown();
  model.LEDColourMouseDown();
  EXPECT_EQ(model.led_lamp.colour, colors::clBlue);
  model.led_lamp.lamp = "41";
  model.OKClick();
  EXPECT_TRUE(entries(40).empty());
  ASSERT_EQ(entries(41).size(), 1u);
  // The lamp map holds blue as 0xFF, with blue in the lowest byte.
  EXPECT_EQ(entries(41)[0]->colour, 0xFF);
  EXPECT_EQ(led->LEDColor, colors::clBlue);
  for (const char* text : {"320", "-5", "no"}) {
    show(led);
    model.led_lamp.lamp = text;
    model.OKClick();
    EXPECT_TRUE(entries(41).empty()) << text;
    // A lamp that cannot be used becomes 320, which binds nothing. Bit 12 has to survive, because
    // it is what makes this a lamp LED and not a digit segment the next time it is shown.
    EXPECT_EQ(DecodeTag(led->Tag).lamp, 320) << text;
    EXPECT_NE(led->Tag & (1 << 12), 0) << text;
  }
}

// A digit is driven either through its digit slot or, when programmable, by up to one lamp per
// segment. Switching has to clear one kind of binding as it makes the other, in both directions.
TEST_F(InspectorTest, ProgrammableDigitMasks) {
  auto* d = registered<TSevenSegment>(3);
  ASSERT_EQ(layout.tables.DigitSlots[3].digit, d);
  show(d);
  EXPECT_EQ(model.digit.digit, "3");
  model.digit.programmable = true;
  model.Seg16Click();
  EXPECT_EQ(model.digit.digit, "");
  EXPECT_TRUE(model.digit.seg_enabled[7]);
  EXPECT_FALSE(model.digit.seg_enabled[8]) << "without 16 Seg only the first eight";
  // Segment i gets lamp 100 + i and is bound with mask 1 << i, so lamp 107 drives segment 7 with
  // mask 128.
  for (size_t i = 0; i < 8; ++i) model.digit.seg[i] = std::to_string(100 + i);
  model.OKClick();
  model.OKClick();
  EXPECT_EQ(layout.tables.DigitSlots[3].digit, nullptr) << "the lamp map drives it now";
  ASSERT_EQ(entries(107).size(), 1u);
  EXPECT_EQ(entries(107)[0]->mask, 1 << 7);
  // 256 marks an unlinked segment here although it lies inside the range of lamp numbers, as lamp
  // 300 above shows. It must therefore be left out when the masks are bound, or blank fields would
  // all light with lamp 256.
  EXPECT_EQ(d->GetMasks(8), 256) << "an empty field leaves its mask unlinked";
  EXPECT_TRUE(entries(256).empty());

  show(d);
  EXPECT_EQ(model.digit.seg[0], "100");
  // The digit number is not typed again, so the control must have kept its 3 while it was
  // programmable.
  model.digit.programmable = false;
  model.OKClick();
  EXPECT_TRUE(entries(100).empty());
  EXPECT_EQ(layout.tables.DigitSlots[3].digit, d);
}

TEST_F(InspectorTest, RenumberedReelTakesItsSlot) {
  auto* reel = registered<TReel>(2);
  ASSERT_EQ(layout.tables.ReelKinds[2], kReelKindReel);
  show(reel);
  model.reel.number = "9";
  model.OKClick();
  EXPECT_EQ(DecodeTag(reel->Tag).reel, 9);
  EXPECT_EQ(reel->Hint, "9 16");
  EXPECT_EQ(layout.tables.ReelSlots[9].control, reel);
  EXPECT_EQ(layout.tables.ReelKinds[9], kReelKindReel);
  // The old slot must lose both its control and its kind, or the layout would still treat slot 2
  // as a reel.
  EXPECT_EQ(layout.tables.ReelSlots[2].control, nullptr);
  EXPECT_EQ(layout.tables.ReelKinds[2], kReelKindNone);

  show(reel);
  model.reel.number = "12";  // no such reel: the number stays
  model.OKClick();
  EXPECT_EQ(DecodeTag(reel->Tag).reel, 9);

  // Deleting must clear the slot the reel holds now, not the one it was registered in, or the
  // table would keep a pointer to a destroyed control.
  layout.DeleteComponent(reel);
  for (const auto& s : layout.tables.ReelSlots) EXPECT_EQ(s.control, nullptr);
}

TEST_F(InspectorTest, ReelLampFieldsFollowCustom) {
  auto* reel = registered<TReel>(1);
  show(reel);
  model.reel.custom = true;
  // The blank middle field is stored as -2 and the other two are bound. The third field, index 2,
  // gives its entry the value 2.
  model.reel.lamp = {"30", "", "31"};
  model.OKClick();
  EXPECT_EQ(reel->GetLampNumber(0), 30);
  EXPECT_EQ(reel->GetLampNumber(1), -2);
  ASSERT_EQ(entries(31).size(), 1u);
  EXPECT_EQ(entries(31)[0]->value, 2);
  EXPECT_TRUE(layout.tables.ReelSlots[1].custom_lamps);
  show(reel);
  EXPECT_EQ(model.reel.lamp[1], "") << "below -1 shows blank";
  // Turning Custom off has to release the lamps even though their numbers are still in the fields.
  model.reel.custom = false;
  model.OKClick();
  EXPECT_TRUE(entries(30).empty());
  EXPECT_TRUE(entries(31).empty());
}

// OKClick returns an error text when the disc number is bad. The check has to come before any
// write, or a refused edit would leave the disc half changed: without its slot, or with a new
// darkness.
TEST_F(InspectorTest, DiscReelNumberIsCheckedBeforeAnythingMoves) {
  auto* disc = registered<TDiscReel>(1);
  show(disc);
  model.disc.darkness = "12";
  model.disc.number = "x";
  auto error = model.OKClick();
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->find("not a valid integer"), std::string::npos);
  EXPECT_EQ(layout.tables.ReelSlots[1].control, disc) << "the reel keeps its slot";
  EXPECT_EQ(disc->Darkness(), 176) << "nothing was written";
  EXPECT_EQ(edited, 0);
  // 10 is a valid integer but no valid disc number, so the range is refused with an error as well.
  // 9 is accepted below.
  model.disc.number = "10";
  EXPECT_TRUE(model.OKClick().has_value());

  // A disc moved into a plain reel's slot must be driven as a disc.
  registered<TReel>(1 | (1 << 28));
  model.disc.number = "9";
  // The model counts disc positions from 1 and the masks count from 0: position 3 is mask 2, so
  // its lamp is bound with mask 1 << 2 = 4. LampChange passes the typed lamp on for the chosen
  // position, so the position is chosen first.
  model.UpDownClick(3);
  model.disc.lamp = "40";
  model.LampChange();
  EXPECT_FALSE(model.OKClick().has_value());
  EXPECT_EQ(DecodeTag(disc->Tag).reel, 9);
  EXPECT_EQ(layout.tables.ReelSlots[9].control, disc);
  EXPECT_EQ(layout.tables.ReelSlots[9].disc, disc);
  EXPECT_EQ(layout.tables.ReelKinds[9], kReelKindDisc);
  EXPECT_EQ(layout.tables.ReelSlots[1].control, nullptr);
  ASSERT_EQ(entries(40).size(), 1u);
  EXPECT_EQ(entries(40)[0]->mask, 1 << 2);

  // Written and read again, the number stays 9.
  TDiscReel copy;
  component_from_stream(copy, component_to_stream(*disc));
  EXPECT_EQ(DecodeTag(copy.Tag).reel, 9);
  EXPECT_EQ(copy.GetMask(2), 40);

  // Showing the disc again goes back to position 1, so position 3 must be chosen once more before
  // its lamp can be read or tested.
  show(disc);
  EXPECT_EQ(model.disc.seg_num, 1);
  model.UpDownClick(3);
  EXPECT_EQ(model.disc.lamp, "40");
  model.TestDown();
  EXPECT_EQ(disc->GetState(), 1 << 2) << "Test lights only the chosen bit";
  model.TestUp();
  EXPECT_EQ(disc->GetState(), 0);
}

// Size and position act at once through the change handlers, with no OKClick. The rows are
// cumulative, so each expected rectangle starts from the one before it.
TEST_F(InspectorTest, LiveSizeAndPosition) {
  auto* lamp = registered<TLamp2>(5 | kBit17);
  show(lamp);
  EXPECT_EQ(model.Px, "10");
  EXPECT_EQ(model.PWidth, "40");
  const struct {
    std::string PropertiesModel::*field;
    void (PropertiesModel::*change)();
    const char* text;
    QRect bounds;
  } cases[] = {
      {&PropertiesModel::PWidth, &PropertiesModel::PWidthChange, "5", QRect(10, 20, 40, 40)},
      {&PropertiesModel::PWidth, &PropertiesModel::PWidthChange, "6", QRect(10, 20, 6, 40)},
      {&PropertiesModel::PHeight, &PropertiesModel::PHeightChange, "wide", QRect(10, 20, 6, 40)},
      {&PropertiesModel::PHeight, &PropertiesModel::PHeightChange, "30", QRect(10, 20, 6, 30)},
      {&PropertiesModel::Px, &PropertiesModel::PxChange, "", QRect(10, 20, 6, 30)},
      {&PropertiesModel::Px, &PropertiesModel::PxChange, "left", QRect(5, 20, 6, 30)},
      {&PropertiesModel::Py, &PropertiesModel::PyChange, "70", QRect(5, 70, 6, 30)},
  };
  for (const auto& c : cases) {
    model.*c.field = c.text;
    (model.*c.change)();
    EXPECT_EQ(lamp->BoundsRect(), c.bounds) << c.text;
  }
  // While a drag runs, the handlers must leave the control alone, so that text put into the fields
  // does not move or size it.
  layout.Dragging = true;
  model.Px = "100";
  model.PxChange();
  model.PWidth = "100";
  model.PWidthChange();
  EXPECT_EQ(lamp->BoundsRect(), QRect(5, 70, 6, 30)) << "a drag is running";
}

TEST_F(InspectorTest, AutoSizeTakesThePictureSize) {
  auto* lamp = registered<TLamp2>(5 | kBit17);
  show(lamp);
  // The height differs from the control's 40 on purpose, so that the change of size can be seen.
  QImage pic(40, 30, QImage::Format_RGB32);
  pic.fill(Qt::red);
  model.lamp.auto_size = true;
  // With auto size on, loading a picture resizes the lamp and refreshes the size fields, which
  // would otherwise still show 40 by 40. A null picture clears the image on both the lamp and the
  // model.
  model.SetPreview(inspector::kOnImage1, &pic);
  EXPECT_EQ(lamp->Width, 40);
  EXPECT_EQ(lamp->Height, 30);
  EXPECT_EQ(model.PWidth, "40");
  EXPECT_EQ(model.PHeight, "30");
  EXPECT_EQ(lamp->SurfaceType(), stBrushImage);
  EXPECT_EQ(lamp->OnImage1().size(), QSize(40, 30));
  model.SetPreview(inspector::kOnImage1, nullptr);
  EXPECT_TRUE(lamp->OnImage1().isNull());
  EXPECT_TRUE(model.lamp.on_image1.isNull());

  auto* image = registered<TImage>(0x10000);
  show(image);
  model.bitmap.auto_size = true;
  model.SetBitmapPicture(pic);
  EXPECT_EQ(image->BoundsRect(), QRect(10, 20, 40, 30));
  EXPECT_EQ(model.PWidth, "40");
}

TEST_F(InspectorTest, BackgroundTabSizesTheForm) {
  show(&panel);
  EXPECT_EQ(model.Px, "");
  // 800 comes from the form hook, not from the panel, which is 400 wide. On OK a side that is no
  // number keeps its size, so "none" leaves the height at 600.
  EXPECT_EQ(model.PWidth, "800");
  model.PWidth = "1024";
  model.PHeight = "none";
  model.ResetPanelColour();
  model.OKClick();
  EXPECT_EQ(form, std::make_pair(1024, 600));
  EXPECT_EQ(panel.Color(), colors::clBtnFace);
}

TEST_F(InspectorTest, LiveLampAndButtonControls) {
  // Only this test sets bit 18, and only here is the outline expected to vanish while the lamp is
  // lit and come back when it goes out.
  auto* lamp = registered<TLamp2>(5 | kBit17 | (1 << 18));
  show(lamp);
  model.lamp.shape = gstStar;
  model.ShapeChange();
  // Text that is no number falls back to 3 points.
  model.lamp.points = "x";
  model.PointsChange();
  model.lamp.graphic = true;
  model.GraphicClick();
  EXPECT_EQ(lamp->Shape(), gstStar);
  EXPECT_EQ(lamp->Vectors(), 3);
  EXPECT_EQ(lamp->SurfaceType(), stBrushImage);
  model.OnLabel1MouseDown(2);
  EXPECT_EQ(lamp->GetState(), 2);
  EXPECT_EQ(lamp->OutlineStyle(), gdi::psClear) << "No Outline while lit";
  model.OnLabel1MouseDown(0);
  EXPECT_EQ(lamp->OutlineStyle(), gdi::psSolid);

  auto* btn = registered<TzcShapeBitColBtn>(1 << 8, [](TzcShapeBitColBtn& b) { b.Shape = sbPlus; });
  show(btn);
  // Plus is not part of the cycle: the first press leaves it for the rectangle, and the seventh
  // comes back to the rectangle, not to plus.
  const int cycle[] = {sbRectangle, sbUpTriangle, sbDnTriangle, sbLTriangle,
                       sbRTriangle, sbCircle,     sbRectangle};
  for (int expected : cycle) {
    model.TestButtonMouseDown();
    EXPECT_EQ(btn->Shape, expected);
  }
  model.BitmapButtonMouseDown(2);
  EXPECT_FALSE(btn->State());
  EXPECT_TRUE(btn->State2());
}

// A captured key is written as 0x and two lower case hex digits. 118, 119 and 123 are F7, F8 and
// F12 among the Windows virtual key codes, and they give no text, as does 0; their neighbours 117
// and 124 show where the gaps end.
TEST(InspectorKeys, CapturedKeyCodes) {
  const struct {
    int vk;
    std::optional<std::string> text;
  } cases[] = {{0x41, "0x41"},      {0x0D, "0x0d"},      {117, "0x75"}, {118, std::nullopt},
               {119, std::nullopt}, {123, std::nullopt}, {124, "0x7c"}, {0, std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(inspector::CapturedKey(c.vk), c.text) << c.vk;
  EXPECT_EQ(inspector::ReadHex("0x41", 0), 0x41);
  // Without the 0x prefix the text is not read as hex and the default comes back. ReadInt likewise
  // gives its default when the number does not fit an int.
  EXPECT_EQ(inspector::ReadHex("41", 0), 0);
  EXPECT_EQ(inspector::ReadInt(" 12 ", 0), 12);
  EXPECT_EQ(inspector::ReadInt("99999999999", 7), 7);
}

// The strip holds 16 cells side by side, and the second argument is the width of one cell. A width
// of 0 must give a null image and not a division by zero.
TEST(InspectorAlpha, PreviewLaysCellsEightToAColumn) {
  EXPECT_TRUE(inspector::AlphaPreview(QImage(32, 4, QImage::Format_RGB32), 0).isNull());
  // Each pixel records where it came from, the cell number in red and the row in green, so a
  // misplaced cell or a flipped row shows in the colour.
  QImage strip(16 * 2, 3, QImage::Format_RGB32);
  for (int i = 0; i < 16; ++i)
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 2; ++x) strip.setPixel(i * 2 + x, y, qRgb(i, y, 0));
  QImage p = inspector::AlphaPreview(strip, 2);
  // Sixteen cells of 2 by 3 make two columns of eight: 2 * 2 = 4 wide and 8 * 3 = 24 high. Cell 9
  // starts at x = 2, y = 3, and cell 7 ends the first column at y = 21.
  ASSERT_EQ(p.size(), QSize(4, 24));
  EXPECT_EQ(qRed(p.pixel(2, 1 * 3 + 2)), 9) << "cell 9: column 1, row 1";
  EXPECT_EQ(qGreen(p.pixel(2, 1 * 3 + 2)), 2);
  EXPECT_EQ(qRed(p.pixel(1, 7 * 3)), 7);
}

}  // namespace
