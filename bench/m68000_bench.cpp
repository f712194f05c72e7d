// Speed of the 68000-family core on a flat-RAM final board, through the board's own step.
// Usage: m68000_bench [instructions] [mixed]; the default loop stores, loads and adds (five
// instructions); "mixed" runs a loop of 21 instructions of many kinds: MOVEM both ways, MULU,
// SWAP, EOR, immediate shifts, a store and a load through (d8,An,Xn), TST and MOVE through
// (d16,An), Scc, CMPI, BSR/RTS and DBRA.
//
// The board class is M68000BenchBoard (m68000_bench_board.h), its step in a unit of its own,
// so that the interpreter is compiled as a program's board compiles it.
//
// Host instructions per emulated instruction: the difference of two callgrind runs, so that
// start-up cancels out, from the build folder (GCC 12, release preset: -O3 -DNDEBUG):
//   vg="taskset -c 5 valgrind --tool=callgrind --callgrind-out-file=/dev/null"
//   for n in 1000000 10000000; do $vg bench/m68000_bench $n 2>&1 | grep Collected; done
//   for n in 1000000 10000000; do $vg bench/m68000_bench $n mixed 2>&1 | grep Collected; done
// then (second - first) / 9000000. Last measured: 44.80 on the default loop (51,658,657 and
// 454,858,352), 61.31 on the mixed one (68,173,335 and 619,995,561).
// Musashi, as a 68000 on the same machine code and the same 1 MB flat memory, measured the same
// way (GCC 12, -O3), its instruction hook off and run for the cycles that it takes over as many
// instructions (counted once with the hook on): 72.80 and 101.48 as it comes, 68.60 and 92.57
// built for the 68000 alone.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "m68000_bench_board.h"

namespace {

// A0 = 0x8000; then sixteen rounds of the inner loop per pass, with a subroutine.
constexpr uint16_t kMixedLoop[] = {
    0x207C, 0x0000, 0x8000,  //        movea.l #$8000,a0
    0x7E0F,                  // outer: moveq   #15,d7
    0x48E7, 0xF000,          // inner: movem.l d0-d3,-(a7)
    0x3007,                  //        move.w  d7,d0
    0xC0FC, 0x1234,          //        mulu.w  #$1234,d0
    0x4840,                  //        swap    d0
    0xB181,                  //        eor.l   d0,d1
    0xE789,                  //        lsl.l   #3,d1
    0xE442,                  //        asr.w   #2,d2
    0x3607,                  //        move.w  d7,d3
    0xE54B,                  //        lsl.w   #2,d3
    0x2181, 0x3000,          //        move.l  d1,(0,a0,d3.w)
    0x4AA8, 0x0008,          //        tst.l   (8,a0)
    0x56C4,                  //        sne     d4
    0x0C40, 0x0010,          //        cmpi.w  #$10,d0
    0x5EC5,                  //        sgt     d5
    0x610A,                  //        bsr.s   sub
    0x4CDF, 0x000F,          //        movem.l (a7)+,d0-d3
    0x51CF, 0xFFD2,          //        dbra    d7,inner
    0x60CC,                  //        bra.s   outer
    0x3C28, 0x0002,          // sub:   move.w  (2,a0),d6
    0xD446,                  //        add.w   d6,d2
    0x2A30, 0x3000,          //        move.l  (0,a0,d3.w),d5
    0x4E75,                  //        rts
};

}  // namespace

int main(int argc, char** argv) {
  const long long count = argc > 1 ? std::atoll(argv[1]) : 100000000LL;
  M68000BenchBoard board;
  if (argc > 2 && std::strcmp(argv[2], "mixed") == 0)
    board.load_program(kMixedLoop);
  else
    board.load_loop();
  board.reset();
  time_loop(board, count);
  return 0;
}
