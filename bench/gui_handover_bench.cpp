// An MPU4 on its own thread publishing its display refreshes to a main thread that runs the Qt
// event loop and shows them at its frame rate, as in the program, against the same board run
// inline on one thread: the test fixture, and the fixture made display-busy (its delay loop cut
// to one pass and its timer every 100 cycles), against an empty layout.
//
//   gui_handover_bench [steps] [rounds] [fixture folder]
//
// The figures are timings, so they move with the machine's load. Last taken from the build folder
// with `bench/gui_handover_bench 5000000 3` (not pinned: the board and main threads each want a
// core) on a shared eight-core machine (load average 11-17), best of 3: the fixture inline 21.0 M
// steps/s, threaded 28.0 M (1.34x); the display-busy fixture inline 13.6 M, threaded 21.7 M
// (1.59x).
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_clock.h"
#include "boards/mpu4/tmpu4.h"
#include "machine/layout_tables.h"
#include "platform/qt/qt_executor.h"

namespace {

// Counts the hand-overs and frames on their way to the real executor.
class CountingExecutor final : public UiExecutor {
 public:
  explicit CountingExecutor(UiExecutor& inner) : inner_(inner) {}
  void run_sync(FunctionRef<void()> fn) override {
    ++syncs;
    inner_.run_sync(fn);
  }
  void post(std::function<void()> fn) override {
    ++posts;
    inner_.post(std::move(fn));
  }
  bool is_main_thread() const override { return inner_.is_main_thread(); }
  void process_events() override { inner_.process_events(); }
  int add_frame_pull(std::function<void()> pull) override {
    return inner_.add_frame_pull([this, pull = std::move(pull)] {
      ++frames;
      pull();
    });
  }
  void remove_frame_pull(int id) override { inner_.remove_frame_pull(id); }
  void request_frame() override { inner_.request_frame(); }

  std::atomic<uint64_t> syncs{0}, posts{0};
  uint64_t frames = 0;

 private:
  UiExecutor& inner_;
};

struct Result {
  double wall = 0, cpu = 0;
  uint64_t syncs = 0, posts = 0, frames = 0;
  std::array<int32_t, 4> refreshes{};
};

// The board as both runs have it: an empty layout, the fixture loaded and reset.
struct Rig {
  Rig(UiExecutor& ui, const std::filesystem::path& folder, const std::string& rom) {
    host.ui = &ui;
    host.layout = &layout;
    board = std::make_unique<TMPU4>(host, "bench.gam", folder.string(),
                                    std::vector<std::string>{rom}, false);
    board->LoadRoms();
    if (board->ReadMemory(0xFFFE) == 0 && board->ReadMemory(0xFFFF) == 0) return;
    board->ResetBoard();
    loaded = true;
  }
  void time(uint64_t steps, Result& r) {
    MPU4& mpu4 = board->board;
    const BenchClock clock;
    for (uint64_t i = 0; i < steps; ++i) mpu4.execute();
    r.wall = clock.wall_seconds();
    r.cpu = clock.cpu_seconds();
  }
  void take_counts(Result& r) const {
    r.refreshes = {board->update_counts[TSystem::kLampUpdates].load(),
                   board->update_counts[TSystem::kAlphaUpdates].load(),
                   board->update_counts[TSystem::kReelUpdates].load(),
                   board->update_counts[TSystem::kLedUpdates].load()};
  }

  LayoutTables layout;
  BoardHost host;
  std::unique_ptr<TMPU4> board;
  bool loaded = false;
};

bool run_inline(const std::filesystem::path& folder, const std::string& rom, uint64_t steps,
                Result& r) {
  InlineExecutor ui;
  Rig rig(ui, folder, rom);
  if (!rig.loaded) return false;
  rig.time(steps, r);
  rig.take_counts(r);
  return true;
}

bool run_threaded(const std::filesystem::path& folder, const std::string& rom, uint64_t steps,
                  Result& r) {
  QtExecutor qt;
  CountingExecutor ui(qt);
  Rig rig(ui, folder, rom);
  if (!rig.loaded) return false;
  std::thread worker([&] {
    rig.time(steps, r);
    ui.post([] { QCoreApplication::quit(); });
  });
  QCoreApplication::exec();
  worker.join();
  r.syncs = ui.syncs.load();
  r.posts = ui.posts.load();
  r.frames = ui.frames;
  rig.take_counts(r);
  return true;
}

// The best of `rounds` runs of each, taken in turn, so that a loaded machine hurts both alike.
bool run(const char* name, const std::filesystem::path& folder, const std::string& rom,
         uint64_t steps, int rounds) {
  Result in, th;
  for (int i = 0; i < rounds; ++i) {
    Result a, b;
    if (!run_inline(folder, rom, steps, a) || !run_threaded(folder, rom, steps, b)) {
      std::fprintf(stderr, "%s not found in %s\n", rom.c_str(), folder.string().c_str());
      return false;
    }
    if (i == 0 || a.wall < in.wall) in = a;
    if (i == 0 || b.wall < th.wall) th = b;
  }
  const double million = static_cast<double>(steps) / 1e6;
  std::printf(
      "%s, best of %d: inline %.1f M steps/s, threaded %.1f M steps/s by wall time (%.2fx inline); "
      "by the board thread's CPU time %.1f against %.1f\n",
      name, rounds, million / in.wall, million / th.wall, in.wall / th.wall, million / th.cpu,
      million / in.cpu);
  std::printf(
      "  threaded: %.0f waiting hand-overs and %.0f posts per million steps, %llu frames "
      "pulled\n",
      static_cast<double>(th.syncs) / million, static_cast<double>(th.posts) / million,
      static_cast<unsigned long long>(th.frames));
  std::printf("  per million steps: %.0f lamp, %.0f alpha, %.0f reel, %.0f LED refreshes\n",
              th.refreshes[0] / million, th.refreshes[1] / million, th.refreshes[2] / million,
              th.refreshes[3] / million);
  return true;
}

// The fixture with its delay loop cut to one pass and its timer interrupt every 100 cycles.
bool write_busy_fixture(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::ifstream in(from / "mpu4_fixture.bin", std::ios::binary);
  std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), {});
  const auto patch = [&](std::vector<uint8_t> find, std::vector<uint8_t> put) {
    for (std::size_t i = 0; i + find.size() <= image.size(); ++i) {
      if (!std::equal(find.begin(), find.end(), image.begin() + static_cast<std::ptrdiff_t>(i)))
        continue;
      std::copy(put.begin(), put.end(), image.begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
    return false;
  };
  // LDX #300 before LEAX -1,X / BNE; LDD #999 into the timer latch.
  if (!patch({0x8E, 0x01, 0x2C, 0x30, 0x1F, 0x26, 0xFC}, {0x8E, 0x00, 0x01}) ||
      !patch({0xCC, 0x03, 0xE7}, {0xCC, 0x00, 0x63}))
    return false;
  std::filesystem::create_directories(to);
  std::ofstream out(to / "mpu4_fixture.bin", std::ios::binary);
  out.write(reinterpret_cast<const char*>(image.data()),
            static_cast<std::streamsize>(image.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const uint64_t steps = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 50000000ull;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const std::filesystem::path fixtures =
      argc > 3 ? std::filesystem::path(argv[3]) : std::filesystem::path(TAVO_BOARD_FIXTURES);
  bool ok = run("MPU4 fixture", fixtures, "mpu4_fixture.bin", steps, rounds);
  const std::filesystem::path busy = std::filesystem::temp_directory_path() /
                                     ("tavo_handover_bench_" + std::to_string(::getpid()));
  if (write_busy_fixture(fixtures, busy)) {
    ok = run("MPU4 display-busy fixture", busy, "mpu4_fixture.bin", steps, rounds) && ok;
  } else {
    std::fprintf(stderr, "the fixture's delay loop or timer setting was not found\n");
    ok = false;
  }
  std::error_code ec;
  std::filesystem::remove_all(busy, ec);
  return ok ? 0 : 1;
}
