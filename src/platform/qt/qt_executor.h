// The Qt hand-over to the main thread: a blocking queued call for run_sync, a queued call for
// post.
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

  void run_sync(FunctionRef<void()> fn) override;
  void post(std::function<void()> fn) override;
  bool is_main_thread() const override;
  void process_events() override;

 private:
  struct Request {
    FunctionRef<void()> fn;
    bool done = false;
  };
  static QEvent::Type run_event_type();
  bool event(QEvent* e) override;
  void run_pending();

  std::mutex m_;
  std::condition_variable done_;
  std::deque<Request*> pending_;
};
