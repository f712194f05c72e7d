/*
 * Describes the MPS2 to the board table: menu texts, rates, settings groups and the factory for
 * TMPS2.
 */
#include "boards/board_table.h"
#include "boards/mps2/tmps2.h"
#include "machine/tsystem.h"

using G = config::Group;
constexpr G kConfigGroups[] = {G::Dip1, G::Hoppers, G::RotarySwitch};

// The extern keeps this const object visible to tmps2.cpp, which passes it to the thread's base
// class.
extern const BoardRow kMps2Row = {
    .type = kSystemMPS2,
    .game_name = "MPS2",
    .rom_menu = "Load MPS2 ROM...",
    .rom_filter = "MPS2",
    .rom_menu_position = 7,
    .menu_rate = 64000,
    .game_rate = 64000,
    .panel = {.back_door = 0},
    .lines = game_lines::kDip2,
    .config_tab = {.caption = "MPS2", .position = 5, .shows = kConfigGroups},
    .debugger_page = DebuggerPage::kTms99xx,
    .make = make_board<TMPS2>,
};
