#include "platform/background_job.h"

#include <stdexcept>

#include "platform/thread_start.h"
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
  auto end = [this, alive](std::exception_ptr failure,
                           std::function<void(std::exception_ptr)> done) {
    // Nothing of this job is touched past here but through the main thread.
    ui_.post([alive, failure, done = std::move(done)] {
      auto job = alive.lock();
      if (!job) return;
      (*job)->running_ = false;
      done(failure);
    });
  };
  auto body = std::make_shared<std::function<void(std::exception_ptr)>>(std::move(done));
  try {
    thread_ = start_thread([end, body, work = std::move(work)] {
      std::exception_ptr failure;
      try {
        work();
      } catch (...) {
        failure = std::current_exception();
      }
      end(failure, std::move(*body));
    });
  } catch (const ThreadStartError&) {
    // The work never ran: its end says so, as it would say what the work threw.
    end(std::current_exception(), std::move(*body));
  }
}
