/*
 * Builds the Proconn thread and starts it as the constructor's last act.
 */
#include "boards/proconn/tproconn.h"

#include "boards/z80_board_impl.h"

template class Z80BoardThread<Proconn>;

extern const BoardRow kProconnRow;

TProconn::TProconn(BoardHost& host, std::string game_file, std::string game_path,
                   std::vector<std::string> rom_list, bool start)
    : Z80BoardThread(kProconnRow, host, std::move(game_file), std::move(game_path),
                     std::move(rom_list)) {
  start_thread(start);
}

TProconn::~TProconn() {
  Shutdown();
}

void TProconn::RunLoop() {
  // Set before the loop is entered, so no instruction runs ahead of the user's RUN.
  run_state = run_states::kStop;
  run_board_loop();
}
