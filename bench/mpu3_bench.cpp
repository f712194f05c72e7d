// Board steps per second of an MPU3 running the test fixture program on one core: every
// device ticks, the trace ring is written, no watchpoint is set, and the display refreshes
// run inline against an empty layout. The fixture's S-records become a ROM file in a
// temporary game folder.
//
//   mpu3_bench [steps] [fixture folder]
//
// Figure: the callgrind total of 1,000,000 steps, from the build folder (GCC 12, release preset):
//   vg="taskset -c 6 valgrind --tool=callgrind --callgrind-out-file=/dev/null"
//   $vg bench/mpu3_bench 1000000
// Last measured: 418,317,455 instructions (runs differ by less than 0.01 %).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "boards/mpu3/tmpu3.h"
#include "machine/layout_tables.h"
#include "mpu3_fixture_rom.h"
#include "platform/ui_executor.h"

int main(int argc, char** argv) {
  const uint64_t steps = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 200000000ull;
  const std::filesystem::path folder =
      argc > 2 ? std::filesystem::path(argv[2]) : std::filesystem::path(TAVO_BOARD_FIXTURES);
  const std::filesystem::path records = folder / "mpu3_fixture.s19";
  if (!std::filesystem::exists(records)) {
    std::fprintf(stderr, "fixture not found in %s\n", folder.string().c_str());
    return 1;
  }
  const std::filesystem::path game =
      std::filesystem::temp_directory_path() / ("mpu3_bench." + std::to_string(::getpid()));
  const std::vector<uint8_t> rom = mpu3_rom_from_srecords(records.string());
  std::filesystem::create_directories(game);
  std::ofstream(game / "fixture.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(rom.data()), static_cast<std::streamsize>(rom.size()));

  InlineExecutor ui;
  LayoutTables layout;
  BoardHost host;
  host.ui = &ui;
  host.layout = &layout;
  auto board = std::make_unique<TMPU3>(host, "bench.gam", game.string(),
                                       std::vector<std::string>{"fixture.bin"}, false);
  board->LoadRoms();
  board->ResetBoard();
  MPU3& mpu3 = board->board;

  const BenchClock clock;
  for (uint64_t i = 0; i < steps; ++i) mpu3.execute();
  const double seconds = clock.wall_seconds(), cpu_seconds = clock.cpu_seconds();

  std::printf("MPU3 fixture: %.1f M steps/s (%llu steps in %.2f s, %u cycles)\n",
              static_cast<double>(steps) / seconds / 1e6, static_cast<unsigned long long>(steps),
              seconds, static_cast<unsigned>(board->cycle_total));
  std::printf("by CPU time: %.1f M steps/s (%.2f s)\n",
              static_cast<double>(steps) / cpu_seconds / 1e6, cpu_seconds);
  board.reset();
  std::filesystem::remove_all(game);
  return 0;
}
