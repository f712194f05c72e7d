/*
 * Describes the board to the rest of the program as one constant table row, which ties its menu
 * texts, rates and sound decoder to the factory for its thread object.
 */
#include "boards/board_table.h"
#include "boards/scorpion2/tscorpion2.h"
#include "machine/tsystem.h"

using G = config::Group;
constexpr G kConfigGroups[] = {G::Dip1, G::Dip2, G::Meters};

// Without extern a namespace-scope const has internal linkage, and tscorpion2.cpp could not link
// to it.
extern const BoardRow kScorpion2Row = {
    .type = kSystemSCORPION2,
    .game_name = "SCORPION2",
    .rom_menu = "Load SCORPION2 ROM",
    .rom_filter = "BFM Scorpion2",
    .rom_menu_position = 4,
    .menu_rate = 64000,
    .game_rate = 40000,
    .decoder = SoundDecoder::kUpd7759Roms,
    .sound_rom_menu = "Load SCORPION2 Sound ROM",
    .sound_rom_filter = "SCORPION2 Sound",
    .companion = kSystemDotmatrix,
    .panel = {.test = 72},
    .aux = {.where = AuxInputs::kBoard},
    .lines = game_lines::kDip2 | game_lines::kDmDelay,
    .config_tab = {.caption = "SCORPION II", .position = 7, .shows = kConfigGroups},
    .debugger_page = DebuggerPage::k6809,
    .make = make_board<TSCORPION2>,
};
