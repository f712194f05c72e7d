/*
 * Sends mouse and tooltip events to a canvas panel and checks the handlers they trigger and the
 * pixels the panel then shows. Most tests put one button on the panel, often with a lamp beneath
 * it, and look at its edges, face, shape and click tracking. Events are delivered synchronously
 * and each pixel probe renders the panel, so results can be checked right after the action.
 * Component colours are written with red in the low byte, while probed pixels have red in the high
 * byte, so 0x0000FF appears as 0xFF0000.
 */
#include <QCoreApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>

#include "component_fixture.h"
#include "components/tmanyshape.h"
#include "components/tzcshapebitcolbtn.h"
#include "test_support.h"

using testing_support::peak_rss_kb;

namespace {

// Qt reports the buttons held after the event, hence none on a release. One position serves as
// local, scene and global, so the panel need not be on screen.
void mouse(TCanvasPanel& p, QEvent::Type t, QPoint pos) {
  QMouseEvent e(t, QPointF(pos), QPointF(pos), QPointF(pos), Qt::LeftButton,
                t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&p, &e);
}

}  // namespace

TEST_F(PanelTest, ButtonEdgesUnpressedAndPressed) {
  auto* b = add<TzcShapeBitColBtn>(20, 20, 40, 30);
  b->ShadowColor = 0x808080;
  b->HighLightColor = 0xFFFFFF;
  b->OffColor = 0x0000FF;
  // The colours are assigned directly, so the test asks for the repaint itself.
  b->Invalidate();
  struct Probe {
    const char* where;
    int x, y;
    QRgb up, down;
  };
  // The button covers x 20 to 59 and y 20 to 49, with two edge lines on each side. Pressing turns
  // the inner left and top lines from highlight to black and the outer right and bottom lines from
  // black to highlight; the shadow lines and the face stay.
  const std::vector<Probe> probes = {
      {"outer left", 20, 35, 0x808080, 0x808080},  {"outer top", 40, 20, 0x808080, 0x808080},
      {"inner left", 21, 35, 0xFFFFFF, 0x000000},  {"inner top", 40, 21, 0xFFFFFF, 0x000000},
      {"outer right", 59, 35, 0x000000, 0xFFFFFF}, {"outer bottom", 40, 49, 0x000000, 0xFFFFFF},
      {"inner right", 58, 35, 0x808080, 0x808080}, {"inner bottom", 40, 48, 0x808080, 0x808080},
      {"face", 40, 35, 0xFF0000, 0xFF0000},
  };
  for (const auto& p : probes) EXPECT_EQ(px(p.x, p.y), p.up) << p.where;
  mouse(panel_, QEvent::MouseButtonPress, {40, 35});
  EXPECT_TRUE(b->pressed());
  for (const auto& p : probes) EXPECT_EQ(px(p.x, p.y), p.down) << p.where << " pressed";
}

TEST_F(PanelTest, ButtonFaceFollowsItsTwoLamps) {
  auto* b = add<TzcShapeBitColBtn>(0, 0, 40, 40);
  b->OnColor = 0x00FF00;
  b->OffColor = 0x0000FF;
  QImage on(8, 8, QImage::Format_RGB32), on2(8, 8, QImage::Format_RGB32);
  on.fill(QColor(255, 255, 0));
  on2.fill(QColor(0, 255, 255));
  b->OnBitmap = on;
  b->OnBitmap2 = on2;
  struct Case {
    bool s1, s2, graphic;
    QRgb face;
  };
  // Either lamp gives the on colour. With pictures, the first lamp wins when both are lit, and the
  // second picture shows when only the second lamp is.
  for (Case c : {Case{false, false, false, 0xFF0000}, Case{true, false, false, 0x00FF00},
                 Case{false, true, false, 0x00FF00}, Case{true, true, true, 0xFFFF00},
                 Case{false, true, true, 0x00FFFF}}) {
    // Assigned before the states, so that the redraw they cause already uses it.
    b->Graphic = c.graphic;
    b->SetState2(c.s2);
    b->SetState(c.s1);
    EXPECT_EQ(px(20, 20), c.face) << c.s1 << c.s2 << c.graphic;
  }
}

TEST_F(PanelTest, ShapedButtonHitsOnlyInsideItsRegion) {
  auto* lamp = add<TLamp2>(0, 0, 40, 40);
  auto* b = add<TzcShapeBitColBtn>(0, 0, 40, 40);
  b->Shape = sbUpTriangle;
  EXPECT_EQ(panel_.ComponentAt({20, 30}), b);
  EXPECT_EQ(panel_.ComponentAt({2, 2}), lamp) << "outside the triangle the lamp beneath is hit";
  EXPECT_EQ(px(2, 2), 0xFFFFFFu) << "and shows through";
  // A 10 x 10 plus: thirds are 4, the region reaches 12 x 12 and is clipped to the window.
  b->Shape = sbPlus;
  b->SetBounds(100, 100, 10, 10);
  QRegion r = b->ShapeRegion();
  // The upright bar covers x 4 to 7, so (5, 0) is inside, while (1, 1) lies in the corner the plus
  // leaves out.
  EXPECT_TRUE(r.contains(QPoint(5, 0)));
  EXPECT_FALSE(r.contains(QPoint(1, 1)));
  EXPECT_EQ(r.boundingRect(), QRect(0, 0, 10, 10));
}

TEST_F(PanelTest, PressDragOutAndBackReleaseOutside) {
  auto* b = add<TzcShapeBitColBtn>(10, 10, 40, 40);
  int clicks = 0, ups = 0;
  b->OnClick = [&](TComponent*) { ++clicks; };
  b->OnMouseUp = [&](TComponent*, Qt::MouseButton, QPoint) { ++ups; };
  mouse(panel_, QEvent::MouseButtonPress, {20, 20});
  EXPECT_TRUE(b->pressed());
  mouse(panel_, QEvent::MouseMove, {100, 100});
  EXPECT_FALSE(b->pressed()) << "pops out while the cursor is away";
  // Tracking lasts from press to release wherever the cursor goes; the pressed look also needs the
  // cursor over the button.
  EXPECT_TRUE(b->tracking());
  mouse(panel_, QEvent::MouseMove, {30, 30});
  EXPECT_TRUE(b->pressed()) << "goes in again";
  mouse(panel_, QEvent::MouseMove, {120, 120});
  mouse(panel_, QEvent::MouseButtonRelease, {120, 120});
  EXPECT_FALSE(b->pressed());
  EXPECT_FALSE(b->tracking());
  EXPECT_EQ(ups, 1) << "the release outside still reaches the button";
  // A click needs the release to happen on the button as well.
  EXPECT_EQ(clicks, 0);
  mouse(panel_, QEvent::MouseButtonPress, {20, 20});
  mouse(panel_, QEvent::MouseButtonRelease, {20, 20});
  EXPECT_EQ(clicks, 1);
}

TEST_F(PanelTest, DisabledButtonPassesClicksToWhatLiesBeneath) {
  auto* lamp = add<TLamp2>(0, 0, 40, 40);
  // Added later with the same bounds, so while enabled it would receive these clicks instead of
  // the lamp.
  auto* b = add<TzcShapeBitColBtn>(0, 0, 40, 40);
  int lamp_downs = 0;
  lamp->OnMouseDown = [&](TComponent*, Qt::MouseButton, QPoint) { ++lamp_downs; };
  b->SetEnabled(false);
  mouse(panel_, QEvent::MouseButtonPress, {20, 20});
  mouse(panel_, QEvent::MouseButtonRelease, {20, 20});
  EXPECT_EQ(lamp_downs, 1);
  EXPECT_FALSE(b->pressed());
}

TEST_F(PanelTest, DrawAtOnceChangesOnlyItsRectangleAndNeverAWindowedControlAbove) {
  auto* lamp = add<TLamp2>(10, 10, 40, 40);
  lamp->SetColour1(0x0000FF);
  auto* b = add<TzcShapeBitColBtn>(30, 30, 40, 40);
  b->OffColor = 0x00FF00;
  // A deep copy, since the panel goes on drawing into its own image.
  QImage before = panel_.Render().copy();
  lamp->SetState(1);
  QImage after = panel_.Backing().copy();  // no invalidation pending: the draw was direct
  int changed_outside = 0, changed_button = 0, changed_lamp = 0;
  for (int y = 0; y < after.height(); ++y)
    for (int x = 0; x < after.width(); ++x) {
      if (before.pixel(x, y) == after.pixel(x, y)) continue;
      // The button is asked first, so a changed pixel in the overlap, 30 to 49 both ways, counts
      // against the button and not for the lamp.
      if (b->BoundsRect().contains(x, y))
        ++changed_button;
      else if (lamp->BoundsRect().contains(x, y))
        ++changed_lamp;
      else
        ++changed_outside;
    }
  EXPECT_GT(changed_lamp, 0);
  EXPECT_EQ(changed_button, 0);
  EXPECT_EQ(changed_outside, 0);
  EXPECT_EQ(px(60, 60), 0x00FF00u);
}

TEST_F(PanelTest, CursorAndTooltipFollowTheControlUnderTheMouse) {
  auto* lamp = add<TLamp2>(10, 10, 40, 40);
  lamp->Cursor = -21;  // crHandPoint
  lamp->Hint = "Hold";
  panel_.Cursor = 0;
  mouse(panel_, QEvent::MouseMove, {20, 20});
  EXPECT_EQ(panel_.cursor().shape(), Qt::PointingHandCursor);
  mouse(panel_, QEvent::MouseMove, {100, 100});
  EXPECT_EQ(panel_.cursor().shape(), Qt::ArrowCursor);
  // QToolTip::text() is empty unless a tip is visible, so the panel has to be shown first.
  panel_.show();
  QHelpEvent help(QEvent::ToolTip, QPoint(20, 20), panel_.mapToGlobal(QPoint(20, 20)));
  QCoreApplication::sendEvent(&panel_, &help);
  EXPECT_EQ(QToolTip::text(), QString("Hold"));
}

TEST_F(PanelTest, AHugePictureButtonWorksOnlyOnWhatThePanelShows) {
  auto* b = add<TzcShapeBitColBtn>(-8000, -2000, 16384, 16384);
  // Widened to 64 bits so that the product of two large sides cannot overflow.
  EXPECT_LE(int64_t{b->Width} * b->Height, kMaxComponentPixels) << "the area is bounded";
  EXPECT_EQ(b->Width, 16384);
  QImage halves(2, 1, QImage::Format_RGB32);
  halves.setPixel(0, 0, qRgb(255, 0, 0));
  halves.setPixel(1, 0, qRgb(0, 0, 255));
  b->OnBitmap = halves;
  b->OffsetGlyph.Left = 10;
  b->Graphic = true;
  // The peak never falls, so even a work image that is freed again would show in the difference.
  const long before = peak_rss_kb();
  b->SetState(true);
  // The picture's halves meet 8190 + 10 pixels into the button, at panel x 200.
  EXPECT_EQ(px(195, 100), 0xFF0000u);
  EXPECT_EQ(px(205, 100), 0x0000FFu);
  // Moves the meeting point of the halves to panel x 210, which turns x 205 red. Switching the
  // state off and on makes the button draw again.
  b->OffsetGlyph.Left = 20;
  b->SetState(false);
  b->SetState(true);
  EXPECT_EQ(px(205, 100), 0xFF0000u) << "the work image follows the offset";
  EXPECT_EQ(px(215, 100), 0x0000FFu);
  // Two full-size work images would take 512 MB.
  EXPECT_LT(peak_rss_kb() - before, 128 * 1024);
}
