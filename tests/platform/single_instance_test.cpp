#include "platform/single_instance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "other_user.h"
#include "program_run.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// The lock is held per open file: a second process sees it, which is what matters.
bool other_process_acquires(const std::string& name) {
  pid_t pid = ::fork();
  if (pid == 0) {
    SingleInstanceLock lock(name);
    ::_exit(lock.acquired() ? 0 : 1);
  }
  const int status = testing_support::wait_for_child(pid);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Sets (or, given nothing, unsets) an environment variable for the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(SingleInstance, SecondProcessIsRefusedUntilTheFirstEnds) {
  testing_support::TempDir dir;
  ScopedEnv instance("TAVO_INSTANCE_DIR", dir.path().string());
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
  testing_support::wait_for_child(pid);
  EXPECT_TRUE(other_process_acquires("TAVO"));
}

// Whatever the environment names, or fails to, one copy holds the lock and a second is refused.
TEST(SingleInstance, TheLockHoldsWhereTheNamedFolderIsMissing) {
  testing_support::TempDir dir;
  std::ofstream(dir / "a-file") << "not a folder";
  const fs::path home = dir / "home", state = home / ".local" / "state" / "TAVO";
  struct Case {
    const char* name;
    std::optional<std::string> instance_dir, runtime_dir;
    fs::path expected_folder;
  } cases[] = {
      {"instance folder missing", (dir / "gone" / "deeper").string(), std::nullopt,
       dir / "gone" / "deeper"},
      {"runtime folder missing", std::nullopt, (dir / "run" / "user").string(),
       dir / "run" / "user"},
      {"no runtime folder named", std::nullopt, std::nullopt, state},
      {"runtime folder cannot be made", std::nullopt, (dir / "a-file" / "run").string(), state},
      {"instance folder cannot be made", (dir / "a-file" / "x").string(), std::nullopt, state},
  };
  ScopedEnv home_env("HOME", home.string());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv instance("TAVO_INSTANCE_DIR", c.instance_dir);
    ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime_dir);
    SingleInstanceLock first("TAVO");
    ASSERT_TRUE(first.acquired());
    EXPECT_EQ(first.path().parent_path(), c.expected_folder);
    EXPECT_FALSE(other_process_acquires("TAVO")) << "the second copy is refused";
    struct stat st {};
    ASSERT_EQ(::stat(c.expected_folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "a folder it makes is the user's alone";
  }
}

// The lock on one file lies beside it, keyed by its name whatever the name's length, and leaves
// nothing behind; a second process sees it until the holder lets go.
TEST(FileInUse, ASecondProcessSeesTheLockUntilItsHolderLetsGo) {
  testing_support::TempDir dir;
  const auto other_process_sees = testing_support::in_use_elsewhere;
  for (const std::string& name : {std::string("g.gam"), std::string(255, 'g')}) {
    SCOPED_TRACE(name.size());
    const fs::path game = dir / name;
    std::ofstream(game) << "System MPU4\n";
    {
      FileInUseLock lock(game);
      ASSERT_FALSE(lock.in_use());
      const fs::path lock_file = dir / FileInUseLock::name_for(name);
      struct stat held {};
      ASSERT_EQ(::stat(lock_file.c_str(), &held), 0);
      // Each copy refused leaves the holder's lock as it stands for the next.
      for (const char* copy : {"second", "third"}) {
        SCOPED_TRACE(copy);
        EXPECT_TRUE(other_process_sees(game));
        struct stat now {};
        ASSERT_EQ(::stat(lock_file.c_str(), &now), 0) << "the refused copy removed the lock";
        EXPECT_EQ(now.st_ino, held.st_ino) << "the refused copy replaced the lock";
      }
      EXPECT_FALSE(other_process_sees(dir / "other.gam")) << "another file is another lock";
    }
    EXPECT_FALSE(other_process_sees(game)) << "let go with its holder";
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{name}) << "the lock's file went with it";
    fs::remove(game);
  }
}

// A game that cannot be guarded is told, naming the lock, where the user may write the folder;
// in a folder they may not write there is nothing of theirs to guard it with, and nothing said.
TEST(FileInUse, AGameThatCannotBeGuardedIsToldWhereTheFolderIsTheUsers) {
  testing_support::TempDir dir;
  const fs::path game = dir / "g.gam";
  std::ofstream(game) << "System MPU4\n";
  const fs::path lock_file = dir / FileInUseLock::name_for("g.gam");
  fs::create_directory(lock_file);
  {
    FileInUseLock lock(game);
    EXPECT_FALSE(lock.in_use());
    EXPECT_EQ(lock.unguarded(),
              "cannot lock " + lock_file.string() + ": a folder stands at the name");
  }
  EXPECT_TRUE(fs::is_directory(lock_file));
  fs::remove(lock_file);
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  const std::string said = testing_support::run_step(true, {}, [&] {
    FileInUseLock lock(game);
    return std::string(lock.in_use() ? "in use" : "free") + "|" + lock.unguarded();
  });
  EXPECT_EQ(said, "free|");
}

// Only another holder of the instance lock stops a start: a pipe at the lock's name sends the
// lock to the next folder, and the copy runs.
TEST(SingleInstance, APipeAtTheLocksNameIsPassedBy) {
  testing_support::TempDir dir;
  const fs::path run = dir / "run", home = dir / "home";
  fs::create_directories(run);
  testing_support::make_fifo(run / ("TAVO-" + std::to_string(::getuid()) + ".lock"));
  ScopedEnv instance("TAVO_INSTANCE_DIR", run.string());
  ScopedEnv home_env("HOME", home.string());
  std::optional<SingleInstanceLock> lock;
  testing_support::run_on_thread("instance lock", [&] { lock.emplace("TAVO"); });
  ASSERT_TRUE(lock->acquired());
  EXPECT_EQ(lock->path().parent_path(), home / ".local" / "state" / "TAVO");
  EXPECT_FALSE(other_process_acquires("TAVO"));
  EXPECT_EQ(fs::symlink_status(run / ("TAVO-" + std::to_string(::getuid()) + ".lock")).type(),
            fs::file_type::fifo);
}

}  // namespace
