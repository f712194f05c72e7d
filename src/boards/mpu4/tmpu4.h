// TMPU4: the thread that runs an MPU4 board: ROM and NV-RAM loading, reset, the run loop,
// the display and accounting refreshes, the debugger operations and the snapshot.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "boards/board_system.h"
#include "boards/mpu4/mpu4.h"

class TMPU4 final : public BoardSystem<MPU4> {
 public:
  // With `start` false the thread stays suspended (tests drive the board on their own).
  TMPU4(BoardHost& host, std::string game_file, std::string game_path,
        std::vector<std::string> rom_list, bool start = true);
  ~TMPU4() override;

  void RunLoop() override;
  void LoadRoms() override;
  void SaveNvram() override;
  void ShowLamps() override;
  void PlaySample() override;
  int32_t ReadMemory(uint32_t address) override;
  void WriteMemory(uint32_t address, uint8_t value) override;
  int32_t Disassemble(uint32_t address, std::string& text) override;
  void SampleDone(int channel) override;
  void ClearNvram() override;
  RegisterTable DebugRegisters() override;
  IoTable IoMonitorTable() override;
  void SaveState(SnapshotWriter& out) override;
  void LoadState(SnapshotReader& in) override;
  bool ReelLampPosition(int lamp, int& reel, int& row) override;
  int32_t DisassembleTrace(uint32_t entry_address, std::string& text) override;
};
