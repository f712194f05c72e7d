/*
 * Fills in the table row that describes the MPU3 board to the rest of the program, with a factory
 * for TMPU3 objects.
 */
#include "boards/board_table.h"
#include "boards/mpu3/tmpu3.h"
#include "machine/tsystem.h"

using G = config::Group;
constexpr G kConfigGroups[] = {G::Dip1, G::Dip2, G::Meters, G::MeterSense, G::DisplayPort};

extern const BoardRow kMpu3Row = {
    .type = kSystemMPU3,
    .game_name = "MPU3",
    .rom_menu = "Load MPU3 ROM...",
    .rom_filter = "MPU3",
    .rom_menu_position = 0,
    .menu_rate = 64000,
    .game_rate = 64000,
    .panel = {.test = 20, .back_door = 8, .refill = 9},
    .lines = game_lines::kDip2,
    .config_tab = {.caption = "MPU3", .position = 0, .shows = kConfigGroups},
    .debugger_page = DebuggerPage::k6800,
    .io_monitor = {.caption = "MPU3",
                   .position = 0,
                   .shows =
                       IoVisibility{.third_reel_row = false, .meters78 = true, .triacs910 = true}},
    .make = make_board<TMPU3>,
};
