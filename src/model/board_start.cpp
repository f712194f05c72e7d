#include "model/board_start.h"

#include <filesystem>

#include "machine/tsystem.h"
#include "model/game_file.h"
#include "model/main_model.h"
#include "model/ui_dialogs.h"
#include "platform/file_util.h"
#include "platform/thread_start.h"
#include "sound/sample.h"

namespace {
// The board the engine tells of a channel's ended sample. The engine's end notices run on the
// main thread, as this does, so none reaches a board once it is unset here.
void tell_sample_ends_to(SampleDoneSink* board) {
  if (Sample* e = SampleEngine.load()) e->set_board(board);
}
}  // namespace

std::array<BoardMaker, kBoardTypes> default_board_makers() {
  std::array<BoardMaker, kBoardTypes> m{};
  for (const BoardRow* row : board_table()) m[static_cast<std::size_t>(row->type)] = row->make;
  return m;
}

BoardStarter::~BoardStarter() {
  dot_link_ = nullptr;
}

bool BoardStarter::Available(const BoardRow& row) const {
  return row.type > 0 && row.type < kBoardTypes && makers[static_cast<size_t>(row.type)] != nullptr;
}

void BoardStarter::LoadRomClick(const BoardRow& c) {
  const bool dotmatrix = c.companion_only;
  if (dotmatrix ? model_.ActiveDotmatrix != nullptr : model_.ActiveSystem != nullptr) {
    dialogs_.Warning("Cannot load ROM while game is running", "Error");
    return;
  }
  if (!Available(c)) return;
  std::string filter =
      std::string(c.rom_filter) + " ROM images (*.hex *.bin)|*.hex;*.bin| Any file (*.*) | *.*";
  std::vector<std::string> chosen = files_.OpenFiles(filter, "hex");
  if (chosen.empty()) return;
  if (c.rom_pairs && chosen.size() % 2 != 0) return;
  for (const std::string& name : chosen)
    if (is_empty_file(name)) {
      // An empty image would run as a board full of nothing.
      dialogs_.Message("ROM file is empty: " + name, "Error");
      return;
    }
  std::vector<std::string>& list = dotmatrix ? roms_->DotRomList : roms_->RomList;
  list.insert(list.end(), chosen.begin(), chosen.end());
  sort_file_names(list);
  (dotmatrix ? roms_->LastDotRomName : roms_->LastRomName) =
      std::filesystem::path(chosen.front()).filename().string();
  BoardMaker make = makers[static_cast<size_t>(c.type)];
  if (!dotmatrix) {
    // Not tied to the game loaded before: stopping it must not write over that game's files.
    model_.GameFileName.clear();
    model_.MachineType = static_cast<uint8_t>(c.type);
    if (set_sound_rate) set_sound_rate(c.menu_rate);
  }
  try {
    Adopt(make(host_, model_.GameFileName, model_.GameDir, list), dotmatrix);
  } catch (const ThreadStartError& e) {
    dialogs_.Message(e.what(), "Error");
  }
}

void BoardStarter::Adopt(std::unique_ptr<TSystem> board, bool dotmatrix) {
  if (!board) return;
  TSystem* b = board.get();
  b->SetOnTerminate([this](BoardThread* t) { ended(static_cast<TSystem*>(t)); });
  // A board built suspended starts here, one already running is left alone; one that cannot
  // start is known nowhere.
  b->Resume();
  if (dotmatrix) {
    dot_ = std::move(board);
    model_.ActiveDotmatrix = b;
    dot_link_ = b->dotmatrix_link();
  } else {
    main_ = std::move(board);
    model_.ActiveSystem = b;
    tell_sample_ends_to(b);
  }
}

void BoardStarter::ended(TSystem* board) {
  if (board == dot_.get()) {
    dot_link_ = nullptr;
    if (model_.ActiveDotmatrix == board) model_.ActiveDotmatrix = nullptr;
    std::unique_ptr<TSystem> gone = std::move(dot_);
    gone->Join();
    tell_write_failures(*gone);
    return;
  }
  if (board != main_.get()) return;
  tell_sample_ends_to(nullptr);
  std::unique_ptr<TSystem> gone = std::move(main_);
  gone->Join();
  // Before the pending action: quitting must not go without the user hearing of lost memory.
  tell_write_failures(*gone);
  if (model_.ActiveSystem != board) return;
  if (gone->Terminated()) {
    // The action may start the next board; this one goes when the handler returns.
    model_.MachineTerminated();
  } else {
    // Ended on its own (its ROMs failed): nothing was asked of it, so no action runs.
    model_.ActiveSystem = nullptr;
  }
}

void BoardStarter::tell_write_failures(const TSystem& board) {
  if (!board.WriteFailures().empty()) dialogs_.Message(board.WriteFailures(), "Error");
}

void BoardStarter::ShowFileProblem(const std::string& text) {
  dialogs_.Message(text, "Error");
}

void BoardStarter::ShutdownAll() {
  dot_link_ = nullptr;
  for (auto* b : {&dot_, &main_})
    if (*b) {
      (*b)->SetOnTerminate(nullptr);
      (*b)->Shutdown();
    }
  model_.ActiveDotmatrix = nullptr;
  model_.ActiveSystem = nullptr;
  if (main_) tell_sample_ends_to(nullptr);
  dot_.reset();
  main_.reset();
}

void BoardStarter::SendDotmatrixData(uint8_t byte) {
  if (DotmatrixLink* d = dot_link_.load()) d->PushCommandByte(byte);
}

void BoardStarter::ResetDotmatrix() {
  if (DotmatrixLink* d = dot_link_.load()) d->ResetBoard();
}

int BoardStarter::DotmatrixReady() {
  DotmatrixLink* d = dot_link_.load();
  return d && (d->StatusWord() & 0x08) == 0 ? 0x40 : 0;
}
