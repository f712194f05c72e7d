// The MC68340 bench's board: 1 MB of flat RAM behind the chip selects, no devices beyond the
// processor's own modules. Its step lives in a unit of its own (m68340_bench_board.cpp), as
// every real board's does, so that the compiler sees the interpreter as it sees it in the
// program and cannot specialise it for the bench's single caller.
#pragma once

#include "cpu/m68340/mc68340.h"
#include "flat_board.h"

class M68340BenchBoard final : public FlatRam<mc68340> {
 public:
  int execute() override;
};
