// Board steps per second of the two TMS99xx boards on one core, each running a small loop of
// its own: every device ticks, the trace ring is written, no watchpoint is set, and the
// display refreshes run inline against an empty layout.
//   MPS2: every PPI to output, then a loop that walks the lamp row, lamp columns and LED digit.
//   SYSTEM80: timer A's interrupt taken and acknowledged, a loop that steps the reel word and
//   switches a lamp on and off through the IO port map.
// The ratio compares emulated cycles per second with the board's CPU clock (MPS2 3 MHz,
// SYSTEM80 2.5 MHz).
//
//   tms99xx_boards_bench [steps]
//
// Figure: the callgrind total of 1,000,000 steps, from the build folder (GCC 12, release preset):
//   vg="taskset -c 6 valgrind --tool=callgrind --callgrind-out-file=/dev/null"
//   $vg bench/tms99xx_boards_bench 1000000
// Last measured: 1,054,187,021 instructions (runs differ by less than 0.01 %).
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
#include "boards/system80/tsys80.h"
#include "machine/layout_tables.h"
#include "platform/ui_executor.h"

namespace {

struct Block {
  uint16_t at;
  std::vector<uint16_t> words;
};

const std::vector<Block> kMps2 = {
    {0x0000, {0xF000, 0x0100}},  // reset: WP >F000, PC >0100
    {0x0100,
     {
         0x0201, 0x8000, 0xD801, 0xC00F, 0xD801, 0xC003, 0xD801, 0xC00B,  // every PPI out
         0x0222, 0x0100, 0xD802, 0xC00E, 0xD802, 0xC00C, 0xD802, 0xC001,  // loop
         0x10F7,                                                          // JMP loop
     }},
};

const std::vector<Block> kSys80 = {
    {0x0000, {0x3800, 0x0100, 0x3820, 0x0200}},  // reset and level 1 vectors
    {0x0100,
     {
         0x0300, 0x0001,          // LIMI 1
         0x04C4,                  // CLR R4
         0xC064, 0x0400,          // loop: MOV @>0400(R4),R1
         0x04CC, 0x3001,          // CLR R12 ; LDCR R1,0   the reel word
         0x05C4, 0x0244, 0x0006,  // INCT R4 ; ANDI R4,6
         0x020C, 0x0020,          // LI R12,>0020
         0x1D00, 0x1E00,          // SBO 0 ; SBZ 0         lamp 16 on and off
         0x10F4,                  // JMP loop
     }},
    {0x0200, {0x020C, 0x00A0, 0x1E00, 0x1D00, 0x0380}},  // acknowledge timer A, RTWP
    {0x0400, {0x4444, 0x2222, 0x1111, 0x8888}},          // reel phases
};

std::vector<uint8_t> image_of(const std::vector<Block>& blocks, std::size_t size) {
  std::vector<uint8_t> r(size, 0);
  for (const Block& b : blocks)
    for (std::size_t i = 0; i < b.words.size(); ++i) {
      r[b.at + 2 * i] = static_cast<uint8_t>(b.words[i] >> 8);
      r[b.at + 2 * i + 1] = static_cast<uint8_t>(b.words[i]);
    }
  return r;
}

template <class Thread>
void run(const char* name, const std::vector<Block>& program, std::size_t rom_size, double clock_hz,
         uint64_t steps) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("tms99xx_bench_" + std::to_string(::getpid()) + "_" + name);
  std::filesystem::create_directories(folder);
  {
    const std::vector<uint8_t> image = image_of(program, rom_size);
    std::ofstream(folder / "bench.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
  }

  InlineExecutor ui;
  LayoutTables layout;
  BoardHost host;
  host.ui = &ui;
  host.layout = &layout;
  auto board = std::make_unique<Thread>(host, "bench.gam", folder.string(),
                                        std::vector<std::string>{"bench.bin"}, false);
  board->LoadRoms();
  board->ResetBoard();
  auto& b = board->board;

  uint64_t cycles = 0;
  const BenchClock clock;
  for (uint64_t i = 0; i < steps; ++i) cycles += static_cast<uint64_t>(b.execute());
  const double seconds = clock.wall_seconds(), cpu_seconds = clock.cpu_seconds();
  std::filesystem::remove_all(folder);

  std::printf(
      "%-8s %6.1f M steps/s  wall %.2f s  cpu %.2f s (%.1f M steps/s)  %d lamp refreshes"
      "  %6.1fx real speed\n",
      name, static_cast<double>(steps) / seconds / 1e6, seconds, cpu_seconds,
      static_cast<double>(steps) / cpu_seconds / 1e6,
      board->update_counts[TSystem::kLampUpdates].load(),
      static_cast<double>(cycles) / seconds / clock_hz);
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t steps = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 50000000ull;
  run<TMPS2>("MPS2", kMps2, 0x8000, 3e6, steps);
  run<TSYS80>("SYSTEM80", kSys80, 0x3000, 2.5e6, steps);
  return 0;
}
