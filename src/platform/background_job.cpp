#include "platform/background_job.h"

#include <stdexcept>

#include "platform/ui_executor.h"

BackgroundJob::~BackgroundJob() {
  alive_.reset();
  if (thread_.joinable()) thread_.join();
}

void BackgroundJob::Abandon(bool wait) {
  alive_ = std::make_shared<BackgroundJob*>(this);
  if (wait && thread_.joinable()) thread_.join();
  running_ = false;
}

void BackgroundJob::Start(std::function<void()> work,
                          std::function<void(std::exception_ptr)> done) {
  if (running_) throw std::logic_error("BackgroundJob started twice");
  // The last work has handed over its end or was abandoned.
  if (thread_.joinable()) thread_.join();
  running_ = true;
  std::weak_ptr<BackgroundJob*> alive = alive_;
  thread_ = std::thread([this, alive, work = std::move(work), done = std::move(done)]() mutable {
    std::exception_ptr failure;
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    // Nothing of this job is touched past here but through the main thread.
    ui_.post([alive, failure, done = std::move(done)] {
      auto job = alive.lock();
      if (!job) return;
      (*job)->running_ = false;
      done(failure);
    });
  });
}
