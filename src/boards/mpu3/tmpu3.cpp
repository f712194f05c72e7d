/*
 * Runs the board on its own thread and gives the rest of the program access to it. The constructor
 * sets the step policy and then starts the thread, whose RunLoop has the reels laid out on the
 * main thread before it steps the board. The other methods load and save memory, publish lamps and
 * triacs, and serve the debugger and I/O monitor from the board's state.
 */
#include "boards/mpu3/tmpu3.h"

#include <algorithm>

#include "cpu/m6800/mc6800_disasm.h"
#include "formats/intel_hex.h"

extern const BoardRow kMpu3Row;

TMPU3::TMPU3(BoardHost& host, std::string game_file, std::string game_path,
             std::vector<std::string> rom_list, bool start)
    : BoardSystem(kMpu3Row, host, std::move(game_file), std::move(game_path), std::move(rom_list)) {
  set_step_policy({run_states::kStopped, run_states::kReadWatchHit});
  start_thread(start);
}

// Shutdown is called here and not left to the base destructor, where virtual calls would no longer
// reach the overrides of this class.
TMPU3::~TMPU3() {
  Shutdown();
}

void TMPU3::RunLoop() {
  // The layout belongs to the main thread.
  RunOnMain([this] { SetupReels(host(), board.reel_store, MPU3::kReels); });
  RunSteps(board, settings.machine_options.Delay);
}

void TMPU3::LoadRoms() {
  const std::vector<RomFile> roms = open_roms();
  if (std::any_of(roms.begin(), roms.end(), [](const RomFile& r) { return r.intel_hex; })) {
    if (!rom_list.empty()) load_intel_hex(board.memory, RomPath(rom_list.front()));
  } else {
    // A set below 64 KB ends at 0xFFFF.
    place_roms(roms);
  }
  // Loaded after the ROMs, so that an image reaching down to address 0 cannot replace the saved
  // bytes.
  LoadNvramFile(board.memory.data(), MPU3::kNvramSize);
}

void TMPU3::SaveNvram() {
  SaveNvramFile(board.memory.data(), MPU3::kNvramSize);
}

void TMPU3::ShowLamps() {
  PushLamps(host(), board.lamp_store, MPU3::kLamps);
}

void TMPU3::CountTriacs() {
  UpdateTriacSense(board.triac_store);
  output_mailbox.publish_triacs(board.triac_store);
}

IoTable TMPU3::IoMonitorTable() {
  const MPU3* b = &board;
  return {
      {IoRow::kTriacs, [b] { return IoReading{b->triac_store.value}; }},
      // Only where the meters are wired to the display port.
      {IoRow::kMeters,
       [b]() -> std::optional<IoReading> {
         if (settings.board_options.display_port == 0) return std::nullopt;
         return IoReading{b->pia[1].ora};
       }},
      {IoRow::kReelRow1, [b] { return IoReading{b->pia[2].ora}; }},
      {IoRow::kStrobe, [b] { return IoReading{b->decoder.column}; }},
      io_switch_row(),
      {IoRow::kLampDrives, [b] { return IoReading{b->pia[1].orb}; }},
  };
}

// The debugger sees and patches the image itself, not the CPU's mirrors of it.
int32_t TMPU3::ReadMemory(uint32_t address) {
  if (address > 0xFFFF) return -1;
  // 0x1234 reads image byte 0x9234, while 0x8010 stays 0x8010, the byte the CPU cannot see under
  // its RAM mirror.
  return board.memory[address < MPU3::kRamSize ? address : 0x8000 | (address & 0x7FFF)];
}

void TMPU3::WriteMemory(uint32_t address, uint8_t value) {
  if (address > 0xFFFF) return;
  board.memory[address] = value;
}

int32_t TMPU3::Disassemble(uint32_t address, std::string& text) {
  return disassemble6800([this](uint32_t a) { return board.peek(static_cast<uint16_t>(a)); },
                         address, text);
}

void TMPU3::ClearNvram() {
  // Clears 256 of the 1024 saved bytes; the rest survive.
  std::fill_n(board.memory.begin(), MPU3::kClearedNvram, 0);
}
