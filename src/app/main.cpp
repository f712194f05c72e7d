#include <QApplication>

#include "platform/single_instance.h"
#include "ui/main_window.h"

int main(int argc, char** argv) {
  SingleInstanceLock instance("TAVO");
  if (!instance.acquired()) return 0;
  QApplication app(argc, argv);
  QApplication::setApplicationName("TAVO");
  TForm1 window;
  window.show();
  return QApplication::exec();
}
