// ctest-labels: boards
// The chips that read machine settings at each access read the live settings through their
// board: an unwired chip reads its defaults, and the configuration window would not reach it.
#include <gtest/gtest.h>

#include <memory>

#include "boards/m1a/tm1a.h"
#include "boards/mpu3/mpu3.h"
#include "boards/mpu4/mpu4.h"
#include "boards/mpu5/mpu5.h"
#include "boards/scorpion4/scorpion4.h"
#include "boards/space/space.h"
#include "machine/settings.h"
#include "platform/ui_executor.h"

namespace {

TEST(ChipWiring, EveryBoardHandsItsChipsTheLiveSettings) {
  const auto* reel = &settings.machine_options.Reel;
  const auto* volume = &settings.machine_options.Volume;
  const auto* rom_loaded = &settings.run_flags.sound_rom_loaded;

  auto mpu3 = std::make_unique<MPU3>();
  EXPECT_EQ(mpu3->reel_store.wiring, reel);
  EXPECT_EQ(mpu3->tones.volume, volume);

  auto space = std::make_unique<SPACE>();
  EXPECT_EQ(space->reel_store.wiring, reel);
  EXPECT_EQ(space->misc.volume, volume);

  auto mpu4 = std::make_unique<MPU4>();
  EXPECT_EQ(mpu4->reel_store.wiring, reel);
  EXPECT_EQ(mpu4->speech.rom_loaded, rom_loaded);
  EXPECT_EQ(mpu4->speech.audio_type, &settings.machine_options.AudioType);

  auto mpu5 = std::make_unique<MPU5>();
  EXPECT_EQ(mpu5->reel_store.wiring, reel);
  EXPECT_EQ(mpu5->sec.counters, &settings.sec_counters);
  EXPECT_EQ(mpu5->serial.switch_inputs.data(), InputMatrix.data());
  EXPECT_EQ(mpu5->serial.switch_inputs.size(), InputMatrix.size());

  auto scorpion4 = std::make_unique<SCORPION4>();
  EXPECT_EQ(scorpion4->sec.counters, &settings.sec_counters);

  InlineExecutor ui;
  BoardHost host{&ui};
  auto m1a = std::make_unique<TM1A>(host, "game.gam", "", std::vector<std::string>{}, false);
  EXPECT_EQ(m1a->board.speech.rom_loaded, rom_loaded);
  EXPECT_TRUE(m1a->board.speech.on_start);
}

}  // namespace
