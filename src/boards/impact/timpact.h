// TIMPACT: the thread that runs an IMPACT board: ROM pair and NV-RAM loading, reset, the run
// loop, the display and accounting refreshes, the debugger operations and the snapshot.
#pragma once

#include <string>
#include <vector>

#include "boards/impact/impact.h"
#include "boards/m68k_board.h"

class TIMPACT final : public M68kBoardThread<IMPACT> {
 public:
  static constexpr int kReelSlots = 10;
  static constexpr int kReelDisplayOffset = 7;

  // With `start` false the thread stays suspended (tests drive the board on their own).
  TIMPACT(BoardHost& host, std::string game_file, std::string game_path,
          std::vector<std::string> rom_list, bool start = true);
  ~TIMPACT() override;

  void RunLoop() override;
  void LoadRoms() override;
  void SaveNvram() override;
  void ShowStatus() override;
  void ShowAlpha() override;
  void ShowReels() override;
  void ShowLamps() override;
  void PlaySample() override;
  IoTable IoMonitorTable() override;
  RegisterTable DebugRegisters() override;
  void ClearNvram() override;
  void SaveState(SnapshotWriter& out) override;
  void LoadState(SnapshotReader& in) override;
  std::size_t ShortStateSize() override { return board.short_state_size(); }
  bool ReelLampPosition(int lamp, int& reel, int& row) override;
  BoardInputRegisters* input_registers() override { return &board.input_byte; }
};
