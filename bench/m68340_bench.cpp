// Speed of the MC68340 on a flat-RAM final board with its modules live: the module window
// open, chip selects set, a timer in square-wave mode and the periodic timer running, and the
// loop's stores going through the chip-select decode.
//
// The board class is M68340BenchBoard (m68340_bench_board.h), its step in a unit of its own,
// so that the interpreter is compiled as a program's board compiles it.
//
// Host instructions per instruction, modules included: the difference of two callgrind runs,
// so that start-up cancels out, from the build folder (GCC 12, release preset):
//   vg="taskset -c 5 valgrind --tool=callgrind --callgrind-out-file=/dev/null"
//   for n in 1000000 10000000; do $vg bench/m68340_bench $n 2>&1 | grep Collected; done
// then (second - first) / 9000000. Last measured: 228.20 (237,065,967 and 2,290,884,693).
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "m68340_bench_board.h"

constexpr double kRealClock = 16777216.0;  // the MC68340's system clock on these boards

int main(int argc, char** argv) {
  const long long count = argc > 1 ? std::atoll(argv[1]) : 50000000LL;
  M68340BenchBoard board;
  board.output.console = nullptr;
  board.load_loop();
  board.reset();
  const uint32_t mbar = 0xFFFF0000;
  board.write_mbar(mbar | 1);
  board.data_write32(mbar + 0x40, 0x000FFFFF);  // CS0: 1 MB at 0
  board.data_write32(mbar + 0x44, 0x00000001);
  board.data_write16(mbar + 0x60C, 0xFFFF);  // timer 1 square wave, period 2
  board.data_write16(mbar + 0x606, 0x8000 | 0x0200 | 0x0004);
  board.data_write16(mbar + 0x624, 0x0001);  // periodic timer at level 0: counts, never asks
  const LoopTiming t = time_loop(board, count);
  std::printf("%.1fx the real chip's speed\n", t.cycles / t.cpu_seconds / kRealClock);
  return 0;
}
