/*
 * The table row that offers the display board in the ROM menu while companion_only keeps a game
 * file from starting it directly.
 */
#include "boards/board_table.h"
#include "boards/dotmatrix/tdotmatrix_thread.h"
#include "machine/tsystem.h"

extern const BoardRow kDotmatrixRow = {
    .type = kSystemDotmatrix,
    .game_name = "DOTMATRIX",
    .rom_menu = "Load BFM Dotmatrix ROM",
    .rom_filter = "BFM DotMatrix",
    .rom_menu_position = 9,
    .companion_only = true,
    .lines = game_lines::kDip2,
    .debugger_page = DebuggerPage::k6809,
    .make = make_board<TDOTMATRIX>,
};
