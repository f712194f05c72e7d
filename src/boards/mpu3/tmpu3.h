// TMPU3: the thread that runs an MPU3 board: ROM (raw or Intel HEX) and NV-RAM loading, reset,
// the run loop, the display and accounting refreshes and the debugger operations. The board
// keeps no snapshot state.
#pragma once

#include <string>
#include <vector>

#include "boards/board_system.h"
#include "boards/mpu3/mpu3.h"

class TMPU3 final : public BoardSystem<MPU3> {
 public:
  // With `start` false the thread stays suspended (tests drive the board on their own).
  TMPU3(BoardHost& host, std::string game_file, std::string game_path,
        std::vector<std::string> rom_list, bool start = true);
  ~TMPU3() override;

  void RunLoop() override;
  void LoadRoms() override;
  void SaveNvram() override;
  void ShowLamps() override;
  void CountTriacs() override;
  int32_t ReadMemory(uint32_t address) override;
  void WriteMemory(uint32_t address, uint8_t value) override;
  int32_t Disassemble(uint32_t address, std::string& text) override;
  void ClearNvram() override;
  RegisterTable DebugRegisters() override;
  IoTable IoMonitorTable() override;
};
