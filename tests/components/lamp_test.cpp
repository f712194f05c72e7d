/*
 * Checks a lamp's drawing, geometry and setting rules by placing it on a test panel and comparing
 * pixels, rectangles or stored values. Settings take colours with red in the low byte, while the
 * pixels read back have red in the high byte, so 0x0000FF goes in and 0xFF0000 comes out. Bare
 * panel shows as 0xFF00FF, which is how a test tells that nothing was painted at a spot. The later
 * tests compare whole images with a reference drawn by QPainter, first for single lamps and then
 * for lamps whose drawings are kept and copied between state changes.
 */
#include <QPainter>
#include <functional>

#include "component_fixture.h"
#include "components/tmanyshape.h"

namespace {

// Counts calls to Paint and passes them on, so the lamp still draws its real pixels while a test
// watches for needless repaints.
struct CountingLamp : TLamp2 {
  int paints = 0;
  void Paint(Canvas& c) override {
    ++paints;
    TLamp2::Paint(c);
  }
};

// Takes right and bottom as exclusive edges, whereas QRect's corner constructor wants the last
// pixel inside, hence the - 1. ltrb(0, 0, 25, 15) is 25 wide and 15 high, with right() 24 and
// bottom() 14.
QRect ltrb(int l, int t, int r, int b) {
  return QRect(QPoint(l, t), QPoint(r - 1, b - 1));
}

}  // namespace

TEST_F(PanelTest, LampShowsTheColourOfItsStateAndDrawsOnlyOnChange) {
  auto* l = add<CountingLamp>(10, 10, 20, 20);
  l->SetColour1(0x0000FF);
  l->SetColour2(0x00FF00);
  panel_.Render();
  struct Case {
    int state;
    QRgb centre;
  };
  // State 3 has no colour of its own and shows the same white as state 0. The order makes each
  // step a real change of state, so the lamp has to redraw before the pixel is read.
  for (Case c : {Case{1, 0xFF0000}, Case{2, 0x00FF00}, Case{3, 0xFFFFFF}, Case{0, 0xFFFFFF}}) {
    l->SetState(c.state);
    EXPECT_EQ(px(20, 20), c.centre) << "state " << c.state;
    // Column 10 is the lamp's leftmost column, so this pixel belongs to the outline and must stay
    // black whatever the state.
    EXPECT_EQ(px(10, 20), 0u) << "outline, state " << c.state;
  }
  // The loop ended in state 0, so setting 0 again changes nothing and must not add a paint.
  int before = l->paints;
  l->SetState(0);
  EXPECT_EQ(l->paints, before);
}

TEST_F(PanelTest, ShadowAndShapeRectangles) {
  auto* l = add<TLamp2>(0, 0, 30, 20);
  // The shadow takes its room from the lamp's own bounds: with depth 5 a 30 x 20 lamp leaves 25 x
  // 15 for the shape, and the shadow has the same size, shifted by 5 towards the named corner.
  l->SetShadowDepth(5);
  struct Case {
    int orient, shape;
    QRect shape_r, shadow_r;
  };
  // A diamond's shadow is shifted sideways only. Both rectangles keep the full height of 20 and
  // lose 5 in width, so soLowerRight gives columns 0 to 24 for the shape and 5 to 29 for the
  // shadow.
  const std::vector<Case> cases = {
      {soNone, gstRectangle, ltrb(0, 0, 30, 20), QRect()},
      {soLowerRight, gstRectangle, ltrb(0, 0, 25, 15), ltrb(5, 5, 30, 20)},
      {soUpperRight, gstRectangle, ltrb(0, 5, 25, 20), ltrb(5, 0, 30, 15)},
      {soUpperLeft, gstRectangle, ltrb(5, 5, 30, 20), ltrb(0, 0, 25, 15)},
      {soLowerLeft, gstRectangle, ltrb(5, 0, 30, 15), ltrb(0, 5, 25, 20)},
      {soLowerRight, gstDiamond, ltrb(0, 0, 25, 20), ltrb(5, 0, 30, 20)},
      {soLowerLeft, gstDiamond, ltrb(5, 0, 30, 20), ltrb(0, 0, 25, 20)},
  };
  for (const auto& c : cases) {
    l->SetShape(c.shape);
    l->SetShadowOrient(c.orient);
    QRect s, sh;
    bool has;
    l->GetShadowRects(s, sh, has);
    EXPECT_EQ(s, c.shape_r) << "orient " << c.orient << " shape " << c.shape;
    // Without a shadow the second rectangle has no agreed value, so the empty QRect() in the
    // soNone case is a filler and is not compared.
    if (has) {
      EXPECT_EQ(sh, c.shadow_r) << "orient " << c.orient << " shape " << c.shape;
    }
    EXPECT_EQ(has, c.orient != soNone);
  }
  // Outline width 3: h = 1, right = W - 2.
  l->SetShape(gstRectangle);
  l->SetShadowOrient(soNone);
  l->SetOutlineWidth(3);
  QRect s, sh;
  bool has;
  l->GetShadowRects(s, sh, has);
  EXPECT_EQ(s, ltrb(1, 1, 28, 18));
}

TEST_F(PanelTest, SolidAndTintedShadowsOnThePanel) {
  auto* l = add<TLamp2>(8, 8, 24, 24);
  // The depth is left at its initial 5. The lamp covers 8 to 31, the shape ends at 26 and the
  // shadow runs from 13 to 31, so pixel (30, 30) lies in the shadow and clear of the shape.
  l->SetShadowOrient(soLowerRight);
  l->SetShadowColor(0x000000);
  EXPECT_EQ(px(30, 30), 0u) << "solid shadow corner";
  l->SetShadowFill(sf50Percent);
  l->Invalidate();
  // Checkerboard aligned to the panel: row 30 % 8 = 6 is AA, column 30 % 8 = 6 is a set bit.
  EXPECT_EQ(px(30, 30), 0u);
  // Column 31 % 8 = 7 selects the lowest bit of AA, which is clear. The pixel is still inside the
  // shadow, whose last column is 31, so the panel colour here comes from the pattern and not from
  // missing the shadow.
  EXPECT_EQ(px(31, 30), 0xFF00FFu) << "clear bit keeps the panel";
  l->SetShadowFill(sf25Percent);
  l->Invalidate();
  EXPECT_EQ(px(30, 30), 0u);
  EXPECT_EQ(px(30, 31), 0xFF00FFu) << "odd rows of the 25% pattern are clear";
}

TEST_F(PanelTest, GradientBandsAndTintedSurface) {
  auto* g = add<TLamp2>(0, 0, 25, 25);
  // With an outline, the edge columns and rows sampled below would show the pen instead of the
  // gradient.
  g->SetOutlineStyle(gdi::psClear);
  g->SetSurfaceType(stGradientFill);
  g->SetFillDirection(gdLeft);
  g->SetBackColor(0xFFFFFF);
  g->SetGradientToColor(0x000000);
  // Column 0 shows band 5: 255 - MulDiv(5, 255, 255) = 250.
  EXPECT_EQ(px(0, 10), 0xFAFAFAu);
  // Band 250 leaves 255 - 250 = 5 in each channel. The far edge therefore comes close to
  // GradientToColor without reaching it, just as column 0 stops 5 short of white.
  EXPECT_EQ(px(24, 10), 0x050505u) << "column 24 shows band 250";
  g->SetFillDirection(gdDown);
  g->Invalidate();
  EXPECT_EQ(px(10, 0), 0x050505u) << "gdDown starts at GradientToColor";

  auto* t = add<TLamp2>(40, 40, 16, 16);
  t->SetOutlineStyle(gdi::psClear);
  t->SetSurfaceType(stBrush50PercentOpaque);
  t->SetBackColor(0x000000);
  // Row 41: pattern 55; column 41 (bit 0x40) set, column 42 clear.
  EXPECT_EQ(px(41, 41), 0u);
  // Column 42 % 8 = 2 selects bit 0x20, which is clear in 55, so the panel shows through.
  EXPECT_EQ(px(42, 41), 0xFF00FFu);
}

TEST_F(PanelTest, PictureSurfaceWithTransparentColour) {
  // The 4 x 4 picture is stretched over the 40 x 40 lamp, so one source pixel covers a 10 x 10
  // block. Pixel (3, 0) lands on columns 30 to 39 and rows 0 to 9, where (35, 2) is read, and
  // pixel (0, 3) lands where (2, 38) is read.
  QImage pic(4, 4, QImage::Format_RGB32);
  pic.fill(QColor(0, 0, 255));
  pic.setPixel(0, 3, qRgb(0, 255, 0));  // the key colour
  pic.setPixel(3, 0, qRgb(0, 255, 0));
  auto* l = add<TLamp2>(0, 0, 40, 40);
  l->SetOutlineStyle(gdi::psClear);
  l->SetSurfaceType(stBrushImage);
  l->SetOffImage(&pic);
  EXPECT_EQ(px(20, 20), 0x0000FFu);
  EXPECT_EQ(px(35, 2), 0x00FF00u) << "opaque picture shows its key colour";
  l->SetTrans(true);
  EXPECT_EQ(px(35, 2), 0xFF00FFu) << "transparent pixel shows the panel";
  EXPECT_EQ(px(2, 38), 0xFF00FFu);
  EXPECT_EQ(px(20, 20), 0x0000FFu);
  // An empty state picture draws no surface.
  l->SetState(1);
  l->Invalidate();
  EXPECT_EQ(px(20, 20), 0xFF00FFu);
}

TEST_F(PanelTest, SettersAcceptOnlyTheirRanges) {
  auto* l = add<TLamp2>(0, 0, 30, 30);
  struct Case {
    const char* what;
    std::function<void()> set;
    std::function<int()> get;
    int expect;
  };
  // The cases share one lamp and run in this order. A refused value leaves the previous one
  // standing, so the refusals come first and expect the initial value: Vectors stays 10 after 2
  // and 101, then takes 3 and 100. The accepted values sit right on the limits. For the shadow
  // depth the limit here is half the side, so a lamp of 30 takes 15 and refuses 16.
  const std::vector<Case> cases = {
      {"Vectors 2", [&] { l->SetVectors(2); }, [&] { return l->Vectors(); }, 10},
      {"Vectors 101", [&] { l->SetVectors(101); }, [&] { return l->Vectors(); }, 10},
      {"Vectors 3", [&] { l->SetVectors(3); }, [&] { return l->Vectors(); }, 3},
      {"Vectors 100", [&] { l->SetVectors(100); }, [&] { return l->Vectors(); }, 100},
      {"StartingAngle -1", [&] { l->SetStartingAngle(-1); }, [&] { return l->StartingAngle(); },
       90},
      {"StartingAngle 360", [&] { l->SetStartingAngle(360); }, [&] { return l->StartingAngle(); },
       90},
      {"StartingAngle 359", [&] { l->SetStartingAngle(359); }, [&] { return l->StartingAngle(); },
       359},
      {"InVectorPercent 101", [&] { l->SetInVectorPercent(101); },
       [&] { return l->InVectorPercent(); }, 50},
      {"InVectorPercent 0", [&] { l->SetInVectorPercent(0); }, [&] { return l->InVectorPercent(); },
       0},
      {"ShadowOrient 5", [&] { l->SetShadowOrient(5); }, [&] { return l->ShadowOrient(); }, soNone},
      {"ShadowDepth 16 on 30", [&] { l->SetShadowDepth(16); }, [&] { return l->ShadowDepth(); }, 5},
      {"ShadowDepth 15 on 30", [&] { l->SetShadowDepth(15); }, [&] { return l->ShadowDepth(); },
       15},
  };
  for (const auto& c : cases) {
    c.set();
    EXPECT_EQ(c.get(), c.expect) << c.what;
  }
}

TEST_F(PanelTest, ShapeRules) {
  auto* l = add<TLamp2>(0, 0, 40, 20);
  // These three values are accepted by their setters but differ from what a star starts with, so
  // the checks below show that choosing the star replaces them.
  l->SetInVectorPercent(0);
  l->SetVectors(4);
  l->SetStartingAngle(0);
  l->SetShape(gstStar);
  EXPECT_EQ(l->InVectorPercent(), 50);
  EXPECT_EQ(l->Vectors(), 10);
  EXPECT_EQ(l->StartingAngle(), 90);

  l->SetShape(gstCircle);
  EXPECT_EQ(l->Width, 20) << "a wide circle is narrowed to its height";
  // Only the width gives way. A lamp that is already narrower than it is high keeps both sides
  // when it becomes a circle.
  auto* tall = add<TLamp2>(50, 0, 20, 40);
  tall->SetShape(gstCircle);
  EXPECT_EQ(tall->Width, 20);
  EXPECT_EQ(tall->Height, 40);

  // Client alignment and the circle shape exclude each other, and the later setting wins: choosing
  // the circle drops the alignment to alNone, while aligning a circle turns it into an ellipse.
  auto* a = add<TLamp2>(0, 50, 30, 30);
  a->SetAlign(alClient);
  a->SetShape(gstCircle);
  EXPECT_EQ(a->Align(), alNone);
  a->SetAlign(alClient);
  EXPECT_EQ(a->Shape(), gstEllipse);
}

TEST_F(PanelTest, StarVerticesStartAboveTheCentre) {
  auto* l = add<TLamp2>(0, 0, 50, 50);
  l->SetShape(gstStar);
  auto pts = l->SetPointsInPolyGonArray(0, 0, 50, 50);
  ASSERT_EQ(pts.size(), 10u);
  EXPECT_EQ(pts[0], QPoint(25, 4));  // radius 21 straight up
  // Points alternate between the outer radius 21 and the inner radius, 50 percent of it or 10.5.
  // Ten points make steps of 36 degrees, so the second one lies at -90 + 36 = -54 degrees. The
  // offsets 6.17 and -8.49 round to 6 and -8, which gives (31, 17).
  EXPECT_EQ(pts[1],
            QPoint(25 + static_cast<int>(std::nearbyint(std::cos(-54 * M_PI / 180) * 10.5)),
                   25 + static_cast<int>(std::nearbyint(std::sin(-54 * M_PI / 180) * 10.5))));
}

TEST_F(PanelTest, TinyLampsDrawNothingOutsideThemselves) {
  // The outline of 5 set below is wider than any of these sizes, so the drawing has to be held
  // inside the lamp by its bounds and not by the figure's geometry.
  for (int size : {0, 1, 2, 3}) {
    for (int shape : {gstRectangle, gstRoundRect, gstEllipse, gstDiamond, gstStar, gstTriangleUp}) {
      auto* l = add<TLamp2>(100, 100, size, size);
      l->SetShape(shape);
      l->SetOutlineWidth(5);
      l->SetShadowOrient(soLowerRight);
      l->SetShadowFill(sf50Percent);
      l->SetSurfaceType(stGradientFill);
      l->Invalidate();
      EXPECT_EQ(px(99, 99), 0xFF00FFu);
      // This is the first pixel diagonally past the lower right corner. For size 0 it is the
      // lamp's own origin, which must stay unpainted as well.
      EXPECT_EQ(px(100 + size, 100 + size), 0xFF00FFu) << "size " << size << " shape " << shape;
      // The next lamp takes the same place, so this one has to go first or its pixels could be
      // mistaken for the new one's.
      panel_.Remove(l);
    }
  }
}

TEST_F(PanelTest, CaptionBoxMovesTowardsTheBroadSideOfATriangle) {
  auto* l = add<TLamp2>(0, 0, 40, 40);
  // A text 10 high is centred in 40 at (40 - 10) / 2 = 15. The upward triangle moves it 5 down and
  // the downward one 5 up, towards the wide edge in both cases.
  EXPECT_EQ(l->text_box(10).top(), 15);
  l->SetShape(gstTriangleUp);
  EXPECT_EQ(l->text_box(10).top(), 20);
  l->SetShape(gstTriangleDown);
  EXPECT_EQ(l->text_box(10).top(), 10);
  l->SetShape(gstTriangleLeft);
  // right() is the last column inside, so 49 puts the box 10 past the lamp's last column 39. Text
  // centred in it moves right, to the broad side of a triangle that points left.
  EXPECT_EQ(l->text_box(10).right(), 49);
}

TEST_F(PanelTest, PlainRectangleLampMatchesTheStrokedFigure) {
  // The small sizes are the edge cases: at 2 x 2 the one-pixel outline leaves no interior, and at
  // 3 x 9 a single column of fill remains.
  for (QSize size : {QSize(25, 17), QSize(2, 2), QSize(3, 9)}) {
    auto* l = add<TLamp2>(10, 10, size.width(), size.height());
    l->SetColour1(0x0000FF);
    l->SetOutlineColor(0x00FF00);
    l->SetState(1);
    QImage shown = panel_.Render().copy(QRect(QPoint(10, 10), size));
    QImage want(size, QImage::Format_RGB32);
    // The reference starts in the panel's background colour, so a pixel that neither drawing
    // touches compares equal.
    want.fill(QColor(255, 0, 255));
    {
      // The inner block ends the painter before the image is compared.
      QPainter p(&want);
      gdi::Figure f;
      f.r = size.width();
      f.b = size.height();
      gdi::draw(p, f, gdi::pen(0x00FF00, 1, gdi::psSolid), QBrush(gdi::qcolor(0x0000FF)));
    }
    EXPECT_EQ(shown, want) << size.width() << " x " << size.height();
    panel_.Remove(l);
  }
}

namespace {

// The figure drawn straight onto the panel's background at the lamp's place, with no copy of
// an earlier drawing in between.
QImage drawn_directly(const TLamp2& l, QSize panel, QPoint at) {
  QImage want(panel, QImage::Format_RGB32);
  want.fill(QColor(255, 0, 255));
  QPainter p(&want);
  p.translate(at);
  // Keeps a thick pen inside the lamp's bounds, as the lamp's own drawing is.
  p.setClipRect(QRect(0, 0, l.Width, l.Height));
  QRect shape, shadow;
  bool has_shadow = false;
  l.GetShadowRects(shape, shadow, has_shadow);
  // QRect reports the last pixel inside while figure_at takes exclusive edges, hence the + 1 on
  // the right and bottom.
  const gdi::Figure f =
      l.figure_at(shape.left(), shape.top(), shape.right() + 1, shape.bottom() + 1);
  const QPen pen = gdi::pen(l.OutlineColor(), l.OutlineWidth(), l.OutlineStyle());
  const QBrush brush(gdi::qcolor(l.GetState() == 1   ? l.Colour1()
                                 : l.GetState() == 2 ? l.Colour2()
                                                     : l.BackColor()));
  if (f.kind == gdi::Figure::Ellipse) {
    p.save();
    // An ellipse is filled by drawing a rectangle of the lamp's full size through a clip in the
    // ellipse's form. IntersectClip keeps the outer clip to the lamp in force as well.
    p.setClipPath(gdi::area(f), Qt::IntersectClip);
    gdi::Figure whole;
    whole.r = l.Width;
    whole.b = l.Height;
    gdi::draw(p, whole, pen, brush);
    // Drops the elliptical clip before the outline is drawn, since otherwise the outer part of the
    // stroke would be cut off.
    p.restore();
  } else {
    gdi::draw(p, f, pen, brush);
  }
  gdi::draw(p, f, pen, Qt::NoBrush);
  return want;
}

}  // namespace

// A lamp keeps each state's figure as drawn and copies it while its settings stay: the copy
// matches drawing it afresh, pixel for pixel, and a changed setting is drawn anew, not copied.
TEST_F(PanelTest, FlashingLampLooksAsDrawnAfreshWhateverChanged) {
  const QPoint at(13, 7);
  auto* l = add<TLamp2>(at.x(), at.y(), 37, 29);
  l->SetBackColor(0x202020);
  l->SetColour1(0x0000FF);
  l->SetColour2(0x00FF00);
  l->SetOutlineColor(0xFFFF00);
  struct Case {
    const char* name;
    std::function<void()> change;
  };
  // The changes add up on one lamp, so the order matters and a case inherits what the earlier ones
  // set. The first circle narrows the lamp from 37 to 29, and the ellipse after it stays 29 wide
  // until SetBounds makes it 36 x 21.
  const Case cases[] = {
      {"rectangle, thick outline", [&] { l->SetOutlineWidth(3); }},
      {"circle", [&] { l->SetShape(gstCircle); }},
      {"circle, thin outline", [&] { l->SetOutlineWidth(1); }},
      {"ellipse, two-pixel dashes",
       [&] {
         l->SetShape(gstEllipse);
         l->SetOutlineWidth(2);
         l->SetOutlineStyle(gdi::psDash);
       }},
      {"ellipse, odd size", [&] { l->SetBounds(at.x(), at.y(), 36, 21); }},
      {"ellipse, outline cleared", [&] { l->SetOutlineStyle(gdi::psClear); }},
      {"rounded rectangle",
       [&] {
         l->SetShape(gstRoundRect);
         l->SetOutlineStyle(gdi::psSolid);
       }},
      {"rounded rectangle, rounder", [&] { l->SetRoundPerc(60); }},
      {"diamond, no outline",
       [&] {
         l->SetShape(gstDiamond);
         l->SetOutlineStyle(gdi::psClear);
       }},
      {"triangle",
       [&] {
         l->SetShape(gstTriangleUp);
         l->SetOutlineStyle(gdi::psSolid);
       }},
      {"triangle pointing down", [&] { l->SetShape(gstTriangleDown); }},
      {"triangle, new colours",
       [&] {
         l->SetColour1(0xFF8000);
         l->SetBackColor(0x404040);
       }},
      {"triangle, new outline colour", [&] { l->SetOutlineColor(0x00FFFF); }},
      {"circle again", [&] { l->SetShape(gstCircle); }},
      {"circle, new colours",
       [&] {
         l->SetColour2(0x8000FF);
         l->SetBackColor(0x606060);
       }},
      {"circle, new outline colour", [&] { l->SetOutlineColor(0xFF00FF); }},
      {"circle, transparent surface", [&] { l->SetSurfaceType(stBrushTransparent); }},
  };
  for (const Case& c : cases) {
    c.change();
    // The first visits to 1, 0 and 2 follow a changed setting and must not show an old figure. The
    // second visits to 1 and 0 are the ones that can be served from a kept copy.
    for (int state : {1, 0, 2, 1, 0}) {
      l->SetState(state);
      // Read anew for each state, because choosing a circle may have changed the width.
      const QRect box(at, QSize(l->Width, l->Height));
      // QImage's comparison also looks at the pixel format, so the cut-out is brought to the
      // reference's RGB32.
      const QImage shown = panel_.Render().copy(box).convertToFormat(QImage::Format_RGB32);
      EXPECT_EQ(shown, drawn_directly(*l, panel_.Render().size(), at).copy(box))
          << c.name << ", state " << state;
    }
  }
}

// The kept figures of all lamps together stay within their budget: a layout of many big lamps
// draws the ones past it each time, still rightly, and frees what it held when they go.
TEST_F(PanelTest, KeptLampFiguresStayWithinTheirBudgetAndGoWithTheLamps) {
  // Figures kept by other lamps count towards the same total, so the test measures against this
  // starting value.
  const int64_t before = TManyShape::KeptFaceBytes();
  const QPoint at(3, 5);
  const int64_t face = 256 * 256 * 4;
  // Two figures per lamp, one for each state used, must exceed the room left. If 100 figures still
  // fit, 100 / 2 + 2 = 52 lamps want 104 of them.
  const int lamps = static_cast<int>((TManyShape::kMostKeptFaceBytes - before) / face / 2) + 2;
  std::vector<TLamp2*> made;
  for (int i = 0; i < lamps; ++i) {
    auto* l = add<TLamp2>(at.x(), at.y(), 256, 256);
    l->SetShape(gstCircle);
    // Gives the lamps different lit colours, so a figure taken from a lamp underneath would show
    // in the comparison.
    l->SetColour1(0x0000FF + i);
    made.push_back(l);
  }
  for (int state : {0, 1}) {
    for (TLamp2* l : made) l->SetState(state);
    EXPECT_LE(TManyShape::KeptFaceBytes(), TManyShape::kMostKeptFaceBytes);
    // The last lamp lies on top of the others; once all are lit it is past the budget.
    const QRect box(at, QSize(256, 256));
    EXPECT_EQ(panel_.Render().copy(box).convertToFormat(QImage::Format_RGB32),
              drawn_directly(*made.back(), panel_.Render().size(), at).copy(box))
        << "state " << state;
  }
  // Guards against passing for the wrong reason: if nothing were kept, the limit above would hold
  // trivially.
  EXPECT_GT(TManyShape::KeptFaceBytes(), before);
  for (TLamp2* l : made) panel_.Remove(l);
  EXPECT_EQ(TManyShape::KeptFaceBytes(), before);
}
