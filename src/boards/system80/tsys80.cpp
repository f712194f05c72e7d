/*
 * Builds the SYSTEM80 board's thread from its table row, shuts it down on destruction and offers
 * two reel pairs to the I/O monitor.
 */
#include "boards/system80/tsys80.h"

extern const BoardRow kSystem80Row;

TSYS80::TSYS80(BoardHost& host, std::string game_file, std::string game_path,
               std::vector<std::string> rom_list, bool start)
    : Tms99xxThread(kSystem80Row, host, std::move(game_file), std::move(game_path),
                    std::move(rom_list)) {
  start_thread(start);
}

TSYS80::~TSYS80() {
  Shutdown();
}

IoTable TSYS80::IoMonitorTable() {
  // The lambdas keep this pointer, so the table must not outlive the thread object.
  const SYS80* b = &board;
  return {
      {IoRow::kReelRow1, [b] { return io_reel_pair(0, b->reels, 2, true); }},
      {IoRow::kReelRow2, [b] { return io_reel_pair(0, b->reels, 0, true); }},
  };
}
