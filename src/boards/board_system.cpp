#include "boards/board_system.h"

#include <algorithm>

#include "platform/file_util.h"

std::vector<RomFile> open_rom_files(const TSystem& system) {
  std::vector<RomFile> roms;
  for (const std::string& name : system.rom_list) {
    std::filesystem::path p = system.RomPath(name);
    InputFile f(p);
    if (!f.is_open()) {
      if (!f.refusal().empty()) system.ReportFileProblem(f.refusal());
      continue;
    }
    uint8_t first = 0;
    const bool hex = f.read(&first, 1) == 1 && first == ':';
    roms.push_back({std::move(p), f.size(), hex});
  }
  return roms;
}

void place_rom_files(const std::vector<RomFile>& roms, uint8_t* memory, std::size_t memory_size,
                     std::size_t image_size) {
  std::uintmax_t total = 0;
  for (const RomFile& r : roms) total += r.size;
  std::size_t at = total < image_size ? image_size - static_cast<std::size_t>(total) : 0;
  for (std::size_t i = roms.size(); i-- > 0 && at < memory_size;) {
    const std::size_t room = memory_size - at;
    if (!read_file_into(roms[i].path, memory + at, room)) continue;
    at += static_cast<std::size_t>(std::min<std::uintmax_t>(room, roms[i].size));
  }
}

void load_rom_files_in_order(const std::vector<RomFile>& roms, uint8_t* memory,
                             std::size_t memory_size) {
  std::size_t at = 0;
  for (const RomFile& r : roms) {
    if (at >= memory_size) break;
    const std::size_t room = memory_size - at;
    if (!read_file_into(r.path, memory + at, room)) continue;
    at += static_cast<std::size_t>(std::min<std::uintmax_t>(room, r.size));
  }
}
