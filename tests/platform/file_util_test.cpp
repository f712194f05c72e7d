#include "platform/file_util.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>

#include "container/ecl_stream.h"
#include "container/streams.h"
#include "test_support.h"

namespace fs = std::filesystem;
using testing_support::LinkTrap;
using testing_support::read_bytes;
using testing_support::TempDir;
using testing_support::write_bytes;

namespace {

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

bool is_plain_file(const fs::path& p) {
  return fs::symlink_status(p).type() == fs::file_type::regular;
}

TEST(ReplacingWriter, WhatEverIsInTheFilesPlaceEndsAsARegularFileWithTheNewBytes) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& place, const LinkTrap& trap)> put;
  };
  const Case cases[] = {
      {"nothing", [](const fs::path&, const LinkTrap&) {}},
      {"an old file",
       [](const fs::path& p, const LinkTrap&) {
         write_bytes(p, {1, 2});
       }},
      {"a read-only file",
       [](const fs::path& p, const LinkTrap&) {
         write_bytes(p, {1, 2});
         fs::permissions(p, fs::perms::owner_read);
       }},
      {"a dangling link", [](const fs::path& p, const LinkTrap& t) { t.plant(p, true); }},
      {"a link to an outside file",
       [](const fs::path& p, const LinkTrap& t) { t.plant(p, false); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    LinkTrap trap;
    const fs::path target = dir / "g.ram";
    c.put(target, trap);
    EXPECT_EQ(write_file_replacing(target, "new", 3), "");
    EXPECT_TRUE(is_plain_file(target));
    EXPECT_EQ(read_bytes(target), (std::vector<uint8_t>{'n', 'e', 'w'}));
    EXPECT_EQ(trap.outside_changes(), "");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"g.ram"}) << "a temporary was left";
  }
}

TEST(ReplacingWriter, AFailureNamesTheFileAndLeavesWhatWasThere) {
  TempDir dir;
  // A folder in the file's place: nothing inside it is touched.
  fs::create_directory(dir / "g.ram");
  write_bytes(dir / "g.ram" / "inside", {7});
  std::string error = write_file_replacing(dir / "g.ram", "new", 3);
  EXPECT_EQ(error.rfind("cannot write " + (dir / "g.ram").string() + ": ", 0), 0u) << error;
  EXPECT_EQ(read_bytes(dir / "g.ram" / "inside"), std::vector<uint8_t>{7});
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"g.ram"});

  // The game folder moved away while the game ran.
  error = write_file_replacing(dir / "gone" / "g.ram", "new", 3);
  EXPECT_EQ(error.rfind("cannot write " + (dir / "gone" / "g.ram").string() + ": ", 0), 0u)
      << error;
  EXPECT_FALSE(fs::exists(dir / "gone"));
}

// Whatever the final name's length, and however long its folder, a name the system takes saves.
TEST(ReplacingWriter, ANameTheSystemTakesIsWrittenWhateverItsLength) {
  TempDir dir;
  const long name_max = ::pathconf(dir.path().c_str(), _PC_NAME_MAX);
  ASSERT_GE(name_max, 255);
  for (const std::size_t n :
       {std::size_t{1}, std::size_t{200}, std::size_t{241}, static_cast<std::size_t>(name_max)}) {
    SCOPED_TRACE(n);
    TempDir d;
    const fs::path target = d / std::string(n, 'g');
    EXPECT_EQ(write_file_replacing(target, "new", 3), "");
    EXPECT_EQ(read_bytes(target), (std::vector<uint8_t>{'n', 'e', 'w'}));
    EXPECT_EQ(names_in(d.path()), std::vector<std::string>{target.filename()});
  }
  // A folder of 4,085 bytes: the final path fits (PATH_MAX counts the closing zero) for names
  // of up to 9 bytes, the game's own among them.
  fs::path folder = dir.path();
  while (folder.native().size() + 1 + 200 < 4085) folder /= std::string(200, 'f');
  folder /= std::string(4085 - folder.native().size() - 1, 'e');
  ASSERT_EQ(folder.native().size(), 4085u);
  fs::create_directories(folder);
  for (const char* name : {"g", "g.gam", "g.ram", "g.dat", "g.ste", "g1.bmp", "123456789"}) {
    SCOPED_TRACE(name);
    const fs::path target = folder / name;
    ASSERT_LT(target.native().size(), std::size_t{PATH_MAX});
    EXPECT_EQ(write_file_replacing(target, "new", 3), "");
    EXPECT_EQ(write_file_replacing(target, "again", 5), "") << "over the file it wrote";
    EXPECT_EQ(read_bytes(target), (std::vector<uint8_t>{'a', 'g', 'a', 'i', 'n'}));
    fs::remove(target);
    EXPECT_EQ(names_in(folder), std::vector<std::string>{}) << "a temporary was left";
  }
}

// What the user made private stays so: the new file has the mode and group of the one it
// replaces (or of the one a link in its place led to); a new name gets the user's default.
TEST(ReplacingWriter, TheReplacedFilesModeAndGroupStay) {
  TempDir dir;
  for (const fs::perms mode :
       {fs::perms(0600), fs::perms(0640), fs::perms(0444), fs::perms(0000), fs::perms(0755)}) {
    SCOPED_TRACE(static_cast<int>(mode));
    const fs::path target = dir / "g.ram";
    write_bytes(target, {1});
    fs::permissions(target, mode);
    EXPECT_EQ(write_file_replacing(target, "new", 3), "");
    EXPECT_EQ(fs::status(target).permissions(), mode);
    fs::permissions(target, fs::perms::owner_read);
    EXPECT_EQ(read_bytes(target), (std::vector<uint8_t>{'n', 'e', 'w'}));
    fs::remove(target);
  }
  // A group of the user's other than the one new files get (any group, for the superuser).
  gid_t groups[64];
  const int count = ::getgroups(64, groups);
  gid_t other = ::geteuid() == 0 ? 4242 : ::getegid();
  for (int i = 0; i < count; ++i)
    if (groups[i] != ::getegid()) other = groups[i];
  if (other != ::getegid()) {
    const fs::path target = dir / "g.dat";
    write_bytes(target, {1});
    ASSERT_EQ(::chown(target.c_str(), static_cast<uid_t>(-1), other), 0);
    EXPECT_EQ(write_file_replacing(target, "new", 3), "");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, other);
  }
  // A link the file was read through is replaced by a file no more open than the one it led to.
  for (const fs::perms mode : {fs::perms(0600), fs::perms(0640)}) {
    SCOPED_TRACE(static_cast<int>(mode));
    write_bytes(dir / "private.txt", {1});
    fs::permissions(dir / "private.txt", mode);
    fs::create_symlink(dir / "private.txt", dir / "linked.ram");
    EXPECT_EQ(write_file_replacing(dir / "linked.ram", "new", 3), "");
    EXPECT_EQ(fs::symlink_status(dir / "linked.ram").type(), fs::file_type::regular);
    EXPECT_EQ(fs::symlink_status(dir / "linked.ram").permissions(), mode);
    fs::remove(dir / "linked.ram");
    fs::remove(dir / "private.txt");
  }
  const mode_t mask = ::umask(022);
  ::umask(mask);
  EXPECT_EQ(write_file_replacing(dir / "new.ste", "n", 1), "");
  EXPECT_EQ(static_cast<mode_t>(fs::status(dir / "new.ste").permissions()), 0666 & ~mask);
}

// Readers of user files: a pipe (which would block an open for good), a folder, nothing.
TEST(RegularFileReaders, RefuseAPipeOrFolderAtOnceWithTheFilesName) {
  TempDir dir;
  testing_support::make_fifo(dir / "pipe.ram");
  fs::create_directory(dir / "folder.ram");
  LinkTrap trap;
  trap.plant(dir / "dangling.ram", true);
  struct Case {
    const char* name;
    std::function<std::string(const fs::path&)> read;  // the refusal it gives
  };
  const Case readers[] = {
      {"read_file_into",
       [](const fs::path& p) {
         uint8_t buf[8];
         std::string refusal;
         EXPECT_FALSE(read_file_into(p, buf, sizeof buf, &refusal));
         return refusal;
       }},
      {"read_file",
       [](const fs::path& p) {
         std::string refusal;
         EXPECT_FALSE(read_file(p, 100, &refusal));
         return refusal;
       }},
      {"layout file stream",
       [](const fs::path& p) {
         try {
           TFileStream in(p, fmOpenRead);
         } catch (const StreamError& e) {
           return std::string(e.what());
         }
         ADD_FAILURE() << "opened";
         return std::string();
       }},
      {"container stream",
       [](const fs::path& p) {
         try {
           TECLFileStream in(p, fmOpenRead, "", eclNone);
         } catch (const StreamError& e) {
           return std::string(e.what());
         }
         ADD_FAILURE() << "opened";
         return std::string();
       }},
  };
  for (const Case& r : readers) {
    SCOPED_TRACE(r.name);
    std::string refusal;
    ASSERT_TRUE(testing_support::ends_despite_fifo(dir / "pipe.ram", [&] {
      refusal = r.read(dir / "pipe.ram");
    })) << "blocked on the pipe";
    EXPECT_EQ(refusal, "cannot read " + (dir / "pipe.ram").string() + ": not a regular file");
    EXPECT_EQ(r.read(dir / "folder.ram"),
              "cannot read " + (dir / "folder.ram").string() + ": Is a directory");
  }
  // Nothing there is the missing file callers expect, not a refusal.
  for (const char* missing : {"none.ram", "dangling.ram"}) {
    std::string refusal = "unset";
    uint8_t buf[8];
    EXPECT_FALSE(read_file_into(dir / missing, buf, sizeof buf, &refusal));
    EXPECT_EQ(refusal, "") << missing;
  }
  write_bytes(dir / "g.ram", {1, 2, 3});
  std::string refusal = "unset";
  EXPECT_EQ(read_file(dir / "g.ram", 100, &refusal), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(refusal, "");
}

// A writer killed between its write and its rename (here by the file size limit, in a child)
// leaves what a start must tidy away; nothing else in the folder looks like it to the clean-up.
std::string leftover_of_a_killed_write(const fs::path& folder) {
  const std::vector<std::string> before = names_in(folder);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    const rlimit one_byte{1, 1};
    ::setrlimit(RLIMIT_FSIZE, &one_byte);
    const std::vector<uint8_t> data(4096, 7);
    write_file_replacing(folder / "g.ram", data.data(), data.size());
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the write was not cut";
  std::vector<std::string> added;
  for (const std::string& n : names_in(folder))
    if (std::find(before.begin(), before.end(), n) == before.end()) added.push_back(n);
  EXPECT_EQ(added.size(), 1u);
  return added.empty() ? std::string() : added.front();
}

TEST(LeftoverTemporaries, OnlyWhatTheProgramsOwnWritesLeftGoes) {
  TempDir dir;
  LinkTrap trap;
  // The user's own files, some of them named as another program's temporaries would be.
  const std::vector<std::string> users = {
      "notes.txt", ".notes.txt.tmp2024", ".g.ram.tmp123", ".tavo_demo1.bmp.tmp0",
      ".tavo-0123456789abcde.tmp", ".tavo-0123456789abcdeg.tmp", ".tavo-0123456789abcdef.tmp.bak",
      "tavo-0123456789abcdef.tmp",
      // Next to the digits' ranges, and another case.
      ".tavo-0123456789abcde:.tmp", ".tavo-0123456789abcde`.tmp", ".tavo-0123456789ABCDEF.tmp",
      ".tavo-0123456789abcdef0.tmp", ".tavo-0123456789abcdef.TMP", ".tavo-0123456789abcdef.lock"};
  for (const auto& n : users) write_bytes(dir / n, {1});
  // Left by kills, under names that hold every digit, each in two places.
  const std::vector<std::string> killed = {".tavo-0123456789abcdef.tmp",
                                           ".tavo-fedcba9876543210.tmp"};
  for (const auto& n : killed) write_bytes(dir / n, {2});
  const std::string leftover = leftover_of_a_killed_write(dir.path());
  ASSERT_FALSE(leftover.empty());
  ASSERT_FALSE(fs::exists(dir / "g.ram"));
  // Named as the program's own but no regular file: left as it stands.
  fs::create_directory(dir / ".tavo-00000000000000aa.tmp");
  trap.plant(dir / ".tavo-00000000000000bb.tmp", false);
  fs::create_directory(dir / "sub");
  const std::string in_sub = leftover_of_a_killed_write(dir / "sub");

  {
    // A write under way holds its temporary locked: another copy's clean-up passes it by.
    const int held = ::open((dir / leftover).c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    remove_leftover_temporaries(dir.path());
    EXPECT_TRUE(fs::exists(dir / leftover)) << "a locked temporary was removed";
    ::close(held);
  }
  remove_leftover_temporaries(dir.path());

  EXPECT_FALSE(fs::exists(dir / leftover)) << leftover;
  for (const auto& n : killed) EXPECT_FALSE(fs::exists(dir / n)) << n;
  for (const auto& n : users) EXPECT_TRUE(fs::exists(dir / n)) << n;
  EXPECT_TRUE(fs::is_directory(dir / ".tavo-00000000000000aa.tmp"));
  EXPECT_TRUE(fs::is_symlink(dir / ".tavo-00000000000000bb.tmp"));
  EXPECT_TRUE(fs::exists(dir / "sub" / in_sub)) << "another folder is not looked in";
  EXPECT_EQ(trap.outside_changes(), "");

  // Any later write in the folder tidies too, whichever writer was cut short.
  write_file_replacing(dir / "sub" / "other.ste", "s", 1);
  EXPECT_EQ(names_in(dir / "sub"), std::vector<std::string>{"other.ste"});
}

}  // namespace
