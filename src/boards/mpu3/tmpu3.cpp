#include "boards/mpu3/tmpu3.h"

#include <algorithm>
#include <fstream>

#include "framework/display_refresh.h"
#include "platform/file_util.h"

TMPU3::TMPU3(BoardHost& host, std::string game_file, std::string game_path,
             std::vector<std::string> rom_list, bool start)
    : TSystem(host, std::move(game_file), std::move(game_path), std::move(rom_list)) {
  system_type = kSystemMPU3;
  set_step_policy({run_states::kStopped, run_states::kReadWatchHit});
  AttachDebugger(1);
  board.owner = this;
  if (start) Resume();
}

TMPU3::~TMPU3() {
  Shutdown();
}

void TMPU3::RunLoop() {
  // The layout belongs to the main thread.
  RunOnMain([this] { SetupReels(host(), board.reel_store, MPU3::kReels); });
  RunSteps(board, settings.machine_options.Delay);
}

void TMPU3::LoadRoms() {
  struct Rom {
    std::filesystem::path path;
    std::uintmax_t size;
  };
  std::vector<Rom> roms;
  std::uintmax_t total = 0;
  bool hex = false;
  for (const std::string& name : rom_list) {
    std::filesystem::path p = RomPath(name);
    std::ifstream f(p, std::ios::binary | std::ios::ate);
    if (!f) continue;
    const auto size = static_cast<std::uintmax_t>(f.tellg());
    f.seekg(0);
    if (size > 0 && f.get() == ':') hex = true;
    roms.push_back({std::move(p), size});
    total += size;
  }
  if (hex) {
    if (!rom_list.empty()) LoadIntelHex(board.memory, RomPath(rom_list.front()));
  } else {
    // The last listed file comes first, so a set below 64 KB ends at 0xFFFF.
    std::size_t at = total < MPU3::kImageSize ? MPU3::kImageSize - total : 0;
    for (std::size_t i = roms.size(); i-- > 0 && at < board.memory.size();) {
      const std::size_t room = board.memory.size() - at;
      if (!read_file_into(roms[i].path, board.memory.data() + at, room)) continue;
      at += static_cast<std::size_t>(std::min<std::uintmax_t>(room, roms[i].size));
    }
  }
  LoadNvramFile(board.memory.data(), MPU3::kNvramSize);
}

void TMPU3::SaveNvram() {
  SaveNvramFile(board.memory.data(), MPU3::kNvramSize);
}

void TMPU3::ShowAlpha() {
  PushAlpha(host(), &board.alpha_display, 1);
}

void TMPU3::ShowReels() {
  PushReels(host(), board.reel_store);
}

void TMPU3::ShowLamps() {
  PushLamps(host(), board.lamp_store, MPU3::kLamps);
}

void TMPU3::CountMeters() {
  AccountMeters(host(), board.meter_store);
}

void TMPU3::CountTriacs() {
  AccountTriacsSense(host(), board.triac_store);
}

void TMPU3::ShowTrace() {
  ListTrace(false);
}

void TMPU3::ShowLeds() {
  PushLeds(host(), board.leds);
}

void TMPU3::SyncUpdateMeterSense() {
  RunOnMain([this] { UpdateMeterSense(host(), board.meter_store); });
}

void TMPU3::MonitorMeters() {
  if (IoMonitorView* m = host().io_monitor) m->ShowMeters(board.pia[1].ora);
}

void TMPU3::MonitorTriacs() {
  if (IoMonitorView* m = host().io_monitor) m->ShowTriacs(board.triac_store.value);
}

void TMPU3::MonitorStrobe() {
  if (IoMonitorView* m = host().io_monitor) m->ShowStrobe(board.decoder.column);
}

void TMPU3::MonitorLampDrive() {
  if (IoMonitorView* m = host().io_monitor) m->ShowLampDrives(board.pia[1].orb);
}

void TMPU3::MonitorReels() {
  if (IoMonitorView* m = host().io_monitor) m->ShowReels12(board.pia[2].ora, 0, 0);
}

void TMPU3::ResetBoard() {
  board.reset_board();
}

int32_t TMPU3::GetPC() {
  return static_cast<int32_t>(board.pc);
}

int32_t TMPU3::ReadMemory(uint32_t address) {
  if (address > 0xFFFF) return -1;
  return board.peek(address);
}

void TMPU3::WriteMemory(uint32_t address, uint8_t value) {
  if (address > 0xFFFF) return;
  board.poke(address, value);
}

int32_t TMPU3::Disassemble(uint32_t address, std::string& text) {
  return disassemble6800(
      0, static_cast<uint16_t>(address), [this](uint16_t a) { return board.peek(a); }, text);
}

void TMPU3::ClearNvram() {
  std::fill_n(board.memory.begin(), MPU3::kClearedNvram, 0);
}
