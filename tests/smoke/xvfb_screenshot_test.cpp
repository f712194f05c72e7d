// ctest-labels: files demo
// The real program with the demonstration game: on a virtual X server it shows the panel, and
// SIGTERM or SIGHUP end it as File > Exit does, the game's memory written. Nothing touches the
// user's files: home, data, settings and the single-instance lock live in a temporary folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::optional<fs::path> on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::string list = path;
  for (std::size_t at = 0; at <= list.size();) {
    std::size_t end = list.find(':', at);
    if (end == std::string::npos) end = list.size();
    fs::path candidate = fs::path(list.substr(at, end - at)) / program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    at = end + 1;
  }
  return std::nullopt;
}

// The build folder: the test programs lie in its tests/ folder.
fs::path build_dir() {
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path();
}

uint32_t be32(const std::vector<uint8_t>& d, std::size_t at) {
  return uint32_t{d[at]} << 24 | uint32_t{d[at + 1]} << 16 | uint32_t{d[at + 2]} << 8 | d[at + 3];
}

// The screen of a 24-bit Xvfb framebuffer file (XWD, 32 bits a pixel) as 0xRRGGBB values.
struct Screen {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
};
std::optional<Screen> read_xwd(const fs::path& p) {
  std::vector<uint8_t> d;
  {
    std::ifstream in(p, std::ios::binary);
    d.assign(std::istreambuf_iterator<char>(in), {});
  }
  if (d.size() < 100) return std::nullopt;
  const uint32_t header = be32(d, 0), width = be32(d, 16), height = be32(d, 20),
                 lsb_first = be32(d, 28) == 0, bpp = be32(d, 44), line = be32(d, 48),
                 colours = be32(d, 76);
  if (bpp != 32 || width == 0 || height == 0 || width > 8192 || height > 8192) return std::nullopt;
  const uint64_t start = uint64_t{header} + uint64_t{colours} * 12;
  if (start + uint64_t{line} * height > d.size() || line < width * 4) return std::nullopt;
  Screen s;
  s.width = static_cast<int>(width);
  s.height = static_cast<int>(height);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* q = &d[start + uint64_t{y} * line + x * 4];
      s.pixels.push_back(lsb_first ? uint32_t{q[2]} << 16 | q[1] << 8 | q[0]
                                   : uint32_t{q[1]} << 16 | q[2] << 8 | q[3]);
    }
  return s;
}

void write_ppm(const fs::path& p, const Screen& s) {
  std::ofstream out(p, std::ios::binary);
  out << "P6\n" << s.width << " " << s.height << "\n255\n";
  for (uint32_t v : s.pixels) {
    const char rgb[3] = {static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                         static_cast<char>(v)};
    out.write(rgb, 3);
  }
}

// Pixels away from the screen's most common (background) colour.
std::size_t foreground(const Screen& s) {
  std::map<uint32_t, std::size_t> counts;
  for (uint32_t v : s.pixels) ++counts[v];
  std::size_t most = 0;
  for (const auto& [v, n] : counts) most = std::max(most, n);
  return s.pixels.size() - most;
}

std::size_t count_colour(const Screen& s, uint32_t rgb) {
  std::size_t n = 0;
  for (uint32_t v : s.pixels) n += v == rgb;
  return n;
}

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A copy of the demonstration game and an environment whose home, settings and lock lie in
// `root`.
struct Sandbox {
  Sandbox(const fs::path& root, const fs::path& demo) {
    for (const char* d : {"game", "home", "fb", "run"}) fs::create_directories(root / d);
    fs::permissions(root / "run", fs::perms::owner_all);
    for (const char* f : {"tavo_demo.gam", "tavo_demo.dat", "tavo_demo.p1"})
      fs::copy_file(demo / f, root / "game" / f);
    for (char** e = environ; *e; ++e) {
      std::string kv = *e;
      if (auto eq = kv.find('='); eq != std::string::npos)
        env[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    env["HOME"] = (root / "home").string();
    env["XDG_DATA_HOME"] = (root / "home" / "data").string();
    env["XDG_CONFIG_HOME"] = (root / "home" / "config").string();
    env["XDG_CACHE_HOME"] = (root / "home" / "cache").string();
    env["XDG_RUNTIME_DIR"] = (root / "run").string();
    env["TAVO_INSTANCE_DIR"] = (root / "run").string();
    env["SDL_AUDIODRIVER"] = "dummy";
  }
  // The environment as "NAME=value" lines, kept in `text`.
  const std::vector<std::string>& lines() {
    text.clear();
    for (const auto& [k, v] : env) text.push_back(k + "=" + v);
    return text;
  }
  std::vector<char*> envp() {
    lines();
    std::vector<char*> p;
    for (auto& s : text) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
  }
  std::map<std::string, std::string> env;
  std::vector<std::string> text;
};

TEST(XvfbSmoke, TheProgramShowsTheDemoGameAndEndsOnSigterm) {
  const auto xvfb_run = on_path("xvfb-run");
  if (!xvfb_run) GTEST_SKIP() << "xvfb-run is not installed";
  const fs::path program = build_dir() / "tavo", demo = build_dir() / "demo";
  if (!fs::exists(program) || !fs::exists(demo / "tavo_demo.gam"))
    GTEST_SKIP() << "built without the front end";

  testing_support::TempDir dir;
  Sandbox box(dir.path(), demo);
  box.env.erase("QT_QPA_PLATFORM");  // the suites' offscreen platform: this one needs the X server
  box.env.erase("DISPLAY");
  box.env["ASAN_OPTIONS"] = "detect_leaks=0";  // the program may be killed, not ended

  const fs::path pid_file = dir / "run" / "tavo.pid", log = dir / "log.txt";
  const std::string server = "-screen 0 800x600x24 -nolisten tcp -fbdir " + (dir / "fb").string();
  const std::string command = "echo $$ > '" + pid_file.string() + "'; exec '" + program.string() +
                              "' '" + (dir / "game" / "tavo_demo.gam").string() + "' > '" +
                              log.string() + "' 2>&1";
  const pid_t runner = testing_support::spawn_process_group(
      {xvfb_run->string(), "-a", "-s", server, "sh", "-c", command}, box.lines());
  ASSERT_GT(runner, 0);
  int status = 0;
  bool reaped = false;
  auto wait_runner = [&](std::chrono::milliseconds limit) {
    for (auto until = std::chrono::steady_clock::now() + limit;
         !reaped && std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(50ms))
      reaped = ::waitpid(runner, &status, WNOHANG) == runner;
    return reaped;
  };
  // Whatever happens below, nothing of this test outlives it.
  struct Reaper {
    pid_t group;
    bool& reaped;
    ~Reaper() {
      if (reaped) return;
      ::kill(-group, SIGKILL);
      ::waitpid(group, nullptr, 0);
    }
  } reaper{runner, reaped};

  // The panel's deep blue shows once the layout is up; its lamps and reels may be drawn a frame
  // or two later, so wait for both. A sanitizer build on a loaded machine takes many times
  // its usual second or two to get there.
  const uint32_t panel_blue = 0x101A3A;
  std::optional<Screen> screen;
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < until && !reaped) {
    std::this_thread::sleep_for(200ms);
    screen = read_xwd(dir / "fb" / "Xvfb_screen0");
    if (screen && count_colour(*screen, panel_blue) > 20000 && foreground(*screen) > 50000) break;
    reaped = ::waitpid(runner, &status, WNOHANG) == runner;
  }
  ASSERT_FALSE(reaped) << "the program ended by itself:\n" << read_text(log);
  ASSERT_TRUE(screen) << "no framebuffer";
  write_ppm(fs::current_path() / "xvfb_screenshot.ppm", *screen);
  EXPECT_GT(count_colour(*screen, panel_blue), 20000u) << "the demo's panel is on the screen";
  EXPECT_GT(foreground(*screen), 50000u) << "the screen is not blank";

  const pid_t tavo = static_cast<pid_t>(std::atoi(read_text(pid_file).c_str()));
  ASSERT_GT(tavo, 0);
  ASSERT_EQ(::kill(tavo, SIGTERM), 0);
  ASSERT_TRUE(wait_runner(60s)) << "the program ended on SIGTERM";
  ASSERT_TRUE(WIFEXITED(status));
  // xvfb-run passes on the program's status: a normal end, or the end SIGTERM asks for.
  const int code = WEXITSTATUS(status);
  EXPECT_TRUE(code == 0 || code == 128 + SIGTERM) << "exit status " << code << "\n"
                                                  << read_text(log);
}

int played_count(const std::string& game_file_text) {
  const auto at = game_file_text.find("\nPlayed ");
  return at == std::string::npos ? -1 : std::atoi(game_file_text.c_str() + at + 8);
}

TEST(ProgramSignals, SigtermAndSighupWriteTheGamesMemoryFirst) {
  const fs::path program = build_dir() / "tavo", demo = build_dir() / "demo";
  if (!fs::exists(program) || !fs::exists(demo / "tavo_demo.gam"))
    GTEST_SKIP() << "built without the front end";
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGHUP");
    testing_support::TempDir dir;
    Sandbox box(dir.path(), demo);
    box.env["QT_QPA_PLATFORM"] = "offscreen";
    box.env["ASAN_OPTIONS"] = "detect_leaks=0";
    const fs::path game = dir / "game" / "tavo_demo.gam", ram = dir / "game" / "tavo_demo.ram";
    const fs::path settings = dir / "home" / "config" / "KSQ" / "TAVO.conf";
    const int played = played_count(read_text(game));
    ASSERT_GE(played, 0) << read_text(game);
    ASSERT_FALSE(fs::exists(ram));

    auto envp = box.envp();
    const fs::path log = dir / "log.txt";
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    std::vector<std::string> args = {program.string(), game.string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&files);
    int status = 0;
    bool reaped = false;
    struct Reaper {
      pid_t pid;
      bool& reaped;
      ~Reaper() {
        if (reaped) return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
    } reaper{pid, reaped};
    auto wait_for = [&](const std::function<bool()>& done, std::chrono::seconds limit) {
      for (auto until = std::chrono::steady_clock::now() + limit;
           std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(50ms)) {
        if (!reaped) reaped = ::waitpid(pid, &status, WNOHANG) == pid;
        if (done()) return true;
      }
      return false;
    };

    // The game enters the history as it is loaded, and its board starts in the same step.
    ASSERT_TRUE(wait_for(
        [&] { return reaped || read_text(settings).find("tavo_demo.gam") != std::string::npos; },
        60s))
        << "the game was not loaded:\n"
        << read_text(log);
    ASSERT_FALSE(reaped) << "the program ended by itself:\n" << read_text(log);
    ASSERT_EQ(::kill(pid, sig), 0);
    ASSERT_TRUE(wait_for([&] { return reaped; }, 60s)) << "the program did not end";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself:\n" << read_text(log);
    EXPECT_EQ(WEXITSTATUS(status), 0) << read_text(log);
    std::error_code ec;
    EXPECT_EQ(fs::file_size(ram, ec), 2048u) << "the MPU4's battery-backed RAM is written";
    EXPECT_EQ(played_count(read_text(game)), played + 1) << "the game file's counts are written";
  }
}

}  // namespace
