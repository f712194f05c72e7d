// TMPS2: the thread that runs an MPS2 board: beside what the TMS99xx boards share, the meter
// monitor, the serial controllers on the register page and the snapshot.
#pragma once

#include <string>
#include <vector>

#include "boards/mps2/mps2.h"
#include "boards/tms99xx_board.h"

class TMPS2 final : public Tms99xxThread<MPS2> {
 public:
  // With `start` false the thread stays suspended (tests drive the board on their own).
  TMPS2(BoardHost& host, std::string game_file, std::string game_path,
        std::vector<std::string> rom_list, bool start = true);
  ~TMPS2() override;

  IoTable IoMonitorTable() override;
  void SaveState(SnapshotWriter& out) override;
  void LoadState(SnapshotReader& in) override;
  std::size_t ShortStateSize() override;
  RegisterTable DebugRegisters() override;

 private:
  // Memory, step counter and the device stores; then the CPU in the whole record.
  void save_stores(SnapshotWriter& out);
  void load_stores(SnapshotReader& in);
  void load_records(SnapshotReader& in);
};
