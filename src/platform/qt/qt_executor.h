// The Qt hand-over to the main thread. Both run_sync and post put their function on a queue of
// our own and post an event that runs the queue in order; run_sync then waits on a mutex and
// condition variable of ours. ThreadSanitizer sees these, where Qt's own queued and blocking
// calls synchronise inside Qt where it cannot look.
#pragma once

#include <QEvent>
#include <QObject>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "platform/ui_executor.h"

class QTimer;

class QtExecutor final : public QObject, public UiExecutor {
  Q_OBJECT
 public:
  explicit QtExecutor(QObject* parent = nullptr);
  ~QtExecutor() override;

  void run_sync(FunctionRef<void()> fn) override;
  void post(std::function<void()> fn) override;
  bool is_main_thread() const override;
  void process_events() override;
  // The pulls run at most once a display frame, and only when asked: a request runs them at
  // once when the last frame is a frame ago, else when the next one is due.
  int add_frame_pull(std::function<void()> pull) override;
  void remove_frame_pull(int id) override;
  void request_frame() override;
  // Drops every hand-over still waiting: posted functions are freed unrun, waiting callers
  // return without theirs having run.
  void DropPending();

 private:
  struct Request {
    FunctionRef<void()> fn;
    bool done = false;
  };
  // A run_sync caller's request (waited for) or a posted function (owned).
  struct Item {
    uint64_t id = 0;
    Request* request = nullptr;
    std::function<void()> owned;
  };
  class RunEvent;
  static QEvent::Type run_event_type();
  static QEvent::Type frame_event_type();
  void start_frames();
  void run_frame();
  bool event(QEvent* e) override;
  // Queues the item and posts its event; the event is made under the lock, so that the main
  // thread's lock orders its deletion after its making.
  void enqueue(Item item);
  void run_pending();
  // An event Qt drops undelivered takes its item with it: a waiting caller is released unrun.
  void abandon(uint64_t id);

  std::map<int, std::function<void()>> pulls_;  // main thread only
  int next_pull_ = 1;
  QTimer* frame_timer_ = nullptr;  // single shot, to the next frame that is asked for
  std::chrono::steady_clock::time_point last_frame_{};
  std::atomic<bool> frame_wanted_{false};
  std::mutex m_;
  std::condition_variable done_;
  std::deque<Item> pending_;
  uint64_t next_id_ = 0;
};
