// ctest-labels: sound framework
#include "devices/msm6376a.h"

#include <gtest/gtest.h>

#include "machine/sound_bridge.h"
#include "sound_fakes.h"
#include "test_support.h"

namespace {

using testing_support::TempDir;
using testing_support::write_bytes;

class Msm6376aTest : public ::testing::Test {
 protected:
  Msm6376aTest() {
    reset_settings();
    auto backend = std::make_unique<NullSoundBackend>(64000);
    out = backend.get();
    EXPECT_TRUE(engine.init_sound(std::move(backend), 64000));
    SampleEngine = &engine;
    // Phrases 1-3 of 500 data bytes: 1000 samples at 16 kHz, 4000 output frames.
    std::vector<uint8_t> rom(0x1000, 0);
    for (int i = 1; i <= 3; ++i) {
      std::size_t at = 0x200 + static_cast<std::size_t>(i - 1) * 0x300;
      rom[4 * i + 1] = static_cast<uint8_t>(at >> 8);
      rom[4 * i + 2] = static_cast<uint8_t>(at);
      for (int b = 0; b < 5; ++b) {
        rom[at + b * 101] = 100;
        for (int k = 1; k <= 100; ++k) rom[at + b * 101 + k] = 0x34;
      }
    }
    write_bytes(dir / "speech.bin", rom);
    engine.load_oki_samples({(dir / "speech.bin").string()}, 15, 16000);
    settings.run_flags.sound_rom_loaded = 1;
    chip.rom_loaded = &settings.run_flags.sound_rom_loaded;
    chip.on_start = [this] { board.PlaySample(); };
    // The M1A's PlaySample: the chip's start phrase on its start channel.
    board.on_play_sample = [this] {
      starts.emplace_back(chip.start_channel, chip.start_phrase);
      sound_bridge::PlaySampleOnChannel(chip.start_phrase, chip.start_channel);
    };
    // CH high first (it starts the stop code on channel 1), then ST high: ready to pulse.
    chip.write_control(2);
    chip.write_control(3);
    chip.tick();  // the stop code is over at once
    starts.clear();
  }
  ~Msm6376aTest() override {
    SampleEngine = nullptr;
    settings.run_flags.sound_rom_loaded = 0;
  }
  // A start pulse on channel 0: ST falls with CH high, then rises again unless held.
  void pulse0(uint8_t phrase, bool hold_low = false) {
    chip.set_phrase(phrase);
    chip.write_control(2);
    if (!hold_low) chip.write_control(3);
  }
  int ticks_until_ready() {
    for (int i = 1; i <= 1000; ++i)
      if (chip.tick()) return i;
    return -1;
  }

  TempDir dir;
  InlineExecutor ui;
  BoardHost host{&ui};
  SoundBoard board{host};
  std::vector<std::pair<int, int>> starts;  // channel, phrase
  NullSoundBackend* out = nullptr;
  Sample engine{ui};
  msm6376a chip;
};

using Starts = std::vector<std::pair<int, int>>;

TEST_F(Msm6376aTest, StartOnChannel0ThenReadyAfter50Ticks) {
  pulse0(1);
  EXPECT_EQ(starts, Starts({{0, 1}}));
  EXPECT_TRUE(engine.is_playing(1));
  EXPECT_EQ(chip.ready, 0);
  EXPECT_EQ(chip.not_active, 0);
  EXPECT_EQ(ticks_until_ready(), 50);
}

TEST_F(Msm6376aTest, ASecondStartIsQueuedAndFollowsWithA45TickCountdown) {
  pulse0(1);
  ticks_until_ready();
  pulse0(2);
  EXPECT_EQ(chip.queued_phrase[0], 2);
  EXPECT_EQ(chip.ready, 0);
  EXPECT_EQ(starts.size(), 1u);
  out->advance(4100);  // phrase 1 ends
  EXPECT_FALSE(chip.tick());
  EXPECT_EQ(starts, Starts({{0, 1}, {0, 2}}));
  EXPECT_EQ(chip.queued_phrase[0], 0);
  EXPECT_EQ(ticks_until_ready(), 45);
  out->advance(4100);
  chip.tick();
  EXPECT_EQ(chip.channel_phrase[0], -1);
  EXPECT_EQ(chip.not_active, 1);
  EXPECT_EQ(starts.size(), 2u) << "nothing repeats once ST is back high";
}

TEST_F(Msm6376aTest, HoldingChHighAndStLowRepeatsThePhrase) {
  pulse0(3, /*hold_low=*/true);
  for (int round = 0; round < 3; ++round) {
    out->advance(4100);
    chip.tick();
  }
  EXPECT_EQ(starts, Starts({{0, 3}, {0, 3}, {0, 3}, {0, 3}}));
}

TEST_F(Msm6376aTest, StopCodeClearsTheQueuesAndIsStartedLikeAPhrase) {
  pulse0(1);
  ticks_until_ready();
  pulse0(2);
  ASSERT_EQ(chip.queued_phrase[0], 2);
  pulse0(0);
  EXPECT_EQ(chip.queued_phrase[0], 0);
  EXPECT_EQ(chip.not_active, 1);
  EXPECT_EQ(starts.back(), std::make_pair(0, 0));
  EXPECT_FALSE(engine.is_playing(1));
}

TEST_F(Msm6376aTest, NothingButTheLatchesChangeWithoutASample) {
  struct Case {
    const char* name;
    uint8_t phrase;
    uint8_t rom_loaded;
  };
  const Case cases[] = {{"no such phrase", 77, 1}, {"no sound ROM", 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings.run_flags.sound_rom_loaded = c.rom_loaded;
    pulse0(c.phrase);
    EXPECT_EQ(chip.channel0_phrase, c.phrase);
    EXPECT_TRUE(starts.empty());
    EXPECT_EQ(chip.ready, 1);
    EXPECT_EQ(chip.channel_phrase[0], -1);
  }
}

TEST_F(Msm6376aTest, Channel1TakesThePhraseLatchedByTheFirstFallingStWhileChIsLow) {
  chip.set_phrase(2);
  chip.write_control(1);  // CH falls: pulse count 0
  chip.write_control(0);  // ST falls with no pulse counted: channel 1 takes phrase 2
  chip.set_phrase(3);
  chip.write_control(1);  // ST rises: one pulse
  chip.write_control(0);  // a later fall does not latch
  EXPECT_EQ(chip.channel1_phrase, 2);
  EXPECT_EQ(chip.pulse_count, 1);
  chip.write_control(2);  // CH rises: start on channel 1
  EXPECT_EQ(starts, Starts({{1, 2}}));
  EXPECT_TRUE(engine.is_playing(2));
  EXPECT_EQ(chip.ready, 1) << "channel 1 has no busy countdown";
  // Another CH rise while channel 1 plays queues it; it starts when channel 1 ends.
  chip.write_control(0);
  chip.write_control(2);
  EXPECT_EQ(chip.queued_phrase[1], 2);
  out->advance(4100);
  chip.tick();
  EXPECT_EQ(starts, Starts({{1, 2}, {1, 2}}));
}

}  // namespace
