/*
 * Reads a game's listed ROM files into buffers and copies them into a board's memory, packed
 * against the top of the image or upwards from address zero. Opening and placing are separate
 * steps joined by a list of RomFile in the game's own order. Files that cannot be opened or read
 * are missing from that list.
 */
#include "boards/board_system.h"

#include <algorithm>

#include "platform/file_util.h"

std::vector<RomFile> open_rom_files(const TSystem& system, std::size_t rom_space) {
  std::vector<RomFile> roms;
  for (const std::string& name : system.rom_list) {
    std::filesystem::path p = system.RomPath(name);
    InputFile f(p);
    if (!f.is_open()) {
      system.RomNotRead(f.refusal());
      continue;
    }
    RomFile rom{p, {}, false};
    uint8_t first = 0;
    // An empty file fails this one-byte read and is handled as binary.
    rom.intel_hex = f.read(&first, 1) == 1 && first == ':';
    // HEX text is larger than the image it holds; its loader bounds itself.
    if (!rom.intel_hex) {
      auto bytes = system.ReadRomFile(p, rom_space);
      if (!bytes) continue;
      rom.bytes = std::move(*bytes);
    }
    roms.push_back(std::move(rom));
  }
  return roms;
}

void place_rom_files(const std::vector<RomFile>& roms, uint8_t* memory, std::size_t memory_size,
                     std::size_t image_size) {
  std::uintmax_t total = 0;
  for (const RomFile& r : roms) total += r.bytes.size();
  // With an image of 0x10000 and 0xC000 bytes in total, filling starts at 0x4000; a set as large
  // as the image starts at 0.
  std::size_t at = total < image_size ? image_size - static_cast<std::size_t>(total) : 0;
  for (std::size_t i = roms.size(); i-- > 0 && at < memory_size;) {
    const std::size_t n = std::min(memory_size - at, roms[i].bytes.size());
    std::copy_n(roms[i].bytes.begin(), n, memory + at);
    at += n;
  }
}

void load_rom_files_in_order(const std::vector<RomFile>& roms, uint8_t* memory,
                             std::size_t memory_size) {
  std::size_t at = 0;
  for (const RomFile& r : roms) {
    if (at >= memory_size) break;
    const std::size_t n = std::min(memory_size - at, r.bytes.size());
    std::copy_n(r.bytes.begin(), n, memory + at);
    at += n;
  }
}
