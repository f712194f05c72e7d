#include "platform/own_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "other_user.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

std::string state_name(own_files::OwnLock::State s) {
  switch (s) {
    case own_files::OwnLock::kHeld:
      return "held";
    case own_files::OwnLock::kHeldByAnother:
      return "held by another";
    case own_files::OwnLock::kUnguarded:
      return "unguarded";
  }
  return "?";
}

// The lock as another process finds it.
std::string state_elsewhere(const fs::path& folder, const std::string& name) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const FileDescriptor dir(open_folder(folder));
    own_files::OwnLock lock(dir.get(), name, 0644, true, true);
    ::_exit(static_cast<int>(lock.state()));
  }
  const int status = testing_support::wait_for_child(pid);
  return WIFEXITED(status) ? state_name(static_cast<own_files::OwnLock::State>(WEXITSTATUS(status)))
                           : "did not end";
}

// Whatever stands at a lock's name that is no lock file, the lock is not had, at once, and what
// stands there stays; a look through a pipe would wait for a writer for good.
TEST(OwnLock, AnythingButARegularFileAtTheNameIsALockThatCannotBeHad) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&, const testing_support::LinkTrap&)> plant;
    bool as_other_user;  // the user is not the one who planted it, in a shared folder
  } cases[] = {
      {"pipe", [](const fs::path& p, auto&) { testing_support::make_fifo(p); }, false},
      {"another user's pipe",
       [](const fs::path& p, auto&) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, true},
      {"folder", [](const fs::path& p, auto&) { fs::create_directory(p); }, false},
      {"dangling link", [](const fs::path& p, const auto& trap) { trap.plant(p, true); }, false},
      {"link to a file", [](const fs::path& p, const auto& trap) { trap.plant(p, false); }, false},
      {"another user's unreadable file",
       [](const fs::path& p, auto&) {
         std::ofstream(p) << "theirs";
         fs::permissions(p, fs::perms::none);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    testing_support::LinkTrap trap;
    if (c.as_other_user) fs::permissions(dir.path(), fs::perms::all | fs::perms::sticky_bit);
    c.plant(dir / "x.lock", trap);
    const auto before = names_in(dir.path());
    const auto type = fs::symlink_status(dir / "x.lock").type();
    std::string result;
    testing_support::run_on_thread("lock", [&] {
      result = testing_support::run_step(c.as_other_user, {}, [&] {
        const FileDescriptor folder(open_folder(dir.path()));
        own_files::OwnLock lock(folder.get(), "x.lock", 0644, true, true);
        return state_name(lock.state()) + ": " + lock.why();
      });
    });
    EXPECT_TRUE(result.starts_with("unguarded: ")) << result;
    EXPECT_EQ(names_in(dir.path()), before);
    EXPECT_EQ(fs::symlink_status(dir / "x.lock").type(), type);
    EXPECT_EQ(trap.outside_changes(), "");
  }
}

// A copy refused the lock leaves the holder's in place, however many are refused in turn; the
// lock's file goes with its holder.
TEST(OwnLock, RefusedCopiesLeaveTheHoldersLockStanding) {
  TempDir dir;
  const FileDescriptor folder(open_folder(dir.path()));
  struct stat held {};
  {
    own_files::OwnLock lock(folder.get(), "g.lock", 0644, true, true);
    ASSERT_EQ(state_name(lock.state()), "held");
    ASSERT_EQ(::stat((dir / "g.lock").c_str(), &held), 0);
    for (const char* copy : {"second", "third"}) {
      SCOPED_TRACE(copy);
      EXPECT_EQ(state_elsewhere(dir.path(), "g.lock"), "held by another");
      struct stat now {};
      ASSERT_EQ(::stat((dir / "g.lock").c_str(), &now), 0) << "the refused copy removed it";
      EXPECT_EQ(now.st_ino, held.st_ino) << "the refused copy replaced it";
    }
  }
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{});
  EXPECT_EQ(state_elsewhere(dir.path(), "g.lock"), "held");
}

// A name is free only where nothing stands and the look itself succeeded; a long name is cut to
// fit the folder, never inside a character.
TEST(FreeNames, OnlyANameNothingStandsAtIsTakenAndItAlwaysFits) {
  const std::string euro = "\xe2\x82\xac";  // three bytes
  std::string euros;
  for (int i = 0; i < 83; ++i) euros += euro;
  struct Case {
    const char* name;
    std::string stem;
    std::vector<std::string> taken;  // made as files, pipes, folders and links in turn
    std::string expected;
  } cases[] = {
      {"nothing there", "g", {}, "g-played.gam"},
      {"every kind of thing there",
       "g",
       {"g-played.gam", "g-played2.gam", "g-played3.gam", "g-played4.gam"},
       "g-played5.gam"},
      {"its NV-RAM's name taken", "g", {"g-played.ram"}, "g-played2.gam"},
      {"a name of 250 bytes", std::string(250, 'n'), {}, std::string(244, 'n') + "-played.gam"},
      {"the cut one taken too",
       std::string(250, 'n'),
       {std::string(244, 'n') + "-played.gam"},
       std::string(243, 'n') + "-played2.gam"},
      {"cut between characters", euros, {}, euros.substr(0, 243) + "-played.gam"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    testing_support::LinkTrap trap;
    for (std::size_t i = 0; i < c.taken.size(); ++i) {
      const fs::path at = dir / c.taken[i];
      switch (i % 4) {
        case 0:
          std::ofstream(at) << "user's";
          break;
        case 1:
          testing_support::make_fifo(at);
          break;
        case 2:
          fs::create_directory(at);
          break;
        case 3:
          trap.plant(at, true);
          break;
      }
    }
    const FileDescriptor folder(open_folder(dir.path()));
    const auto name = own_files::free_name_in(
        folder.get(), c.stem, "-played", ".gam",
        [](const std::string& n) { return n.substr(0, n.size() - 4) + ".ram"; });
    EXPECT_EQ(name.value_or("(none)"), c.expected);
  }
}

TEST(FreeNames, ALookThatFailsGivesNoName) {
  TempDir dir;
  fs::create_directory(dir / "closed");
  // Readable, not searchable: what stands in it cannot be looked at.
  fs::permissions(dir / "closed", fs::perms::owner_read | fs::perms::owner_write);
  const std::string result = testing_support::run_step(true, dir.path(), [&] {
    const FileDescriptor folder(open_folder(dir / "closed"));
    if (folder.get() < 0) return std::string("no folder");
    const auto name = own_files::free_name_in(folder.get(), "g", "-played", ".gam");
    return name ? *name : std::string("none: ") + std::strerror(errno);
  });
  EXPECT_EQ(result, std::string("none: ") + std::strerror(EACCES));
}

// In a folder whose own name is near the path limit, the names beside a file are looked at
// through the folder: an existing copy is seen and the next name is given.
TEST(FreeNames, APlayedCopyBesideAFileInAFolderOfFourThousandBytes) {
  TempDir dir;
  fs::path deep = dir.path();
  while (deep.string().size() + 202 < 4081) deep /= std::string(200, 'd');
  deep /= std::string(4081 - deep.string().size() - 1, 'e');
  fs::create_directories(deep);
  ASSERT_EQ(deep.string().size(), 4081u);
  const FileDescriptor folder(open_folder(deep));
  ASSERT_GE(folder.get(), 0);
  const int fd = ::openat(folder.get(), "tavo_demo-played.gam", O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_EQ(own_files::free_played_name(deep / "tavo_demo.gam"), deep / "tavo_demo-played2.gam");
  ::unlinkat(folder.get(), "tavo_demo-played.gam", 0);
}

// A temporary that cannot be made leaves nothing and says why.
TEST(Temporaries, AFolderTheUserMayNotWriteGetsNoneAndTheReason) {
  TempDir dir;
  fs::create_directory(dir / "theirs");
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_exec);
  const std::string result = testing_support::run_step(true, {}, [&] {
    const FileDescriptor folder(open_folder(dir / "theirs"));
    std::string name;
    const int fd = own_files::create_temporary(folder.get(), name);
    if (fd >= 0) ::close(fd);
    return fd >= 0 ? std::string("made") : std::string(std::strerror(errno));
  });
  EXPECT_EQ(result, std::strerror(EACCES));
  EXPECT_EQ(names_in(dir / "theirs"), std::vector<std::string>{});
}

}  // namespace
