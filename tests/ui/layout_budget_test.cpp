// ctest-labels: files layout
// The memory ceiling of a layout's pictures: every class charges what it allocates before it
// allocates it, and a small file asking for more than the ceiling is refused.
#include <gtest/gtest.h>
#include <malloc.h>

#include <QImage>
#include <string>
#include <vector>

#include "components/bitmap32.h"
#include "components/component.h"
#include "components/pixel_budget.h"
#include "components/tcanvaspanel.h"
#include "container/ecl_stream.h"
#include "machine/settings.h"
#include "model/config_model.h"
#include "model/layout_records.h"
#include "platform/stream/component_stream.h"
#include "test_support.h"
#include "ui/layout_file.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TAVO_SANITIZED_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TAVO_SANITIZED_HEAP 1
#endif
#endif
#ifdef TAVO_SANITIZED_HEAP
#include <sanitizer/allocator_interface.h>
#endif

namespace {

// The layout's pictures past their ceiling, or a reel's past its own.
bool budget_refusal(const std::string& what) {
  return what == "its pictures would be larger than 192 MB" || what == "Invalid Layout";
}

using stream::Value;

// Bytes the process holds from the heap now (the sanitizer's own count under one).
int64_t heap_in_use() {
#ifdef TAVO_SANITIZED_HEAP
  return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#else
  const struct mallinfo2 m = mallinfo2();
  return static_cast<int64_t>(m.uordblks + m.hblkhd);
#endif
}
using testing_support::TempDir;

void set_int(stream::Component& c, const char* name, int64_t v) {
  for (auto& p : c.props)
    if (p.name == name) {
      p.value = Value::integer(v);
      return;
    }
  c.props.push_back({name, Value::integer(v)});
}

stream::Component panel_record(int w, int h) {
  stream::Component root;
  root.class_name = "TCanvasPanel";
  root.name = "Panel";
  set_int(root, "Width", w);
  set_int(root, "Height", h);
  return root;
}

stream::Component component_record(const std::string& cls, int n, int w, int h) {
  stream::Component c;
  c.class_name = cls;
  c.name = "C" + std::to_string(n);
  set_int(c, "Width", w);
  set_int(c, "Height", h);
  return c;
}

// Every picture property of the class holds a side x side picture of stripes, so that keyed
// copies and runs are as many as they get.
void give_pictures(stream::Component& c, int side) {
  QImage pic(side, side, QImage::Format_RGB32);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) pic.setPixel(x, y, (x + y) % 2 ? qRgb(255, 0, 0) : 0);
  auto cls = ComponentRegistry::instance().create(c.class_name);
  for (const PropInfo& p : cls->Properties()) {
    if (p.kind == PropKind::Bitmap) {
      c.props.push_back({p.name, Value::binary(bitmap_payload(pic))});
    } else if (p.kind == PropKind::Picture) {
      std::vector<uint8_t> v = {7, 'T', 'B', 'i', 't', 'm', 'a', 'p'};
      const std::vector<uint8_t> data = bitmap_payload(pic);
      v.insert(v.end(), data.begin(), data.end());
      c.props.push_back({p.name, Value::binary(v)});
    } else if (p.kind == PropKind::Bitmap32) {
      Bitmap32 b;
      b.Assign(pic);
      c.props.push_back({p.name, Value::binary(b.SaveData())});
    }
  }
}

class LayoutBudgetTest : public ::testing::Test {
 protected:
  LayoutBudgetTest() {
    register_layout_classes();
    reset_settings();
  }
  ~LayoutBudgetTest() override { reset_settings(); }

  // A layout of pictures as a resource file: the container's packing would only add time.
  std::filesystem::path write_res(const stream::Component& root) {
    const auto path = dir / "layout.res";
    testing_support::write_bytes(path, stream::write_resource("Layout", root));
    return path;
  }
  // As the program keeps it: the settings records and the resource in a container.
  std::filesystem::path write_dat(const stream::Component& root) {
    std::vector<uint8_t> content = WriteLayoutRecords();
    const std::vector<uint8_t> res = stream::write_resource("Layout", root);
    content.insert(content.end(), res.begin(), res.end());
    const auto path = dir / "layout.dat";
    TECLFileStream out(path, fmCreate, "", eclNormal);
    out.WriteBuffer(content.data(), static_cast<int64_t>(content.size()));
    out.Commit();
    return path;
  }

  TempDir dir;
  config::ConfigModel cfg;
  bool in_layout = false;
};

// What a class holds once its layout is read and painted is no more than it was charged:
// a class that allocates a picture without charging it fails here.
TEST_F(LayoutBudgetTest, EveryClassChargesThePicturesItKeeps) {
  // What fonts and small tables take; a layer of the component's size not charged is twice it.
  constexpr int64_t kSlack = 1ll << 20;
  const auto names = ComponentRegistry::instance().class_names();
  ASSERT_FALSE(names.empty());
  for (const std::string& cls : names) {
    SCOPED_TRACE(cls);
    // As large as the picture reel's own ceiling lets it be.
    stream::Component root = panel_record(1024, 1024);
    stream::Component c = component_record(cls, 1, 720, 720);
    give_pictures(c, 256);
    root.children.push_back(c);
    const auto path = write_res(root);
    {
      // The first reading warms what the program keeps for good (fonts, caches).
      TCanvasPanel warm;
      EXPECT_NO_THROW(ReadLayoutInto(path, warm, cfg, in_layout));
    }
    TCanvasPanel panel;
    const int64_t before = heap_in_use();
    pixel_budget::LoadScope budget;
    try {
      ReadLayoutInto(path, panel, cfg, in_layout);
    } catch (const std::exception& e) {
      FAIL() << e.what() << " after " << budget.charged() << " bytes";
    }
    ASSERT_EQ(panel.Components().size(), 1u);
    const int64_t held = heap_in_use() - before;
    EXPECT_LE(held, budget.charged() + kSlack)
        << "held " << held << " bytes, charged " << budget.charged();
  }
}

TEST_F(LayoutBudgetTest, LayoutsPastTheCeilingAreRefusedBeforeTheirPicturesAreMade) {
  struct Case {
    const char* name;
    int panel_side;
    std::vector<std::string> classes;
    int count, w, h;
  };
  const Case cases[] = {
      {"one drum reel of 8192 x 4096", 640, {"TFancyReel"}, 1, 8192, 4096},
      {"eight drum reels of 8192 x 4096", 640, {"TFancyReel"}, 8, 8192, 4096},
      {"two of every reel at 8192 x 4096",
       640,
       {"TReel", "TDiscReel", "TBandReel", "TFancyReel"},
       2,
       8192,
       4096},
      {"large displays on the largest panel",
       TCanvasPanel::kMaxSide,
       {"TAlpha", "TDotAlpha", "TDotmatrix", "TBFMLED"},
       2,
       8192,
       8192},
      {"large displays on a large panel",
       4096,
       {"TAlpha", "TDotAlpha", "TDotmatrix", "TBFMLED"},
       2,
       8192,
       4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stream::Component root = panel_record(c.panel_side, c.panel_side);
    int n = 0;
    for (const auto& cls : c.classes)
      for (int i = 0; i < c.count; ++i)
        root.children.push_back(component_record(cls, ++n, c.w, c.h));
    const auto path = write_dat(root);
    ASSERT_LT(std::filesystem::file_size(path), 1u << 20);
    TCanvasPanel panel;
    try {
      ReadLayoutInto(path, panel, cfg, in_layout);
      FAIL() << "read";
    } catch (const stream::StreamError& e) {
      EXPECT_TRUE(budget_refusal(e.what())) << e.what();
    }
    EXPECT_TRUE(panel.Components().empty());
    if (!testing_support::memory_sanitized()) {
      EXPECT_LT(testing_support::peak_rss_kb(), 512 * 1024) << "KB at the peak";
    }
  }
}

// Whatever the class, eight of it at the largest size with large pictures either load within
// the ceiling or are refused with the layout's message.
TEST_F(LayoutBudgetTest, EightOfAnyClassAtTheLargestSizeStayWithinTheCeiling) {
  for (const std::string& cls : ComponentRegistry::instance().class_names()) {
    SCOPED_TRACE(cls);
    stream::Component root = panel_record(1024, 768);
    for (int i = 0; i < 8; ++i) {
      stream::Component c = component_record(cls, i + 1, 8192, 8192);
      give_pictures(c, 256);
      root.children.push_back(c);
    }
    const auto path = write_res(root);
    TCanvasPanel panel;
    pixel_budget::LoadScope budget;
    try {
      ReadLayoutInto(path, panel, cfg, in_layout);
    } catch (const stream::StreamError& e) {
      EXPECT_TRUE(budget_refusal(e.what())) << e.what();
    }
    EXPECT_LE(budget.charged(), pixel_budget::kLayoutCeiling);
    if (!testing_support::memory_sanitized()) {
      EXPECT_LT(testing_support::peak_rss_kb(), 512 * 1024) << "KB at the peak";
    }
  }
}

}  // namespace
