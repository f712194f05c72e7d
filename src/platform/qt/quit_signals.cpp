#include "platform/qt/quit_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>

namespace {

int pipe_fds[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGHUP};
struct sigaction previous[2];

extern "C" void on_quit_signal(int sig) {
  const int saved = errno;
  const char byte = static_cast<char>(sig);
  [[maybe_unused]] ssize_t n = ::write(pipe_fds[1], &byte, 1);
  errno = saved;
}

void restore_handlers() {
  for (int i = 0; i < 2; ++i) ::sigaction(kSignals[i], &previous[i], nullptr);
}

}  // namespace

QuitSignals::QuitSignals(std::function<void()> on_signal, QObject* parent)
    : QObject(parent), on_signal_(std::move(on_signal)) {
  if (pipe_fds[0] >= 0 || ::pipe2(pipe_fds, O_NONBLOCK | O_CLOEXEC) != 0) return;
  notifier_ = new QSocketNotifier(pipe_fds[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { arrived(); });
  struct sigaction sa {};
  sa.sa_handler = on_quit_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int i = 0; i < 2; ++i) {
    ::sigaction(kSignals[i], nullptr, &previous[i]);
    // Started under nohup: a hang-up stays ignored.
    if (previous[i].sa_handler != SIG_IGN) ::sigaction(kSignals[i], &sa, nullptr);
  }
}

QuitSignals::~QuitSignals() {
  if (!notifier_) return;
  restore_handlers();
  delete notifier_;
  notifier_ = nullptr;
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
  pipe_fds[0] = pipe_fds[1] = -1;
}

void QuitSignals::arrived() {
  char bytes[16];
  bool any = false;
  while (::read(pipe_fds[0], bytes, sizeof bytes) > 0) any = true;
  if (!any) return;
  // A second signal ends the program at once, should the orderly stop hang.
  restore_handlers();
  notifier_->setEnabled(false);
  if (on_signal_) on_signal_();
}
