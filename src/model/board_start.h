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

#include "boards/board_table.h"
#include "machine/tsystem.h"
#include "platform/views.h"

struct GameFiles;
class MainModel;
class TSystem;
struct UiDialogs;

// The boards that exist, by SystemType (each row's maker); null where a board is not built.
std::array<BoardMaker, kBoardTypes> default_board_makers();

struct FileDialogs {
  virtual ~FileDialogs() = default;
  // Several existing files; empty when cancelled.
  virtual std::vector<std::string> OpenFiles(const std::string& filter,
                                             const std::string& default_ext) = 0;
};

class BoardStarter final : public DotmatrixBridge, public FileProblemView {
 public:
  BoardStarter(MainModel& model, UiDialogs& dialogs, FileDialogs& files, BoardHost& host,
               GameFiles& roms)
      : model_(model), dialogs_(dialogs), files_(files), host_(host), roms_(&roms) {}
  ~BoardStarter() override;

  std::array<BoardMaker, kBoardTypes> makers = default_board_makers();
  std::function<void(int rate)> set_sound_rate;  // empty while sound is disabled

  // The game members the ROM lists live in.
  void set_game_files(GameFiles& roms) { roms_ = &roms; }

  bool Available(const BoardRow& row) const;
  // The board's ROM menu command.
  void LoadRomClick(const BoardRow& row);
  // Takes a started board: the main board becomes ActiveSystem, the other ActiveDotmatrix.
  void Adopt(std::unique_ptr<TSystem> board, bool dotmatrix);
  // Quitting: waits for the boards still running while processing hand-overs.
  void ShutdownAll();

  // DotmatrixBridge, called by the main board on its own thread.
  void SendDotmatrixData(uint8_t byte) override;
  void ResetDotmatrix() override;
  int DotmatrixReady() override;

  // FileProblemView: a board's file refused, told as the game file's own failures are.
  void ShowFileProblem(const std::string& text) override;

 private:
  void ended(TSystem* board);
  // The NV-RAM or EEPROM a board could not write as it ended (joined first).
  void tell_write_failures(const TSystem& board);

  MainModel& model_;
  UiDialogs& dialogs_;
  FileDialogs& files_;
  BoardHost& host_;
  GameFiles* roms_;
  std::unique_ptr<TSystem> main_, dot_;
  std::atomic<DotmatrixLink*> dot_link_{nullptr};
};
