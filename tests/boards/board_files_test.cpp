// ctest-labels: thread files
// Every board the table builds, with hostile things where its game's files go: a pipe or a
// folder where it reads (refused at once, told to the user, the board runs on as with a missing
// file), and links where it writes (replaced by regular files; nothing outside is touched).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "blank_board.h"
#include "boards/board_table.h"
#include "boards/mpu4/mpu4.h"
#include "boards/mpu5/tmpu5.h"
#include "machine/tsystem.h"
#include "model/game_file.h"
#include "other_user.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::LinkTrap;
using testing_support::pump_until;
using testing_support::TempDir;

namespace {

struct RecordingProblems : FileProblemView {
  std::mutex m;
  std::vector<std::string> texts;
  void ShowFileProblem(const std::string& text) override {
    std::lock_guard<std::mutex> l(m);
    texts.push_back(text);
  }
  bool has(const std::string& text) {
    std::lock_guard<std::mutex> l(m);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
};

class BoardFilesTest : public testing_support::BlankBoardTest {
 protected:
  void SetUp() override {
    BlankBoardTest::SetUp();
    host.files = &problems;
  }
  // Waits for the text among the problems told; a board stuck on a pipe is let go.
  bool told(const std::string& text, const fs::path& pipe) {
    if (pump_until(
            ui, [&] { return problems.has(text); }, 30s))
      return true;
    int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
    return false;
  }
  RecordingProblems problems;
};

// The dot-matrix board keeps no memory of its own; every other board has an NV-RAM.
bool has_nvram(const BoardRow& row) {
  return row.type != kSystemDotmatrix;
}

TEST_F(BoardFilesTest, APipeOrFolderAsNvramIsRefusedAndTheBoardRunsBlank) {
  int walked = 0;
  for (const BoardRow* row : board_table()) {
    if (!row->make || !has_nvram(*row)) continue;
    for (const bool pipe : {true, false}) {
      SCOPED_TRACE(std::string(row->game_name) + (pipe ? ", pipe" : ", folder"));
      problems.texts.clear();
      TempDir dir;
      const fs::path nvram = dir / "game.ram";
      if (pipe)
        testing_support::make_fifo(nvram);
      else
        fs::create_directory(nvram);
      std::unique_ptr<TSystem> t = testing_support::start_blank_board(*row, host, dir.path());
      if (!t) continue;
      EXPECT_TRUE(told(
          "cannot read " + nvram.string() + (pipe ? ": not a regular file" : ": Is a directory"),
          nvram));
      EXPECT_TRUE(testing_support::run_blank_board(*t, ui, 1)) << "the board runs";
      ASSERT_TRUE(t->Shutdown());
      // What stood there is left alone, and the end says so.
      EXPECT_EQ(t->WriteFailures(), nvram.string() +
                                        " could not be read when the game started: it is kept "
                                        "and this session's NV-RAM is not saved");
      EXPECT_EQ(fs::symlink_status(nvram).type(),
                pipe ? fs::file_type::fifo : fs::file_type::directory);
      ++walked;
    }
  }
  EXPECT_GT(walked, 0);
}

TEST_F(BoardFilesTest, APipeOrFolderAsARomOrEepromIsRefusedAtOnce) {
  int walked = 0;
  for (const BoardRow* row : board_table()) {
    if (!row->make) continue;
    std::vector<std::string> names = {"p1.bin"};
    if (row->type == kSystemSCORPION4) names.push_back("game.eep");
    for (const std::string& name : names)
      for (const bool pipe : {true, false}) {
        SCOPED_TRACE(std::string(row->game_name) + ", " + name + (pipe ? ", pipe" : ", folder"));
        problems.texts.clear();
        TempDir dir;
        const fs::path place = dir / name;
        if (pipe)
          testing_support::make_fifo(place);
        else
          fs::create_directory(place);
        std::unique_ptr<TSystem> t = row->make(host, "game.gam", dir.path().string(), {"p1.bin"});
        EXPECT_TRUE(told(
            "cannot read " + place.string() + (pipe ? ": not a regular file" : ": Is a directory"),
            place));
        ASSERT_TRUE(t->Shutdown());
        ++walked;
      }
  }
  EXPECT_GT(walked, 0);
}

// A ROM no room of the board can hold, or one that grows as it is read, is told as too large
// where the board runs on the part of it that lands, and that run leaves the NV-RAM alone. A sparse
// file makes the 4 GB one cheap; a file of /proc, whose size is 0 until it is read, stands for one
// that grows.
TEST_F(BoardFilesTest, ARomTooLargeOrGrowingIsTold) {
  int walked = 0;
  for (const BoardRow* row : board_table()) {
    if (!row->make) continue;
    for (const bool sparse : {true, false}) {
      SCOPED_TRACE(std::string(row->game_name) + (sparse ? ", 4 GB" : ", growing"));
      problems.texts.clear();
      TempDir dir;
      const fs::path place = sparse ? dir / "p1.bin" : fs::path("/proc/self/status");
      if (sparse) {
        testing_support::write_bytes(place, {0});
        fs::resize_file(place, std::uintmax_t{4} << 30);
      }
      // A run on part of a ROM is not the game's program: its NV-RAM stays as it was.
      const std::vector<uint8_t> earlier(100, 0x5A);
      testing_support::write_bytes(dir / "game.ram", earlier);
      std::unique_ptr<TSystem> t =
          row->make(host, "game.gam", dir.path().string(), {place.string()});
      const std::string start = "ROM file too large: " + place.string() + ": ";
      auto found = [&] {
        std::lock_guard<std::mutex> l(problems.m);
        return std::any_of(problems.texts.begin(), problems.texts.end(), [&](const auto& text) {
          return text.rfind(start + (sparse ? "larger than " : "it grew while it was read"), 0) ==
                 0;
        });
      };
      EXPECT_TRUE(pump_until(ui, found, 30s));
      ASSERT_TRUE(t->Shutdown());
      EXPECT_EQ(testing_support::read_bytes(dir / "game.ram"), earlier);
      ++walked;
    }
  }
  EXPECT_GT(walked, 0);
}

TEST_F(BoardFilesTest, LinksWhereABoardWritesAreReplacedNeverWrittenThrough) {
  int walked = 0;
  for (const BoardRow* row : board_table()) {
    if (!row->make) continue;
    for (const bool dangling : {true, false}) {
      SCOPED_TRACE(std::string(row->game_name) + (dangling ? ", dangling" : ", to a file"));
      TempDir dir;
      LinkTrap trap;
      // Every file a board writes, whichever board it is.
      const std::vector<std::string> written = {"game.ram", "game.eep", TMPU5::kAssembledImage};
      for (const std::string& name : written) trap.plant(dir / name, dangling);
      std::unique_ptr<TSystem> t = testing_support::start_blank_board(*row, host, dir.path());
      if (!t) continue;
      ASSERT_TRUE(testing_support::run_blank_board(*t, ui, 1));
      ASSERT_TRUE(t->Shutdown());
      EXPECT_EQ(trap.outside_changes(), "");
      EXPECT_EQ(t->WriteFailures(), "");
      auto regular = [&](const std::string& name) {
        return fs::symlink_status(dir / name).type() == fs::file_type::regular;
      };
      EXPECT_EQ(regular("game.ram"), has_nvram(*row)) << "the NV-RAM is written in place";
      EXPECT_EQ(regular("game.eep"), row->type == kSystemSCORPION4);
      EXPECT_EQ(regular(TMPU5::kAssembledImage), row->type == kSystemMPU5);
      ++walked;
    }
  }
  EXPECT_GT(walked, 0);
}

// The MPU4 over the blank image with `roms` in `dir`, run a little and stopped: the problems
// it told, and what it left to tell at its end, each line after "told: " or "at end: ". Plain
// text, so that a child process can hand it back.
std::string play_once(BoardHost& host, QueueExecutor& ui, RecordingProblems& problems,
                      const fs::path& dir, const std::vector<std::string>& roms) {
  testing_support::write_bytes(dir / "blank.bin", std::vector<uint8_t>(0x10000, 0));
  std::unique_ptr<TSystem> t = board_row(kSystemMPU4).make(host, "game.gam", dir.string(), roms);
  std::string out;
  if (!testing_support::run_blank_board(*t, ui, 1)) out += "did not run\n";
  if (!t->Shutdown()) out += "did not end\n";
  ui.process_events();
  std::lock_guard<std::mutex> l(problems.m);
  for (const std::string& text : problems.texts) out += "told: " + text + "\n";
  if (!t->WriteFailures().empty()) out += "at end: " + t->WriteFailures() + "\n";
  return out;
}

// Whatever stood at the NV-RAM's name and could not be read may be the game's only copy of its
// memory: it stays as it was, and the session's memory goes beside it under a free name.
TEST_F(BoardFilesTest, AnNvramThatCouldNotBeReadIsKeptAndTheSessionsGoesBeside) {
  host.keep_beside = KeepNvramBeside;
  const std::vector<uint8_t> earlier(MPU4::kRamSize, 0x5A);
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> plant;
    const char* reason;
    bool as_player;
  } cases[] = {
      {"mode 000 for the player",
       [&](const fs::path& p) {
         testing_support::write_bytes(p, earlier);
         fs::permissions(p, fs::perms::none);
       },
       "Permission denied", true},
      {"a read error", [](const fs::path& p) { fs::create_symlink("/proc/self/mem", p); },
       "Input/output error", false},
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }, "Is a directory", false},
  };
  std::string skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.as_player && !testing_support::other_user_steps_run_threads()) {
      skipped += std::string(" ") + c.name;
      continue;
    }
    problems.texts.clear();
    TempDir dir;
    const fs::path ram = dir / "game.ram";
    c.plant(ram);
    // The first free name is taken by a file of the user's own, the second's played copy by an
    // earlier session's game file, which this memory must not pair with.
    testing_support::write_bytes(dir / "game-played.ram", {'m', 'i', 'n', 'e'});
    testing_support::write_bytes(dir / "game-played2.gam", {'o', 'l', 'd'});
    const std::string out = testing_support::run_step(c.as_player, dir.path(), [&] {
      return play_once(host, ui, problems, dir.path(), {"blank.bin"});
    });
    EXPECT_EQ(out, "told: cannot read " + ram.string() + ": " + c.reason +
                       "\nat end: " + ram.string() +
                       " could not be read when the game started: it is kept and this "
                       "session's NV-RAM is saved as game-played3.ram\n");
    EXPECT_EQ(testing_support::read_bytes(dir / "game-played.ram"),
              (std::vector<uint8_t>{'m', 'i', 'n', 'e'}));
    std::error_code ec;
    EXPECT_EQ(fs::file_size(dir / "game-played3.ram", ec), MPU4::kRamSize);
    EXPECT_FALSE(fs::exists(dir / "game-played2.ram"));
    const fs::file_status there = fs::symlink_status(ram);
    if (std::string(c.name) == "a read error") {
      EXPECT_TRUE(fs::is_symlink(there));
    } else if (std::string(c.name) == "a folder") {
      EXPECT_TRUE(fs::is_directory(there));
    } else {
      EXPECT_EQ(there.permissions(), fs::perms::none);
      EXPECT_EQ(testing_support::read_bytes(ram), earlier);
    }
  }
  if (!skipped.empty())
    GTEST_SKIP() << "not run as the other user under ThreadSanitizer:" << skipped;
}

// A run that lacked part of its ROM set ran another program than the game's: the NV-RAM on the
// disk stays as it was. The whole set read writes it, which shows the check would see a write.
TEST_F(BoardFilesTest, ARunThatCouldNotReadItsRomsLeavesTheNvramAlone) {
  const std::vector<uint8_t> earlier(100, 0x5A);  // shorter than any write of the board
  struct Case {
    const char* name;
    std::vector<std::string> roms;
    std::function<void(const fs::path&)> plant;
    bool as_player;
    bool written;
  } cases[] = {
      {"the whole set read", {"blank.bin"}, [](const fs::path&) {}, false, true},
      {"its only ROM of mode 000 for the player",
       {"p1.bin"},
       [](const fs::path& d) {
         testing_support::write_bytes(d / "p1.bin", std::vector<uint8_t>(0x8000, 0));
         fs::permissions(d / "p1.bin", fs::perms::none);
       },
       true,
       false},
      {"a folder in the set",
       {"blank.bin", "p2"},
       [](const fs::path& d) { fs::create_directory(d / "p2"); },
       false,
       false},
      {"a ROM gone since the set was named",
       {"blank.bin", "gone.bin"},
       [](const fs::path&) {},
       false,
       false},
  };
  std::string skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.as_player && !testing_support::other_user_steps_run_threads()) {
      skipped += std::string(" ") + c.name;
      continue;
    }
    problems.texts.clear();
    TempDir dir;
    c.plant(dir.path());
    testing_support::write_bytes(dir / "game.ram", earlier);
    const std::string size = testing_support::run_step(c.as_player, dir.path(), [&] {
      play_once(host, ui, problems, dir.path(), c.roms);
      std::error_code ec;
      return std::to_string(fs::file_size(dir / "game.ram", ec));
    });
    EXPECT_EQ(size, std::to_string(c.written ? MPU4::kRamSize : earlier.size()));
    if (!c.written) {
      EXPECT_EQ(testing_support::read_bytes(dir / "game.ram"), earlier);
    }
  }
  if (!skipped.empty())
    GTEST_SKIP() << "not run as the other user under ThreadSanitizer:" << skipped;
}

}  // namespace
