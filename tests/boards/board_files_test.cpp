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
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "blank_board.h"
#include "boards/board_table.h"
#include "boards/mpu5/tmpu5.h"
#include "machine/tsystem.h"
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
      if (!pipe) {
        // Its memory could not go where the folder is: said, and the folder is left alone.
        EXPECT_EQ(t->WriteFailures().rfind("cannot write " + nvram.string() + ": ", 0), 0u)
            << t->WriteFailures();
        EXPECT_TRUE(fs::is_directory(nvram));
      }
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
// where the board runs on the part of it that lands. A sparse file makes the 4 GB one cheap; a file
// of /proc, whose size is 0 until it is read, stands for one that grows.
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

}  // namespace
