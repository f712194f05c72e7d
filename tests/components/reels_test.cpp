// ctest-labels: reels
#include "component_fixture.h"
#include "components/tbandreel.h"
#include "components/tdiscreel.h"
#include "components/tfancyreel.h"
#include "components/treel.h"

namespace {

// qRgb keeps the low eight bits of a channel, so large indexes wrap. Red alone still tells symbols
// apart, as 10 * i + 5 modulo 256 repeats only after 128 steps, and being odd it is never 0: black
// is no symbol. Symbol 1 is (15, 246, 37).
QRgb symbol_colour(int i) {
  return qRgb(10 * i + 5, 255 - 9 * i, (i * 37) % 256);
}

QImage symbol(int i, int w = 20, int h = 20) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(symbol_colour(i));
  return img;
}

// Stop i fills rows i * cell_h up to (i + 1) * cell_h - 1 with its flat colour, so any pixel of
// the band names its stop.
QImage band(int stops, int cell_h, int w = 80) {
  QImage img(w, stops * cell_h, QImage::Format_RGB32);
  for (int i = 0; i < stops; ++i)
    for (int y = i * cell_h; y < (i + 1) * cell_h; ++y)
      for (int x = 0; x < w; ++x) img.setPixel(x, y, symbol_colour(i));
  return img;
}

// Inverse of symbol_colour for indexes 0 to 47, ignoring alpha. The match is exact, so a darkened,
// blended or black pixel gives -1.
int symbol_of(QRgb c) {
  for (int i = 0; i < 48; ++i)
    if ((symbol_colour(i) & 0xFFFFFF) == (c & 0xFFFFFF)) return i;
  return -1;
}

// Builds a loaded 80 x 140 reel with flat symbols. The defaults give 96 / 16 = 6 steps per stop.
std::unique_ptr<TReel> picture_reel(int stops = 16, int total = 96) {
  auto r = std::make_unique<TReel>();
  r->SetBounds(0, 0, 80, 140);
  for (int i = 0; i < stops; ++i) {
    QImage s = symbol(i);
    r->SetByIndex(i, &s);
  }
  r->SetStops(stops);
  r->SetTotalSteps(total);
  // A win line is black and would cross the centre pixel that the tests read.
  r->WinLine = false;
  r->Loaded();
  return r;
}

int centre_symbol(const TReel& r) {
  QImage f = r.CurrentFrame();
  return symbol_of(f.pixel(f.width() / 2, f.height() / 2));
}

}  // namespace

TEST(Reel, PositionShowsItsSymbolAtTheCentre) {
  auto r = picture_reel();
  // Two positions share a frame, so 96 steps need 48 frames.
  EXPECT_EQ(r->FrameCount(), 48u);
  struct Case {
    int position, symbol;
  };
  // At 6 steps per stop, position 90 is stop 15 and position 48 is stop 8.
  for (Case c : {Case{0, 0}, Case{6, 1}, Case{12, 2}, Case{90, 15}, Case{48, 8}}) {
    r->SetPosition(c.position);
    EXPECT_EQ(centre_symbol(*r), c.symbol) << "position " << c.position;
  }
  r->SetPosition(4);
  QImage a = r->CurrentFrame();
  r->SetPosition(5);
  EXPECT_EQ(r->CurrentFrame(), a) << "positions 4 and 5 share frame 2";
  r->SetPosition(96);
  EXPECT_EQ(r->Position(), 5) << "positions beyond the turn are ignored";
  // Six steps are one whole stop, so position 0 now shows symbol 1.
  r->SetOffset(6);
  r->SetPosition(0);
  EXPECT_EQ(centre_symbol(*r), 1) << "the offset adds steps";
  r->SetOffset(-1000000);  // far below minus one turn: wrapped, never a negative index
  EXPECT_GE(centre_symbol(*r), 0);
}

// Each frame's symbols follow the projection row (step within the stop) / 2, for every pair of
// stop count and total steps whose rows the tables hold. The oracle draws the drum's centre
// column from the tables and compares it with the frame's.
TEST(Reel, ProjectionRowIsHalfTheStepWithinTheStop) {
  struct Row {
    // Heights are scaled by a quarter of the drum height over 90, centres are percentages of the
    // drum height. The six slots run from top to bottom, and a height of 0 marks a slot that is
    // not drawn.
    int heights[6], centres[6];
  };
  const std::vector<Row> rows1225 = {{{50, 85, 100, 85, 50, 0}, {8, 25, 50, 75, 93, 0}},
                                     {{38, 79, 99, 92, 60, 13}, {5, 20, 44, 69, 89, 99}},
                                     {{26, 71, 96, 96, 71, 26}, {3, 16, 38, 63, 85, 98}},
                                     {{13, 60, 92, 99, 79, 38}, {1, 10, 30, 56, 80, 96}}};
  const std::vector<Row> rows16 = {{{50, 85, 100, 85, 50, 0}, {8, 25, 50, 75, 93, 0}},
                                   {{34, 76, 98, 94, 64, 18}, {4, 18, 42, 67, 88, 98}},
                                   {{18, 64, 94, 98, 76, 34}, {1, 12, 33, 58, 82, 95}}};
  const std::vector<Row> rows20 = {{{50, 85, 100, 85, 50, 0}, {8, 25, 50, 75, 93, 0}},
                                   {{38, 79, 99, 92, 60, 13}, {5, 20, 44, 69, 89, 99}},
                                   {{34, 76, 98, 94, 64, 18}, {4, 18, 42, 67, 88, 98}},
                                   {{18, 64, 94, 98, 76, 34}, {1, 12, 33, 58, 82, 95}},
                                   {{13, 60, 92, 99, 79, 38}, {1, 10, 30, 56, 80, 96}}};
  const std::vector<Row> rows24 = {{{50, 86, 100, 86, 50, 0}, {8, 25, 50, 75, 93, 0}},
                                   {{26, 71, 96, 96, 71, 26}, {2, 15, 37, 63, 86, 98}}};
  struct Case {
    int stops, total;
    const std::vector<Row>& rows;
  };
  const Case cases[] = {
      {12, 96, rows1225},  {12, 100, rows1225}, {16, 96, rows16},   {16, 100, rows16},
      {20, 96, rows20},    {20, 100, rows20},   {20, 144, rows20},  {20, 200, rows20},
      {24, 96, rows24},    {24, 100, rows24},   {25, 96, rows1225}, {25, 100, rows1225},
      {25, 144, rows1225}, {25, 200, rows1225},
  };
  // With P steps per stop the row index goes up to (P - 1) / 2. For 20 stops of 200 steps P is 10,
  // so all five rows are used; 16 stops of 96 steps have P = 6 and use three.
  for (const Case& c : cases) {
    auto r = picture_reel(c.stops, c.total);
    const int R = r->RHeight(), fh = r->Height - 2 * r->BorderWidth;
    // The window is centred on the drum, so window row y shows drum row top + y. `top` is negative
    // if the drum is shorter than the window.
    const int fw = r->Width - 2 * r->BorderWidth, top = R / 2 - fh / 2;
    // Rounds down: 100 steps on 12 stops give 8. Steps 96 to 99 then count as stop 12, which the
    // modulo below wraps to stop 0.
    const int P = c.total / c.stops;
    bool reported = false;
    // Goes by twos because positions 2n and 2n + 1 show the same frame.
    for (int step = 0; step < c.total && !reported; step += 2) {
      const int d = step % P;
      // Must come before the lookup: a pair with more steps per stop than its table covers fails
      // here instead of reading past the end.
      ASSERT_LT(d / 2, static_cast<int>(c.rows.size()));
      const Row& row = c.rows[static_cast<size_t>(d / 2)];
      // Rows that no symbol covers keep 0, and 0 is symbol 0, not a mark for empty.
      std::vector<int> drum(static_cast<size_t>(R), 0);
      // The current symbol belongs in the third slot, so drawing starts two stops earlier. Adding
      // c.stops first keeps the value from going negative: step 0 of 16 stops starts at 14 and
      // runs 14, 15, 0, 1, 2, 3.
      int s = (c.stops + step / P - 2) % c.stops;
      for (int j = 0; j < 6; ++j, s = (s + 1) % c.stops) {
        // R / 4 is cut to a whole number before the multiplication, and changing that order can
        // shift edges by a row. With R = 400, height 100 gives 100 * 100 / 90 = 111, and centre 50
        // is row 200, so the symbol covers rows 145 to 254.
        const int h = row.heights[j] * (R / 4) / 90;
        if (h == 0) continue;
        const int m = R * row.centres[j] / 100;
        // Neighbours may overlap, and the later slot wins. With R = 400 in the first row of
        // rows1225, the fourth slot starts at row 253 and takes two rows from the third.
        for (int y = std::max(m - h / 2, 0); y < std::min(m + h / 2, R); ++y)
          drum[static_cast<size_t>(y)] = s;
      }
      r->SetPosition(step);
      const QImage f = r->CurrentFrame();
      for (int y = 0; y < fh && !reported; ++y) {
        const int want = top + y >= 0 && top + y < R ? drum[static_cast<size_t>(top + y)] : 0;
        if (symbol_of(f.pixel(fw / 2, y)) != want) {
          ADD_FAILURE() << c.stops << " stops, " << c.total << " steps: position " << step
                        << " row " << y << " shows symbol " << symbol_of(f.pixel(fw / 2, y))
                        << ", the table gives " << want;
          // Ends the row loop and the step loop, so a broken table reports one failure per pair
          // instead of one per pixel row.
          reported = true;
        }
      }
    }
  }
}

TEST(Reel, ReversalSmoothingAndLampBits) {
  auto r = picture_reel();
  r->SetSmooth(false);
  r->SetPosition(13);
  // Without smoothing, position 13 is stored as 12, which is stop 2.
  EXPECT_EQ(r->Position(), 12);
  r->SetSmooth(true);
  r->SetReversed(true);
  r->SetPosition(10);
  // Reversed positions count back from a full turn: 96 - 10 = 86. Position 0 has to stay 0, since
  // 96 is out of range.
  EXPECT_EQ(r->Position(), 86);
  r->SetPosition(0);
  EXPECT_EQ(r->Position(), 0);
  // Lamp bits run against the zone numbers: bit 0 lights zone 2 and leaves zone 0 dark.
  r->SetLamps(1);
  EXPECT_TRUE(r->LampState(2));
  EXPECT_FALSE(r->LampState(0));
  r->SetLamp(7, true);  // beyond the three zones: ignored
  r->SetStops(13);
  r->SetTotalSteps(120);
  // 13 stops and 120 steps are refused, and the earlier values stay.
  EXPECT_EQ(r->GetStops(), 16);
  EXPECT_EQ(r->GetTotalSteps(), 96);
}

TEST(Reel, LampZonesLitAndDark) {
  auto r = picture_reel();
  QImage mask(10, 10, QImage::Format_RGB32);
  mask.fill(qRgb(128, 128, 128));
  r->ReelLamps = true;
  r->SetMask(&mask);
  // The darkness is read from the mask, 128 for this uniform grey.
  EXPECT_EQ(r->Darkness(), 128);
  QImage f = r->CurrentFrame();
  const QRect z1 = r->ZoneRect(1);
  const QPoint c(z1.center());
  const QRgb orig = symbol_colour(0);
  // An unlit zone scales its channels by darkness / 255. Symbol 0 has green 255, which becomes
  // 128.
  EXPECT_EQ(qGreen(f.pixel(c)), qGreen(orig) * 128 / 255) << "dark zone";
  r->SetLamp(1, true);
  f = r->CurrentFrame();
  // Light comes through the mask, so a grey of 128 leaves a lit zone as dim as an unlit one, give
  // or take rounding.
  EXPECT_NEAR(qGreen(f.pixel(c)), qGreen(orig) * 128 / 255, 2) << "lit with a grey mask";
  QImage white(10, 10, QImage::Format_RGB32);
  white.fill(Qt::white);
  mask.setPixel(0, 0, qRgb(128, 0, 0));  // darkness from the corner, light from the rest
  white.setPixel(0, 0, qRgb(128, 128, 128));
  r->SetMask(&white);
  f = r->CurrentFrame();
  EXPECT_NEAR(qGreen(f.pixel(c)), qGreen(orig), 2) << "a lit zone restores the symbol";
  // Zone 0 is still unlit and shows the previous symbol, 15: green 120 becomes 120 * 128 / 255 =
  // 60.
  EXPECT_EQ(qGreen(f.pixel(r->ZoneRect(0).center())), qGreen(symbol_colour(15)) * 128 / 255);
}

TEST(Reel, WinLinesAndGuards) {
  auto r = picture_reel();
  r->WinLine = true;
  r->WinLines = 3;
  // The win line settings are assigned directly, so the frames are rebuilt before one is read.
  r->DrawReels();
  QImage f = r->CurrentFrame();
  for (int k = 0; k < 3; ++k) {
    const QRect z = r->ZoneRect(k);
    // QRect::bottom() is the last row inside the rectangle, so the 1 is added before halving: rows
    // 0 to 39 give 20.
    EXPECT_EQ(f.pixel(10, (z.top() + z.bottom() + 1) / 2) & 0xFFFFFF, 0u) << "win line " << k;
  }
  // A black mask corner: darkness 0 would divide by zero.
  QImage black(4, 4, QImage::Format_RGB32);
  black.fill(Qt::black);
  r->ReelLamps = true;
  r->SetMask(&black);
  r->SetLamp(0, true);
  EXPECT_FALSE(r->CurrentFrame().isNull());
  // Twelve stops of 144 steps need projection rows the tables do not have.
  auto twelve = picture_reel(12, 144);
  // 144 / 12 = 12 steps per stop ask for rows 0 to 5. The picture need not be a particular symbol
  // there, but the centre must show one.
  for (int p = 0; p < 144; ++p) {
    twelve->SetPosition(p);
    EXPECT_GE(centre_symbol(*twelve), 0) << "position " << p;
  }
}

TEST(Reel, SizeBeyondTheMemoryBudgetIsAnInvalidLayout) {
  stream::Component root;
  root.class_name = "TCanvasPanel";
  stream::Component reel;
  reel.class_name = "TReel";
  reel.name = "R";
  // At four bytes a pixel one 8000 x 8000 frame takes 256 MB, and 400 steps need 200 frames, about
  // 51 GB.
  reel.props = {{"Width", stream::Value::integer(8000)},
                {"Height", stream::Value::integer(8000)},
                {"TotalSteps", stream::Value::integer(400)}};
  root.children.push_back(reel);
  TCanvasPanel p;
  try {
    p.LoadLayout(root);
    FAIL() << "no error";
  } catch (const stream::StreamError& e) {
    EXPECT_STREQ(e.what(), "Invalid Layout");
  }
  // Outside a layout the reel refuses to render and stays drawable.
  TReel big;
  big.SetBounds(0, 0, 8000, 8000);
  big.SetTotalSteps(400);
  big.DrawReels();
  // No exception on this path: the reel ends up with no frames, and CurrentFrame() returns a null
  // picture.
  EXPECT_EQ(big.FrameCount(), 0u);
  EXPECT_TRUE(big.CurrentFrame().isNull());
}

TEST(Reel, StoredLampNumberZeroReadsBackAsTheConstructedValue) {
  TCanvasPanel p;
  p.SetBounds(0, 0, 200, 200);
  auto* r = static_cast<TReel*>(p.Add(std::make_unique<TReel>()));
  r->SetLampNumber(0, 0);
  TCanvasPanel q;
  q.LoadLayout(p.SaveLayout());
  // A lamp number of 0 does not survive saving and loading: the loaded reel reports -2.
  EXPECT_EQ(static_cast<TReel*>(q.Components()[0].get())->GetLampNumber(0), -2);
}

TEST(FancyReel, PositionToSymbolAndItsGuards) {
  TFancyReel r;
  r.SetBounds(0, 0, 80, 140);
  r.WinLines = 0;  // the centre win line would cover the probe
  QImage b = band(25, 56);
  r.SetBand(&b);
  r.Loaded();
  // The band is the drum's circumference: 25 * 56 = 1400 rows, and 1400 / pi = 445.6 is cut to
  // 445.
  EXPECT_EQ(r.FullDrumHeight(), 445);
  auto centre = [&] { return symbol_of(r.Output().Pixel(39, 69)); };
  struct Case {
    int position, symbol;
  };
  // The expected symbols put 8 steps on a stop, so 25 stops make a turn of 200.
  for (Case c : {Case{0, 0}, Case{8, 1}, Case{16, 2}, Case{192, 24}}) {
    r.SetPosition(c.position);
    EXPECT_EQ(centre(), c.symbol) << "position " << c.position;
  }
  r.SetReversed(true);
  r.SetPosition(8);
  // Reversed, position 8 becomes 200 - 8 = 192, which is stop 24.
  EXPECT_EQ(centre(), 24);
  r.SetLamps(2);
  EXPECT_EQ(r.LampBits(), 8) << "zone 3 lights, zone 1 does not";
  r.SetLamps(2);
  EXPECT_EQ(r.LampBits(), 8) << "the stored value is compared before it is remapped";
  // Heights above the full drum are cut to it, and 0 below selects the full height too.
  r.SetReelHeight(1000);
  EXPECT_EQ(r.RHeight(), 445);
  r.SetReelHeight(0);
  EXPECT_EQ(r.RHeight(), 445);
  r.SetExpand(true);
  EXPECT_EQ(r.RHeight(), 445) << "no Toggle, no expansion";
  // A height below the full 445 is needed here, or expanding and folding back would show no
  // difference.
  r.SetReelHeight(200);
  r.Toggle = true;
  r.SetExpand(true);
  EXPECT_EQ(r.RHeight(), 445);
  r.SetExpand(false);
  EXPECT_EQ(r.RHeight(), 200);
  // Zero stops and steps would divide by zero; a band under four rows has no drum.
  r.SetStops(0);
  r.SetTotalSteps(0);
  r.SetPosition(3);
  // Three rows give 3 / pi = 0.95, which is cut to a drum height of 0.
  QImage tiny = band(1, 3);
  r.SetBand(&tiny);
  r.SetPosition(4);
  EXPECT_EQ(r.FullDrumHeight(), 0);
  r.SetExpand(true);
  r.Toggle = false;
}

TEST(FancyReel, ShortBandUnderATallDrumAndAlwaysLitZones) {
  TFancyReel r;
  r.SetBounds(0, 0, 80, 140);
  r.WinLines = 0;
  r.SetReelHeight(5000);   // before the band arrives: no drum to cut it to
  QImage b = band(25, 8);  // 200 rows: n = 63
  r.SetBand(&b);
  r.Loaded();
  // Nothing is checked in this loop; the moves just have to get through a drum taller than the
  // band can fill.
  for (int p = 0; p < 200; p += 7) r.SetPosition(p);
  QImage m(4, 4, QImage::Format_RGB32);
  m.fill(Qt::white);
  m.setPixel(0, 0, qRgb(0, 0, 0));
  r.SetLampMask(&m);
  r.Lamps = true;
  r.SetLampNumber(2, -1);
  // Lamps is assigned directly, so the reel is moved away and back to have position 0 drawn with
  // the new settings.
  r.SetPosition(1);
  r.SetPosition(0);
  EXPECT_NE(r.Output().Pixel(39, 69) & 0xFFFFFF, 0u) << "zone 2 lit although its bit is clear";
  r.SetLamp(9, true);
}

TEST(BandReel, StripWindowAndPosition) {
  TBandReel r;
  QImage b = band(16, 50);
  r.SetStops(16);
  r.SetTotalSteps(320);
  r.SetBand(&b);
  r.SetVertical(true);
  EXPECT_EQ(r.Width, 80);
  EXPECT_EQ(r.Height, 200);
  r.Loaded();
  EXPECT_EQ(r.Strip().Width(), 80);
  // The band has 16 * 50 = 800 rows. The 250 extra ones let the 200-row window start in the last
  // stop without running off the end.
  EXPECT_EQ(r.Strip().Height(), 1050);
  r.SetPosition(20);
  // A stop is 320 / 16 = 20 steps. The probe is row 0, because this reel puts the current symbol
  // at the top of the window and not in its centre.
  EXPECT_EQ(symbol_of(r.Output().Pixel(39, 0)), 1) << "symbol 1 at the top";
  r.SetPosition(319);
  EXPECT_EQ(r.StripPosition(), 319);
  r.SetPosition(0);
  r.SetOffset(5);
  r.SetPosition(5);
  // The offset is subtracted here, 5 - 5 = 0, whereas TReel adds it.
  EXPECT_EQ(r.StripPosition(), 0);
  r.SetOffset(0);
  r.SetReversed(true);
  r.SetPosition(10);
  EXPECT_EQ(r.StripPosition(), 310);
  r.SetOffset(-100000);
  EXPECT_GE(r.StripPosition(), 0);
  EXPECT_LT(r.StripPosition(), 320);
  // Guards: zero stops and steps, a band shorter than its stops.
  r.SetStops(0);
  r.SetTotalSteps(0);
  r.SetPosition(7);
  // Five rows over 16 stops leave no whole row per stop, so the strip has to stay empty.
  QImage shorter = band(1, 5);
  r.SetStops(16);
  r.SetBand(&shorter);
  r.SetPosition(8);
  EXPECT_TRUE(r.Strip().Empty());
}

TEST(BandReel, VerticalReelKeepsItsSizeThroughTheStream) {
  TCanvasPanel p;
  p.SetBounds(0, 0, 300, 300);
  auto* r = static_cast<TBandReel*>(p.Add(std::make_unique<TBandReel>()));
  r->SetVertical(true);
  ASSERT_EQ(r->Width, 80);
  TCanvasPanel q;
  // Goes through the written resource and back, so the size and the vertical setting both have to
  // survive loading; setting Vertical on the way must not alter the stored size.
  q.LoadLayout(stream::read_resource(stream::write_resource("Layout", p.SaveLayout())));
  auto* back = static_cast<TBandReel*>(q.Components()[0].get());
  EXPECT_TRUE(back->Vertical());
  EXPECT_EQ(back->Width, 80);
  EXPECT_EQ(back->Height, 200);
}

TEST(DiscReel, AnglesRotationAndSectors) {
  TDiscReel d;
  QImage src(101, 101, QImage::Format_RGB32);
  src.fill(qRgb(200, 200, 200));
  src.setPixel(0, 0, qRgb(1, 2, 3));  // the key colour
  // The mark lies 20 to 29 pixels right of the centre (50, 50), so a quarter turn anticlockwise
  // brings it to about row 25 of column 50.
  for (int x = 70; x < 80; ++x)
    for (int y = 48; y < 53; ++y) src.setPixel(x, y, qRgb(255, 0, 0));  // right of the centre
  d.OuterH = 48;
  d.OuterL = 10;
  d.Lampsize = 30;
  QImage mask(8, 8, QImage::Format_RGB32);
  mask.fill(Qt::white);
  d.SetLampMask(&mask);
  d.SetSrc(&src);
  d.Loaded();
  struct Case {
    int position;
    double angle;
  };
  // A step is 360 / 96 = 3.75 degrees, cut to whole degrees: position 2 gives 7.5 and so 7,
  // position 24 gives exactly 90.
  for (Case c : {Case{1, 3}, Case{2, 7}, Case{24, 90}}) {
    d.SetPosition(c.position);
    EXPECT_DOUBLE_EQ(d.Angle(), c.angle) << "position " << c.position;
  }
  Bitmap32 out = d.Compose();
  EXPECT_GT(argb::r(out.Pixel(50, 25)), 50u) << "90 degrees turns the red mark to the top";
  EXPECT_EQ(argb::g(out.Pixel(50, 25)), 0u);
  d.SetPosition(1);
  d.SetOffset(10);
  // The offset is in degrees, not steps: 3 + 10.
  EXPECT_DOUBLE_EQ(d.Angle(), 13);
  d.SetOffset(0);
  d.SetPosition(0);
  EXPECT_EQ(d.SectorCount(), 12u) << "no inner ring";
  // Sector 0 is at the top; lit it shows the disc at full brightness, the rest is darkened.
  out = d.Compose();
  const uint32_t dark = out.Pixel(50, 20);
  d.SetState(1);
  out = d.Compose();
  EXPECT_NEAR(argb::g(out.Pixel(50, 20)), 200, 1) << "a lit sector keeps its brightness";
  EXPECT_LT(argb::g(dark), 100u);
  // Composing again with nothing changed must give the same pixel.
  EXPECT_EQ(out.Pixel(50, 80), d.Compose().Pixel(50, 80));
  EXPECT_LT(argb::g(out.Pixel(50, 80)), 100u) << "the bottom sector stays dark";
  d.SetState(1 << 12);  // an inner-ring bit with no inner ring lights nothing
  EXPECT_LT(argb::g(d.Compose().Pixel(50, 20)), 100u);
  // Guards: stops beyond the 24 lamp numbers, zero steps.
  d.SetStops(40);
  d.SetSteps(0);
  d.SetPosition(5);
  d.InnerH = 30;
  d.SetLampMask(&mask);
  // 40 stops and an inner ring would ask for 80 sectors; the count stops at 24.
  EXPECT_EQ(d.SectorCount(), 24u);
  d.SetState(-1);
}

// Stops is the number of sectors per ring up to the 24 lamp bits: lamp bit k lights the
// sector k x 360 / Stops degrees clockwise from the top, bits past the outer ring the inner
// ring's, and nothing beyond bit 23.
TEST(DiscReel, SectorsPerRingFollowStops) {
  QImage src(101, 101, QImage::Format_RGB32);
  src.fill(qRgb(200, 200, 200));
  src.setPixel(0, 0, qRgb(1, 2, 3));
  QImage mask(8, 8, QImage::Format_RGB32);
  mask.fill(Qt::white);
  constexpr int kOuter = 38, kInner = 16;  // mid radii of the two rings
  // Angles run clockwise from the top and y grows downwards, hence plus sine and minus cosine: 90
  // degrees at radius 38 is pixel (88, 50). The threshold of 150 lies between the source's 200 and
  // a darkened sector, which stays under 100.
  auto lit_at = [](TDiscReel& d, double degrees, int radius) {
    const double a = degrees * M_PI / 180;
    const int x = static_cast<int>(std::lround(50 + std::sin(a) * radius));
    const int y = static_cast<int>(std::lround(50 - std::cos(a) * radius));
    return argb::g(d.Compose().Pixel(x, y)) > 150;
  };
  struct Case {
    int stops;
    bool inner_ring;
    int bit;
    int ring_radius;  // where the lit sector is, 0 for none
    int sector;
  };
  // An inner sector is the bit less the stops: with 16 stops, bit 23 is inner sector 7. With 24
  // stops the outer ring uses up all the bits, so bit 12 stays in the outer ring even with an
  // inner one present.
  const Case cases[] = {
      {12, false, 11, kOuter, 11}, {16, false, 1, kOuter, 1}, {16, false, 12, kOuter, 12},
      {16, false, 15, kOuter, 15}, {16, true, 16, kInner, 0}, {16, true, 23, kInner, 7},
      {20, false, 19, kOuter, 19}, {20, true, 20, kInner, 0}, {24, false, 23, kOuter, 23},
      {24, true, 12, kOuter, 12},  {2, false, 1, kOuter, 1},
  };
  auto disc = [&](int stops, bool inner_ring) {
    auto d = std::make_unique<TDiscReel>();
    d->OuterH = 48;
    d->OuterL = 28;
    d->InnerH = inner_ring ? 26 : 0;
    d->InnerL = 6;
    d->Lampsize = 40;
    d->SetStops(stops);
    d->SetLampMask(&mask);
    d->SetSrc(&src);
    d->Loaded();
    return d;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stops << " stops, bit " << c.bit);
    auto owned = disc(c.stops, c.inner_ring);
    TDiscReel& d = *owned;
    // With 16 stops and two rings, 32 is cut to 24, which leaves the inner ring eight sectors.
    const int images = std::min(c.inner_ring ? 2 * c.stops : c.stops, 24);
    EXPECT_EQ(d.SectorCount(), static_cast<size_t>(images));
    const double step = 360.0 / c.stops;
    // Checked before the bit is set, so that the light seen afterwards must come from SetState.
    EXPECT_FALSE(lit_at(d, c.sector * step, c.ring_radius)) << "unlit before";
    d.SetState(1 << c.bit);
    EXPECT_TRUE(lit_at(d, c.sector * step, c.ring_radius));
    EXPECT_FALSE(lit_at(d, (c.sector + 1) * step, c.ring_radius)) << "the next sector";
  }

  // Bits 24 and up light nothing, even where an inner sector could be.
  auto d = disc(16, true);
  d->SetState(1 << 24);
  // Bit 24 would be inner sector 24 - 16 = 8, which is at 180 degrees.
  EXPECT_FALSE(lit_at(*d, 8 * 22.5, kInner));
}

// The cases differ between rounding down and cutting towards zero. In the third, alpha 255 and
// master 176 give a weight of 255 * 176 / 256 = 175, and the change of -0.68 must count as -1,
// taking 1 to 0; cut towards zero, the channel would stay at 1 and a black shade would not reach
// black.
TEST(DiscReel, MultiplyBlendRoundsTowardMinusInfinity) {
  struct Case {
    uint32_t f, b, master, want;
  };
  const std::vector<Case> cases = {
      {0x00000000, 0xFF808080, 255, 0xFF808080},  // no weight: left alone
      {0xFF000000, 0xFF808080, 256, 0xFF000000},  // full black shade: (0 - 128) * 255 / 256 -> -128
      {0xFF000000, 0xFF010101, 176, 0xFF000000},  // (0 - 1) * 175 / 256 = -0.68 -> -1
      {0xFFFFFFFF, 0xFF808080, 176, 0xFF7F7F7F},  // ((128*255>>8) - 128) * 175 / 256 = -0.68 -> -1
      {0xFF808080, 0xFFFF0000, 176, 0xFFA70000},  // 255 + floor((127 - 255) * 175 / 256) = 167
  };
  for (const auto& c : cases)
    EXPECT_EQ(multiply_blend(c.f, c.b, c.master), c.want) << std::hex << c.f << " over " << c.b;
}
