/*
 * Loads and unscrambles the program ROM, runs the board's step loop and connects the board's state
 * to the display, sound, debugger and snapshots. LoadRoms() must finish before the CPU runs, since
 * the CPU reads the decoded image. Debugger disassembly goes through the board's peek(), so it
 * follows the banked window.
 */
#include "boards/scorpion2/tscorpion2.h"

#include <algorithm>

#include "cpu/m6809/mc6809_disasm.h"
#include "machine/display_refresh.h"

namespace {

constexpr uint16_t kAddressWeights[16] = {0x0800, 0x1000, 0x0001, 0x0004, 0x0008, 0x0020,
                                          0x0080, 0x0200, 0x0100, 0x0040, 0x0002, 0x0010,
                                          0x0400, 0x2000, 0x4000, 0x8000};
constexpr uint8_t kDataWeights[8] = {0x02, 0x08, 0x20, 0x40, 0x10, 0x04, 0x01, 0x80};

}  // namespace

extern const BoardRow kScorpion2Row;

// The thread starts last, once the base is built, because it calls this class's overrides.
TSCORPION2::TSCORPION2(BoardHost& host, std::string game_file, std::string game_path,
                       std::vector<std::string> rom_list, bool start)
    : BoardSystem(kScorpion2Row, host, std::move(game_file), std::move(game_path),
                  std::move(rom_list)) {
  start_thread(start);
}

// Shutdown() belongs in this destructor: the overrides the thread uses are gone once the base
// destructor runs.
TSCORPION2::~TSCORPION2() {
  Shutdown();
}

// Each set source bit contributes its weight: 0x0005 has bits 0 and 2, giving 0x0800 | 0x0001 =
// 0x0801. Bits 13 to 15 map to themselves, so bytes stay within their 8 KB bank.
uint16_t TSCORPION2::map_address(uint16_t address) {
  uint16_t out = 0;
  for (int k = 0; k < 16; ++k)
    if (address & (1u << k)) out = static_cast<uint16_t>(out | kAddressWeights[k]);
  return out;
}

uint8_t TSCORPION2::map_data(uint8_t data) {
  uint8_t out = 0;
  for (int k = 0; k < 8; ++k)
    if (data & (1u << k)) out = static_cast<uint8_t>(out | kDataWeights[k]);
  return out;
}

// Needs a scratch copy, as writing in place would overwrite bytes not yet moved. Run it once per
// loaded image; a second pass would scramble it again.
void TSCORPION2::decode_rom(std::array<uint8_t, SCORPION2::kRomSize>& image) {
  std::vector<uint8_t> decoded(SCORPION2::kRomSize);
  for (uint32_t i = 0; i < SCORPION2::kRomSize; ++i)
    decoded[map_address(static_cast<uint16_t>(i))] = map_data(image[i]);
  std::copy(decoded.begin(), decoded.end(), image.begin());
}

void TSCORPION2::RunLoop() {
  RunOnMain([this] {
    SetupReelBank(host(), board.reel_store, 10, 5);
    LinkReelLamps(*this);
  });
  RunSteps(board, settings.machine_options.Delay);
}

void TSCORPION2::LoadRoms() {
  place_rom_files(open_rom_files(*this, board.rom.size()), board.rom.data(), board.rom.size(),
                  SCORPION2::kRomSize);
  decode_rom(board.rom);
  LoadNvramFile(board.ram.data(), SCORPION2::kRamSize);
}

void TSCORPION2::SaveNvram() {
  SaveNvramFile(board.ram.data(), SCORPION2::kRamSize);
}

void TSCORPION2::ShowAlpha() {
  PushBfmAlpha(host(), board.bfm_display);
}

void TSCORPION2::ShowLamps() {
  PushLamps(host(), board.lamp_store, lamps::kLamps);
  PushLeds(host(), board.leds);
}

void TSCORPION2::PlaySample() {
  output_mailbox.start_sample(board.sample_number, 0);
}

// Above the RAM this indexes the ROM image directly, without applying the bank register as peek()
// does. Addresses over 0xFFFF give -1.
int32_t TSCORPION2::ReadMemory(uint32_t address) {
  if (address > 0xFFFF) return -1;
  if (address < SCORPION2::kRamSize) return board.ram[address];
  return board.rom[address];
}

void TSCORPION2::WriteMemory(uint32_t address, uint8_t value) {
  if (address < SCORPION2::kRamSize) board.ram[address] = value;
}

int32_t TSCORPION2::Disassemble(uint32_t address, std::string& text) {
  const uint8_t bank = board.bank_register;
  return disassemble6809([this, bank](uint16_t a) { return board.peek(a, bank); },
                         static_cast<uint16_t>(address), text);
}

// The bank travels in bits 16 to 23 of the entry, so a traced line still decodes after the program
// switches banks: 0x026010 is address 0x6010 in bank 2, read from ROM offset 0x4010.
int32_t TSCORPION2::DisassembleTrace(uint32_t entry_address, std::string& text) {
  const auto bank = static_cast<uint8_t>(entry_address >> 16);
  return disassemble6809([this, bank](uint16_t a) { return board.peek(a, bank); },
                         static_cast<uint16_t>(entry_address), text);
}

void TSCORPION2::ClearNvram() {
  board.ram.fill(0);
}

void TSCORPION2::SaveState(SnapshotWriter& out) {
  board.save_state(out);
}

void TSCORPION2::LoadState(SnapshotReader& in) {
  board.load_state(in);
}

// Atomic updates keep a concurrent change to another bit from being lost. Relaxed order is enough
// because no other data is published through this byte.
void TSCORPION2::SetAuxBits(int mask, bool set) {
  const auto m = static_cast<uint8_t>(mask);
  if (set)
    board.aux_inputs.fetch_or(m, std::memory_order_relaxed);
  else
    board.aux_inputs.fetch_and(static_cast<uint8_t>(~m), std::memory_order_relaxed);
}

IoTable TSCORPION2::IoMonitorTable() {
  const SCORPION2* b = &board;
  // The byte last written to a pair of reels is the two coil patterns they hold.
  auto written = [b](int first) {
    // The first reel fills the low nibble: patterns 3 and 5 give 0x53.
    const auto& r = b->reel_store.reels;
    return static_cast<uint32_t>(r[first].last_phase | r[first + 1].last_phase << 4);
  };
  return {
      {IoRow::kReelRow1, [b, written] { return io_reel_pair(written(0), b->reel_store, 0); }},
      {IoRow::kReelRow2, [b, written] { return io_reel_pair(written(2), b->reel_store, 2); }},
  };
}
