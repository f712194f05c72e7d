#include "platform/qt/qt_executor.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

namespace {

// About the display's refresh: what a board publishes is on screen within a frame.
constexpr int kFrameMs = 16;

}  // namespace

class QtExecutor::RunEvent final : public QEvent {
 public:
  RunEvent(QtExecutor& owner, uint64_t id) : QEvent(run_event_type()), owner_(owner), id_(id) {}
  // Delivered or not: a delivered event's item has already left the queue.
  ~RunEvent() override { owner_.abandon(id_); }
  RunEvent(const RunEvent&) = delete;
  RunEvent& operator=(const RunEvent&) = delete;

 private:
  QtExecutor& owner_;
  uint64_t id_;
};

QtExecutor::QtExecutor(QObject* parent) : QObject(parent) {
  // Made once every member is: adding a child sends an event, which takes the lock.
  frame_timer_ = new QTimer(this);
  frame_timer_->setSingleShot(true);
  QObject::connect(frame_timer_, &QTimer::timeout, this, [this] { run_frame(); });
}

// Drops the waiting events while the queue they release still exists.
QtExecutor::~QtExecutor() {
  DropPending();
}

void QtExecutor::DropPending() {
  // Taken first: the posters made the events while holding the lock.
  { std::lock_guard<std::mutex> l(m_); }
  QCoreApplication::removePostedEvents(this, run_event_type());
  QCoreApplication::removePostedEvents(this, frame_event_type());
}

bool QtExecutor::is_main_thread() const {
  return QThread::currentThread() == thread();
}

QEvent::Type QtExecutor::run_event_type() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

QEvent::Type QtExecutor::frame_event_type() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

void QtExecutor::enqueue(Item item) {
  QEvent* wake = nullptr;
  {
    std::lock_guard<std::mutex> l(m_);
    item.id = next_id_++;
    wake = new RunEvent(*this, item.id);
    pending_.push_back(std::move(item));
  }
  QCoreApplication::postEvent(this, wake);
}

void QtExecutor::run_sync(FunctionRef<void()> fn) {
  if (is_main_thread()) {
    fn();
    return;
  }
  Request r{fn};
  enqueue(Item{0, &r, {}});
  std::unique_lock<std::mutex> l(m_);
  done_.wait(l, [&] { return r.done; });
}

void QtExecutor::post(std::function<void()> fn) {
  enqueue(Item{0, nullptr, std::move(fn)});
}

bool QtExecutor::event(QEvent* e) {
  // Taken before the event is read: its poster made it while holding the lock.
  { std::lock_guard<std::mutex> l(m_); }
  if (e->type() == frame_event_type()) {
    start_frames();
    return true;
  }
  if (e->type() != run_event_type()) return QObject::event(e);
  run_pending();
  return true;
}

void QtExecutor::run_pending() {
  for (;;) {
    Item item;
    {
      std::lock_guard<std::mutex> l(m_);
      if (pending_.empty()) return;
      item = std::move(pending_.front());
      pending_.pop_front();
    }
    if (!item.request) {
      item.owned();
      continue;
    }
    // The caller may free its request as soon as it is marked done; marked even when fn throws.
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
    } finish{*this, item.request};
    item.request->fn();
  }
}

void QtExecutor::abandon(uint64_t id) {
  std::function<void()> dropped;  // freed outside the lock
  bool released = false;
  {
    std::lock_guard<std::mutex> l(m_);
    // Only an item still queued may be touched: a request already run may be gone.
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
      if (it->id != id) continue;
      if (it->request) {
        it->request->done = true;
        released = true;
      }
      dropped = std::move(it->owned);
      pending_.erase(it);
      break;
    }
  }
  if (released) done_.notify_all();
}

void QtExecutor::process_events() {
  QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

int QtExecutor::add_frame_pull(std::function<void()> pull) {
  const int id = next_pull_++;
  pulls_.emplace(id, std::move(pull));
  return id;
}

void QtExecutor::remove_frame_pull(int id) {
  pulls_.erase(id);
}

void QtExecutor::request_frame() {
  // One wake-up per frame at the most: the flag stays up until the frame that serves it.
  if (frame_wanted_.load(std::memory_order_relaxed) ||
      frame_wanted_.exchange(true, std::memory_order_acq_rel))
    return;
  if (is_main_thread()) {
    start_frames();
    return;
  }
  QEvent* wake = nullptr;
  {
    // Made under the lock, as the hand-over's events are (see enqueue).
    std::lock_guard<std::mutex> l(m_);
    wake = new QEvent(frame_event_type());
  }
  QCoreApplication::postEvent(this, wake);
}

void QtExecutor::start_frames() {
  if (frame_timer_->isActive()) return;
  // At once after a still spell; a request in or soon after a frame waits for the next one.
  const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now() - last_frame_)
                         .count();
  if (since >= kFrameMs) {
    run_frame();
    return;
  }
  frame_timer_->start(static_cast<int>(kFrameMs - since));
}

void QtExecutor::run_frame() {
  if (!frame_wanted_.exchange(false, std::memory_order_acq_rel)) return;
  last_frame_ = std::chrono::steady_clock::now();
  // A pull may remove pulls; each is looked up afresh.
  for (auto it = pulls_.begin(); it != pulls_.end();) {
    const int id = it->first;
    it->second();
    it = pulls_.upper_bound(id);
  }
}
