// The board table: one row per SystemType, each exported by its board's folder. Everything
// outside a board's folder that depends on the board (menus, game files, inputs, sound ROMs,
// the configuration tab) reads the row instead of switching on the machine type.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "machine/system_type.h"
#include "sound/sound_decoder.h"

struct BoardHost;
class TSystem;

constexpr int kBoardTypes = kSystemCount;

// Builds a board thread for (game file name, game folder, ROM list); it may already run.
using BoardMaker = std::unique_ptr<TSystem> (*)(BoardHost& host, std::string game_file,
                                                std::string game_dir,
                                                std::vector<std::string> roms);

template <class Board>
std::unique_ptr<TSystem> make_board(BoardHost& host, std::string game_file, std::string game_dir,
                                    std::vector<std::string> roms) {
  return std::make_unique<Board>(host, std::move(game_file), std::move(game_dir), std::move(roms));
}

// An input number of the panel's Test, door and refill controls, or one of these.
namespace panel_input {
constexpr int kNone = -1;
constexpr int kBoardRegister = -2;  // the board's own register (BoardInputRegisters)
constexpr int kDoorSetting = -3;    // the door switch input the settings name, active low
}  // namespace panel_input

struct PanelInputs {
  int test = panel_input::kNone;
  int back_door = panel_input::kNone;
  int cash_door = panel_input::kNone;
  int refill = panel_input::kNone;
};

// Where a layout's auxiliary (coin) inputs go.
struct AuxInputs {
  enum Where : uint8_t { kNowhere, kMatrix, kBoard };
  Where where = kNowhere;
  uint8_t byte = 0;  // the InputMatrix byte, for kMatrix
  int debounce = 0;  // 0: pressed and released as they come; else a press starts the count
  bool release_clears = false;  // a release clears the byte once the count has run out
};

// The lines a game file holds for this board beyond the common ones.
namespace game_lines {
constexpr uint32_t kDip2 = 1u << 0;
constexpr uint32_t kDip3 = 1u << 1;
constexpr uint32_t kDmDelay = 1u << 2;
constexpr uint32_t kMpu4Options = 1u << 3;  // Hopper, Extender, DataType, Reel, AudioType
constexpr uint32_t kVolume = 1u << 4;
constexpr uint32_t kPayoutKeys = 1u << 5;  // Stake, Jackpot, Percentage
}  // namespace game_lines

// The debugger's register page for the board's CPU, in the window's page order.
enum class DebuggerPage : int8_t {
  kNone = -1,
  k6809,
  k6800,
  k68340,
  k68000,
  k68340Second,
  kUpdates,
  kTms99xx,
  kZ80,
};

// The IO monitor's tab the board opens on, in the window's tab order.
enum class IoMonitorTab : uint8_t { kMpu3, kMpu4, kMpu5, kImpact, kM1a };

struct BoardRow {
  int type = 0;                    // SystemType
  const char* game_name = "";      // the game file's "System" word
  const char* rom_menu = nullptr;  // the ROM menu's command; null: none
  const char* rom_filter = "";     // the ROM dialog's filter label
  int rom_menu_position = -1;      // its place in the ROM menu
  bool rom_pairs = false;          // chosen in pairs of even and odd bytes
  int menu_rate = 0;               // sound rate when started from the ROM menu; 0 leaves it
  int game_rate = 0;               // sound rate when a game file starts it
  SoundDecoder decoder = SoundDecoder::kNone;
  int decoder_arg = 0;                   // the uPD7759 decoder's rate
  const char* sound_rom_menu = nullptr;  // the Sound menu's command for its ROMs
  const char* sound_rom_filter = "";     // that command's dialog filter label
  int companion = 0;            // SystemType started beside it from the game's DOTROM lines
  bool companion_only = false;  // only ever runs beside another board, never from a game
  PanelInputs panel{};
  AuxInputs aux{};
  uint32_t lines = 0;  // game_lines
  int config_tab = 0;
  DebuggerPage debugger_page = DebuggerPage::kNone;
  IoMonitorTab io_monitor = IoMonitorTab::kMpu3;
  BoardMaker make = nullptr;  // null until the board is built
};

// A game file naming this board starts it (with its sound set up, even before it is built).
inline bool starts_from_game(const BoardRow& row) {
  return row.type != 0 && !row.companion_only;
}

// By SystemType; out-of-range types get row 0 (no board).
const BoardRow& board_row(int type);
const std::array<const BoardRow*, kBoardTypes>& board_table();
// The row whose "System" word is `word`, or row 0.
const BoardRow& board_row_named(const std::string& word);
// The rows with a ROM menu command, in menu order.
const std::vector<const BoardRow*>& rom_menu_rows();
