// A machine-state file put back into a board that saves one (the first byte picks the board),
// which shows its displays from it and then runs on from it.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "formats/machine_state.h"
#include "fuzz_boards.h"
#include "platform/snapshot.h"

namespace {

// One board of each kind, made on first use: a board is large, and a load overwrites it all.
template <class T>
T& board() {
  static T* b = fuzz::make_board<T>({}).release();
  return *b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto in = fuzz::select(data, size);
  if (!in.data) return 0;
  fuzz::with_type<fuzz::StateBoards>(in.which, [&]<class T>() {
    T& t = board<T>();
    t.ResetBoard();
    SnapshotReader reader(in.data, in.size);
    try {
      t.LoadState(reader);
    } catch (const SnapshotError&) {
      return;
    }
    const std::size_t used = in.size - reader.remaining();
    // Again as the Load State command does it, which then shows the loaded displays.
    if (!LoadMachineState(t, std::vector<uint8_t>(in.data, in.data + used)).empty()) std::abort();
    fuzz::run_board(t, 2000);
    SnapshotWriter again;
    t.SaveState(again);
    // The record is fixed in size: what was read is what is written.
    if (again.size() != used) std::abort();
  });
  return 0;
}
