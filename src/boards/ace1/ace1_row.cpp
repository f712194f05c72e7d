/*
 * Describes the ACE1 system as one constant row: its menu and tab entries, sample rates, debugger
 * page and the factory that makes a TACE1.
 */
#include "boards/ace1/tace1.h"
#include "boards/board_table.h"
#include "machine/tsystem.h"

// A namespace-scope const is private to its source file by default; extern lets the declaration in
// tace1.cpp link to this row.
extern const BoardRow kAce1Row = {
    .type = kSystemACE1,
    .game_name = "ACE1",
    .rom_menu = "Load SYS1 ROM...",
    .rom_filter = "ACE System-One",
    .rom_menu_position = 8,
    .menu_rate = 64000,
    .game_rate = 64000,
    .panel = {},
    .aux = {},
    .lines = game_lines::kDip2,
    .config_tab = {.caption = "SYS1", .position = 6},
    .debugger_page = DebuggerPage::kZ80,
    .make = make_board<TACE1>,
};
