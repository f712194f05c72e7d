/*
 * Starts threads behind an optional countdown shared by all callers, so that a test can bring
 * about the same ThreadStartError as a refusal by the system.
 */
#include "platform/thread_start.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace {
std::atomic<int> starts_left{-1};

ThreadStartError refusal(int code) {
  return ThreadStartError(std::string("Cannot start a thread: ") + std::strerror(code));
}
}  // namespace

std::thread start_thread(std::function<void()> body) {
  // A failed exchange reloads left, so two racing callers cannot both take the last start.
  for (int left = starts_left.load(); left >= 0;)
    if (left == 0)
      throw refusal(EAGAIN);
    else if (starts_left.compare_exchange_weak(left, left - 1))
      break;
  try {
    return std::thread(std::move(body));
  } catch (const std::system_error& e) {
    throw refusal(e.code().value());
  }
}

void limit_thread_starts_for_testing(int starts) {
  starts_left = starts;
}
