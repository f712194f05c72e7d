// The thread an emulated board runs on: a terminate flag, a body run once, and an end notice
// that reaches the main thread after the body has returned (where the owner joins and frees it).
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/relaxed.h"
#include "platform/ui_executor.h"

class BoardThread {
 public:
  using EndHandler = std::function<void(BoardThread*)>;

  explicit BoardThread(UiExecutor& ui);
  BoardThread(const BoardThread&) = delete;
  BoardThread& operator=(const BoardThread&) = delete;
  // Owners call Shutdown (or wait for the end notice) before destroying a running thread.
  virtual ~BoardThread();

  // Starts the body (the thread is created suspended); throws ThreadStartError when the system
  // starts no thread, and the body then never runs.
  void Resume();
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }
  bool Finished() const { return finished_; }
  bool Started() const { return thread_.joinable() || finished_; }

  // Runs on the main thread, through the executor, once the body has returned.
  void SetOnTerminate(EndHandler h);

  // Main thread: asks the thread to end and waits for it while processing hand-overs, so that
  // a run_sync the thread is blocked in still runs. Returns false on time-out.
  bool Shutdown(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Joins a thread whose body has returned.
  void Join();

  // Main thread: while one lives, this thread's end notice waits. The notice's owner frees the
  // thread, and a caller that processes events inside it (a wait, a dialog) is still using it.
  class EndHold {
   public:
    explicit EndHold(BoardThread& t) : t_(t) { ++t_.end_holds_; }
    ~EndHold() { t_.release_end(); }
    EndHold(const EndHold&) = delete;
    EndHold& operator=(const EndHold&) = delete;

   private:
    BoardThread& t_;
  };

  // Message of an exception that ended the body, empty when none did.
  std::string failure() const;

  UiExecutor& ui() const { return ui_; }

 protected:
  virtual void Execute() = 0;
  // Board thread: runs fn on the main thread and waits for it.
  void Synchronize(FunctionRef<void()> fn) { ui_.run_sync(fn); }

 private:
  struct EndNotice {
    std::mutex m;
    EndHandler handler;
    BoardThread* self = nullptr;
  };
  void Body();
  static void post_end_notice(UiExecutor& ui, std::shared_ptr<EndNotice> notice);
  void release_end();

  UiExecutor& ui_;
  std::thread thread_;
  Relaxed<bool> terminated_{false};
  std::atomic<bool> finished_{false};
  std::shared_ptr<EndNotice> end_;
  // Set on the main thread; atomic for an executor that runs the notice where it is posted.
  std::atomic<int> end_holds_{0};
  std::atomic<bool> end_held_{false};
  mutable std::mutex failure_m_;
  std::string failure_;
};
