// The board threads of the table, picked by a selector byte (the SystemType less one, modulo
// the number of boards), each held suspended so that the target steps it itself, with no
// windows: the refreshes go to empty tables unless the target binds a layout in the host.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "boards/board_table.h"
#include "fuzz_support.h"
#include "machine/layout_tables.h"
#include "machine/tsystem.h"
#include "platform/ui_executor.h"
#include "platform/views.h"

namespace fuzz {

inline BoardHost& board_host() {
  static InlineExecutor ui;
  static LayoutTables layout;
  static BoardHost host = [] {
    BoardHost h;
    h.ui = &ui;
    h.layout = &layout;
    return h;
  }();
  return host;
}

inline constexpr const char* kGameFile = "fuzz.gam";

inline const BoardRow& picked_row(std::size_t which) {
  return board_row(static_cast<int>(which % (kBoardTypes - 1)) + 1);
}

// The selector byte that picks the row.
inline uint8_t selector_of(const BoardRow& row) {
  return static_cast<uint8_t>(row.type - 1);
}

// Null for a row whose board is not built.
inline std::unique_ptr<TSystem> make_board(const BoardRow& row, std::vector<std::string> roms) {
  if (!row.make || !row.make.step) return nullptr;
  return row.make(board_host(), kGameFile, scratch_dir().string(), std::move(roms), false);
}

inline void run_board(const BoardRow& row, TSystem& t, int steps) {
  for (int i = 0; i < steps; ++i) row.make.step(t);
}

}  // namespace fuzz
