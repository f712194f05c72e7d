// TSYS80: the thread that runs a SYSTEM80 board. The board keeps no snapshot state.
#pragma once

#include <string>
#include <vector>

#include "boards/system80/sys80.h"
#include "boards/tms99xx_board.h"

class TSYS80 final : public Tms99xxThread<SYS80> {
 public:
  // With `start` false the thread stays suspended (tests drive the board on their own).
  TSYS80(BoardHost& host, std::string game_file, std::string game_path,
         std::vector<std::string> rom_list, bool start = true);
  ~TSYS80() override;

  IoTable IoMonitorTable() override;
};
