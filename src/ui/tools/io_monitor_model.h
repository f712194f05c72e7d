// The IO monitor's shapes without widgets: Read sets them from the running board's table, and
// SelectChange says which rows a board's tab shows. The window reads and repaints from this on
// a timer.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "boards/board_table.h"
#include "machine/io_table.h"

class TSystem;

// The window's tabs, in their order, as the board rows name them.
std::vector<const char*> io_tab_names();

// The tab the "IO Monitor" command opens for a machine type (the M1A's is "MPU5").
int TabForBoard(int machine_type);

// What the tab shows; a tab that names no rows (the "M1A" one) leaves them as they were.
IoVisibility SelectChange(int tab, IoVisibility current);

struct IoShapes {
  std::array<bool, 10> triacs{};
  std::array<bool, 8> meters{};
  // Reel rows 1-3 (Reel11-18, Reel21-28, Reel31-38).
  std::array<std::array<bool, 8>, 3> reels{};
  std::array<int, 6> positions{};  // Pos1-Pos6
  std::array<bool, 16> lamp_selects{};
  std::array<bool, 16> lamp_drives{};
  // Switch11-Switch116 and Switch21-Switch216.
  std::array<std::array<bool, 16>, 2> switches{};
  std::array<std::array<bool, 8>, 3> aux{};
  std::array<bool, 8> segments{};
  bool operator==(const IoShapes&) const = default;
};

class IoMonitorModel {
 public:
  static constexpr int kStrobes = 16;

  const IoShapes& shapes() const { return shapes_; }
  uint32_t generation() const { return generation_; }

  // Main thread: parks a running board (one the debugger holds is read where it stands), reads
  // its table and lets it run on. False when the board could not be read now: it is between
  // debugger states, or did not stop within the timeout.
  bool ReadBoard(TSystem& board,
                 std::chrono::milliseconds timeout = std::chrono::milliseconds(200));
  // Shows the table's readings. A row keeps what it shows while its readers give nothing or
  // the same as at the last read; of a row's changed readers the last in the table wins.
  void Read(const IoTable& table);

 private:
  // Lights select n; strobes 0-5 also show switch byte n (0-3) or n - 4 of the matrix.
  // Strobes outside the sixteen selects change nothing.
  void show_strobe(int strobe, const std::array<uint8_t, 4>& matrix);
  void show(IoRow row, const IoReading& r, const std::array<uint8_t, 4>& matrix);

  IoShapes shapes_;
  uint32_t generation_ = 0;
  // The last read board and its readings, by table index.
  const TSystem* read_board_ = nullptr;
  int read_type_ = -1;
  std::vector<std::optional<IoReading>> last_;
};
