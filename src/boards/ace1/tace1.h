// TACE1: the thread that runs an ACE1 board; it starts running at once.
#pragma once

#include <string>
#include <vector>

#include "boards/ace1/ace1.h"
#include "boards/z80_board.h"

class TACE1 final : public Z80BoardThread<ACE1> {
 public:
  // With `start` false the thread stays suspended (tests drive the board on their own).
  TACE1(BoardHost& host, std::string game_file, std::string game_path,
        std::vector<std::string> rom_list, bool start = true);
  ~TACE1() override;

  void RunLoop() override { run_board_loop(); }
  RegisterTable DebugRegisters() override;
  IoTable IoMonitorTable() override;
};
