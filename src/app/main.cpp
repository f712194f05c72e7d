#include <QApplication>
#include <cstdio>

#include "platform/qt/quit_signals.h"
#include "platform/single_instance.h"
#include "ui/main_window.h"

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
  QuitSignals quit([&window] { window.QuitFromSignal(); });
  window.Start(QApplication::arguments());
  return QApplication::exec();
}
