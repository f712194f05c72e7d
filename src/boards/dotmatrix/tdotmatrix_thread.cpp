/*
 * Runs the display board's thread and carries command bytes to it from the main board's thread.
 * PushCommandByte works on the producer side of the ring, while RunLoop steps the CPU that empties
 * it. The memory methods give the debugger a view without the side effects of a bus read.
 */
#include "boards/dotmatrix/tdotmatrix_thread.h"

#include <algorithm>
#include <thread>

#include "cpu/m6809/mc6809_disasm.h"
#include "machine/display_refresh.h"

extern const BoardRow kDotmatrixRow;

TDOTMATRIX::TDOTMATRIX(BoardHost& host, std::string game_file, std::string game_path,
                       std::vector<std::string> rom_list, bool start)
    : BoardSystem(kDotmatrixRow, host, std::move(game_file), std::move(game_path),
                  std::move(rom_list)) {
  start_thread(start);
}

TDOTMATRIX::~TDOTMATRIX() {
  // Shutdown is called here, while the board and this class's overrides still exist; both are gone
  // once the base destructor runs.
  Shutdown();
}

void TDOTMATRIX::PushCommandByte(uint8_t byte) {
  if (dropping_) {
    // A reader stopped in its debugger must not slow the main board to one byte per wait.
    if (!board.ring_drained()) return;
    dropping_ = false;
  }
  if (board.try_push(byte)) return;
  // The reader is behind: wait a while for room rather than overwrite.
  ++full_ring_waits_;
  const auto until = std::chrono::steady_clock::now() + kFullRingWait;
  while (std::chrono::steady_clock::now() < until) {
    std::this_thread::yield();
    if (board.try_push(byte)) return;
  }
  // The byte that waited is lost as well, and the flag keeps the wait and the log line to one per
  // episode.
  dropping_ = true;
  Log("Dot matrix command ring full: bytes dropped until the display board has read the ring");
}

void TDOTMATRIX::RunLoop() {
  board.step_counter = 0;
  ResetBoard();
  RunSteps(board, settings.machine_options.DMDelay);
}

void TDOTMATRIX::LoadRoms() {
  // This board keeps its image in `rom`, not `memory`, so the shared functions are called
  // directly. A 0x8000-byte set lands at 0x8000, which puts its end on the 6809's vectors.
  place_rom_files(open_rom_files(*this, board.rom.size()), board.rom.data(), board.rom.size(),
                  DOTMATRIX::kRomSize);
}

int32_t TDOTMATRIX::ReadMemory(uint32_t address) {
  if (address > 0xFFFF) return -1;
  return board.peek(static_cast<uint16_t>(address));
}

void TDOTMATRIX::WriteMemory(uint32_t address, uint8_t value) {
  if (address < DOTMATRIX::kRamSize) board.ram[address] = value;
}

int32_t TDOTMATRIX::Disassemble(uint32_t address, std::string& text) {
  return disassemble6809([this](uint16_t a) { return board.peek(a); },
                         static_cast<uint16_t>(address), text);
}

void TDOTMATRIX::ClearNvram() {
  board.ram.fill(0);
}
