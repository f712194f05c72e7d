// 6800 interpreter speed: a loop of increment, store and load through X, add and branch on a
// flat-RAM board. Prints million instructions per second.
//
// Host instructions per 6800 instruction: the difference of two callgrind runs, so that start-up
// cancels out, from the build folder (GCC 12, release preset):
//   vg="taskset -c 6 valgrind --tool=callgrind --callgrind-out-file=/dev/null"
//   for n in 1000000 10000000; do $vg bench/m6800_bench $n 2>&1 | grep Collected; done
// then (second - first) / 9000000. Last measured: 120.2 (121,913,457 and 1,203,415,876).
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "bench_clock.h"
#include "m6800_bench_board.h"

int main(int argc, char** argv) {
  const uint64_t instructions = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000000ull;
  static M6800BenchBoard cpu;
  const uint8_t program[] = {0xCE, 0x80, 0x00,  // LDX #$8000
                             0x5C,              // loop: INCB
                             0xE7, 0x00,        // STAB 0,X
                             0xA6, 0x00,        // LDAA 0,X
                             0x8B, 0x01,        // ADDA #1
                             0x31,              // INS
                             0x20, 0xF6};       // BRA loop
  for (size_t i = 0; i < sizeof program; ++i) cpu.mem[0x0400 + i] = program[i];
  cpu.mem[0xFFFE] = 0x04;
  cpu.mem[0xFFFF] = 0x00;
  cpu.reset();
  uint64_t cycles = 0;
  const BenchClock clock;
  for (uint64_t i = 0; i < instructions; ++i) cycles += static_cast<uint64_t>(cpu.step());
  const double s = clock.wall_seconds(), cpu_s = clock.cpu_seconds();
  std::printf("6800: %.1f M instr/s, %.1f M cycles/s (%llu writes to 0x8000)\n",
              instructions / s / 1e6, cycles / s / 1e6,
              static_cast<unsigned long long>(cpu.writes_8000));
  std::printf("by CPU time: %.1f M instr/s, %.1f M cycles/s\n", instructions / cpu_s / 1e6,
              cycles / cpu_s / 1e6);
  return cpu.writes_8000 > 0 ? 0 : 1;
}
