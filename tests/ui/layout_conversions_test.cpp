// ctest-labels: files
#include "ui/layout_conversions.h"

#include <gtest/gtest.h>

#include "components/platform_controls.h"
#include "components/tcanvaspanel.h"
#include "components/tfancyreel.h"
#include "components/treel.h"
#include "components/tzcshapebitcolbtn.h"
#include "model/config_model.h"
#include "machine/settings.h"
#include "panel_controls.h"
#include "platform/stream/component_stream.h"
#include "test_support.h"
#include "ui/layout_file.h"
#include "model/machine_inputs.h"
#include "ui/main_layout.h"

namespace {

using testing_support::add_control;
using testing_support::TempDir;

// Builds panels the way old layouts stored them, passes them through the writer and reader, and
// checks what the controls have turned into. Tagged pictures become reels or the symbols on them,
// reels become drums when the setting asks for it, and old buttons get a new class and Tag. Each
// test fills a temporary panel, calls read_back, and then looks at the fixture's own panel and at
// the tables that registration filled. The small pictures are plain colours, so one pixel tells
// which picture ended up where.
QImage filled(QRgb colour) {
  QImage img(8, 6, QImage::Format_RGB32);
  img.fill(colour);
  return img;
}

// Where the old layouts' controls stand unless a test places them.
const QRect kPlace(10, 10, 60, 90);

// The Tag alone decides what the reader makes of the picture: a reel, a symbol or a plain image.
TImage* add_picture(TCanvasPanel& panel, int32_t tag, QRgb colour = qRgb(0, 0, 0)) {
  TImage* img = add_control<TImage>(panel, tag, kPlace);
  img->Picture = filled(colour);
  return img;
}

// Symbol pictures count the symbols reel by reel in Tag bits 8-15.
int32_t symbol_tag(int reel, int symbol) {
  // 24 symbols to a reel: reel 3, symbol 5 is 77, giving 0x4D00. Reel 0, symbol 0 would give 0,
  // which is the Tag of a reel, so that symbol is written as 255 instead.
  return (reel * 24 + symbol) << 8;
}

// Keeps panel order and also matches classes derived from T. The pointers still belong to the
// panel.
template <class T>
std::vector<T*> all_of(const TCanvasPanel& panel) {
  std::vector<T*> out;
  for (const auto& c : panel.Components())
    if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
  return out;
}

// Drops the alpha byte, which is 0xFF in an RGB32 picture, so results compare with plain 0xRRGGBB
// values.
QRgb rgb(const QImage& img, int x, int y) {
  return img.pixel(x, y) & 0xFFFFFF;
}

class LayoutConversionsTest : public ::testing::Test {
 protected:
  // Classes have to be registered before a layout can be read by class name. Settings are shared
  // state, so they are reset on both sides of a test.
  LayoutConversionsTest() {
    register_layout_classes();
    reset_settings();
  }
  ~LayoutConversionsTest() override { reset_settings(); }

  // Through our writer and reader, then the main window's registration.
  void read_back(const TCanvasPanel& old, bool convert_reels) {
    testing_support::write_bytes(dir / "old.res",
                                 stream::write_resource("Layout", old.SaveLayout()));
    // Has to be set before the read, since the conversion happens while the layout is loaded.
    cfg.set_checked(config::Check::ConvertReel, convert_reels);
    bool in_layout = false;
    ReadLayoutInto(dir / "old.res", panel, cfg, in_layout);
    // Fills the reel slots and lamp map; slot() and lamp_values() have nothing to find before
    // this.
    layout.RegisterLayout();
  }
  // Null when no reel took the number. Constness is cast away so that tests can downcast to a
  // mutable reel.
  TComponent* slot(int r) const {
    return const_cast<TComponent*>(
        static_cast<const TComponent*>(layout.tables.ReelSlots[static_cast<size_t>(r)].control));
  }
  // The values stored for one control under a lamp; for a drum these are its zone numbers.
  std::vector<int> lamp_values(int lamp, const TComponent* c) const {
    std::vector<int> out;
    for (const auto& e : layout.tables.LampMap[static_cast<size_t>(lamp)])
      if (e.links.control == c) out.push_back(e.value);
    return out;
  }

  TempDir dir;
  config::ConfigModel cfg;
  TCanvasPanel panel;
  // Declared after the panel because it is constructed with a reference to it.
  MainLayout layout{panel};
};

TEST_F(LayoutConversionsTest, PictureReelsBecomeReelsFromTheirTags) {
  struct Case {
    const char* name;
    int32_t tag;
    int reel, view, stops, offset, flag;
    bool toggle, win_line;
  };
  // Bits 0-2 hold the reel, 3-5 the view, 6-7 the stops (0 and 1 give 12, 2 gives 16, 3 gives 24),
  // 17 the toggle, 18-20 the offset and 21 the flag. So 254 reads as reel 6, view 7, 24 stops.
  // WinLine is expected in the rows with 16 or 24 stops, not in those with 12.
  const Case cases[] = {
      {"all zero", 0, 0, 0, 12, 0, 0, false, false},
      {"stops bits 1, view 2, toggle", 3 | (2 << 3) | (1 << 6) | (1 << 17), 3, 2, 12, 0, 0, true,
       false},
      {"16 stops, offset 5, flag", 5 | (2 << 6) | (5 << 18) | (1 << 21), 5, 0, 16, 5, 1, false,
       true},
      {"24 stops, view 6, offset 7", 7 | (6 << 3) | (3 << 6) | (7 << 18), 7, 6, 24, 7, 0, false,
       true},
      {"254 is still a reel", 254, 6, 7, 24, 0, 0, false, true},
      // Bit 28 is outside the old reel's three number bits.
      {"bit 28 dropped", 1 | (1 << 28) | (2 << 6), 1, 0, 16, 0, 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCanvasPanel old;
    TImage* img = add_picture(old, c.tag);
    img->SetBounds(30, 40, 70, 100);
    // The rows share one panel and one set of tables, so the previous row's reel has to go first.
    layout.ClearPanel();
    read_back(old, false);
    auto reels = all_of<TReel>(panel);
    ASSERT_EQ(reels.size(), 1u);
    const TReel* r = reels[0];
    EXPECT_EQ(r->Tag, c.reel);
    EXPECT_EQ(r->BoundsRect(), QRect(30, 40, 70, 100));
    EXPECT_EQ(r->View, c.view);
    EXPECT_EQ(r->GetStops(), c.stops);
    EXPECT_EQ(r->GetOffset(), c.offset);
    EXPECT_EQ(r->Flag, c.flag);
    EXPECT_EQ(r->Toggle, c.toggle);
    EXPECT_EQ(r->WinLine, c.win_line);
    EXPECT_EQ(slot(c.reel), r);
    EXPECT_EQ(layout.tables.ReelKinds[static_cast<size_t>(c.reel)], kReelKindReel);
    EXPECT_TRUE(all_of<TImage>(panel).empty());
  }
}

TEST_F(LayoutConversionsTest, SymbolPicturesFillTheReelOfTheirNumber) {
  TCanvasPanel old;
  // Symbols before and after their reel; reel 0's symbol 0 has Tag 255.
  add_picture(old, 255, qRgb(255, 0, 0));
  add_picture(old, symbol_tag(3, 5), qRgb(0, 255, 0));
  add_picture(old, 3 | (2 << 6));
  add_picture(old, 0);
  // Symbol 23 is the last of reel 3's range. It is kept although the reel has only 16 stops.
  add_picture(old, symbol_tag(3, 23), qRgb(0, 0, 255));
  add_picture(old, symbol_tag(9, 1), qRgb(1, 2, 3));  // reel 9: none in the layout
  // Reel 10 is past the slots: ignored, left as the picture it is.
  add_picture(old, symbol_tag(10, 0), qRgb(9, 9, 9));
  // Bit 16 lies above the symbol number, so neither the reel nor the symbol rule applies.
  add_picture(old, 0x10000, qRgb(4, 5, 6));  // a plain picture
  read_back(old, false);

  auto* reel3 = dynamic_cast<TReel*>(slot(3));
  auto* reel0 = dynamic_cast<TReel*>(slot(0));
  ASSERT_TRUE(reel3 && reel0);
  EXPECT_EQ(rgb(reel3->GetByIndex(5), 0, 0), 0x00FF00u);
  EXPECT_EQ(rgb(reel3->GetByIndex(23), 0, 0), 0x0000FFu);
  // A symbol without a picture stays null rather than taking a neighbour's.
  EXPECT_TRUE(reel3->GetByIndex(0).isNull());
  EXPECT_EQ(rgb(reel0->GetByIndex(0), 0, 0), 0xFF0000u);
  EXPECT_TRUE(reel3->Rendered()) << "drawn again with its symbols";
  EXPECT_EQ(slot(9), nullptr);

  auto pictures = all_of<TImage>(panel);
  ASSERT_EQ(pictures.size(), 2u) << "the symbols are gone, the others stay";
  EXPECT_EQ(pictures[0]->Tag, symbol_tag(10, 0));
  EXPECT_EQ(pictures[1]->Tag, 0x10000);
}

TEST_F(LayoutConversionsTest, ReelsBecomeDrumsWhenAsked) {
  TCanvasPanel old;
  // In a real reel's Tag bit 28 adds 8 to the number, so this is 1 + 8 = 9; in an old picture's
  // Tag the same bit is dropped.
  TReel* r = add_control<TReel>(old, 1 | (1 << 28), QRect(20, 30, 80, 140));  // reel 9
  r->SetStops(16);
  r->SetTotalSteps(200);
  r->SetOffset(3);
  r->Flag = 2;
  r->Inverted = true;
  r->SetReversed(true);
  r->ReelLamps = true;
  r->CustomLamps = true;
  r->SetLampNumber(0, 10);
  // A negative lamp between two valid ones shows that a gap does not shift the zones after it.
  r->SetLampNumber(1, -1);
  r->SetLampNumber(2, 12);
  r->BorderWidth = 2;
  r->BorderColor = 0x123456;
  r->WinLines = 3;
  r->SetRHeight(160);
  const QImage mask = filled(qRgb(200, 200, 200)), red = filled(qRgb(255, 0, 0)),
               blue = filled(qRgb(0, 0, 255));
  r->SetMask(&mask);
  r->SetByIndex(0, &red);
  r->SetByIndex(1, &blue);
  // The setting is on for this one too, but a horizontal reel is not turned into a drum.
  TReel* sideways = add_control<TReel>(old, 2, QRect(200, 30, 80, 140));
  sideways->SetHorizontal(true);
  read_back(old, true);

  auto* fancy = dynamic_cast<TFancyReel*>(slot(9));
  ASSERT_NE(fancy, nullptr);
  EXPECT_EQ(layout.tables.ReelKinds[9], kReelKindFancy);
  EXPECT_EQ(fancy->BoundsRect(), QRect(20, 30, 80, 140));
  EXPECT_EQ(fancy->Tag, 1 | (1 << 28));
  EXPECT_EQ(fancy->Number, 9);
  EXPECT_EQ(fancy->GetStops(), 16);
  EXPECT_EQ(fancy->GetTotalSteps(), 200);
  EXPECT_EQ(fancy->GetOffset(), 3);
  EXPECT_EQ(fancy->Flag, 2);
  EXPECT_TRUE(fancy->Inverted);
  EXPECT_TRUE(fancy->Reversed());
  EXPECT_TRUE(fancy->Lamps);
  EXPECT_TRUE(fancy->CustomLamps);
  EXPECT_EQ(fancy->BorderWidth, 2);
  EXPECT_EQ(fancy->BorderColour, 0x123456);
  EXPECT_EQ(fancy->WinLines, 3);
  EXPECT_EQ(fancy->RHeight(), 160);
  EXPECT_EQ(rgb(fancy->LampMask(), 0, 0), 0xC8C8C8u);

  // The old symbols one below the other, 50 rows each.
  const QImage& band = fancy->Band();
  // 16 stops of 50 rows make 800. The 8 x 6 symbols are stretched to fill 80 x 50 each, so symbol
  // 0 reaches pixel (79, 49) and symbol 1 starts at row 50.
  ASSERT_EQ(band.size(), QSize(80, 16 * 50));
  EXPECT_EQ(rgb(band, 0, 0), 0xFF0000u);
  EXPECT_EQ(rgb(band, 79, 49), 0xFF0000u);
  EXPECT_EQ(rgb(band, 40, 50), 0x0000FFu);
  EXPECT_EQ(rgb(band, 40, 99), 0x0000FFu);
  EXPECT_EQ(rgb(band, 40, 100), 0xFFFFFFu) << "an empty symbol leaves the band white";

  // The old zones 0-2 are the drum's 1-3; a negative lamp links nothing.
  EXPECT_EQ(fancy->GetLampNumber(1), 10);
  EXPECT_EQ(fancy->GetLampNumber(3), 12);
  EXPECT_LT(fancy->GetLampNumber(2), 0);
  // The lamp map stores the drum's zone, so lamp 10 from old zone 0 appears with value 1.
  EXPECT_EQ(lamp_values(10, fancy), std::vector<int>{1});
  EXPECT_EQ(lamp_values(12, fancy), std::vector<int>{3});

  EXPECT_NE(dynamic_cast<TReel*>(slot(2)), nullptr) << "a horizontal reel stays";
  EXPECT_EQ(all_of<TReel>(panel).size(), 1u);
  EXPECT_EQ(all_of<TFancyReel>(panel).size(), 1u);
}

TEST_F(LayoutConversionsTest, ReelLampsMoveOnlyWhenCustom) {
  TCanvasPanel old;
  TReel* r = add_control<TReel>(old, 4, kPlace);
  // CustomLamps is left unset, so lamp 20 must reach neither the drum's zones nor the lamp map.
  r->ReelLamps = true;
  r->SetLampNumber(0, 20);
  read_back(old, true);
  auto* fancy = dynamic_cast<TFancyReel*>(slot(4));
  ASSERT_NE(fancy, nullptr);
  for (int i = 0; i < 5; ++i) EXPECT_LT(fancy->GetLampNumber(i), 0) << i;
  EXPECT_TRUE(lamp_values(20, fancy).empty());
}

TEST_F(LayoutConversionsTest, ReelsStayReelsUnlessAsked) {
  TCanvasPanel old;
  add_control<TReel>(old, 4, kPlace);
  read_back(old, false);
  EXPECT_NE(dynamic_cast<TReel*>(slot(4)), nullptr);
  EXPECT_TRUE(all_of<TFancyReel>(panel).empty());
}

// Two conversions in one read: the picture becomes a reel, takes its symbol, and the reel then
// becomes a drum.
TEST_F(LayoutConversionsTest, PictureReelBecomesADrumWithItsSymbols) {
  TCanvasPanel old;
  add_picture(old, 2 | (1 << 6));  // reel 2, 12 stops
  add_picture(old, symbol_tag(2, 11), qRgb(0, 255, 0));
  read_back(old, true);
  auto* fancy = dynamic_cast<TFancyReel*>(slot(2));
  ASSERT_NE(fancy, nullptr);
  // The band is 80 wide although the control is only 60.
  ASSERT_EQ(fancy->Band().size(), QSize(80, 12 * 50));
  // Symbol 11 covers rows 550 to 599; row 575 is its middle.
  EXPECT_EQ(rgb(fancy->Band(), 40, 11 * 50 + 25), 0x00FF00u);
  EXPECT_TRUE(all_of<TImage>(panel).empty());
}

TEST_F(LayoutConversionsTest, ConvertedButtonsGetTheirAuxiliaryIndex) {
  TCanvasPanel old;
  // An old button whose Tag holds an auxiliary mask: converted, then its mask looked up.
  add_control<TzNWColorBtn>(old, (AuxInputMasks[9] << 8) | 3, kPlace);  // 0xD0: bit 15 set
  read_back(old, false);
  auto buttons = all_of<TzcShapeBitColBtn>(panel);
  ASSERT_EQ(buttons.size(), 1u);
  // The mask in bits 8-15 is replaced by its index 9 and the top bit is set, giving 0x80000903;
  // the low byte 3 is kept. Compared as unsigned because the top bit makes Tag negative.
  EXPECT_EQ(static_cast<uint32_t>(buttons[0]->Tag), 0x80000000u | (9 << 8) | 3);
}

}  // namespace
