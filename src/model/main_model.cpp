#include "model/main_model.h"

#include "machine/tsystem.h"

void MainModel::StopMachine(uint8_t action) {
  PendingAction = action;
  if (hooks.sound_rom_loaded && hooks.sound_rom_loaded()) call(hooks.stop_sample_channels);
  if (ActiveDotmatrix) ActiveDotmatrix->Terminate();
  if (ActiveSystem) {
    call(hooks.write_game_file);
    ActiveSystem->Terminate();
  } else {
    MachineTerminated();
  }
}

void MainModel::MachineTerminated() {
  ActiveSystem = nullptr;
  GameDir = BrowseDir;
  switch (PendingAction) {
    case kActionQuit:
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

void MainModel::LoadGameClick() {
  if (!ActiveSystem || ConfirmClose(true) != 2) StopMachine(kActionLoadGame);
}

void MainModel::NewLayoutClick() {
  if (!ActiveSystem || ConfirmClose(true) != 2) StopMachine(kActionNewLayout);
}

void MainModel::LoadHistory(int index) {
  HistoryIndex = index;
  if (!ActiveSystem || ConfirmClose(false) != 2) StopMachine(kActionHistoryGame);
}

void MainModel::Exit1Click() {
  if (ConfirmClose(false) == 1) StopMachine(kActionQuit);
}

void MainModel::QuitNow() {
  StopMachine(kActionQuit);
}

bool MainModel::FormClose() {
  PendingAction = kActionQuit;
  if (!ActiveSystem) {
    MachineTerminated();
    return true;
  }
  if (ConfirmClose(false) == 1) {
    call(hooks.write_game_file);
    ActiveSystem->Terminate();
    if (ActiveDotmatrix) ActiveDotmatrix->Terminate();
  }
  return false;
}
