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

#include "program_run.h"
#include "test_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::build_dir;
using testing_support::file_text;
using testing_support::has_thread;
using testing_support::played_count;
using testing_support::Program;
using testing_support::Sandbox;
using testing_support::wait_for;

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
  const std::string command =
      "echo $$ > \"" + pid_file.string() + "\"; exec \"" + program.string() + "\" \"" +
      (dir / "game" / "tavo_demo.gam").string() + "\" > \"" + log.string() + "\" 2>&1";
  // Under a window manager, as on a desktop.
  const std::vector<std::string> session = testing_support::under_window_manager(
      "800x600", {"/bin/sh", "-c", command}, dir.path(), "-fbdir " + (dir / "fb").string());
  if (session.empty()) GTEST_SKIP() << "openbox is not installed";
  const pid_t runner = testing_support::spawn_process_group(session, box.lines());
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
  ASSERT_FALSE(reaped) << "the program ended by itself:\n" << file_text(log);
  ASSERT_TRUE(screen) << "no framebuffer";
  write_ppm(fs::current_path() / "xvfb_screenshot.ppm", *screen);
  EXPECT_GT(count_colour(*screen, panel_blue), 20000u) << "the demo's panel is on the screen";
  EXPECT_GT(foreground(*screen), 50000u) << "the screen is not blank";

  const pid_t tavo = static_cast<pid_t>(std::atoi(file_text(pid_file).c_str()));
  ASSERT_GT(tavo, 0);
  ASSERT_EQ(::kill(tavo, SIGTERM), 0);
  ASSERT_TRUE(wait_runner(60s)) << "the program ended on SIGTERM";
  ASSERT_TRUE(WIFEXITED(status));
  // A normal end, or the end SIGTERM asks for.
  const int code = testing_support::window_manager_run_status(dir.path());
  EXPECT_TRUE(code == 0 || code == 128 + SIGTERM) << "exit status " << code << "\n"
                                                  << file_text(log);
}

class ProgramSignals : public testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(build_dir() / "tavo") || !fs::exists(demo_ / "tavo_demo.gam"))
      GTEST_SKIP() << "built without the front end";
  }
  // A fresh sandbox with the game running in the program; false (with the reason recorded)
  // where it did not get there.
  struct Run {
    testing_support::TempDir dir;
    Sandbox box;
    fs::path game, ram, settings, log;
    int played = -1;
    std::optional<Program> program;
    explicit Run(const fs::path& demo)
        : box(dir.path(), demo),
          game(dir / "game" / "tavo_demo.gam"),
          ram(dir / "game" / "tavo_demo.ram"),
          settings(dir / "home" / "config" / "KSQ" / "TAVO.conf"),
          log(dir / "log.txt") {
      box.env["QT_QPA_PLATFORM"] = "offscreen";
      box.env["ASAN_OPTIONS"] = "detect_leaks=0";
      played = played_count(file_text(game));
    }
    std::string output() const { return file_text(log); }
    bool saved() const {
      std::error_code ec;
      return fs::file_size(ram, ec) == 2048u && played_count(file_text(game)) == played + 1;
    }
  };
  void start(Run& r) {
    ASSERT_GE(r.played, 0) << file_text(r.game);
    ASSERT_FALSE(fs::exists(r.ram));
    Program& p = r.program.emplace(r.box, r.game, r.log);
    ASSERT_TRUE(p.started());
    ASSERT_TRUE(testing_support::wait_until_playing(p, r.settings, "tavo_demo.gam"))
        << "the game was not loaded, or the program ended by itself:\n"
        << r.output();
  }
  fs::path demo_ = build_dir() / "demo";
};

TEST_F(ProgramSignals, EachQuitSignalWritesTheGamesMemoryFirst) {
  const std::pair<int, const char*> signals[] = {
      {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGINT, "SIGINT"}, {SIGQUIT, "SIGQUIT"}};
  for (const auto& [sig, name] : signals) {
    SCOPED_TRACE(name);
    Run r(demo_);
    start(r);
    if (HasFatalFailure()) return;
    Program& p = *r.program;
    ASSERT_EQ(::kill(p.pid(), sig), 0);
    ASSERT_TRUE(wait_for([&] { return p.ended(); }, 60s)) << "the program did not end";
    ASSERT_TRUE(WIFEXITED(p.status())) << "ended by the signal itself:\n" << r.output();
    EXPECT_EQ(WEXITSTATUS(p.status()), 0) << r.output();
    std::error_code ec;
    EXPECT_EQ(fs::file_size(r.ram, ec), 2048u) << "the MPU4's battery-backed RAM is written";
    EXPECT_EQ(played_count(file_text(r.game)), r.played + 1)
        << "the game file's counts are written";
  }
}

// The program's own files left in a folder (a game lock, a temporary), by name.
std::vector<std::string> own_files_in(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (e.path().filename().string().rfind(".tavo-", 0) == 0)
      names.push_back(e.path().filename().string());
  return names;
}

// A log-out while the stop has a box to show (another program changed the game file): the
// NV-RAM is written before any box, so a kill that follows it finds the memory saved; and
// nobody answers the box, which is said on standard error, so the program ends by itself.
TEST_F(ProgramSignals, ALogOutWithABoxToShowKeepsTheNvramAndSaysTheBoxOnStderr) {
  Run r(demo_);
  start(r);
  if (HasFatalFailure()) return;
  Program& p = *r.program;
  std::ofstream(r.game, std::ios::app) << "Delay 7\n";
  const std::string theirs = file_text(r.game);
  ASSERT_EQ(::kill(p.pid(), SIGTERM), 0);
  std::error_code ec;
  ASSERT_TRUE(wait_for([&] { return p.ended() || fs::file_size(r.ram, ec) == 2048u; }, 60s))
      << "neither ended nor saved:\n"
      << r.output();
  EXPECT_EQ(fs::file_size(r.ram, ec), 2048u) << "the NV-RAM is there before the box:\n"
                                             << r.output();
  ASSERT_TRUE(wait_for([&] { return p.ended(); }, 60s)) << "the stop waits on an answer";
  EXPECT_TRUE(p.exited_cleanly()) << r.output();
  EXPECT_EQ(file_text(r.game), theirs) << "the other program's edit stands";
  EXPECT_EQ(played_count(file_text(r.game.parent_path() / "tavo_demo-played.gam")), r.played + 1);
  EXPECT_NE(r.output().find("TAVO: Error: " + r.game.string() +
                            " was changed by another program while the game ran: it is kept and "
                            "the game is saved as tavo_demo-played.gam\n"),
            std::string::npos)
      << r.output();
  EXPECT_EQ(own_files_in(r.game.parent_path()), std::vector<std::string>{});
}

// A log-out sends SIGTERM and SIGHUP together, and a session manager may repeat them while the
// program stops; a second kill may land at any moment of the stop, the window's and the lock's
// last steps included. None of them cuts the stop short: both files written, no lock left, and
// the program ends as for one signal.
TEST_F(ProgramSignals, ALogOutsSignalsNeverCutTheStopShort) {
  struct Case {
    const char* name;
    int runs;
    std::function<void(Program&, Run&)> signal;
  } cases[] = {
      {"SIGTERM and SIGHUP, repeated until saved", 20,
       [](Program& p, Run& r) {
         ::kill(p.pid(), SIGTERM);
         ::kill(p.pid(), SIGHUP);
         bool hup = false;
         wait_for(
             [&] {
               if (p.ended() || r.saved()) return true;
               ::kill(p.pid(), (hup = !hup) ? SIGHUP : SIGTERM);
               return false;
             },
             60s);
       }},
      {"two SIGTERMs 50 ms apart", 6,
       [](Program& p, Run&) {
         ::kill(p.pid(), SIGTERM);
         std::this_thread::sleep_for(50ms);
         ::kill(p.pid(), SIGTERM);
       }},
  };
  for (const Case& c : cases)
    for (int run = 0; run < c.runs; ++run) {
      SCOPED_TRACE(std::string(c.name) + ", run " + std::to_string(run + 1));
      Run r(demo_);
      start(r);
      if (HasFatalFailure()) return;
      Program& p = *r.program;
      c.signal(p, r);
      ASSERT_TRUE(wait_for([&] { return p.ended(); }, 60s)) << "the program did not end";
      EXPECT_TRUE(r.saved()) << "NV-RAM and the game file's counts are written:\n" << r.output();
      EXPECT_TRUE(p.exited_cleanly()) << "status " << p.status() << "\n" << r.output();
      EXPECT_EQ(own_files_in(r.game.parent_path()), std::vector<std::string>{});
    }
}

// Whatever folder the environment names for the single-instance lock, missing or not, a second
// copy ends at once and leaves the running copy's game alone.
TEST_F(ProgramSignals, ASecondCopyEndsAndLeavesTheFirstCopysGameAlone) {
  struct Case {
    const char* name;
    std::function<void(Sandbox&, const fs::path&)> environment;
  } cases[] = {
      {"no runtime folder",
       [](Sandbox& box, const fs::path& root) {
         box.env.erase("XDG_RUNTIME_DIR");
         box.env.erase("TAVO_INSTANCE_DIR");
         fs::create_directories(root / "tmp");
         box.env["TMPDIR"] = (root / "tmp").string();
       }},
      {"instance folder missing",
       [](Sandbox& box, const fs::path& root) {
         box.env["TAVO_INSTANCE_DIR"] = (root / "missing" / "instance").string();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Run r(demo_);
    c.environment(r.box, r.dir.path());
    start(r);
    if (HasFatalFailure()) return;
    const std::string game_before = file_text(r.game), settings_before = file_text(r.settings);

    Program second(r.box, r.game, r.dir / "second.txt");
    ASSERT_TRUE(second.started());
    ASSERT_TRUE(wait_for([&] { return second.ended(); }, 60s))
        << "the second copy runs beside the first";
    EXPECT_TRUE(second.exited_cleanly()) << file_text(r.dir / "second.txt");
    EXPECT_FALSE(r.program->ended()) << "the first copy runs on";
    EXPECT_EQ(file_text(r.game), game_before);
    EXPECT_EQ(file_text(r.settings), settings_before);
    EXPECT_FALSE(fs::exists(r.ram));

    ASSERT_EQ(::kill(r.program->pid(), SIGTERM), 0);
    ASSERT_TRUE(wait_for([&] { return r.program->ended(); }, 60s));
    EXPECT_TRUE(r.program->exited_cleanly()) << r.output();
    EXPECT_TRUE(r.saved()) << "played once, by the first copy";
  }
}

// A game in a folder whose name is not UTF-8 (the Latin-1 bytes of "d\xe9"), named on the
// command line: the program reads the argument's bytes, not Qt's reading of them, so the game
// runs and its stop writes its memory and counts where it lies.
TEST_F(ProgramSignals, AGameNamedInAnotherEncodingRunsAndSavesWhereItLies) {
  Run r(demo_);
  const fs::path folder = r.dir / "d\xe9";
  fs::rename(r.dir / "game", folder);
  r.game = folder / "tavo_demo.gam";
  r.ram = folder / "tavo_demo.ram";
  start(r);
  if (HasFatalFailure()) return;
  ASSERT_EQ(::kill(r.program->pid(), SIGTERM), 0);
  ASSERT_TRUE(wait_for([&] { return r.program->ended(); }, 60s));
  EXPECT_TRUE(r.program->exited_cleanly()) << r.output();
  EXPECT_TRUE(r.saved()) << r.output();
  EXPECT_NE(file_text(r.settings).find("/d\xe9/tavo_demo.gam"), std::string::npos)
      << "the history holds the name's bytes:\n"
      << file_text(r.settings);
}

}  // namespace
