#include "boards/scorpion4/tscorpion4.h"

#include <algorithm>
#include <fstream>

#include "cpu/m68000/mc68000_disasm.h"
#include "machine/display_refresh.h"
#include "machine/settings.h"
#include "platform/file_util.h"

TSCORPION4::TSCORPION4(BoardHost& host, std::string game_file, std::string game_path,
                       std::vector<std::string> rom_list, bool start)
    : TSystem(host, std::move(game_file), std::move(game_path), std::move(rom_list)) {
  system_type = kSystemSCORPION4;
  set_step_policy({.park_state = run_states::kStopped, .breakpoint_state = run_states::kStop});
  const DiagSink sink{host.ui, host.log};
  board.log = sink;
  board.duart.log = sink;
  board.reel_store.log = sink;
  board.alpha_display.log = sink;
  board.sec.log = sink;
  board.sec.ui = host.ui;
  board.sec.view = host.sec;
  board.hopper.log = sink;
  AttachDebugger(1);
  board.owner = this;
  if (start) Resume();
}

TSCORPION4::~TSCORPION4() {
  Shutdown();
}

std::filesystem::path TSCORPION4::EepromPath() const {
  std::string name = NvramPath().string();
  name.replace(name.size() - 3, 3, "eep");
  return name;
}

void TSCORPION4::RunLoop() {
  // The layout belongs to the main thread.
  RunOnMain([this] { SetupReelBank(host(), board.reel_store, kReelSlots, kReelDisplayOffset); });
  RunSteps(board, settings.machine_options.Delay);
}

void TSCORPION4::LoadRoms() {
  // File n fills every second byte from its pair's start, the first of a pair on the odd
  // bytes; what lies past the ROM is dropped, and a file that does not open still uses up
  // its position.
  std::vector<char> chunk;
  for (std::size_t n = 0; n < rom_list.size(); ++n) {
    const std::size_t start = (n / 2) * kPairSpan + ((n & 1) ? 0 : 1);
    if (start >= SCORPION4::kRomSize) break;
    std::ifstream f(RomPath(rom_list[n]), std::ios::binary);
    if (!f) continue;
    chunk.resize((SCORPION4::kRomSize - start + 1) / 2);
    f.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    const auto got = static_cast<std::size_t>(f.gcount());
    for (std::size_t i = 0; i < got; ++i) board.rom[start + 2 * i] = static_cast<uint8_t>(chunk[i]);
  }
  LoadNvramFile(board.ram.data(), board.ram.size());
  read_file_into(EepromPath(), board.eeprom.data(), SCORPION4::kEepromUsed);
}

void TSCORPION4::SaveNvram() {
  SaveNvramFile(board.ram.data(), board.ram.size());
  // The EEPROM holds the machine's settings: losing it at every stop would reset them.
  const std::string err =
      write_file_replacing(EepromPath(), board.eeprom.data(), SCORPION4::kEepromUsed);
  if (!err.empty()) Log("EEPROM not saved: " + err);
}

void TSCORPION4::ShowAlpha() {
  PushBfmAlpha(host(), board.alpha_display);
}

void TSCORPION4::ShowReels() {
  PushReelBank(host(), board.reel_store);
}

void TSCORPION4::ShowLamps() {
  PushLamps(host(), board.lamp_store, SCORPION4::kLamps);
}

void TSCORPION4::CountMeters() {
  AccountMeters(host(), board.meter_store);
}

void TSCORPION4::CountTriacs() {
  AccountTriacs(host(), board.triac_store);
}

void TSCORPION4::CountSec() {
  AccountSec(host(), board.sec);
}

void TSCORPION4::ShowTrace() {
  ListTrace(false);
}

void TSCORPION4::ShowLeds() {
  PushLeds(host(), board.leds);
}

void TSCORPION4::MonitorMeters() {
  if (IoMonitorView* m = host().io_monitor) m->ShowMeters(board.meter_latch);
}

void TSCORPION4::MonitorReels() {
  IoMonitorView* m = host().io_monitor;
  if (!m) return;
  const auto& r = board.reel_store.reels;
  m->ShowReels12(board.SIM.byte(sim_module::PADAT), r[0].position, r[1].position);
  m->ShowReels34(board.SIM.byte(sim_module::PBDAT), r[2].position, r[3].position);
  m->ShowReels56(static_cast<uint8_t>(~board.duart.output_pins), r[4].position, r[5].position);
}

void TSCORPION4::ResetBoard() {
  board.reset_board();
}

int32_t TSCORPION4::GetPC() {
  return static_cast<int32_t>(board.PC);
}

int32_t TSCORPION4::ReadMemory(uint32_t address) {
  return board.peek(address);
}

void TSCORPION4::WriteMemory(uint32_t address, uint8_t value) {
  board.poke(address, value);
}

int32_t TSCORPION4::Disassemble(uint32_t address, std::string& text) {
  return disassemble68000(
      [this](uint32_t a) {
        const int32_t v = board.peek(a);
        return static_cast<uint8_t>(v < 0 ? 0 : v);
      },
      address, text);
}

void TSCORPION4::ClearNvram() {
  board.ram.fill(0);
}
