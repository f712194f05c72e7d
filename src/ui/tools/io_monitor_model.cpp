/*
 * Turns a board's table of readers into on/off shapes and positions. ReadBoard decides whether the
 * board can be read now and has it parked; Read then calls the readers, compares the results with
 * the last ones and hands changed rows to show, which sets the shapes and raises the generation a
 * view compares. The last readings are kept by table index, so they are dropped when the board
 * changes.
 */
#include "ui/tools/io_monitor_model.h"

#include <cstddef>

#include "machine/tsystem.h"

namespace {

// Copies the low count bits into the shapes from first on, lowest bit first; bits 0x05 turn on
// shapes 0 and 2 and turn the others off. The caller keeps first + count within N and count within
// 32.
template <std::size_t N>
void set_bits(std::array<bool, N>& shapes, uint32_t bits, std::size_t first = 0,
              std::size_t count = N) {
  for (std::size_t i = 0; i < count; ++i) shapes[first + i] = (bits >> i) & 1;
}

}  // namespace

std::vector<const char*> io_tab_names() {
  std::vector<const char*> names;
  for (const IoMonitorTab* t : board_tabs(&BoardRow::io_monitor)) names.push_back(t->caption);
  return names;
}

int TabForBoard(int machine_type) {
  return board_tab_index(board_row(machine_type), &BoardRow::io_monitor);
}

IoVisibility SelectChange(int tab, IoVisibility current) {
  const auto tabs = board_tabs(&BoardRow::io_monitor);
  // A tab bar without a current tab gives -1, which keeps the current rows.
  if (tab < 0 || tab >= static_cast<int>(tabs.size())) return current;
  return tabs[static_cast<std::size_t>(tab)]->shows.value_or(current);
}

void IoMonitorModel::show_strobe(int strobe, const std::array<uint8_t, 4>& matrix) {
  if (strobe < 0 || strobe >= kStrobes) return;
  set_bits(shapes_.lamp_selects, 1u << strobe);
  if (strobe <= 5) {
    // Strobes 4 and 5 show bytes 0 and 1 again. Strobe 3 gives d = 3, so byte 3 goes to the second
    // group, shapes 8 to 15.
    const int d = strobe < 4 ? strobe : strobe - 4;
    // Bytes 0 and 1 fill the first group's two halves, bytes 2 and 3 the second's.
    set_bits(shapes_.switches[static_cast<std::size_t>(d / 2)], matrix[static_cast<std::size_t>(d)],
             static_cast<std::size_t>(d % 2) * 8, 8);
  }
  ++generation_;
}

bool IoMonitorModel::ReadBoard(TSystem& board, std::chrono::milliseconds timeout) {
  // The type is compared too, since an equal address alone does not prove the table is the same.
  if (&board != read_board_ || board.system_type != read_type_) {
    read_board_ = &board;
    read_type_ = board.system_type;
    last_.clear();
  }
  // An empty table counts as read, whatever state the board is in, and the board is not parked for
  // it.
  const IoTable table = board.IoMonitorTable();
  if (table.empty()) return true;
  // A board the debugger is stepping or stopping is left to it; one it holds stays held.
  const uint8_t state = board.run_state;
  int after = run_states::kRun;
  if (state > run_states::kResume)
    after = -1;
  else if (state != run_states::kRun)
    return false;
  return board.WithBoardParked([&] { Read(table); }, after, timeout);
}

void IoMonitorModel::Read(const IoTable& table) {
  // An empty entry differs from every reading, so after a reset each row that gives a reading is
  // shown.
  if (last_.size() != table.size()) last_.assign(table.size(), std::nullopt);
  std::vector<std::optional<IoReading>> now(table.size());
  std::array<uint8_t, 4> matrix{};
  bool matrix_changed = false;
  // All readers run before anything is shown, so a strobe that stands ahead of the switches in the
  // table still gets this read's switch bytes.
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (table[i].read) now[i] = table[i].read();
    if (table[i].row != IoRow::kSwitches || !now[i]) continue;
    // Byte 0 is the lowest: bits 0x44332211 give 0x11, 0x22, 0x33, 0x44.
    for (std::size_t b = 0; b < matrix.size(); ++b)
      matrix[b] = static_cast<uint8_t>(now[i]->bits >> (8 * b));
    matrix_changed |= now[i] != last_[i];
  }
  for (std::size_t i = 0; i < table.size(); ++i) {
    const IoRow row = table[i].row;
    if (!now[i] || row == IoRow::kSwitches) continue;
    // The strobe shows the switch bytes beside it, so new bytes show at the next strobe read.
    if (now[i] != last_[i] || (row == IoRow::kStrobe && matrix_changed)) show(row, *now[i], matrix);
  }
  // Empty readings are stored as well, so a row that falls silent is shown again at its next
  // reading, even an unchanged one.
  last_ = std::move(now);
}

void IoMonitorModel::show(IoRow row, const IoReading& r, const std::array<uint8_t, 4>& matrix) {
  // Each reel row's two positions, Pos1-Pos6 as the rows name them.
  constexpr std::size_t kReelPositions[3] = {2, 0, 4};
  const auto reel_row = [&](std::size_t n) {
    set_bits(shapes_.reels[n], r.bits);
    shapes_.positions[kReelPositions[n]] = r.positions[0];
    shapes_.positions[kReelPositions[n] + 1] = r.positions[1];
  };
  switch (row) {
    case IoRow::kTriacs:
      set_bits(shapes_.triacs, r.bits);
      break;
    case IoRow::kMeters:
      set_bits(shapes_.meters, r.bits);
      break;
    case IoRow::kReelRow1:
    case IoRow::kReelRow2:
    case IoRow::kReelRow3:
      // Relies on the three reel rows being consecutive in IoRow; the aux rows below need the
      // same.
      reel_row(static_cast<std::size_t>(row) - static_cast<std::size_t>(IoRow::kReelRow1));
      break;
    case IoRow::kStrobe:
      // Returns past the increment below, because show_strobe raises the generation itself and
      // leaves it alone for a strobe out of range.
      return show_strobe(static_cast<int>(r.bits), matrix);
    case IoRow::kLampDrives:
      set_bits(shapes_.lamp_drives, r.bits);
      break;
    case IoRow::kSegments:
      set_bits(shapes_.segments, r.bits);
      break;
    case IoRow::kAuxRow1:
    case IoRow::kAuxRow2:
    case IoRow::kAuxRow3:
      set_bits(
          shapes_.aux[static_cast<std::size_t>(row) - static_cast<std::size_t>(IoRow::kAuxRow1)],
          r.bits);
      break;
    case IoRow::kSwitches:
      return;
  }
  ++generation_;
}
