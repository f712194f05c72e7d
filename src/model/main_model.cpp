#include "model/main_model.h"

#include <utility>

#include "machine/tsystem.h"

void MainModel::StopMachine(uint8_t action) {
  PendingAction = action;
  if (hooks.sound_rom_loaded && hooks.sound_rom_loaded()) call(hooks.stop_sample_channels);
  if (ActiveDotmatrix) ActiveDotmatrix->Terminate();
  if (ActiveSystem) {
    EndThenWriteGameFile(*ActiveSystem);
  } else {
    MachineTerminated();
  }
}

void MainModel::EndThenWriteGameFile(TSystem& board) {
  // Until the board has ended and its action has run, other commands wait as for a load: the
  // wait below runs the event loop.
  if (!stopping_) {
    stopping_ = true;
    BeginLoad();
  }
  // The board writes its NV-RAM as it ends: a box of the game file's write (changed by another
  // program, cannot be written) must not hold that back, and at a log-out nobody answers it.
  // Its end notice, which runs the pending action, waits until the write and its box are done.
  BoardThread::EndHold hold(board);
  board.Shutdown(kBoardEndWait);
  call(hooks.write_game_file);
}

void MainModel::MachineTerminated() {
  ActiveSystem = nullptr;
  GameDir = BrowseDir;
  // The action goes before what waited for the stop; a load it begins makes them wait on.
  const bool stopped = std::exchange(stopping_, false);
  if (stopped && loads_ > 0) --loads_;
  switch (PendingAction) {
    case kActionQuit:
      // Nothing that waited is for a program that has ended.
      after_load_.clear();
      call(hooks.shutdown);
      break;
    case kActionNewLayout:
      call(hooks.clear_layout);
      break;
    case kActionLoadGame:
      call(hooks.clear_layout);
      call(hooks.open_game_dialog);
      break;
    case kActionManagerGame:
      call(hooks.clear_layout);
      call(hooks.hide_game_manager);
      call(hooks.read_manager_game);
      break;
    case kActionHistoryGame:
      call(hooks.clear_layout);
      call(hooks.read_history_game);
      break;
    default:
      break;
  }
  if (stopped) run_waiting();
}

int MainModel::ConfirmClose(bool ask) {
  if (!LayoutEdited) {
    if (!ask) return 1;
    return dialogs_.Question("Are you sure ?", "Confirm", false) == Answer::kOk ? 1 : 2;
  }
  if (dialogs_.Question("Layout has changed, Save before exit ?", "Confirm", true) ==
      Answer::kYes) {
    if (hooks.write_layout_file) hooks.write_layout_file(false);
  }
  return 1;
}

void MainModel::SetEdited() {
  if (hooks.file_loading && hooks.file_loading()) return;
  if (!LayoutEdited) {
    LayoutEdited = true;
    CaptionSuffix = " [edited]";
  }
  UpdateCaption();
}

void MainModel::UpdateCaption() {
  if (hooks.set_caption) hooks.set_caption(GameName + CaptionSuffix);
}

void MainModel::ClearEdited() {
  LayoutEdited = false;
  CaptionSuffix.clear();
  UpdateCaption();
}

void MainModel::EndLoad() {
  if (loads_ > 0) --loads_;
  run_waiting();
}

void MainModel::run_waiting() {
  if (loads_ == 0) cancelling_ = false;
  while (loads_ == 0 && !after_load_.empty()) {
    std::function<void()> next = std::move(after_load_.front());
    after_load_.pop_front();
    next();
  }
}

bool MainModel::WaitForLoad(std::function<void()> fn) {
  if (!Loading()) return false;
  after_load_.push_back(std::move(fn));
  return true;
}

void MainModel::LoadGameClick() {
  if (WaitForLoad([this] { LoadGameClick(); })) return;
  if (!ActiveSystem || ConfirmClose(true) != 2) StopMachine(kActionLoadGame);
}

void MainModel::NewLayoutClick() {
  if (WaitForLoad([this] { NewLayoutClick(); })) return;
  if (!ActiveSystem || ConfirmClose(true) != 2) StopMachine(kActionNewLayout);
}

void MainModel::LoadHistory(int index) {
  if (WaitForLoad([this, index] { LoadHistory(index); })) return;
  HistoryIndex = index;
  if (!ActiveSystem || ConfirmClose(false) != 2) StopMachine(kActionHistoryGame);
}

void MainModel::CancelLoads() {
  after_load_.clear();
  if (stopping_) PendingAction = kActionQuit;
  if (Loading() && !cancelling_) {
    cancelling_ = true;
    call(hooks.cancel_loads);
  }
}

void MainModel::Exit1Click() {
  CancelLoads();
  if (WaitForLoad([this] { Exit1Click(); })) return;
  if (ConfirmClose(false) == 1) StopMachine(kActionQuit);
}

void MainModel::QuitNow() {
  CancelLoads();
  if (WaitForLoad([this] { QuitNow(); })) return;
  StopMachine(kActionQuit);
}

bool MainModel::FormClose() {
  // The window stays until the read has ended; the close then goes on as if given then.
  CancelLoads();
  if (WaitForLoad([this] { FormClose(); })) return false;
  PendingAction = kActionQuit;
  if (!ActiveSystem) {
    MachineTerminated();
    return true;
  }
  if (ConfirmClose(false) == 1) {
    if (ActiveDotmatrix) ActiveDotmatrix->Terminate();
    EndThenWriteGameFile(*ActiveSystem);
  }
  return false;
}
