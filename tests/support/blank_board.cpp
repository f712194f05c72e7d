#include "blank_board.h"

#include <chrono>
#include <string>
#include <vector>

#include "boards/board_table.h"
#include "machine/settings.h"
#include "machine/tsystem.h"
#include "platform/sound/sound_device.h"
#include "test_support.h"
#include "tms99xx_fixtures.h"

namespace testing_support {

void BlankBoardTest::SetUp() {
  reset_board_settings();
  ASSERT_TRUE(engine.init_sound(std::make_unique<NullSoundBackend>(64000), 64000));
  SampleEngine = &engine;
  host.ui = &ui;
  host.layout = &layout;
}

void BlankBoardTest::TearDown() {
  SampleEngine = nullptr;
  reset_settings();
  for (auto& b : InputMatrix) b = 0;
}

void BlankBoardTest::reset_board_settings() {
  reset_settings();
  for (auto& b : InputMatrix) b = 0;
  // Not a divisor of the boards' step periods, so that a count moved while parked does not
  // come round to the same value.
  settings.machine_options.Delay = 19997;
  settings.machine_options.DMDelay = 19997;
}

std::unique_ptr<TSystem> start_blank_board(const BoardRow& row, BoardHost& host,
                                           const std::filesystem::path& dir) {
  // A blank image, which the CPUs run through without stopping; the SCORPION4 needs its chip
  // selects set up before it can run, so it takes its fixture program.
  std::vector<std::string> roms = {"blank.bin"};
  if (row.type == kSystemSCORPION4) {
    roms = {"scorpion4_fixture.p1", "scorpion4_fixture.p2"};
    if (!copy_built_fixture("TAVO_SCORPION4_FIXTURE_DIR", roms, dir))
      return nullptr;  // no m68k assembler in this build
  }
  std::vector<uint8_t> image(0x10000, 0);
  if (row.type == kSystemSYSTEM80) {
    // It stops at the top of its ROM area.
    image = tms99xx_fixtures::sys80::rom();
  } else if (row.type == kSystemSPACE) {
    // Its 6301 traps on opcode 0: a loop at 0xF000 instead.
    image[0xF000] = 0x20;
    image[0xF001] = 0xFE;
    image[0xFFFE] = 0xF0;
  }
  write_bytes(dir / "blank.bin", image);
  return row.make(host, "game.gam", dir.string(), roms);
}

bool run_blank_board(TSystem& t, QueueExecutor& ui, uint32_t cycles) {
  return pump_until(
      ui,
      [&] {
        if (t.run_state.load() > run_states::kResume && t.state_ack.load())
          t.run_state = run_states::kRun;
        return t.cycle_total.load() > cycles;
      },
      std::chrono::seconds(60));
}

}  // namespace testing_support
