// The templated halves of Z80Board and Z80BoardThread. Include this only in a Z80 board's own
// .cpp, where the step is instantiated over the final board class so its bus calls inline.
#pragma once

#include <concepts>
#include <cstdio>
#include <type_traits>
#include <utility>

#include "boards/board_start.h"
#include "boards/board_system.h"
#include "boards/z80_board.h"
#include "cpu/z80/z80cpu_disasm.h"
#include "cpu/z80/z80cpu_impl.h"
#include "formats/intel_hex.h"
#include "machine/board_step.h"
#include "machine/display_refresh.h"
#include "machine/settings.h"
#include "machine/sound_bridge.h"

// What every Z80 board's step does. A board with work of its own specialises StepHooks for its
// class on this one; a hook it declares hides the one here, which it calls where it should run.
struct Z80StepHooks {
  [[gnu::always_inline]] static void count_step(Z80Board& self) {
    if (++self.step_counter >= Z80Board::kStepPeriod) self.step_counter = 0;
  }

  [[gnu::always_inline]] static void before_instruction(Z80Board& self) {
    if (self.step_counter % Z80Board::kLedSteps == 0) {
      self.leds.decay();
      if (self.meter_store.tick()) self.owner->CountMeters();
    }
    if (self.step_counter % Z80Board::kLampSteps == 0 && self.lamp_store.decay(lamps::kLamps))
      self.owner->PublishLamps(self.lamp_store, Z80Board::kPushedLamps, &self.leds);
    // The counters keep what a request's last instruction ran past the period, so that the
    // rates stay exact. Outside IM 1 the NMI count stops at its period: it cannot overflow,
    // and the NMI still comes at once when IM 1 is set.
    if (self.irq_cycles >= Z80Board::kIrqPeriod) {
      self.irq_pending = 1;
      self.irq_cycles -= Z80Board::kIrqPeriod;
    }
    if (self.nmi_cycles >= Z80Board::kNmiPeriod) {
      if (self.IM == 1) {
        self.nmi_pending = 1;
        self.nmi_cycles -= Z80Board::kNmiPeriod;
      } else {
        self.nmi_cycles = Z80Board::kNmiPeriod;
      }
    }
  }

  [[gnu::always_inline]] static void after_instruction(Z80Board& self, TraceEntry& entry,
                                                       int cycles, bool) {
    self.nmi_cycles += cycles;
    self.irq_cycles += cycles;
    entry.set_u8(5, self.f());
    entry.set_u8(6, self.a());
    entry.set_u16(8, static_cast<uint16_t>(self.BC));
    entry.set_u16(10, static_cast<uint16_t>(self.DE));
    entry.set_u16(12, static_cast<uint16_t>(self.HL));
    entry.set_u16(14, static_cast<uint16_t>(self.SP));
  }

  // Also in the states that lead to a park, so that a tone runs up to the stop.
  [[gnu::always_inline]] static void step_ended(Z80Board& self) {
    if (self.step_counter % Z80Board::kSoundSteps == 0 && !settings.run_flags.sound_disabled)
      sound_bridge::refill_streams(*self.owner, sound_bridge::source_of(self.psg));
  }
};

// A Z80 board without hooks of its own steps with the family's.
template <class Board>
requires std::derived_from<Board, Z80Board>
struct StepHooks<Board> : Z80StepHooks {
};

template <class Board>
void Z80Board::step_as(Board& board) {
  static_assert(std::is_base_of_v<Z80StepHooks, StepHooks<Board>>,
                "a Z80 board's StepHooks must build on Z80StepHooks, or its interrupts, "
                "refreshes and sound stop");
  run_board_step(*owner, board);
}

template <class Board>
Z80BoardThread<Board>::Z80BoardThread(const BoardRow& row, BoardHost& host, std::string game_file,
                                      std::string game_path, std::vector<std::string> rom_list)
    : TSystem(host, std::move(game_file), std::move(game_path), std::move(rom_list)), row_(row) {
  system_type = row.type;
  // A breakpoint stops in state 2, and every stop parks in state 10.
  set_step_policy({run_states::kStopped, run_states::kReadWatchHit});
}

template <class Board>
void Z80BoardThread<Board>::start_thread(bool run) {
  start_board_thread(*this, board, row_, run);
}

template <class Board>
void Z80BoardThread<Board>::ShowReels() {
  PushReelBank(host(), board.reel_store);
}

template <class Board>
void Z80BoardThread<Board>::ShowLamps() {
  PushLamps(host(), board.lamp_store, Z80Board::kPushedLamps);
  PushLeds(host(), board.leds);
}

template <class Board>
void Z80BoardThread<Board>::CountMeters() {
  output_mailbox.publish_meters(board.meter_store);
}

template <class Board>
void Z80BoardThread<Board>::CountTriacs() {
  output_mailbox.publish_triacs(board.triac_store);
}

template <class Board>
void Z80BoardThread<Board>::ShowLeds() {
  PushLeds(host(), board.leds);
}

template <class Board>
void Z80BoardThread<Board>::ShowTrace() {
  std::vector<std::string> lines = TraceListing(false);
  int index = trace_index;
  char regs[64];
  for (std::string& line : lines) {
    index = (index + 1) % kTraceEntries;
    const TraceEntry& e = trace_ring[static_cast<size_t>(index)];
    if (line.size() < 40) line.resize(40, ' ');
    std::snprintf(regs, sizeof regs, "   %02x %02x %04x %04x %04X %04X", e.u8(5), e.u8(6), e.u16(8),
                  e.u16(10), e.u16(12), e.u16(14));
    line += regs;
  }
  if (DebuggerView* d = debugger()) d->SetCodeLines(std::move(lines));
}

template <class Board>
int32_t Z80BoardThread<Board>::Disassemble(uint32_t address, std::string& text) {
  return disassembleZ80([this](uint32_t a) { return board.memory[a & 0xFFFF]; }, address & 0xFFFF,
                        text);
}

template <class Board>
void Z80BoardThread<Board>::LoadRoms() {
  std::vector<RomFile> raw, hex;
  for (RomFile& r : open_rom_files(*this, board.memory.size()))
    (r.intel_hex ? hex : raw).push_back(std::move(r));
  // No top alignment: the last-listed file starts at 0x0000 and the rest follow it.
  place_rom_files(raw, board.memory.data(), board.memory.size(), 0);
  for (const RomFile& r : hex) load_intel_hex(board.memory, r.path);
  LoadNvramFile(board.memory.data() + Board::kRamBase, Z80Board::kNvramSize);
}

template <class Board>
void Z80BoardThread<Board>::ClearNvram() {
  std::fill_n(board.memory.begin() + Board::kRamBase, Z80Board::kNvramSize, 0);
}

template <class Board>
void Z80BoardThread<Board>::run_board_loop() {
  // The layout belongs to the main thread.
  RunOnMain([this] { SetupReelBank(host(), board.reel_store, Z80Board::kReels, 0); });
  struct Stepper {
    Board& board;
    void execute() { board.step(); }
  } stepper{board};
  RunSteps(stepper, settings.machine_options.Delay);
}
