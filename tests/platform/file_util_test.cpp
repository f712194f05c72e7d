#include "platform/file_util.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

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

// The temporary name is longer than the final one; a name the system takes must still save.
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
  // A whole path at the system's limit (PATH_MAX counts the closing zero).
  fs::path folder = dir.path();
  while (folder.native().size() + 1 + 100 + 40 < PATH_MAX - 1) folder /= std::string(100, 'f');
  fs::create_directories(folder);
  const std::string name(PATH_MAX - 1 - folder.native().size() - 1, 'n');
  ASSERT_GT(name.size(), 20u);
  const fs::path deep = folder / name;
  ASSERT_EQ(deep.native().size(), std::size_t{PATH_MAX - 1});
  EXPECT_EQ(write_file_replacing(deep, "new", 3), "");
  EXPECT_EQ(read_bytes(deep), (std::vector<uint8_t>{'n', 'e', 'w'}));
  EXPECT_EQ(names_in(folder), std::vector<std::string>{name});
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

TEST(LeftoverTemporaries, OnlyTheNamedFilesTemporariesGo) {
  TempDir dir;
  LinkTrap trap;
  const std::vector<std::string> gone = {".g.ram.tmp123", ".g.gam.tmp4294967295", ".rom.hex.tmp0"};
  const std::vector<std::string> kept = {"g.ram",           ".g.ram.tmp", ".g.ram.tmp12x",
                                         ".other.ram.tmp5", "g.ram.tmp5", ".g.ram.tmp5.bak",
                                         ".g.eep.tmp7",     "a.link.tmp9"};
  for (const auto& n : gone) write_bytes(dir / n, {1});
  for (const auto& n : kept) write_bytes(dir / n, {1});
  // Not regular files: a folder and a link under the pattern stay as they are.
  fs::create_directory(dir / ".g.ram.tmp9");
  trap.plant(dir / ".g.ram.tmp8", false);
  fs::create_directory(dir / "sub");
  write_bytes(dir / "sub" / ".g.ram.tmp1", {1});

  remove_leftover_temporaries(dir.path(), {"g.ram", "g.gam", "rom.hex"});

  for (const auto& n : gone) EXPECT_FALSE(fs::exists(dir / n)) << n;
  for (const auto& n : kept) EXPECT_TRUE(fs::exists(dir / n)) << n;
  EXPECT_TRUE(fs::is_directory(dir / ".g.ram.tmp9"));
  EXPECT_TRUE(fs::is_symlink(dir / ".g.ram.tmp8"));
  EXPECT_TRUE(fs::exists(dir / "sub" / ".g.ram.tmp1")) << "another folder is not looked in";
  EXPECT_EQ(trap.outside_changes(), "");
}

// Save State and screenshots write files of many names: a temporary whose final file stands
// beside it goes, whoever wrote it, and so does that of a name too long for its whole prefix.
TEST(LeftoverTemporaries, ATemporaryBesideItsFinalFileGoes) {
  TempDir dir;
  const std::string long_name(255, 'L');
  const std::string long_leftover = "." + long_name.substr(0, 255 - 15) + ".tmp" + "4000000000";
  for (const char* n : {"g.s1.ste", "shot 1.bmp"}) write_bytes(dir / n, {1});
  write_bytes(dir / long_name, {1});
  const std::vector<std::string> gone = {".g.s1.ste.tmp1234", ".shot 1.bmp.tmp0", long_leftover};
  const std::vector<std::string> kept = {".g.s2.ste.tmp55", ".g.s1.ste.tmp12345678901",
                                         ".g.s1.st.tmp3", "g.s1.ste.tmp3"};
  for (const auto& n : gone) write_bytes(dir / n, {1});
  for (const auto& n : kept) write_bytes(dir / n, {1});

  remove_leftover_temporaries(dir.path(), {});

  for (const auto& n : gone) EXPECT_FALSE(fs::exists(dir / n)) << n;
  for (const auto& n : kept) EXPECT_TRUE(fs::exists(dir / n)) << n;
  for (const auto& n : {std::string("g.s1.ste"), std::string("shot 1.bmp"), long_name})
    EXPECT_TRUE(fs::exists(dir / n)) << "the final file stays: " << n;
}

}  // namespace
