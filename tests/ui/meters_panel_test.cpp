// ctest-labels: files
// The meters panel's own controls on the main window: the door, refill and test inputs of an
// MPU4 machine, what the back door unlocks, and the status indicator.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QToolButton>

#include "components/tcanvaspanel.h"
#include "game_window.h"
#include "machine/settings.h"
#include "model/config_model.h"
#include "test_support.h"
#include "ui/demo_layout.h"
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
  Q_EMIT f.test_button()->pressed();
  EXPECT_TRUE(input_pressed(21));
  Q_EMIT f.test_button()->released();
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

QLineEdit* meter(MainFiles& f, const char* hint) {
  for (auto* e : f.back_door()->parentWidget()->findChildren<QLineEdit*>())
    if (e->toolTip() == hint) return e;
  return nullptr;
}

// Below 740 pixels the percentage and drift fields drop to a second row of the panel.
TEST(MetersPanel, TwoRowsBelow740PixelsAndOneFrom740) {
  TForm1 w(std::make_unique<MemorySettingsStore>());
  w.show();
  MainFiles& f = w.files();
  QWidget* panel = f.back_door()->parentWidget();
  QLineEdit* total_in = meter(f, "Total In");
  QLineEdit* percent = meter(f, "Current Percentage");
  QLineEdit* drift = meter(f, "Cash Drift");
  struct Case {
    int width;
    bool compact;
  } cases[] = {{739, true}, {740, false}, {600, true}, {1000, false}};
  for (const Case& c : cases) {
    w.resize(c.width, 554);
    QApplication::processEvents();
    EXPECT_EQ(f.CompactMeters, c.compact) << c.width;
    EXPECT_EQ(panel->height(), c.compact ? 61 : 33) << c.width;
    EXPECT_EQ(w.width(), c.width) << "the window takes the width";
    const int row = total_in->geometry().center().y();
    EXPECT_EQ(percent->geometry().center().y() > row, c.compact) << c.width;
    EXPECT_EQ(drift->geometry().center().y() > row, c.compact) << c.width;
    EXPECT_LE(drift->geometry().right(), panel->width()) << c.width;
  }
}

// The drift caption changes with F11; at the narrowest width of either form the window keeps
// its width through both presses.
TEST(MetersPanel, F11LeavesTheWindowItsWidth) {
  TForm1 w(std::make_unique<MemorySettingsStore>());
  w.show();
  auto f11 = [&] {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F11, Qt::NoModifier);
    QApplication::sendEvent(&w, &press);
    QApplication::processEvents();
  };
  for (int start : {740, 0}) {  // the one-row form at its narrowest, then the two-row form
    w.resize(start ? start : w.minimumSizeHint().width(), 554);
    QApplication::processEvents();
    const int width = w.width();
    f11();
    EXPECT_TRUE(w.files().ProfitLossMode);
    EXPECT_EQ(w.width(), width) << "from " << start;
    f11();
    EXPECT_EQ(w.width(), width) << "from " << start;
  }
}

// A loaded layout sizes the window to its panel, meters included, and centres it again.
TEST(MetersPanel, LayoutLoadSizesAndCentresTheWindow) {
  reset_settings();
  testing_support::TempDir dir;
  WriteDemoGame(dir.path(), std::filesystem::path(tavo_source_dir()) / "demo" / "mpu4_demo.bin");
  TForm1 w(std::make_unique<MemorySettingsStore>());
  w.show();
  w.move(0, 0);
  w.resize(1000, 700);
  QApplication::processEvents();
  MainFiles& f = w.files();
  ASSERT_TRUE(testing_support::read_layout(w, dir / demo_game::kLayoutFile));
  QApplication::processEvents();
  TCanvasPanel& panel = f.MainPanel();
  EXPECT_EQ(w.width(), panel.Width);
  EXPECT_EQ(panel.height(), panel.Height) << "the whole panel shows beneath the meters";
  const QRect screen = w.screen()->availableGeometry();
  EXPECT_LE(std::abs(w.frameGeometry().center().x() - screen.center().x()), 1);
  EXPECT_LE(std::abs(w.frameGeometry().center().y() - screen.center().y()), 1);
  reset_settings();
}

}  // namespace
