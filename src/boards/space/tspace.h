// TSPACE: the thread that runs a spACE board: ROM and NV-RAM loading, reset, the run loop, the
// refreshes of its (undriven) devices and the debugger operations.
#pragma once

#include <string>
#include <vector>

#include "boards/board_system.h"
#include "boards/space/space.h"

class TSPACE final : public BoardSystem<SPACE> {
 public:
  TSPACE(BoardHost& host, std::string game_file, std::string game_path,
         std::vector<std::string> rom_list, bool start = true);
  ~TSPACE() override;

  void RunLoop() override;
  void LoadRoms() override;
  void SaveNvram() override;
  void ShowLamps() override;
  RegisterTable DebugRegisters() override;
  int32_t ReadMemory(uint32_t address) override;
  void WriteMemory(uint32_t address, uint8_t value) override;
  int32_t Disassemble(uint32_t address, std::string& text) override;
  void ClearNvram() override;
};
