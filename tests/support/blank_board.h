// A board of the table started on its own thread over the smallest image it runs without
// stopping: the tests that need every board running, whatever it runs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>

#include "machine/board_host.h"
#include "machine/layout_tables.h"
#include "platform/ui_executor.h"
#include "sound/sample.h"

class TSystem;
struct BoardRow;

namespace testing_support {

// Fresh settings for the boards to run with, and the host, executor and sound engine they run
// on; the tests pump `ui`.
class BlankBoardTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The settings the boards start with, also for a test that changes them between boards.
  static void reset_board_settings();

  QueueExecutor ui;
  LayoutTables layout;
  BoardHost host;
  Sample engine{ui};
};

// Writes the row's image into dir and builds the board (running at once). Null when this
// build has no program for it (the SCORPION4 needs its assembled fixture).
std::unique_ptr<TSystem> start_blank_board(const BoardRow& row, BoardHost& host,
                                           const std::filesystem::path& dir);
// Pumps ui until the board has counted `cycles`; a board that comes up stopped (Proconn) is
// told to run. False when it did not within the minute.
bool run_blank_board(TSystem& board, QueueExecutor& ui, uint32_t cycles);

}  // namespace testing_support
