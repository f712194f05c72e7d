#include "boards/system80/tsys80.h"

#include <algorithm>

#include "boards/board_system.h"
#include "cpu/tms99xx/tms99xx_disasm.h"
#include "cpu/tms99xx/tms99xx_registers.h"
#include "machine/display_refresh.h"
#include "platform/file_util.h"
#include "platform/views.h"

TSYS80::TSYS80(BoardHost& host, std::string game_file, std::string game_path,
               std::vector<std::string> rom_list, bool start)
    : TSystem(host, std::move(game_file), std::move(game_path), std::move(rom_list)) {
  system_type = kSystemSYSTEM80;
  set_step_policy({run_states::kStopped, run_states::kReadWatchHit});
  AttachDebugger(1);
  board.owner = this;
  if (start) Resume();
}

TSYS80::~TSYS80() {
  Shutdown();
}

IoMonitorView* TSYS80::io_monitor() const {
  return settings.run_flags.io_monitor_open.load() ? host().io_monitor : nullptr;
}

void TSYS80::RunLoop() {
  // The layout belongs to the main thread.
  RunOnMain(
      [this] { SetupReelBank(host(), board.reels, SYS80::kReels, SYS80::kReelDisplayOffset); });
  RunSteps(board, settings.machine_options.Delay);
}

void TSYS80::LoadRoms() {
  load_rom_files_in_order(open_rom_files(*this), board.memory.data(), board.memory.size());
  LoadNvramFile(board.memory.data() + SYS80::kRamStart, SYS80::kNvramSize);
}

void TSYS80::SaveNvram() {
  SaveNvramFile(board.memory.data() + SYS80::kRamStart, SYS80::kNvramSize);
}

void TSYS80::ShowReels() {
  PushReelBank(host(), board.reels);
}

void TSYS80::ShowLamps() {
  PushLamps(host(), board.lamp_store, SYS80::kLamps);
}

void TSYS80::CountMeters() {
  AccountMeters(host(), board.meter_store);
}

void TSYS80::CountTriacs() {
  AccountTriacs(host(), board.triac_store);
}

void TSYS80::ShowTrace() {
  ListTrace(true, 40);  // the register columns stay 0: the board traces the PC only
}

void TSYS80::ShowLeds() {
  PushLeds(host(), board.leds);
}

int32_t TSYS80::ReadMemory(uint32_t address) {
  return address < SYS80::kImageSize ? board.memory[address] : -1;
}

void TSYS80::WriteMemory(uint32_t address, uint8_t value) {
  if (address < SYS80::kImageSize) board.memory[address] = value;
}

int32_t TSYS80::Disassemble(uint32_t address, std::string& text) {
  // The CPU sees 14 address bits.
  return disassemble99xx([this](uint32_t a) { return board.memory[a & 0x3FFF]; }, address, text);
}

void TSYS80::ClearNvram() {
  std::fill_n(board.memory.begin() + SYS80::kRamStart, SYS80::kNvramSize, 0);
}

RegisterTable TSYS80::DebugRegisters() {
  return tms99xx_registers(
      board, [this](uint32_t a) { return board.memory[a & 0xFFFF]; },
      [this](uint32_t a, uint8_t v) { board.memory[a & 0xFFFF] = v; });
}
