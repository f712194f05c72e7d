// Z80Board: what the Z80 controller boards (ACE1, Proconn) share: the z80cpu part, 64 KB
// of memory, the standard device stores, the two cycle-counted interrupt sources and the
// board step. Z80BoardThread is the TSystem half they share: ROM and NV-RAM files, the
// refreshes, the debugger slots and the snapshot.
#pragma once

#include <array>
#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

#include "cpu/z80/z80cpu.h"
#include "devices/ay8910.h"
#include "devices/lamps.h"
#include "devices/led.h"
#include "devices/meters.h"
#include "devices/reel_bank.h"
#include "devices/triacs.h"
#include "machine/step_hooks.h"
#include "machine/tsystem.h"
#include "platform/diag_sink.h"

struct BoardRow;

class Z80Board : public z80cpu {
 public:
  static constexpr uint32_t kImageSize = 0x10000;
  static constexpr int32_t kIrqPeriod = 80000;
  static constexpr int32_t kNmiPeriod = 3072;
  static constexpr int kIrqVectorByte = 1;
  static constexpr int32_t kStepPeriod = 800000;
  static constexpr int kLedSteps = 1000, kLampSteps = 2000, kSoundSteps = 1200;
  static constexpr int kPushedLamps = 256;
  static constexpr uint32_t kNvramSize = 0x800;
  static constexpr int kReels = 4;

  led leds;
  reel_bank reel_store;
  meters meter_store;
  lamps lamp_store;
  triacs triac_store;
  ay8910 psg;
  int32_t step_counter = 0;
  uint8_t nmi_pending = 0;
  uint8_t irq_pending = 0;
  uint8_t nmi_in_service = 0;
  uint8_t irq_in_service = 0;
  int32_t nmi_cycles = 0;
  int32_t irq_cycles = 0;
  std::array<uint8_t, kImageSize> memory{};
  TSystem* owner = nullptr;

  void patch(z80_register_block&) override {}
  void reti_hook() override { irq_in_service = 0; }
  void retn_hook() override { nmi_in_service = 0; }
  void spare_hook() override {}
  // A request waits until the CPU takes it: dropping one that meets IFF1 clear (inside the
  // NMI handler, say) can lose the IRQ for good, as both periods keep their phase.
  int irq_vector() override {
    if (nmi_pending && !nmi_in_service) {
      nmi_pending = 0;
      return kNmiRequest;
    }
    if (irq_pending && IFF1) {
      irq_pending = 0;
      irq_in_service = 1;
      return kIrqVectorByte;
    }
    return kNoRequest;
  }

  // The parts of a reset every Z80 board makes; each resets its own chips after it.
  void reset_common();
  // Memory, step counter, CPU registers, then LEDs, meters, lamps, triacs and the PSG. With
  // `older_record`, the record without the registers (what earlier versions wrote) loads too
  // and leaves them as they are; any other record shorter than the whole is refused before
  // anything changes.
  void save_state(SnapshotWriter& out) const { save_record(out, true); }
  void load_state(SnapshotReader& in, bool older_record);
  std::size_t short_state_size() const;

  std::array<DiagSink*, 1> log_sinks() { return {&reel_store.log}; }

  friend struct Z80StepHooks;  // the family's part of the shared step (z80_board_impl.h)

  // Board thread: a diagnostics line, formatted only when a log is there to take it.
  void log_access(const char* format, ...) const __attribute__((format(printf, 2, 3)));

 protected:
  Z80Board() = default;
  // One board step over Board's bus, with StepHooks<Board> (defined in z80_board_impl.h).
  template <class Board>
  void step_as(Board& board);

 private:
  void save_record(SnapshotWriter& out, bool registers) const;
};

template <class Board>
class Z80BoardThread : public TSystem {
 public:
  Board board;

  void ShowReels() override;
  void ShowLamps() override;
  void CountMeters() override;
  void CountTriacs() override;
  void ShowTrace() override;
  void ShowLeds() override;
  void ResetBoard() override { board.reset_board(); }
  int32_t GetPC() override { return static_cast<int32_t>(board.PC); }
  int32_t ReadMemory(uint32_t address) override {
    return address < Z80Board::kImageSize ? board.memory[address] : -1;
  }
  void WriteMemory(uint32_t address, uint8_t value) override {
    if (address < Z80Board::kImageSize) board.memory[address] = value;
  }
  int32_t Disassemble(uint32_t address, std::string& text) override;
  void LoadRoms() override;
  void SaveNvram() override {
    SaveNvramFile(board.memory.data() + Board::kRamBase, Z80Board::kNvramSize);
  }
  void ClearNvram() override;
  // Only the boards whose files earlier versions wrote without the registers say
  // `static constexpr bool kOlderStateRecord = true;` and read that record.
  static constexpr bool kOlderRecord = requires { requires Board::kOlderStateRecord; };
  void SaveState(SnapshotWriter& out) override { board.save_state(out); }
  void LoadState(SnapshotReader& in) override { board.load_state(in, kOlderRecord); }
  std::size_t ShortStateSize() override { return kOlderRecord ? board.short_state_size() : 0; }

 protected:
  Z80BoardThread(const BoardRow& row, BoardHost& host, std::string game_file, std::string game_path,
                 std::vector<std::string> rom_list);
  // Last in the final constructor: the debugger sees the finished board.
  void start_thread(bool run);
  // Reel set-up from the layout, then the shared run loop over the board's step.
  void run_board_loop();

 private:
  const BoardRow& row_;
};
