// TForm1: the main window. For now the shell that opens and closes; the game, layout and
// board handling live in their own classes behind it.
#pragma once

#include <QMainWindow>
#include <memory>

class QtExecutor;
class Sample;

class TForm1 : public QMainWindow {
  Q_OBJECT
 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  QtExecutor& executor() { return *executor_; }

 private:
  QtExecutor* executor_;
  std::unique_ptr<Sample> sound_;  // SampleEngine; null when no sound device opened
};
