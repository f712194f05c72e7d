#include "platform/qt/quit_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>

namespace {

int pipe_fds[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int kCount = sizeof kSignals / sizeof kSignals[0];
struct sigaction previous[kCount];

// Monotonic milliseconds of the first signal (0: none yet), and how long a stop runs before a
// repeat from the keyboard may cut it short. Read by the handler, so lock-free atomics only.
std::atomic<long long> first_signal_ms{0};
std::atomic<long long> hand_repeat_ms{0};
static_assert(std::atomic<long long>::is_always_lock_free);

long long now_ms() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000 + 1;
}

extern "C" void on_quit_signal(int sig) {
  const int saved = errno;
  const long long now = now_ms();
  long long first = 0;
  if (!first_signal_ms.compare_exchange_strong(first, now)) {
    // A stop is under way and must finish its saving: a log-out's second signal, or a kill
    // repeated, waits for it. Only the user at the keyboard, once the stop has had its time,
    // ends the program at once; the handler acts itself, as the main loop may be what hangs.
    if ((sig == SIGINT || sig == SIGQUIT) && now - first >= hand_repeat_ms.load()) {
      struct sigaction dfl {};
      dfl.sa_handler = SIG_DFL;
      sigemptyset(&dfl.sa_mask);
      ::sigaction(sig, &dfl, nullptr);
      ::raise(sig);
    }
    errno = saved;
    return;
  }
  const char byte = static_cast<char>(sig);
  [[maybe_unused]] ssize_t n = ::write(pipe_fds[1], &byte, 1);
  errno = saved;
}

void restore_handlers() {
  for (int i = 0; i < kCount; ++i) ::sigaction(kSignals[i], &previous[i], nullptr);
}

}  // namespace

QuitSignals::QuitSignals(std::function<void()> on_signal, std::chrono::milliseconds hand_repeat,
                         QObject* parent)
    : QObject(parent), on_signal_(std::move(on_signal)) {
  if (pipe_fds[0] >= 0 || ::pipe2(pipe_fds, O_NONBLOCK | O_CLOEXEC) != 0) return;
  first_signal_ms = 0;
  hand_repeat_ms = hand_repeat.count();
  notifier_ = new QSocketNotifier(pipe_fds[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { arrived(); });
  struct sigaction sa {};
  sa.sa_handler = on_quit_signal;
  sigemptyset(&sa.sa_mask);
  // One handler at a time, so that two signals cannot both count as the first.
  for (int s : kSignals) sigaddset(&sa.sa_mask, s);
  sa.sa_flags = SA_RESTART;
  for (int i = 0; i < kCount; ++i) {
    struct sigaction now {};
    ::sigaction(kSignals[i], nullptr, &now);
    // An earlier instance's stop left its handler: what came before that is what goes back.
    if (now.sa_handler != on_quit_signal) previous[i] = now;
    // Started under nohup, or in the background by a shell: what it ignores stays ignored.
    if (previous[i].sa_handler != SIG_IGN) ::sigaction(kSignals[i], &sa, nullptr);
  }
}

QuitSignals::~QuitSignals() {
  if (!notifier_) return;
  // Once a signal began the stop, later ones are taken in up to the process's end: the last of
  // the program goes after this, and a kill there would leave its locks and a failed status.
  // The handler writes nothing after the first, so the pipe may go.
  if (first_signal_ms.load() == 0) restore_handlers();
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
  notifier_->setEnabled(false);
  if (on_signal_) on_signal_();
}
