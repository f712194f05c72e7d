// Starting a board from ROM images (the Design menu's ROM commands), the factory table that
// builds each board's thread, and the ownership of the running boards: a board's end notice
// frees it and runs the pending action.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "machine/tsystem.h"
#include "platform/views.h"

struct GameFiles;
class MainModel;
class TSystem;
struct UiDialogs;

using BoardMaker = std::unique_ptr<TSystem> (*)(BoardHost& host, std::string game_file,
                                                std::string game_dir,
                                                std::vector<std::string> roms);

template <class Board>
std::unique_ptr<TSystem> make_board(BoardHost& host, std::string game_file, std::string game_dir,
                                    std::vector<std::string> roms) {
  return std::make_unique<Board>(host, std::move(game_file), std::move(game_dir), std::move(roms));
}

// The boards that exist, by SystemType; null where a board has not been built.
std::array<BoardMaker, 14> default_board_makers();

struct RomCommand {
  const char* menu;
  const char* filter_label;
  int type;  // kSystemDotmatrix: the second board beside a SCORPION2 game
  int rate;  // sound engine rate; 0 for the dot-matrix board (left as it is)
};
// In menu order.
extern const std::array<RomCommand, 13> RomCommands;

struct FileDialogs {
  virtual ~FileDialogs() = default;
  // Several existing files; empty when cancelled.
  virtual std::vector<std::string> OpenFiles(const std::string& filter,
                                             const std::string& default_ext) = 0;
};

// A dot-matrix display board as the SCORPION2 board reaches it.
struct DotmatrixLink {
  virtual ~DotmatrixLink() = default;
  virtual void PushCommandByte(uint8_t byte) = 0;
  virtual uint32_t StatusWord() const = 0;
  virtual void ResetBoard() = 0;
};

class BoardStarter {
 public:
  BoardStarter(MainModel& model, UiDialogs& dialogs, FileDialogs& files, BoardHost& host,
               GameFiles& roms)
      : model_(model), dialogs_(dialogs), files_(files), host_(host), roms_(&roms) {}
  ~BoardStarter();

  std::array<BoardMaker, 14> makers = default_board_makers();
  std::function<void(int rate)> set_sound_rate;  // empty while sound is disabled

  // The game members the ROM lists live in.
  void set_game_files(GameFiles& roms) { roms_ = &roms; }

  bool Available(const RomCommand& c) const;
  // The menu command.
  void LoadRomClick(const RomCommand& c);
  // Takes a started board: the main board becomes ActiveSystem, the other ActiveDotmatrix.
  void Adopt(std::unique_ptr<TSystem> board, bool dotmatrix);
  // Quitting: waits for the boards still running while processing hand-overs.
  void ShutdownAll();

  // The dot-matrix bridge, called by the SCORPION2 board on its own thread.
  void SendDotmatrixData(uint8_t byte);
  void ResetDotmatrix();
  int DotmatrixReady();

 private:
  void ended(TSystem* board);

  MainModel& model_;
  UiDialogs& dialogs_;
  FileDialogs& files_;
  BoardHost& host_;
  GameFiles* roms_;
  std::unique_ptr<TSystem> main_, dot_;
  std::atomic<DotmatrixLink*> dot_link_{nullptr};
};
