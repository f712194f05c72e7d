// Board steps per second of an MPU4 running the test fixture program on one core: every
// device ticks, the trace ring is written, no watchpoint is set, and the display refreshes
// run inline against an empty layout.
//
//   mpu4_bench [steps] [fixture folder]
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "boards/mpu4/tmpu4.h"
#include "machine/layout_tables.h"
#include "platform/ui_executor.h"

int main(int argc, char** argv) {
  const uint64_t steps = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 200000000ull;
  const std::filesystem::path folder =
      argc > 2 ? std::filesystem::path(argv[2])
               : std::filesystem::path(__FILE__).parent_path() / "../tests/boards/fixtures";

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

  const auto start = std::chrono::steady_clock::now();
  for (uint64_t i = 0; i < steps; ++i) mpu4.execute();
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

  const double rate = static_cast<double>(steps) / took.count();
  std::printf("MPU4 fixture: %.1f M steps/s (%llu steps in %.2f s, %u cycles, %d lamp refreshes)\n",
              rate / 1e6, static_cast<unsigned long long>(steps), took.count(),
              static_cast<unsigned>(board->cycle_total), board->update_counts[0].load());
  return 0;
}
