/*
 * Makes the throwaway surroundings a test runs in, and bounds the waits on what the test starts.
 * Helpers that prepare files throw when they fail, while optional fixtures and missing programs
 * come back as an empty result the caller can skip on. Waits on threads and child processes poll
 * or block up to a deadline, then fail the test or kill what is left. The window tests chain
 * several helpers: one builds the command and its script in a temporary folder, another the
 * environment, the program is spawned as a process group, and its exit status travels back through
 * a file in that folder.
 */
#include "test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <thread>

#include "machine/tsystem.h"

// POSIX leaves this declaration to the program; window_manager_environment walks the array up to
// its null entry.
extern char** environ;

namespace fs = std::filesystem;

const char* tavo_source_dir() {
  return TAVO_SOURCE_DIR_PATH;
}

namespace testing_support {

// create_directory returns false for a name that already exists, so the folder adopted here is one
// this object made itself, and the destructor may delete all of it. A taken name or an error costs
// one of the 100 attempts.
TempDir::TempDir() {
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path p = fs::temp_directory_path() / ("tavo-test-" + std::to_string(rd()));
    std::error_code ec;
    if (fs::create_directory(p, ec)) {
      path_ = p;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

// Errors go to `ec`, since a destructor must not throw. Each folder gets its owner permissions
// back before the iterator advances, because advancing is what opens that folder to descend into
// it.
TempDir::~TempDir() {
  std::error_code ec;
  // Make read-only leftovers removable.
  for (auto it = fs::recursive_directory_iterator(path_, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

// A failed open also leaves the stream in a failed state, so the single check after the write
// covers both.
void write_bytes(const fs::path& p, const std::vector<uint8_t>& data) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  if (!f) throw std::runtime_error("cannot write " + p.string());
}

// A file that cannot be opened yields an empty vector, the same as an empty file.
// LinkTrap::outside_changes therefore also reports a victim.bin that was deleted.
std::vector<uint8_t> read_bytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

LinkTrap::LinkTrap() {
  write_bytes(outside_ / "victim.bin", {'o', 'l', 'd'});
}

void LinkTrap::plant(const fs::path& place, bool dangling) const {
  fs::create_symlink(outside_ / (dangling ? "created.bin" : "victim.bin"), place);
}

// The checks add up rather than exclude each other: a writer that followed the dangling link
// leaves two files, giving "created.bin was made; a file was added; ". The count of 1 is the
// victim.bin the constructor wrote, so a further file planted there by the constructor would have
// to change it.
std::string LinkTrap::outside_changes() const {
  std::string changes;
  if (fs::exists(outside_ / "created.bin")) changes += "created.bin was made; ";
  if (read_bytes(outside_ / "victim.bin") != std::vector<uint8_t>{'o', 'l', 'd'})
    changes += "victim.bin was changed; ";
  if (std::distance(fs::directory_iterator(outside_.path()), fs::directory_iterator()) != 1)
    changes += "a file was added; ";
  return changes;
}

// mkfifo refuses a place that already exists, so this throws instead of reusing what is there.
void make_fifo(const fs::path& place) {
  if (::mkfifo(place.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + place.string());
}

// The new thread locks m_ and sets done_, so thread_ has to stay the last member declared: members
// are initialized in declaration order, and the thread may run before the constructor returns. An
// exception that leaves `body` ends the program through std::terminate.
TestThread::TestThread(std::string name, std::function<void()> body)
    : name_(std::move(name)), thread_([this, body = std::move(body)] {
        body();
        std::lock_guard<std::mutex> l(m_);
        done_ = true;
        ended_.notify_all();
      }) {}

// Destroying a std::thread that is still joinable would terminate the program, so a test that
// never called join() gets the default deadline here.
TestThread::~TestThread() {
  if (thread_.joinable()) join();
}

bool TestThread::done() const {
  std::lock_guard<std::mutex> l(m_);
  return done_;
}

// The predicate covers a body that returned before the wait began, whose notification is already
// past, as well as spurious wakeups.
bool TestThread::wait(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> l(m_);
  return ended_.wait_for(l, limit, [&] { return done_; });
}

void TestThread::join(std::chrono::milliseconds limit) {
  // std::thread::join has no time limit, so the deadline is spent on done_ first.
  if (!wait(limit)) {
    ADD_FAILURE() << "the thread \"" << name_ << "\" is still running past its deadline: a hang; "
                  << "ending the run here, as it may still use the test's objects";
    // _Exit runs no destructors or exit handlers, which could pull objects from under the running
    // thread. It need not flush the streams either, so the failure message is pushed out by hand.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(1);
  }
  // done_ is set, so the thread has at most its unlock and return left and this join is short.
  thread_.join();
}

void run_on_thread(const std::string& name, std::function<void()> fn) {
  TestThread(name, std::move(fn)).join();
}

int wait_for_child(int pid, std::chrono::seconds limit) {
  int status = 0;
  const auto until = std::chrono::steady_clock::now() + limit;
  // With WNOHANG, waitpid returns 0 while the child runs. After the deadline the SIGKILL is
  // followed by a blocking waitpid, which reaps the child and fills `status` with the signal.
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= until) {
      ADD_FAILURE() << "the child process " << pid << " is still running past its deadline: a hang";
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return status;
}

bool ends_despite_fifo(const fs::path& fifo, const std::function<void()>& read) {
  TestThread t("reader of a pipe", read);
  const bool ended = t.wait(std::chrono::seconds(30));
  // O_NONBLOCK keeps this open from hanging in its turn: with no reader on the pipe it fails at
  // once, and the negative fd is skipped. The join below then has its own deadline, in case the
  // reader is stuck on something else.
  if (!ended) {
    // A reader blocked in open or read sees a writer come and go, and returns.
    int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
  }
  t.join();
  return ended;
}

// Linux gives ru_maxrss in kilobytes; other systems may use another unit. It is a high-water mark,
// so freeing memory does not lower it.
long peak_rss_kb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// The sanitizers' shadow memory and quarantines make the process's peak meaningless.
bool memory_sanitized() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)  // GCC
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)  // clang
  // The feature test sits in an #if of its own because a preprocessor without __has_feature could
  // not parse the call, even behind a defined() check in the same expression.
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

std::optional<fs::path> testdata_dir(const std::string& sub) {
  fs::path base;
  // An empty variable counts as unset. One that names a missing folder does not fall back to the
  // default: the result is then nothing.
  if (const char* env = std::getenv("TAVO_TESTDATA"); env && *env)
    base = env;
  else
    base = TAVO_TESTDATA_DEFAULT;
  fs::path p = sub.empty() ? base : base / sub;
  std::error_code ec;
  if (!fs::is_directory(p, ec)) return std::nullopt;
  return p;
}

int RecordingDebugger::count(const std::string& c) {
  std::lock_guard<std::mutex> l(m);
  int n = 0;
  for (auto& x : calls) n += x == c;
  return n;
}

// The predicate runs on the calling thread, after the queued work of each round, so it sees what
// that work changed. A timeout of zero returns false without asking it.
bool pump_until(QueueExecutor& ui, const std::function<bool()>& pred,
                std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    ui.wait_for_work(std::chrono::milliseconds(5));
    ui.process_events();
    if (pred()) return true;
  }
  return false;
}

std::optional<fs::path> built_fixture(const char* env_var, const char* tool,
                                      const std::string& file) {
  const char* env = std::getenv(env_var);
  const bool from_env = env && *env;
  const fs::path p = (from_env ? fs::path(env) : fs::path(TAVO_FIXTURE_DIR_DEFAULT)) / file;
  std::error_code ec;
  if (fs::is_regular_file(p, ec)) return p;
  // The commas at both ends make the search match whole names: in ",asm80,z80asm," the tool
  // "asm80" is found as ",asm80,", while "m68k" or a mere part such as "80" is not.
  const std::string built = "," TAVO_FIXTURE_TOOLS ",";
  if (built.find("," + std::string(tool) + ",") != std::string::npos)
    ADD_FAILURE() << "fixture program not found at " << p.string() << " ("
                  << (from_env ? std::string("the folder ") + env_var + " names"
                               : std::string("the build's fixture folder; ") + env_var + " unset")
                  << "); this build assembles it with " << tool;
  return std::nullopt;
}

std::string asm80_program() {
  return TAVO_ASM80_PROGRAM;
}

bool copy_built_fixture(const char* env_var, const std::vector<std::string>& files,
                        const std::filesystem::path& to) {
  if (files.empty()) return false;
  // The first file alone is looked up and decides between copying and false. The others are taken
  // from its folder, and one missing there makes copy_file throw.
  const auto first = built_fixture(env_var, "m68k", files.front());
  if (!first) return false;
  for (const auto& n : files)
    fs::copy_file(first->parent_path() / n, to / n, fs::copy_options::overwrite_existing);
  return true;
}

int spawn_process_group(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  // The pointer arrays point into these copies, as posix_spawn wants non-const char pointers;
  // neither vector may change once its pointers are taken.
  std::vector<std::string> a = args, e = env;
  std::vector<char*> argv, envp;
  for (auto& s : a) argv.push_back(s.data());
  for (auto& s : e) envp.push_back(s.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  // Group 0 means the child's own process id becomes its group id, which is what lets reap_or_kill
  // signal the group as -runner.
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, argv[0], nullptr, &attr, argv.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  return failed ? -1 : static_cast<int>(pid);
}

const char* window_manager_name(WindowManager wm) {
  switch (wm) {
    case WindowManager::kOpenbox:
      return "openbox";
    case WindowManager::kFluxbox:
      return "fluxbox";
    case WindowManager::kNone:
      break;
  }
  return "none";
}

std::optional<WindowManager> window_manager_from_environment() {
  const char* name = std::getenv("TAVO_TEST_WINDOW_MANAGER");
  if (!name || !*name) return WindowManager::kOpenbox;
  // Comparing with window_manager_name keeps the spellings in one place, but a new window manager
  // must also be added to this list to be recognized.
  for (WindowManager wm : {WindowManager::kOpenbox, WindowManager::kFluxbox, WindowManager::kNone})
    if (std::string(name) == window_manager_name(wm)) return wm;
  return std::nullopt;
}

std::vector<std::string> xvfb_command(const std::string& screen,
                                      const std::string& server_options) {
  const char* xvfb = "/usr/bin/xvfb-run";
  if (::access(xvfb, X_OK) != 0) return {};
  std::string server = "-screen 0 " + screen + "x24 -nolisten tcp -noreset";
  if (!server_options.empty()) server += " " + server_options;
  // The first display number tried lies between 100 and 20099: process 23456 starts at 3556. The
  // server's options stay one string, since -s takes a single argument.
  return {xvfb, "-a", "-n", std::to_string(100 + ::getpid() % 20000), "-s", server};
}

std::vector<std::string> under_window_manager(const std::string& screen,
                                              const std::vector<std::string>& program,
                                              const fs::path& folder,
                                              const std::string& server_options, WindowManager wm) {
  // Paths go into the scripts between single quotes, so `folder` must not contain one.
  const std::string status = "'" + (folder / "status").string() + "'";
  const fs::path script = folder / "session.sh";
  std::vector<std::string> command;
  const std::vector<std::string> xvfb = xvfb_command(screen, server_options);
  if (xvfb.empty()) return {};
  if (wm == WindowManager::kOpenbox) {
    const char* openbox = "/usr/bin/openbox";
    if (::access(openbox, X_OK) != 0) return {};
    // Openbox runs its startup command once it manages the screen; then its own end.
    std::ofstream(script) << "\"$@\"\necho $? > " << status << "\nexec " << openbox << " --exit\n";
    // Openbox takes its startup command as a single string, so each argument is quoted here to
    // reach the script's "$@" unsplit; an argument must not hold a single quote itself.
    std::string startup = "/bin/sh '" + script.string() + "'";
    for (const std::string& a : program) startup += " '" + a + "'";
    command = {openbox, "--sm-disable", "--startup", startup};
  } else {
    // The stream closes at the end of this block, so the script is complete on disk before the
    // caller gets the command.
    std::ofstream out(script);
    if (wm == WindowManager::kFluxbox) {
      const char* fluxbox = "/usr/bin/fluxbox";
      const char* xprop = "/usr/bin/xprop";
      if (::access(fluxbox, X_OK) != 0 || ::access(xprop, X_OK) != 0) return {};
      // Without its toolbar the screen is the same as under the others. The program starts once
      // the window manager has announced itself on the root window.
      const fs::path init = folder / "fluxbox-init";
      std::ofstream(init) << "session.screen0.toolbar.visible: false\n"
                          << "session.screen0.slit.autoHide: true\n";
      // One that ends before it announces itself is started again, twice at most; what it
      // said each time goes to the test's output.
      const std::string log = "'" + (folder / "fluxbox.log").string() + "'";
      // HOME points into `folder`, so fluxbox keeps its files there and not in the user's home.
      // The loop polls every 0.1 s, hence 3000 tries for 300 s, and `tries` is not reset by a
      // restart. Giving up writes status 1, so the caller sees a failed run rather than a missing
      // status.
      out << "log=" << log << "\nstarts=0\nstart_wm() {\n  starts=$((starts + 1))\n"
          << "  HOME='" << folder.string() << "' " << fluxbox << " -rc '" << init.string()
          << "' >\"$log\" 2>&1 &\n  wm=$!\n}\nstart_wm\ntries=0\n"
          << "until " << xprop
          << " -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do\n"
          << "  if ! kill -0 $wm 2>/dev/null; then\n    wait $wm\n    code=$?\n"
          << "    echo \"fluxbox (start $starts of 3) ended with status $code before it announced "
             "itself:\" >&2\n"
          << "    cat \"$log\" >&2\n"
          << "    if [ $starts -ge 3 ]; then echo 1 > " << status << "; exit 1; fi\n"
          << "    start_wm\n  fi\n  tries=$((tries + 1))\n"
          << "  if [ $tries -gt 3000 ]; then\n"
          << "    echo 'fluxbox did not start: no announcement in 300 s; it said:' >&2\n"
          << "    cat \"$log\" >&2\n    kill -9 $wm 2>/dev/null\n    echo 1 > " << status
          << "\n    exit 1\n  fi\n  sleep 0.1\ndone\n";
      // Fluxbox now and then stays asleep after its TERM: then it is killed.
      out << "\"$@\"\necho $? > " << status << "\nkill $wm\n"
          << "(sleep 5; kill -9 $wm) >/dev/null 2>&1 &\nguard=$!\nwait $wm 2>/dev/null\n"
          << "kill $guard 2>/dev/null\nexit 0\n";
    } else {
      out << "\"$@\"\necho $? > " << status << "\n";
    }
    // The script path comes first, so what follows it becomes the script's "$@", with no quoting
    // needed.
    command = {"/bin/sh", script.string()};
    command.insert(command.end(), program.begin(), program.end());
  }
  command.insert(command.begin(), xvfb.begin(), xvfb.end());
  return command;
}

std::vector<std::string> window_manager_environment(const fs::path& folder, WindowManager wm) {
  std::vector<std::string> env;
  // Each name ends in "=" so that the prefix test matches that variable and not a longer name.
  // Dropping the inherited values first avoids duplicates of those set below; DISPLAY is not set
  // again here, as xvfb-run supplies it.
  const char* const own[] = {"QT_QPA_PLATFORM=", "DISPLAY=",      "XDG_RUNTIME_DIR=",
                             "XDG_CONFIG_HOME=", "ASAN_OPTIONS=", "TAVO_TEST_WINDOW_MANAGER="};
  for (char** e = environ; *e; ++e) {
    const std::string kv = *e;
    if (std::none_of(std::begin(own), std::end(own),
                     [&](const char* name) { return kv.rfind(name, 0) == 0; }))
      env.push_back(kv);
  }
  fs::create_directories(folder / "run");
  fs::create_directories(folder / "config");
  // The XDG base directory rules want the runtime folder open to its owner alone, so this replaces
  // the mode that the umask left.
  fs::permissions(folder / "run", fs::perms::owner_all);
  env.push_back("QT_QPA_PLATFORM=xcb");
  env.push_back("ASAN_OPTIONS=detect_leaks=0");  // the X libraries keep what they loaded
  env.push_back("XDG_RUNTIME_DIR=" + (folder / "run").string());
  env.push_back("XDG_CONFIG_HOME=" + (folder / "config").string());
  env.push_back(std::string("TAVO_TEST_WINDOW_MANAGER=") + window_manager_name(wm));
  return env;
}

int window_manager_run_status(const fs::path& folder) {
  std::ifstream in(folder / "status");
  int status = -1;
  // Reading text that is not a number stores 0, which would look like success, so the stream's
  // state decides and not the value.
  return in >> status ? status : -1;
}

bool reap_or_kill(int runner, std::chrono::milliseconds limit) {
  int status = 0;
  bool reaped = false;
  for (auto until = std::chrono::steady_clock::now() + limit;
       !reaped && std::chrono::steady_clock::now() < until;
       std::this_thread::sleep_for(std::chrono::milliseconds(50)))
    reaped = ::waitpid(runner, &status, WNOHANG) == runner;
  // The runner has not been reaped, so its process id cannot have been reused and -runner still
  // names its group. The blocking waitpid then clears the zombie.
  if (!reaped) {
    ::kill(-runner, SIGKILL);
    ::waitpid(runner, &status, 0);
  }
  return reaped;
}

std::optional<int> run_under_window_manager(const std::string& screen,
                                            const std::vector<std::string>& program,
                                            const std::vector<std::string>& env,
                                            std::chrono::seconds limit, WindowManager wm) {
  // Declared first so that the folder outlives the run: the script, the settings and the status
  // file are all in it.
  TempDir dir;
  const std::vector<std::string> command =
      under_window_manager(screen, program, dir.path(), {}, wm);
  if (command.empty()) return std::nullopt;
  std::vector<std::string> all = window_manager_environment(dir.path(), wm);
  all.insert(all.end(), env.begin(), env.end());
  const int runner = spawn_process_group(command, all);
  if (runner <= 0) return -1;
  // A run that had to be killed gives -1 even if the program had already written its status, for
  // instance when the window manager would not end.
  if (!reap_or_kill(runner, limit)) return -1;
  return window_manager_run_status(dir.path());
}

std::vector<std::string> io_readings(TSystem& board) {
  std::vector<std::string> out;
  for (const IoRowReader& r : board.IoMonitorTable()) {
    const std::optional<IoReading> v = r.read();
    // Skipped rows leave no gap, so an index in the result need not match the row's index in the
    // table.
    if (!v) continue;
    std::string text = std::string(io_row_name(r.row)) + " " + std::to_string(v->bits);
    if (r.row == IoRow::kReelRow1 || r.row == IoRow::kReelRow2 || r.row == IoRow::kReelRow3)
      text += " " + std::to_string(v->positions[0]) + " " + std::to_string(v->positions[1]);
    out.push_back(text);
  }
  return out;
}

}  // namespace testing_support
