// Machine-state snapshots of the running board: taken and put back while the board is parked,
// kept in memory (F7/F8) or in a .ste file, which holds the state bytes and nothing else.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/own_files.h"

class TSystem;

struct MachineState {
  int32_t system_type = 0;
  std::vector<uint8_t> bytes;
};

// What saving or loading says for a board whose state holds nothing.
extern const char kNoBoardState[];

// The board's state; nothing when it did not park in time (empty bytes for a board that has no
// state to save). The board runs afterwards.
std::optional<MachineState> SaveMachineState(TSystem& board);

// Puts a state back; a state of another board type or length is refused before the board's
// state changes. Empty on success, else the message to show. The board runs afterwards.
std::string LoadMachineState(TSystem& board, const MachineState& state);
// A .ste file's bytes carry no type: the length alone must fit the board.
std::string LoadMachineState(TSystem& board, const std::vector<uint8_t>& bytes);

// The screenshots' names: the game file's name up to its first '.' (or "screenshot" without a
// game; nothing for a name without a '.'), a number from 1 and ".bmp".
own_files::Namer ScreenshotNames(const std::string& game_file_name);
