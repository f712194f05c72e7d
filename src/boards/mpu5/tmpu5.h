// TMPU5: the thread that runs an MPU5 board: ROM and NV-RAM loading, reset, the run loop, the
// display and accounting refreshes and the debugger operations. Its snapshot holds nothing.
#pragma once

#include <string>
#include <vector>

#include "boards/m68k_board.h"
#include "boards/mpu5/mpu5.h"

class TMPU5 final : public M68kBoardThread<MPU5> {
 public:
  static constexpr int kReelSlots = 10;
  // The assembled program image the board leaves in the game folder.
  static constexpr const char* kAssembledImage = "rom.hex";

  // With `start` false the thread stays suspended (tests drive the board on their own).
  TMPU5(BoardHost& host, std::string game_file, std::string game_path,
        std::vector<std::string> rom_list, bool start = true);
  ~TMPU5() override;

  void RunLoop() override;
  void LoadRoms() override;
  void SaveNvram() override;
  void ShowStatus() override;
  void ShowAlpha() override;
  void ShowReels() override;
  void ShowReelLamps() override;
  void ShowLamps() override;
  void CountTriacs() override;
  IoTable IoMonitorTable() override;
  void CountSec() override;
  void ClearNvram() override;
  BoardInputRegisters* input_registers() override { return &board.input_byte; }
  RegisterTable DebugRegisters() override;
};
