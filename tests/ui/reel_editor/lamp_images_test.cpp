// ctest-labels: lamp-images
#include "ui/reel_editor/lamp_images.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "components/gdi.h"
#include "components/tcanvaspanel.h"
#include "components/tfancyreel.h"
#include "components/tmanyshape.h"
#include "components/treel.h"
#include "panel_controls.h"
#include "platform/file_util.h"
#include "reel_pictures.h"
#include "test_support.h"

namespace {

using namespace lamp_images;
using testing_support::add_control;

// Colours go in reading order: a top left, b top right, c bottom left, d bottom right. The order
// matters in the masking tests, where c sets the key colour of an on picture.
QImage two_by_two(QRgb a, QRgb b, QRgb c, QRgb d) {
  QImage img(2, 2, QImage::Format_RGB32);
  img.setPixel(0, 0, a);
  img.setPixel(1, 0, b);
  img.setPixel(0, 1, c);
  img.setPixel(1, 1, d);
  return img;
}

// A background whose every pixel is its own colour, so that a crop shows where it came from.
QImage ramp(int w, int h) {
  // Red holds x and green holds y in eight bits each, so colours stay unique only while w and h
  // are at most 256. The largest ramp here is 100 by 60.
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x, y, 7));
  return img;
}

// The four numbers are left, top, lamp number and serial. Left may be negative, the extension may
// be in capitals, and the highest lamp number taken is 319. A missing, empty, overflowing or
// trailing part refuses the whole name instead of yielding a partial result.
TEST(LampImageNames, ImportNamesAreReadStrictly) {
  struct Case {
    const char* name;
    std::optional<LampFileName> parsed;
  } cases[] = {
      {"120_45_7_1.bmp", LampFileName{120, 45, 7, 1}},
      {"-3_0_319_12.BMP", LampFileName{-3, 0, 319, 12}},
      {"1_2_320_1.bmp", std::nullopt},  // no such lamp
      {"1_2_-1_1.bmp", std::nullopt},
      {"1_2_3.bmp", std::nullopt},
      {"a_2_3_4.bmp", std::nullopt},
      {"1_2_3_4", std::nullopt},
      {"1_2_3_4x.bmp", std::nullopt},
      {"1__3_4.bmp", std::nullopt},
      {"99999999999_1_1_1.bmp", std::nullopt},
      {"background.bmp", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseLampFileName(c.name), c.parsed) << c.name;
  // Writing a name and reading it back must give the same four numbers, a negative left included,
  // or exported pictures could not be imported again.
  EXPECT_EQ(ParseLampFileName(ExportName(-5, 60, 300, 3)), (LampFileName{-5, 60, 300, 3}));
}

TEST(LampImageNames, ImportPlanTellsEachFileItsPart) {
  // The plan holds one step per path in the order given, so plan[i] speaks of path i. A refused
  // file keeps its place as a skip step, which is why four paths give four steps.
  auto plan =
      PlanImport({"/g/background.bmp", "/g/120_45_7_1.bmp", "/g/lamp.bmp", "/g/Background.bmp"});
  ASSERT_EQ(plan.size(), 4u);
  EXPECT_EQ(plan[0].kind, ImportStep::kBackground);
  EXPECT_EQ(plan[1].kind, ImportStep::kLamp);
  EXPECT_EQ(plan[1].where, (LampFileName{120, 45, 7, 1}));
  EXPECT_EQ(plan[2].kind, ImportStep::kSkip);
  EXPECT_NE(plan[2].message.find("lamp.bmp"), std::string::npos);
  // The lamp names above accept ".BMP" as well, but the background's name gets no such leeway.
  EXPECT_EQ(plan[3].kind, ImportStep::kSkip) << "the background's name is matched exactly";
}

// The on picture decides and the off picture supplies: where on has its key colour the result
// takes that key, elsewhere it takes the off pixel. The result therefore has the same see-through
// shape as the on picture.
TEST(LampImagePictures, MaskOffGivesExactPixels) {
  const QRgb key = qRgb(0, 255, 0), on1 = qRgb(200, 10, 10), on2 = qRgb(9, 9, 200);
  const QImage on = two_by_two(on1, key, key, on2);  // bottom-left is the key
  const QImage off = two_by_two(qRgb(1, 2, 3), qRgb(4, 5, 6), qRgb(7, 8, 9), qRgb(10, 11, 12));
  const QImage r = MaskOff(on, off, 2, 2);
  ASSERT_EQ(r.size(), QSize(2, 2));
  EXPECT_EQ(r.pixel(0, 0), qRgb(1, 2, 3)) << "opaque on: the off pixel stays";
  EXPECT_EQ(r.pixel(1, 0), key) << "see-through on: its key colour";
  EXPECT_EQ(r.pixel(0, 1), key);
  EXPECT_EQ(r.pixel(1, 1), qRgb(10, 11, 12));

  // Outside the smaller picture and the lamp, the result holds the bare mask.
  const QImage narrow = MaskOff(on, filled(1, 2, Qt::red), 2, 2);
  // The off picture is one pixel wide, so column 1 has no off pixels. There the mask itself
  // remains: white at (1, 0), where on is the key, and black at (1, 1), where on is opaque. Column
  // 0 is combined as usual and gives red.
  EXPECT_EQ(narrow.pixel(0, 0), qRgb(255, 0, 0));
  EXPECT_EQ(narrow.pixel(1, 1), qRgb(0, 0, 0));
  EXPECT_EQ(narrow.pixel(1, 0), qRgb(255, 255, 255));
  // A lamp of 1 by 1 limits the combining to pixel (0, 0). The result still reaches (1, 1), which
  // keeps the black of the opaque mask.
  const QImage small_lamp = MaskOff(on, off, 1, 1);
  EXPECT_EQ(small_lamp.pixel(0, 0), qRgb(1, 2, 3));
  EXPECT_EQ(small_lamp.pixel(1, 1), qRgb(0, 0, 0));

  // Without an on picture there is no mask, so the result is null. Without an off picture the mask
  // alone comes back, white where on is see-through.
  EXPECT_TRUE(MaskOff(QImage(), off, 2, 2).isNull());
  EXPECT_EQ(MaskOff(on, QImage(), 2, 2).pixel(1, 0), qRgb(255, 255, 255));
}

TEST(LampImagePictures, CropsTakeTheBackgroundUnderTheBounds) {
  const QImage bg = ramp(50, 40);
  // The crop starts at (10, 5), so its last pixel (3, 2) must come from background pixel (13, 7).
  auto c = CropUnder(bg, QRect(10, 5, 4, 3));
  ASSERT_TRUE(c);
  EXPECT_EQ(c->size(), QSize(4, 3));
  EXPECT_EQ(c->pixel(3, 2), qRgb(13, 7, 7));
  // Each rectangle leaves the 50 by 40 background on one side: 48 + 4 is 52, 38 + 4 is 42, and the
  // other two start at negative positions. A partial overlap gives no crop at all.
  for (QRect r : {QRect(48, 0, 4, 4), QRect(0, 38, 4, 4), QRect(-1, 0, 4, 4), QRect(0, -2, 4, 4)})
    EXPECT_FALSE(CropUnder(bg, r)) << r.x() << "," << r.y();
  EXPECT_FALSE(CropUnder(QImage(), QRect(0, 0, 1, 1)));

  // A reel's crop keeps the full size asked for. Only 4 by 4 pixels lie over the background here,
  // since 46 + 4 is 50 and 36 + 4 is 40; the rest is filled with black.
  const QImage reel = CropForReel(bg, QRect(46, 36, 8, 8));
  EXPECT_EQ(reel.size(), QSize(8, 8));
  EXPECT_EQ(reel.format(), QImage::Format_RGB888);
  EXPECT_EQ(reel.pixel(0, 0), qRgb(46, 36, 7));
  EXPECT_EQ(reel.pixel(7, 7), qRgb(0, 0, 0)) << "beyond the background";
}

class LampImagePanel : public ::testing::Test {
 protected:
  LampImagePanel() {
    // The panel is larger than its background, so a lamp can lie within the panel and still have
    // no background beneath it.
    panel.resize(200, 100);
    const QImage bg = ramp(100, 60);
    panel.LoadBackground(&bg);
  }
  TLamp2* lamp(int32_t tag, QRect r) { return add_control<TLamp2>(panel, tag, r); }
  TCanvasPanel panel;
  testing_support::TempDir dir;
};

// The return value counts the lamps that received a picture, not the lamps looked at. The flag
// chooses the target: false fills the off picture, true the first on picture.
TEST_F(LampImagePanel, ExtractSkipsLampsBeyondTheBackground) {
  TLamp2* inside = lamp(1, QRect(10, 20, 5, 5));
  // Its right edge would be 98 + 5 = 103, past the width of 100. The next lamp ends at 58 + 5 =
  // 63, past the height of 60.
  TLamp2* beyond = lamp(2, QRect(98, 10, 5, 5));
  TLamp2* below = lamp(3, QRect(0, 58, 5, 5));
  EXPECT_EQ(ExtractLampImages(panel, false), 1);
  EXPECT_EQ(inside->OffImage().pixel(4, 4), qRgb(14, 24, 7));
  EXPECT_TRUE(inside->OnImage1().isNull());
  EXPECT_TRUE(beyond->OffImage().isNull());
  EXPECT_TRUE(below->OffImage().isNull());
  EXPECT_EQ(ExtractLampImages(panel, true), 1);
  EXPECT_EQ(inside->OnImage1().pixel(0, 0), qRgb(10, 20, 7));
}

TEST_F(LampImagePanel, ExportNumbersFilesAndWritesTheBackground) {
  TLamp2* a = lamp(7, QRect(10, 20, 5, 5));
  // A lamp number above 255 does not fit the tag's low byte: bit 28 adds 256, so 256 + 44 gives
  // lamp 300, the number its file name must carry.
  TLamp2* high = lamp((1 << 28) | 44, QRect(30, 4, 6, 6));  // lamp 300
  lamp(9, QRect(0, 0, 4, 4));                               // no on picture: no file
  ExtractLampImage(*a, panel.GetBackground(), true);
  ExtractLampImage(*high, panel.GetBackground(), true);

  // The count covers lamps only, so the background written beside them does not raise it to three.
  ExportResult first = ExportLamps(panel, dir.path());
  EXPECT_EQ(first.count, 2);
  EXPECT_TRUE(first.error.empty());
  // Serial 1 of both lamps now exists in the folder, so this run must settle on serial 2 and still
  // report two lamps.
  ExportResult second = ExportLamps(panel, dir.path());
  EXPECT_EQ(second.count, 2);
  for (const char* f :
       {"10_20_7_1.bmp", "10_20_7_2.bmp", "30_4_300_1.bmp", "30_4_300_2.bmp", "background.bmp"})
    EXPECT_TRUE(std::filesystem::exists(dir / f)) << f;
  EXPECT_FALSE(std::filesystem::exists(dir / "0_0_9_1.bmp"));
  EXPECT_EQ(QImage(QString::fromStdString((dir / "10_20_7_2.bmp").string())).pixel(1, 1),
            qRgb(11, 21, 7));
  EXPECT_EQ(QImage(QString::fromStdString((dir / "background.bmp").string())).size(),
            QSize(100, 60));
  EXPECT_EQ(ExportMessage(2, "/games/x"), "2 lamp(s) exported to /games/x");

  // A folder that cannot be opened comes back as text in the result, so a caller has to look at
  // error and not only at count.
  EXPECT_FALSE(ExportLamps(panel, dir / "missing" / "folder").error.empty());
}

// An export never writes over or through what stands at a name, however long the folder's own
// name: a dangling link keeps its name and the next serial is taken.
TEST_F(LampImagePanel, ExportsTakeTheNextSerialBesideALinkAndInAFolderOfFourThousandBytes) {
  namespace fs = std::filesystem;
  TLamp2* a = lamp(7, QRect(10, 20, 5, 5));
  ExtractLampImage(*a, panel.GetBackground(), true);
  // The folder's path is made exactly 4081 bytes long. It still fits Linux's path limit of 4096
  // with the closing zero, but adding "/background.bmp" makes 4096 bytes before that zero, one too
  // many. Only access relative to an open folder can reach such a file.
  fs::path deep = dir.path();
  while (deep.string().size() + 202 < 4081) deep /= std::string(200, 'd');
  // The loop leaves between 1 and 201 bytes for this last name, so it is never empty and stays
  // below the usual limit of 255 bytes for one name.
  deep /= std::string(4081 - deep.string().size() - 1, 'e');
  fs::create_directories(deep);
  for (const fs::path& folder : {dir / "short", deep}) {
    SCOPED_TRACE(folder.string().size());
    fs::create_directories(folder);
    // The checks below go through this descriptor because full paths into the deep folder would be
    // too long.
    const FileDescriptor at(open_folder(folder));
    ASSERT_EQ(::symlinkat("gone.bmp", at.get(), "10_20_7_1.bmp"), 0);
    // The link occupies serial 1, so the two rounds must produce serials 2 and 3.
    for (int round = 0; round < 2; ++round) EXPECT_EQ(ExportLamps(panel, folder).error, "");
    struct stat st {};
    for (const char* n : {"10_20_7_2.bmp", "10_20_7_3.bmp", "background.bmp"}) {
      EXPECT_EQ(::fstatat(at.get(), n, &st, AT_SYMLINK_NOFOLLOW), 0) << n;
      EXPECT_TRUE(S_ISREG(st.st_mode)) << n;
    }
    // Without AT_SYMLINK_NOFOLLOW this call would follow the link and fail on its absent target,
    // even with the link still in place.
    ASSERT_EQ(::fstatat(at.get(), "10_20_7_1.bmp", &st, AT_SYMLINK_NOFOLLOW), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays";
    EXPECT_NE(::fstatat(at.get(), "gone.bmp", &st, 0), 0) << "nothing is written through it";
  }
}

TEST_F(LampImagePanel, LampsBecomeSeeThroughPictureLamps) {
  TLamp2* a = lamp(7, QRect(0, 0, 10, 10));
  a->SetCaption("WIN");
  TLamp2* opaque = lamp(8, QRect(0, 0, 2, 2));
  const QImage on = two_by_two(qRgb(200, 0, 0), qRgb(0, 255, 0), qRgb(0, 255, 0), qRgb(1, 1, 1));
  const QImage off = filled(2, 2, Qt::blue);
  opaque->SetOnImage1(&on);
  opaque->SetOffImage(&off);
  // Neither lamp is see-through yet, so this first pass must change nothing. The same call after
  // ChangeToGraphic does mask the off picture.
  MaskOffImages(panel);
  EXPECT_EQ(opaque->OffImage().convertToFormat(QImage::Format_RGB32), off)
      << "a lamp that is not see-through keeps its off picture";

  ChangeToGraphic(panel);
  for (TLamp2* l : {a, opaque}) {
    EXPECT_EQ(l->Caption(), "");
    EXPECT_EQ(l->SurfaceType(), stBrushImage);
    EXPECT_TRUE(l->Trans());
    EXPECT_TRUE(l->Tag & kGraphicLampBit);
  }
  EXPECT_EQ(a->Tag & 0xFF, 7) << "the lamp number stays";
  MaskOffImages(panel);
  // The on picture's bottom-left green is the key. Pixel (1, 0) is green there and becomes the
  // key; (1, 1) is opaque and keeps the blue of the off picture.
  EXPECT_EQ(opaque->OffImage().pixel(1, 0), qRgb(0, 255, 0));
  EXPECT_EQ(opaque->OffImage().pixel(1, 1), qRgb(0, 0, 255));

  const QImage pic = filled(33, 21, Qt::yellow);
  TLamp2* made = lamp(7, QRect(0, 0, 20, 20));
  // The name gives the position and the picture gives the size, so the lamp's earlier 20 by 20
  // bounds are replaced by 33 by 21 at (120, 45).
  MakePictureLamp(*made, pic, LampFileName{120, 45, 7, 1});
  EXPECT_EQ(made->BoundsRect(), QRect(120, 45, 33, 21));
  EXPECT_EQ(made->OnImage1().convertToFormat(QImage::Format_RGB32), pic);
  EXPECT_EQ(made->OutlineStyle(), gdi::psClear);
  EXPECT_TRUE(made->Trans());
  EXPECT_EQ(made->Tag, 7 | kGraphicLampBit);
}

TEST_F(LampImagePanel, OnlyPictureReelsTakeABackground) {
  auto* reel = add_control<TReel>(panel, 0, QRect(20, 10, 30, 40));
  auto* fancy = add_control<TFancyReel>(panel, 1, QRect(0, 0, 20, 20));
  TLamp2* l = lamp(3, QRect(0, 0, 5, 5));
  EXPECT_TRUE(SetReelBackground(*reel, panel.GetBackground()));
  EXPECT_EQ(reel->Background().size(), QSize(30, 40));
  EXPECT_EQ(reel->Background().pixel(0, 0), qRgb(20, 10, 7));
  EXPECT_TRUE(SetReelBackground(*fancy, panel.GetBackground()));
  // A lamp is refused through the return value and keeps both pictures empty, so the call can be
  // made on a component of another class.
  EXPECT_FALSE(SetReelBackground(*l, panel.GetBackground()));
  EXPECT_TRUE(l->OnImage1().isNull() && l->OffImage().isNull());
}

}  // namespace
