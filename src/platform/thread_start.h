// Starting a thread where the system may refuse one (out of threads or of address space): the
// refusal is an error that says why, for the caller to tell the user, never an end of the
// program.
#pragma once

#include <functional>
#include <stdexcept>
#include <thread>

class ThreadStartError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Runs body on a new thread; throws ThreadStartError when the system starts none.
std::thread start_thread(std::function<void()> body);

// Tests: the number of thread starts that succeed before every later one is refused as the
// system refuses them; negative for no limit (the default).
void limit_thread_starts_for_testing(int starts);
