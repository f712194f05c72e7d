// The IO monitor's shapes without widgets: each Show operation sets the bits of one row, Read
// takes them from the running board's table, and SelectChange says which rows a board's tab
// shows. The window reads and repaints from this on a timer.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "boards/board_table.h"
#include "machine/io_table.h"

class TSystem;

// The window's tabs, in their order; a board's row names the one it opens on.
using IoTab = IoMonitorTab;
constexpr int kIoTabs = 5;

// The tab the "IO Monitor" command opens for a machine type (the M1A's is "MPU5").
IoTab TabForBoard(int machine_type);

// The rows and shapes only some boards have.
struct IoVisibility {
  bool third_reel_row = true;  // Reel31-Reel38, Pos5, Pos6
  bool meters78 = true;        // Meter7, Meter8
  bool triacs910 = true;       // Triac9, Triac10
  bool operator==(const IoVisibility&) const = default;
};
// What the tab shows; the "M1A" tab leaves the rows as they were.
IoVisibility SelectChange(IoTab tab, IoVisibility current);

struct IoShapes {
  std::array<bool, 10> triacs{};
  std::array<bool, 8> meters{};
  // Rows fed by ShowReels12 (Reel11-18), ShowReels34 (Reel21-28), ShowReels56 (Reel31-38).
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

  void ShowTriacs(uint16_t word);
  void ShowMeters(uint8_t bits);
  void ShowReels12(uint8_t phases, int pos1, int pos2);
  void ShowReels34(uint8_t phases, int pos1, int pos2);
  void ShowReels56(uint8_t phases, int pos1, int pos2);
  // Lights select n; strobes 0-5 also show switch byte n (0-3) or n - 4 of the matrix.
  // Strobes outside the sixteen selects change nothing.
  void ShowStrobe(int strobe, const std::array<uint8_t, 4>& matrix);
  void ShowLampDrives(uint16_t word);
  void ShowSegments(uint8_t bits);
  void ShowAux1(uint8_t bits) { show_aux(0, bits); }
  void ShowAux2(uint8_t bits) { show_aux(1, bits); }
  void ShowAux3(uint8_t bits) { show_aux(2, bits); }

 private:
  void show_reels(int row, uint8_t phases, int pos_index, int pos1, int pos2);
  void show_aux(int row, uint8_t bits);
  void show(IoRow row, const IoReading& r, const std::array<uint8_t, 4>& matrix);

  IoShapes shapes_;
  uint32_t generation_ = 0;
  // The last read board and its readings, by table index.
  const TSystem* read_board_ = nullptr;
  int read_type_ = -1;
  std::vector<std::optional<IoReading>> last_;
};
