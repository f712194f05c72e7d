/*
 * Describes the SCORPION4 board to the rest of the program as one constant row: menu texts, rates,
 * panel inputs, settings tab, debugger page and the factory for its thread object.
 */
#include "boards/board_table.h"
#include "boards/scorpion4/tscorpion4.h"
#include "machine/tsystem.h"

using G = config::Group;
constexpr G kConfigGroups[] = {G::Dip1, G::Dip2,         G::StakePrize, G::Meters,
                               G::SEC,  G::DoorSwitches, G::Hoppers,    G::Channels};

// A const object at namespace scope has internal linkage by default; without extern the
// declaration in tscorpion4.cpp would not link to this row.
extern const BoardRow kScorpion4Row = {
    .type = kSystemSCORPION4,
    .game_name = "SCORPION4",
    .rom_menu = "Load SCORPION4 ROM",
    .rom_filter = "SCORPION4",
    .rom_menu_position = 5,
    .rom_pairs = true,
    .menu_rate = 16000,
    .game_rate = 16000,
    .decoder = SoundDecoder::kYmzRoms,
    .sound_rom_menu = "Load SCORPION4 Sound ROM",
    .sound_rom_filter = "SCORPION4 Sound",
    .panel = {.test = panel_input::kBoardRegister,
              .back_door = panel_input::kBoardRegister,
              .cash_door = panel_input::kBoardRegister,
              .refill = 19},
    .aux = {.where = AuxInputs::kBoard, .debounce = 40},
    .lines = game_lines::kDip2 | game_lines::kPayoutKeys,
    .config_tab = {.caption = "SCORPION IV", .position = 8, .shows = kConfigGroups},
    .debugger_page = DebuggerPage::k68340,
    .make = make_board<TSCORPION4>,
};
