#include "ui/tools/io_monitor_model.h"

#include <cstddef>

#include "machine/tsystem.h"

namespace {

template <std::size_t N>
void set_bits(std::array<bool, N>& shapes, uint32_t bits, std::size_t first = 0,
              std::size_t count = N) {
  for (std::size_t i = 0; i < count; ++i) shapes[first + i] = (bits >> i) & 1;
}

}  // namespace

IoTab TabForBoard(int machine_type) {
  return board_row(machine_type).io_monitor;
}

IoVisibility SelectChange(IoTab tab, IoVisibility current) {
  switch (tab) {
    case IoTab::kMpu3:
      return {.third_reel_row = false, .meters78 = true, .triacs910 = true};
    case IoTab::kMpu4:
      return {.third_reel_row = false, .meters78 = true, .triacs910 = false};
    case IoTab::kMpu5:
      return {.third_reel_row = true, .meters78 = true, .triacs910 = false};
    case IoTab::kImpact:
      return {.third_reel_row = true, .meters78 = false, .triacs910 = false};
    case IoTab::kM1a:
      break;
  }
  return current;
}

void IoMonitorModel::ShowTriacs(uint16_t word) {
  set_bits(shapes_.triacs, word);
  ++generation_;
}

void IoMonitorModel::ShowMeters(uint8_t bits) {
  set_bits(shapes_.meters, bits);
  ++generation_;
}

void IoMonitorModel::show_reels(int row, uint8_t phases, int pos_index, int pos1, int pos2) {
  set_bits(shapes_.reels[static_cast<std::size_t>(row)], phases);
  shapes_.positions[static_cast<std::size_t>(pos_index)] = pos1;
  shapes_.positions[static_cast<std::size_t>(pos_index) + 1] = pos2;
  ++generation_;
}

void IoMonitorModel::ShowReels12(uint8_t phases, int pos1, int pos2) {
  show_reels(0, phases, 2, pos1, pos2);
}

void IoMonitorModel::ShowReels34(uint8_t phases, int pos1, int pos2) {
  show_reels(1, phases, 0, pos1, pos2);
}

void IoMonitorModel::ShowReels56(uint8_t phases, int pos1, int pos2) {
  show_reels(2, phases, 4, pos1, pos2);
}

void IoMonitorModel::ShowStrobe(int strobe, const std::array<uint8_t, 4>& matrix) {
  if (strobe < 0 || strobe >= kStrobes) return;
  set_bits(shapes_.lamp_selects, 1u << strobe);
  if (strobe <= 5) {
    const int d = strobe < 4 ? strobe : strobe - 4;
    // Bytes 0 and 1 fill the first group's two halves, bytes 2 and 3 the second's.
    set_bits(shapes_.switches[static_cast<std::size_t>(d / 2)], matrix[static_cast<std::size_t>(d)],
             static_cast<std::size_t>(d % 2) * 8, 8);
  }
  ++generation_;
}

void IoMonitorModel::ShowLampDrives(uint16_t word) {
  set_bits(shapes_.lamp_drives, word);
  ++generation_;
}

void IoMonitorModel::ShowSegments(uint8_t bits) {
  set_bits(shapes_.segments, bits);
  ++generation_;
}

void IoMonitorModel::show_aux(int row, uint8_t bits) {
  set_bits(shapes_.aux[static_cast<std::size_t>(row)], bits);
  ++generation_;
}

bool IoMonitorModel::ReadBoard(TSystem& board, std::chrono::milliseconds timeout) {
  if (&board != read_board_ || board.system_type != read_type_) {
    read_board_ = &board;
    read_type_ = board.system_type;
    last_.clear();
  }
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
  if (last_.size() != table.size()) last_.assign(table.size(), std::nullopt);
  std::vector<std::optional<IoReading>> now(table.size());
  std::array<uint8_t, 4> matrix{};
  bool matrix_changed = false;
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (table[i].read) now[i] = table[i].read();
    if (table[i].row != IoRow::kSwitches || !now[i]) continue;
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
  last_ = std::move(now);
}

void IoMonitorModel::show(IoRow row, const IoReading& r, const std::array<uint8_t, 4>& matrix) {
  const auto byte = static_cast<uint8_t>(r.bits);
  const auto [pos1, pos2] = r.positions;
  switch (row) {
    case IoRow::kTriacs:
      return ShowTriacs(static_cast<uint16_t>(r.bits));
    case IoRow::kMeters:
      return ShowMeters(byte);
    case IoRow::kReels12:
      return ShowReels12(byte, pos1, pos2);
    case IoRow::kReels34:
      return ShowReels34(byte, pos1, pos2);
    case IoRow::kReels56:
      return ShowReels56(byte, pos1, pos2);
    case IoRow::kStrobe:
      return ShowStrobe(static_cast<int>(r.bits), matrix);
    case IoRow::kLampDrives:
      return ShowLampDrives(static_cast<uint16_t>(r.bits));
    case IoRow::kSegments:
      return ShowSegments(byte);
    case IoRow::kAux1:
      return ShowAux1(byte);
    case IoRow::kAux2:
      return ShowAux2(byte);
    case IoRow::kAux3:
      return ShowAux3(byte);
    case IoRow::kSwitches:
      return;
  }
}
