// A game's ROM set as a board loads it: one to four files, raw or Intel HEX, then the NV-RAM
// and EEPROM files, into the board the first byte picks; the board is reset and run a little.
// The second byte holds the ROM count (bits 0-1, plus one); the rest is the files in order,
// each ended by fuzz::kSeparator: the ROMs, then the NV-RAM, then the EEPROM. A file the input does
// not reach is absent.
// Each input gets a new board, as a game start does, so that nothing carries over between
// inputs; the boards are large (8 MB of MPU5 ROM), and under AddressSanitizer its quarantine of
// freed boards is most of the resident memory (about 420 MB after 10 minutes, within 512 MB).
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_boards.h"
#include "fuzz_sound.h"

namespace {

void put(const std::string& name, const std::vector<std::string_view>& parts, std::size_t n) {
  if (n < parts.size())
    fuzz::write_scratch(name, reinterpret_cast<const uint8_t*>(parts[n].data()), parts[n].size());
  else
    std::filesystem::remove(fuzz::scratch_dir() / name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // A board that keeps its samples in its program ROM hands them to the engine as it loads.
  fuzz::sample_engine().free_samples();
  const std::size_t roms = (data[1] & 3) + 1u;
  const auto parts = fuzz::split_files(data + 2, size - 2);
  std::vector<std::string> names;
  for (std::size_t n = 0; n < roms; ++n) {
    names.push_back("fuzz.p" + std::to_string(n + 1));
    put(names.back(), parts, n);
  }
  put(GameCompanionName(fuzz::kGameFile, "ram"), parts, roms);
  put(GameCompanionName(fuzz::kGameFile, "eep"), parts, roms + 1);

  const BoardRow& row = fuzz::picked_row(data[0]);
  auto t = fuzz::make_board(row, names);
  if (!t) return 0;
  try {
    t->LoadRoms();
  } catch (const std::exception&) {
    return 0;  // the thread logs it and stops the board
  }
  t->ResetBoard();
  fuzz::run_board(row, *t, 3000);
  return 0;
}
