// TSCORPION4: the thread that runs a SCORPION4 board: ROM pair, NV-RAM and EEPROM loading,
// reset, the run loop, the display and accounting refreshes and the debugger operations. The
// board keeps no snapshot.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "boards/m68k_board.h"
#include "boards/scorpion4/scorpion4.h"

class TSCORPION4 final : public M68kBoardThread<SCORPION4> {
 public:
  static constexpr int kReelSlots = 10;
  static constexpr int kReelDisplayOffset = 5;
  static constexpr uint32_t kPairSpan = 0x100000;

  // With `start` false the thread stays suspended (tests drive the board on their own).
  TSCORPION4(BoardHost& host, std::string game_file, std::string game_path,
             std::vector<std::string> rom_list, bool start = true);
  ~TSCORPION4() override;

  // Beside the NV-RAM file, with its extension "eep"; empty when there is no game folder.
  std::filesystem::path EepromPath() const;

  void RunLoop() override;
  void LoadRoms() override;
  void SaveNvram() override;
  void ShowAlpha() override;
  void ShowReels() override;
  void ShowLamps() override;
  void CountTriacs() override;
  void CountSec() override;
  IoTable IoMonitorTable() override;
  void ClearNvram() override;
  RegisterTable DebugRegisters() override;
  BoardInputRegisters* input_registers() override { return &board.inputs; }
};
