// TM1A: the thread that runs an M1A board: ROM and NV-RAM loading, reset, the run loop, the
// display and accounting refreshes, the debugger operations and the snapshot.
#pragma once

#include <string>
#include <vector>

#include "boards/m1a/m1a.h"
#include "machine/tsystem.h"

class TM1A final : public TSystem {
 public:
  // With `start` false the thread stays suspended (tests drive the board on their own).
  TM1A(BoardHost& host, std::string game_file, std::string game_path,
       std::vector<std::string> rom_list, bool start = true);
  ~TM1A() override;

  M1A board;

  void RunLoop() override;
  void LoadRoms() override;
  void SaveNvram() override;
  void ShowAlpha() override;
  void ShowReels() override;
  void ShowLamps() override;
  void CountMeters() override;
  void CountTriacs() override;
  void ShowTrace() override;
  void ShowLeds() override;
  void PlaySample() override;
  void ResetBoard() override;
  RegisterTable DebugRegisters() override;
  int32_t GetPC() override { return static_cast<int32_t>(board.pc); }
  int32_t ReadMemory(uint32_t address) override;
  void WriteMemory(uint32_t address, uint8_t value) override;
  int32_t Disassemble(uint32_t address, std::string& text) override;
  void ClearNvram() override;
  void SaveState(SnapshotWriter& out) override;
  void LoadState(SnapshotReader& in) override;
  bool ReelLampPosition(int lamp, int& reel, int& row) override;

  IoMonitorView* io_monitor() const { return host().io_monitor; }

  using TSystem::Execute;
};
