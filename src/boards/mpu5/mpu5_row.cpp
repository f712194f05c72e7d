/*
 * Describes the MPU5 to the program as one constant row: menus, input routing, settings groups,
 * and the factory that makes its TMPU5.
 */
#include "boards/board_table.h"
#include "boards/mpu5/tmpu5.h"
#include "machine/tsystem.h"

using G = config::Group;
constexpr G kConfigGroups[] = {G::Dip1,       G::Dip2,   G::StakePrize, G::J2,
                               G::HopperType, G::Meters, G::CoinMech,   G::SEC};

// A const at namespace scope is private to its file without extern, and tmpu5.cpp refers to this
// row. Aux byte 10 must stay equal to MPU5::kAuxByte.
extern const BoardRow kMpu5Row = {
    .type = kSystemMPU5,
    .game_name = "MPU5",
    .rom_menu = "Load MPU5 ROM",
    .rom_filter = "MPU5",
    .rom_menu_position = 2,
    .menu_rate = 16000,
    .game_rate = 16000,
    .panel = {.test = panel_input::kBoardRegister, .back_door = 2, .refill = 1},
    .aux = {.where = AuxInputs::kMatrix, .byte = 10, .debounce = 9, .release_clears = true},
    .lines = game_lines::kDip2 | game_lines::kPayoutKeys,
    .config_tab = {.caption = "MPU5", .position = 2, .shows = kConfigGroups},
    .debugger_page = DebuggerPage::k68340,
    .io_monitor = {.caption = "MPU5",
                   .position = 2,
                   .shows =
                       IoVisibility{.third_reel_row = true, .meters78 = true, .triacs910 = false}},
    .make = make_board<TMPU5>,
};
