#include "boards/scorpion4/tscorpion4.h"

#include <algorithm>

#include "machine/display_refresh.h"
#include "machine/settings.h"
#include "platform/file_util.h"

extern const BoardRow kScorpion4Row;

TSCORPION4::TSCORPION4(BoardHost& host, std::string game_file, std::string game_path,
                       std::vector<std::string> rom_list, bool start)
    : M68kBoardThread(kScorpion4Row, host, std::move(game_file), std::move(game_path),
                      std::move(rom_list)) {
  board.sec.outlet = &output_mailbox;
  start_thread(start);
}

TSCORPION4::~TSCORPION4() {
  Shutdown();
}

std::filesystem::path TSCORPION4::EepromPath() const {
  std::string name = NvramPath().string();
  if (name.empty()) return {};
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
  std::vector<uint8_t> chunk;
  for (std::size_t n = 0; n < rom_list.size(); ++n) {
    const std::size_t start = (n / 2) * kPairSpan + ((n & 1) ? 0 : 1);
    if (start >= SCORPION4::kRomSize) break;
    chunk.resize((SCORPION4::kRomSize - start + 1) / 2);
    const auto got = ReadRomInto(RomPath(rom_list[n]), chunk.data(), chunk.size());
    for (std::size_t i = 0; i < got.value_or(0); ++i) board.rom[start + 2 * i] = chunk[i];
  }
  LoadNvramFile(board.ram.data(), board.ram.size());
  ReadGameData(EepromPath(), board.eeprom.data(), SCORPION4::kEepromUsed);
}

void TSCORPION4::SaveNvram() {
  SaveNvramFile(board.ram.data(), board.ram.size());
  // The EEPROM holds the machine's settings: losing it at every stop would reset them.
  WriteGameData(EepromPath(), board.eeprom.data(), SCORPION4::kEepromUsed, "EEPROM");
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

void TSCORPION4::CountTriacs() {
  output_mailbox.publish_triacs(board.triac_store);
}

void TSCORPION4::CountSec() {
  output_mailbox.publish_sec(board.sec);
}

IoTable TSCORPION4::IoMonitorTable() {
  SCORPION4* b = &board;
  return {
      {IoRow::kMeters, [b] { return IoReading{b->meter_latch}; }},
      {IoRow::kReelRow1,
       [b] { return io_reel_pair(b->SIM.byte(sim_module::PADAT), b->reel_store, 0); }},
      {IoRow::kReelRow2,
       [b] { return io_reel_pair(b->SIM.byte(sim_module::PBDAT), b->reel_store, 2); }},
      {IoRow::kReelRow3, [b] { return io_reel_pair(~b->duart.output_pins, b->reel_store, 4); }},
  };
}

void TSCORPION4::ClearNvram() {
  board.ram.fill(0);
}
