// Board steps per second of an IMPACT running the test fixture program on one core: every
// device ticks, the DUART interrupts, the trace ring is written, no watchpoint is set, and the
// display refreshes run inline against an empty layout. The ratio compares with the pace of
// the default run loop (5000 steps every 10 ms).
//
//   impact_bench [steps] [fixture folder]
// The folder defaults to tests/fixtures beside this program's bench folder in the build tree.
//
// Figure: the callgrind total of 1,000,000 steps, from the build folder (GCC 12, release preset):
//   vg="taskset -c 5 valgrind --tool=callgrind --callgrind-out-file=/dev/null"
//   $vg bench/impact_bench 1000000
// Last measured: 203,515,098 instructions (runs differ by less than 0.01 %).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>

#include "boards/impact/timpact.h"
#include "machine/layout_tables.h"
#include "platform/ui_executor.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const uint64_t steps = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000000ull;
  std::error_code ec;
  const fs::path folder =
      argc > 2 ? fs::path(argv[2])
               : fs::read_symlink("/proc/self/exe", ec).parent_path() / "../tests/fixtures";

  InlineExecutor ui;
  LayoutTables layout;
  BoardHost host;
  host.ui = &ui;
  host.layout = &layout;
  auto board = std::make_unique<TIMPACT>(
      host, "bench.gam", folder.string(),
      std::vector<std::string>{"impact_fixture.p1", "impact_fixture.p2"}, false);
  board->LoadRoms();
  if (board->ReadMemory(4) <= 0 && board->ReadMemory(6) <= 0) {
    std::fprintf(stderr, "fixture not found in %s\n", folder.string().c_str());
    return 1;
  }
  board->ResetBoard();
  IMPACT& impact = board->board;

  const std::clock_t cpu_start = std::clock();
  const auto start = std::chrono::steady_clock::now();
  for (uint64_t i = 0; i < steps; ++i) impact.execute();
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  const double cpu = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;

  constexpr double kRealStepsPerSecond = 5000 / 0.010;
  const double rate = static_cast<double>(steps) / wall.count();
  const double cpu_rate = static_cast<double>(steps) / cpu;
  const int irqs = board->ReadMemory(0x400012) << 8 | board->ReadMemory(0x400013);
  std::printf(
      "IMPACT fixture: %.1f M steps/s wall, %.1f M steps/s CPU, %.0fx / %.0fx real speed "
      "(%llu steps, wall %.2f s, CPU %.2f s, %u cycles, %d lamp refreshes, interrupt count %d)\n",
      rate / 1e6, cpu_rate / 1e6, rate / kRealStepsPerSecond, cpu_rate / kRealStepsPerSecond,
      static_cast<unsigned long long>(steps), wall.count(), cpu,
      static_cast<unsigned>(board->cycle_total), board->update_counts[0].load(), irqs);
  return 0;
}
