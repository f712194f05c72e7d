#include "boards/board_table.h"
#include "boards/proconn/tproconn.h"
#include "machine/tsystem.h"

// "Proconn" is our own System word: without one a Proconn game could not be saved.
extern const BoardRow kProconnRow = {
    .type = kSystemProconn,
    .game_name = "Proconn",
    .rom_menu = "Load Proconn ROM...",
    .rom_filter = "Project Proconn",
    .rom_menu_position = 12,
    .menu_rate = 64000,
    .game_rate = 64000,
    .panel = {},
    .aux = {},
    .lines = game_lines::kDip2,
    .config_tab = {.caption = "PROCONN", .position = 10},
    .debugger_page = DebuggerPage::kZ80,
    .make = make_board<TProconn>,
};
