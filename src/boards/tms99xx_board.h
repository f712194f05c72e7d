// Tms99xxThread: the TSystem half that the TMS99xx boards (MPS2, SYSTEM80) share: ROM
// files in list order from 0, the NV-RAM window, the refreshes of their common device stores,
// the debugger's memory, disassembly, trace and register page. The board class supplies its
// constants, reset_board, and the debugger's side-effect-free peek (-1 where nothing is
// mapped) and poke. The final thread ends its constructor with start_thread (board_start.h),
// so that the debugger sees its own register page.
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "boards/board_start.h"
#include "boards/board_system.h"
#include "boards/board_table.h"
#include "cpu/tms99xx/tms99xx_disasm.h"
#include "cpu/tms99xx/tms99xx_registers.h"
#include "machine/display_refresh.h"
#include "machine/tsystem.h"

template <class Board>
class Tms99xxThread : public TSystem {
 public:
  Board board;

  void RunLoop() override {
    // The layout belongs to the main thread.
    RunOnMain(
        [this] { SetupReelBank(host(), board.reels, Board::kReels, Board::kReelDisplayOffset); });
    RunSteps(board, settings.machine_options.Delay);
  }
  void LoadRoms() override {
    load_rom_files_in_order(open_rom_files(*this, board.memory.size()), board.memory.data(),
                            board.memory.size());
    LoadNvramFile(board.memory.data() + Board::kNvramStart, Board::kNvramSize);
  }
  void SaveNvram() override {
    SaveNvramFile(board.memory.data() + Board::kNvramStart, Board::kNvramSize);
  }
  void ClearNvram() override {
    std::fill_n(board.memory.begin() + Board::kNvramStart, Board::kNvramSize, 0);
  }
  void ShowReels() override { PushReelBank(host(), board.reels); }
  void ShowLamps() override { PushLamps(host(), board.lamp_store, Board::kLamps); }
  void CountMeters() override { output_mailbox.publish_meters(board.meter_store); }
  void CountTriacs() override { output_mailbox.publish_triacs(board.triac_store); }
  void ShowLeds() override { PushLeds(host(), board.leds); }
  // Both boards list the register columns; what a board does not trace shows 0.
  void ShowTrace() override { ListTrace(true, 40); }
  void ResetBoard() override { board.reset_board(); }
  int32_t GetPC() override { return board.pc; }
  int32_t ReadMemory(uint32_t address) override { return board.peek(address); }
  void WriteMemory(uint32_t address, uint8_t value) override { board.poke(address, value); }
  int32_t Disassemble(uint32_t address, std::string& text) override {
    return disassemble99xx([this](uint32_t a) { return peek_byte(a); }, address, text);
  }
  RegisterTable DebugRegisters() override {
    return tms99xx_registers(
        board, [this](uint32_t a) { return peek_byte(a); },
        [this](uint32_t a, uint8_t v) { board.poke(a & 0xFFFF, v); });
  }

 protected:
  Tms99xxThread(const BoardRow& row, BoardHost& host, std::string game_file, std::string game_path,
                std::vector<std::string> rom_list)
      : TSystem(host, std::move(game_file), std::move(game_path), std::move(rom_list)), row_(row) {
    system_type = row.type;
    set_step_policy({run_states::kStopped, run_states::kReadWatchHit});
  }
  // Last in the final constructor: the debugger sees the finished board.
  void start_thread(bool run) { start_board_thread(*this, board, row_, run); }

 private:
  uint8_t peek_byte(uint32_t a) const {
    const int32_t v = board.peek(a & 0xFFFF);
    return static_cast<uint8_t>(v < 0 ? 0 : v);
  }
  const BoardRow& row_;
};
