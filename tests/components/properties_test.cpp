/*
 * Checks which properties components write to a layout, in what order and form, and that loading
 * the layout rebuilds equal components. Most tests set values on components, turn the panel into a
 * tree with SaveLayout and load it into a second panel, directly or by way of resource bytes. The
 * table tests ask a component for StreamProperties, which leaves out values equal to their stored
 * defaults. Others change the tree before loading it, to see that unknown properties survive and
 * that damaged values are refused. The background picture and the written form of colours are
 * checked at the end.
 */
#include "component_fixture.h"
#include "components/platform_controls.h"
#include "components/talpha.h"
#include "components/tdiscreel.h"
#include "components/tframe2.h"
#include "components/tlamp.h"
#include "components/tmanyshape.h"
#include "components/treel.h"
#include "components/tsevensegment.h"
#include "components/tzcshapebitcolbtn.h"

using stream::Value;

namespace {

// Keeps the table's order, which the first test compares.
std::vector<std::string> names(const PropTable& t) {
  std::vector<std::string> n;
  for (const auto& p : t) n.push_back(p.name);
  return n;
}

// Goes all the way to resource bytes, so a test that uses it with load also covers the binary
// writer and reader and not just the component tree.
std::vector<uint8_t> save_layout(const TCanvasPanel& p) {
  return stream::write_resource("Layout", p.SaveLayout());
}

void load(TCanvasPanel& p, const std::vector<uint8_t>& bytes) {
  p.LoadLayout(stream::read_resource(bytes));
}

// Joins the names without their values, so two dumps are equal when the same properties were
// written in the same order. Values have to be compared separately.
std::string dump(const std::vector<stream::Property>& props) {
  std::string s;
  for (const auto& p : props) s += p.name + " ";
  return s;
}

}  // namespace

TEST(PropertyTables, OrderAndStoredDefaults) {
  auto n = names(TLamp2::Table());
  std::vector<std::string> head = {"Tag",       "Left",    "Top",     "Width",
                                   "Height",    "Cursor",  "Hint",    "Align",
                                   "BackColor", "Colour1", "Colour2", "FillDirection"};
  // Only the start of the table is pinned down, so properties in the middle can be added without
  // touching this test. std::equal reads as many names as head holds and relies on the table being
  // at least that long.
  EXPECT_TRUE(std::equal(head.begin(), head.end(), n.begin()));
  std::vector<std::string> tail = {"Caption",   "Font.Charset", "Font.Color", "Font.Height",
                                   "Font.Name", "Font.Style",   "OnEndDrag"};
  // Comparing from the back pins the last names in the same way, whatever the table's length.
  EXPECT_TRUE(std::equal(tail.rbegin(), tail.rend(), n.rbegin()));
  EXPECT_EQ(std::count(n.begin(), n.end(), "OnImage1.Data"), 1);

  // A new lamp writes only what has no stored default (or differs from it).
  TLamp2 lamp;
  auto written = lamp.StreamProperties();
  auto has = [&](const char* name) {
    return std::any_of(written.begin(), written.end(), [&](auto& p) { return p.name == name; });
  };
  for (const char* always : {"Left", "Top", "Width", "Height", "BackColor", "Colour1",
                             "InVectorPercent", "Vectors", "Trans", "Button", "Font.Name"})
    EXPECT_TRUE(has(always)) << always;
  // These are left out because a new lamp still holds their stored default or has nothing to write
  // for them. Width in the list above is written even by a new lamp, unlike the button's further
  // down.
  for (const char* omitted : {"Tag", "Cursor", "Hint", "Align", "State", "ShadowFill", "Shape",
                              "Caption", "OnImage1.Data", "OnClick", "PopupMenu"})
    EXPECT_FALSE(has(omitted)) << omitted;

  TzcShapeBitColBtn b;
  auto bw = b.StreamProperties();
  EXPECT_FALSE(std::any_of(bw.begin(), bw.end(), [](auto& p) { return p.name == "Width"; }))
      << "a button's stored default width is 50";
  EXPECT_TRUE(std::any_of(bw.begin(), bw.end(), [](auto& p) { return p.name == "TextSize.Left"; }));
  EXPECT_TRUE(
      std::any_of(bw.begin(), bw.end(), [](auto& p) { return p.name == "OffsetGlyph.Top"; }));

  // Stored defaults: a button face in the system button colour is left out, any other is
  // written; a reel's View (5, stored default 3) is always written and cannot be changed.
  auto written_value = [](const TComponent& c, const char* name) -> std::optional<Value> {
    for (auto& p : c.StreamProperties())
      if (p.name == name) return p.value;
    return std::nullopt;
  };
  EXPECT_FALSE(written_value(b, "OnColor"));
  b.OnColor = 0x123456;
  // Stops the test here if the property is missing, because the next line dereferences the result.
  ASSERT_TRUE(written_value(b, "OnColor"));
  EXPECT_EQ(written_value(b, "OnColor")->i, 0x123456);
  TReel reel;
  ASSERT_TRUE(written_value(reel, "View"));
  EXPECT_EQ(written_value(reel, "View")->i, 5);
  // Loading a different View must be accepted without an error and without effect, so that a
  // layout holding such a value can still be read.
  reel.ApplyProperty({"View", Value::integer(3)});
  EXPECT_EQ(written_value(reel, "View")->i, 5);

  TSevenSegment d;
  auto dw = d.StreamProperties();
  auto color = std::find_if(dw.begin(), dw.end(), [](auto& p) { return p.name == "Color"; });
  ASSERT_NE(color, dw.end()) << "black differs from the stored default clWindow";
  EXPECT_EQ(color->value.s, "clBlack");
}

TEST_F(PanelTest, ComponentsKeepTheirPropertiesThroughTheStream) {
  QImage pic(3, 2, QImage::Format_RGB32);
  pic.fill(QColor(10, 20, 30));
  // One odd pixel away from the corner shows whether the picture returns with its rows, columns
  // and channels in place. 200, 100, 0 is the 0xC86400 expected at the end.
  pic.setPixel(2, 1, qRgb(200, 100, 0));
  auto* l = add<TLamp2>(5, 6, 30, 30);
  l->Name = "Lamp1";
  l->Tag = 0x10000005;
  // The literal is split because a hex escape takes as many hex digits as follow: \xA3 directly
  // before 1 would be read as \xA31. The two bytes are one pound sign in UTF-8, which checks text
  // beyond ASCII.
  l->Hint =
      "Hold \xC2\xA3"
      "1";
  l->Cursor = -21;
  l->SetShape(gstStar);
  l->SetColour1(0x00C08040);
  l->SetBackColor(colors::clBtnFace);
  l->SetShadowOrient(soUpperLeft);
  l->SetShadowFill(sf25Percent);
  l->SetOnImage1(&pic);
  l->SetCaption("Hi");
  l->Font.style = 3;
  l->Font.height = -14;
  l->set_event_name("OnClick", "LampClick");
  auto* b = add<TzcShapeBitColBtn>(50, 6, 60, 40);
  b->Name = "Btn";
  b->Shape = sbCircle;
  b->Caption = "Start";
  b->TextSize.Width = 20;
  b->OffsetGlyph.Left = 7;
  b->OffBitmap = pic;
  b->OnColor = 0x0000FF;
  b->SetState(true);
  b->SetLamp2(3);
  auto* d = add<TSevenSegment>(0, 50, 40, 60);
  d->SetSeg14(true);
  d->SetMasks(15, 99);
  d->SetColor(0x123456);
  auto* f = add<TFrame2>(0, 0, 10, 10);
  f->Style = bsRaised;
  auto* old = add<TLamp>(0, 0, 10, 10);
  old->Shape = 5;
  old->SetColour2(0xFF);
  auto* lab = add<TLabel>(0, 0, 10, 10);
  lab->Caption = "Label";
  lab->Transparent = true;
  auto* img = add<TImage>(0, 0, 10, 10);
  img->Picture = pic;
  auto* chk = add<TCheckBox>(0, 0, 10, 10);
  chk->Checked = true;
  auto* led = add<TzLed>(0, 0, 10, 10);
  led->SetEnabled(false);
  auto* nw = add<TzNWColorBtn>(0, 0, 10, 10);
  nw->Colour1 = 0x00FF00;
  nw->MultipleLines = true;
  // The background belongs to the panel itself, so this covers the root's properties along with
  // those of its components.
  panel_.LoadBackground(&pic);

  auto bytes = save_layout(panel_);
  TCanvasPanel other;
  load(other, bytes);
  // The loop below uses one index for both panels, so a difference in number has to stop the test
  // first.
  ASSERT_EQ(other.Components().size(), panel_.Components().size());
  EXPECT_EQ(dump(other.StreamProperties()), dump(panel_.StreamProperties()));
  for (std::size_t k = 0; k < panel_.Components().size(); ++k) {
    const TComponent& a = *panel_.Components()[k];
    const TComponent& c = *other.Components()[k];
    EXPECT_STREQ(a.ClassName(), c.ClassName());
    auto pa = a.StreamProperties(), pc = c.StreamProperties();
    // Equal names in equal order are a condition for the value check, which pairs pa[j] with
    // pc[j].
    ASSERT_EQ(dump(pa), dump(pc)) << a.ClassName();
    for (std::size_t j = 0; j < pa.size(); ++j)
      EXPECT_TRUE(pa[j].value == pc[j].value) << a.ClassName() << "." << pa[j].name;
  }
  // Components return in the order they were added, so the first one is the lamp and the cast
  // holds.
  auto* l2 = static_cast<TLamp2*>(other.Components()[0].get());
  EXPECT_EQ(l2->Name, "Lamp1");
  EXPECT_EQ(l2->OnImage1().pixel(2, 1) & 0xFFFFFF, 0xC86400u);
  EXPECT_EQ(l2->event_name("OnClick"), "LampClick");
  // Saving the loaded panel must give the same bytes, which would also reveal a difference that
  // the property comparison cannot see, such as one in the names of components.
  EXPECT_EQ(save_layout(other), bytes);
}

// HelpContext is a stored property of the panel, the buttons and the 32-bit image controls.
TEST_F(PanelTest, HelpContextIsKeptThroughTheStream) {
  auto* b = add<TzcShapeBitColBtn>(0, 0, 20, 20);
  auto* disc = add<TDiscReel>(30, 0, 40, 40);
  auto* alpha = add<TAlpha>(80, 0, 100, 30);
  // The values cover a small number, a negative one and one above 65535, so a field cut to 16 bits
  // or read as unsigned would not come back the same.
  panel_.HelpContext = 12;
  b->HelpContext = 300;
  disc->HelpContext = -7;
  alpha->HelpContext = 70000;
  TCanvasPanel other;
  load(other, save_layout(panel_));
  ASSERT_EQ(other.Components().size(), 3u);
  EXPECT_EQ(other.HelpContext, 12);
  for (const auto& c : other.Components()) {
    const std::string cls = c->ClassName();
    EXPECT_EQ(c->HelpContext, cls == "TDiscReel" ? -7 : cls == "TAlpha" ? 70000 : 300) << cls;
  }
  EXPECT_EQ(save_layout(other), save_layout(panel_));
  TzcShapeBitColBtn fresh;
  for (const auto& p : fresh.StreamProperties())
    EXPECT_NE(p.name, "HelpContext") << "0 is left out";
}

TEST_F(PanelTest, UnknownPropertiesAreKeptAndWrittenBack) {
  auto* l = add<TLamp2>(0, 0, 20, 20);
  l->Name = "L";
  stream::Component root = panel_.SaveLayout();
  // The additions go into the saved tree because the components have no such properties to set. An
  // identifier, a block of bytes and a negative integer cover three kinds of value, on the panel
  // as well as on a child.
  root.props.push_back({"BevelKind", Value::ident("bkFlat")});
  root.children[0].props.push_back({"Zork.Data", Value::binary({1, 2, 3})});
  root.children[0].props.push_back({"Glow", Value::integer(-7)});
  TCanvasPanel other;
  other.LoadLayout(root);
  stream::Component again = other.SaveLayout();
  auto find = [](const stream::Component& c, const char* n) { return c.find(n); };
  // find gives a null pointer for a missing property, so its presence is asserted before the value
  // is read.
  ASSERT_NE(find(again, "BevelKind"), nullptr);
  EXPECT_EQ(find(again, "BevelKind")->s, "bkFlat");
  ASSERT_NE(find(again.children[0], "Zork.Data"), nullptr);
  EXPECT_EQ(find(again.children[0], "Zork.Data")->bytes, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(find(again.children[0], "Glow")->i, -7);
}

TEST_F(PanelTest, BadLayoutsAreRefusedWithAnError) {
  // Builds a fresh minimal layout for each case, so one case's damage cannot carry over to the
  // next.
  auto base = [] {
    stream::Component root;
    root.class_name = "TCanvasPanel";
    stream::Component lamp;
    lamp.class_name = "TLamp2";
    lamp.name = "L";
    root.children.push_back(lamp);
    return root;
  };
  struct Case {
    const char* name;
    std::function<void(stream::Component&)> damage;
  };
  std::vector<uint8_t> bmp = encode_bmp(QImage(2, 2, QImage::Format_RGB32));
  // Puts the file's length in front of it as four bytes, lowest first, the form in which a picture
  // property is stored. A file of 258 bytes would start with 02 01 00 00.
  auto payload = [](std::vector<uint8_t> file) {
    std::vector<uint8_t> v(4);
    uint32_t n = static_cast<uint32_t>(file.size());
    for (int k = 0; k < 4; ++k) v[k] = static_cast<uint8_t>(n >> (8 * k));
    v.insert(v.end(), file.begin(), file.end());
    return v;
  };
  const std::vector<Case> cases = {
      {"unknown class", [](auto& r) { r.children[0].class_name = "TNoSuch"; }},
      {"bad enum",
       [](auto& r) {
         r.children[0].props.push_back({"Shape", Value::ident("gstBlob")});
       }},
      {"string for an int",
       [](auto& r) {
         r.children[0].props.push_back({"Vectors", Value::string("x")});
       }},
      {"bitmap size prefix disagrees",
       [&](auto& r) {
         auto v = payload(bmp);
         // Changes the length prefix alone and leaves the picture intact, so the disagreement is
         // the one possible reason for the refusal.
         v[0] += 1;
         r.children[0].props.push_back({"OffImage.Data", Value::binary(v)});
       }},
      {"BMP pixels beyond the file",
       [&](auto& r) {
         auto f = bmp;
         // The height sits in bytes 22 to 25, lowest first. The header now promises 4096 rows
         // while the file still holds the pixels of 2.
         f[22] = 0x00;
         f[23] = 0x10;  // height 4096
         r.children[0].props.push_back({"OffImage.Data", Value::binary(payload(f))});
       }},
      {"BMP of absurd size",
       [&](auto& r) {
         auto f = bmp;
         // Bytes 18 to 21 are the width, which becomes 0x7FFFFFFF or 2147483647. Working out a
         // row's size from it would overflow 32 bits, so the header has to be refused before it is
         // used to size anything.
         f[18] = f[19] = f[20] = 0xFF;
         f[21] = 0x7F;
         r.children[0].props.push_back({"OffImage.Data", Value::binary(payload(f))});
       }},
  };
  for (const auto& c : cases) {
    stream::Component r = base();
    c.damage(r);
    TCanvasPanel p;
    EXPECT_THROW(p.LoadLayout(r), stream::StreamError) << c.name;
    // A refused layout must not leave some of its components behind in the panel.
    EXPECT_TRUE(p.Components().empty()) << c.name;
  }
  // The BMP's own file-size field is not the payload's size: 0, too large or too small loads.
  QImage two(2, 2, QImage::Format_RGB32);
  two.fill(qRgb(9, 8, 7));
  for (uint8_t field : {0x00, 0x01, 0xF0}) {
    auto f = encode_bmp(two);
    // Bytes 2 to 5 of a BMP are its file-size field. The payload's own prefix stays correct here,
    // and that is the length the loader has to go by.
    f[2] = field;
    f[3] = f[4] = f[5] = 0;
    stream::Component ok = base();
    ok.children[0].props.push_back({"OffImage.Data", Value::binary(payload(f))});
    TCanvasPanel p;
    ASSERT_NO_THROW(p.LoadLayout(ok)) << "file-size field " << int{field};
    ASSERT_EQ(p.Components().size(), 1u);
    EXPECT_EQ(static_cast<TLamp2*>(p.Components()[0].get())->OffImage().pixel(1, 1) & 0xFFFFFF,
              0x090807u);
  }

  // The panel's own size is bounded before it sizes the backing image.
  stream::Component r = base();
  // A size out of range is brought to the nearest limit and is not an error, unlike the damaged
  // values above: 2000000000 becomes kMaxSide and -5 becomes 1.
  r.props.push_back({"Width", Value::integer(2000000000)});
  r.props.push_back({"Height", Value::integer(-5)});
  TCanvasPanel p;
  p.LoadLayout(r);
  EXPECT_EQ(p.Backing().width(), TCanvasPanel::kMaxSide);
  EXPECT_EQ(p.Backing().height(), 1);
}

TEST_F(PanelTest, BackgroundSitsAtTheTopLeftAtItsOwnSize) {
  QImage bg(50, 40, QImage::Format_RGB32);
  bg.fill(QColor(1, 2, 3));
  panel_.LoadBackground(&bg);
  // The picture is 50 x 40, so (49, 39) is its last pixel and column 50 is already bare panel.
  // This rules out stretching as well as tiling.
  EXPECT_EQ(px(49, 39), 0x010203u);
  EXPECT_EQ(px(50, 20), 0xFF00FFu);
  QImage empty;
  // Loading an empty picture takes the old background away instead of keeping it.
  panel_.LoadBackground(&empty);
  EXPECT_EQ(px(10, 10), 0xFF00FFu);
  int paints = 0;
  // Set after the pixel checks, so that drawing done for them is not counted. One invalidated area
  // followed by one Render must call the handler once.
  panel_.OnPaint = [&](TCanvasPanel*) { ++paints; };
  panel_.InvalidateRect(QRect(0, 0, 5, 5));
  panel_.Render();
  EXPECT_EQ(paints, 1);
}

TEST_F(PanelTest, ColoursAndCursorsStreamAsIdentifiers) {
  auto* l = add<TLamp2>(0, 0, 10, 10);
  l->SetColour1(colors::clBtnFace);
  l->SetColour2(0x00C08040);
  l->Cursor = -21;
  auto props = l->StreamProperties();
  // Expects the property to have been written, since the search result is dereferenced without a
  // check. Ask it only for names that differ from their stored default.
  auto get = [&](const char* n) {
    return std::find_if(props.begin(), props.end(), [&](auto& p) { return p.name == n; })->value;
  };
  // A system colour is written as an identifier and read from s, while a plain colour is written
  // as a number and read from i.
  EXPECT_EQ(get("Colour1").s, "clBtnFace");
  EXPECT_EQ(get("Colour2").i, 0x00C08040);
  EXPECT_EQ(get("Cursor").s, "crHandPoint");
  EXPECT_EQ(color_to_argb(static_cast<TColor>(0x8000000F)), color_to_argb(colors::clBtnFace))
      << "the older system-colour base";
  // The low byte of a colour is red, so 0x0000FF becomes opaque red with red moved to the high
  // colour byte.
  EXPECT_EQ(color_to_argb(0x0000FF), 0xFFFF0000u);
}
