// The board threads the board targets build, by SystemType, each held suspended so that the
// target steps it itself, with no windows: the refreshes go to empty tables.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "boards/ace1/tace1.h"
#include "boards/dotmatrix/tdotmatrix.h"
#include "boards/impact/timpact.h"
#include "boards/m1a/tm1a.h"
#include "boards/mps2/tmps2.h"
#include "boards/mpu3/tmpu3.h"
#include "boards/mpu4/tmpu4.h"
#include "boards/mpu5/tmpu5.h"
#include "boards/proconn/tproconn.h"
#include "boards/scorpion2/tscorpion2.h"
#include "boards/scorpion4/tscorpion4.h"
#include "boards/space/tspace.h"
#include "boards/system80/tsys80.h"
#include "fuzz_support.h"
#include "machine/layout_tables.h"
#include "platform/ui_executor.h"
#include "platform/views.h"

namespace fuzz {

// Index + 1 is the SystemType.
using Boards = std::tuple<TMPU3, TMPU4, TMPU5, TIMPACT, TSCORPION4, TM1A, TMPS2, TACE1, TSCORPION2,
                          TDOTMATRIX, TSYS80, TSPACE, TProconn>;

// The boards whose thread saves a machine state.
using StateBoards = std::tuple<TMPU4, TM1A, TSCORPION2, TIMPACT, TMPS2, TACE1, TProconn>;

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

template <class T>
std::unique_ptr<T> make_board(std::vector<std::string> roms) {
  return std::make_unique<T>(board_host(), kGameFile, scratch_dir().string(), std::move(roms),
                             false);
}

template <class T>
void run_board(T& t, int steps) {
  for (int i = 0; i < steps; ++i) {
    if constexpr (requires { t.board.execute(); })
      t.board.execute();
    else
      t.board.step();
  }
}

// Calls fn.template operator()<T>() for the tuple's element `which` (modulo its size).
template <class Tuple, class Fn, std::size_t... I>
void with_type(std::size_t which, Fn&& fn, std::index_sequence<I...>) {
  ((which == I ? fn.template operator()<std::tuple_element_t<I, Tuple>>() : void()), ...);
}

template <class Tuple, class Fn>
void with_type(std::size_t which, Fn&& fn) {
  constexpr std::size_t n = std::tuple_size_v<Tuple>;
  with_type<Tuple>(which % n, std::forward<Fn>(fn), std::make_index_sequence<n>{});
}

}  // namespace fuzz
