#include "platform/qt/qt_executor.h"

#include <QCoreApplication>
#include <QThread>

QtExecutor::QtExecutor(QObject* parent) : QObject(parent) {}

bool QtExecutor::is_main_thread() const {
  return QThread::currentThread() == thread();
}

void QtExecutor::run_sync(FunctionRef<void()> fn) {
  if (is_main_thread()) {
    fn();
    return;
  }
  QMetaObject::invokeMethod(
      this, [&fn] { fn(); }, Qt::BlockingQueuedConnection);
}

void QtExecutor::post(std::function<void()> fn) {
  QMetaObject::invokeMethod(
      this, [f = std::move(fn)] { f(); }, Qt::QueuedConnection);
}

void QtExecutor::process_events() {
  QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}
