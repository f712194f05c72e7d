// Z80 interpreter speed on a flat-RAM final board: a six-instruction loop of loads, ALU and a
// jump, run for about 10^8 instructions; prints millions of instructions per second.
// Usage: z80_bench [instructions] [virtual]; "virtual" runs z80cpu::execute() instead of the
// board's devirtualised step, for comparison.
//
// Host instructions per Z80 instruction: the difference of two callgrind runs, so that start-up
// cancels out, from the build folder (GCC 12, release preset):
//   vg="taskset -c 6 valgrind --tool=callgrind --callgrind-out-file=/dev/null"
//   for n in 1000000 10000000; do $vg bench/z80_bench $n 2>&1 | grep Collected; done
// then (second - first) / 9000000. Last measured: 38.0 (39,842,034 and 381,850,338).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench_clock.h"
#include "z80_bench_board.h"

int main(int argc, char** argv) {
  long long instructions = 100'000'000;
  if (argc > 1) instructions = std::atoll(argv[1]);
  const bool through_virtual = argc > 2 && std::strcmp(argv[2], "virtual") == 0;
  static Z80BenchBoard board;
  // LD HL,8000h; loop: INC BC; LD (HL),C; LD A,(HL); ADD A,B; DEC E; JP loop
  const uint8_t program[] = {0x21, 0x00, 0x80, 0x03, 0x71, 0x7E, 0x80, 0x1D, 0xC3, 0x03, 0x00};
  std::memcpy(board.mem, program, sizeof program);
  board.reset();

  long long cycles = 0;
  const BenchClock clock;
  if (through_virtual) {
    z80cpu& cpu = board;
    for (long long i = 0; i < instructions; ++i) cycles += cpu.execute();
  } else {
    for (long long i = 0; i < instructions; ++i) cycles += board.step();
  }
  const double seconds = clock.wall_seconds(), cpu_seconds = clock.cpu_seconds();

  std::printf("%lld instructions, %lld T-states in %.3f s: %.1f M instr/s\n", instructions, cycles,
              seconds, instructions / seconds / 1e6);
  std::printf("by CPU time: %.3f s, %.1f M instr/s\n", cpu_seconds,
              instructions / cpu_seconds / 1e6);
  return board.BC == 0x1234 ? 1 : 0;  // keeps the loop's work observable
}
