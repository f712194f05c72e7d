/*
 * Connects the MPS2 board to its thread and handles its snapshots. A full record is the stores
 * followed by the CPU state; a short one has the stores alone, and LoadState tells them apart by
 * the bytes remaining. A full load is undone from a backup if it fails.
 */
#include "boards/mps2/tmps2.h"

extern const BoardRow kMps2Row;

TMPS2::TMPS2(BoardHost& host, std::string game_file, std::string game_path,
             std::vector<std::string> rom_list, bool start)
    : Tms99xxThread(kMps2Row, host, std::move(game_file), std::move(game_path),
                    std::move(rom_list)) {
  start_thread(start);
}

TMPS2::~TMPS2() {
  Shutdown();
}

IoTable TMPS2::IoMonitorTable() {
  const MPS2* b = &board;
  return {
      {IoRow::kMeters, [b] { return IoReading{b->ppi[0].pins[PPI8255::kPortC]}; }},
      {IoRow::kReelRow1, [b] { return io_reel_pair(0, b->reels, 2, true); }},
      {IoRow::kReelRow2, [b] { return io_reel_pair(0, b->reels, 0, true); }},
  };
}

// load_stores reads these fields in the same order, so a change here needs the same change there.
void TMPS2::save_stores(SnapshotWriter& out) {
  out.bytes(board.memory.data(), board.memory.size());
  out.i32(board.step_counter);
  save_parts(out, board.leds, board.meter_store, board.lamp_store, board.triac_store);
}

void TMPS2::SaveState(SnapshotWriter& out) {
  save_stores(out);
  board.save_state(out);
}

// Measured by running the real writer, so the size follows when a store's record changes.
std::size_t TMPS2::ShortStateSize() {
  return record_size([this](SnapshotWriter& out) { save_stores(out); });
}

void TMPS2::LoadState(SnapshotReader& in) {
  // The record of memory and stores alone (what earlier versions wrote) leaves the CPU as it
  // is and cannot run short.
  if (in.remaining() == ShortStateSize()) return load_stores(in);
  // A short or foreign record must not leave the board half loaded.
  SnapshotWriter backup(MPS2::kImageSize + 4096);
  // The backup is a full record, CPU included, since a failed load may already have changed either
  // half.
  SaveState(backup);
  try {
    load_records(in);
  } catch (...) {
    SnapshotReader restore(backup.data());
    load_records(restore);
    // Passed on after the restore, so the caller still learns that the load failed.
    throw;
  }
}

void TMPS2::load_stores(SnapshotReader& in) {
  in.bytes(board.memory.data(), board.memory.size());
  const int32_t steps = in.i32();
  // Keeps the counter in 0-99999, the range count_step maintains: 99999 is kept, 100000 or a
  // negative value becomes 0.
  board.step_counter = steps >= 0 && steps < MPS2::kStepPeriod ? steps : 0;
  load_parts(in, board.leds, board.meter_store, board.lamp_store, board.triac_store);
}

void TMPS2::load_records(SnapshotReader& in) {
  load_stores(in);
  board.load_state(in);
}

// Adds three rows per serial controller to the shared CPU table; the suffix 1 or 2 keeps their
// names distinct.
RegisterTable TMPS2::DebugRegisters() {
  using F = RegisterDescriptor::Format;
  RegisterTable t = Tms99xxThread::DebugRegisters();
  // Controller A, the reel link, is the first.
  const tms9902* serial[2] = {&board.serial_a, &board.serial_b};
  for (int i = 0; i < 2; ++i) {
    const tms9902* s = serial[i];
    const std::string n = std::to_string(i + 1);
    t.push_back({"DuartTimer" + n, "Timer " + n, 6, F::Hex,
                 [s] { return static_cast<uint32_t>(s->timer_accumulator) & 0xFFFFFF; }, nullptr});
    t.push_back({"Count" + n, "Count " + n, 2, F::Hex, [s] { return uint32_t{s->timer_countdown}; },
                 nullptr});
    t.push_back({"Pending" + n, "Pending " + n, 2, F::Hex,
                 [s] { return uint32_t{s->interrupt_bits}; }, nullptr});
  }
  return t;
}
