#include "boards/system80/tsys80.h"

TSYS80::TSYS80(BoardHost& host, std::string game_file, std::string game_path,
               std::vector<std::string> rom_list, bool start)
    : Tms99xxThread(host, std::move(game_file), std::move(game_path), std::move(rom_list),
                    kSystemSYSTEM80) {
  board.owner = this;
  AttachDebugger(1);
  if (start) Resume();
}

TSYS80::~TSYS80() {
  Shutdown();
}

IoTable TSYS80::IoMonitorTable() {
  const SYS80* b = &board;
  return {
      {IoRow::kReelRow1, [b] { return io_reel_pair(0, b->reels, 2, true); }},
      {IoRow::kReelRow2, [b] { return io_reel_pair(0, b->reels, 0, true); }},
  };
}
