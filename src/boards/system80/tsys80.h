// TSYS80: the thread that runs a SYSTEM80 board: ROM and NV-RAM loading, reset, the run loop,
// the display and accounting refreshes and the debugger operations. The board keeps no
// snapshot state.
#pragma once

#include <string>
#include <vector>

#include "boards/system80/sys80.h"
#include "machine/tsystem.h"

class IoMonitorView;

class TSYS80 final : public TSystem {
 public:
  // With `start` false the thread stays suspended (tests drive the board on their own).
  TSYS80(BoardHost& host, std::string game_file, std::string game_path,
         std::vector<std::string> rom_list, bool start = true);
  ~TSYS80() override;

  SYS80 board;

  void RunLoop() override;
  void LoadRoms() override;
  void SaveNvram() override;
  void ShowReels() override;
  void ShowLamps() override;
  void CountMeters() override;
  void CountTriacs() override;
  void ShowTrace() override;
  void ShowLeds() override;
  void ResetBoard() override { board.reset_board(); }
  int32_t GetPC() override { return board.pc; }
  int32_t ReadMemory(uint32_t address) override;
  void WriteMemory(uint32_t address, uint8_t value) override;
  int32_t Disassemble(uint32_t address, std::string& text) override;
  void ClearNvram() override;
  RegisterTable DebugRegisters() override;

  // Board thread: the IO monitor while it is open, else null.
  IoMonitorView* io_monitor() const;
};
