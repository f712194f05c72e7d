/*
 * Connects the M1A board to its thread: it loads and saves the memory images, runs the step loop
 * and answers the debugger. The constructor sets the step policy and the speech callbacks before
 * it starts the thread, so the board never runs without them. A phrase started by the speech chip
 * comes back through on_start to PlaySample, which hands it to the output mailbox.
 */
#include "boards/m1a/tm1a.h"

#include <algorithm>

#include "cpu/m6809/mc6809_disasm.h"
#include "machine/display_refresh.h"
#include "machine/sound_bridge.h"

extern const BoardRow kM1aRow;

TM1A::TM1A(BoardHost& host, std::string game_file, std::string game_path,
           std::vector<std::string> rom_list, bool start)
    : BoardSystem(kM1aRow, host, std::move(game_file), std::move(game_path), std::move(rom_list)) {
  set_step_policy({.breakpoint_state = run_states::kReadWatchHit});
  board.speech.on_start = [this] { PlaySample(); };
  board.speech.playing = [this](int phrase) { return output_mailbox.sample_playing(phrase); };
  board.speech.rom_loaded = &settings.run_flags.sound_rom_loaded;
  start_thread(start);
}

TM1A::~TM1A() {
  // Called at this level because a virtual call made from a base destructor would no longer reach
  // the overrides of this class.
  Shutdown();
}

void TM1A::RunLoop() {
  // The reels and their lamps are set up before RunSteps, so the first instruction already finds
  // them in place.
  RunOnMain([this] {
    SetupReelBank(host(), board.reel_store, 10, 7);
    LinkReelLamps(*this);
  });
  RunSteps(board, settings.machine_options.Delay);
}

void TM1A::LoadRoms() {
  place_rom_files(open_roms(), board.memory.data(), board.memory.size(), M1A::kImageSize);
  LoadNvramFile(board.memory.data(), M1A::kNvramSize);
}

void TM1A::SaveNvram() {
  SaveNvramFile(board.memory.data(), M1A::kNvramSize);
}

void TM1A::ShowLamps() {
  PushLamps(host(), board.lamp_store, 256);
  PushLeds(host(), board.leds);
}

void TM1A::ShowTrace() {
  ListTrace(true, 40);
}

void TM1A::PlaySample() {
  if (settings.machine_options.sample_rom_kind == 1)
    output_mailbox.start_sample(board.pending_sample, 0);
  else
    output_mailbox.play_on_channel(board.speech.start_phrase, board.speech.start_channel);
}

int32_t TM1A::ReadMemory(uint32_t address) {
  // Reads the array directly and ignores the bank select: the bank stored from 0x10000 up is out
  // of reach and gives -1.
  if (address > 0xFFFF) return -1;
  return board.memory[address];
}

void TM1A::WriteMemory(uint32_t address, uint8_t value) {
  if (address > 0xFFFF) return;
  board.memory[address] = value;
}

int32_t TM1A::Disassemble(uint32_t address, std::string& text) {
  // Sampled once, so all bytes of an instruction are decoded from the same bank even if the board
  // switches meanwhile.
  const int banked = board.bank_select;
  return disassemble6809([this, banked](uint16_t a) { return board.peek(a, banked); },
                         static_cast<uint16_t>(address), text);
}

void TM1A::ClearNvram() {
  // Clears the first 2 KB only; the other 6 KB of the saved 8 KB range keep their contents.
  std::fill(board.memory.begin(), board.memory.begin() + M1A::kRamClear, 0);
}

void TM1A::SaveState(SnapshotWriter& out) {
  board.save_state(out);
}

void TM1A::LoadState(SnapshotReader& in) {
  board.load_state(in);
}

bool TM1A::ReelLampPosition(int lamp, int& reel, int& row) {
  // Three lamps per reel, numbered from row 2 up to row 0: lamp 10 is reel 0 row 2, lamp 21 is
  // reel 3 row 0.
  if (lamp >= 10 && lamp <= 21) {
    reel = (lamp - 10) / 3;
    row = 2 - (lamp - 10) % 3;
    return true;
  }
  // Lamps 22 and 23 belong to no reel, so the base shifts to 12: lamp 24 gives reel 4 row 2 and
  // lamp 29 reel 5 row 0.
  if (lamp >= 24 && lamp <= 29) {
    reel = (lamp - 12) / 3;
    row = 2 - (lamp - 24) % 3;
    return true;
  }
  return false;
}

IoTable TM1A::IoMonitorTable() {
  const M1A* b = &board;
  return {
      {IoRow::kReelRow1, [b] { return io_reel_pair(0, b->reel_store, 0); }},
      {IoRow::kReelRow2, [b] { return io_reel_pair(0, b->reel_store, 2); }},
      {IoRow::kReelRow3, [b] { return io_reel_pair(0, b->reel_store, 4); }},
  };
}
