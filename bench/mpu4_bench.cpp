// Board steps per second of an MPU4 running the test fixture program on one core: every
// device ticks, the trace ring is written, no watchpoint is set, and the display refreshes
// run inline against an empty layout.
//
//   mpu4_bench [steps] [fixture folder]
//
// Figure: the callgrind total of 1,000,000 steps, from the build folder (GCC 12, release preset):
//   vg="taskset -c 6 valgrind --tool=callgrind --callgrind-out-file=/dev/null"
//   $vg bench/mpu4_bench 1000000
// Last measured: 269,510,509 instructions (runs differ by less than 0.01 %).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "bench_clock.h"
#include "boards/mpu4/tmpu4.h"
#include "machine/layout_tables.h"
#include "platform/ui_executor.h"

int main(int argc, char** argv) {
  const uint64_t steps = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 200000000ull;
  const std::filesystem::path folder =
      argc > 2 ? std::filesystem::path(argv[2]) : std::filesystem::path(TAVO_BOARD_FIXTURES);

  InlineExecutor ui;
  LayoutTables layout;
  BoardHost host;
  host.ui = &ui;
  host.layout = &layout;
  auto board = std::make_unique<TMPU4>(host, "bench.gam", folder.string(),
                                       std::vector<std::string>{"mpu4_fixture.bin"}, false);
  board->LoadRoms();
  if (board->ReadMemory(0xFFFE) == 0 && board->ReadMemory(0xFFFF) == 0) {
    std::fprintf(stderr, "fixture not found in %s\n", folder.string().c_str());
    return 1;
  }
  board->ResetBoard();
  MPU4& mpu4 = board->board;

  const BenchClock clock;
  for (uint64_t i = 0; i < steps; ++i) mpu4.execute();
  const double seconds = clock.wall_seconds(), cpu_seconds = clock.cpu_seconds();

  const double rate = static_cast<double>(steps) / seconds;
  std::printf("MPU4 fixture: %.1f M steps/s (%llu steps in %.2f s, %u cycles, %d lamp refreshes)\n",
              rate / 1e6, static_cast<unsigned long long>(steps), seconds,
              static_cast<unsigned>(board->cycle_total), board->update_counts[0].load());
  std::printf("by CPU time: %.1f M steps/s (%.2f s)\n",
              static_cast<double>(steps) / cpu_seconds / 1e6, cpu_seconds);
  return 0;
}
