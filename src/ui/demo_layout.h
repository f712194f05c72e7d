// The demonstration game: its front panel built from the layout components and written with
// the layout writer, its game file and its ROM, so that the demo always matches the present
// file formats. The numbers are the ones its ROM (demo/mpu4_demo.a09) drives and reads.
#pragma once

#include <filesystem>

class TCanvasPanel;

namespace demo_game {

constexpr const char* kGameFile = "tavo_demo.gam";
constexpr const char* kLayoutFile = "tavo_demo.dat";
constexpr const char* kRomFile = "tavo_demo.p1";

constexpr int kRingLamps = 8;
constexpr int kFirstRingLamp = 16;   // lamps 16-23 chase
constexpr int kStartLamp = 24;       // lit while the reel stands
constexpr int kStartInput = 1;       // switch column 0, bit 1
constexpr int kFirstDigit = 4;       // digits 4-7: spins, thousands to units
constexpr int kSpinMeterValue = 10;  // meter 0 counts this into Total In per spin

}  // namespace demo_game

// Fills an empty panel with the demonstration machine's front panel and sets the settings its
// layout file carries (the spin meter's coin value, the game's name).
void BuildDemoLayout(TCanvasPanel& panel);

// Writes the game file, the layout and a copy of the ROM into the folder (made when missing)
// and returns the game file's path. Throws on a file that cannot be read or written.
std::filesystem::path WriteDemoGame(const std::filesystem::path& folder,
                                    const std::filesystem::path& rom);
