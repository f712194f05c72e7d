// TMPS2: the thread that runs an MPS2 board: ROM and NV-RAM loading, reset, the run loop, the
// display and accounting refreshes, the debugger operations and the snapshot.
#pragma once

#include <string>
#include <vector>

#include "boards/mps2/mps2.h"
#include "machine/tsystem.h"

class IoMonitorView;

class TMPS2 final : public TSystem {
 public:
  // With `start` false the thread stays suspended (tests drive the board on their own).
  TMPS2(BoardHost& host, std::string game_file, std::string game_path,
        std::vector<std::string> rom_list, bool start = true);
  ~TMPS2() override;

  MPS2 board;

  void RunLoop() override;
  void LoadRoms() override;
  void SaveNvram() override;
  void ShowReels() override;
  void ShowLamps() override;
  void CountMeters() override;
  void CountTriacs() override;
  void ShowTrace() override;
  void ShowLeds() override;
  void MonitorMeters() override;
  void ResetBoard() override { board.reset_board(); }
  int32_t GetPC() override { return board.pc; }
  int32_t ReadMemory(uint32_t address) override;
  void WriteMemory(uint32_t address, uint8_t value) override;
  int32_t Disassemble(uint32_t address, std::string& text) override;
  void ClearNvram() override;
  void SaveState(SnapshotWriter& out) override;
  void LoadState(SnapshotReader& in) override;
  RegisterTable DebugRegisters() override;

  IoMonitorView* io_monitor() const;

 private:
  void load_records(SnapshotReader& in);
};
