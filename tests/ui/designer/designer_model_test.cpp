// ctest-labels: designer
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "components/platform_controls.h"
#include "components/talpha.h"
#include "components/tcanvaspanel.h"
#include "components/tframe2.h"
#include "components/tmanyshape.h"
#include "components/treel.h"
#include "components/tsevensegment.h"
#include "components/tzcshapebitcolbtn.h"
#include "machine/settings.h"
#include "panel_controls.h"
#include "ui/designer/designer.h"
#include "ui/main_layout.h"

namespace designer {
namespace {

using testing_support::add_control;

// Fixture for designer tests on a 400 x 300 panel that starts in edit mode. The tests feed mouse
// events and commands straight into the designer, then look at the components, the selection and
// the layout's tables. The limits asserted below (398, 382, 282 and so on) follow from the panel
// size, so changing it in SetUp means reworking them.
class DesignerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_settings();
    register_layout_classes();
    panel.SetBounds(0, 0, 400, 300);
    // Counts edit notifications. Tests that need an exact count set edited back to 0 first,
    // because earlier steps add to it.
    layout.hooks.set_edited = [this] { ++edited; };
    d.SetEditMode(true);
  }

  // Every press is a left press with no key held unless a test says otherwise.
  void drag(TComponent* c, QPoint from, QPoint to) {
    // The move without a button comes first because hovering is what sets ResizeEdges, and the
    // press then decides from it between resizing and dragging.
    d.ShapeMouseMove(c, from, false);
    d.ShapeMouseDown(c, Qt::LeftButton, {}, from, false);
    d.ShapeMouseMove(c, to, true);
    d.ShapeMouseUp(c, Qt::LeftButton, to);
  }
  void band(QPoint from, QPoint to) {
    d.MainPanelMouseDown(Qt::LeftButton, from);
    d.MainPanelMouseMove(to, true);
    d.MainPanelMouseUp(Qt::LeftButton, to);
  }
  // Matches the top left corner exactly and returns the first hit in panel order, or null, so
  // callers assert on the result before using it.
  TComponent* at(int x, int y) {
    for (const auto& c : panel.Components())
      if (c->Left == x && c->Top == y) return c.get();
    return nullptr;
  }
  // Sorted by address, so a comparison does not depend on the order in which the selection was
  // built. An expected list of more than one component has to be sorted the same way.
  std::vector<TComponent*> selected() const {
    std::vector<TComponent*> out;
    for (const auto& n : d.Selection) out.push_back(n.control);
    std::sort(out.begin(), out.end());
    return out;
  }
  // The lamp number indexes the table directly without a range check, so it must be below kLamps.
  bool lamp_bound(int lamp, const TComponent* c) const {
    const auto& list = layout.tables.LampMap[static_cast<size_t>(lamp)];
    return std::any_of(list.begin(), list.end(),
                       [c](const LampMapEntry& e) { return e.links.control == c; });
  }
  // Every place the designer and the main window's tables may name a component.
  std::vector<std::string> references(const TComponent* c) const {
    // An empty result means that nothing names the component any more. This function only compares
    // c and does not dereference it, which lets the deletion tests pass a pointer whose component
    // is already gone.
    std::vector<std::string> out;
    const LayoutTables& t = layout.tables;
    for (int n = 0; n < LayoutTables::kLamps; ++n)
      if (lamp_bound(n, c)) out.push_back("LampMap " + std::to_string(n));
    for (size_t i = 0; i < layout.InputControls.size(); ++i)
      if (layout.InputControls[i] == c) out.push_back("InputControls");
    for (size_t i = 0; i < layout.KeyControls.size(); ++i)
      if (layout.KeyControls[i] == c) out.push_back("KeyControls");
    for (const auto& r : t.ReelSlots)
      if (r.control == c) out.push_back("ReelSlots");
    for (const auto& s : t.DigitSlots) {
      // The table holds digits through another type, so a cast to TComponent is needed before the
      // addresses can be compared.
      if (s.digit && dynamic_cast<const TComponent*>(s.digit) == c) out.push_back("DigitSlots");
      for (auto* seg : s.segments)
        if (seg && dynamic_cast<const TComponent*>(seg) == c) out.push_back("segments");
    }
    for (auto* a : t.AlphaDisplays)
      if (a && dynamic_cast<const TComponent*>(a) == c) out.push_back("AlphaDisplays");
    // A generic lambda because it is called on several display members. A null display counts as
    // no match.
    auto same = [c](const auto* sink) {
      return sink && dynamic_cast<const TComponent*>(sink) == c;
    };
    if (same(t.DotAlphaDisplay) || same(t.DotmatrixDisplay) || same(t.BFMLEDDisplay))
      out.push_back("display");
    if (d.IsSelected(c)) out.push_back("Selection");
    if (layout.CurrentComponent == c) out.push_back("CurrentComponent");
    if (d.CopySource == c) out.push_back("CopySource");
    if (d.DragSource == c) out.push_back("DragSource");
    return out;
  }

  // Declaration order matters: the layout is built on the panel and the designer on the layout,
  // and destruction runs the other way round.
  TCanvasPanel panel;
  MainLayout layout{panel};
  Designer d{layout};
  int edited = 0;
};

// The test depends on strict comparison: a right edge at 100 is outside a band ending at 100 and
// inside one ending at 101.
TEST_F(DesignerTest, BandSelectsWhatLiesStrictlyInsideEitherWay) {
  auto* inside = add_control<TLamp2>(panel, 1, QRect(20, 20, 17, 17));
  auto* touching = add_control<TLamp2>(panel, 2, QRect(60, 20, 40, 17));  // right edge at 100
  add_control<TLamp2>(panel, 3, QRect(200, 200, 17, 17));
  band({10, 10}, {100, 100});
  EXPECT_EQ(selected(), std::vector<TComponent*>{inside});
  band({100, 100}, {10, 10});
  EXPECT_EQ(selected(), std::vector<TComponent*>{inside}) << "a reversed band";
  band({10, 10}, {101, 100});
  // The expected pair is put in address order with min and max because selected() sorts by
  // address.
  EXPECT_EQ(selected(), (std::vector<TComponent*>{std::min<TComponent*>(inside, touching),
                                                  std::max<TComponent*>(inside, touching)}));
  // A frame starts 2 before the component and ends 1 past Left + Width. The left lamp gives 20 - 2
  // = 18, the right one 60 + 40 + 1 = 101, and both give a bottom of 20 + 17 + 1 = 38.
  EXPECT_EQ(d.SelectionBounds, (Rect{18, 18, 101, 38}));

  // The press alone has to clear the selection, so this is checked before any move or release.
  d.MainPanelMouseDown(Qt::LeftButton, {5, 5});
  EXPECT_TRUE(d.Selection.empty()) << "a band start clears the selection";
  d.MainPanelMouseUp(Qt::LeftButton, {5, 5});
}

TEST_F(DesignerTest, ResizeFollowsTheEdgeWithinLimitsAndSetsTheSizeAtRelease) {
  auto* lamp = add_control<TLamp2>(panel, 1, QRect(100, 100, 40, 40));
  d.AddToSelection(lamp);  // frame 98, 98, 141, 141
  // The frame's right edge is at 141, so a pointer at 139 is close enough to pick it up.
  d.ShapeMouseMove(lamp, {139, 120}, false);
  EXPECT_EQ(d.ResizeEdges, kEdgeRight);
  d.ShapeMouseDown(lamp, Qt::LeftButton, {}, {139, 120}, false);
  EXPECT_TRUE(d.Resizing);
  EXPECT_FALSE(layout.Dragging);
  // The dragged edge takes the pointer's own x, without the grab distance, and is then clamped:
  // 900 becomes 400, and 60 becomes 98 + 15 = 113.
  d.ShapeMouseMove(lamp, {900, 120}, true);
  EXPECT_EQ(d.Selection[0].bounds.r, 400) << "the panel's width";
  d.ShapeMouseMove(lamp, {60, 120}, true);
  EXPECT_EQ(d.Selection[0].bounds.r, 113) << "15 from the left edge";
  EXPECT_EQ(lamp->Width, 40) << "the component waits for the release";
  d.ShapeMouseMove(lamp, {200, 120}, true);
  d.ShapeMouseUp(lamp, Qt::LeftButton, {200, 120});
  // The width is the frame's width less the 2 pixels on the left and 1 on the right: 200 - 98 - 3
  // = 99. Then 100 + 99 + 1 gives back the frame's right edge of 200.
  EXPECT_EQ(lamp->BoundsRect(), QRect(100, 100, 200 - 98 - 3, 40));
  EXPECT_FALSE(d.Resizing);
  EXPECT_EQ(d.Selection[0].bounds, (Rect{98, 98, 200, 141}));

  auto* other = add_control<TLamp2>(panel, 2, QRect(10, 10, 40, 40));
  d.AddToSelection(other);
  // The point is near the corner of this lamp's frame at 8, 8, so only the size of the selection
  // can keep the edges at 0.
  d.ShapeMouseMove(other, {12, 12}, false);
  EXPECT_EQ(d.ResizeEdges, 0u) << "no edges with two selected";
  d.ClearSelection();
  auto* label = add_control<TLabel>(panel, 0, QRect(200, 200, 40, 40));
  d.AddToSelection(label);
  d.ShapeMouseMove(label, {202, 202}, false);
  EXPECT_EQ(d.ResizeEdges, 0u) << "a label is not resizable";
}

// A group moves as one block: the limits apply to the union of the frames, not to each component,
// and the distances between members must survive both snapping and clamping.
TEST_F(DesignerTest, GroupDragSnapsToTheGridAndStaysOffThePanelEdges) {
  auto* a = add_control<TLamp2>(panel, 1, QRect(33, 47, 17, 17));
  auto* b = add_control<TLamp2>(panel, 2, QRect(63, 57, 17, 17));
  d.AddToSelection(a);
  d.AddToSelection(b);
  d.GridX = d.GridY = 10;
  drag(a, {40, 50}, {97, 113});
  EXPECT_EQ(a->Left % 10, 0);
  EXPECT_EQ(a->Top % 10, 0);
  // The start positions differ by 63 - 33 = 30 across and 57 - 47 = 10 down.
  EXPECT_EQ(b->Left - a->Left, 30) << "the group keeps its shape";
  EXPECT_EQ(b->Top - a->Top, 10);
  EXPECT_GT(edited, 0);

  // A step of 0 turns snapping off, so the next drags show the panel limits alone.
  d.GridX = d.GridY = 0;
  drag(a, {a->Left + 1, a->Top + 1}, {-50, -50});
  EXPECT_EQ(d.SelectionBounds.l, 2);
  EXPECT_EQ(d.SelectionBounds.t, 2);
  // The bounds stop at 2, and the component lies 2 further in than its frame, hence 4.
  EXPECT_EQ(std::tie(a->Left, a->Top), std::make_tuple(4, 4));
  drag(a, {a->Left + 1, a->Top + 1}, {1000, 1000});
  EXPECT_EQ(d.SelectionBounds.r, 400 - 2);
  EXPECT_EQ(d.SelectionBounds.b, 300 - 2);

  // A selection wider than the panel is not moved across.
  auto* wide = add_control<TFrame2>(panel, 0, QRect(-10, 100, 450, 20));
  d.ClearSelection();
  d.AddToSelection(wide);
  // The pointer moves by 50, 40. The frame runs from -12 to 441 and cannot fit across, so only the
  // 40 downwards is applied: 100 + 40 = 140.
  drag(wide, {100, 110}, {150, 150});
  EXPECT_EQ(wide->Left, -10);
  EXPECT_EQ(wide->Top, 140);
}

// With nothing selected, the component itself moves on each mouse move, so positions are checked
// before the release. The limits here are for the component, not its frame: it may reach 2, where
// a group member stops at 4.
TEST_F(DesignerTest, SingleDragMovesLiveWithinItsLimits) {
  auto* lamp = add_control<TLamp2>(panel, 1, QRect(100, 100, 17, 17));
  // Pressing at 105 on a lamp at 100 gives a grab distance of 5, which stays between pointer and
  // corner for the rest of the drag.
  d.ShapeMouseDown(lamp, Qt::LeftButton, {}, {105, 105}, false);
  d.ShapeMouseMove(lamp, {0, 0}, true);
  EXPECT_EQ(std::tie(lamp->Left, lamp->Top), std::make_tuple(2, 2));
  d.ShapeMouseMove(lamp, {1000, 1000}, true);
  EXPECT_EQ(std::tie(lamp->Left, lamp->Top), std::make_tuple(400 - 17 - 1, 300 - 17 - 1));
  d.GridX = 7;
  d.ShapeMouseMove(lamp, {55, 55}, true);
  // The pointer at 55 less the grab distance of 5 gives 50. Across, the step of 7 turns that into
  // 49; down, no step is set and 50 stays.
  EXPECT_EQ(std::tie(lamp->Left, lamp->Top), std::make_tuple(49, 50));
  d.ShapeMouseUp(lamp, Qt::LeftButton, {55, 55});
  EXPECT_FALSE(layout.Dragging);
}

TEST_F(DesignerTest, AlignAndSpace) {
  auto* a = add_control<TLamp2>(panel, 1, QRect(10, 5, 20, 17));
  auto* b = add_control<TLamp2>(panel, 2, QRect(30, 40, 40, 17));
  auto* c = add_control<TLamp2>(panel, 3, QRect(50, 80, 17, 30));
  for (auto* x : {a, b, c}) d.AddToSelection(x);
  // The smallest left among 10, 30 and 50 wins. The first lamp is already there, so only two
  // components move and count as edits.
  d.Align(AlignEdge::kLeft);
  for (auto* x : {a, b, c}) EXPECT_EQ(x->Left, 10);
  EXPECT_EQ(std::tie(b->Top, b->Width), std::make_tuple(40, 40)) << "tops and sizes stay";
  EXPECT_EQ(edited, 2) << "once per moved component";
  // With all lefts at 10 the right edges are 30, 50 and 27, so the widest lamp sets the line at
  // 50.
  d.Align(AlignEdge::kRight);
  for (auto* x : {a, b, c}) EXPECT_EQ(x->Left + x->Width, 50);
  d.Align(AlignEdge::kBottom);
  for (auto* x : {a, b, c}) EXPECT_EQ(x->Top + x->Height, 110);
  // After the bottom alignment the tops are 93, 93 and 80, the last from the lamp that is 30 high,
  // so 80 is the common top.
  d.Align(AlignEdge::kTop);
  for (auto* x : {a, b, c}) EXPECT_EQ(x->Top, 80);
  // The stored frames must follow the components, otherwise the next drag or resize would start
  // from old positions.
  for (const auto& n : d.Selection)
    EXPECT_EQ(n.bounds,
              FrameOf(n.control->Left, n.control->Top, n.control->Width, n.control->Height));

  d.ClearSelection();
  auto* l1 = add_control<TLamp2>(panel, 4, QRect(100, 100, 17, 17));
  auto* l2 = add_control<TLamp2>(panel, 5, QRect(150, 120, 17, 17));
  auto* l3 = add_control<TLamp2>(panel, 6, QRect(50, 200, 17, 17));  // 50 x 200 = 100 x 100
  for (auto* x : {l1, l2, l3}) d.AddToSelection(x);
  edited = 0;
  // These arguments build a column downwards from the first lamp in the sorted order. The step is
  // the height of 17 plus a gap of 2, so the tops are 200, 219 and 238.
  d.AlignAndSpace(true, true);
  // Sorted by Left x Top: l3 (added last, so first in the list) keeps its place before l1.
  EXPECT_EQ(std::tie(l3->Left, l3->Top), std::make_tuple(50, 200));
  EXPECT_EQ(std::tie(l1->Left, l1->Top), std::make_tuple(50, 219));
  EXPECT_EQ(std::tie(l2->Left, l2->Top), std::make_tuple(50, 238));
  EXPECT_GT(edited, 0);
  d.SpacingGap = 4;
  // These arguments build a row leftwards with a step of 17 + 4 = 21. The row starts at the old
  // place of l2, but the lamps are still placed in the order l3, l1, l2, so l2 itself ends up
  // furthest left at 8.
  d.AlignAndSpace(false, false);
  // Now l3 (50,200) is the smallest product and l2 (50,238) the largest: start there, leftwards.
  EXPECT_EQ(std::tie(l3->Left, l3->Top), std::make_tuple(50, 238));
  EXPECT_EQ(l1->Left, 50 - 21);
  EXPECT_EQ(l2->Left, 50 - 42);
}

// Copy either keeps both mask and source or leaves both cleared. The cases run in order on one
// designer, so a refused copy must also drop what the previous case kept, as with the reel's text
// after its kCopyAll.
TEST_F(DesignerTest, CopyAcceptsOnlyItsSourceClasses) {
  auto* btn = add_control<TzcShapeBitColBtn>(panel, 5 << 8, QRect(10, 10, 73, 25));
  auto* reel = add_control<TReel>(panel, 0, QRect(100, 10, 80, 140));
  auto* label = add_control<TLabel>(panel, 0, QRect(200, 10, 40, 20));
  struct Case {
    TComponent* source;
    unsigned mask;
    bool kept;
  };
  const Case cases[] = {{btn, kCopyShape, false}, {btn, kCopyColour, true},
                        {btn, kCopyAll, true},    {reel, kCopyAll, true},
                        {reel, kCopyText, false}, {label, kCopyFont, true},
                        {label, kCopySize, true}, {label, kCopyAll, false}};
  for (const Case& c : cases) {
    layout.CurrentComponent = c.source;
    d.Copy(c.mask);
    EXPECT_EQ(d.CopyMask, c.kept ? c.mask : 0u) << c.source->ClassName() << " " << c.mask;
    EXPECT_EQ(d.CopySource, c.kept ? c.source : nullptr) << c.source->ClassName() << " " << c.mask;
  }
  EXPECT_STREQ(ApplyCaption(0), "Apply");
  EXPECT_STREQ(ApplyCaption(kCopyAll), "Apply All");
  // A mask that has no caption of its own gives null, so callers have to check before using the
  // text.
  EXPECT_EQ(ApplyCaption(3), nullptr);
}

// What is written is the overlap of the copied groups and the groups the target has. From a reel
// to a reel that includes stops, win lines and border colour; from a reel to a lamp just the size
// is left.
TEST_F(DesignerTest, ApplyWritesOnlyTheGroupsBothSidesHave) {
  auto* reel = add_control<TReel>(panel, 0, QRect(100, 10, 90, 150));
  reel->SetStops(20);
  reel->WinLines = 3;
  reel->BorderColor = 0x123456;
  auto* other = add_control<TReel>(panel, 1, QRect(200, 10, 80, 140));
  auto* lamp = add_control<TLamp2>(panel, 2, QRect(10, 10, 17, 17));
  lamp->SetCaption("L");
  lamp->SetColour1(0x0000FF);
  lamp->SetShape(gstDiamond);

  layout.CurrentComponent = reel;
  d.Copy(kCopyAll);
  d.ApplyProperties(other);
  EXPECT_EQ(other->GetStops(), 20);
  EXPECT_EQ(other->WinLines, 3);
  EXPECT_EQ(other->BorderColor, 0x123456u);
  EXPECT_EQ(std::tie(other->Width, other->Height), std::make_tuple(90, 150));
  d.ApplyProperties(lamp);
  EXPECT_EQ(std::tie(lamp->Width, lamp->Height), std::make_tuple(90, 150)) << "only the size";
  EXPECT_EQ(lamp->Caption(), "L");
  EXPECT_EQ(lamp->Shape(), gstDiamond);

  // In a button's tag the input number starts at bit 8 and the lamp number sits in the low bits.
  // The lamp bits mean something only together with kTagHasLamp, so this button has input 7 and no
  // lamp.
  auto* plain = add_control<TzcShapeBitColBtn>(panel, 7 << 8, QRect(10, 200, 73, 25));
  auto* lit =
      add_control<TzcShapeBitColBtn>(panel, (8 << 8) | 4 | kTagHasLamp, QRect(100, 200, 73, 25));
  // Registering enters the button under lamp 4, so the colour check on the lamp table below has an
  // entry to look at.
  layout.RegisterComponent(lit);
  // The reel's size was just applied to this lamp, so it is set back to 17 x 17 before it serves
  // as the source for the size copy further down.
  lamp->SetBounds(10, 10, 17, 17);
  layout.CurrentComponent = lamp;
  d.Copy(kCopyColour);
  d.ApplyProperties(plain);
  EXPECT_EQ(plain->OnColor, colors::clBtnFace) << "a button without a lamp takes no colour";
  d.ApplyProperties(lit);
  EXPECT_EQ(lit->OnColor, 0x0000FFu);
  // The lamp table keeps its own colour beside the component, and applying a colour has to update
  // both.
  EXPECT_EQ(layout.tables.LampMap[4].front().colour, 0x0000FF);

  d.Copy(kCopyText);
  d.ApplyProperties(plain);
  EXPECT_EQ(plain->Caption, "L");

  // After "Apply Size" to a selection the frames follow the new size.
  d.Copy(kCopySize);
  d.AddToSelection(other);
  d.ApplyToSelection();
  EXPECT_EQ(std::tie(other->Width, other->Height), std::make_tuple(17, 17));
  EXPECT_EQ(d.Selection[0].bounds, FrameOf(200, 10, 17, 17));
}

// The standard matrix is 16 columns of 8 lamps, 20 pixels apart, numbered down each column. It
// skips numbers already in use and columns that would cross the panel's edge.
TEST_F(DesignerTest, LampMatrixFillsFreeNumbersInsideThePanel) {
  d.ClickPos = {10, 10};
  d.NewLampMatrixStdClick();
  EXPECT_EQ(panel.Components().size(), 128u);
  // Column 1, row 1 lies at 10 + 20 in both directions and holds number 1 x 8 + 1 = 9.
  TComponent* lamp9 = at(30, 30);
  ASSERT_NE(lamp9, nullptr);
  EXPECT_EQ(DecodeTag(lamp9->Tag).lamp, 9);
  EXPECT_TRUE(lamp_bound(9, lamp9));
  EXPECT_EQ(lamp9->Hint, "9");
  EXPECT_EQ(lamp9->Width, kLampSize);
  d.ClickPos = {20, 100};
  d.NewLampMatrixStdClick();
  EXPECT_EQ(panel.Components().size(), 128u) << "every number is in use";

  layout.ClearPanel();
  d.ClickPos = {250, 10};  // columns 0-6 fit (250 + 120 + 17 < 400)
  d.NewLampMatrixStdClick();
  // Column 7 would end at 250 + 140 + 17 = 407, past the panel's 400, so 7 columns of 8 are made.
  // The next click adds the other 72 numbers.
  EXPECT_EQ(panel.Components().size(), 7u * 8);
  d.ClickPos = {10, 120};
  d.NewLampMatrixStdClick();
  EXPECT_EQ(panel.Components().size(), 128u) << "the missing numbers, and only those";
  EXPECT_EQ(d.FreeLamp(), 128);

  layout.ClearPanel();
  d.ClickPos = {10, 10};
  d.NewLampMatrixExt1Click();
  TComponent* second = at(30, 10);
  ASSERT_NE(second, nullptr);
  // The number in the tag is 128 + 8, the top of the second column. The hint does not repeat it
  // here, so the two must not be taken for each other.
  EXPECT_EQ(DecodeTag(second->Tag).lamp, 136);
  EXPECT_EQ(second->Hint, "134");
}

TEST_F(DesignerTest, CreationCommandsBindTheirNumbers) {
  d.ClickPos = {10, 10};
  d.NewLamp21Click();
  d.NewLamp21Click();
  // The two clicks took numbers 0 and 1, so the lowest free one is 2.
  EXPECT_EQ(d.FreeLamp(), 2);

  d.ClickPos = {5, 5};  // columns 0-4 fit
  d.NewButtonMatrix1Click();
  TComponent* aux = layout.InputControls[33];
  ASSERT_NE(aux, nullptr);
  EXPECT_EQ(static_cast<TzcShapeBitColBtn*>(aux)->Caption, "AUX1 , 1");
  // Input 33 is row 4, column 1 of rows of 8. With steps of 80 across and 30 down from 5, 5 that
  // gives 85 and 125.
  EXPECT_EQ(std::tie(aux->Left, aux->Top), std::make_tuple(85, 125));
  // Input 5 is column 5 of the first row and would start at 5 + 400 = 405, outside the panel.
  // Being skipped, it is also the lowest free input.
  EXPECT_EQ(layout.InputControls[5], nullptr);
  EXPECT_EQ(d.FreeInput(), 5);

  layout.ClearPanel();
  auto* box = static_cast<TCheckBox*>(d.CreateCheckBox(33, 10, 10, ""));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->Caption, "33");
  EXPECT_EQ(box->Hint, "AUX1 , 1");
  EXPECT_EQ(layout.InputControls[33], box);

  auto* led = d.CreateLEDLamp(300, 50, 50);
  ASSERT_NE(led, nullptr);
  // A lamp number above 255 is split in the tag: 300 - 256 = 44 goes in the low bits and the
  // remaining 256 is marked by bit 28.
  EXPECT_EQ(led->Tag, kTagLedLamp | 44 | (1 << 28));
  EXPECT_TRUE(lamp_bound(300, led));

  d.ClickPos = {10, 100};
  for (int i = 0; i < 4; ++i) d.NewDisplayClick();
  int alphas = 0;
  for (const auto& c : panel.Components()) alphas += std::string_view(c->ClassName()) == "TAlpha";
  EXPECT_EQ(alphas, 3) << "three display slots";
  d.DotMatrixDisplayClick();
  d.DotMatrixDisplayClick();
  int dots = 0;
  for (const auto& c : panel.Components()) dots += std::string_view(c->ClassName()) == "TDotmatrix";
  EXPECT_EQ(dots, 1);

  // One click more than there are reel slots. The eleventh finds none free and must add nothing or
  // disturb slot 9, which is checked below.
  for (int i = 0; i < 11; ++i) d.DiscReelClick();
  int reels = 0;
  for (const auto& slot : layout.tables.ReelSlots) reels += slot.control != nullptr;
  EXPECT_EQ(reels, 10);
  EXPECT_EQ(DecodeTag(static_cast<const TComponent*>(layout.tables.ReelSlots[9].control)->Tag).reel,
            9);
  EXPECT_EQ(layout.tables.ReelKinds[9], kReelKindDisc);
}

TEST_F(DesignerTest, SevenSegmentTakesTheFirstFreeGroup) {
  d.ClickPos = {10, 10};
  d.NewLEDClick();  // 0-7
  d.ClickPos = {10, 50};
  d.NewLEDClick();  // 8-15
  // Digit 19 already shown elsewhere.
  auto* odd = add_control<TSevenSegment>(panel, 19, QRect(350, 250, 24, 32));
  // Registering puts the lone digit into slot 19, which is how the next click learns that the
  // number is taken.
  layout.RegisterComponent(odd);
  d.ClickPos = {10, 100};
  d.NewLEDClick();
  auto& digits = layout.tables.DigitSlots;
  for (int digit = 16; digit < 24; ++digit) {
    auto* c = dynamic_cast<TComponent*>(digits[static_cast<size_t>(digit)].digit);
    ASSERT_NE(c, nullptr) << digit;
    // The group 16 to 23 is still used although one of its digits exists. That digit keeps its
    // component, and its place in the new row, at 10 + 24 x 3 = 82, stays empty.
    if (digit == 19) {
      EXPECT_EQ(c, odd);
      continue;
    }
    EXPECT_EQ(std::tie(c->Left, c->Top), std::make_tuple(10 + 24 * (digit - 16), 100)) << digit;
    EXPECT_EQ(c->Hint, std::to_string(digit));
  }
  EXPECT_EQ(static_cast<TSevenSegment*>(digits[16].digit)->GetValue(), 0xFFFF);
}

TEST_F(DesignerTest, ConversionsKeepTheInputOrLeaveTheOldControl) {
  // A button is 73 wide, so at 326 it ends at 399 and just fits.
  auto* btn = d.CreateButton(9, 400 - 74, 10, "Go");
  ASSERT_NE(btn, nullptr);
  layout.CurrentComponent = btn;
  d.ConvertButtonCheckBox(btn);
  auto* box = dynamic_cast<TCheckBox*>(layout.InputControls[9]);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->Caption, "Go");
  EXPECT_EQ(box->Left, 400 - 74);
  // The conversion replaces the component, so the pointer to the old one must not stay behind as
  // the current component.
  EXPECT_EQ(layout.CurrentComponent, nullptr);

  // From 330 a button would end at 403, past 400. The conversion has to be refused before the
  // check box is removed, or the input would lose its control.
  box->SetBounds(330, 10, box->Width, box->Height);
  d.ConvertButtonCheckBox(box);
  EXPECT_EQ(layout.InputControls[9], box) << "a button there would cross the edge";
  ASSERT_EQ(panel.Components().size(), 1u);

  box->SetBounds(10, 10, box->Width, box->Height);
  d.ConvertButtonCheckBox(box);
  auto* back = dynamic_cast<TzcShapeBitColBtn*>(layout.InputControls[9]);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Caption, "Go");
  EXPECT_EQ(back->Tag, 9 << 8);

  // Gives the component only when the lamp has exactly one entry, so an old control left bound
  // beside the new one shows up as null.
  auto bound_to = [this](int lamp) -> const TComponent* {
    const auto& list = layout.tables.LampMap[static_cast<size_t>(lamp)];
    return list.size() == 1 ? static_cast<const TComponent*>(list.front().links.control) : nullptr;
  };
  auto* lamp = d.CreateLamp(300, 300, 50, 50, 0xFFFF);
  d.LampLED(lamp);
  auto* led = const_cast<TComponent*>(bound_to(300));
  ASSERT_NE(led, nullptr);
  EXPECT_STREQ(led->ClassName(), "TzLed");
  EXPECT_EQ(led->BoundsRect(), QRect(50, 50, 17, 17));
  // A lamp 17 wide would end at 412 here.
  led->SetBounds(395, 50, 17, 17);
  d.LampLED(led);
  EXPECT_EQ(bound_to(300), led) << "the LED stays where no lamp fits";
  led->SetBounds(60, 50, 17, 17);
  d.LampLED(led);
  ASSERT_NE(bound_to(300), nullptr);
  EXPECT_STREQ(bound_to(300)->ClassName(), "TLamp2");
}

// Runs the creation commands from the designer's own list, so a newly added command is covered
// without changing the test, unless its caption contains "Matrix". Each round makes a component,
// has as many places as possible name it, deletes it and checks that no place still does.
TEST_F(DesignerTest, DeletingLeavesNoReference) {
  d.ClickPos = {10, 10};
  for (const NewItem& item : Designer::NewItems()) {
    const std::string_view caption = item.caption;
    if (caption.find("Matrix") != std::string_view::npos) continue;
    const size_t before = panel.Components().size();
    (d.*item.run)();
    ASSERT_GT(panel.Components().size(), before) << caption;
    // A new component is normally the last one on the panel. The seven segment command makes
    // several digits, of which the first is at the click position, and a frame is put at the front
    // of the list.
    TComponent* c = panel.Components().back().get();
    if (caption == "7 Seg Display") c = at(10, 10);
    if (caption == "Frame") c = panel.Components().front().get();
    ASSERT_NE(c, nullptr) << caption;
    // The key code starts at bit 20 of the tag. Lamps and buttons are also entered in KeyControls
    // under the same code, so that deletion has that entry to clear.
    c->Tag |= 0x41 << 20;  // key 'A'
    if (std::string_view(c->ClassName()) == "TLamp2" ||
        std::string_view(c->ClassName()) == "TzcShapeBitColBtn")
      layout.KeyControls[0x41] = c;
    // Selection, current component and copy source are filled on purpose; without this the check
    // after the deletion would pass for them without proving anything.
    d.AddToSelection(c);
    layout.CurrentComponent = c;
    d.Copy(kCopySize);
    const std::string cls = c->ClassName();
    layout.DeleteComponent(c);
    // From here c is only an address to compare with, since its component no longer exists.
    EXPECT_EQ(references(c), std::vector<std::string>{}) << caption;
    EXPECT_EQ(d.CopyMask, 0u) << caption;
    while (!panel.Components().empty()) layout.DeleteComponent(panel.Components().front().get());
    d.ClickPos = {10, 10};
  }
}

TEST_F(DesignerTest, DeleteCommandsAndLampComponents) {
  auto* a = d.CreateLamp(5, 5, 10, 10, 0xFFFF);
  auto* b = d.CreateLamp(6, 6, 40, 10, 0xFFFF);
  // The label shows lamp 5 as well but is not selected, so deleting the block must leave it in
  // place.
  auto* label = add_control<TLabel>(panel, 5 | kTagHasLamp, QRect(80, 10, 30, 20));
  layout.RegisterComponent(label);
  d.AddToSelection(a);
  d.AddToSelection(b);
  edited = 0;
  d.DeleteBlockClick();
  EXPECT_TRUE(d.Selection.empty());
  EXPECT_EQ(panel.Components().size(), 1u);
  // The whole block counts as one edit, unlike Align, which reports each moved component.
  EXPECT_EQ(edited, 1);
  d.DeleteBlockClick();
  EXPECT_EQ(edited, 1) << "an empty selection does nothing";

  d.CreateLEDLamp(7, 10, 40);
  d.CreateLamp(7, 7, 40, 40, 0xFFFF);
  // Works by lamp number, not by class: both the LED and the lamp bound to 7 go, while the label
  // on lamp 5 stays.
  d.DeleteLampComponents(7);
  EXPECT_TRUE(layout.tables.LampMap[7].empty());
  EXPECT_EQ(panel.Components().size(), 1u) << "only the label of lamp 5 is left";
}

// Follows lamp number 3 from a lamp to another lamp, on to a button, from there to the bare panel,
// and back. After each drop exactly one component should own the number, and the lamp table has to
// agree with the tags.
TEST_F(DesignerTest, LampDropsMoveTheLampNumber) {
  auto* src = static_cast<TLamp2*>(d.CreateLamp(3, 3, 10, 10, 0x0000FF));
  auto* dst = static_cast<TLamp2*>(d.CreateLamp(4, 4, 40, 10, 0xFFFF));
  auto* btn = static_cast<TzcShapeBitColBtn*>(d.CreateButton(2, 100, 100, ""));
  layout.CurrentComponent = src;
  // Makes the source both the current component and the copy source, so the reference check after
  // the drop covers these too.
  d.Copy(kCopySize);

  // The second modifier flag turns the press into a drag of the lamp number instead of a move of
  // the component.
  d.ShapeMouseDown(src, Qt::LeftButton, {false, true}, {15, 15}, false);
  EXPECT_TRUE(d.DragAccepts(dst));
  EXPECT_TRUE(d.DragAccepts(btn));
  EXPECT_FALSE(d.DragAccepts(nullptr)) << "a lamp is not dropped on the bare panel";
  EXPECT_FALSE(d.DragAccepts(src));
  edited = 0;
  const uint32_t generation = layout.tables.generation;
  // The point 45, 15 lies within the target lamp, which covers 40 to 57 across and 10 to 27 down.
  // The source is deleted and its number and colour pass to the target.
  d.ShapeMouseUp(src, Qt::LeftButton, {45, 15});
  EXPECT_NE(layout.tables.generation.load(), generation) << "a running board pushes lamp 3 again";
  EXPECT_EQ(panel.Components().size(), 2u) << "the dragged lamp is gone";
  EXPECT_EQ(references(src), std::vector<std::string>{});
  EXPECT_EQ(DecodeTag(dst->Tag).lamp, 3);
  EXPECT_EQ(dst->Colour1(), 0x0000FFu);
  EXPECT_TRUE(lamp_bound(3, dst));
  EXPECT_TRUE(layout.tables.LampMap[4].empty());
  EXPECT_GT(edited, 0);

  d.ShapeMouseDown(dst, Qt::LeftButton, {false, true}, {45, 15}, false);
  d.ShapeMouseUp(dst, Qt::LeftButton, {110, 110});
  ASSERT_EQ(panel.Components().size(), 1u);
  // The lamp number and its flag are added to the tag while the input number 2 above them stays as
  // it was.
  EXPECT_EQ(btn->Tag, (2 << 8) | 3 | kTagHasLamp);
  EXPECT_EQ(btn->OnColor, 0x0000FFu);
  EXPECT_TRUE(lamp_bound(3, btn));
  EXPECT_EQ(layout.InputControls[2], btn) << "the input stays";

  d.ShapeMouseDown(btn, Qt::LeftButton, {false, true}, {110, 110}, false);
  // A button remains when its lamp is taken away, so dropping on the bare panel is accepted here,
  // and a new lamp is made with its corner at the drop point.
  EXPECT_TRUE(d.DragAccepts(nullptr));
  d.ShapeMouseUp(btn, Qt::LeftButton, {250, 200});
  ASSERT_EQ(panel.Components().size(), 2u) << "the button stays and gives its lamp away";
  TComponent* lamp = at(250, 200);
  ASSERT_NE(lamp, nullptr);
  EXPECT_EQ(std::tie(lamp->Width, lamp->Height), std::make_tuple(17, 17));
  EXPECT_EQ(static_cast<TLamp2*>(lamp)->Colour1(), 0x0000FFu);
  EXPECT_TRUE(lamp_bound(3, lamp));
  EXPECT_FALSE(lamp_bound(3, btn));
  EXPECT_EQ(btn->Tag & kTagHasLamp, 0);
  EXPECT_EQ(btn->OnColor, colors::clBtnFace);

  // A drop where no lamp fits leaves the button its lamp.
  d.ShapeMouseDown(lamp, Qt::LeftButton, {false, true}, {255, 205}, false);
  d.ShapeMouseUp(lamp, Qt::LeftButton, {110, 110});
  d.ShapeMouseDown(btn, Qt::LeftButton, {false, true}, {110, 110}, false);
  // A lamp 17 pixels square would reach 412 and 312 here, beyond the panel in both directions, so
  // the number must stay with the button.
  d.ShapeMouseUp(btn, Qt::LeftButton, {395, 295});
  EXPECT_TRUE(lamp_bound(3, btn));
  EXPECT_EQ(panel.Components().size(), 1u);
}

// The design look makes things editable that play mode hides or disables: the graphic lamp gets an
// outline, the lit-enable button is enabled and the check box is shown. Leaving edit mode must
// undo all three and drop the selection.
TEST_F(DesignerTest, EditModeLookAndPlayMode) {
  auto* graphic = add_control<TLamp2>(panel, 1 | kTagGraphic, QRect(10, 10, 17, 17));
  auto* btn =
      add_control<TzcShapeBitColBtn>(panel, (3 << 8) | kTagLitEnable, QRect(40, 10, 73, 25));
  auto* box = add_control<TCheckBox>(panel, 4 << 8, QRect(10, 50, 40, 20));
  d.SetDesignLook(true);
  EXPECT_EQ(graphic->OutlineStyle(), gdi::psSolid);
  EXPECT_TRUE(btn->Enabled());
  EXPECT_TRUE(box->Visible());
  d.AddToSelection(graphic);
  d.SetEditMode(false);
  EXPECT_FALSE(layout.EditMode);
  EXPECT_TRUE(d.Selection.empty());
  EXPECT_EQ(graphic->OutlineStyle(), gdi::psClear);
  EXPECT_FALSE(btn->Enabled());
  EXPECT_FALSE(box->Visible());

  // Out of edit mode the designer's gestures do nothing.
  d.MainPanelMouseDown(Qt::LeftButton, {1, 1});
  EXPECT_FALSE(d.BandActive);
  d.ShapeMouseDown(graphic, Qt::LeftButton, {}, {12, 12}, false);
  EXPECT_FALSE(layout.Dragging);
}

// Stands in for the inspector window and records the calls in order, so tests can check their
// sequence as well as their values. The layout pointer must be set before Update runs, since
// Update reads the current component through it.
struct FakeInspector final : InspectorLink {
  bool visible = true;
  TComponent* shown = nullptr;
  MainLayout* layout = nullptr;
  std::vector<std::string> calls;
  bool IsVisible() const override { return visible; }
  TComponent* ShownComponent() const override { return shown; }
  void Update() override {
    shown = layout->CurrentComponent;
    calls.push_back("Update");
  }
  void ShowBounds(int l, int t, int r, int b) override {
    // Records right and bottom edges, not width and height.
    calls.push_back("ShowBounds " + std::to_string(l) + "," + std::to_string(t) + "," +
                    std::to_string(r) + "," + std::to_string(b));
  }
  void Show() override {
    visible = true;
    calls.push_back("Show");
  }
  void Hide() override {
    visible = false;
    calls.push_back("Hide");
  }
};

TEST_F(DesignerTest, TheInspectorFollowsClicksDragsAndDeletion) {
  FakeInspector in;
  in.layout = &layout;
  layout.inspector = &in;
  auto* a = add_control<TLamp2>(panel, 1, QRect(10, 10, 17, 17));
  auto* b = add_control<TLamp2>(panel, 2, QRect(100, 100, 40, 40));
  layout.CurrentComponent = a;
  d.PropertiesClick();
  // The contents are updated before the window is shown, so it does not appear with the previous
  // component's values.
  EXPECT_EQ(in.calls, (std::vector<std::string>{"Update", "Show"}));

  in.calls.clear();
  d.ShapeMouseDown(b, Qt::LeftButton, {}, {110, 110}, false);
  EXPECT_EQ(layout.CurrentComponent, b);
  d.ShapeMouseMove(b, {120, 130}, true);
  d.ShapeMouseUp(b, Qt::LeftButton, {120, 130});
  // The press at 110 on a lamp at 100 gives a grab distance of 10, so the pointer at 120, 130 puts
  // it at 110, 120 and its far corner at 150, 160. The release adds no further call.
  EXPECT_EQ(in.calls, (std::vector<std::string>{"Update", "ShowBounds 110,120,150,160"}));

  // While resizing, the fields show the size the release will give.
  d.AddToSelection(b);  // frame 108, 118, 151, 161
  d.ShapeMouseMove(b, {150, 140}, false);
  d.ShapeMouseDown(b, Qt::LeftButton, {}, {150, 140}, false);
  in.calls.clear();
  d.ShapeMouseMove(b, {170, 140}, true);
  // The width the release will give is 170 - 108 - 3 = 59, so the right edge shown is 110 + 59 =
  // 169, although the lamp is still 40 wide.
  EXPECT_EQ(in.calls, (std::vector<std::string>{"ShowBounds 110,120,169,160"}));
  d.ShapeMouseUp(b, Qt::LeftButton, {170, 140});
  EXPECT_EQ(b->Width, 59);

  in.calls.clear();
  layout.DeleteComponent(b);
  EXPECT_EQ(in.calls, (std::vector<std::string>{"Hide"}));
  // Deleting the shown component has just hidden the inspector. It is marked visible again so that
  // leaving edit mode has something to hide.
  in.visible = true;
  d.SetEditMode(false);
  EXPECT_FALSE(in.visible) << "leaving edit mode hides the inspector";
  // The fake is a local and is destroyed before the fixture's layout, so the layout must not keep
  // pointing to it.
  layout.inspector = nullptr;
}

TEST_F(DesignerTest, LampDrawModeDrawsAGraphicLampFromTheBand) {
  d.ToggleLampDrawMode();
  band({-5, 20}, {60, 80});
  ASSERT_EQ(panel.Components().size(), 1u);
  auto* lamp = static_cast<TLamp2*>(panel.Components().front().get());
  // The band's left of -5 is pulled in to 1 while the right stays at 60, which leaves a width of
  // 59. The height is 80 - 20 = 60.
  EXPECT_EQ(lamp->BoundsRect(), QRect(1, 20, 59, 60));
  EXPECT_TRUE(lamp->Tag & kTagGraphic);
  EXPECT_TRUE(lamp->Trans());
  EXPECT_TRUE(lamp_bound(0, lamp));
  // A press and release without a move between them leaves no band to make a lamp from.
  d.MainPanelMouseDown(Qt::LeftButton, {100, 100});
  d.MainPanelMouseUp(Qt::LeftButton, {100, 100});
  EXPECT_EQ(panel.Components().size(), 1u) << "a band never drawn makes no lamp";
}

TEST_F(DesignerTest, SnapStepsAndSwap) {
  struct Case {
    const char* x;
    const char* y;
    int gx, gy;
    bool on;
  };
  // Text that is not a number and negative values count as 0. The result is true as soon as one of
  // the two steps is not 0, so a grid in one direction alone is allowed.
  const Case cases[] = {{"0", "0", 0, 0, false},
                        {"10", "5", 10, 5, true},
                        {"ab", "99", 0, 99, true},
                        {"-5", "", 0, 0, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(d.SetGrid(c.x, c.y), c.on) << c.x << " " << c.y;
    EXPECT_EQ(std::tie(d.GridX, d.GridY), std::tie(c.gx, c.gy)) << c.x << " " << c.y;
  }

  auto* a = add_control<TLamp2>(panel, 1, QRect(10, 10, 17, 17));
  auto* b = add_control<TzcShapeBitColBtn>(panel, 2 << 8, QRect(100, 50, 73, 25));
  d.AddToSelection(a);
  d.AddToSelection(b);
  d.SwapClick();
  // Only the top left corners change places; each component keeps its own size.
  EXPECT_EQ(a->BoundsRect(), QRect(100, 50, 17, 17));
  EXPECT_EQ(b->BoundsRect(), QRect(10, 10, 73, 25));
  EXPECT_EQ(selected().size(), 2u);
  // The frames are now 98, 48, 118, 68 for the lamp and 8, 8, 84, 36 for the button, and the
  // bounds are their union.
  EXPECT_EQ(d.SelectionBounds, (Rect{8, 8, 118, 68}));

  a->SetCaption("x");
  a->Hint = "1";
  // Exchanges caption and hint of the selected lamp; the selection still holds the button too.
  d.SwapLampTexts();
  EXPECT_EQ(std::tie(a->Caption(), a->Hint), std::make_tuple(std::string("1"), std::string("x")));
}

}  // namespace
}  // namespace designer
