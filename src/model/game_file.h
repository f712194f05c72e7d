// The game file (.gam): keyword lines naming the board, the ROM files, the layout, the sound ROMs
// and the machine settings a layout does not hold, with the game's cash statistics. No Qt here:
// the main window plugs in its layout reader, its board threads and its windows.
#pragma once

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "boards/board_table.h"
#include "platform/own_files.h"

class MainModel;
class WordReader;
class TSystem;
class FileInUseLock;
struct UiDialogs;
namespace config {
class ConfigModel;
}

// The largest game file read. Game files are a few hundred bytes; the writer writes nothing
// larger, so that what it writes is read again.
inline constexpr std::size_t kMaxGameFileBytes = std::size_t{1} << 20;

// The "System" word of a board type ("Unknown" for 0 and any type past the table).
std::string_view SystemName(int system_type);
// The board type a "System" word names (1-13), 0 for any other word.
int SystemTypeOf(std::string_view word);

// Where a game's file goes when the file at its own name must stay: the series NAME-played.EXT,
// NAME-played2.EXT ... NAME-played999.EXT beside it (a shorter NAME where the whole would not
// fit). Each copy carries its own NV-RAM, NAME-playedN.ram (PlayedRamName).
own_files::Namer PlayedCopyNames(int dir_fd, const std::filesystem::path& file);
std::string PlayedRamName(const std::string& copy);

// The session's NV-RAM written beside the game's `kept` one, which must stay: under the NV-RAM
// name of the first played copy of `game_file` whose names are both free, claimed as it is
// written. The file written, or empty with `why` set.
std::filesystem::path KeepNvramBeside(const std::filesystem::path& kept,
                                      const std::string& game_file, const uint8_t* data,
                                      std::size_t size, std::string& why);

// A DIP bank as eight "0"/"1" characters, switch 1 (bit 0) first.
std::string BitsToText(uint8_t bits);

// The main window's game members around the game file.
struct GameFiles {
  std::vector<std::string> RomList, DotRomList, SoundRoms;
  // Names the game file gave that were missing or empty when it was read: written back as
  // they were, so that a file that was away for one play is not dropped from the game.
  std::vector<std::string> UnreadRoms, UnreadDotRoms, UnreadSounds;
  std::string UnreadLayout;  // named while no layout is read
  std::string LastRomName, LastDotRomName, RamName;
  // The machine settings came from a .dat layout: the game file neither reads nor writes them.
  bool SettingsInLayout = false;
  int32_t PlayedCount = 0;

  // What the layout reset empties.
  void Clear();
};

// Builds a board thread for (game file name, game folder, ROM list); it may already run. One
// that is held is started by `adopt`, once the game file has set what it reads as it starts.
using BoardFactory = std::function<std::unique_ptr<TSystem>(const std::string& game_file,
                                                            const std::string& game_dir,
                                                            const std::vector<std::string>& roms)>;

// Filled by the main window as the boards become available; an empty factory starts nothing.
struct BoardStarts {
  std::array<BoardFactory, kBoardTypes> boards;  // by SystemType, companions included
  std::function<void(int rate)> set_sound_rate;
  // Decodes the game's sound ROMs; done runs once they are in the engine (or failed), with
  // false when the game is not to start (the reason has been told).
  std::function<void(SoundDecoder decoder, int arg, std::function<void(bool go_on)> done)>
      decode_sound;
  // Takes a new board: the main board becomes ActiveSystem, the other ActiveDotmatrix.
  std::function<void(std::unique_ptr<TSystem> board, bool dotmatrix)> adopt;
};

class GameFile {
 public:
  GameFile(MainModel& main, config::ConfigModel& config, UiDialogs& dialogs);
  ~GameFile();

  GameFiles files;
  BoardStarts starts;

  struct Hooks {
    std::function<void(const std::string& path)> add_history;
    std::function<void()> clear_layout;
    // The layout reader; done gets true once the layout was read.
    std::function<void(const std::filesystem::path& path, std::function<void(bool read)> done)>
        read_layout;
    // The "B Door" and "C Door" handlers with the boxes' present state.
    std::function<void()> door_handlers;
    std::function<void()> update_meters;
    std::function<void()> save_vtp;
    std::function<void(int index, const std::string& text, int value)> show_sec;
  } hooks;

  // Writes the game file; an empty name writes nothing, a failure is reported. The names it
  // holds are written so that they reach the same files from the file's own folder.
  void WriteGameFile(const std::filesystem::path& path);
  // The stop's write: a game file that another program changed since it was read or written
  // here stays as it is, and this game's text goes beside it under a free name, told in a box.
  void WriteGameFileAtStop(const std::filesystem::path& path);
  // The game has stopped: another copy may take it.
  void ReleaseGame();
  // The game now lives in `folder` (Save Game): the names of the lists follow it.
  void MoveTo(const std::filesystem::path& folder);
  // Resets the layout and settings, applies the file, reads its layout and starts its board.
  // The layout and the sound ROMs may be read while the event loop runs: the reading then
  // ends later, and MainModel::Loading() holds until it has.
  void ReadGameFile(const std::filesystem::path& path);

  // The file's text as WriteGameFile writes it into `folder` (empty: the game's folder).
  // `unwritable`, when given, receives why a value could not be written as it is.
  std::string GameFileText(const std::filesystem::path& folder = {},
                           std::string* unwritable = nullptr) const;

 private:
  struct Reading;
  // Applies the text up to its end or to a layout to read; the layout's name, if any. A scan
  // only counts the layouts named, reading the words as applying them would.
  std::optional<std::string> ApplyText(WordReader& in, Reading& r, bool scan);
  void ReadText();
  void AfterText();
  void StartMainBoard();
  // Builds and adopts the board of that type (nothing when none is built); false, told why,
  // when the system gave it no thread.
  bool StartBoard(int type, bool dotmatrix);
  // A board could not start (the reason has been told): the game stays unstarted.
  void NotStarted();
  void Finish();
  bool exists_in_game_dir(const std::string& name) const;
  // The game written as a played copy beside `where` with the session's NV-RAM: the copy's
  // name, or empty when none could be written (told).
  std::filesystem::path WritePlayedCopy(const std::filesystem::path& where);
  // What to tell of a name that is no regular file: why what is there cannot be read, or
  // `missing` followed by the name when nothing is.
  std::string not_in_game_dir(const std::string& missing, const std::string& name) const;

  MainModel& main_;
  config::ConfigModel& config_;
  UiDialogs& dialogs_;
  std::unique_ptr<Reading> reading_;  // the game file being read
  // The game this copy plays, kept from other copies until the next game is read.
  std::unique_ptr<FileInUseLock> in_use_;
  // The game file as it was last read or written here.
  std::filesystem::path known_path_;
  std::optional<std::string> known_text_;
  std::optional<struct stat> known_version_;  // the file that text was read from or written to
};
