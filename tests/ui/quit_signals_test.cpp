// The stop signals: the first one reaches the main loop once; what follows while the stop runs
// leaves it to finish, except Ctrl+C or Ctrl+\ pressed again once the stop has had its time.
#include "platform/qt/quit_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "game_window.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;
using testing_support::pump_events_until;

// How a copy of this process ends when it receives sig: 0 when it lives on, else the signal
// that ended it.
int how_a_copy_ends_on(int sig) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    ::raise(sig);
    ::_exit(0);
  }
  const int status = testing_support::wait_for_child(pid);
  if (WIFSIGNALED(status)) return WTERMSIG(status);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : -1;
}

// The dispositions this test starts from, whatever the process that ran it ignored.
class StopSignals : public testing::Test {
 protected:
  void SetUp() override {
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) ::signal(sig, SIG_DFL);
  }
};

TEST_F(StopSignals, TheFirstSignalStopsOnceAndOnlyARepeatFromTheKeyboardEndsTheStop) {
  struct Case {
    const char* name;
    int first, repeat;
    std::chrono::milliseconds hand_repeat;
    int ends_by;  // 0: the stop goes on
  } cases[] = {
      {"a log-out's SIGHUP after its SIGTERM", SIGTERM, SIGHUP, 0ms, 0},
      {"SIGTERM after a SIGHUP", SIGHUP, SIGTERM, 0ms, 0},
      {"a kill repeated", SIGTERM, SIGTERM, 0ms, 0},
      {"Ctrl+C again before the stop had its time", SIGINT, SIGINT, 1h, 0},
      {"Ctrl+\\ again before the stop had its time", SIGQUIT, SIGQUIT, 1h, 0},
      {"Ctrl+C again once the stop had its time", SIGINT, SIGINT, 0ms, SIGINT},
      {"Ctrl+\\ again once the stop had its time", SIGQUIT, SIGQUIT, 0ms, SIGQUIT},
      {"Ctrl+C during a stop a kill began", SIGTERM, SIGINT, 0ms, SIGINT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int stops = 0;
    QuitSignals quit([&stops] { ++stops; }, c.hand_repeat);
    ASSERT_TRUE(quit.installed());
    ASSERT_EQ(::raise(c.first), 0);
    ASSERT_TRUE(pump_events_until([&] { return stops > 0; }, 20s)) << "the first signal stops";
    EXPECT_EQ(how_a_copy_ends_on(c.repeat), c.ends_by);
    if (c.ends_by == 0) {
      // This process too: the repeat is taken in and no second stop begins.
      ASSERT_EQ(::raise(c.repeat), 0);
      QApplication::processEvents();
      EXPECT_EQ(stops, 1);
    }
  }
}

TEST_F(StopSignals, WithoutItTheSignalsHaveTheirOwnEffectAgain) {
  {
    QuitSignals quit([] {});
  }
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT})
    EXPECT_EQ(how_a_copy_ends_on(sig), sig) << strsignal(sig);
}

TEST_F(StopSignals, UnderNohupAHangUpStaysIgnored) {
  ::signal(SIGHUP, SIG_IGN);
  int stops = 0;
  {
    QuitSignals quit([&stops] { ++stops; });
    ASSERT_EQ(::raise(SIGHUP), 0);
    QApplication::processEvents();
  }
  EXPECT_EQ(stops, 0);
  EXPECT_EQ(how_a_copy_ends_on(SIGHUP), 0) << "still ignored once it is gone";
}

}  // namespace
