#include "program_run.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

#include "platform/single_instance.h"
#include "test_support.h"

extern char** environ;

namespace testing_support {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path build_dir() {
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path();
}

std::string file_text(const fs::path& p) {
  // Not a stream: a read that fails (a thread's comm read as the thread ends gives ESRCH)
  // throws from inside one, where here it is only the end of what there was.
  std::string text;
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

Sandbox::Sandbox(const fs::path& root, const fs::path& demo) {
  for (const char* d : {"game", "home", "fb", "run"}) fs::create_directories(root / d);
  fs::permissions(root / "run", fs::perms::owner_all);
  for (const char* f : {"tavo_demo.gam", "tavo_demo.dat", "tavo_demo.p1"})
    fs::copy_file(demo / f, root / "game" / f);
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    if (auto eq = kv.find('='); eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  env["HOME"] = (root / "home").string();
  env["XDG_DATA_HOME"] = (root / "home" / "data").string();
  env["XDG_CONFIG_HOME"] = (root / "home" / "config").string();
  env["XDG_CACHE_HOME"] = (root / "home" / "cache").string();
  env["XDG_RUNTIME_DIR"] = (root / "run").string();
  env["TAVO_INSTANCE_DIR"] = (root / "run").string();
  env["SDL_AUDIODRIVER"] = "dummy";
}

const std::vector<std::string>& Sandbox::lines() {
  text.clear();
  for (const auto& [k, v] : env) text.push_back(k + "=" + v);
  return text;
}

std::vector<char*> Sandbox::envp() {
  lines();
  std::vector<char*> p;
  for (auto& s : text) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

int played_count(const std::string& game_file_text) {
  const auto at = game_file_text.find("\nPlayed ");
  return at == std::string::npos ? -1 : std::atoi(game_file_text.c_str() + at + 8);
}

namespace {

// The files the other user's program is made of (the program and what LD_PRELOAD names),
// opened here, before the drop: the checkout may lie in a folder only its owner may enter,
// and the descriptors reach them however its folders are set.
struct ReachedFiles {
  ReachedFiles(const fs::path& program, std::vector<std::string>& env) {
    exe = ::open(program.c_str(), O_RDONLY | O_CLOEXEC);
    for (std::string& line : env) {
      if (!line.starts_with("LD_PRELOAD=")) continue;
      std::string through;
      std::string_view rest = std::string_view(line).substr(11);
      while (!rest.empty()) {
        const std::size_t end = std::min(rest.find_first_of(": "), rest.size());
        const std::string name(rest.substr(0, end));
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (name.empty()) continue;
        const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
          failed = "cannot open " + name + ": " + std::strerror(errno);
          continue;
        }
        preloads.push_back(fd);
        through += (through.empty() ? "" : ":") + ("/proc/self/fd/" + std::to_string(fd));
      }
      line = "LD_PRELOAD=" + through;
    }
    if (exe < 0) failed = "cannot open " + program.string() + ": " + std::strerror(errno);
  }
  ~ReachedFiles() {
    if (exe >= 0) ::close(exe);
    for (int fd : preloads) ::close(fd);
  }
  ReachedFiles(const ReachedFiles&) = delete;
  ReachedFiles& operator=(const ReachedFiles&) = delete;
  // In the forked child: the preloads stay open across the exec, for the loader to read.
  bool keep_preloads() const {
    for (int fd : preloads)
      if (::fcntl(fd, F_SETFD, 0) != 0) return false;
    return true;
  }
  int exe = -1;
  std::vector<int> preloads;
  std::string failed;
};

}  // namespace

Program::Program(Sandbox& box, const fs::path& game, const fs::path& log, uid_t user,
                 const fs::path& other_program) {
  const fs::path program = other_program.empty() ? build_dir() / "tavo" : other_program;
  if (user != 0) {
    std::vector<std::string> env = box.lines();
    const ReachedFiles reached(program, env);
    if (!reached.failed.empty()) {
      std::fprintf(stderr, "the program cannot be started as user %u: %s\n",
                   static_cast<unsigned>(user), reached.failed.c_str());
      reaped_ = true;
      return;
    }
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = {program.string(), game.string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      ::dup2(out, 1);
      ::dup2(out, 2);
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      for (int s : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) ::signal(s, SIG_DFL);
      if (!reached.keep_preloads()) ::_exit(125);
      if (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0) ::_exit(126);
      ::fexecve(reached.exe, argv.data(), envp.data());
      ::_exit(127);
    }
    reaped_ = pid_ < 0;
    return;
  }
  auto envp = box.envp();
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&files, 1, 2);
  // A test run from a script in the background starts with Ctrl+C ignored: the program is to
  // meet the signals as a terminal gives them.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t sigs;
  sigemptyset(&sigs);
  posix_spawnattr_setsigmask(&attr, &sigs);
  for (int s : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) sigaddset(&sigs, s);
  posix_spawnattr_setsigdefault(&attr, &sigs);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<std::string> args = {program.string(), game.string()};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (posix_spawn(&pid_, argv[0], &files, &attr, argv.data(), envp.data()) != 0) pid_ = -1;
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&files);
  reaped_ = pid_ < 0;
}

Program::~Program() {
  if (reaped_) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
}

bool Program::ended() {
  if (!reaped_) reaped_ = ::waitpid(pid_, &status_, WNOHANG) == pid_;
  return reaped_;
}

bool Program::exited_cleanly() const {
  return reaped_ && WIFEXITED(status_) && WEXITSTATUS(status_) == 0;
}

bool in_use_elsewhere(const fs::path& file) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    bool in_use = false;
    {
      FileInUseLock lock(file);
      in_use = lock.in_use();
    }
    ::_exit(in_use ? 0 : 1);
  }
  const int status = wait_for_child(pid);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool has_thread(pid_t pid, const std::string& name) {
  // Threads come and go as the listing is read: an error is the end of it, never a throw.
  std::error_code ec;
  for (fs::directory_iterator t("/proc/" + std::to_string(pid) + "/task", ec), end; !ec && t != end;
       t.increment(ec))
    if (file_text(t->path() / "comm") == name + "\n") return true;
  return false;
}

bool wait_for(const std::function<bool()>& done, std::chrono::seconds limit) {
  for (auto until = std::chrono::steady_clock::now() + limit;
       std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(20ms))
    if (done()) return true;
  return false;
}

bool wait_until_playing(Program& p, const fs::path& settings, const std::string& game_name) {
  // The game enters the history as its load begins (the last of the ten entries is written
  // last) and stands once its board's thread runs.
  const bool there = wait_for(
      [&] {
        const std::string s = file_text(settings);
        return p.ended() ||
               (s.find(game_name) != std::string::npos &&
                s.find("history9=") != std::string::npos && has_thread(p.pid(), "tavo board"));
      },
      60s);
  return there && !p.ended();
}

}  // namespace testing_support
