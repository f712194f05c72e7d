#include <QApplication>

#include "platform/qt/quit_signals.h"
#include "platform/single_instance.h"
#include "ui/main_window.h"

int main(int argc, char** argv) {
  SingleInstanceLock instance("TAVO");
  if (!instance.acquired()) return 0;
  QApplication app(argc, argv);
  QApplication::setApplicationName("TAVO");
  TForm1 window;
  // Log-out and kill stop the game as File > Exit does, so that its memory is written.
  QuitSignals quit([&window] { window.model().QuitNow(); });
  window.show();
  return QApplication::exec();
}
