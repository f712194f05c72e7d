// Board steps per second of a SCORPION4 running the test fixture program on one core: the
// processor's modules and every device tick, the timer and DUART interrupt, the trace ring is
// written, no watchpoint is set, and the display refreshes run inline against an empty layout.
// The ratio compares with the pace of the default run loop (5000 steps every 10 ms).
//
//   scorpion4_bench [steps] [fixture folder]
// The folder defaults to tests/fixtures beside this program's bench folder in the build tree.
//
// Figure: the callgrind total of 1,000,000 steps, from the build folder (GCC 12, release preset):
//   vg="taskset -c 5 valgrind --tool=callgrind --callgrind-out-file=/dev/null"
//   $vg bench/scorpion4_bench 1000000
// Last measured: 550,576,103 instructions (runs differ by less than 0.01 %).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "bench_clock.h"
#include "boards/scorpion4/tscorpion4.h"
#include "machine/layout_tables.h"
#include "platform/ui_executor.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const uint64_t steps = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 50000000ull;
  std::error_code ec;
  const fs::path folder =
      argc > 2 ? fs::path(argv[2])
               : fs::read_symlink("/proc/self/exe", ec).parent_path() / "../tests/fixtures";
  if (!fs::exists(folder / "scorpion4_fixture.p1")) {
    std::fprintf(stderr, "fixture not found in %s\n", folder.string().c_str());
    return 1;
  }

  InlineExecutor ui;
  LayoutTables layout;
  BoardHost host;
  host.ui = &ui;
  host.layout = &layout;
  auto board = std::make_unique<TSCORPION4>(
      host, "bench.gam", folder.string(),
      std::vector<std::string>{"scorpion4_fixture.p1", "scorpion4_fixture.p2"}, false);
  board->LoadRoms();
  board->ResetBoard();
  SCORPION4& s4 = board->board;

  const BenchClock clock;
  for (uint64_t i = 0; i < steps; ++i) s4.execute();
  const double wall = clock.wall_seconds(), cpu = clock.cpu_seconds();

  constexpr double kRealStepsPerSecond = 5000 / 0.010;
  const double rate = static_cast<double>(steps) / wall;
  const double cpu_rate = static_cast<double>(steps) / cpu;
  const int irqs = board->ReadMemory(0x400012) << 8 | board->ReadMemory(0x400013);
  std::printf(
      "SCORPION4 fixture: %.1f M steps/s wall, %.1f M steps/s CPU, %.0fx / %.0fx real speed "
      "(%llu steps, wall %.2f s, CPU %.2f s, %u cycles, timer interrupts %d)\n",
      rate / 1e6, cpu_rate / 1e6, rate / kRealStepsPerSecond, cpu_rate / kRealStepsPerSecond,
      static_cast<unsigned long long>(steps), wall, cpu, static_cast<unsigned>(board->cycle_total),
      irqs);
  return 0;
}
