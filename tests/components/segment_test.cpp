/*
 * Samples one pixel inside each stroke of a segment digit and compares it with the lit red
 * 0xFF0000 or the unlit grey 0x404040. The probe tables are in bit order, so probe i must be lit
 * exactly when bit i of the value is set. Their coordinates hold for a 60 x 80 digit at the
 * panel's origin with HorzSpace 10, which the mask tests set up before reading pixels. Further
 * tests cover the digit masks and visibility.
 */
#include "component_fixture.h"
#include "components/tsevensegment.h"

namespace {

// A 60 x 80 digit with HorzSpace 10: x0 5, x1 55, y0 3, y1 77, ym 40, k 5, h 2, s 2.
struct Probe {
  const char* name;
  int x, y;
};
const Probe kSeven[8] = {{"top", 30, 5},     {"upper right", 53, 20}, {"lower right", 53, 60},
                         {"bottom", 30, 75}, {"lower left", 7, 60},   {"upper left", 7, 20},
                         {"middle", 30, 40}, {"point", 58, 75}};
const Probe kSixteen[16] = {
    {"top left", 15, 5},          {"top right", 45, 5},         {"upper right", 53, 20},
    {"lower right", 53, 60},      {"bottom right", 45, 75},     {"bottom left", 15, 75},
    {"lower left", 7, 60},        {"upper left", 7, 20},        {"middle left", 15, 40},
    {"middle right", 45, 40},     {"diag upper left", 16, 16},  {"centre upper", 30, 20},
    {"diag upper right", 44, 16}, {"diag lower right", 44, 64}, {"centre lower", 30, 60},
    {"diag lower left", 16, 64}};

}  // namespace

TEST_F(PanelTest, SevenSegmentMasks) {
  auto* d = add<TSevenSegment>(0, 0, 60, 80);
  d->SetHorzSpace(10);
  // 0x106 has bit 8 set, which has no stroke in this mode; bits 1 and 2 alone must light, the two
  // right-hand strokes.
  for (int value : {0x00, 0x5B, 0x80, 0xFF, 0x3F, 0x106}) {
    d->SetValue(value);
    for (int i = 0; i < 8; ++i)
      EXPECT_EQ(px(kSeven[i].x, kSeven[i].y), (value >> i) & 1 ? 0xFF0000u : 0x404040u)
          << kSeven[i].name << " value " << value;
  }
  EXPECT_EQ(px(30, 1), 0u) << "background";
  d->SetDPOn(true);
  // With the value at 0, bit 7 is clear, so the light can come only from DPOn.
  d->SetValue(0);
  EXPECT_EQ(px(58, 75), 0xFF0000u) << "DPOn lights the point";
  d->SetDPRight(false);
  // The left point spans x0 - 2k .. x0 - h: -5 .. 3, so it shows from column 0.
  EXPECT_EQ(px(1, 75), 0xFF0000u);
}

TEST_F(PanelTest, SixteenSegmentMasks) {
  auto* d = add<TSevenSegment>(0, 0, 60, 80);
  d->SetHorzSpace(10);
  d->SetSeg14(true);
  // DPOn has no point to light here: bit 7 stays the upper-left stroke.
  for (bool dp_on : {false, true}) {
    d->SetDPOn(dp_on);
    for (int value : {0x0000, 0xFFFF, 0x00FF, 0xA5A5, 0x5A5A}) {
      d->SetValue(value);
      for (int i = 0; i < 16; ++i)
        EXPECT_EQ(px(kSixteen[i].x, kSixteen[i].y), (value >> i) & 1 ? 0xFF0000u : 0x404040u)
            << kSixteen[i].name << " value " << value << " DPOn " << dp_on;
      EXPECT_EQ(px(58, 75), 0u) << "no point in sixteen-segment mode";
    }
  }
}

TEST_F(PanelTest, DigitMasksStartAt256) {
  TSevenSegment d;
  for (int i = 0; i < 16; ++i) EXPECT_EQ(d.GetMasks(i), 256);
  d.SetMasks(3, 17);
  EXPECT_EQ(d.GetMasks(3), 17);
}

TEST_F(PanelTest, InvisibleDigitPaintsNothing) {
  auto* d = add<TSevenSegment>(0, 0, 60, 80);
  d->SetVisible(false);
  // The panel's own colour shows through, so not even the digit's black background is painted.
  EXPECT_EQ(px(30, 40), 0xFF00FFu);
  d->SetVisible(true);
  EXPECT_EQ(px(30, 40), 0x404040u);
}
