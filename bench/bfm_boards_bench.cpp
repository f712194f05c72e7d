// Board steps per second of the M1A, SCORPION2 (with its dot-matrix board) and spACE boards
// running their test fixture programs on one core, every device ticking and the refreshes run
// inline against an empty layout; with the ratio to the board's real speed (one step is one
// instruction: about 0.5 M instructions/s for these 1-2 MHz CPUs).
//
//   bfm_boards_bench [steps] [fixture folder: build/release/tests/fixtures]
//
// Figure: the callgrind total of 1,000,000 steps, from the build folder (GCC 12, release preset):
//   vg="taskset -c 6 valgrind --tool=callgrind --callgrind-out-file=/dev/null"
//   $vg bench/bfm_boards_bench 1000000 tests/fixtures
// Last measured: 1,295,503,896 instructions (runs differ by less than 0.01 %).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "boards/dotmatrix/tdotmatrix_thread.h"
#include "boards/m1a/tm1a.h"
#include "boards/scorpion2/tscorpion2.h"
#include "boards/space/tspace.h"
#include "machine/layout_tables.h"
#include "platform/ui_executor.h"

namespace {

constexpr double kRealSteps = 0.5e6;

template <class Step>
void row(const char* name, uint64_t steps, TSystem& board, Step step) {
  const auto start = std::chrono::steady_clock::now();
  const std::clock_t cpu0 = std::clock();
  for (uint64_t i = 0; i < steps; ++i) step();
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  const double cpu = static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC;
  const double rate = static_cast<double>(steps) / wall.count();
  std::printf("%-10s %7.1f M steps/s  wall %.2f s  cpu %.2f s  %5.0fx real  (%u cycles)\n", name,
              rate / 1e6, wall.count(), cpu, rate / kRealSteps,
              static_cast<unsigned>(board.cycle_total));
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t steps = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 20000000ull;
  const char* env = std::getenv("TAVO_FIXTURES");
  const std::filesystem::path folder = argc > 2 ? argv[2] : env ? env : "";
  if (!std::filesystem::exists(folder / "m1a_fixture.bin")) {
    std::fprintf(stderr, "fixtures not found in '%s'\n", folder.string().c_str());
    return 1;
  }
  InlineExecutor ui;
  LayoutTables layout;
  BoardHost host;
  host.ui = &ui;
  host.layout = &layout;

  auto m1a = std::make_unique<TM1A>(host, "bench.gam", folder.string(),
                                    std::vector<std::string>{"m1a_fixture.bin"}, false);
  m1a->LoadRoms();
  m1a->ResetBoard();
  row("M1A", steps, *m1a, [&] { m1a->board.execute(); });

  // The assembled fixture is already the CPU's view, so it goes in as the decoded image.
  auto s2 = std::make_unique<TSCORPION2>(host, "bench.gam", folder.string(),
                                         std::vector<std::string>{}, false);
  {
    std::ifstream in(folder / "scorpion2_fixture.bin", std::ios::binary);
    std::vector<char> image((std::istreambuf_iterator<char>(in)), {});
    for (std::size_t i = 0; i < image.size() && i < s2->board.rom.size(); ++i)
      s2->board.rom[i] = static_cast<uint8_t>(image[i]);
  }
  auto dm = std::make_unique<TDOTMATRIX>(host, "bench.gam", folder.string(),
                                         std::vector<std::string>{"dotmatrix_fixture.bin"}, false);
  dm->LoadRoms();
  dm->ResetBoard();
  s2->ResetBoard();
  row("SCORPION2", steps, *s2, [&] { s2->board.execute(); });
  row("DOTMATRIX", steps, *dm, [&] {
    if (dm->board.read_index.load() == dm->board.write_index.load()) dm->PushCommandByte(0x55);
    dm->board.execute();
  });

  auto sp = std::make_unique<TSPACE>(host, "bench.gam", folder.string(),
                                     std::vector<std::string>{"space_fixture.bin"}, false);
  sp->LoadRoms();
  sp->ResetBoard();
  row("spACE", steps, *sp, [&] { sp->board.execute(); });
  return 0;
}
