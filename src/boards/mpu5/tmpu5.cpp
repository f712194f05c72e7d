/*
 * Fills the board's memories from files, runs its steps and passes its outputs on to the mailboxes
 * and the host. LoadRoms builds the ROM image, from which the sound samples and the saved copy are
 * then taken. The Show and Count methods read the live board state, and ShowReelLamps also clears
 * the change flag that a reel unit raises.
 */
#include "boards/mpu5/tmpu5.h"

#include <algorithm>
#include <filesystem>

#include "machine/display_refresh.h"
#include "machine/layout_tables.h"
#include "machine/settings.h"
#include "machine/sound_bridge.h"
#include "platform/file_util.h"

namespace fs = std::filesystem;

namespace {

// Where the file after list place n starts when several files are interleaved.
constexpr uint32_t kNextStart[7] = {0x000001, 0x100000, 0x100001, 0x200000,
                                    0x200001, 0x300000, 0x300001};
// Each file that loads adds this much to the image size, whatever its own length: two files give
// 0x100000.
constexpr uint32_t kImageStep = 0x80000;

}  // namespace

extern const BoardRow kMpu5Row;

TMPU5::TMPU5(BoardHost& host, std::string game_file, std::string game_path,
             std::vector<std::string> rom_list, bool start)
    : M68kBoardThread(kMpu5Row, host, std::move(game_file), std::move(game_path),
                      std::move(rom_list)) {
  // The board's links must be in place before start_thread, after which the new thread may use
  // them.
  board.sec.outlet = &output_mailbox;
  board.serial.switch_inputs = InputMatrix;
  start_thread(start);
}

TMPU5::~TMPU5() {
  // Done here, while the overrides still work: once this destructor ends, virtual calls no longer
  // reach TMPU5.
  Shutdown();
}

void TMPU5::RunLoop() {
  // The layout belongs to the main thread.
  RunOnMain([this] { SetupReels(host(), board.reel_store, kReelSlots); });
  RunSteps(board, settings.machine_options.Delay);
}

void TMPU5::LoadRoms() {
  std::vector<uint8_t>& rom = board.rom;
  uint32_t image = 0;
  if (rom_list.size() == 1) {
    // What lies past the 8 MB image is left out.
    image = static_cast<uint32_t>(
        ReadRomInto(RomPath(rom_list[0]), rom.data(), rom.size()).value_or(0));
  } else {
    std::vector<uint8_t> chunk;
    uint32_t start = 0;
    for (std::size_t place = 0; place < rom_list.size(); ++place) {
      // Counts every second byte from start to the end of the ROM, so the copy below cannot run
      // past it. From start 0 or 1 that is 0x400000 bytes.
      const uint32_t room = start < MPU5::kRomSize ? (MPU5::kRomSize - start + 1) / 2 : 0;
      chunk.resize(room);
      const auto read = ReadRomInto(RomPath(rom_list[place]), chunk.data(), room);
      if (!read) continue;  // the next file takes its place
      const auto got = static_cast<uint32_t>(*read);
      // The first file fills the even bytes from 0 and the second the odd bytes from 1; the third
      // begins the next pair at 0x100000.
      for (uint32_t i = 0; i < got; ++i) rom[start + 2 * i] = chunk[i];
      start = place < std::size(kNextStart) ? kNextStart[place] : start + 2 * got;
      image = std::min<uint32_t>(image + kImageStep, MPU5::kRomSize);
    }
  }
  board.image_size = image;
  sound_bridge::LoadRomSamples(rom.data(), image);

  // A short file leaves 0xFF after its end; a missing one leaves the RAM as it was.
  std::vector<uint8_t> ram(MPU5::kRamSize, 0xFF);
  if (LoadNvramFile(ram.data(), ram.size())) std::copy(ram.begin(), ram.end(), board.ram.begin());

  // The assembled image, written once into the game folder.
  if (game_path.empty()) return;
  const fs::path hex = fs::path(game_path) / kAssembledImage;
  // Written only where no file is; a link in its place is replaced, never written through.
  std::error_code ec;
  // symlink_status looks at the link itself, not its target. If the status can't be read the type
  // is none, and nothing is written.
  const fs::file_type there = fs::symlink_status(hex, ec).type();
  if (there != fs::file_type::not_found && there != fs::file_type::symlink) return;
  const std::string err = write_file_replacing(hex, rom.data(), image);
  if (!err.empty()) Log(err + "\n", MPU5::kLogCategory);
}

void TMPU5::SaveNvram() {
  SaveNvramFile(board.ram.data(), board.ram.size());
}

void TMPU5::ShowStatus() {
  output_mailbox.publish_status(board.asic.status);
}

void TMPU5::ShowAlpha() {
  PushAlpha(host(), board.displays.data(), static_cast<int>(board.displays.size()));
}

void TMPU5::ShowReels() {
  PushReels(host(), board.reel_store);
}

void TMPU5::ShowReelLamps() {
  for (std::size_t u = 0; u < board.reel_units.size(); ++u) {
    reel5& unit = board.reel_units[u];
    if (!unit.lamps_changed) continue;
    std::array<uint8_t, reel5::kChannels> bits{};
    for (std::size_t i = 0; i < bits.size(); ++i) bits[i] = unit.channels[i].lamps;
    // Unit 0 fills lamp places 0-4 and unit 1 places 5-9.
    display_mailbox.publish_reel_lamps(static_cast<int>(u) * reel5::kChannels, bits.data(),
                                       reel5::kChannels);
    unit.lamps_changed = 0;
  }
}

void TMPU5::ShowLamps() {
  PushLamps(host(), board.lamp_store, lamps::kLamps);
}

void TMPU5::CountTriacs() {
  output_mailbox.publish_triacs(board.triac_store);
}

IoTable TMPU5::IoMonitorTable() {
  // The readers keep a pointer to the board and fetch live values at each call, so the table must
  // not outlive this object.
  const MPU5* b = &board;
  return {
      {IoRow::kMeters, [b] { return IoReading{b->asic.reg9}; }},
      {IoRow::kAuxRow1, [b] { return IoReading{b->duart.output_pins}; }},
      {IoRow::kAuxRow2, [b] { return IoReading{b->asic.optic}; }},
  };
}

void TMPU5::CountSec() {
  output_mailbox.publish_sec(board.sec);
}

void TMPU5::ClearNvram() {
  // Changes only the memory; the file keeps its contents until SaveNvram runs.
  board.ram.fill(0);
}
