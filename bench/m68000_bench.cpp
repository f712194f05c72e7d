// Speed of the 68000-family core on a flat-RAM final board: a store, load and add loop.
#include <cstdint>
#include <cstdlib>

#include "cpu/m68000/mc68000_impl.h"
#include "flat_board.h"

int main(int argc, char** argv) {
  const long long count = argc > 1 ? std::atoll(argv[1]) : 100000000LL;
  FlatBoard<mc68000> board;
  board.load_loop();
  board.reset();
  time_loop(board, count);
  return 0;
}
