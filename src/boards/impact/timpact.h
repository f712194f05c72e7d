// TIMPACT: the thread that runs an IMPACT board: ROM pair and NV-RAM loading, reset, the run
// loop, the display and accounting refreshes, the debugger operations and the snapshot.
#pragma once

#include <string>
#include <vector>

#include "boards/impact/impact.h"
#include "machine/tsystem.h"

class TIMPACT final : public TSystem {
 public:
  static constexpr int kReelSlots = 10;
  static constexpr int kReelDisplayOffset = 7;

  // With `start` false the thread stays suspended (tests drive the board on their own).
  TIMPACT(BoardHost& host, std::string game_file, std::string game_path,
          std::vector<std::string> rom_list, bool start = true);
  ~TIMPACT() override;

  IMPACT board;

  void RunLoop() override;
  void LoadRoms() override;
  void SaveNvram() override;
  void ShowStatus() override;
  void ShowAlpha() override;
  void ShowReels() override;
  void ShowLamps() override;
  void CountMeters() override;
  void ShowTrace() override;
  void ShowLeds() override;
  void PlaySample() override;
  void MonitorMeters() override;
  void MonitorTriacs() override;
  void MonitorReels() override;
  void ResetBoard() override;
  RegisterTable DebugRegisters() override;
  int32_t GetPC() override;
  int32_t ReadMemory(uint32_t address) override;
  void WriteMemory(uint32_t address, uint8_t value) override;
  int32_t Disassemble(uint32_t address, std::string& text) override;
  void ClearNvram() override;
  void SaveState(SnapshotWriter& out) override;
  void LoadState(SnapshotReader& in) override;
  bool ReelLampPosition(int lamp, int& reel, int& row) override;
  BoardInputRegisters* input_registers() override { return &board.input_byte; }

  using TSystem::Execute;
};
