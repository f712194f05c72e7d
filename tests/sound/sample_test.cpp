// ctest-labels: sound thread framework
#include "sound/sample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "machine/sound_bridge.h"
#include "platform/function_ref.h"
#include "sound_fakes.h"
#include "test_support.h"

using namespace std::chrono_literals;

namespace {

struct FailingBackend : SoundBackend {
  bool open(Mixer) override { return false; }
  void close() override {}
  int rate() const override { return 48000; }
};

class SampleTest : public ::testing::Test {
 protected:
  SampleTest() {
    reset_settings();
    auto backend = std::make_unique<NullSoundBackend>(64000);
    out = backend.get();
    EXPECT_TRUE(engine.init_sound(std::move(backend), 64000));
    engine.set_board(&board);
    SampleEngine = &engine;
  }
  ~SampleTest() override { SampleEngine = nullptr; }

  // Lets Twomdone hand over what it has and runs it here, on the main thread.
  void pump(std::chrono::milliseconds wait = 50ms) {
    auto until = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < until) {
      ui.wait_for_work(5ms);
      ui.process_events();
    }
  }
  // Twomdone's thread may be slow to be scheduled: wait for the notices expected, then pump a
  // little longer so that one too many would show as well.
  void pump_until(FunctionRef<bool()> arrived) {
    ui.wait_until(arrived, 30s);
    pump();
  }
  void pump_until_notices(std::size_t count) {
    pump_until([&] { return board.done_calls().size() >= count; });
  }
  void load(const std::vector<SampChunk>& chunks) {
    auto image = samp_image(chunks);
    engine.load_samp_samples(image.data(), image.size());
  }

  QueueExecutor ui;
  BoardHost host{&ui};
  SoundBoard board{host};
  NullSoundBackend* out = nullptr;
  Sample engine{ui};
};

TEST_F(SampleTest, AStaticSampleEndsWithOneNoticeOnTheMainThreadFiveSamplesBeforeItsEnd) {
  load({{8, 8000}, {200, 64000}});
  ASSERT_EQ(engine.sample_length(1), 400);
  engine.start_sample(1, 0);
  EXPECT_TRUE(engine.is_playing(1));
  out->advance(194);
  pump();
  EXPECT_TRUE(board.done_calls().empty());
  out->advance(1);
  pump_until_notices(1);
  ASSERT_EQ(board.done_calls(), std::vector<int>{0});
  EXPECT_EQ(board.done_threads[0], std::this_thread::get_id());
  out->advance(500);
  pump();
  EXPECT_EQ(board.done_calls().size(), 1u);
  EXPECT_FALSE(engine.is_playing(1));
}

TEST_F(SampleTest, ChannelStartsAndStops) {
  load({{8, 8000}, {400, 64000}, {400, 64000}});
  struct Case {
    const char* name;
    std::function<void()> act;
    std::vector<int> done;  // notices after the whole of both samples has played
  };
  const Case cases[] = {
      {"slot 0 stops both channels and reports 0 then 1",
       [&] {
         engine.start_sample(1, 0);
         engine.start_sample(2, 1);
         engine.start_sample(0, 0);
         EXPECT_FALSE(engine.is_playing(1));
         EXPECT_FALSE(engine.is_playing(2));
       },
       {0, 1}},
      {"a restart on a busy channel reports only the new sample",
       [&] {
         engine.start_sample(1, 0);
         out->advance(100);
         engine.start_sample(2, 0);
         EXPECT_FALSE(engine.is_playing(1));
       },
       {0}},
      {"play_on_channel never reports", [&] { engine.play_on_channel(1, 1); }, {}},
      {"a sample too short to notify ends at once",
       [&] {
         testing::internal::CaptureStdout();
         engine.start_sample(3, 1);
         EXPECT_EQ(testing::internal::GetCapturedStdout(), "Notify Failed\n");
       },
       {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load({{8, 8000}, {400, 64000}, {400, 64000}, {4, 64000}});
    board.done.clear();
    c.act();
    out->advance(1000);
    pump_until_notices(c.done.size());
    EXPECT_EQ(board.done_calls(), c.done);
  }
}

// The ring is refilled from the write position up to the play cursor, in one piece or two.
TEST_F(SampleTest, StreamRefillsFollowThePlayCursorAroundTheRing) {
  RampChip chip;
  auto refill = [&] { engine.stream_sound(0, chip_generator<RampChip>(), &chip); };
  refill();  // cursor and write position equal: the whole ring
  EXPECT_EQ(chip.counts, std::vector<int>({6000}));
  EXPECT_EQ(engine.stream_write_pos[0], 0);
  refill();  // the ring is full until the cursor moves
  EXPECT_EQ(chip.counts, std::vector<int>({6000}));
  out->advance(1000);
  refill();
  EXPECT_EQ(chip.counts, std::vector<int>({6000, 1000}));
  EXPECT_EQ(engine.stream_write_pos[0], 2000);
  out->advance(5500);
  refill();
  EXPECT_EQ(chip.counts, std::vector<int>({6000, 1000, 5000, 500}));
  EXPECT_EQ(engine.stream_write_pos[0], 1000);
  // The ramp comes out in order: 6000 samples of the first fill, then the later ones.
  out->advance(6000);
  auto& o = out->output();
  EXPECT_EQ(o[2 * 0], 1);
  EXPECT_EQ(o[2 * 999], 1000);
  EXPECT_EQ(o[2 * 6000], 6001);
  EXPECT_EQ(o[2 * 6999], 7000) << "the second fill, written behind the cursor";
  EXPECT_EQ(o[2 * 7000], 7001) << "the third fill follows it";
  // Stream 1 is a ring of its own.
  RampChip other;
  engine.stream_sound2(0, chip_generator<RampChip>(), &other);
  EXPECT_EQ(other.counts.size(), 1u);
}

TEST_F(SampleTest, RefillCountsOneSoundRefreshPerCall) {
  RampChip a, b;
  sound_bridge::refill_streams(board, sound_bridge::source_of(a), sound_bridge::source_of(b));
  out->advance(100);
  sound_bridge::refill_streams(board, sound_bridge::source_of(a));
  EXPECT_EQ(board.update_counts[TSystem::kSoundUpdates], 2);
  EXPECT_EQ(a.counts.size(), 2u);
  EXPECT_EQ(b.counts.size(), 1u);
  SampleEngine = nullptr;
  sound_bridge::refill_streams(board, sound_bridge::source_of(a));
  EXPECT_EQ(board.update_counts[TSystem::kSoundUpdates], 2) << "no engine, no refill";
}

TEST_F(SampleTest, VoicesStartByKeyAndGoIdleWhenTheirSampleEnds) {
  load({{100, 64000}, {300, 64000}});
  const int key_of_slot1 = 16 + 50 + 16;  // the second chunk's data offset
  engine.play_voice(12345, 2);
  EXPECT_EQ(engine.voices_playing(), 0);
  engine.play_voice(key_of_slot1, 7);
  EXPECT_EQ(engine.voices_playing(), 0);
  engine.play_voice(key_of_slot1, 2);
  engine.play_voice(16, 1);
  EXPECT_EQ(engine.voices_playing(), 0b11);
  out->advance(150);
  EXPECT_EQ(engine.voices_playing(), 0b10);
  engine.stop_voice(1);  // idle already: nothing
  engine.stop_voices();
  EXPECT_EQ(engine.voices_playing(), 0);
}

// A stop reaches every channel and voice there is, not only the first: a game stopped with a
// sample on channel 1 or on voice 5 falls silent too.
TEST_F(SampleTest, StoppingTheChannelsOrTheVoicesStopsEachOfThem) {
  load({{4000, 64000}, {4000, 64000}, {4000, 64000}});
  engine.start_sample(1, 0);
  engine.play_on_channel(2, 1);
  ASSERT_TRUE(engine.is_playing(1));
  ASSERT_TRUE(engine.is_playing(2));
  engine.stop_channels();
  EXPECT_FALSE(engine.is_playing(1)) << "channel 0";
  EXPECT_FALSE(engine.is_playing(2)) << "channel 1";

  for (int voice = 1; voice <= 5; ++voice) engine.play_voice(16, voice);
  ASSERT_EQ(engine.voices_playing(), 0b11111);
  engine.stop_voices();
  EXPECT_EQ(engine.voices_playing(), 0) << "bit v-1 still set: voice v plays on";
}

TEST_F(SampleTest, PrimaryVolumeAndResetSilence) {
  load({{8, 8000}, {2000, 64000}});
  auto level_of = [&](int volume) {
    engine.set_volume(volume);
    out->output().clear();
    engine.play(1);
    out->advance(1000);
    double sum = 0;
    for (std::size_t i = 0; i < out->output().size(); i += 2) sum += std::abs(out->output()[i]);
    return sum;
  };
  double full = level_of(100);
  ASSERT_GT(full, 0);
  EXPECT_NEAR(level_of(80) / full, std::pow(10.0, -600 / 2000.0), 0.01);
  EXPECT_NEAR(level_of(0) / full, std::pow(10.0, -3000 / 2000.0), 0.01);

  RampChip chip;
  engine.stream_sound(0, chip_generator<RampChip>(), &chip);
  engine.reset();
  EXPECT_EQ(engine.sample_length(1), 0);
  engine.set_volume(100);
  out->output().clear();
  out->advance(6000);
  for (std::size_t i = 0; i < out->output().size(); ++i) ASSERT_EQ(out->output()[i], 0) << i;
}

TEST(SampleWithoutDevice, SlotsWithoutBuffersCountAsAbsent) {
  InlineExecutor ui;
  Sample engine(ui);
  EXPECT_FALSE(engine.init_sound(std::make_unique<FailingBackend>(), 64000));
  EXPECT_EQ(engine.device(), nullptr);
  auto image = samp_image({{8, 8000}, {100, 8000}});
  EXPECT_EQ(engine.load_samp_samples(image.data(), image.size()), 2);
  EXPECT_EQ(engine.sample_length(1), 0) << "the decoder's length without a buffer";
  EXPECT_FALSE(engine.is_playing(1));
  engine.start_sample(1, 0);
  engine.play_voice(16, 1);
  EXPECT_EQ(engine.voices_playing(), 0);
}

// The board thread starts, queries and refills while the main thread loads and frees the
// slots and the device's thread mixes; run under ThreadSanitizer.
TEST_F(SampleTest, BoardMainAndMixerThreadsShareTheEngineSafely) {
  std::atomic<bool> stop{false};
  testing_support::TestThread mixer("mixer", [&] {
    while (!stop) {
      out->advance(256);
      if (out->output().size() > 100000) out->output().clear();
    }
  });
  testing_support::TestThread board_thread("board", [&] {
    RampChip chip;
    int i = 0;
    while (!stop) {
      sound_bridge::StartSample(1 + i % 3, i % 2);
      sound_bridge::PlaySampleOnChannel(1 + i % 3, i % 2);
      engine.is_playing(1 + i % 3);
      sound_bridge::PlayVoice(16, 1);
      engine.voices_playing();
      sound_bridge::refill_streams(board, sound_bridge::source_of(chip));
      chip.counts.clear();
      ++i;
    }
  });
  for (int round = 0; round < 200; ++round) {
    load({{8, 8000}, {64, 64000}, {128, 32000}, {32, 16000}});
    pump(0ms);
    if (round % 3 == 0) engine.free_samples();
  }
  stop = true;
  board_thread.join();
  mixer.join();
  pump();

  // Whatever the threads left behind, a fresh ROM still plays to its end with its notice.
  load({{8, 8000}, {64, 64000}});
  auto notices_on_0 = [&] {
    auto calls = board.done_calls();
    return std::count(calls.begin(), calls.end(), 0);
  };
  const auto before = notices_on_0();
  engine.start_sample(1, 0);
  EXPECT_TRUE(engine.is_playing(1));
  out->advance(1000);
  pump_until([&] { return notices_on_0() > before; });
  EXPECT_FALSE(engine.is_playing(1));
  EXPECT_EQ(notices_on_0(), before + 1);
}

}  // namespace
