/*
 * Joins the ACE1 board to the thread that runs it. The constructor hands the board's row and the
 * game's files to the base class and then starts the thread, the destructor shuts it down, and the
 * I/O monitor table reads the board's state directly.
 */
#include "boards/ace1/tace1.h"

#include "boards/z80_board_impl.h"

// Generates the thread template's members for this board here, where the implementation header is
// included.
template class Z80BoardThread<ACE1>;

extern const BoardRow kAce1Row;

TACE1::TACE1(BoardHost& host, std::string game_file, std::string game_path,
             std::vector<std::string> rom_list, bool start)
    : Z80BoardThread(kAce1Row, host, std::move(game_file), std::move(game_path),
                     std::move(rom_list)) {
  // Comes last, when the base class is fully built and this class's RunLoop override is in force.
  start_thread(start);
}

TACE1::~TACE1() {
  // Called here and not left to the base destructor, because by then virtual calls would no longer
  // reach this class's overrides.
  Shutdown();
}

IoTable TACE1::IoMonitorTable() {
  // The rows capture this pointer, so each call reads the pins as they are at that moment, and the
  // table must not be used after this object is gone.
  const ACE1* b = &board;
  auto pins = [b](int ppi, int port) {
    return static_cast<uint32_t>(b->ppi[static_cast<std::size_t>(ppi)].pins[port]);
  };
  constexpr int kStrobe = ACE1::kPpiStrobe, kOutputs = ACE1::kPpiOutputs;
  return {
      {IoRow::kTriacs, [pins] { return IoReading{pins(kOutputs, PPI8255::kPortA)}; }},
      {IoRow::kMeters, [pins] { return IoReading{pins(kOutputs, PPI8255::kPortB) & 0xF5}; }},
      {IoRow::kStrobe, [b] { return IoReading{static_cast<uint32_t>(b->strobe_column)}; }},
      io_switch_row(),
      {IoRow::kLampDrives, [pins] { return IoReading{pins(kStrobe, PPI8255::kPortB)}; }},
      {IoRow::kSegments, [pins] { return IoReading{pins(kStrobe, PPI8255::kPortA)}; }},
      {IoRow::kAuxRow1, [pins] { return IoReading{pins(kStrobe, PPI8255::kPortC) & 0xF0}; }},
      {IoRow::kAuxRow2, [pins] { return IoReading{pins(kOutputs, PPI8255::kPortB) & 0x0A}; }},
      {IoRow::kAuxRow3, [b] { return IoReading{b->reel_strobe_port}; }},
  };
}
