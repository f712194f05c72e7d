#include "formats/machine_state.h"

#include <filesystem>

#include "machine/tsystem.h"

const char kNoBoardState[] = "This board cannot save its state";

namespace {
// Far beyond any folder's screenshots; every one is looked at before a new one is written.
constexpr int kScreenshots = 100000;
}  // namespace

namespace {

const char kWrongState[] = "The state file does not fit this machine";

std::string load(TSystem& board, const std::vector<uint8_t>& bytes,
                 std::optional<int32_t> system_type) {
  if (system_type && *system_type != board.system_type) return kWrongState;
  std::string message;
  bool parked = board.WithBoardParked([&] {
    // The state's length is the board's own (or its record without the CPU and chip state):
    // taking the present state measures it.
    SnapshotWriter now;
    board.SaveState(now);
    if (now.size() == 0) {
      message = kNoBoardState;
      return;
    }
    const std::size_t short_size = board.ShortStateSize();
    if (now.size() != bytes.size() && (short_size == 0 || short_size != bytes.size())) {
      message = kWrongState;
      return;
    }
    SnapshotReader in(bytes);
    try {
      board.LoadState(in);
    } catch (const SnapshotError& e) {
      message = e.what();
      return;
    }
    // A display the ROM leaves alone would keep showing the state before the load; what the
    // board published before it no longer holds.
    board.display_mailbox.discard();
    board.ShowReels();
    board.ShowLamps();
    board.ShowLeds();
    board.ShowAlpha();
  });
  if (!parked) return "The machine did not stop for the snapshot";
  return message;
}

}  // namespace

std::optional<MachineState> SaveMachineState(TSystem& board) {
  MachineState state;
  state.system_type = board.system_type;
  SnapshotWriter out;
  if (!board.WithBoardParked([&] { board.SaveState(out); })) return std::nullopt;
  state.bytes = out.data();
  return state;
}

std::string LoadMachineState(TSystem& board, const MachineState& state) {
  return load(board, state.bytes, state.system_type);
}

std::string LoadMachineState(TSystem& board, const std::vector<uint8_t>& bytes) {
  return load(board, bytes, std::nullopt);
}

own_files::Namer ScreenshotNames(const std::string& game_file_name) {
  // A name without a '.' has no base at all: the pictures are then 1.bmp, 2.bmp ...
  std::size_t dot = game_file_name.find('.');
  std::string base = game_file_name.empty()     ? "screenshot"
                     : dot == std::string::npos ? std::string()
                                                : game_file_name.substr(0, dot);
  return [base](int n) {
    return n > kScreenshots ? std::string() : base + std::to_string(n) + ".bmp";
  };
}
