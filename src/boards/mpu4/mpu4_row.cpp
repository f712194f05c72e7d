/*
 * Describes the MPU4 board to the rest of the program as one constant row: menu texts, sample
 * rates, key and input positions, the settings groups to show, and the factory that makes a TMPU4.
 * The TMPU4 constructor hands this same row to its base class.
 */
#include "boards/board_table.h"
#include "boards/mpu4/tmpu4.h"
#include "machine/tsystem.h"

using G = config::Group;
constexpr G kConfigGroups[] = {
    G::Reels,      G::Sound,  G::Program,        G::Dip1,       G::Dip2,
    G::Volume,     G::Payout, G::Extender,       G::LVD,        G::ReelLamps,
    G::StakePrize, G::Misc,   G::SegmentDisplay, G::SampleRate, G::Meters};

// A namespace-scope const has internal linkage by default; extern is what lets the declaration in
// tmpu4.cpp link to this row.
extern const BoardRow kMpu4Row = {
    .type = kSystemMPU4,
    .game_name = "MPU4",
    .rom_menu = "Load MPU4 ROM...",
    .rom_filter = "MPU4",
    .rom_menu_position = 1,
    .menu_rate = 16000,
    .game_rate = 16000,
    .decoder = SoundDecoder::kSampleRoms,
    .sound_rom_menu = "Load MPU4 Sound ROM",
    .sound_rom_filter = "MPU4 Sound",
    .panel = {.test = 21, .back_door = 23, .refill = 22},
    .aux = {.where = AuxInputs::kMatrix, .byte = 5},
    .lines = game_lines::kDip2 | game_lines::kMpu4Options | game_lines::kVolume |
             game_lines::kPayoutKeys,
    .config_tab = {.caption = "MPU4", .position = 1, .shows = kConfigGroups},
    .debugger_page = DebuggerPage::k6809,
    .io_monitor = {.caption = "MPU4",
                   .position = 1,
                   .shows =
                       IoVisibility{.third_reel_row = false, .meters78 = true, .triacs910 = false}},
    .make = make_board<TMPU4>,
};
