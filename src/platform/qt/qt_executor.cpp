#include "platform/qt/qt_executor.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

class QtExecutor::RunEvent final : public QEvent {
 public:
  RunEvent(QtExecutor& owner, uint64_t id) : QEvent(run_event_type()), owner_(owner), id_(id) {}
  ~RunEvent() override {
    if (!delivered) owner_.abandon(id_);
  }
  RunEvent(const RunEvent&) = delete;
  RunEvent& operator=(const RunEvent&) = delete;

  bool delivered = false;

 private:
  QtExecutor& owner_;
  uint64_t id_;
};

QtExecutor::QtExecutor(QObject* parent) : QObject(parent) {}

// Drops the waiting events while the queue they release still exists.
QtExecutor::~QtExecutor() {
  QCoreApplication::removePostedEvents(this);
}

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
  // The event is made under the lock, so that the main thread's lock orders its deletion.
  Request r{fn};
  QEvent* wake = nullptr;
  {
    std::lock_guard<std::mutex> l(m_);
    const uint64_t id = next_id_++;
    wake = new RunEvent(*this, id);
    pending_.emplace_back(id, &r);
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
  static_cast<RunEvent*>(e)->delivered = true;
  run_pending();
  return true;
}

void QtExecutor::abandon(uint64_t id) {
  {
    std::lock_guard<std::mutex> l(m_);
    // Only a request still queued may be touched: one already run may be gone.
    for (auto it = pending_.begin(); it != pending_.end(); ++it)
      if (it->first == id) {
        it->second->done = true;
        pending_.erase(it);
        break;
      }
  }
  done_.notify_all();
}

void QtExecutor::run_pending() {
  for (;;) {
    Request* r = nullptr;
    {
      std::lock_guard<std::mutex> l(m_);
      if (pending_.empty()) return;
      r = pending_.front().second;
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
