// ctest-labels: files
// The meters panel's own controls on the main window: the door, refill and test inputs of an
// MPU4 machine, what the back door unlocks, and the status indicator.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QToolButton>

#include "model/config_model.h"
#include "machine/settings.h"
#include "ui/main_files.h"
#include "ui/main_layout.h"
#include "ui/main_play.h"
#include "ui/main_window.h"
#include "ui/settings_store.h"
#include "ui/tconfig.h"

namespace {

using config::Edit;
using config::List;

TEST(MetersPanel, DoorRefillAndTestDriveTheMachineInputs) {
  reset_settings();
  TForm1 w(std::make_unique<MemorySettingsStore>());
  MainFiles& f = w.files();
  w.model().MachineType = kSystemMPU4;
  settings.cash_totals.TotalIn = 1234;
  settings.cash_totals.cash_in_since_start = 5;
  auto& cfg = w.config()->model();
  EXPECT_FALSE(cfg.enabled(List::StakeKey)) << "locked while the back door is shut";

  f.back_door()->click();
  EXPECT_TRUE(input_pressed(23)) << "the MPU4 back-door switch";
  for (List l : {List::StakeKey, List::JackpotKey, List::PercentKey}) EXPECT_TRUE(cfg.enabled(l));
  for (Edit e : {Edit::InMeter, Edit::OutMeter, Edit::TPercentage}) EXPECT_TRUE(cfg.enabled(e));
  QLineEdit* total_in = nullptr;
  for (auto* e : f.back_door()->parentWidget()->findChildren<QLineEdit*>())
    if (e->toolTip() == "Total In") total_in = e;
  ASSERT_NE(total_in, nullptr);
  EXPECT_EQ(total_in->text().trimmed().toStdString(), "1234") << "an open door shows the totals";

  f.refill()->click();
  EXPECT_TRUE(input_pressed(22));
  emit f.test_button()->pressed();
  EXPECT_TRUE(input_pressed(21));
  emit f.test_button()->released();
  EXPECT_FALSE(input_pressed(21));

  f.back_door()->click();
  EXPECT_FALSE(input_pressed(23));
  EXPECT_FALSE(cfg.enabled(List::StakeKey));
  EXPECT_EQ(total_in->text().trimmed().toStdString(), "5") << "the cash since the start again";

  // The layout reset unchecks the boxes, and a box that was checked lets its input go.
  f.ClearLayout();
  EXPECT_FALSE(f.refill()->isChecked());
  EXPECT_FALSE(input_pressed(22));
  reset_settings();
}

TEST(MetersPanel, StatusIndicatorFollowsTheStatusBits) {
  TForm1 w(std::make_unique<MemorySettingsStore>());
  MainLayout& layout = w.play()->layout();
  QWidget* status = w.files().status_indicator();
  layout.ShowStatus(0x10);
  EXPECT_NE(status->styleSheet().indexOf("#ff0000"), -1) << status->styleSheet().toStdString();
  layout.ShowStatus(0x30);
  EXPECT_NE(status->styleSheet().indexOf("#ffff00"), -1) << status->styleSheet().toStdString();
}

}  // namespace
