#include "boards/mpu4/tmpu4.h"

#include <algorithm>

#include "cpu/m6809/mc6809_disasm.h"

extern const BoardRow kMpu4Row;

TMPU4::TMPU4(BoardHost& host, std::string game_file, std::string game_path,
             std::vector<std::string> rom_list, bool start)
    : BoardSystem(kMpu4Row, host, std::move(game_file), std::move(game_path), std::move(rom_list)) {
  board.speech.request_start = [this] { PlaySample(); };
  start_thread(start);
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
  // A set of up to 64 KB ends at 0xFFFF of image 0; a larger one runs on into the next images.
  place_roms(open_roms());
  std::fill(board.memory.begin() + 0x0800, board.memory.begin() + 0x1000, 0);
  LoadNvramFile(board.memory.data(), MPU4::kRamSize);
}

void TMPU4::SaveNvram() {
  SaveNvramFile(board.memory.data(), MPU4::kRamSize);
}

void TMPU4::ShowLamps() {
  PushLamps(host(), board.lamp_store, 256);
  PushLeds(host(), board.leds);
}

void TMPU4::PlaySample() {
  output_mailbox.start_sample(board.speech.start_sample, board.speech.start_channel);
}

IoTable TMPU4::IoMonitorTable() {
  const MPU4* b = &board;
  using Reading = std::optional<IoReading>;
  auto port = [b](int pia, bool port_b) {
    const mc6821& p = b->pia[static_cast<std::size_t>(pia)];
    return static_cast<uint32_t>(port_b ? p.orb : p.ora);
  };
  return {
      {IoRow::kTriacs, [port] { return IoReading{port(MPU4::kPiaSwitches, true)}; }},
      // Port B of the reel PIA drives the meters only in the wirings that leave it to them.
      {IoRow::kMeters,
       [port]() -> Reading {
         const int wiring = settings.machine_options.Reel;
         if (wiring != 0 && wiring != 5) return std::nullopt;
         return IoReading{port(MPU4::kPiaReels, true)};
       }},
      {IoRow::kReelRow1,
       [b, port] {
         return IoReading{port(MPU4::kPiaReels, false),
                          {b->reel_store.position[2], b->reel_store.position[3]}};
       }},
      {IoRow::kReelRow2,
       [b, port] {
         return IoReading{port(MPU4::kPiaSound, true),
                          {b->reel_store.position[0], b->reel_store.position[1]}};
       }},
      // The fifth and sixth reels on port B of the reel PIA, by wiring.
      {IoRow::kReelRow3,
       [b, port]() -> Reading {
         const auto& pos = b->reel_store.position;
         std::array<int, 2> shown;
         switch (settings.machine_options.Reel) {
           case 1:
             shown = {pos[4], 0};
             break;
           case 2:
             shown = {pos[4], pos[5]};
             break;
           case 3:
           case 4:
             shown = {0, pos[4]};
             break;
           default:
             return std::nullopt;
         }
         return IoReading{port(MPU4::kPiaReels, true), shown};
       }},
      {IoRow::kStrobe, [b] { return IoReading{b->decoder.column}; }},
      io_switch_row(),
      // The lamp and segment lines are latched only while the decoder is enabled.
      {IoRow::kLampDrives,
       [b, port]() -> Reading {
         if (!b->decoder.enabled) return std::nullopt;
         return IoReading{port(MPU4::kPiaLamps, true) << 8 | port(MPU4::kPiaLamps, false)};
       }},
      {IoRow::kSegments,
       [b, port]() -> Reading {
         if (!b->decoder.enabled) return std::nullopt;
         return IoReading{~port(MPU4::kPiaLeds, false) & 0xFF};
       }},
      {IoRow::kAuxRow1, [port] { return IoReading{port(MPU4::kPiaAux, false)}; }},
      {IoRow::kAuxRow2,
       [port] { return IoReading{(InputMatrix[7] | port(MPU4::kPiaAux, true)) & 0xFF}; }},
      // A press of an input of matrix bytes 4 and 5 shows the byte in the same rows.
      io_matrix_row(IoRow::kAuxRow1, 4),
      io_matrix_row(IoRow::kAuxRow2, 5),
  };
}

int32_t TMPU4::ReadMemory(uint32_t address) {
  return board.peek(address, board.bank);
}

void TMPU4::WriteMemory(uint32_t address, uint8_t value) {
  board.poke(address, value);
}

int32_t TMPU4::Disassemble(uint32_t address, std::string& text) {
  const int image = board.bank;
  return disassemble6809([this, image](uint32_t a) { return board.peek(a & 0xFFFF, image); },
                         address, text);
}

int32_t TMPU4::DisassembleTrace(uint32_t entry_address, std::string& text) {
  // The entry's own bank, read without selecting it on the running board.
  const int image = static_cast<int>(entry_address >> 16) & (MPU4::kImages - 1);
  return disassemble6809([this, image](uint32_t a) { return board.peek(a & 0xFFFF, image); },
                         entry_address & 0xFFFF, text);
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
  // The loader shows the loaded state itself; what was handed over before no longer holds.
  board.shown_leds = ShownLeds{};
  display_mailbox.discard();
  output_mailbox.discard();
}

bool TMPU4::ReelLampPosition(int lamp, int& reel, int& row) {
  const auto& b = settings.board_options;
  const int column = lamp / 8 - b.reel_lamp_x;
  reel = lamp % 8 - b.reel_lamp_y;
  row = column + b.TwoLines;
  return column >= 0 && column <= 2 && reel >= 0 && reel <= 6 && row >= 0 && row <= 2;
}
