/*
 * Runs a test step in a forked child that gives up root first, and brings its text back through a
 * pipe. A failure to fork, drop or return comes back as text starting with "!", so a caller checks
 * one string. run_step hands the folder over before the fork, while the process may still change
 * owners, or calls the step directly.
 */
#include "other_user.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "test_support.h"

namespace testing_support {

std::string as_other_user(const std::function<std::string()>& step) {
  int fds[2];
  if (::pipe(fds) != 0) return std::string("!pipe: ") + std::strerror(errno);
  const pid_t pid = ::fork();
  if (pid < 0) return std::string("!fork: ") + std::strerror(errno);
  if (pid == 0) {
    ::close(fds[0]);
    std::string out;
    // Groups go before the user, since setuid gives up the right to change them. A test not run as
    // root skips the drop.
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0))
      out = std::string("!cannot become user 65534: ") + std::strerror(errno);
    else if (::geteuid() == 0)
      out = "!still root";
    else
      out = step();
    // A write may take only part of the text, so the loop goes on from where it stopped.
    for (std::size_t at = 0; at < out.size();) {
      const ssize_t n = ::write(fds[1], out.data() + at, out.size() - at);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  // A step's text is far below what the pipe holds: the child ends before it is read, and a
  // hang costs only the wait's deadline.
  const int status = wait_for_child(pid);
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "!the step did not return (status " + std::to_string(status) + ")";
  return out;
}

void give_to_other_user(const std::filesystem::path& folder) {
  std::error_code ec;
  if (::chown(folder.c_str(), kOtherUser, kOtherUser) != 0) return;
  // Entries are changed with lchown, so a symbolic link itself changes owner and not its target.
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder, ec))
    ::lchown(e.path().c_str(), kOtherUser, kOtherUser);
}

bool other_user_steps_run_threads() {
#if defined(__SANITIZE_THREAD__)
  return false;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
  return false;
#else
  return true;
#endif
#else
  return true;
#endif
}

std::string run_step(bool as_other, const std::filesystem::path& folder,
                     const std::function<std::string()>& step) {
  if (!as_other) return step();
  give_to_other_user(folder);
  return as_other_user(step);
}

}  // namespace testing_support
