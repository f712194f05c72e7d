// TProconn: the thread that runs a Proconn board. It comes up stopped, with the debugger
// showing its state, until the user presses RUN.
#pragma once

#include <string>
#include <vector>

#include "boards/proconn/proconn.h"
#include "boards/z80_board.h"

class TProconn final : public Z80BoardThread<Proconn> {
 public:
  // With `start` false the thread stays suspended (tests drive the board on their own).
  TProconn(BoardHost& host, std::string game_file, std::string game_path,
           std::vector<std::string> rom_list, bool start = true);
  ~TProconn() override;

  void RunLoop() override;
  RegisterTable DebugRegisters() override;
};
