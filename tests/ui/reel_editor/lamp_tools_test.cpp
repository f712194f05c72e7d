// ctest-labels: lamp-images
#include "ui/reel_editor/lamp_tools.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include "components/tcanvaspanel.h"
#include "components/tmanyshape.h"
#include "components/treel.h"
#include "machine/settings.h"
#include "panel_controls.h"
#include "reel_pictures.h"
#include "test_support.h"
#include "ui/designer/designer_view.h"
#include "ui/main_play.h"
#include "ui/main_window.h"
#include "ui/reel_editor/lamp_images.h"
#include "ui/settings_store.h"

namespace {

using designer::DesignerView;

// Runs the lamp commands through the real window and its menus. The dialogs are replaced by
// functions that record their text, so no test waits for a user, and answer decides what each
// confirmation returns.
class LampToolsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings are shared by the whole process, so they are reset before the window is used
    // and again in TearDown, keeping one test's changes from the next.
    reset_settings();
    w.show();
    view = w.findChild<DesignerView*>();
    tools = w.findChild<LampImageTools*>();
    ASSERT_TRUE(view && tools);
    tools->dialogs.confirm = [this](const std::string& t) {
      asked.push_back(t);
      return answer;
    };
    tools->dialogs.message = [this](const std::string& t, const std::string& caption) {
      messages.push_back(caption + ": " + t);
    };
    // Exports go to the game folder, so it is pointed at the temporary directory.
    w.model().GameDir = dir.path().string();
    const QImage bg = filled(300, 200, Qt::darkGreen);
    panel().LoadBackground(&bg);
  }
  void TearDown() override { reset_settings(); }
  TCanvasPanel& panel() { return *w.play()->panel(); }
  QAction* item(const char* caption) {
    return DesignerView::item(w.command(MenuCommand::kLampImages)->menu(), caption);
  }
  // One lamp number can belong to several lamps, so the map holds a list for each. Its links are
  // untyped, and the cast back relies on TComponent pointers having been stored. The index n is
  // not checked.
  std::vector<TComponent*> of_lamp(int n) {
    std::vector<TComponent*> out;
    for (const auto& e : w.play()->layout().tables.LampMap[static_cast<size_t>(n)])
      out.push_back(static_cast<TComponent*>(const_cast<void*>(e.links.control)));
    return out;
  }

  // Declared before the window, so it is destroyed after it and the folder outlives everything the
  // window does.
  testing_support::TempDir dir;
  TForm1 w{std::make_unique<MemorySettingsStore>()};
  DesignerView* view = nullptr;
  LampImageTools* tools = nullptr;
  std::vector<std::string> asked, messages;
  bool answer = true;
};

TEST_F(LampToolsWindow, CommandsWaitForEditModeAndTheirConfirm) {
  ASSERT_TRUE(w.command(MenuCommand::kLampImages)->isEnabled());
  for (const char* c : {"Export On Lamp Images", "Import On Lamp Images", "Extract On Lamp Images",
                        "Extract Off Lamp Images", "Mask Off Images", "Change To Graphic"})
    ASSERT_NE(item(c), nullptr) << c;
  auto* lamp = static_cast<TLamp2*>(view->model().CreateLamp(5, 5, 10, 10, 0xFF));
  ASSERT_NE(lamp, nullptr);

  // Outside edit mode the menu stays enabled, but its commands must do nothing, not even ask for
  // confirmation.
  item("Extract On Lamp Images")->trigger();
  item("Change To Graphic")->trigger();
  EXPECT_TRUE(lamp->OnImage1().isNull()) << "not in edit mode";
  EXPECT_TRUE(asked.empty());

  view->model().SetEditMode(true);
  // Extraction asks no question: the list checked below holds only the export and the conversion.
  item("Extract On Lamp Images")->trigger();
  EXPECT_EQ(lamp->OnImage1().size(), lamp->BoundsRect().size());
  // A refusal must leave no trace, so the checks look for a message, a written file and a changed
  // lamp.
  answer = false;
  item("Export On Lamp Images")->trigger();
  item("Change To Graphic")->trigger();
  EXPECT_EQ(asked, (std::vector<std::string>{"Export Lamps, Are you sure ?",
                                             "Convert to graphics, Are you sure ?"}));
  EXPECT_TRUE(messages.empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "background.bmp"));
  EXPECT_FALSE(lamp->Trans());

  answer = true;
  item("Export On Lamp Images")->trigger();
  // Only the accepted export reports; the count of one also shows that the refused attempt added
  // nothing.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Information: 1 lamp(s) exported to " + dir.path().string());
  EXPECT_TRUE(std::filesystem::exists(dir / "10_10_5_1.bmp"));
  item("Change To Graphic")->trigger();
  EXPECT_TRUE(lamp->Trans());
  EXPECT_TRUE(w.model().LayoutEdited);
}

// Covers four files in one import: a lamp that fits, one that does not, a name that is no lamp,
// and a background.
TEST_F(LampToolsWindow, ImportReplacesTheLampsOfEachNumber) {
  view->model().SetEditMode(true);
  // Two lamps share number 7, so the import has to remove both before the single new one takes
  // their place.
  view->model().CreateLamp(7, 7, 10, 10, 0xFF);
  view->model().CreateLamp(7, 7, 50, 10, 0xFF);
  TComponent* kept = view->model().CreateLamp(8, 8, 90, 10, 0xFF);
  ASSERT_EQ(of_lamp(7).size(), 2u);
  ASSERT_TRUE(
      filled(33, 21, Qt::yellow).save(QString::fromStdString((dir / "120_45_7_1.bmp").string())));
  // Position 5000, 5000 is far outside the panel. The existing lamp 8 must survive, so whether the
  // new lamp fits has to be known before the old one is removed.
  ASSERT_TRUE(
      filled(30, 20, Qt::red).save(QString::fromStdString((dir / "5000_5000_8_1.bmp").string())));
  ASSERT_TRUE(
      filled(300, 200, Qt::blue).save(QString::fromStdString((dir / "background.bmp").string())));
  ASSERT_TRUE(filled(4, 4, Qt::red).save(QString::fromStdString((dir / "lamp.bmp").string())));
  tools->dialogs.open_files = [this] {
    return std::vector<std::string>{(dir / "120_45_7_1.bmp").string(),
                                    (dir / "5000_5000_8_1.bmp").string(),
                                    (dir / "lamp.bmp").string(), (dir / "background.bmp").string()};
  };
  item("Import On Lamp Images")->trigger();

  auto lamps = of_lamp(7);
  ASSERT_EQ(lamps.size(), 1u);
  auto* made = dynamic_cast<TLamp2*>(lamps[0]);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->BoundsRect(), QRect(120, 45, 33, 21));
  EXPECT_TRUE(made->Trans());
  EXPECT_TRUE(made->Tag & lamp_images::kGraphicLampBit);
  EXPECT_EQ(made->OnImage1().convertToFormat(QImage::Format_RGB32), filled(33, 21, Qt::yellow));
  EXPECT_EQ(of_lamp(8), std::vector<TComponent*>{kept}) << "the lamp at the edge would not fit";
  // The background comes last in the list, after two refused files, so this also shows that a
  // refusal does not end the import.
  EXPECT_EQ(panel().GetBackground().convertToFormat(QImage::Format_RGB32),
            filled(300, 200, Qt::blue));
  // Problems are gathered into one message that names both refused files, instead of one dialog
  // for each.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("lamp.bmp"), std::string::npos);
  EXPECT_NE(messages[0].find("5000_5000_8_1.bmp"), std::string::npos);
  EXPECT_TRUE(w.model().LayoutEdited);
}

TEST_F(LampToolsWindow, PopupCommandsActOnTheCurrentComponent) {
  auto* reel = testing_support::add_control<TReel>(panel(), 0, QRect(20, 30, 40, 50));
  auto* lamp = static_cast<TLamp2*>(view->model().CreateLamp(3, 3, 100, 100, 0xFF));
  QMenu* popup = view->PropertiesMenu();
  // The popup commands read the current component from the layout, so the test sets it directly
  // where a user would click.
  w.play()->layout().CurrentComponent = reel;
  // Edit mode is never switched on in this test, and the popup commands must still work, unlike
  // those of the lamp menu.
  DesignerView::item(popup, "Set Reel Background")->trigger();
  DesignerView::item(popup, "Extract Bitmap")->trigger();
  EXPECT_EQ(reel->Background().size(), QSize(40, 50));
  EXPECT_EQ(reel->Background().pixelColor(0, 0), QColor(Qt::darkGreen));
  w.play()->layout().CurrentComponent = lamp;
  // On a lamp this command has no effect, so the picture found further down can only come from
  // Extract Bitmap.
  DesignerView::item(popup, "Set Reel Background")->trigger();
  EXPECT_TRUE(lamp->OnImage1().isNull());
  DesignerView::item(popup, "Extract Bitmap")->trigger();
  EXPECT_EQ(lamp->OnImage1().pixelColor(0, 0), QColor(Qt::darkGreen)) << "in any mode";
}

}  // namespace
