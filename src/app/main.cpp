#include <QApplication>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "platform/qt/quit_signals.h"
#include "platform/single_instance.h"
#include "ui/main_window.h"

namespace {

// Stops the game from the outermost event loop only: a dialog's loop still has its caller
// (often a parked board) on the stack. An open dialog is closed first, as its cancel would.
void quit_when_unwound(TForm1& window) {
  if (QThread::currentThread()->loopLevel() > 1) {
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    QTimer::singleShot(50, &window, [&window] { quit_when_unwound(window); });
    return;
  }
  window.model().QuitNow();
}

}  // namespace

int main(int argc, char** argv) {
  SingleInstanceLock instance("TAVO");
  if (!instance.acquired()) return 0;
  if (instance.path().empty())
    std::fprintf(stderr,
                 "TAVO: no folder can hold the single-instance lock; a second copy "
                 "would not be stopped\n");
  QApplication app(argc, argv);
  QApplication::setApplicationName("TAVO");
  TForm1 window;
  // Log-out and kill stop the game as File > Exit does, so that its memory is written.
  QuitSignals quit([&window] { quit_when_unwound(window); });
  window.show();
  return QApplication::exec();
}
