// ctest-labels: designer
// ctest-no-gui
// The designer's tables without widgets: lamp and button matrices, captions, frame edges.
#include "ui/designer/designer_tables.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <utility>

namespace designer {
namespace {

// Checks the lookup and geometry functions behind the designer by comparing their results with
// literal values; no widget or shared state is involved, so the tests can run in any order. The
// matrix functions return flat vectors, so a position in the vector stands for a place on the
// panel and the fill order matters. The frame checks chain: a point gives an edge mask, the mask
// gives a cursor, and a mask with a mouse position gives a clamped rectangle.
TEST(DesignerTables, LampMatricesNumberPlaceAndShowTheirLamps) {
  struct Case {
    const char* name;
    LampMatrix m;
    size_t count;
    size_t index;
    LampCell cell;
  };
  // The index follows the fill order. Ext 1 runs down columns of 5: index 39 is column 7, row 4,
  // so the lamp is 128 + 7*8 + 4 = 188, the shown number 128 + 7*6 + 4 = 174 and the place (140,
  // 80).
  const Case cases[] = {
      {"standard lamp 9", LampMatrix::kStd, 128, 9, {9, 9, 20, 20}},
      {"standard last", LampMatrix::kStd, 128, 127, {127, 127, 300, 140}},
      {"ext 1 second column", LampMatrix::kExt1, 40, 5, {136, 134, 20, 0}},
      {"ext 1 last", LampMatrix::kExt1, 40, 39, {188, 174, 140, 80}},
      {"ext 2 second column", LampMatrix::kExt2, 96, 6, {136, 134, 20, 0}},
      {"JPM fills rows", LampMatrix::kJPM, 256, 17, {17, 17, 20, 20}},
      {"MPU5", LampMatrix::kMPU5, 64, 63, {63, 63, 140, 140}},
      {"MUX5 first", LampMatrix::kMux5First, 128, 0, {64, 64, 0, 0}},
      {"MUX5 second", LampMatrix::kMux5Second, 128, 127, {319, 319, 300, 140}},
      {"M1A second half after first column", LampMatrix::kM1A, 256, 8, {128, 128, 0, 160}},
      {"M1A second column", LampMatrix::kM1A, 256, 16, {8, 8, 20, 0}},
  };
  for (const Case& c : cases) {
    auto cells = LampMatrixCells(c.m);
    ASSERT_EQ(cells.size(), c.count) << c.name;
    const LampCell& got = cells[c.index];
    EXPECT_EQ(std::tie(got.lamp, got.shown, got.dx, got.dy),
              std::tie(c.cell.lamp, c.cell.shown, c.cell.dx, c.cell.dy))
        << c.name;
    // A set drops duplicates, so equal sizes prove that no two cells drive the same lamp.
    std::set<int> lamps;
    for (const LampCell& cell : cells) lamps.insert(cell.lamp);
    EXPECT_EQ(lamps.size(), cells.size()) << c.name << ": a lamp number twice";
  }
}

TEST(DesignerTables, ButtonMatricesAndCaptions) {
  auto mpu4 = ButtonMatrixCells(ButtonMatrix::kMPU4);
  ASSERT_EQ(mpu4.size(), 48u);
  EXPECT_EQ(mpu4[33].input, 33);
  EXPECT_EQ(mpu4[33].caption, "") << "the default caption";
  EXPECT_EQ(std::tie(mpu4[9].dx, mpu4[9].dy), std::make_tuple(80, 30));
  auto jpm = ButtonMatrixCells(ButtonMatrix::kJPM);
  ASSERT_EQ(jpm.size(), 80u);
  EXPECT_EQ(jpm[33].caption, "33");
  auto bfm = ButtonMatrixCells(ButtonMatrix::kBFM);
  ASSERT_EQ(bfm.size(), 72u);
  // Rows hold 6 buttons but start 8 inputs apart: the last cell, 71, is row 11, column 5, hence
  // input 11*8 + 5 = 93.
  EXPECT_EQ(bfm[6].input, 8) << "row 1 starts at input 8";
  EXPECT_EQ(bfm[6].caption, "6") << "the running number";
  EXPECT_EQ(bfm.back().input, 93);

  const std::pair<int, const char*> captions[] = {
      {5, "5"}, {31, "31"}, {32, "AUX1 , 0"}, {39, "AUX1 , 7"}, {40, "AUX2 , 0"}, {47, "AUX2 , 7"}};
  for (auto [input, text] : captions) EXPECT_EQ(ButtonCaption(input), text) << input;
}

TEST(DesignerTables, FrameGeometry) {
  EXPECT_FALSE(RectInside({0, 0, 100, 100}, {0, 10, 20, 20})) << "touching the left edge";
  EXPECT_FALSE(RectInside({0, 0, 100, 100}, {10, 10, 100, 20})) << "touching the right edge";
  EXPECT_TRUE(RectInside({0, 0, 100, 100}, {1, 1, 99, 99}));

  const Rect f{10, 10, 110, 60};
  struct Case {
    int x, y;
    unsigned edges;
    int cursor;
  };
  // A point near two edges gets both bits, and opposite edges or corners share a cursor.
  const Case edges[] = {{12, 30, kEdgeLeft, -9},
                        {107, 30, kEdgeRight, -9},
                        {50, 14, kEdgeTop, -7},
                        {50, 56, kEdgeBottom, -7},
                        {11, 11, kEdgeLeft | kEdgeTop, -8},
                        {108, 58, kEdgeRight | kEdgeBottom, -8},
                        {108, 11, kEdgeRight | kEdgeTop, -6},
                        {50, 30, 0, 0}};
  for (const Case& c : edges) {
    EXPECT_EQ(EdgesAt(f, c.x, c.y), c.edges) << c.x << "," << c.y;
    EXPECT_EQ(EdgeCursor(c.edges), c.cursor) << c.x << "," << c.y;
  }

  // A frame keeps at least 15 pixels between opposite edges: 105 is pulled back to 110 - 15 = 95,
  // and below, 12 is pushed to 10 + 15 = 25. The 400 x 300 area bounds the rest.
  EXPECT_EQ(ResizedFrame(f, kEdgeLeft, 105, 0, 400, 300).l, 95) << "15 from the right edge";
  EXPECT_EQ(ResizedFrame(f, kEdgeLeft, -20, 0, 400, 300).l, 0);
  EXPECT_EQ(ResizedFrame(f, kEdgeRight, 500, 0, 400, 300).r, 400);
  EXPECT_EQ(ResizedFrame(f, kEdgeBottom, 0, 12, 400, 300).b, 25);
  EXPECT_EQ(ResizedFrame(f, kEdgeTop, 0, -3, 400, 300).t, 0);
}

}  // namespace
}  // namespace designer
