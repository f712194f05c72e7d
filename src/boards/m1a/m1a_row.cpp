/*
 * Describes the M1A to the board table: its menu texts, rates, panel inputs, settings groups and
 * the factory that makes a TM1A.
 */
#include "boards/board_table.h"
#include "boards/m1a/tm1a.h"
#include "machine/tsystem.h"

using G = config::Group;
constexpr G kConfigGroups[] = {G::Dip1,   G::Dip2,     G::StakePrize,
                               G::Meters, G::CoinMech, G::DoorSwitches};

// A const object at namespace scope is private to its source file by default; the extern gives it
// the external linkage that the declaration in tm1a.cpp needs to link.
extern const BoardRow kM1aRow = {
    .type = kSystemM1A,
    .game_name = "M1AB",
    .rom_menu = "Load M1A ROM",
    .rom_filter = "M1A",
    .rom_menu_position = 6,
    .menu_rate = 8000,
    .game_rate = 64000,
    .decoder = SoundDecoder::kSampleRoms,
    .sound_rom_menu = "Load M1A Sound ROM",
    .sound_rom_filter = "M1A Sound",
    .panel = {.test = 8,
              .back_door = panel_input::kDoorSetting,
              .cash_door = panel_input::kDoorSetting,
              .refill = 25},
    .lines = game_lines::kDip2 | game_lines::kPayoutKeys,
    .config_tab = {.caption = "M1A/B", .position = 4, .shows = kConfigGroups},
    .debugger_page = DebuggerPage::k6809,
    .io_monitor = {.caption = "M1A", .position = 4, .opens = "MPU5"},
    .make = make_board<TM1A>,
};
