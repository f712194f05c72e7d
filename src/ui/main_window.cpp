#include "ui/main_window.h"

#include <QMenuBar>

#include "platform/qt/qt_executor.h"

TForm1::TForm1(QWidget* parent) : QMainWindow(parent), executor_(new QtExecutor(this)) {
  setWindowTitle("TAVO");
  resize(800, 600);
  QMenu* file = menuBar()->addMenu("&File");
  file->addAction("E&xit", this, &QWidget::close);
}

TForm1::~TForm1() = default;
