// The board table: one row per SystemType, each exported by its board's folder. Everything
// outside a board's folder that depends on the board (menus, game files, inputs, sound ROMs,
// the debugger page, the configuration and IO monitor tabs) reads the row instead of switching
// on the machine type.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "boards/config_groups.h"
#include "machine/io_table.h"
#include "machine/system_type.h"
#include "sound/sound_decoder.h"

struct BoardHost;
class TSystem;

constexpr int kBoardTypes = kSystemCount;

// Builds a board thread for (game file name, game folder, ROM list): running, or held suspended
// (`start` false) for a caller that steps it on its own thread with `step`, one board step at a
// time, as the fuzz targets do.
struct BoardMaker {
  using Build = std::unique_ptr<TSystem> (*)(BoardHost& host, std::string game_file,
                                             std::string game_dir, std::vector<std::string> roms,
                                             bool start);
  Build build = nullptr;
  void (*step)(TSystem& board) = nullptr;  // null for a thread with no board of its own

  std::unique_ptr<TSystem> operator()(BoardHost& host, std::string game_file, std::string game_dir,
                                      std::vector<std::string> roms, bool start = true) const;
  explicit operator bool() const { return build != nullptr; }
  bool operator==(std::nullptr_t) const { return build == nullptr; }
};

template <class Thread>
std::unique_ptr<TSystem> build_board(BoardHost& host, std::string game_file, std::string game_dir,
                                     std::vector<std::string> roms, bool start) {
  if constexpr (std::is_constructible_v<Thread, BoardHost&, std::string, std::string,
                                        std::vector<std::string>, bool>)
    return std::make_unique<Thread>(host, std::move(game_file), std::move(game_dir),
                                    std::move(roms), start);
  else  // a thread that only starts when resumed
    return std::make_unique<Thread>(host, std::move(game_file), std::move(game_dir),
                                    std::move(roms));
}

template <class Thread>
void step_board(TSystem& t) {
  auto& board = static_cast<Thread&>(t).board;
  if constexpr (requires { board.execute(); })
    board.execute();
  else
    board.step();
}

template <class Thread>
constexpr BoardMaker make_board = {
    .build = build_board<Thread>,
    .step =
        [] {
          if constexpr (requires(Thread & t) { t.board; })
            return &step_board<Thread>;
          else
            return static_cast<void (*)(TSystem&)>(nullptr);
        }(),
};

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

// A tab a row adds to a window (its caption, its place among the window's tabs, what it
// shows) and the tab the window opens on for the board: the one `opens` names, else the row's
// own, else the first.
template <class Shows>
struct BoardTab {
  const char* caption = nullptr;  // null: the row adds no tab
  int position = -1;
  Shows shows{};
  const char* opens = nullptr;
};

// The configuration window's tab: the group boxes it shows.
using ConfigTab = BoardTab<std::span<const config::Group>>;
// The IO monitor's tab: the rows it shows, or none to leave them as they were.
using IoMonitorTab = BoardTab<std::optional<IoVisibility>>;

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
  ConfigTab config_tab{};
  DebuggerPage debugger_page = DebuggerPage::kNone;
  IoMonitorTab io_monitor{};
  BoardMaker make{};  // empty until the board is built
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

// The tabs the rows add to one window, in their order.
template <class Shows>
std::vector<const BoardTab<Shows>*> board_tabs(BoardTab<Shows> BoardRow::*window) {
  std::vector<const BoardTab<Shows>*> tabs;
  for (const BoardRow* r : board_table())
    if ((r->*window).caption) tabs.push_back(&(r->*window));
  std::stable_sort(tabs.begin(), tabs.end(),
                   [](const auto* a, const auto* b) { return a->position < b->position; });
  return tabs;
}

// The place among them of the tab the window opens on for the row's board.
template <class Shows>
int board_tab_index(const BoardRow& row, BoardTab<Shows> BoardRow::*window) {
  const BoardTab<Shows>& own = row.*window;
  const char* wanted = own.opens ? own.opens : own.caption;
  if (!wanted) return 0;
  const auto tabs = board_tabs(window);
  for (std::size_t i = 0; i < tabs.size(); ++i)
    if (std::string_view(tabs[i]->caption) == wanted) return static_cast<int>(i);
  return 0;
}
