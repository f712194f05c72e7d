// Hand-over of work to the main (user interface) thread: run_sync runs a function there and
// waits for it, post queues one and returns. The Qt front end, the tests' inline executor and
// the tests' pumped queue implement it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "platform/function_ref.h"

class UiExecutor {
 public:
  virtual ~UiExecutor() = default;

  // Runs fn on the main thread and returns when it has run; on the main thread it runs at once.
  virtual void run_sync(FunctionRef<void()> fn) = 0;
  // Queues fn to run on the main thread in order; returns at once.
  virtual void post(std::function<void()> fn) = 0;
  virtual bool is_main_thread() const = 0;
  // Main thread only: runs what other threads have handed over so far.
  virtual void process_events() = 0;

  // Main thread only: processes events until pred holds or the time is up; true when it held.
  bool wait_until(FunctionRef<bool()> pred, std::chrono::milliseconds timeout);

  // Main thread only: pull runs on the main thread at the display frames until it is removed
  // by the returned id. Boards publish display state for it instead of waking the main thread
  // at every change. An executor that runs everything at once never calls it.
  virtual int add_frame_pull(std::function<void()> pull) = 0;
  virtual void remove_frame_pull(int id) = 0;
  // Any thread: something waits for the pulls. An executor may leave out the frames between
  // one that found nothing new and the next request, so that a still panel costs no wake-up.
  virtual void request_frame() {}
};

// Runs everything at once on the calling thread: for tests without a main thread.
class InlineExecutor final : public UiExecutor {
 public:
  void run_sync(FunctionRef<void()> fn) override { fn(); }
  void post(std::function<void()> fn) override { fn(); }
  bool is_main_thread() const override { return true; }
  void process_events() override {}
  int add_frame_pull(std::function<void()>) override { return 0; }
  void remove_frame_pull(int) override {}
};

// A queue that the main thread (the thread that built it) pumps: the tests' stand-in for an
// event loop, with the same blocking behaviour as the Qt hand-over.
class QueueExecutor final : public UiExecutor {
 public:
  QueueExecutor() : main_(std::this_thread::get_id()) {}

  void run_sync(FunctionRef<void()> fn) override;
  void post(std::function<void()> fn) override;
  bool is_main_thread() const override { return std::this_thread::get_id() == main_; }
  // Runs the frame pulls after what was handed over: every pump is a frame.
  void process_events() override;
  int add_frame_pull(std::function<void()> pull) override;
  void remove_frame_pull(int id) override;

  // Blocks the main thread until another thread hands something over or the time is up.
  void wait_for_work(std::chrono::milliseconds timeout);
  std::size_t pending() const;

 private:
  struct Item {
    std::function<void()> owned;
    const FunctionRef<void()>* borrowed = nullptr;
    bool* done = nullptr;
  };
  std::thread::id main_;
  mutable std::mutex m_;
  std::condition_variable work_cv_;
  std::condition_variable done_cv_;
  std::deque<Item> q_;
  std::map<int, std::function<void()>> pulls_;  // main thread only
  int next_pull_ = 1;
};
