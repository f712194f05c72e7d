// Board steps per second of an MPS2 running a small lamp, LED and meter loop on one core:
// every device ticks, the trace ring is written, no watchpoint is set, and the display
// refreshes run inline against an empty layout. The ratio compares emulated cycles per
// second with the board's 3 MHz CPU clock.
//
//   mps2_bench [steps]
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
#include "boards/mps2/tmps2.h"
#include "machine/layout_tables.h"
#include "platform/ui_executor.h"

namespace {

constexpr double kBoardClock = 3e6;

// Reset vector (WP >F000, PC >0100), then every PPI to output and a loop that walks the
// lamp row, lamp columns and LED digit value.
const std::vector<uint16_t> kProgram = {
    0x0201, 0x8000, 0xD801, 0xC00F, 0xD801, 0xC003, 0xD801, 0xC00B,  // >0100
    0x0222, 0x0100, 0xD802, 0xC00E, 0xD802, 0xC00C, 0xD802, 0xC001,  // >0110 loop
    0x10F7,                                                          // JMP loop
};

std::vector<uint8_t> rom() {
  std::vector<uint8_t> r(0x8000, 0);
  r[0] = 0xF0;
  r[3] = 0x00;
  r[2] = 0x01;
  for (size_t i = 0; i < kProgram.size(); ++i) {
    r[0x100 + 2 * i] = static_cast<uint8_t>(kProgram[i] >> 8);
    r[0x101 + 2 * i] = static_cast<uint8_t>(kProgram[i]);
  }
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t steps = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000000ull;
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("mps2_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  {
    const std::vector<uint8_t> image = rom();
    std::ofstream(folder / "mps2_bench.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
  }

  InlineExecutor ui;
  LayoutTables layout;
  BoardHost host;
  host.ui = &ui;
  host.layout = &layout;
  auto board = std::make_unique<TMPS2>(host, "bench.gam", folder.string(),
                                       std::vector<std::string>{"mps2_bench.bin"}, false);
  board->LoadRoms();
  board->ResetBoard();
  MPS2& mps2 = board->board;

  uint64_t cycles = 0;
  const BenchClock clock;
  for (uint64_t i = 0; i < steps; ++i) cycles += static_cast<uint64_t>(mps2.execute());
  const double seconds = clock.wall_seconds(), cpu_seconds = clock.cpu_seconds();
  std::filesystem::remove_all(folder);

  const double rate = static_cast<double>(steps) / seconds;
  std::printf("MPS2 loop: %.1f M steps/s (%llu steps in %.2f s, %d lamp refreshes)\n", rate / 1e6,
              static_cast<unsigned long long>(steps), seconds, board->update_counts[0].load());
  std::printf("by CPU time: %.1f M steps/s (%.2f s)\n",
              static_cast<double>(steps) / cpu_seconds / 1e6, cpu_seconds);
  std::printf("ratio to the board's real speed: %.1fx\n",
              static_cast<double>(cycles) / seconds / kBoardClock);
  return 0;
}
