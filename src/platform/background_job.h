// One piece of work on a thread of its own, whose end is handed to the main thread: the game
// and layout readers decode their files this way, so that the event loop runs meanwhile.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <thread>

class UiExecutor;

class BackgroundJob {
 public:
  explicit BackgroundJob(UiExecutor& ui) : ui_(ui) {}
  // Waits for work still running (it never waits on the main thread); its end is not run.
  ~BackgroundJob();
  BackgroundJob(const BackgroundJob&) = delete;
  BackgroundJob& operator=(const BackgroundJob&) = delete;

  // Main thread, with no work running. work runs on the job's thread; then done runs on the
  // main thread with what work threw (null when it returned), or with a ThreadStartError when
  // the system started no thread for it.
  void Start(std::function<void()> work, std::function<void(std::exception_ptr)> done);
  bool Running() const { return running_; }
  // Its end is never run; with wait, work under way has returned when this does. Without, a
  // later Start or the job's end waits for it.
  void Abandon(bool wait = true);

 private:
  UiExecutor& ui_;
  std::thread thread_;
  bool running_ = false;  // main thread only: from Start until done has been called
  // The handed-over end runs only while its job still exists.
  std::shared_ptr<BackgroundJob*> alive_ = std::make_shared<BackgroundJob*>(this);
};
