#include "platform/single_instance.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "test_support.h"

namespace {

// The lock is held per open file: a second process sees it, which is what matters.
bool other_process_acquires(const std::string& name) {
  pid_t pid = ::fork();
  if (pid == 0) {
    SingleInstanceLock lock(name);
    ::_exit(lock.acquired() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(SingleInstance, SecondProcessIsRefusedUntilTheFirstEnds) {
  testing_support::TempDir dir;
  ::setenv("TAVO_INSTANCE_DIR", dir.path().c_str(), 1);
  {
    SingleInstanceLock first("TAVO");
    ASSERT_TRUE(first.acquired());
    EXPECT_EQ(first.path().parent_path(), dir.path());
    EXPECT_FALSE(other_process_acquires("TAVO"));
    EXPECT_TRUE(other_process_acquires("OTHER")) << "another name is another lock";
  }
  EXPECT_TRUE(other_process_acquires("TAVO")) << "released when its holder goes";

  // A holder that dies without cleaning up leaves a file but no lock.
  pid_t pid = ::fork();
  if (pid == 0) {
    SingleInstanceLock lock("TAVO");
    std::abort();
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(other_process_acquires("TAVO"));
  ::unsetenv("TAVO_INSTANCE_DIR");
}

}  // namespace
