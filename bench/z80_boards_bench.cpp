// Board steps per second of the two Z80 boards running their test fixture programs on one
// core: every device ticks, the trace ring is written, the display refreshes run inline
// against an empty layout. The real boards' speed is taken as a 4 MHz Z80; the ratio is
// emulated cycles per second over that.
//
//   z80_boards_bench [steps] [fixture folder]
// The folder defaults to tests/fixtures of the build folder this program sits in.
//
// Figure: the callgrind total of 1,000,000 steps, from the build folder (GCC 12, release preset):
//   vg="taskset -c 6 valgrind --tool=callgrind --callgrind-out-file=/dev/null"
//   $vg bench/z80_boards_bench 1000000
// Last measured: 342,539,474 instructions (runs differ by less than 0.01 %).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "boards/ace1/tace1.h"
#include "boards/proconn/tproconn.h"
#include "machine/layout_tables.h"
#include "platform/ui_executor.h"

namespace {

constexpr double kRealCyclesPerSecond = 4e6;

double cpu_seconds() {
  return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

template <class Thread>
bool run(const char* name, const std::filesystem::path& folder, const std::string& rom,
         uint64_t steps) {
  InlineExecutor ui;
  LayoutTables layout;
  BoardHost host;
  host.ui = &ui;
  host.layout = &layout;
  auto board = std::make_unique<Thread>(host, "bench.gam", folder.string(),
                                        std::vector<std::string>{rom}, false);
  board->LoadRoms();
  if (board->ReadMemory(0) == 0 && board->ReadMemory(1) == 0) {
    std::fprintf(stderr, "%s not found in %s\n", rom.c_str(), folder.string().c_str());
    return false;
  }
  board->ResetBoard();
  auto& b = board->board;

  const double cpu_start = cpu_seconds();
  const auto start = std::chrono::steady_clock::now();
  for (uint64_t i = 0; i < steps; ++i) b.step();
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  const double cpu = cpu_seconds() - cpu_start;

  const double cycles = static_cast<double>(board->cycle_total.load());
  std::printf("%-8s %7.1f M steps/s  wall %.2f s  cpu %.2f s  %.0f cycles  %6.1fx real speed\n",
              name, static_cast<double>(steps) / wall.count() / 1e6, wall.count(), cpu, cycles,
              cycles / wall.count() / kRealCyclesPerSecond);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t steps = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 50000000ull;
  const std::filesystem::path folder =
      argc > 2 ? std::filesystem::path(argv[2])
               : std::filesystem::absolute(argv[0]).parent_path() / ".." / "tests" / "fixtures";
  bool ok = run<TACE1>("ACE1", folder, "ace1_fixture.bin", steps);
  ok = run<TProconn>("Proconn", folder, "proconn_fixture.bin", steps) && ok;
  return ok ? 0 : 1;
}
