// What a board shows in the IO monitor: rows of bits, each with a reader over the board's own
// state. The monitor reads them on the main thread while the board is parked, so the board
// never waits for the window and keeps nothing for it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// The monitor's rows, in the window's order; a board's table says which of its outputs each
// one shows.
enum class IoRow : uint8_t {
  kTriacs,      // Triac1-Triac10 from bits 0-9
  kMeters,      // Meter1-Meter8
  kReelRow1,    // Reel11-Reel18 beside Pos3 and Pos4
  kReelRow2,    // Reel21-Reel28 beside Pos1 and Pos2
  kReelRow3,    // Reel31-Reel38 beside Pos5 and Pos6
  kStrobe,      // the lamp strobe column: one of LampSel1-LampSel16
  kSwitches,    // switch bytes 0-3 (bits 0-31), shown beside strobes 0-5
  kLampDrives,  // LampDrv1-LampDrv16
  kSegments,    // seg1-seg8
  kAuxRow1,     // Aux11-Aux18
  kAuxRow2,     // Aux21-Aux28
  kAuxRow3,     // Aux31-Aux38
};
constexpr int kIoRows = 12;

// "Triacs", "ReelRow1" ...
const char* io_row_name(IoRow row);

// The rows and shapes only some boards have, which a board's tab shows or hides.
struct IoVisibility {
  bool third_reel_row = true;  // Reel31-Reel38, Pos5, Pos6
  bool meters78 = true;        // Meter7, Meter8
  bool triacs910 = true;       // Triac9, Triac10
  bool operator==(const IoVisibility&) const = default;
};

struct IoReading {
  uint32_t bits = 0;
  std::array<int, 2> positions{};  // the reel rows' two reel positions
  bool operator==(const IoReading&) const = default;
};

struct IoRowReader {
  IoRow row = IoRow::kTriacs;
  // Nothing while the board does not drive the row (it then keeps what it showed). A row may
  // have several readers; the one whose reading changed last is shown.
  std::function<std::optional<IoReading>()> read;
};

using IoTable = std::vector<IoRowReader>;

// A reel row of a reel bank: coil bits beside the positions of reels first and first + 1, or
// their shown positions where a reel controller moves them.
template <class Bank>
IoReading io_reel_pair(uint32_t phases, const Bank& bank, int first, bool shown = false) {
  const auto& a = bank.reels[first];
  const auto& b = bank.reels[first + 1];
  return {phases & 0xFF, shown ? std::array<int, 2>{a.shown_position, b.shown_position}
                               : std::array<int, 2>{a.position, b.position}};
}

// The switch bytes the strobed columns read.
IoRowReader io_switch_row();
// A row of matrix byte `byte`, as a press of one of its inputs shows it.
IoRowReader io_matrix_row(IoRow row, int byte);
