// Speed of the 6809 core on a short loop of loads, stores, arithmetic, LEA and a branch,
// on a flat-RAM board that counts its writes to 0x8000.
//
// Host instructions per 6809 instruction: the difference of two callgrind runs, so that start-up
// cancels out, from the build folder (GCC 12, release preset):
//   vg="taskset -c 6 valgrind --tool=callgrind --callgrind-out-file=/dev/null"
//   for n in 1000000 10000000; do $vg bench/m6809_bench $n 2>&1 | grep Collected; done
// then (second - first) / 9000000. Last measured: 63.7 (65,416,807 and 638,416,529).
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "bench_clock.h"
#include "m6809_bench_board.h"

int main(int argc, char** argv) {
  const uint64_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000000ull;
  static M6809BenchBoard board;
  // LDX #$8000 / loop: INCB / STB ,X / LDA ,X / ADDA #1 / LEAY 1,Y / BRA loop
  const uint8_t program[] = {0x8E, 0x80, 0x00, 0x5C, 0xE7, 0x84, 0xA6,
                             0x84, 0x8B, 0x01, 0x31, 0x21, 0x20, 0xF5};
  for (unsigned i = 0; i < sizeof program; ++i) board.mem[0x0400 + i] = program[i];
  board.mem[0xFFFE] = 0x04;
  board.mem[0xFFFF] = 0x00;
  board.reset_board();

  uint64_t cycles = 0;
  const BenchClock clock;
  for (uint64_t i = 0; i < count; ++i) cycles += static_cast<uint32_t>(board.execute());
  const double cpu_seconds = clock.cpu_seconds();
  const double seconds = clock.wall_seconds();

  std::printf("%llu instructions, %llu cycles, %llu writes to 0x8000 in %.3f s (%.3f s CPU)\n",
              static_cast<unsigned long long>(count), static_cast<unsigned long long>(cycles),
              static_cast<unsigned long long>(board.writes_8000), seconds, cpu_seconds);
  std::printf("%.1f M instr/s, %.1f M emulated cycles/s\n", count / seconds / 1e6,
              cycles / seconds / 1e6);
  std::printf("by CPU time: %.1f M instr/s, %.1f M emulated cycles/s\n", count / cpu_seconds / 1e6,
              cycles / cpu_seconds / 1e6);
  return board.writes_8000 > 0 ? 0 : 1;
}
