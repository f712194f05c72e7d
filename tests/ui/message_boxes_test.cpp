// The program's boxes fit the screen whatever they say: a text taller than the screen keeps its
// first line as the box's text, and the rest scrolls below it, the buttons in reach.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>
#include <string>

#include "ui/main_window.h"

namespace {

// Each case builds a text, raises the box through QtDialogs and measures it from a timer while it
// is open. The result is kept as one string, so a failure shows fit, button, scrolling and last
// line together.
TEST(MessageBoxes, ABoxFitsTheScreenAndAllOfItsTextCanBeRead) {
  struct Case {
    const char* name;
    int lines;
    bool scrolls;
  } cases[] = {
      {"one line", 1, false},
      {"a few lines", 6, false},
      {"300 lines", 300, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = "The edits could not be kept:";
    // Counting starts at 1 because the heading is the first line: 1 adds nothing, 6 ends with
    // line5 and 300 with line299.
    for (int i = 1; i < c.lines; ++i)
      text += "\ncannot write /some/folder/line" + std::to_string(i);
    QWidget parent;
    parent.show();
    QtDialogs dialogs(&parent);
    std::string seen;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      // Ticks that find no visible message box do nothing, and the next one tries again.
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      const QRect screen = box->screen()->availableGeometry();
      const QRect frame = box->frameGeometry();
      QAbstractButton* ok = box->button(QMessageBox::Ok);
      const QRect button(ok->mapToGlobal(QPoint(0, 0)), ok->size());
      auto* details = box->findChild<QTextEdit*>();
      const bool scrolling = details && details->isVisible();
      // For a one-line text rfind gives npos, and adding 1 wraps it to 0, so the whole text is
      // looked for.
      seen = std::string(frame.height() <= screen.height() ? "fits" : "too tall") + ", " +
             (screen.contains(button) ? "OK in reach" : "OK out of reach") + ", " +
             (scrolling ? "scrolls" : "does not scroll") + ", " +
             ((box->text() + "\n" + (scrolling ? details->toPlainText() : QString()))
                      .contains(QString::fromStdString(text.substr(text.rfind('\n') + 1)))
                  ? "last line there"
                  : "last line missing");
      // Closing the box lets Warning return; the measurements must be taken before this.
      box->accept();
    });
    poll.start(10);
    dialogs.Warning(text, "Layout");
    EXPECT_EQ(seen, std::string("fits, OK in reach, ") +
                        (c.scrolls ? "scrolls" : "does not scroll") + ", last line there");
  }
}

}  // namespace
