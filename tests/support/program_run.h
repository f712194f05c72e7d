// The real program, started and stopped by a test: a sandbox whose home, settings, data and
// single-instance lock lie in a temporary folder, and the program run in it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

// The build folder: the test programs lie in its tests/ folder.
std::filesystem::path build_dir();

// The whole file as bytes in a string; empty when it cannot be read.
std::string file_text(const std::filesystem::path& p);

// A copy of the demonstration game (from `demo`) in root/game and an environment whose home,
// settings and lock lie in `root`.
struct Sandbox {
  Sandbox(const std::filesystem::path& root, const std::filesystem::path& demo);
  // The environment as "NAME=value" lines, kept in `text`.
  const std::vector<std::string>& lines();
  std::vector<char*> envp();
  std::map<std::string, std::string> env;
  std::vector<std::string> text;
};

// The number after the game file's "Played", -1 without one.
int played_count(const std::string& game_file_text);

// The real program on the sandbox's environment with `game` on its command line, its output in
// `log`; as the ordinary user `user` (uid and gid) when that is not 0, who reaches the program
// and the libraries LD_PRELOAD names through descriptors, wherever the build lies. Whatever the
// test does, the program does not outlive the object.
class Program {
 public:
  // `program`: another build of the program's window than build_dir() / "tavo".
  Program(Sandbox& box, const std::filesystem::path& game, const std::filesystem::path& log,
          uid_t user = 0, const std::filesystem::path& program = {});
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  bool ended();
  int status() const { return status_; }
  bool exited_cleanly() const;

 private:
  pid_t pid_ = -1;
  int status_ = 0;
  bool reaped_ = false;
};

// Whether another process (a fork) finds `file` in use by a copy of the program.
bool in_use_elsewhere(const std::filesystem::path& file);

// Whether the process runs a thread of that name.
bool has_thread(pid_t pid, const std::string& name);

// Polls `done` until it holds or the limit passes: a deadline that only catches a hang.
bool wait_for(const std::function<bool()>& done, std::chrono::seconds limit);

// Waits until the program has the game `game_name` loaded and its board's thread running: a
// stop before would end the load unsaved. False when it ended or did not get there in time.
bool wait_until_playing(Program& p, const std::filesystem::path& settings,
                        const std::string& game_name);

}  // namespace testing_support
