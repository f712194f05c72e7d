#include "boards/ace1/tace1.h"

#include "boards/z80_board_impl.h"

template class Z80BoardThread<ACE1>;

TACE1::TACE1(BoardHost& host, std::string game_file, std::string game_path,
             std::vector<std::string> rom_list, bool start)
    : Z80BoardThread(host, std::move(game_file), std::move(game_path), std::move(rom_list)) {
  system_type = kSystemACE1;
  AttachDebugger(1);
  if (start) Resume();
}

TACE1::~TACE1() {
  Shutdown();
}
