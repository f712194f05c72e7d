// Wall and CPU time of a timed section. On a shared machine the wall clock also counts the
// time other programs held the core, so every bench reports its figure by both.
#pragma once

#include <chrono>
#include <ctime>

class BenchClock {
 public:
  BenchClock() { restart(); }

  void restart() {
    wall_start_ = std::chrono::steady_clock::now();
    cpu_start_ = thread_cpu_now();
  }
  double wall_seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start_).count();
  }
  // CPU time of the calling thread: the timed loops run on one thread.
  double cpu_seconds() const { return thread_cpu_now() - cpu_start_; }

 private:
  static double thread_cpu_now() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
  }

  std::chrono::steady_clock::time_point wall_start_;
  double cpu_start_ = 0;
};
