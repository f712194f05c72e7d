#include <QApplication>

#include "ui/main_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("TAVO");
  TForm1 window;
  window.show();
  return QApplication::exec();
}
