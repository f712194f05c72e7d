/*
 * Runs the spACE board on its own thread and gives the debugger access to its memory. ROM and
 * NV-RAM share the board's single image, with NV-RAM in the first 0x2000 bytes, so loading, saving
 * and clearing all depend on that boundary.
 */
#include "boards/space/tspace.h"

#include <algorithm>

#include "cpu/m6800/mc6800_disasm.h"
#include "machine/display_refresh.h"

extern const BoardRow kSpaceRow;

TSPACE::TSPACE(BoardHost& host, std::string game_file, std::string game_path,
               std::vector<std::string> rom_list, bool start)
    : BoardSystem(kSpaceRow, host, std::move(game_file), std::move(game_path),
                  std::move(rom_list)) {
  set_step_policy({.breakpoint_state = run_states::kReadWatchHit});
  // Comes last, so that the step policy is in place before the thread can run.
  start_thread(start);
}

TSPACE::~TSPACE() {
  Shutdown();
}

void TSPACE::RunLoop() {
  RunOnMain([this] { SetupReels(host(), board.reel_store, 5); });
  RunSteps(board, settings.machine_options.Delay);
}

void TSPACE::LoadRoms() {
  // The ROM goes in first: NV-RAM overlays the start of the same image and would otherwise be
  // overwritten.
  place_rom_files(open_roms(), board.memory.data(), board.memory.size(), SPACE::kImageSize);
  LoadNvramFile(board.memory.data(), SPACE::kNvramSize);
}

void TSPACE::SaveNvram() {
  SaveNvramFile(board.memory.data(), SPACE::kNvramSize);
}

void TSPACE::ShowLamps() {
  PushLamps(host(), board.lamp_store, 64);
}

int32_t TSPACE::ReadMemory(uint32_t address) {
  if (address > 0xFFFF) return -1;
  return board.memory[address];
}

void TSPACE::WriteMemory(uint32_t address, uint8_t value) {
  if (address <= 0xFFFF) board.memory[address] = value;
}

int32_t TSPACE::Disassemble(uint32_t address, std::string& text) {
  // The mask wraps operand bytes of an instruction at 0xFFFF round to address 0.
  auto peek = [this](uint32_t a) { return board.memory[a & 0xFFFF]; };
  return board.variant == 1 ? disassemble6301(peek, address & 0xFFFF, text)
                            : disassemble6800(peek, address & 0xFFFF, text);
}

void TSPACE::ClearNvram() {
  std::fill(board.memory.begin(), board.memory.begin() + SPACE::kNvramSize, 0);
}
