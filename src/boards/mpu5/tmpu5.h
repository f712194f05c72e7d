// TMPU5: the thread that runs an MPU5 board: ROM and NV-RAM loading, reset, the run loop, the
// display and accounting refreshes and the debugger operations. Its snapshot holds nothing.
#pragma once

#include <string>
#include <vector>

#include "boards/mpu5/mpu5.h"
#include "machine/tsystem.h"

class TMPU5 final : public TSystem {
 public:
  static constexpr int kReelSlots = 10;

  // With `start` false the thread stays suspended (tests drive the board on their own).
  TMPU5(BoardHost& host, std::string game_file, std::string game_path,
        std::vector<std::string> rom_list, bool start = true);
  ~TMPU5() override;

  MPU5 board;

  void RunLoop() override;
  void LoadRoms() override;
  void SaveNvram() override;
  void ShowStatus() override;
  void ShowAlpha() override;
  void ShowReels() override;
  void ShowReelLamps() override;
  void ShowLamps() override;
  void CountMeters() override;
  void CountTriacs() override;
  void ShowTrace() override;
  void ShowLeds() override;
  void MonitorMeters() override;
  void CountSec() override;
  void ResetBoard() override;
  int32_t GetPC() override { return static_cast<int32_t>(board.PC); }
  int32_t ReadMemory(uint32_t address) override { return board.peek(address); }
  void WriteMemory(uint32_t address, uint8_t value) override { board.poke(address, value); }
  int32_t Disassemble(uint32_t address, std::string& text) override;
  void ClearNvram() override;
  BoardInputRegisters* input_registers() override { return &board.input_byte; }
  RegisterTable DebugRegisters() override;

  using TSystem::Execute;
};

// The lamp bits of a reel unit's five channels to layout reels first to first + 4; clears the
// unit's change flag.
void PushReel5Lamps(const BoardHost& host, reel5& unit, int first);
