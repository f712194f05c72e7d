// TSCORPION4: the thread that runs a SCORPION4 board: ROM pair, NV-RAM and EEPROM loading,
// reset, the run loop, the display and accounting refreshes and the debugger operations. The
// board keeps no snapshot.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "boards/scorpion4/scorpion4.h"
#include "machine/tsystem.h"

class TSCORPION4 final : public TSystem {
 public:
  static constexpr int kReelSlots = 10;
  static constexpr int kReelDisplayOffset = 5;
  static constexpr uint32_t kPairSpan = 0x100000;

  // With `start` false the thread stays suspended (tests drive the board on their own).
  TSCORPION4(BoardHost& host, std::string game_file, std::string game_path,
             std::vector<std::string> rom_list, bool start = true);
  ~TSCORPION4() override;

  // The 2 MB ROM image makes the board too large for a thread's stack or a plain member.
  std::unique_ptr<SCORPION4> board_store = std::make_unique<SCORPION4>();
  SCORPION4& board = *board_store;

  // Beside the NV-RAM file, with its extension "eep".
  std::filesystem::path EepromPath() const;

  void RunLoop() override;
  void LoadRoms() override;
  void SaveNvram() override;
  void ShowAlpha() override;
  void ShowReels() override;
  void ShowLamps() override;
  void CountMeters() override;
  void CountTriacs() override;
  void CountSec() override;
  void ShowTrace() override;
  void ShowLeds() override;
  void MonitorMeters() override;
  void MonitorReels() override;
  void ResetBoard() override;
  int32_t GetPC() override;
  int32_t ReadMemory(uint32_t address) override;
  void WriteMemory(uint32_t address, uint8_t value) override;
  int32_t Disassemble(uint32_t address, std::string& text) override;
  void ClearNvram() override;
  RegisterTable DebugRegisters() override;
  BoardInputRegisters* input_registers() override { return &board.inputs; }

  using TSystem::Execute;
};
