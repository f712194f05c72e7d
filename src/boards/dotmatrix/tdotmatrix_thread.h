// TDOTMATRIX: the thread that runs the dot-matrix display board beside a SCORPION2 board,
// with its own step count (DMDelay) and its own debugger window (role 2).
#pragma once

#include <string>
#include <vector>

#include "boards/board_system.h"
#include "boards/dotmatrix/dotmatrix.h"

class TDOTMATRIX final : public BoardSystem<DOTMATRIX> {
 public:
  // How long a full ring holds the writer before the byte is dropped. The writer waits once
  // per episode: after that, bytes are dropped at once until the reader has emptied the ring.
  static constexpr auto kFullRingWait = std::chrono::milliseconds(200);

  TDOTMATRIX(BoardHost& host, std::string game_file, std::string game_path,
             std::vector<std::string> rom_list, bool start = true);
  ~TDOTMATRIX() override;

  // The main board's thread: the next command byte.
  void PushCommandByte(uint8_t byte);
  // Producer side: how many times a full ring has held the writer.
  uint32_t full_ring_waits() const { return full_ring_waits_; }

  void RunLoop() override;
  void LoadRoms() override;
  RegisterTable DebugRegisters() override;
  int32_t ReadMemory(uint32_t address) override;
  void WriteMemory(uint32_t address, uint8_t value) override;
  int32_t Disassemble(uint32_t address, std::string& text) override;
  void ClearNvram() override;
  DotmatrixLink* dotmatrix_link() override { return &link_; }

 private:
  struct Link final : DotmatrixLink {
    explicit Link(TDOTMATRIX& t) : board(t) {}
    void PushCommandByte(uint8_t byte) override { board.PushCommandByte(byte); }
    uint32_t StatusWord() const override {
      return static_cast<uint32_t>(board.board.busy_value.load(std::memory_order_relaxed));
    }
    void ResetBoard() override { board.run_state = run_states::kReset; }
    TDOTMATRIX& board;
  };
  Link link_{*this};
  // Producer side only.
  bool dropping_ = false;
  uint32_t full_ring_waits_ = 0;
};
