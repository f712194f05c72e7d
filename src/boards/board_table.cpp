#include "boards/board_table.h"

#include <algorithm>

#include "machine/tsystem.h"

// Each board folder defines its row.
extern const BoardRow kMpu3Row, kMpu4Row, kMpu5Row, kImpactRow, kScorpion4Row, kM1aRow, kMps2Row,
    kAce1Row, kScorpion2Row, kDotmatrixRow, kSystem80Row, kSpaceRow, kProconnRow;

namespace {

const BoardRow kNoBoardRow = {
    .type = kSystemNone, .game_name = "Unknown", .lines = game_lines::kDip2};

}  // namespace

const std::array<const BoardRow*, kBoardTypes>& board_table() {
  static const std::array<const BoardRow*, kBoardTypes> rows = {
      &kNoBoardRow,   &kMpu3Row,     &kMpu4Row,  &kMpu5Row,   &kImpactRow,
      &kScorpion4Row, &kM1aRow,      &kMps2Row,  &kAce1Row,   &kScorpion2Row,
      &kDotmatrixRow, &kSystem80Row, &kSpaceRow, &kProconnRow};
  return rows;
}

const BoardRow& board_row(int type) {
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
    std::sort(v.begin(), v.end(), [](const BoardRow* a, const BoardRow* b) {
      return a->rom_menu_position < b->rom_menu_position;
    });
    return v;
  }();
  return rows;
}
