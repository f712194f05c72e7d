/*
 * Passes functions from other threads to the main thread through one queue under a mutex.
 * process_events empties it in order and then runs the frame pulls, while run_sync sleeps until
 * its own item has run, so the main thread must keep pumping.
 */
#include "platform/ui_executor.h"

bool UiExecutor::wait_until(FunctionRef<bool()> pred, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    process_events();
    if (pred()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void QueueExecutor::run_sync(FunctionRef<void()> fn) {
  if (is_main_thread()) {
    fn();
    return;
  }
  bool done = false;
  std::unique_lock<std::mutex> lock(m_);
  // The item only points at fn and at done on this stack; both stay valid because the wait below
  // lasts until done is set.
  q_.push_back(Item{nullptr, &fn, &done});
  work_cv_.notify_all();
  done_cv_.wait(lock, [&] { return done; });
}

void QueueExecutor::post(std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(m_);
  q_.push_back(Item{std::move(fn), nullptr, nullptr});
  work_cv_.notify_all();
}

void QueueExecutor::process_events() {
  for (;;) {
    Item item;
    {
      std::lock_guard<std::mutex> lock(m_);
      if (q_.empty()) break;
      // Taken out under the lock but run without it, so the function may itself post.
      item = std::move(q_.front());
      q_.pop_front();
    }
    if (item.borrowed) {
      (*item.borrowed)();
      std::lock_guard<std::mutex> lock(m_);
      *item.done = true;
      done_cv_.notify_all();
    } else if (item.owned) {
      item.owned();
    }
  }
  // A pull may remove pulls: walk by id, not by iterator.
  for (auto it = pulls_.begin(); it != pulls_.end();) {
    const int id = it->first;
    it->second();
    // If pull 1 removes pull 2, upper_bound(1) goes on to pull 3.
    it = pulls_.upper_bound(id);
  }
}

int QueueExecutor::add_frame_pull(std::function<void()> pull) {
  const int id = next_pull_++;
  pulls_.emplace(id, std::move(pull));
  return id;
}

void QueueExecutor::remove_frame_pull(int id) {
  pulls_.erase(id);
}

void QueueExecutor::wait_for_work(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(m_);
  work_cv_.wait_for(lock, timeout, [&] { return !q_.empty(); });
}

std::size_t QueueExecutor::pending() const {
  std::lock_guard<std::mutex> lock(m_);
  return q_.size();
}
