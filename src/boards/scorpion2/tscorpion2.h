// TSCORPION2: the thread that runs a SCORPION2 board: ROM decoding and NV-RAM, reset, the run
// loop, the refreshes, the debugger operations, the snapshot and the coin input byte.
#pragma once

#include <string>
#include <vector>

#include "boards/board_system.h"
#include "boards/scorpion2/scorpion2.h"

class TSCORPION2 final : public BoardSystem<SCORPION2>, private BoardInputRegisters {
 public:
  TSCORPION2(BoardHost& host, std::string game_file, std::string game_path,
             std::vector<std::string> rom_list, bool start = true);
  ~TSCORPION2() override;

  // Where source address bit k and data bit k of the ROM chips land on the CPU's bus.
  static uint16_t map_address(uint16_t address);
  static uint8_t map_data(uint8_t data);
  // In place: the image as the CPU sees it.
  static void decode_rom(std::array<uint8_t, SCORPION2::kRomSize>& image);

  void RunLoop() override;
  void LoadRoms() override;
  void SaveNvram() override;
  void ShowAlpha() override;
  void ShowLamps() override;
  void PlaySample() override;
  RegisterTable DebugRegisters() override;
  IoTable IoMonitorTable() override;
  int32_t ReadMemory(uint32_t address) override;
  void WriteMemory(uint32_t address, uint8_t value) override;
  int32_t Disassemble(uint32_t address, std::string& text) override;
  int32_t DisassembleTrace(uint32_t entry_address, std::string& text) override;
  void ClearNvram() override;
  void SaveState(SnapshotWriter& out) override;
  void LoadState(SnapshotReader& in) override;
  BoardInputRegisters* input_registers() override { return this; }

 private:
  void SetTestSwitch(bool) override {}
  void SetSwitchBits(int, bool) override {}
  void SetAuxBits(int mask, bool set) override;
};
