#include "platform/own_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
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

std::string text_of(const fs::path& p) {
  const auto bytes = testing_support::read_bytes(p);
  return std::string(bytes.begin(), bytes.end());
}

// Writes `text` under the first free name of the played copy's series in the folder.
std::string write_played(int dir_fd, const std::string& stem, const std::string& text,
                         const own_files::Companion& also = {},
                         const own_files::Contents& also_contents = {}) {
  std::string why;
  const auto name = own_files::write_new(
      dir_fd, own_files::series(stem, "-played", ".gam", dir_fd),
      [&text](const std::string&) { return text; }, why, also, also_contents);
  return name ? *name : "(none: " + why + ")";
}

// A name is new only where nothing stands and the look itself succeeded; a long name is cut to
// fit the folder, never inside a character; what stood at a taken name stays as it was.
TEST(NewFiles, OnlyANameNothingStandsAtIsTakenAndItAlwaysFits) {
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
    const auto before = names_in(dir.path());
    const FileDescriptor folder(open_folder(dir.path()));
    const std::string name = write_played(folder.get(), c.stem, "mine", [](const std::string& n) {
      return n.substr(0, n.size() - 4) + ".ram";
    });
    EXPECT_EQ(name, c.expected);
    EXPECT_EQ(text_of(dir / name), "mine");
    auto after = names_in(dir.path());
    std::erase(after, name);
    EXPECT_EQ(after, before) << "only the new file is added, and no temporary is left";
    EXPECT_EQ(trap.outside_changes(), "");
    if (c.taken.size() > 0) {
      EXPECT_EQ(text_of(dir / c.taken[0]), "user's");
    }
  }
}

// A look at a name that fails for any reason but "nothing there" is no free name: nothing is
// written, and the reason is the look's.
TEST(NewFiles, ALookThatFailsForAnyReasonButNothingThereIsNoFreeName) {
  TempDir dir;
  std::ofstream(dir / "file") << "x";
  fs::create_directory_symlink("loop", dir / "loop");
  fs::create_directory(dir / "closed");
  fs::permissions(dir / "closed", fs::perms::owner_read | fs::perms::owner_write);
  const std::string too_long(300, 'n');
  struct Case {
    const char* name;
    fs::path folder;      // opened as the folder the names are looked at in
    std::string name_in;  // a name that leads through it
    int err;
  } cases[] = {
      {"nothing there", dir.path(), "g", ENOENT},
      {"a folder that may not be searched", dir / "closed", "g", EACCES},
      {"a name past the folder's limit", dir.path(), too_long, ENAMETOOLONG},
      {"through a file", dir.path(), "file/g", ENOTDIR},
      {"through a link that loops", dir.path(), "loop/g", ELOOP},
      {"no folder at all", {}, "g", EBADF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string result = testing_support::run_step(true, dir.path(), [&] {
      const FileDescriptor folder(c.folder.empty() ? -1 : open_folder(c.folder));
      const own_files::NameUse use = own_files::look_at(folder.get(), c.name_in);
      const int err = errno;
      std::string why;
      const auto written = own_files::write_new(
          folder.get(), [&c](int n) { return n == 1 ? c.name_in : std::string(); },
          [](const std::string&) { return std::string("new"); }, why);
      return std::string(use == own_files::NameUse::kFree      ? "free"
                         : use == own_files::NameUse::kUnknown ? "unknown"
                                                               : "taken") +
             " " + std::strerror(err) + "; " + (written ? "written" : "not written: " + why);
    });
    const std::string reason = std::strerror(c.err);
    if (c.err == ENOENT) {
      EXPECT_EQ(result, "free " + reason + "; written");
    } else {
      EXPECT_EQ(result, "unknown " + reason + "; not written: " + reason);
    }
  }
}

// Copies of the program that take a name of one series at the same instant each get their own:
// none writes over another's.
TEST(NewFiles, CopiesTakingNamesAtOnceEachGetTheirOwn) {
  TempDir dir;
  constexpr int kCopies = 8;
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  std::vector<pid_t> copies;
  for (int i = 0; i < kCopies; ++i) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(go[1]);
      char c;
      if (::read(go[0], &c, 1) != 0) ::_exit(3);  // all start as the pipe closes
      const FileDescriptor folder(open_folder(dir.path()));
      // The NV-RAM beside each copy is claimed with it.
      const std::string mine = "copy " + std::to_string(i);
      const std::string name = write_played(
          folder.get(), "g", mine,
          [](const std::string& n) { return n.substr(0, n.size() - 4) + ".ram"; },
          [&mine](const std::string&) { return mine + " memory"; });
      ::_exit(name.starts_with("g-played") ? 0 : 1);
    }
    copies.push_back(pid);
  }
  ::close(go[0]);
  ::close(go[1]);
  for (pid_t pid : copies) {
    const int status = testing_support::wait_for_child(pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  std::vector<std::string> games, memories;
  for (const std::string& n : names_in(dir.path())) {
    if (n.ends_with(".gam")) games.push_back(text_of(dir / n));
    if (n.ends_with(".ram")) {
      const std::string game = n.substr(0, n.size() - 4) + ".gam";
      memories.push_back(text_of(dir / n));
      EXPECT_EQ(text_of(dir / n), text_of(dir / game) + " memory") << n << " pairs with " << game;
    }
  }
  std::sort(games.begin(), games.end());
  std::vector<std::string> expected;
  for (int i = 0; i < kCopies; ++i) expected.push_back("copy " + std::to_string(i));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(games, expected) << "every copy's file is there";
  EXPECT_EQ(memories.size(), static_cast<std::size_t>(kCopies));
}

// In a folder whose own name is near the path limit, the names are looked at through the
// folder: an existing file is seen and the next name is taken.
TEST(NewFiles, AFolderOfFourThousandBytesSeesWhatStandsInIt) {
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
  EXPECT_EQ(write_played(folder.get(), "tavo_demo", "new"), "tavo_demo-played2.gam");
  for (const char* n : {"tavo_demo-played.gam", "tavo_demo-played2.gam"})
    ::unlinkat(folder.get(), n, 0);
}

// A derived name is read through a link only when the link is the user's own: another user's
// link to the user's private file is refused, and nothing waits on a pipe.
TEST(FoundFiles, AnotherUsersLinkIsNeverFollowed) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& at, const fs::path& target)> plant;
    bool by_other_user;
    std::string expected;
  } cases[] = {
      {"a file", [](const fs::path& at, auto&) { std::ofstream(at) << "file"; }, false,
       "read: file"},
      {"the user's own link",
       [](const fs::path& at, const fs::path& target) { fs::create_symlink(target, at); }, false,
       "read: private"},
      {"another user's link",
       [](const fs::path& at, const fs::path& target) { fs::create_symlink(target, at); }, true,
       "refused: a link of another user stands at the name"},
      {"a dangling link", [](const fs::path& at, auto&) { fs::create_symlink("nowhere", at); },
       false, "nothing"},
      {"nothing", [](const fs::path&, auto&) {}, false, "nothing"},
      {"a pipe", [](const fs::path& at, auto&) { testing_support::make_fifo(at); }, false,
       "refused: not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fs::create_directory(dir / "shared");
    std::ofstream(dir / "private.txt") << "private";
    c.plant(dir / "shared" / "game.ram", dir / "private.txt");
    testing_support::give_to_other_user(dir.path());
    // A group's folder the other user planted in: the link stays theirs.
    if (c.by_other_user) ASSERT_EQ(::lchown((dir / "shared" / "game.ram").c_str(), 0, 0), 0);
    fs::permissions(dir / "private.txt", fs::perms::owner_read | fs::perms::owner_write);
    const std::string result = testing_support::run_step(true, {}, [&] {
      const FileDescriptor folder(open_folder(dir / "shared"));
      std::string refusal;
      const FileDescriptor fd(own_files::open_found(folder.get(), "game.ram", O_RDONLY, refusal));
      if (fd.get() < 0) return refusal.empty() ? std::string("nothing") : "refused: " + refusal;
      char buf[64];
      const ssize_t n = ::read(fd.get(), buf, sizeof buf);
      return "read: " + std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
    });
    EXPECT_EQ(result, c.expected);
  }
}

// A disk whose files take no lock: the test support's stand-in for flock fails on every file
// under the folder TAVO_NO_LOCKS_UNDER names, in this program too.
class NoLocks : public testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TAVO_NO_LOCKS_UNDER", dir.path().c_str(), 1);
    const FileDescriptor probe(::open((dir / "probe").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_NE(::flock(probe.get(), LOCK_EX | LOCK_NB), 0);
    ASSERT_EQ(errno, ENOLCK) << "the disk takes locks";
    fs::remove(dir / "probe");
  }
  void TearDown() override { ::unsetenv("TAVO_NO_LOCKS_UNDER"); }
  TempDir dir;
};

TEST_F(NoLocks, ALockThatCannotBeHadLeavesNoFileBehind) {
  const FileDescriptor folder(open_folder(dir.path()));
  own_files::OwnLock lock(folder.get(), "g.lock", 0644, true, true);
  EXPECT_EQ(state_name(lock.state()), "unguarded");
  EXPECT_EQ(lock.why(), std::strerror(ENOLCK));
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{});
}

TEST_F(NoLocks, TemporariesAndNewFilesAreStillWritten) {
  const FileDescriptor folder(open_folder(dir.path()));
  std::string name;
  const FileDescriptor tmp(own_files::create_temporary(folder.get(), name));
  ASSERT_GE(tmp.get(), 0) << std::strerror(errno);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{name});
  ::unlinkat(folder.get(), name.c_str(), 0);
  EXPECT_EQ(write_played(folder.get(), "g", "new"), "g-played.gam");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"g-played.gam"});
  EXPECT_EQ(write_file_replacing(dir / "g.gam", "whole", 5), "");
  EXPECT_EQ(text_of(dir / "g.gam"), "whole");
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
