// TM1A: the thread that runs an M1A board: ROM and NV-RAM loading, reset, the run loop, the
// display and accounting refreshes, the debugger operations and the snapshot.
#pragma once

#include <string>
#include <vector>

#include "boards/board_system.h"
#include "boards/m1a/m1a.h"

class TM1A final : public BoardSystem<M1A> {
 public:
  // With `start` false the thread stays suspended (tests drive the board on their own).
  TM1A(BoardHost& host, std::string game_file, std::string game_path,
       std::vector<std::string> rom_list, bool start = true);
  ~TM1A() override;

  void RunLoop() override;
  void LoadRoms() override;
  void SaveNvram() override;
  void ShowLamps() override;
  void ShowTrace() override;
  void PlaySample() override;
  RegisterTable DebugRegisters() override;
  IoTable IoMonitorTable() override;
  int32_t ReadMemory(uint32_t address) override;
  void WriteMemory(uint32_t address, uint8_t value) override;
  int32_t Disassemble(uint32_t address, std::string& text) override;
  void ClearNvram() override;
  void SaveState(SnapshotWriter& out) override;
  void LoadState(SnapshotReader& in) override;
  bool ReelLampPosition(int lamp, int& reel, int& row) override;
};
