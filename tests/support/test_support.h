// Helpers shared by the test suites: temporary folders, the independent test data folder,
// and recording fakes of the front-end views.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui_executor.h"
#include "platform/views.h"

class TSystem;

// The project's source folder (what TAVO_SOURCE_DIR expands to a call of).
const char* tavo_source_dir();
#define TAVO_SOURCE_DIR tavo_source_dir()

namespace testing_support {

// A fresh folder removed when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

void write_bytes(const std::filesystem::path& p, const std::vector<uint8_t>& data);
// A fixture program the build assembled, in the folder `env_var` names (ctest sets it) or else
// in the build's own fixture folder, so that a suite run by hand finds it too. Nothing when it
// is not there; when the build had its assembler (`tool`: "asm80", "z80asm" or "m68k"), that
// also fails the running case, naming where it looked, instead of letting it skip.
std::optional<std::filesystem::path> built_fixture(const char* env_var, const char* tool,
                                                   const std::string& file);
// The asm80 the build assembles its fixtures with, wherever it was configured; empty when the
// build had none.
std::string asm80_program();
// Copies the files of an m68k fixture into `to` (replacing what is there); false when the first
// is not there (see built_fixture).
bool copy_built_fixture(const char* env_var, const std::vector<std::string>& files,
                        const std::filesystem::path& to);
std::vector<uint8_t> read_bytes(const std::filesystem::path& p);

// A folder outside the game folder for the links a test plants in it: a writer that followed
// one would create `created.bin` or change `victim.bin` there.
class LinkTrap {
 public:
  LinkTrap();
  // A link at `place`: dangling (to created.bin, not there) or to victim.bin.
  void plant(const std::filesystem::path& place, bool dangling) const;
  // Empty while the outside folder is as it was made, else what changed there.
  std::string outside_changes() const;

 private:
  TempDir outside_;
};

// How long a test lets a running board take to park: the program's own limit is for a window
// that must not freeze, and a test only catches a board that never parks, on a machine busy
// with other suites.
inline constexpr std::chrono::seconds kParkLimit{60};

// A test's own second thread, waited for with a deadline. One still running past it fails the
// test, naming the thread, and ends the program there, since it may still be using the test's
// objects: a hang costs the deadline, not the whole ctest timeout.
class TestThread {
 public:
  // Generous: it only catches a hang on a machine busy with other suites.
  static constexpr std::chrono::seconds kLimit{120};
  TestThread(std::string name, std::function<void()> body);
  ~TestThread();
  TestThread(const TestThread&) = delete;
  TestThread& operator=(const TestThread&) = delete;
  // The body has returned.
  bool done() const;
  // Waits at most `limit` for the body to return; whether it did.
  bool wait(std::chrono::milliseconds limit);
  // Waits at most `limit` (after the caller's own deadline: 0) for the body to return.
  void join(std::chrono::milliseconds limit = kLimit);

 private:
  std::string name_;
  mutable std::mutex m_;
  std::condition_variable ended_;
  bool done_ = false;
  std::thread thread_;
};

// Runs fn on a thread of its own (the board's side of a test) and waits for it, as TestThread.
void run_on_thread(const std::string& name, std::function<void()> fn);

// The wait status of a child process (fork) once it ends. One still running after `limit`
// fails the test and is killed: the status then says SIGKILL.
int wait_for_child(int pid, std::chrono::seconds limit = TestThread::kLimit);

// Makes a named pipe at `place`.
void make_fifo(const std::filesystem::path& place);
// Runs `read` on a thread of its own and true when it ends by itself. A read still blocked on
// the pipe after a generous limit is released by opening the pipe for writing, and false.
bool ends_despite_fifo(const std::filesystem::path& fifo, const std::function<void()>& read);

// The most memory this process has held so far, in KB.
long peak_rss_kb();
// True in a build whose allocator keeps freed memory (AddressSanitizer): its peak says little.
bool memory_sanitized();

// TAVO_TESTDATA, else ../shared/testdata beside the project; nothing when absent.
std::optional<std::filesystem::path> testdata_dir(const std::string& sub = {});

// Starts a program (args[0], a full path) with exactly the environment `env` ("NAME=value"),
// in a process group of its own so that everything it starts can be ended together. Returns
// its process id, or -1 where it could not start.
int spawn_process_group(const std::vector<std::string>& args, const std::vector<std::string>& env);
// Waits up to `limit` for the process group `runner` leads to end, and kills the group when it
// has not: true when it ended by itself.
bool reap_or_kill(int runner, std::chrono::milliseconds limit);

// The window managers the window tests run under: openbox and fluxbox, which frame windows in
// their own ways and answer moves at their own pace, and none at all.
enum class WindowManager { kOpenbox, kFluxbox, kNone };
const char* window_manager_name(WindowManager wm);
// The window manager TAVO_TEST_WINDOW_MANAGER names ("openbox", "fluxbox", "none"), openbox
// where it names none; nothing for a name it does not know.
std::optional<WindowManager> window_manager_from_environment();

// The xvfb-run command, up to the program it runs, for a new server with a screen of `screen`
// ("1366x768") and `server_options` besides; empty where xvfb-run is not installed. It looks for
// a free display from a number of this process's own, since two runs that start at once from the
// same number both take the first free one, and the second's program then meets the first's
// server. The server never resets: a reset as its last client leaves drops any client still
// connecting, as a window manager is when the last probe for it ends at that moment.
std::vector<std::string> xvfb_command(const std::string& screen,
                                      const std::string& server_options = {});

// The command that runs `program` on a new Xvfb screen ("1366x768") under `wm`, started first
// and ready before it, as on a desktop, where a window manager frames, places and stacks the
// windows. The program's exit status is written to `status` (xvfb-run reports the window
// manager's). Empty where xvfb-run or the window manager is not installed. `folder` holds the
// window manager's settings (none: its defaults) and the script that runs the program.
std::vector<std::string> under_window_manager(const std::string& screen,
                                              const std::vector<std::string>& program,
                                              const std::filesystem::path& folder,
                                              const std::string& server_options = {},
                                              WindowManager wm = WindowManager::kOpenbox);
// The environment for that command: the caller's, with the X and Qt platform variables its
// own, the window manager's settings in `folder`, and TAVO_TEST_WINDOW_MANAGER naming `wm`.
std::vector<std::string> window_manager_environment(const std::filesystem::path& folder,
                                                    WindowManager wm = WindowManager::kOpenbox);
// The exit status the program of under_window_manager wrote, or -1.
int window_manager_run_status(const std::filesystem::path& folder);
// Runs `program` so (its environment window_manager_environment's and `env`) and waits for it,
// killing it after `limit`: the exit status it wrote, or -1 where it wrote none; nothing where
// xvfb-run or the window manager is not installed.
std::optional<int> run_under_window_manager(const std::string& screen,
                                            const std::vector<std::string>& program,
                                            const std::vector<std::string>& env,
                                            std::chrono::seconds limit = std::chrono::seconds(600),
                                            WindowManager wm = WindowManager::kOpenbox);

// Main thread: runs what board threads hand over until pred holds or the time is up.
bool pump_until(QueueExecutor& ui, const std::function<bool()>& pred,
                std::chrono::milliseconds timeout);

struct RecordingDebugger : DebuggerView {
  std::mutex m;
  std::vector<std::string> calls;
  std::vector<std::string> code_lines;
  TSystem* system = nullptr;
  int role = 0;
  void record(const std::string& c) {
    std::lock_guard<std::mutex> l(m);
    calls.push_back(c);
  }
  int count(const std::string& c);
  void Attach(TSystem* s, int r) override {
    system = s;
    role = r;
    record("Attach");
  }
  void Detach() override { record("Detach"); }
  void UpdateView() override { record("UpdateView"); }
  void ShowStopped() override { record("ShowStopped"); }
  void RunClick() override { record("RunClick"); }
  void SetCodeLines(std::vector<std::string> lines) override {
    code_lines = std::move(lines);
    record("SetCodeLines");
  }
};

struct RecordingLog : DiagnosticsLog {
  std::mutex m;
  std::vector<std::pair<uint8_t, std::string>> lines;
  void Log(const std::string& text, uint8_t category) override {
    std::lock_guard<std::mutex> l(m);
    lines.emplace_back(category, text);
  }
};

// A board's IO monitor rows as they read now, in table order, each as the row's name and its
// reading: "Meters 1", "ReelRow1 2 0 0" (coil bits, then the two positions), "Switches" with
// its four bytes as one number. Rows the board does not drive at the moment are left out. The
// board must not be running.
std::vector<std::string> io_readings(TSystem& board);

struct RecordingSec : SecView {
  std::vector<std::string> calls;
  void SetCounterText(int i, const std::string& t) override {
    calls.push_back("Text " + std::to_string(i) + " " + t);
  }
  void SetCounterValue(int i, int v) override {
    calls.push_back("Value " + std::to_string(i) + " " + std::to_string(v));
  }
};

}  // namespace testing_support
