/*
 * Runs Execute once on its own thread, keeps the message of an exception that escapes it, sets
 * finished_ and posts a notice that calls the handler on the main thread. The notice shares a
 * small locked record with the thread object, so it can arrive after the object is gone.
 */
#include "platform/board_thread.h"

#include <pthread.h>

#include <exception>

#include "platform/thread_start.h"

BoardThread::BoardThread(UiExecutor& ui) : ui_(ui), end_(std::make_shared<EndNotice>()) {
  end_->self = this;
}

BoardThread::~BoardThread() {
  {
    std::lock_guard<std::mutex> lock(end_->m);
    end_->self = nullptr;
    end_->handler = nullptr;
  }
  if (thread_.joinable()) {
    if (!finished_) {
      Terminate();
      if (ui_.is_main_thread())
        ui_.wait_until([this] { return finished_.load(); }, std::chrono::seconds(10));
    }
    thread_.join();
  }
}

void BoardThread::Resume() {
  // finished_ keeps the body from running again after a join has left thread_ no longer joinable.
  if (thread_.joinable() || finished_) return;
  thread_ = start_thread([this] {
    // Named, so that a list of the program's threads (top -H, a debugger, the program's own
    // tests) tells a running board apart.
    pthread_setname_np(pthread_self(), "tavo board");
    Body();
  });
}

void BoardThread::SetOnTerminate(EndHandler h) {
  std::lock_guard<std::mutex> lock(end_->m);
  end_->handler = std::move(h);
}

void BoardThread::Body() {
  try {
    Execute();
  } catch (const std::exception& e) {
    std::lock_guard<std::mutex> lock(failure_m_);
    failure_ = e.what();
  } catch (...) {
    std::lock_guard<std::mutex> lock(failure_m_);
    failure_ = "unknown error";
  }
  std::shared_ptr<EndNotice> notice = end_;
  finished_ = true;
  post_end_notice(ui_, std::move(notice));
}

void BoardThread::post_end_notice(UiExecutor& ui, std::shared_ptr<EndNotice> notice) {
  ui.post([notice] {
    EndHandler h;
    BoardThread* self;
    {
      std::lock_guard<std::mutex> lock(notice->m);
      // Copied out so that the handler runs with the lock released: it may destroy the thread
      // object, whose destructor takes the same lock.
      h = notice->handler;
      self = notice->self;
    }
    if (!h || !self) return;
    if (self->end_holds_ > 0) {
      self->end_held_ = true;
      return;
    }
    h(self);
  });
}

void BoardThread::release_end() {
  if (--end_holds_ == 0 && end_held_.exchange(false)) post_end_notice(ui_, end_);
}

bool BoardThread::Shutdown(std::chrono::milliseconds timeout) {
  Terminate();
  if (!thread_.joinable()) return true;
  // Released on return, after any join below, so a notice held back during the wait is posted
  // again once this call is done with the object.
  EndHold hold(*this);
  bool ended = ui_.wait_until([this] { return finished_.load(); }, timeout);
  if (ended) thread_.join();
  return ended;
}

void BoardThread::Join() {
  if (thread_.joinable()) thread_.join();
}

std::string BoardThread::failure() const {
  std::lock_guard<std::mutex> lock(failure_m_);
  return failure_;
}
