// ctest-labels: files
// The lock a game holds against a second copy: taken as the game is read, gone as it stops,
// whichever command stops it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "game_window.h"
#include "platform/single_instance.h"
#include "program_run.h"
#include "test_support.h"
#include "ui/demo_layout.h"
#include "ui/settings_store.h"

namespace {

namespace fs = std::filesystem;
using testing_support::in_use_elsewhere;
using testing_support::pump_events_until;

TEST(GameLock, GoesWhenTheGameStopsForANewLayout) {
  testing_support::TempDir dir;
  const fs::path game =
      WriteDemoGame(dir.path(), fs::path(tavo_source_dir()) / "demo" / "mpu4_demo.bin");
  TForm1 w(std::make_unique<MemorySettingsStore>());
  ASSERT_TRUE(testing_support::read_game(w, game.string()));
  ASSERT_NE(w.files().ActiveSystem(), nullptr);
  EXPECT_TRUE(in_use_elsewhere(game)) << "held while the game plays";
  w.model().StopMachine(kActionNewLayout);
  ASSERT_TRUE(pump_events_until([&] { return !w.files().ActiveSystem(); }));
  EXPECT_FALSE(in_use_elsewhere(game)) << "a second copy may take a game this one stopped";
  EXPECT_FALSE(fs::exists(dir / FileInUseLock::name_for(game.filename().string())));
  // Read again, it is held again.
  ASSERT_TRUE(testing_support::read_game(w, game.string()));
  EXPECT_TRUE(in_use_elsewhere(game));
  w.model().StopMachine(kActionNewLayout);
  ASSERT_TRUE(pump_events_until([&] { return !w.files().ActiveSystem(); }));
}

}  // namespace
