/*
 * Connects the board to its host: fills the board's memory, steps it, and pushes alpha, reel, lamp
 * and sample state outward. One array holds the ROM followed by the RAM, so the NV-RAM operations
 * here work from offset kRomSize.
 */
#include "boards/impact/timpact.h"

#include <algorithm>

#include "machine/display_refresh.h"
#include "machine/settings.h"

extern const BoardRow kImpactRow;

TIMPACT::TIMPACT(BoardHost& host, std::string game_file, std::string game_path,
                 std::vector<std::string> rom_list, bool start)
    : M68kBoardThread(kImpactRow, host, std::move(game_file), std::move(game_path),
                      std::move(rom_list)) {
  // Started in this body because the overrides of this class are not in effect while the base is
  // being constructed.
  start_thread(start);
}

TIMPACT::~TIMPACT() {
  Shutdown();
}

void TIMPACT::RunLoop() {
  // The layout belongs to the main thread.
  RunOnMain([this] {
    SetupReelBank(host(), board.reel_store, kReelSlots, kReelDisplayOffset);
    LinkReelLamps(*this);
  });
  RunSteps(board, settings.machine_options.Delay);
}

void TIMPACT::LoadRoms() {
  // File n fills every second byte from its pair's start; what lies past the ROM area is
  // dropped, and a file that does not open still uses up its position.
  std::vector<uint8_t> chunk;
  for (std::size_t n = 0; n < rom_list.size(); ++n) {
    const std::size_t start = (n / 2) * IMPACT::kRomSize + (n & 1);
    if (start >= IMPACT::kRomSize) break;
    // Rounds so both halves fit: starts 0 and 1 each give 0x80000 bytes, and the odd half ends at
    // index 0xFFFFF.
    chunk.resize((IMPACT::kRomSize - start + 1) / 2);
    const auto got = ReadRomInto(RomPath(rom_list[n]), chunk.data(), chunk.size());
    for (std::size_t i = 0; i < got.value_or(0); ++i) board.memory[start + 2 * i] = chunk[i];
  }
  // A short file leaves 0xFF after its end; a missing one leaves the RAM as it was.
  std::vector<uint8_t> ram(IMPACT::kRamSize, 0xFF);
  if (LoadNvramFile(ram.data(), ram.size()))
    std::copy(ram.begin(), ram.end(), board.memory.begin() + IMPACT::kRomSize);
}

void TIMPACT::SaveNvram() {
  SaveNvramFile(board.memory.data() + IMPACT::kRomSize, IMPACT::kRamSize);
}

void TIMPACT::ShowStatus() {
  output_mailbox.publish_status(board.status << 4);
}

void TIMPACT::ShowAlpha() {
  PushAlpha(host(), &board.alpha_display, 1);
}

void TIMPACT::ShowReels() {
  PushReelBank(host(), board.reel_store);
}

void TIMPACT::ShowLamps() {
  PushLamps(host(), board.lamp_store, 256);
  PushLeds(host(), board.leds);
}

void TIMPACT::PlaySample() {
  output_mailbox.start_sample(board.sample, 0);
}

IoTable TIMPACT::IoMonitorTable() {
  const IMPACT* b = &board;
  // The readers keep a plain pointer to the board, so the table must not outlive this object.
  return {
      {IoRow::kTriacs, [b] { return IoReading{b->triac_store.value}; }},
      {IoRow::kMeters, [b] { return IoReading{b->meter_store.meter_byte}; }},
      {IoRow::kReelRow1, [b] { return io_reel_pair(b->reel_word >> 8, b->reel_store, 2); }},
      {IoRow::kReelRow2, [b] { return io_reel_pair(b->reel_word, b->reel_store, 0); }},
      {IoRow::kReelRow3, [b] { return io_reel_pair(b->reel_byte, b->reel_store, 4); }},
  };
}

void TIMPACT::ClearNvram() {
  std::fill_n(board.memory.begin() + IMPACT::kRomSize, IMPACT::kRamSize, 0);
}

void TIMPACT::SaveState(SnapshotWriter& out) {
  board.save_state(out);
}

void TIMPACT::LoadState(SnapshotReader& in) {
  board.load_state(in);
}

// Each group of 16 lamps serves two reels with its first six columns, rows counted downwards: lamp
// 20 is r 1, c 4, giving reel 3, row 1. Negatives are refused first, since -1 / 16 is 0 and would
// pass the range test. On false, reel and row stay untouched.
bool TIMPACT::ReelLampPosition(int lamp, int& reel, int& row) {
  if (lamp < 0) return false;
  const int r = lamp / 16, c = lamp % 16;
  if (r >= 3 || c >= 6) return false;
  reel = 2 * r + c / 3;
  row = 2 - c % 3;
  return true;
}
