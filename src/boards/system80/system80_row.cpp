/*
 * Defines the constant table row that describes the SYSTEM80 board: its identity, menu entry,
 * rates, settings tab and the factory for its thread.
 */
#include "boards/board_table.h"
#include "boards/system80/tsys80.h"
#include "machine/tsystem.h"

using G = config::Group;
constexpr G kConfigGroups[] = {G::Dip1,   G::Dip2,         G::Dip3,
                               G::Meters, G::RotarySwitch, G::IoMappings};

// extern gives this const external linkage, so that tsys80.cpp can refer to it.
extern const BoardRow kSystem80Row = {
    .type = kSystemSYSTEM80,
    .game_name = "SYSTEM80",
    .rom_menu = "Load SYSTEM80 ROM",
    .rom_filter = "SYS80",
    .rom_menu_position = 10,
    .menu_rate = 64000,
    .game_rate = 64000,
    .lines = game_lines::kDip2 | game_lines::kDip3,
    .config_tab = {.caption = "SYS80", .position = 11, .shows = kConfigGroups},
    .debugger_page = DebuggerPage::kTms99xx,
    .make = make_board<TSYS80>,
};
