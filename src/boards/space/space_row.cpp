/*
 * Describes the spACE board as one constant row: menu texts, rates, settings tab, debugger page
 * and the factory for its thread.
 */
#include "boards/board_table.h"
#include "boards/space/tspace.h"
#include "machine/tsystem.h"

extern const BoardRow kSpaceRow = {
    .type = kSystemSPACE,
    .game_name = "spACE",
    .rom_menu = "Load spACE ROM...",
    .rom_filter = "spACE",
    .rom_menu_position = 11,
    .menu_rate = 64000,
    .game_rate = 64000,
    .lines = game_lines::kDip2,
    .config_tab = {.caption = "SPACE", .position = 9},
    .debugger_page = DebuggerPage::k6800,
    .make = make_board<TSPACE>,
};
