// The 68000 bench's board: 1 MB of flat RAM, no devices. Its step lives in a unit of its own
// (m68000_bench_board.cpp), as every real board's does, so that the compiler sees the
// interpreter as it sees it in the program and cannot specialise it for the bench's single
// caller.
#pragma once

#include "cpu/m68000/mc68000.h"
#include "flat_board.h"

class M68000BenchBoard final : public FlatRam<mc68000> {
 public:
  int execute() override;
};
