// Speed of the TMS99xx core on a short loop (increment, store through a register, load back,
// add, jump) on a flat-RAM final board that counts its writes to 0x8000.
// Usage: tms99xx_bench [instructions] [9980|virtual|ram]; the default is the TMS9995 through the
// board's own step, its workspace in on-chip RAM; "ram" moves the workspace to external RAM,
// "9980" runs the TMS9980A, "virtual" tms99xx::execute() for comparison.
//
// Host instructions per emulated instruction: the difference of two callgrind runs, so that
// start-up cancels out, from the build folder (add ram or 9980 to both runs for those):
//   for n in 1000000 2000000; do
//     valgrind --tool=callgrind --callgrind-out-file=/dev/null bench/tms99xx_bench $n 2>&1 |
//       grep Collected; done
// then (second - first) / 1000000. Last measured (GCC -O3): TMS9995 64.2 (workspace in RAM
// 64.2), TMS9980A 55.4; the goal is 65.3 or fewer for the TMS9995 either way.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "tms99xx_bench_board.h"

int main(int argc, char** argv) {
  const uint64_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000000ull;
  const bool tms9980 = argc > 2 && std::strcmp(argv[2], "9980") == 0;
  const bool through_virtual = argc > 2 && std::strcmp(argv[2], "virtual") == 0;
  const bool external_workspace = tms9980 || (argc > 2 && std::strcmp(argv[2], "ram") == 0);
  static Tms99xxBenchBoard board;
  // Workspace 0xF000 (on-chip RAM of the TMS9995) or 0x3000, code at 0x0100:
  // LI R2,>8000 / loop: INC R1 / MOV R1,*R2 / MOV *R2,R3 / A R1,R3 / JMP loop
  const uint16_t program[] = {0x0202, 0x8000, 0x0581, 0xC481, 0xC0D2, 0xA0C1, 0x10FB};
  board.word(0, external_workspace ? 0x3000 : 0xF000);
  board.word(2, 0x0100);
  for (unsigned i = 0; i < std::size(program); ++i)
    board.word(static_cast<uint16_t>(0x0100 + 2 * i), program[i]);
  board.reset_board(tms9980 ? tms99xx::kTms9980A : tms99xx::kTms9995);
  // The TMS9980A's 14-bit bus sees 0x8000 as 0x0000; keep its stores out of the vectors.
  if (tms9980) board.word(0x0102, 0x2000);

  uint64_t cycles = 0;
  const auto start = std::chrono::steady_clock::now();
  const std::clock_t cpu_start = std::clock();
  if (through_virtual) {
    tms99xx& cpu = board;
    for (uint64_t i = 0; i < count; ++i) cycles += static_cast<uint32_t>(cpu.execute());
  } else {
    for (uint64_t i = 0; i < count; ++i) cycles += static_cast<uint32_t>(board.execute());
  }
  const double cpu_seconds = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  std::printf(
      "%s%s%s: %llu instructions, %llu cycles, %llu writes to 0x8000 in %.3f s (%.3f s CPU)\n",
      tms9980 ? "TMS9980A" : "TMS9995", through_virtual ? " (virtual)" : "",
      external_workspace && !tms9980 ? " (workspace in RAM)" : "",
      static_cast<unsigned long long>(count), static_cast<unsigned long long>(cycles),
      static_cast<unsigned long long>(board.writes_8000), seconds, cpu_seconds);
  std::printf("%.1f M instr/s, %.1f M emulated cycles/s\n", count / seconds / 1e6,
              cycles / seconds / 1e6);
  // On a shared machine the wall clock also counts time other programs held the core.
  std::printf("by CPU time: %.1f M instr/s, %.1f M emulated cycles/s\n", count / cpu_seconds / 1e6,
              cycles / cpu_seconds / 1e6);
  return tms9980 || board.writes_8000 > 0 ? 0 : 1;
}
