/*
 * Describes the IMPACT board to the rest of the program as one constant row: menu texts, sound
 * decoder, panel inputs, configuration groups and the factory that builds its TIMPACT thread.
 */
#include "boards/board_table.h"
#include "boards/impact/timpact.h"
#include "machine/tsystem.h"

using G = config::Group;
constexpr G kConfigGroups[] = {G::Dip1, G::StakePrize, G::Meters, G::Hoppers, G::CoinMech};

// A namespace-level const object is private to its source file by default; extern gives it the
// external linkage that the declaration in timpact.cpp relies on.
extern const BoardRow kImpactRow = {
    .type = kSystemIMPACT,
    .game_name = "IMPACT",
    .rom_menu = "Load IMPACT ROM",
    .rom_filter = "IMPACT",
    .rom_menu_position = 3,
    .rom_pairs = true,
    .menu_rate = 8000,
    .game_rate = 8000,
    .decoder = SoundDecoder::kUpd7759Roms,
    .decoder_arg = 8000,
    .sound_rom_menu = "Load IMPACT Sound ROM",
    .sound_rom_filter = "IMPACT Sound",
    .panel = {.test = panel_input::kBoardRegister, .back_door = 32, .cash_door = 61, .refill = 59},
    .aux = {.where = AuxInputs::kMatrix, .byte = 9, .debounce = 80},
    .lines = game_lines::kPayoutKeys,
    .config_tab = {.caption = "IMPACT", .position = 3, .shows = kConfigGroups},
    .debugger_page = DebuggerPage::k68000,
    .io_monitor = {.caption = "IMPACT",
                   .position = 3,
                   .shows =
                       IoVisibility{.third_reel_row = true, .meters78 = false, .triacs910 = false}},
    .make = make_board<TIMPACT>,
};
