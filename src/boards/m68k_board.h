// M68kBoardThread: the TSystem half that the 68000-family boards (IMPACT, SCORPION4, MPU5)
// share: the board kept apart from the thread object (their ROM images run to megabytes), the
// debugger's memory, disassembly and trace through the board's side-effect-free peek (-1 where
// nothing is mapped) and poke, the refreshes of their common device stores, and the stop that
// parks in state 10. The final thread ends its constructor with start_thread (board_start.h).
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "boards/board_start.h"
#include "boards/board_table.h"
#include "cpu/m68000/mc68000_disasm.h"
#include "machine/display_refresh.h"
#include "machine/tsystem.h"

template <class Board>
class M68kBoardThread : public TSystem {
 public:
  std::unique_ptr<Board> board_store = std::make_unique<Board>();
  Board& board = *board_store;

  void CountMeters() override { output_mailbox.publish_meters(board.meter_store); }
  void ShowLeds() override { PushLeds(host(), board.leds); }
  void ShowTrace() override { ListTrace(false); }
  void ResetBoard() override { board.reset_board(); }
  int32_t GetPC() override { return static_cast<int32_t>(board.PC); }
  int32_t ReadMemory(uint32_t address) override { return board.peek(address); }
  void WriteMemory(uint32_t address, uint8_t value) override { board.poke(address, value); }
  int32_t Disassemble(uint32_t address, std::string& text) override {
    return disassemble68000(
        [this](uint32_t a) {
          const int32_t v = board.peek(a);
          return static_cast<uint8_t>(v < 0 ? 0 : v);
        },
        address, text);
  }

 protected:
  M68kBoardThread(const BoardRow& row, BoardHost& host, std::string game_file,
                  std::string game_path, std::vector<std::string> rom_list)
      : TSystem(host, std::move(game_file), std::move(game_path), std::move(rom_list)), row_(row) {
    system_type = row.type;
    set_step_policy({.park_state = run_states::kStopped, .breakpoint_state = run_states::kStop});
  }
  // Last in the final constructor: the debugger sees the finished board.
  void start_thread(bool run) { start_board_thread(*this, board, row_, run); }

 private:
  const BoardRow& row_;
};
