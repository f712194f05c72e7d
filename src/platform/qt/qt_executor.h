// The Qt hand-over to the main thread: run_sync queues the caller's function and posts an
// event that runs the queue, waiting on a mutex and condition variable of ours (which
// ThreadSanitizer sees); post is a queued call.
#pragma once

#include <QEvent>
#include <QObject>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/ui_executor.h"

class QtExecutor final : public QObject, public UiExecutor {
  Q_OBJECT
 public:
  explicit QtExecutor(QObject* parent = nullptr);
  ~QtExecutor() override;

  void run_sync(FunctionRef<void()> fn) override;
  void post(std::function<void()> fn) override;
  bool is_main_thread() const override;
  void process_events() override;

 private:
  struct Request {
    FunctionRef<void()> fn;
    bool done = false;
  };
  class RunEvent;
  static QEvent::Type run_event_type();
  bool event(QEvent* e) override;
  void run_pending();
  // An event Qt drops undelivered releases its request unrun, so no board waits for ever.
  void abandon(uint64_t id);

  std::mutex m_;
  std::condition_variable done_;
  std::deque<std::pair<uint64_t, Request*>> pending_;
  uint64_t next_id_ = 0;
};
