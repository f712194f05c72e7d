// ctest-labels: config
#include "ui/tconfig.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QTabBar>
#include <algorithm>

#include "machine/settings.h"
#include "ui/main_window.h"
#include "ui/settings_store.h"

using namespace config;

namespace {

// These tests drive the configuration window through its own widgets and look for the effect in
// the shared settings, or change the settings or model and look for it in the widgets. A fixture
// resets the global settings and shows a fresh dialog before each test that uses it, and events
// are processed after a tab change so that visibility and layout are current when checked. The
// placement tests work differently: a table feeds plain rectangles to config_placement, and a last
// test opens the window from the main window's menu and measures the real frame.
class TConfigTest : public ::testing::Test {
 protected:
  // The members are built before SetUp runs, so the reset acts on settings that an existing dialog
  // refers to. It is needed because settings is global and would carry one test's switches and
  // coin values into the next.
  void SetUp() override {
    reset_settings();
    dialog.show();
    QApplication::processEvents();
  }
  // isVisible is true for a box just when its ancestors are shown too, so this needs the dialog on
  // screen. Titles are sorted because the loop follows the enum while tab_groups has an order of
  // its own; callers must sort what they compare with.
  std::vector<std::string> shown_boxes() {
    std::vector<std::string> titles;
    for (int g = 0; g < kGroups; ++g)
      if (dialog.group_box(Group(g))->isVisible())
        titles.push_back(dialog.group_box(Group(g))->title().toStdString());
    std::sort(titles.begin(), titles.end());
    return titles;
  }
  // Declared before the dialog, which takes it by reference: members are built in this order and
  // destroyed in reverse, so the model outlives the dialog.
  config::ConfigModel model;
  TConfig dialog{model};
};

TEST_F(TConfigTest, StaysOnTopAndOpensOnEachTabShowingItsBoxes) {
  EXPECT_EQ(dialog.windowTitle(), "Configuration");
  EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
  ASSERT_EQ(dialog.select_tabs()->count(), tab_count());
  // Going down from the last tab makes tab 0 arrive by a real change of index; QTabBar signals
  // nothing when the index set is already the current one.
  for (int t = tab_count() - 1; t >= 0; --t) {
    dialog.select_tabs()->setCurrentIndex(t);
    QApplication::processEvents();
    EXPECT_EQ(dialog.model().selected_tab(), t);
    std::vector<std::string> expected;
    for (Group g : tab_groups(t)) expected.emplace_back(group_caption(g));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(shown_boxes(), expected) << dialog.select_tabs()->tabText(t).toStdString();
  }
  // The main window picks the tab through the model.
  dialog.SelectChange(11);
  EXPECT_EQ(dialog.select_tabs()->currentIndex(), 11);
  EXPECT_TRUE(dialog.group_box(Group::IoMappings)->isVisible());
}

// Banks count from 1 and switches from 0, with switch 0 of bank 1 on the highest bit: a click on 0
// gives 0x80, one on 7 adds 0x01 for 0x81, and a second click on 0 clears its bit and leaves 0x01.
TEST_F(TConfigTest, SwitchClicksSetDipBitsAndBanksMoveSwitches) {
  dialog.SelectChange(11);
  QApplication::processEvents();
  dialog.dip_switch(1, 0)->click();
  EXPECT_EQ(settings.dip_switches[0].load(), 0x80);
  dialog.dip_switch(1, 7)->click();
  EXPECT_EQ(settings.dip_switches[0].load(), 0x81);
  dialog.dip_switch(1, 0)->click();
  EXPECT_EQ(settings.dip_switches[0].load(), 0x01);
  // Bank 3 maps its switches differently: its switch 0 is bit 3, so the byte becomes 0x08 and not
  // 0x80.
  dialog.dip_switch(3, 0)->click();
  EXPECT_EQ(settings.dip_switches[2].load(), 0x08);

  // The way back, from byte to switches: 0x41 is 0x40 + 0x01, and 0x80 shifted right by the switch
  // number gives 0x40 for switch 1 and 0x01 for switch 7.
  dialog.ShowDip2(0x41);
  EXPECT_TRUE(dialog.dip_switch(2, 1)->isChecked());
  EXPECT_TRUE(dialog.dip_switch(2, 7)->isChecked());
  EXPECT_FALSE(dialog.dip_switch(2, 0)->isChecked());
}

TEST_F(TConfigTest, ControlsFollowTheModelAndForwardTheUser) {
  // A reader's change shows at once.
  settings.coin_values.InTriac[3] = 5;
  settings.coin_values.InMeter[0] = 0;
  dialog.ShowCoinSources();
  // Index 3 of the array is listed as number 4, since the captions count from 1.
  EXPECT_EQ(dialog.list(List::CashInSource)->currentText(), "Triac 4");
  EXPECT_EQ(dialog.list(List::CashInMult)->currentText(), "5");
  EXPECT_EQ(dialog.list(List::TokenInSource)->currentIndex(), -1);
  // The user's choice in a list runs its handler.
  dialog.list(List::TokenInSource)->setCurrentIndex(20);
  // Setting the index from code does not emit activated, which QComboBox keeps for a user's
  // choice, so the test emits it by hand to reach the handler.
  Q_EMIT dialog.list(List::TokenInSource)->activated(20);
  dialog.list(List::TokenInMult)->setCurrentIndex(4);
  Q_EMIT dialog.list(List::TokenInMult)->activated(4);
  // The multiplier goes to the source chosen just before it: row 20 of the source list is
  // InSEC[0], and row 4 of the multiplier list stands for 10. The cash source set earlier must
  // keep its 5.
  EXPECT_EQ(settings.coin_values.InSEC[0].load(), 10);
  EXPECT_EQ(settings.coin_values.InTriac[3].load(), 5);

  QLineEdit* sense = dialog.edit(Edit::TMeterSense);
  EXPECT_EQ(sense->maxLength(), 2);
  // setText would not emit textEdited, so typing is imitated by the signal. The text is read as
  // decimal and stored in the high byte: 31 is 0x1F, which gives 0x1F00.
  Q_EMIT sense->textEdited("31");
  EXPECT_EQ(settings.sense.MeterSense.load(), 0x1F00);

  EXPECT_FALSE(dialog.list(List::StakeKey)->isEnabled()) << "Stake / Prize starts disabled";
  // Goes through the model and not the widget, to show that the list follows the model's enabled
  // state.
  dialog.model().set_enabled(List::StakeKey, true);
  EXPECT_TRUE(dialog.list(List::StakeKey)->isEnabled());
  dialog.SetDefaults();
  EXPECT_FALSE(dialog.list(List::StakeKey)->isEnabled());
  EXPECT_EQ(dialog.list(List::CashInSource)->currentIndex(), -1);
}

// Every tab within the screen and the window's first size, each box reachable by scrolling.
TEST_F(TConfigTest, EveryTabFitsTheScreenWithoutResizingTheWindow) {
  const QRect screen = dialog.screen()->availableGeometry();
  // Taken once before the loop, so a tab that makes the window grow fails even if a later tab
  // would shrink it back.
  const QSize first = dialog.size();
  EXPECT_LE(dialog.frameGeometry().width(), screen.width());
  EXPECT_LE(dialog.frameGeometry().height(), screen.height());
  QWidget* viewport = dialog.tab_area()->viewport();
  for (int t = 0; t < tab_count(); ++t) {
    const std::string tab = dialog.select_tabs()->tabText(t).toStdString();
    dialog.select_tabs()->setCurrentIndex(t);
    QApplication::processEvents();
    EXPECT_EQ(dialog.size(), first) << tab;
    for (Group g : tab_groups(t)) {
      QGroupBox* box = dialog.group_box(g);
      dialog.tab_area()->ensureWidgetVisible(box, 0, 0);
      QApplication::processEvents();
      // The box's place is translated to viewport coordinates after scrolling, so that the
      // intersection is the part a user can see.
      QRect at(box->mapTo(viewport, QPoint(0, 0)), box->size());
      QRect seen = at.intersected(viewport->rect());
      // A box larger than the viewport cannot be seen whole; for such a box it is enough that it
      // fills the viewport in that direction.
      EXPECT_EQ(seen.width(), std::min(at.width(), viewport->width()))
          << tab << " " << group_caption(g);
      EXPECT_EQ(seen.height(), std::min(at.height(), viewport->height()))
          << tab << " " << group_caption(g);
    }
  }
}

// Each case gives the main window's frame, the configuration window's size and the screen, and
// expects both top-left corners. Where the two fit side by side the main window may be shifted: on
// a screen 1024 wide with a frame of 408, the configuration window goes to 1024 - 408 = 616 and a
// main window 489 wide to 616 - 489 = 127.
TEST(ConfigPosition, BesideTheMainWindowWhereTheScreenAllows) {
  using S = ConfigSide;
  const QRect screen(0, 0, 1366, 768), small(0, 0, 1024, 768);
  struct Case {
    const char* name;
    QRect screen, main;
    QSize frame;
    // The side the window should stay on; kEither leaves the choice to the free room. With 400
    // free on the left and 566 on the right, kEither gives x = 800 and kLeft gives 400 - 300 =
    // 100.
    S keep;
    // The configuration window's top follows the main window's but is pulled up to keep its bottom
    // on screen: 84 becomes 768 - 740 = 28. A frame taller than the screen starts at 0.
    QPoint main_to, config_to;
  } cases[] = {
      {"room on the right", screen, {0, 0, 792, 600}, {500, 700}, S::kEither, {0, 0}, {792, 0}},
      {"room on the left only",
       screen,
       {600, 50, 700, 600},
       {500, 700},
       S::kEither,
       {600, 50},
       {100, 50}},
      {"room on both sides: the right",
       screen,
       {400, 0, 400, 600},
       {300, 700},
       S::kEither,
       {400, 0},
       {800, 0}},
      {"room on both sides, the left kept",
       screen,
       {400, 0, 400, 600},
       {300, 700},
       S::kLeft,
       {400, 0},
       {100, 0}},
      {"room for both once the main window moves left",
       small,
       {267, 122, 489, 524},
       {408, 768},
       S::kEither,
       {127, 122},
       {616, 0}},
      {"room for both once the main window moves right",
       small,
       {290, 122, 489, 524},
       {408, 768},
       S::kEither,
       {408, 122},
       {0, 0}},
      {"the main window widened: moves left to keep it on the right",
       screen,
       {438, 122, 537, 524},
       {439, 768},
       S::kRight,
       {390, 122},
       {927, 0}},
      {"a main window past the screen edge comes back",
       small,
       {700, 0, 489, 524},
       {408, 768},
       S::kEither,
       {535, 0},
       {127, 0}},
      {"no room: the screen edge with more room",
       screen,
       {200, 84, 792, 600},
       {1000, 740},
       S::kEither,
       {200, 84},
       {366, 28}},
      {"no room, the main window on the right",
       screen,
       {500, 0, 792, 600},
       {1000, 740},
       S::kEither,
       {500, 0},
       {0, 0}},
      {"taller than the screen: at its top",
       screen,
       {0, 100, 792, 600},
       {500, 900},
       S::kEither,
       {0, 100},
       {792, 0}},
  };
  for (const Case& c : cases) {
    const ConfigPlacement p = config_placement(c.main, c.frame, c.screen, c.keep);
    EXPECT_EQ(p.main, c.main_to) << c.name;
    EXPECT_EQ(p.config, c.config_to) << c.name;
  }
}

// The window opened from the main window's menu: within the screen and clear of the main
// window's left part, where its panel starts.
TEST(ConfigPosition, TheMenuOpensItAgainstTheFreerScreenEdge) {
  // This test has no fixture, so it clears the global settings itself before the main window is
  // built.
  reset_settings();
  TForm1 w(std::make_unique<MemorySettingsStore>());
  w.move(0, 0);
  w.show();
  QApplication::processEvents();
  w.menu_action("Configuration")->trigger();
  QApplication::processEvents();
  TConfig* c = w.config();
  const QRect screen = c->screen()->availableGeometry();
  EXPECT_TRUE(screen.contains(c->frameGeometry()))
      << "frame " << c->frameGeometry().x() << "," << c->frameGeometry().y();
  // With the main window at the left edge the free room is on the right, so the frame must end
  // exactly at the screen's right edge. The frame is measured, not the client area, so the
  // window's borders count.
  EXPECT_EQ(c->frameGeometry().right(), screen.right());
  w.close();
}

}  // namespace
