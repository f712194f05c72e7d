// The main window's game lifecycle without widgets: stopping a game, the action that follows
// once the board thread has ended, the save prompt and the edited flag. TForm1 plugs its file
// readers and writers in as hooks; tests plug fakes.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "model/machine_inputs.h"
#include "model/ui_dialogs.h"

class TSystem;

enum PendingActions : uint8_t {
  kActionQuit = 0,
  kActionNewLayout = 2,
  kActionLoadGame = 3,
  kActionManagerGame = 4,
  kActionHistoryGame = 5,
};

class MainModel {
 public:
  explicit MainModel(UiDialogs& dialogs) : dialogs_(dialogs) {}

  uint8_t PendingAction = kActionQuit;
  uint8_t MachineType = 0;
  std::string BrowseDir, GameDir, GameFileName, LayoutName;
  // Where LayoutName lies, when that is known; empty: in GameDir.
  std::string LayoutPath;
  bool LayoutEdited = false;
  std::string CaptionSuffix;
  std::string GameName;
  TSystem* ActiveSystem = nullptr;
  TSystem* ActiveDotmatrix = nullptr;

  struct Hooks {
    std::function<void()> stop_sample_channels;
    std::function<void()> write_game_file;
    std::function<void(bool with_dialog)> write_layout_file;
    std::function<void()> clear_layout;
    std::function<void()> open_game_dialog;
    std::function<void()> read_manager_game;
    std::function<void()> read_history_game;
    std::function<void()> hide_game_manager;
    std::function<void()> shutdown;
    std::function<void(const std::string&)> set_caption;
    std::function<bool()> file_loading;  // the settings' file-loading flag
    std::function<bool()> sound_rom_loaded;
    // What the window's parts offer one another, each set by the part that owns it.
    std::function<void()> update_meters;              // the meters panel
    std::function<void(int32_t colour)> show_status;  // the status indicator
    std::function<void(const std::string& path)> read_game_file;
    std::function<void()> clear_panel;            // the drawing panel's part of a reset
    std::function<InputContext()> input_context;  // the running board's input rules
    // Ends the reads under way at their next step, as reads that failed end, without a word.
    std::function<void()> cancel_loads;
  } hooks;

  void UpdateMeters() { call(hooks.update_meters); }
  InputContext CurrentInputContext() const {
    return hooks.input_context ? hooks.input_context() : InputContext{};
  }

  // Records the action, stops the sound channels and the dot-matrix board, ends the board (which
  // writes its NV-RAM) and then writes the game file; the action runs once the board's end
  // notice arrives, or at once without a board.
  void StopMachine(uint8_t action);
  // How long a stop waits for a board to end before the game file is written all the same.
  static constexpr std::chrono::seconds kBoardEndWait{10};
  // The board thread has ended (or none ran): runs the pending action.
  void MachineTerminated();
  // 1 go on, 2 cancel.
  int ConfirmClose(bool ask);
  void SetEdited();
  void UpdateCaption();
  // The layout was written: the suffix goes.
  void ClearEdited();

  // Menu commands that replace the game.
  void LoadGameClick();
  void NewLayoutClick();
  void LoadHistory(int index);
  void Exit1Click();
  // Exit without the save prompt, for a quit nobody is there to answer (a signal).
  void QuitNow();
  // A quit is coming: the reads under way end at their next step, nothing that waited for
  // them runs, and a board already stopping ends the program as it ends. The quit commands
  // call it; a signal calls it at once, before the dialogs open above the loop have closed.
  void CancelLoads();
  // The reads under way are being ended by a quit: their remaining steps are not done.
  bool Cancelling() const { return cancelling_; }
  // Closing the window: false keeps it open (a board still has to end).
  bool FormClose();

  int HistoryIndex = 0;

  // A game, layout or sound ROM set is being read while the event loop runs, or a stopped
  // board has yet to end and its action to run. The commands
  // that would replace, write or quit it wait for the read to end and then run in the order
  // they were given; the window's other commands answer meanwhile.
  bool Loading() const { return loads_ > 0; }
  void BeginLoad() { ++loads_; }
  // Once the last read has ended, runs what waited, until one of them begins another read.
  void EndLoad();
  // While a read is under way, keeps fn for its end and returns true; otherwise false.
  bool WaitForLoad(std::function<void()> fn);
  // fn at once, or once the reads under way have ended.
  void AfterLoad(std::function<void()> fn) {
    if (!WaitForLoad(fn)) fn();
  }

 private:
  void call(const std::function<void()>& f) {
    if (f) f();
  }
  void run_waiting();
  void EndThenWriteGameFile(TSystem& board);
  UiDialogs& dialogs_;
  int loads_ = 0;
  bool stopping_ = false;  // a stop's board has yet to end
  bool cancelling_ = false;
  std::deque<std::function<void()>> after_load_;
};
