// ctest-labels: files
#include "ui/layout_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "components/component.h"
#include "components/platform_controls.h"
#include "components/tcanvaspanel.h"
#include "components/tlamp.h"
#include "components/tmanyshape.h"
#include "components/treel.h"
#include "components/tzcshapebitcolbtn.h"
#include "container/ecl_stream.h"
#include "free_pascal.h"
#include "machine/settings.h"
#include "model/config_model.h"
#include "model/machine_inputs.h"
#include "platform/stream/component_stream.h"
#include "test_support.h"

namespace {

using testing_support::TempDir;

// Writes panels of components to layout files, reads them back and compares the results.
// WriteLayoutTo makes a .dat, with records of settings ahead of the component tree; write_resource
// makes a .res with the tree alone. ReadLayoutInto rebuilds a panel in one go and LayoutReading in
// slices, and the checks then look at the components, the in_layout flag and the global settings.
// Because settings is shared, both fixtures reset it before and after each test. Other tests feed
// in damaged, oversized, unknown and older input, and the last one hands the tree to a Free Pascal
// program.
const char* const kLayoutClasses[] = {
    "TLamp",     "TLamp2",    "TImage",     "TSevenSegment", "TzNWColorBtn", "TzcShapeBitColBtn",
    "TCheckBox", "TLabel",    "TzLed",      "TReel",         "TFrame2",      "TAlpha",
    "TDiscReel", "TBandReel", "TFancyReel", "TDotmatrix",    "TDotAlpha",    "TBFMLED"};

// Properties a component sets for itself when it is loaded.
const std::set<std::string> kGainsOnLoad = {"TReel.Darkness"};  // from its mask

// Registers the classes first, since components are created by name, and starts from fresh
// settings. A test may change settings freely: the destructor resets them even when an ASSERT ends
// the body early.
class LayoutFileTest : public ::testing::Test {
 protected:
  LayoutFileTest() {
    register_layout_classes();
    reset_settings();
  }
  ~LayoutFileTest() override { reset_settings(); }

  // One component of each class the program knows, each moved and tagged.
  void fill(TCanvasPanel& panel) {
    panel.SetBounds(0, 0, 640, 480);
    int i = 0;
    for (const char* name : kLayoutClasses) {
      // The older classes come back converted (see OlderComponentsAreConverted).
      if (std::strcmp(name, "TLamp") == 0 || std::strcmp(name, "TzNWColorBtn") == 0) continue;
      // A name the registry cannot make gives null and is passed over without advancing i or
      // classes, so positions and tags stay consecutive.
      auto c = ComponentRegistry::instance().create(name);
      if (!c) continue;
      // The dot displays size themselves from their grid: each keeps its own size.
      c->SetBounds(10 + 20 * i, 5 + 7 * i, c->Width, c->Height);
      // A picture's other Tags mark the old picture reels and their symbols.
      c->Tag = std::strcmp(name, "TImage") == 0 ? 0x10000 : 0x100 + i;
      panel.Add(std::move(c));
      ++classes;
      ++i;
    }
  }
  static std::vector<uint8_t> image(const TCanvasPanel& p) {
    return stream::write_stream(p.SaveLayout());
  }
  // Property by property, so a failure names the component and the property.
  static void expect_same(const TCanvasPanel& a, const TCanvasPanel& b) {
    // Compares children by position, so their order counts; the panel's own properties are left
    // out. A failed ASSERT_EQ leaves only this helper, not the calling test, and keeps the loop
    // from running past the shorter list.
    auto ra = a.SaveLayout(), rb = b.SaveLayout();
    ASSERT_EQ(ra.children.size(), rb.children.size());
    for (std::size_t i = 0; i < ra.children.size(); ++i) {
      const auto& ca = ra.children[i];
      const auto& cb = rb.children[i];
      EXPECT_EQ(ca.class_name, cb.class_name);
      // What a holds must be in b with an equal value. The second loop looks the other way, for
      // properties b has gained, and lets through only the pairs in kGainsOnLoad.
      for (const auto& p : ca.props) {
        const stream::Value* v = cb.find(p.name);
        EXPECT_TRUE(v && *v == p.value) << ca.class_name << "." << p.name;
      }
      for (const auto& p : cb.props)
        EXPECT_TRUE(ca.find(p.name) || kGainsOnLoad.count(ca.class_name + "." + p.name))
            << ca.class_name << "." << p.name << " appeared";
    }
  }

  TempDir dir;
  config::ConfigModel cfg;
  // Running total over all calls of fill, not reset between them: it equals one panel's count only
  // in a test that has called fill once.
  int classes = 0;
};

TEST_F(LayoutFileTest, DatRoundTripKeepsComponentsAndSettings) {
  TCanvasPanel panel;
  fill(panel);
  // fill leaves out two of the eighteen names, so it adds sixteen at most. This floor keeps the
  // comparison from passing on a nearly empty panel.
  ASSERT_GE(classes, 10);
  settings.machine_options.LED = 3;
  settings.machine_options.Reel = 2;
  std::strcpy(settings.game_identity.name.data(), "Round");
  WriteLayoutTo(dir / "panel.dat", panel);

  // Without this the values set above would still be in place, and the checks would pass even if
  // the file brought nothing back.
  reset_settings();
  TCanvasPanel back;
  bool in_layout = false;
  ReadLayoutInto(dir / "panel.dat", back, cfg, in_layout);
  EXPECT_TRUE(in_layout);
  EXPECT_EQ(back.Components().size(), static_cast<std::size_t>(classes));
  expect_same(panel, back);
  EXPECT_EQ(settings.machine_options.LED, 3);
  EXPECT_EQ(settings.machine_options.Reel, 2);
  EXPECT_STREQ(settings.game_identity.name.data(), "Round");

  std::string name, version;
  ReadLayoutTitle(dir / "panel.dat", name, version);
  EXPECT_EQ(name, "Round");
  // name still holds "Round" from the call before, so a file that does not exist has to empty it,
  // and without throwing.
  ReadLayoutTitle(dir / "none.dat", name, version);
  EXPECT_EQ(name, "");
}

// Whatever the file holds, the panel is put at top 33 with no inner and a raised outer bevel.
TEST_F(LayoutFileTest, PanelPlaceAndFrameAreSetAfterReading) {
  TCanvasPanel panel;
  fill(panel);
  stream::Component root = panel.SaveLayout();
  // Each added value differs from the one expected below, 5 against 33 for instance, so a reader
  // that let the file decide would fail all three checks.
  root.props.push_back({"Top", stream::Value::integer(5)});
  root.props.push_back({"BevelInner", stream::Value::ident("bvLowered")});
  root.props.push_back({"BevelOuter", stream::Value::ident("bvNone")});
  testing_support::write_bytes(dir / "framed.res", stream::write_resource("Layout", root));
  TCanvasPanel back;
  bool in_layout = false;
  ReadLayoutInto(dir / "framed.res", back, cfg, in_layout);
  auto value = [&](const char* name) { return back.FindProperty(name)->get(back); };
  EXPECT_EQ(value("Top").i, 33);
  EXPECT_EQ(value("BevelInner").s, "bvNone");
  EXPECT_EQ(value("BevelOuter").s, "bvRaised");
  EXPECT_EQ(back.Width, 640) << "the size is the file's";
}

// The window builds a layout in slices between its events; the smallest slices end in the same
// panel as one read, with the records applied once, before anything the user sets meanwhile.
TEST_F(LayoutFileTest, ASlicedReadEndsAsOneReadAndAppliesTheRecordsOnce) {
  TCanvasPanel panel;
  fill(panel);
  std::strcpy(settings.game_identity.name.data(), "Sliced");
  settings.machine_options.LED = 3;
  WriteLayoutTo(dir / "panel.dat", panel);
  reset_settings();

  TCanvasPanel back;
  bool in_layout = false;
  int named = 0;
  // The reading owns the decoded file, but its hook holds named by reference; named is declared
  // earlier and so outlives it.
  LayoutReading reading(std::make_unique<DecodedLayout>(DecodeLayoutFile(dir / "panel.dat")), back,
                        cfg, in_layout, LayoutRecordHooks{[&](const std::string&) { ++named; }});
  // A deadline already past when Step is called, so each call does its smallest piece of work and
  // returns whether the panel is complete.
  const auto smallest = std::chrono::steady_clock::time_point::min();
  bool built = reading.Step(smallest);
  EXPECT_EQ(settings.machine_options.LED, 3) << "the first slice applies the records";
  // Differs from the file's 3, so a later slice that applied the records again would be seen at
  // the end.
  settings.machine_options.LED = 1;  // the user's choice while the rest is built
  int slices = 1;
  // slices already counts the first Step. The limit of 1000 turns a build that never completes
  // into failed checks instead of a hang.
  for (; !built && slices < 1000; ++slices) built = reading.Step(smallest);
  EXPECT_GT(slices, classes) << "one piece of the build per slice";
  EXPECT_EQ(named, 1);
  EXPECT_EQ(settings.machine_options.LED, 1) << "the records were applied again";
  EXPECT_TRUE(in_layout);
  expect_same(panel, back);
}

// A resource carries no records, so in_layout is false and the Reel value of 4, set before the
// read, has to survive it.
TEST_F(LayoutFileTest, ResHoldsComponentsOnly) {
  TCanvasPanel panel;
  fill(panel);
  auto res = stream::write_resource("Layout", panel.SaveLayout());
  testing_support::write_bytes(dir / "old.res", res);
  settings.machine_options.Reel = 4;
  TCanvasPanel back;
  bool in_layout = false;
  ReadLayoutInto(dir / "old.res", back, cfg, in_layout);
  EXPECT_FALSE(in_layout);
  expect_same(panel, back);
  EXPECT_EQ(settings.machine_options.Reel, 4) << "no setting changes";
}

// Each damaged file is read into a panel that fill has populated, so the empty check shows that a
// failed read also removes the components that were there before.
TEST_F(LayoutFileTest, DamagedFilesThrowAndLeaveAnEmptyPanel) {
  TCanvasPanel panel;
  fill(panel);
  WriteLayoutTo(dir / "good.dat", panel);
  auto good = testing_support::read_bytes(dir / "good.dat");
  std::vector<std::pair<std::string, std::vector<uint8_t>>> cases;
  auto flipped = good;
  flipped[flipped.size() / 2] ^= 0x55;
  cases.push_back({"flipped.dat", flipped});
  // Relies on the good file being at least 200 bytes long; the end iterator would be invalid
  // otherwise.
  cases.push_back({"cut.dat", std::vector<uint8_t>(good.begin(), good.begin() + 200)});
  cases.push_back({"empty.dat", {}});
  cases.push_back({"junk.res", {'T', 'P', 'F', '0', 0x07, 'X'}});
  for (const auto& [name, bytes] : cases) {
    testing_support::write_bytes(dir / name, bytes);
    TCanvasPanel back;
    fill(back);
    bool in_layout = false;
    EXPECT_ANY_THROW(ReadLayoutInto(dir / name, back, cfg, in_layout)) << name;
    EXPECT_TRUE(back.Components().empty()) << name;
  }
  TCanvasPanel back;
  bool in_layout = false;
  EXPECT_ANY_THROW(ReadLayoutInto(dir / "missing.dat", back, cfg, in_layout));
}

// Packed files of one-byte elements that unpack to many MB: each is refused, with the memory
// the program holds while it reads far below what the unpacked elements would take.
TEST_F(LayoutFileTest, ASmallFileThatDecodesFarLargerIsRefused) {
  struct Case {
    const char* name;
    std::size_t elements;
  };
  const Case cases[] = {
      {"4 MB of list elements, a few KB packed (600 MB as values)", 4u << 20},
      {"64 MB of list elements, about 70 KB packed (10 GB as values)", 64u << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> content = WriteLayoutRecords();
    const std::vector<uint8_t> head = {0xFF, 0x0A, 0x00, 'L', 0x00, 0x30, 0x10, 0,   0,   0,   0,
                                       'T',  'P',  'F',  '0', 0x0C, 'T',  'C',  'a', 'n', 'v', 'a',
                                       's',  'P',  'a',  'n', 'e',  'l',  0,    1,   'L', 0x01};
    content.insert(content.end(), head.begin(), head.end());
    content.insert(content.end(), c.elements, 0x08);
    content.insert(content.end(), {0, 0, 0});
    {
      // The inner scope closes the stream before the file's size is taken and the file is read.
      TECLFileStream out(dir / "bomb.dat", fmCreate, "", eclNormal);
      out.WriteBuffer(content.data(), static_cast<int64_t>(content.size()));
      out.Commit();
    }
    content = {};
    ASSERT_LT(std::filesystem::file_size(dir / "bomb.dat"), 1u << 20);
    TCanvasPanel back;
    fill(back);
    bool in_layout = false;
    // FAIL ends the test if the read succeeds. The message is checked as well as the type, because
    // a StreamError alone would not show that the decoded size was the reason.
    try {
      ReadLayoutInto(dir / "bomb.dat", back, cfg, in_layout);
      FAIL() << "read";
    } catch (const stream::StreamError& e) {
      EXPECT_NE(std::string(e.what()).find("content decodes"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(back.Components().empty());
    // As values the two cases would take 600 MB and 10 GB, both above this bound of 512 MB, so
    // staying below it shows that the refusal comes first. A sanitizer's own memory would distort
    // the figure.
    if (!testing_support::memory_sanitized()) {
      EXPECT_LT(testing_support::peak_rss_kb(), 512 * 1024) << "KB at the peak";
    }
  }
}

// A layout the reader would refuse is not written: the old file stays, and the refusal says
// which limit it passed. Below the limit what is written reads back.
TEST_F(LayoutFileTest, WhatIsWrittenIsReadAgain) {
  const auto path = dir / "big.dat";
  TCanvasPanel small;
  fill(small);
  WriteLayoutTo(path, small);
  const auto before = testing_support::read_bytes(path);
  // Places lamps on a grid of 80 by 60 cells of 20 pixels, which just fills the panel: lamp 85 is
  // in column 5, row 1, at 100, 20. After 4800 lamps the positions repeat, but each lamp keeps its
  // own Tag.
  auto lamps = [](TCanvasPanel& panel, int n) {
    panel.SetBounds(0, 0, 1600, 1200);
    for (int i = 0; i < n; ++i) {
      auto c = ComponentRegistry::instance().create("TLamp2");
      c->SetBounds(i % 80 * 20, i / 80 % 60 * 20, 18, 18);
      c->Tag = i;
      panel.Add(std::move(c));
    }
  };
  {
    TCanvasPanel many;
    lamps(many, 21000);
    try {
      WriteLayoutTo(path, many);
      ADD_FAILURE() << "written";
    } catch (const LayoutError& e) {
      // rfind from position 0 can match only at the very start, so a result of 0 means the message
      // begins with this prefix.
      EXPECT_EQ(std::string(e.what()).rfind("cannot write " + path.string() + ": ", 0), 0u)
          << e.what();
      EXPECT_NE(std::string(e.what()).find("decodes larger than 128 MB"), std::string::npos)
          << e.what();
    }
    EXPECT_EQ(testing_support::read_bytes(path), before) << "the file stays as it was";
  }
  TCanvasPanel fewer;
  // With the refusal of 21000 this puts the limit between the two counts. If a lamp came to save
  // more data, 15000 could pass the limit as well.
  lamps(fewer, 15000);
  WriteLayoutTo(path, fewer);
  TCanvasPanel back;
  bool in_layout = false;
  ReadLayoutInto(path, back, cfg, in_layout);
  EXPECT_EQ(back.Components().size(), 15000u);
}

// The tree is built by hand because the registry cannot make such a component. The reader has to
// throw on the child, not skip it and load the rest.
TEST_F(LayoutFileTest, UnknownClassIsRefused) {
  stream::Component root;
  root.class_name = "TCanvasPanel";
  stream::Component child;
  child.class_name = "TNoSuchThing";
  child.name = "X";
  root.children.push_back(child);
  testing_support::write_bytes(dir / "odd.res", stream::write_resource("Layout", root));
  TCanvasPanel back;
  bool in_layout = false;
  EXPECT_ANY_THROW(ReadLayoutInto(dir / "odd.res", back, cfg, in_layout));
}

// Checks what the reader makes of the two older classes and of two buttons with mask tags. fill
// leaves the older classes out because they return under another class name, which expect_same
// would report.
TEST_F(LayoutFileTest, OlderComponentsAreConverted) {
  TCanvasPanel old;
  auto lamp = std::make_unique<TLamp>();
  lamp->SetColour1(0x0000FF);
  lamp->SetColour2(0x00FF00);
  lamp->SetCaption("WIN");
  lamp->Shape = gstEllipse;
  lamp->SetBounds(5, 6, 30, 20);
  // Bit 28 adds 256 to the low byte: 44 + 256 = 300, the number expected in the converted lamp's
  // Hint.
  lamp->Tag = 0x10000000 | 44;  // lamp 300
  old.Add(std::move(lamp));
  auto button = std::make_unique<TzNWColorBtn>();
  button->Colour1 = 0x00FFFF;
  button->Colour2 = 0;
  button->Caption = "START";
  button->Tag = 7 << 8;
  button->SetBounds(50, 6, 40, 20);
  old.Add(std::move(button));
  auto aux = std::make_unique<TzcShapeBitColBtn>();
  // Bit 15 is part of the mask field, so only masks with bit 7 can be matched.
  aux->Tag = (AuxInputMasks[9] << 8) | 9;
  old.Add(std::move(aux));
  auto plain = std::make_unique<TzcShapeBitColBtn>();
  plain->Tag = 0x8000 | (0x7F << 8);  // a mask no entry holds
  old.Add(std::move(plain));
  testing_support::write_bytes(dir / "old.res", stream::write_resource("Layout", old.SaveLayout()));

  TCanvasPanel back;
  bool in_layout = false;
  ReadLayoutInto(dir / "old.res", back, cfg, in_layout);
  ASSERT_EQ(back.Components().size(), 4u);
  std::vector<std::string> classes;
  for (const auto& c : back.Components()) classes.push_back(c->ClassName());
  EXPECT_EQ(std::count(classes.begin(), classes.end(), "TLamp2"), 1);
  EXPECT_EQ(std::count(classes.begin(), classes.end(), "TzcShapeBitColBtn"), 3);
  for (const auto& c : back.Components()) {
    if (auto* l = dynamic_cast<TLamp2*>(c.get())) {
      EXPECT_EQ(l->Colour1(), 0x0000FF);
      EXPECT_EQ(l->Colour2(), 0x00FF00);
      EXPECT_EQ(l->Caption(), "WIN");
      EXPECT_EQ(l->Shape(), gstEllipse);
      EXPECT_EQ(l->SurfaceType(), stBrushOpaque);
      EXPECT_EQ(l->Tag, 0x10000000 | 44);
      EXPECT_EQ(l->Hint, "300");
      EXPECT_EQ(l->Left, 5);
    } else if (auto* b = dynamic_cast<TzcShapeBitColBtn*>(c.get())) {
      // Three buttons now share this class, the converted one and two that had it already. They
      // are told apart by caption, then by the low byte 9; what is left is the one with the
      // unmatched mask.
      if (b->Caption == "START") {
        EXPECT_EQ(b->OnColor, 0x00FFFF);
        EXPECT_EQ(b->OffColor, colors::clBtnFace) << "a zero second colour gives the face";
        EXPECT_EQ(b->Tag, 7 << 8);
        EXPECT_FALSE(b->ShowFocus);
      } else if ((b->Tag & 0xFF) == 9) {
        // The tag went in with the mask itself in bits 8 to 15. It comes back as 0x80000909: that
        // field now holds the index 9, the low byte is kept, and bit 31 marks an auxiliary input.
        EXPECT_EQ(static_cast<uint32_t>(b->Tag), 0x80000000u | (9 << 8) | 9) << "mask index";
      } else {
        EXPECT_EQ(b->Tag, 0) << "no matching mask: a plain input";
      }
    }
  }
}

class LayoutFreePascalTest : public testing_support::FreePascalTest {
 protected:
  LayoutFreePascalTest() {
    register_layout_classes();
    reset_settings();
  }
  ~LayoutFreePascalTest() override { reset_settings(); }
};

// Joins four bytes, lowest first; FF FF FF FF gives -1, the end tag. The top byte is made unsigned
// before the shift, since a value above 0x7F would not fit an int. The caller must make sure that
// at + 4 is within the vector.
int32_t le32(const std::vector<uint8_t>& b, std::size_t at) {
  return static_cast<int32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
                              (static_cast<uint32_t>(b[at + 3]) << 24));
}

// The resource after a .dat's records is the platform's own format, as another implementation
// of it reads it.
TEST_F(LayoutFreePascalTest, ItReadsTheLayoutOfADat) {
  TCanvasPanel panel;
  panel.Name = "MainPanel";
  panel.SetBounds(0, 0, 320, 200);
  auto lamp = std::make_unique<TLamp2>();
  lamp->Name = "WinLamp";
  lamp->SetCaption("WIN");
  lamp->SetColour1(0x0000FF);
  lamp->SetShape(gstEllipse);
  lamp->SetBounds(5, 6, 30, 20);
  panel.Add(std::move(lamp));
  auto button = std::make_unique<TzcShapeBitColBtn>();
  button->Name = "Start";
  button->Caption = "START";
  button->Tag = 7 << 8;
  panel.Add(std::move(button));
  auto label = std::make_unique<TLabel>();
  label->Name = "Credits";
  label->Caption = "Credit";
  panel.Add(std::move(label));
  auto logo = std::make_unique<TImage>();
  logo->Name = "Logo";
  logo->Picture = QImage(2, 2, QImage::Format_RGB32);
  logo->Picture.fill(qRgb(0x12, 0x34, 0x56));
  logo->Tag = 0x10000;
  panel.Add(std::move(logo));
  auto reel = std::make_unique<TReel>();
  reel->Name = "Reel1";
  reel->SetStops(12);
  panel.Add(std::move(reel));
  WriteLayoutTo(dir_ / "panel.dat", panel);

  std::vector<uint8_t> content;
  {
    // The size found by seeking to the end is that of the content as this stream delivers it, and
    // the position has to return to the start before ReadBuffer.
    TECLFileStream in(dir_ / "panel.dat", fmOpenRead, "", eclNone);
    const int64_t size = in.Seek(0, SeekOrigin::kEnd);
    in.Seek(0, SeekOrigin::kBeginning);
    content.resize(static_cast<std::size_t>(size));
    in.ReadBuffer(content.data(), size);
  }
  std::size_t at = 0;
  // Each record is a tag and a length of four bytes each, then that many bytes: a length of 10
  // moves at on by 18. Tag -1 ends the list, and its length is not used, so at is left on the
  // first byte of the resource. A negative length must stop the walk, as the cast would make it
  // huge.
  for (;;) {
    ASSERT_LE(at + 8, content.size()) << "no end record";
    const int32_t tag = le32(content, at), length = le32(content, at + 4);
    at += 8;
    if (tag == -1) break;
    ASSERT_GE(length, 0) << "record " << tag;
    at += static_cast<std::size_t>(length);
  }
  testing_support::write_bytes(
      dir_ / "layout.res",
      std::vector<uint8_t>(content.begin() + static_cast<long>(at), content.end()));
  const std::string text =
      run("totext", (dir_ / "layout.res").string(), (dir_ / "layout.txt").string());
  // The tags appear in decimal: 1792 is 7 << 8 and 65536 is 0x10000. clRed stands for 0x0000FF, as
  // these colours keep red in the low byte.
  for (const char* want :
       {"object MainPanel: TCanvasPanel", "Width = 320", "object WinLamp: TLamp2",
        "Caption = 'WIN'", "Colour1 = clRed", "Shape = gstEllipse",
        "object Start: TzcShapeBitColBtn", "Caption = 'START'", "Tag = 1792",
        "object Credits: TLabel", "Caption = 'Credit'", "object Logo: TImage", "Tag = 65536",
        "Picture.Data = {", "07544269746D6170", "object Reel1: TReel", "Stops = 12"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text.substr(0, 4000);
}

}  // namespace
