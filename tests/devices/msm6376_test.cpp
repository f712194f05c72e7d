// ctest-labels: mpu4-dev framework
#include "devices/msm6376.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <vector>

#include "machine/settings.h"
#include "test_support.h"

namespace {

// Drives the chip through its two control lines and phrase latch the way a board would, and checks
// which samples it asks for. Each start request lands in a list as a sample and channel pair,
// while a set of numbers stands in for the sound ROM. The end of a sample is reported first and
// acted on only at the next poll, which may also release a queued phrase. The chip reads the ROM
// flag and audio type through pointers into the global settings, so tests change those in place
// and the fixture puts them back.
struct Start {
  int sample, channel;
  bool operator==(const Start&) const = default;
};

class Msm6376 : public ::testing::Test {
 protected:
  // Also called again inside a test to get an idle chip. It does not empty the starts list, so
  // such a caller has to clear that itself.
  void SetUp() override {
    settings.machine_options.AudioType = 0;
    chip.rom_loaded = &settings.run_flags.sound_rom_loaded;
    chip.audio_type = &settings.machine_options.AudioType;
    chip.sample_exists = [this](int n) { return rom.count(n) > 0; };
    chip.request_start = [this] { starts.push_back({chip.start_sample, chip.start_channel}); };
    chip.reset();
    // Lines idle high before the sound ROM is there, so raising them starts nothing.
    settings.run_flags.sound_rom_loaded = 0;
    control(0x03);
    settings.run_flags.sound_rom_loaded = 1;
  }
  void TearDown() override {
    settings.run_flags.sound_rom_loaded = 0;
    settings.machine_options.AudioType = 0;
  }

  // Remembers the last byte, because the pulse helpers build each edge from the current line
  // levels and leave the other bits alone.
  void control(uint8_t b) {
    port_b = b;
    chip.write_control(b);
  }
  // A start pulse on channel 0: bit 0 falls and rises with bit 1 high.
  void play0(uint8_t phrase) {
    chip.write_phrase(phrase);
    control(port_b & ~1);
    control(port_b | 1);
  }
  // Channel 1: bit 1 low, a start pulse latches the phrase, bit 1 rising starts it.
  void play1(uint8_t phrase) {
    // From idle the port goes 0x03, 0x01, 0x00, 0x01, 0x03. The phrase has to be written before
    // the step to 0x00, which latches it.
    chip.write_phrase(phrase);
    control(port_b & ~2);
    control(port_b & ~3);
    control(port_b | 1);
    control(port_b | 2);
  }
  // Plays the board's part after a sample ends: poll, clear the pending flag, then request a start
  // only if the chip confirms that a phrase is waiting.
  void end(int channel) {
    chip.mark_done(channel);
    chip.poll_done();
    if (chip.start_pending_flag) {
      chip.start_pending_flag = 0;
      if (chip.start_pending()) chip.request_start();
    }
  }

  msm6376 chip;
  std::set<int> rom{0, 3, 5, 9};
  std::vector<Start> starts;
  uint8_t port_b = 0;
};

TEST_F(Msm6376, UnknownPhraseChangesOnlyTheLatchedPhrase) {
  play0(7);
  EXPECT_TRUE(starts.empty());
  EXPECT_EQ(chip.phrase0, 7);
  // busy is active low: 1 means idle, so the refused phrase never marked the chip as playing.
  EXPECT_EQ(chip.busy, 1);
  EXPECT_EQ(chip.playing[0], -1);
}

TEST_F(Msm6376, NoPhraseWithoutTheSoundRom) {
  settings.run_flags.sound_rom_loaded = 0;
  play0(3);
  EXPECT_TRUE(starts.empty());
}

TEST_F(Msm6376, StartPulseOnIdleChannel0) {
  play0(3);
  EXPECT_EQ(starts, (std::vector<Start>{{3, 0}}));
  EXPECT_EQ(chip.busy, 0);
  EXPECT_EQ(chip.playing[0], 3);
  EXPECT_EQ(chip.nar, 0);  // the rising edge drops NAR for 45 ticks
  for (int t = 0; t < 44; ++t) chip.tick();
  EXPECT_EQ(chip.nar, 0);
  chip.tick();
  EXPECT_EQ(chip.nar, 1);
  // Bit 6 follows busy: 0x80 while the sample plays, 0xC0 once it has ended.
  EXPECT_EQ(chip.port_b_inputs(), 0x80);
  end(0);
  EXPECT_EQ(chip.playing[0], -1);
  EXPECT_EQ(chip.busy, 1);
  EXPECT_EQ(chip.port_b_inputs(), 0xC0);
}

TEST_F(Msm6376, SecondPhraseOnBusyChannel0ByAudioType) {
  struct Case {
    int audio_type;
    std::vector<Start> at_once;
    std::vector<Start> after_end;
  } cases[] = {
      {0, {{3, 0}}, {{3, 0}, {5, 0}}},
      {1, {{3, 0}}, {{3, 0}, {5, 0}}},
      {2, {{3, 0}, {5, 0}}, {{3, 0}, {5, 0}}},
  };
  for (const auto& c : cases) {
    SetUp();
    starts.clear();
    settings.machine_options.AudioType = c.audio_type;
    play0(3);
    // Runs out the first start's 45 ticks, so a low NAR after the next pulse can come only from
    // the queued phrase.
    for (int t = 0; t < 45; ++t) chip.tick();
    play0(5);
    EXPECT_EQ(starts, c.at_once) << "AudioType " << c.audio_type;
    if (c.audio_type == 0) {
      EXPECT_EQ(chip.nar, 0);  // queued: NAR drops until the end
    }
    end(0);
    EXPECT_EQ(starts, c.after_end) << "AudioType " << c.audio_type;
  }
}

TEST_F(Msm6376, PhraseZeroStartsSampleZeroAndClearsTheQueue) {
  play0(3);
  for (int t = 0; t < 45; ++t) chip.tick();
  play0(5);  // queued
  EXPECT_EQ(chip.pending0, 5);
  play0(0);
  // Sample 0 starts at once although 3 is still playing, and the queued 5 is dropped without ever
  // starting.
  EXPECT_EQ(starts, (std::vector<Start>{{3, 0}, {0, 0}}));
  EXPECT_EQ(chip.pending0, 0);
  EXPECT_EQ(chip.pending1, 0);
}

TEST_F(Msm6376, Channel1) {
  play1(9);
  EXPECT_EQ(starts, (std::vector<Start>{{9, 1}}));
  EXPECT_EQ(chip.playing[1], 9);
  EXPECT_EQ(chip.busy, 0);
  // Only the first start pulse while the channel line is low latches the phrase.
  chip.write_phrase(5);
  // Channel 1 is still playing 9 here. With audio type 0 the new phrase starts over it instead of
  // queueing.
  control(port_b & ~2);
  control(port_b & ~3);
  control(port_b | 1);
  chip.write_phrase(3);
  control(port_b & ~1);
  control(port_b | 1);
  control(port_b | 2);
  EXPECT_EQ(starts.back(), (Start{5, 1}));
  end(1);
  EXPECT_EQ(chip.playing[1], -1);
  EXPECT_EQ(chip.busy, 1);
}

TEST_F(Msm6376, Channel1QueuesWithAudioType3) {
  settings.machine_options.AudioType = 3;
  play1(9);
  play1(5);
  EXPECT_EQ(starts, (std::vector<Start>{{9, 1}}));
  EXPECT_EQ(chip.pending1, 5);
  end(1);
  EXPECT_EQ(starts, (std::vector<Start>{{9, 1}, {5, 1}}));
  EXPECT_EQ(chip.playing[1], 5);
}

TEST_F(Msm6376, VolumeClock) {
  control(port_b | 0x10);  // direction up
  for (int i = 0; i < 40; ++i) {
    control(port_b | 0x20);
    control(port_b & ~0x20);
  }
  // Forty clocks up stop at 32 and the surplus is not remembered, so five clocks down give 27.
  EXPECT_EQ(chip.volume, 32);
  control(port_b & ~0x10);
  for (int i = 0; i < 5; ++i) {
    control(port_b | 0x20);
    control(port_b & ~0x20);
  }
  EXPECT_EQ(chip.volume, 27);
}

TEST_F(Msm6376, DoneFlagsWaitForTheBoardThread) {
  play0(3);
  chip.mark_done(0);
  chip.mark_done(7);  // not a channel
  EXPECT_EQ(chip.playing[0], 3);
  chip.poll_done();
  EXPECT_EQ(chip.playing[0], -1);
  EXPECT_EQ(chip.done[0], 0);
}

// The sound engine's notice arrives on another thread; the board thread sees it at its next
// poll, with no data race on the trigger's own fields.
TEST_F(Msm6376, DoneNoticeFromAnotherThread) {
  play0(3);
  testing_support::TestThread main_thread("main", [this] { chip.mark_done(0); });
  const auto until = std::chrono::steady_clock::now() + testing_support::TestThread::kLimit;
  while (chip.playing[0] != -1 && std::chrono::steady_clock::now() < until) chip.poll_done();
  // Join before the ASSERT, which leaves the test on failure, so the thread has finished with the
  // chip by then.
  main_thread.join();
  ASSERT_EQ(chip.playing[0], -1) << "the board never saw the notice";
  // No tick has run since the start, so it is the end of the sample that raises NAR, not the
  // countdown.
  EXPECT_EQ(chip.nar, 1);
  EXPECT_EQ(chip.busy, 1);
}

}  // namespace
