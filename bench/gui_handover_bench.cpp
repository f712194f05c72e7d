// An MPU4 on its own thread handing its display refreshes to a main thread that runs the Qt
// event loop, as in the program: the test fixture and the demonstration ROM (whose lamps,
// reel and displays change all the time), against an empty layout.
//
//   gui_handover_bench [steps] [fixture folder] [demo folder]
#include <QCoreApplication>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "bench_clock.h"
#include "boards/mpu4/tmpu4.h"
#include "machine/layout_tables.h"
#include "platform/qt/qt_executor.h"

namespace {

// Counts the hand-overs on their way to the real executor.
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

  std::atomic<uint64_t> syncs{0}, posts{0};

 private:
  UiExecutor& inner_;
};

bool run(const char* name, const std::filesystem::path& folder, const std::string& rom,
         uint64_t steps) {
  QtExecutor qt;
  CountingExecutor ui(qt);
  LayoutTables layout;
  BoardHost host;
  host.ui = &ui;
  host.layout = &layout;
  auto board = std::make_unique<TMPU4>(host, "bench.gam", folder.string(),
                                       std::vector<std::string>{rom}, false);
  board->LoadRoms();
  if (board->ReadMemory(0xFFFE) == 0 && board->ReadMemory(0xFFFF) == 0) {
    std::fprintf(stderr, "%s not found in %s\n", rom.c_str(), folder.string().c_str());
    return false;
  }
  board->ResetBoard();
  MPU4& mpu4 = board->board;

  double wall = 0, cpu = 0;
  std::thread worker([&] {
    const BenchClock clock;
    for (uint64_t i = 0; i < steps; ++i) mpu4.execute();
    wall = clock.wall_seconds();
    cpu = clock.cpu_seconds();
    ui.post([] { QCoreApplication::quit(); });
  });
  QCoreApplication::exec();
  worker.join();

  const double million = static_cast<double>(steps) / 1e6;
  std::printf(
      "%s: %.1f M steps/s by wall time (%.2f s), %.1f M by CPU time (%.2f s), "
      "%.0f waiting hand-overs and %.0f posts per million steps\n",
      name, million / wall, wall, million / cpu, cpu,
      static_cast<double>(ui.syncs.load()) / million,
      static_cast<double>(ui.posts.load()) / million);
  const auto per_million = [&](TSystem::UpdateCount c) {
    return static_cast<double>(board->update_counts[c].load()) / million;
  };
  std::printf("  per million steps: %.0f lamp, %.0f alpha, %.0f reel, %.0f LED refreshes\n",
              per_million(TSystem::kLampUpdates), per_million(TSystem::kAlphaUpdates),
              per_million(TSystem::kReelUpdates), per_million(TSystem::kLedUpdates));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const uint64_t steps = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 50000000ull;
  const std::filesystem::path fixtures =
      argc > 2 ? std::filesystem::path(argv[2]) : std::filesystem::path(TAVO_BOARD_FIXTURES);
  const std::filesystem::path demo =
      argc > 3 ? std::filesystem::path(argv[3]) : std::filesystem::path(TAVO_DEMO_FOLDER);
  bool ok = run("MPU4 fixture", fixtures, "mpu4_fixture.bin", steps);
  ok = run("MPU4 demonstration ROM", demo, "mpu4_demo.bin", steps) && ok;
  return ok ? 0 : 1;
}
