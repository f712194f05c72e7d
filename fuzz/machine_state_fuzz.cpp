// A machine-state file put back into a board that saves one (the first byte picks the board, as
// fuzz_boards.h says), which shows its displays from it and then runs on from it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "formats/machine_state.h"
#include "fuzz_boards.h"
#include "platform/snapshot.h"

namespace {

// One board of each kind, made on first use: a board is large, and a load overwrites it all.
// Null where the board is not built or saves no state.
TSystem* board(const BoardRow& row) {
  static std::array<TSystem*, kBoardTypes> boards{};
  static std::array<bool, kBoardTypes> made{};
  const auto at = static_cast<std::size_t>(row.type);
  if (!made[at]) {
    made[at] = true;
    if (auto b = fuzz::make_board(row, {})) {
      SnapshotWriter state;
      b->SaveState(state);
      if (state.size() > 0) boards[at] = b.release();
    }
  }
  return boards[at];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto in = fuzz::select(data, size);
  if (!in.data) return 0;
  const BoardRow& row = fuzz::picked_row(in.which);
  TSystem* t = board(row);
  if (!t) return 0;
  t->ResetBoard();
  SnapshotReader reader(in.data, in.size);
  try {
    t->LoadState(reader);
  } catch (const SnapshotError&) {
    return 0;
  }
  const std::size_t used = in.size - reader.remaining();
  // Again as the Load State command does it, which then shows the loaded displays.
  if (!LoadMachineState(*t, std::vector<uint8_t>(in.data, in.data + used)).empty()) std::abort();
  fuzz::run_board(row, *t, 2000);
  SnapshotWriter again;
  t->SaveState(again);
  // The whole record is written, whether the whole one or the one without the CPU and chip
  // state was read.
  if (again.size() != used && (t->ShortStateSize() == 0 || used != t->ShortStateSize()))
    std::abort();
  return 0;
}
