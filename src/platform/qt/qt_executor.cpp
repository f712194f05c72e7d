#include "platform/qt/qt_executor.h"

#include <QCoreApplication>
#include <QEvent>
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
  // A queue and a wait of our own in place of Qt's blocking call: Qt hands its functor over
  // and waits through futexes that ThreadSanitizer cannot see; this mutex it sees.
  // The event is made before the lock, so that the main thread's lock orders its deletion.
  Request r{fn};
  auto* wake = new QEvent(run_event_type());
  {
    std::lock_guard<std::mutex> l(m_);
    pending_.push_back(&r);
  }
  QCoreApplication::postEvent(this, wake);
  std::unique_lock<std::mutex> l(m_);
  done_.wait(l, [&] { return r.done; });
}

QEvent::Type QtExecutor::run_event_type() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

bool QtExecutor::event(QEvent* e) {
  // Taken before the event is read: the poster made it before its own turn with the lock.
  { std::lock_guard<std::mutex> l(m_); }
  if (e->type() != run_event_type()) return QObject::event(e);
  run_pending();
  return true;
}

void QtExecutor::run_pending() {
  for (;;) {
    Request* r = nullptr;
    {
      std::lock_guard<std::mutex> l(m_);
      if (pending_.empty()) return;
      r = pending_.front();
      pending_.pop_front();
    }
    // The caller may free r as soon as it is marked done.
    struct Finish {
      QtExecutor& self;
      Request* r;
      ~Finish() {
        {
          std::lock_guard<std::mutex> l(self.m_);
          r->done = true;
        }
        self.done_.notify_all();
      }
    } finish{*this, r};
    r->fn();
  }
}

void QtExecutor::post(std::function<void()> fn) {
  QMetaObject::invokeMethod(
      this, [f = std::move(fn)] { f(); }, Qt::QueuedConnection);
}

void QtExecutor::process_events() {
  QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}
