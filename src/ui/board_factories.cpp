/*
 * Constructs a TMPU4 from the caller's arguments and returns it as an owned TSystem.
 */
#include "ui/board_factories.h"

#include "boards/mpu4/tmpu4.h"

std::unique_ptr<TSystem> MakeMPU4(BoardHost& host, const std::string& game_file,
                                  const std::string& game_dir,
                                  const std::vector<std::string>& roms) {
  return std::make_unique<TMPU4>(host, game_file, game_dir, roms, false);
}
