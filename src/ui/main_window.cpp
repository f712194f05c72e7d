#include "ui/main_window.h"

#include <QMenuBar>
#include <QMessageBox>

#include "framework/sample.h"
#include "framework/settings.h"
#include "platform/qt/qt_executor.h"

TForm1::TForm1(QWidget* parent) : QMainWindow(parent), executor_(new QtExecutor(this)) {
  setWindowTitle("TAVO");
  resize(800, 600);
  QMenu* file = menuBar()->addMenu("&File");
  file->addAction("E&xit", this, &QWidget::close);

  // Without a sound device the program runs on silently.
  settings.sound_settings.OutputRate = 64000;
  sound_ = std::make_unique<Sample>(*executor_);
  if (sound_->init_sound(make_sdl_backend(), settings.sound_settings.OutputRate)) {
    SampleEngine = sound_.get();
    settings.run_flags.sound_disabled = 0;
  } else {
    sound_.reset();
    settings.run_flags.sound_disabled = 1;
    QMessageBox::critical(this, "Error", "DirectSound initialisation failed.");
  }
}

TForm1::~TForm1() {
  SampleEngine = nullptr;
  sound_.reset();
}
