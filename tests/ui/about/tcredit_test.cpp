// The About box as the menu opens it: modal, owned by the main window, the credits scrolling
// under the program's own lamps, and gone (with `Credit` cleared) however it is closed.
#include "ui/about/tcredit.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <functional>
#include <memory>

#include "components/tcanvaspanel.h"
#include "components/tmanyshape.h"
#include "game_window.h"
#include "ui/main_window.h"
#include "ui/settings_store.h"

namespace {

using namespace std::chrono_literals;
using testing_support::pump_events_until;

class AboutBox : public testing::Test {
 protected:
  void SetUp() override { window_.show(); }
  // Triggers the menu entry and runs the event loop until the global Credit is visible, for at
  // most 30 seconds. Callers must check for null, which is what a disabled entry gives.
  TCredit* open() {
    QAction* about = window_.command(MenuCommand::kAbout);
    EXPECT_TRUE(about->isEnabled()) << "the About entry is enabled";
    if (!about->isEnabled()) return nullptr;
    about->trigger();
    pump_events_until([] { return Credit && Credit->isVisible(); }, 30s);
    return Credit;
  }
  TForm1 window_{std::make_unique<MemorySettingsStore>()};
};

TEST_F(AboutBox, TheMenuOpensAModalBoxOfTheCreditsWithThePanelsOwnLamps) {
  TCredit* box = open();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->parentWidget(), &window_) << "owned by the main window";
  EXPECT_TRUE(box->isVisible());
  EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
  EXPECT_EQ(QApplication::activeModalWidget(), box);

  const QString text = box->scroller()->lines().join('\n');
  for (const char* words : {"TAVO", "Version 1.0", "fruit machines", "Qt ", "GNU LGPL", "SDL ",
                            "zlib ", "zlib licence"})
    EXPECT_TRUE(text.contains(words)) << words << " in:\n" << text.toStdString();

  ASSERT_FALSE(box->lamps().empty());
  for (TLamp2* lamp : box->lamps())
    EXPECT_EQ(lamp->Panel(), box->picture()) << "a lamp of the layout's own kind, on its panel";
  EXPECT_TRUE(box->picture()->isVisible());
  // Drawn: the lit lamp's gold shows in the panel's picture.
  const QImage& shown = box->picture()->Render();
  // The mask drops the alpha byte, so only red, green and blue are compared. Both loops test gold
  // and stop at the first match.
  bool gold = false;
  for (int y = 0; y < shown.height() && !gold; ++y)
    for (int x = 0; x < shown.width() && !gold; ++x)
      gold = (shown.pixel(x, y) & 0xFFFFFF) == 0xF0C830;
  EXPECT_TRUE(gold) << "a lit lamp on the picture";
  box->close();
}

TEST_F(AboutBox, TheCreditsScrollAndTheLampsChaseWhileItShows) {
  TCredit* box = open();
  ASSERT_NE(box, nullptr);
  // Taken as a starting point because the text may already have moved while open() was pumping
  // events.
  const int first = box->scroller()->offset();
  EXPECT_TRUE(pump_events_until([&] { return box->scroller()->offset() > first; }, 20s))
      << "the text moves";
  // Index of the first lamp whose state is not 0, or -1 when all are dark.
  auto lit = [box] {
    for (std::size_t i = 0; i < box->lamps().size(); ++i)
      if (box->lamps()[i]->GetState() != 0) return static_cast<int>(i);
    return -1;
  };
  const int lamp = lit();
  EXPECT_GE(lamp, 0);
  // The second condition keeps a moment with every lamp dark, where lit() is -1, from passing as a
  // change of lamp.
  EXPECT_TRUE(pump_events_until([&] { return lit() != lamp && lit() >= 0; }, 20s))
      << "another lamp lights";
  box->close();
}

// The credits are longer than their view: a scroll bar beside them shows where the text stands
// and, dragged, puts any line of it in sight.
TEST_F(AboutBox, TheCreditsLongerThanTheViewHaveAScrollBar) {
  TCredit* box = open();
  ASSERT_NE(box, nullptr);
  CreditScroller* text = box->scroller();
  const int lines = static_cast<int>(text->lines().size());
  // A precondition for the rest: with text that fits its view, the bar would have nothing to show.
  ASSERT_GT(text->fontMetrics().lineSpacing() * lines, text->height()) << "the text is longer";
  QScrollBar* bar = box->scroll_bar();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->isVisible()) << "the bar shows";
  // Offsets run from 0 to period - 1, since the step after that starts again at 0.
  EXPECT_EQ(bar->maximum(), text->period() - 1) << "the bar spans the whole run of the text";
  EXPECT_TRUE(pump_events_until([&] { return bar->value() > 0; }, 20s));
  // No events run between the wait above and this line, so the text cannot scroll on between the
  // two readings. The same holds for setValue and the check after it.
  EXPECT_EQ(bar->value(), text->offset()) << "the bar follows the text";
  const int last_line = text->period() - text->fontMetrics().lineSpacing();
  bar->setValue(last_line);
  EXPECT_EQ(text->offset(), last_line) << "the bar moves the text";
  box->close();
}

// Works on a bare scroller without an event loop, so the offset moves only through step(). The
// loop takes period - 1 steps and ends at offset period - 1; the one step after it must give 0.
TEST(CreditScroller, TheTextStartsAgainOnceItHasScrolledThrough) {
  CreditScroller s({"one", "two", "three"});
  s.resize(200, 40);
  const int period = s.period();
  ASSERT_GT(period, 40);
  for (int i = 1; i < period; ++i) {
    s.step();
    ASSERT_EQ(s.offset(), i);
  }
  s.step();
  EXPECT_EQ(s.offset(), 0) << "from the bottom again";
}

TEST_F(AboutBox, HoweverItClosesItIsReleasedAndCanOpenAgain) {
  // Each case closes the box by another route, and all go through the same checks below. A new way
  // of closing needs only another entry.
  struct Case {
    const char* name;
    std::function<void(TCredit&)> close;
  } cases[] = {
      {"Close button",
       [](TCredit& b) {
         QTest::mouseClick(b.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Close),
                           Qt::LeftButton);
       }},
      {"Escape",
       [](TCredit& b) {
         QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
         // Sent straight to the box, so the case does not depend on which widget has the keyboard
         // focus.
         QApplication::sendEvent(&b, &esc);
       }},
      {"the title bar's close", [](TCredit& b) { b.close(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A QPointer becomes null when its object is destroyed, so the test can watch for the deletion
    // without touching a freed box.
    QPointer<TCredit> box = open();
    ASSERT_NE(box, nullptr);
    c.close(*box);
    // Checked before any events are pumped: the global must be cleared by the closing itself,
    // although the box may live on until its deferred deletion runs.
    EXPECT_EQ(Credit, nullptr);
    // Outside a running event loop Qt leaves some deferred deletions to the loop's return.
    EXPECT_TRUE(pump_events_until(
        [&] {
          QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
          return box.isNull();
        },
        30s))
        << "the box is freed";
    // A modal box left behind would block input to the main window and get in the way of the next
    // case.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
  TCredit* again = open();
  ASSERT_NE(again, nullptr) << "opens again";
  again->close();
}

}  // namespace
