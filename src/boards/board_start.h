// How every board thread comes up, the same for each CPU family. The family's base is made
// from the board's row and takes the board's type from it; the final thread's constructor
// wires what is its own and ends with its base's start_thread, which calls this once the
// board is whole: the board gets its thread (`owner`) and its chips' log sinks (the ones
// `log_sinks()` lists), the debugger window is attached (a board that only runs beside another
// has the second one), and the thread starts unless it is held for a caller that steps it.
#pragma once

#include "boards/board_table.h"
#include "machine/tsystem.h"
#include "platform/diag_sink.h"

template <class Board>
void start_board_thread(TSystem& thread, Board& board, const BoardRow& row, bool run) {
  if constexpr (requires { board.owner; })
    board.owner = static_cast<decltype(board.owner)>(&thread);
  if constexpr (requires { board.log_sinks(); }) {
    const DiagSink sink{thread.host().ui, thread.host().log};
    for (DiagSink* s : board.log_sinks()) *s = sink;
  }
  thread.AttachDebugger(row.companion_only ? 2 : 1);
  if (run) thread.Resume();
}
