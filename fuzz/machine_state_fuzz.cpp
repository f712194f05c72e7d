// A machine-state file put back into an MPU4 board, which then runs on from it.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "boards/mpu4/tmpu4.h"
#include "fuzz_support.h"
#include "machine/layout_tables.h"
#include "platform/snapshot.h"
#include "platform/ui_executor.h"
#include "platform/views.h"

namespace {

// A board the target steps itself, with no windows: the refreshes go to empty tables.
TMPU4& board() {
  static InlineExecutor ui;
  static LayoutTables layout;
  static BoardHost host = [] {
    BoardHost h;
    h.ui = &ui;
    h.layout = &layout;
    return h;
  }();
  static auto* b = new TMPU4(host, "fuzz.gam", fuzz::scratch_dir().string(), {}, false);
  return *b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMPU4& t = board();
  t.ResetBoard();
  SnapshotReader in(data, size);
  try {
    t.LoadState(in);
  } catch (const SnapshotError&) {
    return 0;
  }
  const std::size_t used = size - in.remaining();
  for (int i = 0; i < 2000; ++i) t.board.execute();
  SnapshotWriter again;
  t.SaveState(again);
  // The record is fixed in size: what was read is what is written.
  if (again.size() != used) std::abort();
  return 0;
}
