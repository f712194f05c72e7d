// BoardSystem: the thread base of the 6809 and 6800 boards, whose devices share their names
// (alpha_display, reel_store, meter_store, triac_store, leds, decoder): the refreshes that
// only name those devices (a board without one has no refresh of it), the trace listing, and
// the ROM set loading that places the files at the top of the image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "boards/board_start.h"
#include "boards/board_table.h"
#include "cpu/m6809/mc6809.h"
#include "devices/reel_bank.h"
#include "machine/display_refresh.h"
#include "machine/tsystem.h"

// One file of a game's ROM list that could be opened: its bytes, or for Intel HEX text only
// its name (the HEX loader reads it).
struct RomFile {
  std::filesystem::path path;
  std::vector<uint8_t> bytes;
  bool intel_hex = false;  // starts with ':'
};

// The listed ROM files in list order, each cut at `rom_space` (a larger one, or one that grows
// while it is read, is told as too large); a file that does not open is left out.
std::vector<RomFile> open_rom_files(const TSystem& system, std::size_t rom_space);

// The last listed file comes first, so a set smaller than image_size ends at its top; files
// are cut where the memory ends.
void place_rom_files(const std::vector<RomFile>& roms, uint8_t* memory, std::size_t memory_size,
                     std::size_t image_size);

// The files in list order from the start of memory, each following the previous one; what does
// not fit is not loaded.
void load_rom_files_in_order(const std::vector<RomFile>& roms, uint8_t* memory,
                             std::size_t memory_size);

template <class Board>
class BoardSystem : public TSystem {
 public:
  Board board;

  void ShowAlpha() override { PushAlpha(host(), &board.alpha_display, 1); }
  void ShowReels() override {
    if constexpr (requires { board.reel_store; }) {
      if constexpr (std::is_same_v<decltype(board.reel_store), reel_bank>)
        PushReelBank(host(), board.reel_store);
      else
        PushReels(host(), board.reel_store);
    }
  }
  void CountMeters() override {
    if constexpr (requires { board.meter_store; }) output_mailbox.publish_meters(board.meter_store);
  }
  void CountTriacs() override {
    if constexpr (requires { board.triac_store; }) output_mailbox.publish_triacs(board.triac_store);
  }
  void ShowLeds() override {
    if constexpr (requires { board.leds; }) PushLeds(host(), board.leds);
  }
  // The 6809's register columns beside the listing; the 6800 boards list the code alone.
  void ShowTrace() override { ListTrace(std::is_base_of_v<mc6809, Board>); }
  void ResetBoard() override { board.reset_board(); }
  int32_t GetPC() override { return static_cast<int32_t>(board.pc); }

 protected:
  BoardSystem(const BoardRow& row, BoardHost& host, std::string game_file, std::string game_path,
              std::vector<std::string> rom_list)
      : TSystem(host, std::move(game_file), std::move(game_path), std::move(rom_list)), row_(row) {
    system_type = row.type;
  }
  // Last in the final constructor: the debugger sees the finished board.
  void start_thread(bool run) { start_board_thread(*this, board, row_, run); }
  void place_roms(const std::vector<RomFile>& roms) {
    place_rom_files(roms, board.memory.data(), board.memory.size(), Board::kImageSize);
  }
  std::vector<RomFile> open_roms() const { return open_rom_files(*this, board.memory.size()); }

 private:
  const BoardRow& row_;
};
