/*
 * Gathers the rows that the board folders define into one array indexed by type, and answers
 * lookups by type, by game-file word and by menu position. The array's length is checked at
 * compile time and its order on first use. A lookup for one row that finds nothing gives the empty
 * row, so its caller still gets a valid reference.
 */
#include "boards/board_table.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "machine/tsystem.h"

// Each board folder defines its row; this is the one list of them, in SystemType order, a
// row a line.
// clang-format off
#define TAVO_BOARD_ROWS(X) \
  X(kMpu3Row) \
  X(kMpu4Row) \
  X(kMpu5Row) \
  X(kImpactRow) \
  X(kScorpion4Row) \
  X(kM1aRow) \
  X(kMps2Row) \
  X(kAce1Row) \
  X(kScorpion2Row) \
  X(kDotmatrixRow) \
  X(kSystem80Row) \
  X(kSpaceRow) \
  X(kProconnRow) \
  /* end of the list */
// clang-format on

#define TAVO_DECLARE_ROW(row) extern const BoardRow row;
TAVO_BOARD_ROWS(TAVO_DECLARE_ROW)
#undef TAVO_DECLARE_ROW

namespace {

const BoardRow kNoBoardRow = {
    .type = kSystemNone, .game_name = "Unknown", .lines = game_lines::kDip2};

#define TAVO_ROW_ADDRESS(row) &row,
constexpr const BoardRow* kRows[] = {&kNoBoardRow, TAVO_BOARD_ROWS(TAVO_ROW_ADDRESS)};
#undef TAVO_ROW_ADDRESS
// This proves only the count; two swapped rows pass here and are caught by the type check in
// board_table.
static_assert(std::size(kRows) == kSystemCount, "one row per SystemType");

}  // namespace

std::unique_ptr<TSystem> BoardMaker::operator()(BoardHost& host, std::string game_file,
                                                std::string game_dir, std::vector<std::string> roms,
                                                bool start) const {
  // Calls through `build` untested, so the caller must first make sure the maker is not empty.
  return build(host, std::move(game_file), std::move(game_dir), std::move(roms), start);
}

const std::array<const BoardRow*, kBoardTypes>& board_table() {
  // A local static is built once, on the first call, even when several threads arrive together.
  static const std::array<const BoardRow*, kBoardTypes> rows = [] {
    std::array<const BoardRow*, kBoardTypes> r{};
    for (std::size_t i = 0; i < r.size(); ++i) {
      // A row listed out of order would start the wrong board for a game: stop at once.
      if (kRows[i]->type != static_cast<int>(i)) {
        std::fprintf(stderr, "board table: row %zu (%s) says type %d\n", i, kRows[i]->game_name,
                     kRows[i]->type);
        std::abort();
      }
      r[i] = kRows[i];
    }
    return r;
  }();
  return rows;
}

const BoardRow& board_row(int type) {
  // Types -1 and kBoardTypes both end here, before the cast could turn them into a bad index.
  if (type < 0 || type >= kBoardTypes) return kNoBoardRow;
  return *board_table()[static_cast<std::size_t>(type)];
}

const BoardRow& board_row_named(const std::string& word) {
  for (const BoardRow* r : board_table())
    if (r->type != kSystemNone && word == r->game_name) return *r;
  return kNoBoardRow;
}

const std::vector<const BoardRow*>& rom_menu_rows() {
  static const std::vector<const BoardRow*> rows = [] {
    std::vector<const BoardRow*> v;
    for (const BoardRow* r : board_table())
      if (r->rom_menu) v.push_back(r);
    // The sort is not stable, so two rows with the same position would come out in no fixed order.
    std::sort(v.begin(), v.end(), [](const BoardRow* a, const BoardRow* b) {
      return a->rom_menu_position < b->rom_menu_position;
    });
    return v;
  }();
  return rows;
}
