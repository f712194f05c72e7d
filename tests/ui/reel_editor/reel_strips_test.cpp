// ctest-labels: reel-editor
#include "ui/reel_editor/reel_strips.h"

#include <gtest/gtest.h>

#include <QPainter>

#include "components/tbandreel.h"
#include "components/tcanvaspanel.h"
#include "components/tfancyreel.h"
#include "components/treel.h"
#include "machine/settings.h"
#include "model/config_model.h"
#include "panel_controls.h"
#include "reel_pictures.h"
#include "test_support.h"
#include "ui/layout_file.h"
#include "ui/main_layout.h"

namespace {

using namespace reel_editor;

// A w x (cells*cell_h) band whose cell k is the colour colour_of(k).
QColor colour_of(int k) {
  // Red rises by 10 per cell, so no two cells look alike. The formula holds for k from 0 to 25,
  // where red is 250 and green 30; at 26 red would be 260 and the colour invalid.
  return QColor(10 * k, 255 - 9 * k, (37 * k) % 256);
}
QImage striped(int w, int cells, int cell_h) {
  QImage band(w, cells * cell_h, QImage::Format_RGB32);
  QPainter p(&band);
  // Cell k fills rows k * cell_h up to the start of the next cell, with no gap. At a height of 56,
  // cell 3 covers rows 168 to 223, so a cut that is one row off shows a neighbour's colour.
  for (int k = 0; k < cells; ++k) p.fillRect(0, k * cell_h, w, cell_h, colour_of(k));
  return band;
}

// Every pixel of img is c; the first one that is not, otherwise.
testing::AssertionResult all_of(const QImage& img, QColor c) {
  // A null picture has no pixels, so without this test the loops would run zero times and report
  // success.
  if (img.isNull()) return testing::AssertionFailure() << "no picture";
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixelColor(x, y).rgb() != c.rgb())
        return testing::AssertionFailure()
               << "pixel (" << x << ", " << y << ") is " << std::hex << img.pixel(x, y);
  return testing::AssertionSuccess();
}

// Of the last three digits, the first is the column and the other two are the symbol counted from
// 1. In "1203" they are 203: column 2, symbol 3, hence cell 2. The extension may be in capitals.
TEST(ReelEditorFileNames, NamesMapToTheirColumnAndCell) {
  struct Case {
    const char* name;
    std::optional<std::pair<int, int>> cell;
  } cases[] = {
      {"/d/1203.bmp", std::make_pair(2, 2)},  // the last three digits
      {"/d/001.bmp", std::make_pair(0, 0)},
      {"/d/912.bmp", std::make_pair(9, 11)},
      {"/d/925.BMP", std::make_pair(9, 24)},  // the last cell "Save Images" writes
      {"/d/926.bmp", std::nullopt},
      {"/d/x00.bmp", std::nullopt},  // not a number
      {"/d/100.bmp", std::nullopt},  // symbol 0 would be cell -1
      {"/d/126.bmp", std::nullopt},  // symbol 26 is past any strip
      {"/d/000.bmp", std::nullopt},
      {"/d/12.bmp", std::nullopt},  // fewer than three characters
      {"01.bmp", std::nullopt},     // a full name of six characters
      {"/d/1 3.bmp", std::nullopt},
      {"/d/noext", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(CellOfFileName(c.name), c.cell) << c.name;
}

TEST(ReelEditorFileNames, EverySavedNameLoadsBackIntoItsCell) {
  EXPECT_EQ(CellFileName(0, 0), "001.bmp");
  EXPECT_EQ(CellFileName(9, 11), "912.bmp");
  // Goes through every column and symbol, because the name counts symbols from 1 and the cell from
  // 0; a slip of one in either direction would load a picture into the neighbouring cell.
  for (int c = 0; c < kColumns; ++c)
    for (int i = 0; i < kSymbols; ++i)
      EXPECT_EQ(CellOfFileName("/d/" + CellFileName(c, i)), std::make_pair(c, i))
          << CellFileName(c, i);
}

TEST(ReelEditorCells, PutAndGetStayInsideTheirCell) {
  // A new set of strips starts with white cells, which the neighbour checks below depend on.
  ReelStrips s;
  // The 10 by 7 picture is stretched to the full cell, so a picture of any proportion leaves no
  // white border.
  ASSERT_TRUE(s.PutCell(3, 5, filled(10, 7, Qt::red)));  // stretched to the whole cell
  EXPECT_TRUE(all_of(s.GetCell(3, 5), Qt::red));
  EXPECT_EQ(s.GetCell(3, 5).size(), QSize(kCellWidth, kCellHeight));
  EXPECT_TRUE(all_of(s.GetCell(3, 4), Qt::white));
  EXPECT_TRUE(all_of(s.GetCell(3, 6), Qt::white));
  EXPECT_TRUE(all_of(s.GetCell(2, 5), Qt::white));

  const QImage before = s.strips[3].image;
  // Covers indices just outside both ranges and one far beyond. PutCell refuses with false and
  // GetCell gives a null picture, so callers may pass an unchecked cell number.
  for (auto [c, i] : {std::pair{3, -1}, {3, 25}, {3, 98}, {-1, 0}, {10, 0}}) {
    EXPECT_FALSE(s.PutCell(c, i, filled(80, 56, Qt::blue))) << c << "," << i;
    EXPECT_TRUE(s.GetCell(c, i).isNull()) << c << "," << i;
  }
  // A refused write must not spill into a neighbour either, so the whole strip is compared.
  EXPECT_EQ(s.strips[3].image, before);

  s.ClearCell(3, 5);
  EXPECT_TRUE(all_of(s.GetCell(3, 5), Qt::white));
}

TEST(ReelEditorCells, RowColumnAndAllClearsFillWhite) {
  ReelStrips s;
  for (int c = 0; c < kColumns; ++c)
    for (int i = 0; i < kSymbols; ++i) s.PutCell(c, i, filled(80, 56, Qt::green));
  // A row runs across all columns. Row 3 is checked as well, so that a clear reaching one cell too
  // far is noticed.
  s.ClearRow(2);
  for (int c = 0; c < kColumns; ++c) {
    EXPECT_TRUE(all_of(s.GetCell(c, 2), Qt::white)) << c;
    EXPECT_TRUE(all_of(s.GetCell(c, 3), Qt::green)) << c;
  }
  s.ClearColumn(7);
  EXPECT_TRUE(all_of(s.strips[7].image, Qt::white));
  EXPECT_TRUE(all_of(s.GetCell(6, 0), Qt::green));
  s.ClearAll();
  for (const auto& st : s.strips) EXPECT_TRUE(all_of(st.image, Qt::white));
}

TEST(ReelEditorCells, AColumnWithoutCellsGivesNoCells) {
  ReelStrips s;
  // A disc reel yields a strip with no cells, and a null control is accepted for it.
  s.strips[4] = StripOfReel(kReelKindDisc, nullptr);
  EXPECT_TRUE(s.strips[4].disc);
  EXPECT_TRUE(s.GetCell(4, 0).isNull());
  EXPECT_FALSE(s.PutCell(4, 0, filled(80, 56, Qt::red)));
  // Default and ClearRow visit all columns, so both must pass over the one without cells and leave
  // the rest of the test able to run.
  s.Default();
  s.ClearRow(0);
  // Composing still gives a band of the size asked for, 8 cells of 56 rows making 448, although
  // the column has no cells to copy.
  EXPECT_TRUE(s.ComposeBand(4, 8, 56, 80).size() == QSize(80, 448));
}

TEST(ReelEditorColumns, ReelsGiveTheirStrips) {
  TReel reel;
  reel.SetStops(12);
  const QImage sym = filled(20, 10, Qt::blue);
  // Index 11 is the last of twelve stops. Its 20 by 10 picture is stretched to 80 by 56 in the
  // strip.
  reel.SetByIndex(11, &sym);
  reel.SetByIndex(12, &sym);  // past the stops: not in the strip
  Strip s = StripOfReel(kReelKindReel, &reel);
  EXPECT_EQ(s.cells, 12);
  EXPECT_EQ(s.image.size(), QSize(80, 12 * 56));
  ReelStrips strips;
  strips.strips[0] = s;
  EXPECT_TRUE(all_of(strips.GetCell(0, 11), Qt::blue));
  EXPECT_TRUE(strips.GetCell(0, 12).isNull());

  TFancyReel fancy;
  fancy.SetStops(16);
  // The band has 25 cells, or 1400 rows, but 16 stops need only 16 * 56 = 896. The surplus is cut
  // from the bottom and nothing is scaled.
  const QImage band = striped(80, 25, 56);
  fancy.SetBand(&band);
  s = StripOfReel(kReelKindFancy, &fancy);
  EXPECT_EQ(s.image.size(), QSize(80, 896)) << "cut to its stops";
  EXPECT_EQ(s.image, band.copy(0, 0, 80, 896));

  // Here the band is too short: 100 rows where 4 stops need 224. Its rows keep their scale and
  // rows 100 to 223 are filled with white.
  const QImage short_band = striped(80, 1, 100);
  fancy.SetBand(&short_band);
  fancy.SetStops(4);
  s = StripOfReel(kReelKindFancy, &fancy);
  EXPECT_EQ(s.image.size(), QSize(80, 224)) << "extended to its stops";
  EXPECT_TRUE(all_of(s.image.copy(0, 0, 80, 100), colour_of(0)));
  EXPECT_TRUE(all_of(s.image.copy(0, 100, 80, 124), Qt::white));

  TBandReel flat;
  flat.SetStops(10);
  // A band reel keeps its own measures: 300 rows over 10 stops give cells of 120 by 30. A cell's
  // size therefore comes from its strip and cannot be assumed to be kCellWidth by kCellHeight.
  const QImage wide = striped(120, 10, 30);
  flat.SetBand(&wide);
  s = StripOfReel(kReelKindBand, &flat);
  EXPECT_EQ(s.cells, 10);
  EXPECT_EQ(s.image.size(), QSize(120, 300)) << "at the band's own size";
  strips.strips[1] = s;
  EXPECT_TRUE(all_of(strips.GetCell(1, 3), colour_of(3)));
  EXPECT_EQ(strips.GetCell(1, 3).size(), QSize(120, 30));

  // A column without a reel still gets 25 blank cells of 56 rows, 1400 in all, so it can be edited
  // like the others.
  s = StripOfReel(kReelKindNone, nullptr);
  EXPECT_EQ(s.cells, 25);
  EXPECT_EQ(s.image.size(), QSize(80, 1400));
  EXPECT_TRUE(all_of(s.image, Qt::white));
}

TEST(ReelEditorBands, LoadCutsTheBandIntoItsStops) {
  ReelStrips s;
  const QImage band = striped(100, 20, 50);  // 1000 rows, 20 stops: 50-row cells
  ASSERT_TRUE(s.LoadBand(2, 20, band));
  EXPECT_EQ(s.strips[2].cells, 20);
  EXPECT_EQ(s.strips[2].image.size(), QSize(80, 20 * 56));
  // Each 50-row slice is stretched to 56 rows. An exact colour over the whole cell shows that no
  // rows of the next slice were mixed in by the scaling.
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(all_of(s.GetCell(2, i), colour_of(i))) << i;

  // The three refusals below are 10 rows for 20 stops, no stops at all, and a column past the
  // last. Each must return before the strip is touched.
  const QImage before = s.strips[2].image;
  EXPECT_FALSE(s.LoadBand(2, 20, striped(80, 1, 10))) << "fewer rows than stops";
  EXPECT_FALSE(s.LoadBand(2, 0, band));
  EXPECT_FALSE(s.LoadBand(7 + 3, 8, band));
  EXPECT_EQ(s.strips[2].image, before);
}

TEST(ReelEditorBands, ComposeStretchesEachCellIntoTheBand) {
  ReelStrips s;
  for (int i = 0; i < 8; ++i) s.PutCell(1, i, filled(80, 56, colour_of(i)));
  // After the column and the stops come the cell height and then the band width, an order that is
  // easy to swap: 8 cells of 10 rows, 20 wide, make a band of 20 by 80.
  const QImage band = s.ComposeBand(1, 8, 10, 20);
  ASSERT_EQ(band.size(), QSize(20, 80));
  EXPECT_EQ(band.format(), QImage::Format_RGB888);
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(all_of(band.copy(0, 10 * i, 20, 10), colour_of(i))) << i;

  struct Refused {
    int stops, ch, bw;
  } refused[] = {{8, 0, 80},
                 {8, 56, 0},
                 {8, -4, 80},
                 {0, 56, 80},
                 {8, 56, kMaxBandSide + 1},
                 {25, kMaxBandSide, 80}};
  // Zero and negative measures are refused, and so is a side above kMaxBandSide. In the last case
  // each number is acceptable alone, but 25 cells of that height exceed the limit, so the product
  // has to be checked too.
  for (auto r : refused)
    EXPECT_TRUE(s.ComposeBand(1, r.stops, r.ch, r.bw).isNull())
        << r.stops << " " << r.ch << " " << r.bw;
}

TEST(ReelEditorDefault, CellsAreNumberedInTheColourCycle) {
  ReelStrips s;
  s.Default();
  // Four colours repeat, so cell 4 is red again. The green is the darker 0, 128, 0 and not
  // Qt::green, which would never match.
  const QColor cycle[] = {Qt::red, Qt::yellow, QColor(0, 128, 0), Qt::blue};
  for (int i = 0; i < 8; ++i) {
    const QImage cell = s.GetCell(5, i);
    EXPECT_EQ(cell.pixelColor(0, 0), QColor(Qt::white)) << i;
    int hits = 0;
    for (int y = 0; y < cell.height(); ++y)
      for (int x = 0; x < cell.width(); ++x) hits += cell.pixelColor(x, y) == cycle[i % 4];
    // Smoothed edges of the digits blend with the white, so only pixels of the pure colour count,
    // and a modest minimum keeps the test independent of the font.
    EXPECT_GT(hits, 20) << "cell " << i << " shows its number in its colour";
  }
}

TEST(ReelEditorPreview, OverlayKeysOutItsBottomLeftColour) {
  QImage preview = filled(2, 2, Qt::white);
  QImage overlay(2, 2, QImage::Format_RGB32);
  overlay.setPixelColor(0, 0, Qt::red);
  overlay.setPixelColor(1, 0, Qt::green);
  overlay.setPixelColor(0, 1, Qt::green);  // the key
  overlay.setPixelColor(1, 1, Qt::blue);
  // The overlay's bottom-left green is the key, so both green pixels leave the white preview
  // visible while red and blue are copied over it.
  AddOverlay(preview, overlay);
  EXPECT_EQ(preview.pixelColor(0, 0), QColor(Qt::red));
  EXPECT_EQ(preview.pixelColor(1, 0), QColor(Qt::white));
  EXPECT_EQ(preview.pixelColor(0, 1), QColor(Qt::white));
  EXPECT_EQ(preview.pixelColor(1, 1), QColor(Qt::blue));
}

TEST(ReelEditorPreview, BoxFollowsThicknessAndOffset) {
  QImage p = filled(80, 56, Qt::white);
  // The arguments are thickness and offset, passed as text. The points fit a line centred on the
  // offset: 8 thick at 10 covers about rows 6 to 14, so 10 and 13 are black while 3 and 20 stay
  // white. The right and bottom sides mirror this at 80 - 10 and 56 - 10.
  AddBox(p, "8", "10");
  EXPECT_EQ(p.pixelColor(40, 10), QColor(Qt::black));
  EXPECT_EQ(p.pixelColor(40, 13), QColor(Qt::black));
  EXPECT_EQ(p.pixelColor(40, 3), QColor(Qt::white));
  EXPECT_EQ(p.pixelColor(40, 20), QColor(Qt::white));
  EXPECT_EQ(p.pixelColor(70, 28), QColor(Qt::black));
  EXPECT_EQ(p.pixelColor(10, 46), QColor(Qt::black));

  QImage q = filled(80, 56, Qt::white);
  AddBox(q, "x", "");  // 10 and 6
  EXPECT_EQ(q.pixelColor(40, 2), QColor(Qt::black));
  EXPECT_EQ(q.pixelColor(40, 10), QColor(Qt::black));
  EXPECT_EQ(q.pixelColor(40, 13), QColor(Qt::white));
}

TEST(ReelEditorPreview, BadgeAndLabelStayInTheirCorner) {
  QFont f = NumberFont(12);
  // The circle's diameter follows the font height plus 10. It is measured here because fonts
  // differ between machines, and fixed numbers would not hold.
  const int d = QFontMetrics(f).height() + 10;
  QImage p = filled(140, 90, Qt::white);
  AddSymbol(p, f, Qt::magenta, Qt::white, "7");
  // The circle sits 5 pixels from the right and bottom edges, so its top is at 90 - 5 - d. The
  // point tested is two rows below that, on the middle column.
  EXPECT_EQ(p.pixelColor(140 - 5 - d / 2, 90 - d - 3), QColor(Qt::magenta)) << "the circle's top";
  EXPECT_TRUE(all_of(p.copy(0, 0, 140 - d - 6, 90), Qt::white));
  EXPECT_TRUE(all_of(p.copy(0, 0, 140, 90 - d - 6), Qt::white));

  QImage t = filled(140, 90, Qt::white);
  AddText(t, f, Qt::magenta, Qt::white, "WIN");
  // The label is as wide as its text plus 10 and centred on x = 70. The strips checked on both
  // sides begin one pixel beyond its edges.
  const int tw = QFontMetrics(f).horizontalAdvance("WIN") + 10;
  EXPECT_EQ(t.pixelColor(70, 90 - d - 3), QColor(Qt::magenta));
  EXPECT_TRUE(all_of(t.copy(0, 0, 140, 90 - d - 6), Qt::white));
  EXPECT_TRUE(all_of(t.copy(0, 0, 70 - tw / 2 - 1, 90), Qt::white));
  EXPECT_TRUE(all_of(t.copy(70 + tw / 2 + 1, 0, 140 - (70 + tw / 2 + 1), 90), Qt::white));
}

// The slot holds an untyped pointer, so the cast relies on a TComponent having been stored. The
// column is not checked.
TComponent* control(const MainLayout& l, int c) {
  return static_cast<TComponent*>(
      const_cast<void*>(l.tables.ReelSlots[static_cast<size_t>(c)].control));
}
// Gives the first component of class T, or null if the panel has none, so callers must test the
// result before use.
template <class T>
T* first(const TCanvasPanel& p) {
  for (const auto& c : p.Components())
    if (auto* t = dynamic_cast<T*>(c.get())) return t;
  return nullptr;
}

class ReelEditorApply : public ::testing::Test {
 protected:
  // Settings are shared by the process, so they are reset on both sides of each test.
  ReelEditorApply() { reset_settings(); }
  ~ReelEditorApply() override { reset_settings(); }
  testing_support::TempDir dir;
  config::ConfigModel cfg;
};

TEST_F(ReelEditorApply, EachReelClassKeepsItsNewSymbolsThroughTheLayoutFile) {
  TCanvasPanel panel;
  panel.SetBounds(0, 0, 640, 480);
  auto* reel = testing_support::add_control<TReel>(panel, 0, QRect(0, 0, 80, 140));
  // The three reels have different stops, 12, 16 and 8, so a strip that used a fixed number of
  // cells would fail for at least one of them.
  reel->SetStops(12);
  auto* fancy = testing_support::add_control<TFancyReel>(panel, 1, QRect(100, 0, 80, 180));
  fancy->SetStops(16);
  auto* flat = testing_support::add_control<TBandReel>(panel, 2, QRect(200, 0, 80, 280));
  flat->SetStops(8);
  const QImage old = filled(80, 56, Qt::gray);
  // All 25 slots get a picture, beyond the 12 stops too, so that the check for emptied slots has
  // something to find if they were left alone.
  for (int i = 0; i < 25; ++i) reel->SetByIndex(i, &old);
  MainLayout layout(panel);
  // Registering fills the tables of kinds and slots that the rest of the test reads, so the reels
  // have to be on the panel first.
  layout.RegisterLayout();
  ASSERT_EQ(layout.tables.ReelKinds[0], kReelKindReel);
  ASSERT_EQ(layout.tables.ReelKinds[2], kReelKindBand);

  ReelStrips s;
  for (int c = 0; c < 3; ++c)
    s.strips[static_cast<size_t>(c)] = StripOfReel(
        static_cast<ReelKind>(layout.tables.ReelKinds[static_cast<size_t>(c)]), control(layout, c));
  // Sixteen cells are offered to each column, and those past a strip's end are refused, so the
  // result is ignored. Adding c to the colour shifts each column by one, which exposes strips
  // applied to the wrong reel.
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 16; ++i) s.PutCell(c, i, filled(80, 56, colour_of(i + c)));
  for (int c = 0; c < 3; ++c)
    EXPECT_TRUE(
        ApplyStrip(s, c, static_cast<ReelKind>(layout.tables.ReelKinds[c]), control(layout, c)))
        << c;
  // With no reel in the column there is nothing to apply to, and a null control is answered with
  // false.
  EXPECT_FALSE(ApplyStrip(s, 3, kReelKindNone, nullptr));

  // The layout is read into a fresh panel, so the pictures checked below can only have come
  // through the file.
  WriteLayoutTo(dir / "reels.dat", panel);
  TCanvasPanel back;
  bool in_layout = false;
  ReadLayoutInto(dir / "reels.dat", back, cfg, in_layout);
  auto* r = first<TReel>(back);
  auto* f = first<TFancyReel>(back);
  auto* b = first<TBandReel>(back);
  ASSERT_TRUE(r && f && b);
  for (int i = 0; i < 12; ++i)
    EXPECT_TRUE(all_of(r->GetByIndex(i).scaled(80, 56), colour_of(i))) << "symbol " << i;
  // Past its 12 stops the strip has no cells: those slots are emptied.
  for (int i = 12; i < 25; ++i) EXPECT_TRUE(r->GetByIndex(i).isNull()) << "symbol " << i;
  // The bands come back at the standard cell size: 16 * 56 = 896 rows for the fancy reel and 8 *
  // 56 = 448 for the band reel.
  EXPECT_EQ(f->Band().size(), QSize(80, 16 * 56));
  EXPECT_EQ(b->Band().size(), QSize(80, 8 * 56));
  for (int i = 0; i < 8; ++i) {
    EXPECT_TRUE(all_of(f->Band().copy(0, 56 * i, 80, 56), colour_of(i + 1))) << i;
    EXPECT_TRUE(all_of(b->Band().copy(0, 56 * i, 80, 56), colour_of(i + 2))) << i;
  }
}

// Pixels of the reel's rectangle in the panel's picture that are exactly c.
int pixels_of(TCanvasPanel& panel, const TComponent& reel, QColor c) {
  // The reel must lie wholly inside the rendered picture, since the loops below do not clip its
  // rectangle.
  const QImage& shot = panel.Render();
  int n = 0;
  for (int y = reel.Top; y < reel.Top + reel.Height; ++y)
    for (int x = reel.Left; x < reel.Left + reel.Width; ++x) n += shot.pixel(x, y) == c.rgb();
  return n;
}

TEST_F(ReelEditorApply, FancyAndBandReelsShowTheNewBandAtOnce) {
  TCanvasPanel panel;
  panel.SetBounds(0, 0, 640, 480);
  auto* fancy = testing_support::add_control<TFancyReel>(panel, 1, QRect(100, 0, 80, 180));
  auto* flat = testing_support::add_control<TBandReel>(panel, 2, QRect(200, 0, 80, 280));
  fancy->WinLines = 0;
  for (TComponent* r : {static_cast<TComponent*>(fancy), static_cast<TComponent*>(flat)}) {
    r->Loaded();  // as the designer places a new component
  }
  fancy->SetStops(16);
  flat->SetStops(8);
  MainLayout layout(panel);
  layout.RegisterLayout();
  struct Case {
    const char* name;
    int column;
    TComponent* reel;
    QColor colour;
  } cases[] = {{"fancy reel", 1, fancy, QColor(200, 30, 40)}, {"band reel", 2, flat, Qt::blue}};
  ReelStrips s;
  for (const Case& c : cases) {
    const auto kind = static_cast<ReelKind>(layout.tables.ReelKinds[c.column]);
    s.strips[static_cast<size_t>(c.column)] = StripOfReel(kind, c.reel);
    // Every cell gets the same colour, so the result does not depend on which stop the reel is
    // showing.
    for (int i = 0; i < 16; ++i) s.PutCell(c.column, i, filled(80, 56, c.colour));
    ASSERT_TRUE(ApplyStrip(s, c.column, kind, c.reel)) << c.name;
  }
  for (const Case& c : cases)
    EXPECT_GT(pixels_of(panel, *c.reel, c.colour), c.reel->Width * c.reel->Height / 2)
        << c.name << " shows its new band before it moves";
}

}  // namespace
