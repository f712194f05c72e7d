// ROM images: an Intel HEX file into the 64 KB image, and a raw ROM set placed at the top of
// a board's memory; the first byte says where the input splits into two files.
#include <array>
#include <cstdint>
#include <vector>

#include "boards/board_system.h"
#include "formats/intel_hex.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto in = fuzz::select(data, size);
  if (!in.data) return 0;
  static std::array<uint8_t, 65536> memory;
  const auto whole = fuzz::write_scratch("rom.hex", in.data, in.size);
  load_intel_hex(memory, whole);

  const std::size_t cut = in.size * in.which / 255;
  const std::vector<RomFile> set = {
      {"rom.p1", {in.data, in.data + cut}, false},
      {"rom.p2", {in.data + cut, in.data + in.size}, false},
  };
  static std::vector<uint8_t> board(0x10000 + 3 * 0x10000);
  place_rom_files(set, board.data(), board.size(), 0x10000);
  place_rom_files(set, board.data(), 0x10000, 0x10000);
  load_rom_files_in_order(set, board.data(), 0x8000);
  return 0;
}
