// A machine-state file put back into a board that saves one (the first byte picks the board, as
// fuzz_boards.h says), which shows its displays from it and then runs on from it. The boards
// show them on the demonstration layout, bound as the main window binds a layout it reads, with
// a display and a reel of each class it lacks.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "components/tcanvaspanel.h"
#include "formats/machine_state.h"
#include "fuzz_boards.h"
#include "fuzz_widgets.h"
#include "platform/snapshot.h"
#include "ui/demo_layout.h"
#include "ui/main_layout.h"

namespace {

LayoutTables& bound_layout() {
  static MainLayout* layout = [] {
    fuzz::start_widgets();
    auto* panel = new TCanvasPanel;
    BuildDemoLayout(*panel);
    int tag = 0;
    for (const char* cls : {"TAlpha", "TDotAlpha", "TDotmatrix", "TBFMLED"}) {
      auto c = ComponentRegistry::instance().create(cls);
      c->Tag = ++tag;
      c->SetBounds(0, 320 + 40 * tag, c->Width, c->Height);
      panel->Add(std::move(c));
    }
    // The demonstration's reel is reel 0, a TReel: the other kinds take reels 1 to 3.
    int reel = 0;
    for (const char* cls : {"TFancyReel", "TBandReel", "TDiscReel"}) {
      auto c = ComponentRegistry::instance().create(cls);
      c->Tag = ++reel;
      c->SetBounds(400 + 90 * reel, 0, 80, 140);
      panel->Add(std::move(c));
    }
    auto* l = new MainLayout(*panel);
    l->RegisterLayout();
    return l;
  }();
  return layout->tables;
}

// One board of each kind, made on first use: a board is large, and a load overwrites it all.
// Null where the board is not built or saves no state.
TSystem* board(const BoardRow& row) {
  static std::array<TSystem*, kBoardTypes> boards{};
  static std::array<bool, kBoardTypes> made{};
  fuzz::board_host().layout = &bound_layout();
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
