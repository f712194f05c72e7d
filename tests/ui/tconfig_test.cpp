// ctest-labels: config
#include "ui/tconfig.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QTabBar>
#include <algorithm>

#include "machine/settings.h"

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
  TConfig dialog;
};

TEST_F(TConfigTest, StaysOnTopAndOpensOnEachTabShowingItsBoxes) {
  EXPECT_EQ(dialog.windowTitle(), "Configuration");
  EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
  ASSERT_EQ(dialog.select_tabs()->count(), kTabs);
  for (int t = kTabs - 1; t >= 0; --t) {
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
  emit dialog.list(List::TokenInSource)->activated(20);
  dialog.list(List::TokenInMult)->setCurrentIndex(4);
  emit dialog.list(List::TokenInMult)->activated(4);
  EXPECT_EQ(settings.coin_values.InSEC[0].load(), 10);
  EXPECT_EQ(settings.coin_values.InTriac[3].load(), 5);

  QLineEdit* sense = dialog.edit(Edit::TMeterSense);
  EXPECT_EQ(sense->maxLength(), 2);
  emit sense->textEdited("31");
  EXPECT_EQ(settings.sense.MeterSense.load(), 0x1F00);

  EXPECT_FALSE(dialog.list(List::StakeKey)->isEnabled()) << "Stake / Prize starts disabled";
  dialog.model().set_enabled(List::StakeKey, true);
  EXPECT_TRUE(dialog.list(List::StakeKey)->isEnabled());
  dialog.SetDefaults();
  EXPECT_FALSE(dialog.list(List::StakeKey)->isEnabled());
  EXPECT_EQ(dialog.list(List::CashInSource)->currentIndex(), -1);
}

}  // namespace
