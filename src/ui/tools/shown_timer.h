// A tool window's refresh timer that runs only while the window is shown, so that a hidden
// window wakes the main thread for nothing. Showing the window catches up at once.
#pragma once

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <utility>

class ShownTimer final : public QObject {
 public:
  ShownTimer(QWidget* window, int interval_ms, std::function<void()> tick)
      : QObject(window), tick_(std::move(tick)) {
    timer_.setInterval(interval_ms);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { tick_(); });
    window->installEventFilter(this);
    if (window->isVisible()) timer_.start();
  }

  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Show) {
      timer_.start();
      tick_();
    } else if (e->type() == QEvent::Hide) {
      timer_.stop();
    }
    return QObject::eventFilter(watched, e);
  }

 private:
  std::function<void()> tick_;
  QTimer timer_;
};
