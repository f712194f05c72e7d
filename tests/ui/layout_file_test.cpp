// ctest-labels: files
#include "ui/layout_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "components/component.h"
#include "components/tcanvaspanel.h"
#include "container/ecl_stream.h"
#include "framework/config_model.h"
#include "framework/settings.h"
#include "platform/stream/component_stream.h"
#include "test_support.h"

namespace {

using testing_support::TempDir;

const char* const kLayoutClasses[] = {
    "TLamp",     "TLamp2",    "TImage",     "TSevenSegment", "TzNWColorBtn", "TzcShapeBitColBtn",
    "TCheckBox", "TLabel",    "TzLed",      "TReel",         "TFrame2",      "TAlpha",
    "TDiscReel", "TBandReel", "TFancyReel", "TDotmatrix",    "TDotAlpha",    "TBFMLED"};

// Properties a component sets for itself when it is loaded.
const std::set<std::string> kGainsOnLoad = {"TReel.Darkness"};  // from its mask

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
      auto c = ComponentRegistry::instance().create(name);
      if (!c) continue;
      // The dot displays size themselves from their grid: each keeps its own size.
      c->SetBounds(10 + 20 * i, 5 + 7 * i, c->Width, c->Height);
      c->Tag = 0x100 + i;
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
    auto ra = a.SaveLayout(), rb = b.SaveLayout();
    ASSERT_EQ(ra.children.size(), rb.children.size());
    for (std::size_t i = 0; i < ra.children.size(); ++i) {
      const auto& ca = ra.children[i];
      const auto& cb = rb.children[i];
      EXPECT_EQ(ca.class_name, cb.class_name);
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
  int classes = 0;
};

TEST_F(LayoutFileTest, DatRoundTripKeepsComponentsAndSettings) {
  TCanvasPanel panel;
  fill(panel);
  ASSERT_GE(classes, 10);
  settings.machine_options.LED = 3;
  settings.machine_options.Reel = 2;
  std::strcpy(settings.game_identity.name.data(), "Round");
  WriteLayoutTo(dir / "panel.dat", panel);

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
  ReadLayoutTitle(dir / "none.dat", name, version);
  EXPECT_EQ(name, "");
}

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

TEST_F(LayoutFileTest, DamagedFilesThrowAndLeaveAnEmptyPanel) {
  TCanvasPanel panel;
  fill(panel);
  WriteLayoutTo(dir / "good.dat", panel);
  auto good = testing_support::read_bytes(dir / "good.dat");
  std::vector<std::pair<std::string, std::vector<uint8_t>>> cases;
  auto flipped = good;
  flipped[flipped.size() / 2] ^= 0x55;
  cases.push_back({"flipped.dat", flipped});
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

}  // namespace
