#include "boards/mpu4/tmpu4.h"

#include <algorithm>
#include <fstream>

#include "cpu/m6809/disasm6809.h"
#include "framework/display_refresh.h"
#include "platform/file_util.h"

TMPU4::TMPU4(BoardHost& host, std::string game_file, std::string game_path,
             std::vector<std::string> rom_list, bool start)
    : TSystem(host, std::move(game_file), std::move(game_path), std::move(rom_list)) {
  system_type = kSystemMPU4;
  AttachDebugger(1);
  board.owner = this;
  board.speech.request_start = [this] { SyncPlaySample(); };
  if (start) Resume();
}

TMPU4::~TMPU4() {
  Shutdown();
}

void TMPU4::RunLoop() {
  // The layout belongs to the main thread.
  RunOnMain([this] {
    SetupReels(host(), board.reel_store, reels::kReels);
    LinkReelLamps(*this);
  });
  RunSteps(board, settings.machine_options.Delay);
}

void TMPU4::LoadRoms() {
  std::vector<std::filesystem::path> paths;
  std::vector<std::uintmax_t> sizes;
  std::uintmax_t total = 0;
  for (const std::string& name : rom_list) {
    std::filesystem::path p = RomPath(name);
    std::ifstream f(p, std::ios::binary | std::ios::ate);
    if (!f) continue;
    const auto size = static_cast<std::uintmax_t>(f.tellg());
    paths.push_back(std::move(p));
    sizes.push_back(size);
    total += size;
  }
  std::size_t at = total < MPU4::kImageSize ? MPU4::kImageSize - total : 0;
  // The last listed file comes first, so a set of up to 64 KB ends at 0xFFFF of image 0.
  for (std::size_t i = paths.size(); i-- > 0 && at < board.memory.size();) {
    const std::size_t room = board.memory.size() - at;
    auto got = read_file_into(paths[i], board.memory.data() + at, room);
    if (!got) continue;
    at += std::min<std::size_t>(room, static_cast<std::size_t>(sizes[i]));
  }
  std::fill(board.memory.begin() + 0x0800, board.memory.begin() + 0x1000, 0);
  LoadNvramFile(board.memory.data(), MPU4::kRamSize);
}

void TMPU4::SaveNvram() {
  SaveNvramFile(board.memory.data(), MPU4::kRamSize);
}

void TMPU4::ShowAlpha() {
  PushAlpha(host(), &board.alpha_display, 1);
}

void TMPU4::ShowReels() {
  PushReels(host(), board.reel_store);
}

void TMPU4::ShowLamps() {
  PushLamps(host(), board.lamp_store, 256);
  PushLeds(host(), board.leds);
}

void TMPU4::CountMeters() {
  AccountMeters(host(), board.meter_store);
}

void TMPU4::CountTriacs() {
  AccountTriacs(host(), board.triac_store);
}

void TMPU4::ShowTrace() {
  ListTrace(true);
}

void TMPU4::ShowLeds() {
  PushLeds(host(), board.leds);
}

void TMPU4::PlaySample() {
  StartSample(host(), board.speech.start_sample, board.speech.start_channel);
}

void TMPU4::MonitorMeters() {
  if (IoMonitorView* m = io_monitor()) m->ShowMeters(board.pia[MPU4::kPiaReels].orb);
}

void TMPU4::MonitorTriacs() {
  if (IoMonitorView* m = io_monitor()) m->ShowTriacs(board.pia[MPU4::kPiaSwitches].orb);
}

void TMPU4::MonitorStrobe() {
  if (IoMonitorView* m = io_monitor()) m->ShowStrobe(board.decoder.column);
}

void TMPU4::MonitorLampDrive() {
  const mc6821& p = board.pia[MPU4::kPiaLamps];
  if (IoMonitorView* m = io_monitor()) m->ShowLampDrives(static_cast<uint16_t>(p.orb << 8 | p.ora));
}

void TMPU4::MonitorReels() {
  IoMonitorView* m = io_monitor();
  if (!m) return;
  const auto& pos = board.reel_store.position;
  m->ShowReels12(board.pia[MPU4::kPiaReels].ora, pos[2], pos[3]);
  m->ShowReels34(board.pia[MPU4::kPiaSound].orb, pos[0], pos[1]);
}

void TMPU4::ResetBoard() {
  board.reset_board();
}

int32_t TMPU4::GetPC() {
  return static_cast<int32_t>(board.pc);
}

int32_t TMPU4::ReadMemory(uint32_t address) {
  return board.peek(address, board.bank);
}

void TMPU4::WriteMemory(uint32_t address, uint8_t value) {
  board.poke(address, value);
}

int32_t TMPU4::Disassemble(uint32_t address, std::string& text) {
  const int image = board.bank;
  return disassemble6809([this, image](uint16_t a) { return board.peek(a, image); },
                         static_cast<uint16_t>(address), text);
}

int32_t TMPU4::DisassembleTrace(uint32_t entry_address, std::string& text) {
  // The entry's own bank, read without selecting it on the running board.
  const int image = static_cast<int>(entry_address >> 16) & (MPU4::kImages - 1);
  return disassemble6809([this, image](uint16_t a) { return board.peek(a, image); },
                         static_cast<uint16_t>(entry_address), text);
}

void TMPU4::SampleDone(int channel) {
  board.speech.mark_done(channel);
}

void TMPU4::ClearNvram() {
  std::fill(board.memory.begin(), board.memory.begin() + MPU4::kRamSize, 0);
}

void TMPU4::SaveState(SnapshotWriter& out) {
  board.save_state(out);
}

void TMPU4::LoadState(SnapshotReader& in) {
  board.load_state(in);
}

bool TMPU4::ReelLampPosition(int lamp, int& reel, int& row) {
  const auto& b = settings.board_options;
  const int column = lamp / 8 - b.reel_lamp_x;
  reel = lamp % 8 - b.reel_lamp_y;
  row = column + b.TwoLines;
  return column >= 0 && column <= 2 && reel >= 0 && reel <= 6 && row >= 0 && row <= 2;
}
