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

class TConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_settings();
    dialog.show();
    QApplication::processEvents();
  }
  std::vector<std::string> shown_boxes() {
    std::vector<std::string> titles;
    for (int g = 0; g < kGroups; ++g)
      if (dialog.group_box(Group(g))->isVisible())
        titles.push_back(dialog.group_box(Group(g))->title().toStdString());
    std::sort(titles.begin(), titles.end());
    return titles;
  }
  config::ConfigModel model;
  TConfig dialog{model};
};

TEST_F(TConfigTest, StaysOnTopAndOpensOnEachTabShowingItsBoxes) {
  EXPECT_EQ(dialog.windowTitle(), "Configuration");
  EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
  ASSERT_EQ(dialog.select_tabs()->count(), tab_count());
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

TEST_F(TConfigTest, SwitchClicksSetDipBitsAndBanksMoveSwitches) {
  dialog.SelectChange(11);
  QApplication::processEvents();
  dialog.dip_switch(1, 0)->click();
  EXPECT_EQ(settings.dip_switches[0].load(), 0x80);
  dialog.dip_switch(1, 7)->click();
  EXPECT_EQ(settings.dip_switches[0].load(), 0x81);
  dialog.dip_switch(1, 0)->click();
  EXPECT_EQ(settings.dip_switches[0].load(), 0x01);
  dialog.dip_switch(3, 0)->click();
  EXPECT_EQ(settings.dip_switches[2].load(), 0x08);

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
  EXPECT_EQ(dialog.list(List::CashInSource)->currentText(), "Triac 4");
  EXPECT_EQ(dialog.list(List::CashInMult)->currentText(), "5");
  EXPECT_EQ(dialog.list(List::TokenInSource)->currentIndex(), -1);
  // The user's choice in a list runs its handler.
  dialog.list(List::TokenInSource)->setCurrentIndex(20);
  Q_EMIT dialog.list(List::TokenInSource)->activated(20);
  dialog.list(List::TokenInMult)->setCurrentIndex(4);
  Q_EMIT dialog.list(List::TokenInMult)->activated(4);
  EXPECT_EQ(settings.coin_values.InSEC[0].load(), 10);
  EXPECT_EQ(settings.coin_values.InTriac[3].load(), 5);

  QLineEdit* sense = dialog.edit(Edit::TMeterSense);
  EXPECT_EQ(sense->maxLength(), 2);
  Q_EMIT sense->textEdited("31");
  EXPECT_EQ(settings.sense.MeterSense.load(), 0x1F00);

  EXPECT_FALSE(dialog.list(List::StakeKey)->isEnabled()) << "Stake / Prize starts disabled";
  dialog.model().set_enabled(List::StakeKey, true);
  EXPECT_TRUE(dialog.list(List::StakeKey)->isEnabled());
  dialog.SetDefaults();
  EXPECT_FALSE(dialog.list(List::StakeKey)->isEnabled());
  EXPECT_EQ(dialog.list(List::CashInSource)->currentIndex(), -1);
}

// Every tab within the screen and the window's first size, each box reachable by scrolling.
TEST_F(TConfigTest, EveryTabFitsTheScreenWithoutResizingTheWindow) {
  const QRect screen = dialog.screen()->availableGeometry();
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
      QRect at(box->mapTo(viewport, QPoint(0, 0)), box->size());
      QRect seen = at.intersected(viewport->rect());
      EXPECT_EQ(seen.width(), std::min(at.width(), viewport->width()))
          << tab << " " << group_caption(g);
      EXPECT_EQ(seen.height(), std::min(at.height(), viewport->height()))
          << tab << " " << group_caption(g);
    }
  }
}

TEST(ConfigPosition, BesideTheMainWindowWhereTheScreenAllows) {
  const QRect screen(0, 0, 1366, 768);
  struct Case {
    const char* name;
    QRect main;
    QSize frame;
    QPoint expected;
  } cases[] = {
      {"room on the right", {0, 0, 792, 600}, {500, 700}, {792, 0}},
      {"room on the left only", {600, 50, 700, 600}, {500, 700}, {100, 50}},
      {"no room: the screen edge with more room", {200, 84, 792, 600}, {1000, 740}, {366, 28}},
      {"no room, the main window on the right", {500, 0, 792, 600}, {1000, 740}, {0, 0}},
      {"taller than the screen: at its top", {0, 100, 792, 600}, {500, 900}, {792, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(config_position(c.main, c.frame, screen), c.expected) << c.name;
}

// The window opened from the main window's menu: within the screen and clear of the main
// window's left part, where its panel starts.
TEST(ConfigPosition, TheMenuOpensItAgainstTheFreerScreenEdge) {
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
  EXPECT_EQ(c->frameGeometry().right(), screen.right());
  w.close();
}

}  // namespace
