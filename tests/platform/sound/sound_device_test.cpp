// ctest-labels: sound
#include "platform/sound/sound_device.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A device opened on a null backend, where a test moves time itself: out->advance(n) makes n more
// stereo frames of output, which left() and right() then look up by frame number counted from the
// start.
struct Rig {
  NullSoundBackend* out = nullptr;
  std::unique_ptr<SoundDevice> device;
  explicit Rig(int output_rate = 64000, int primary_rate = 64000) {
    auto backend = std::make_unique<NullSoundBackend>(output_rate);
    // Taken before the move hands the backend to the device; the pointer is good only while the
    // device lives.
    out = backend.get();
    device = std::make_unique<SoundDevice>(std::move(backend));
    EXPECT_TRUE(device->Open());
    EXPECT_TRUE(device->SetPrimaryFormat(primary_rate));
  }
  // Makes a buffer holding pcm. Sizes are in bytes, two to a sample. The lock starts at 0 and
  // spans the whole buffer, so it does not wrap and all the samples go through p1.
  std::shared_ptr<SoundBuffer> buffer(const std::vector<int16_t>& pcm, int rate) {
    auto b = device->CreateBuffer(rate, static_cast<int>(pcm.size() * 2));
    int16_t *p1, *p2;
    int n1, n2;
    EXPECT_TRUE(b->Lock(0, b->size_bytes(), &p1, &n1, &p2, &n2));
    std::copy(pcm.begin(), pcm.end(), p1);
    b->Unlock();
    return b;
  }
  // Left and right of output frame i.
  int16_t left(std::size_t i) const { return out->output().at(2 * i); }
  int16_t right(std::size_t i) const { return out->output().at(2 * i + 1); }
  std::size_t frames() const { return out->output().size() / 2; }
};

// The level after an attenuation in hundredths of a decibel: dividing by 2000 is dB / 20 with the
// hundredths taken out. For example 20000 at -600 is 20000 * 10^-0.3, about 10024.
int expected(int level, int hundredths_db) {
  return static_cast<int>(std::lround(level * std::pow(10.0, hundredths_db / 2000.0)));
}

// Pan attenuates only the side it leads away from, and volume adds to both. In the row "both",
// volume -300 with pan 900 gives -300 - 900 = -1200 on the left and -300 on the right.
TEST(SoundDevice, VolumeAndPanFollowTheStatedPanLaw) {
  struct Case {
    const char* name;
    int volume, pan;
    int left_db, right_db;  // attenuation expected on each side
  };
  const Case cases[] = {
      {"centre, full", 0, 0, 0, 0},          {"-6 dB", -600, 0, -600, -600},
      {"pan left 6 dB", 0, -600, 0, -600},   {"pan right 12 dB", 0, 1200, -1200, 0},
      {"both", -300, 900, -1200, -300},      {"hard left", 0, -10000, 0, -10000},
      {"silent", -10000, 0, -10000, -10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    auto b = rig.buffer(std::vector<int16_t>(100, 20000), 64000);
    b->SetVolume(c.volume);
    b->SetPan(c.pan);
    b->Play(true);
    rig.out->advance(300);
    // -10000 stands for silence, so exact zero is wanted there and not a level worked out from
    // decibels.
    int want_l = c.left_db <= -10000 ? 0 : expected(20000, c.left_db);
    int want_r = c.right_db <= -10000 ? 0 : expected(20000, c.right_db);
    EXPECT_NEAR(rig.left(250), want_l, 4);
    EXPECT_NEAR(rig.right(250), want_r, 4);
  }
}

TEST(SoundDevice, TwoBuffersMixAndTheSumIsClipped) {
  Rig rig;
  auto a = rig.buffer(std::vector<int16_t>(50, 1000), 64000);
  auto b = rig.buffer(std::vector<int16_t>(50, -300), 64000);
  auto loud = rig.buffer(std::vector<int16_t>(50, 32700), 64000);
  a->Play(true);
  b->Play(true);
  rig.out->advance(10);
  EXPECT_EQ(rig.left(5), 700);
  EXPECT_EQ(rig.right(5), 700);
  loud->Play(true);
  rig.out->advance(10);
  // 1000 - 300 + 32700 = 33400 is past the 16-bit range and must stop at 32767, not wrap to a
  // negative sample.
  EXPECT_EQ(rig.left(15), 32767);
}

// A one-shot buffer of 100 samples plays for 100 * primary / frequency output frames.
TEST(SoundDevice, FrequencySetsHowFastABufferPlays) {
  struct Case {
    int rate, frequency;
    int frames;
  };
  // Once SetFrequency is called, the rate the buffer was made with no longer counts: 16000 played
  // at 32000 takes 100 * 64000 / 32000 = 200 frames, as 32000 at 32000 does.
  const Case cases[] = {
      {64000, 64000, 100}, {32000, 32000, 200}, {16000, 32000, 200}, {16000, 8000, 800}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " at " + std::to_string(c.frequency));
    Rig rig;
    std::vector<int16_t> ramp(100);
    for (int i = 0; i < 100; ++i) ramp[static_cast<std::size_t>(i)] = static_cast<int16_t>(100 * i);
    auto b = rig.buffer(ramp, c.rate);
    b->SetFrequency(c.frequency);
    b->Play(false);
    // One frame short of the end it still plays; the two frames after that carry the output past
    // the end, so that frame number c.frames exists to be checked for silence.
    rig.out->advance(c.frames - 1);
    EXPECT_TRUE(b->GetStatus() & SoundBuffer::kStatusPlaying);
    rig.out->advance(2);
    EXPECT_EQ(b->GetStatus(), 0u);
    // Halfway through the buffer the ramp is half way up.
    EXPECT_NEAR(rig.left(static_cast<std::size_t>(c.frames / 2)), 5000, 100);
    EXPECT_EQ(rig.left(static_cast<std::size_t>(c.frames)), 0) << "silent once it ended";
  }
}

TEST(SoundDevice, OutputAtTheDevicesOwnRateIsResampled) {
  Rig rig(48000, 64000);
  auto tone = rig.buffer(std::vector<int16_t>(640, 12000), 64000);
  tone->Play(true);
  rig.out->advance(4800);
  ASSERT_EQ(rig.frames(), 4800u);
  for (std::size_t i = 2; i < rig.frames(); i += 97) EXPECT_EQ(rig.left(i), 12000) << i;
  // 100 ms of output moved the cursor by 100 ms of the buffer.
  EXPECT_EQ(tone->GetCurrentPosition(), (6400 % 640) * 2);
  // Three frames at 48000 last as long as four samples at 64000, which is 8 bytes.
  rig.out->advance(3);
  EXPECT_EQ(tone->GetCurrentPosition(), 8);  // 4 samples more
}

// Positions are byte offsets: the buffer is 200 bytes long, so -2 and 200 lie outside it, and 190
// is sample 95, reached by the 94 + 1 frames advanced below.
TEST(SoundDevice, NotificationIsSetOnceWhenTheCursorPassesIt) {
  Rig rig;
  SoundEvents events(2);
  auto b = rig.buffer(std::vector<int16_t>(100, 1), 64000);
  EXPECT_FALSE(b->SetNotificationPosition(-2, &events, 1));
  EXPECT_FALSE(b->SetNotificationPosition(200, &events, 1));
  ASSERT_TRUE(b->SetNotificationPosition(190, &events, 1));
  b->Play(false);
  EXPECT_FALSE(b->SetNotificationPosition(100, &events, 1)) << "refused while playing";
  rig.out->advance(94);
  // Event 0 is set by hand so that wait_any has something to return; getting 0 back shows that the
  // notification has not set event 1.
  events.set(0);
  EXPECT_EQ(events.wait_any(), 0) << "event 1 is not set yet";
  rig.out->advance(1);
  EXPECT_EQ(events.wait_any(), 1);
  rig.out->advance(50);
  events.set(0);
  EXPECT_EQ(events.wait_any(), 0) << "and not set again";
  events.close();
  EXPECT_EQ(events.wait_any(), -1);
}

// The buffer holds 20 bytes, or 10 samples. Locking 8 bytes at 16 gives the last 4 through p1 and
// the first 4 through p2, so 11 and 22 play as samples 8 and 9, and 33 and 44 as samples 0 and 1.
TEST(SoundDevice, LockedRegionsWrapAndReachTheBufferOnUnlock) {
  Rig rig;
  auto b = rig.device->CreateBuffer(64000, 20);
  int16_t *p1, *p2;
  int n1, n2;
  ASSERT_TRUE(b->Lock(16, 8, &p1, &n1, &p2, &n2));
  EXPECT_EQ(n1, 4);
  EXPECT_EQ(n2, 4);
  p1[0] = 11;
  p1[1] = 22;
  p2[0] = 33;
  p2[1] = 44;
  int16_t *q1, *q2;
  EXPECT_FALSE(b->Lock(0, 2, &q1, &n1, &q2, &n2)) << "one lock at a time";
  b->Unlock();
  // The earlier lock is released by now, so this one is refused for its length, 22 bytes of a
  // 20-byte buffer.
  EXPECT_FALSE(b->Lock(0, 22, &q1, &n1, &q2, &n2));
  b->Play(false);
  rig.out->advance(10);
  const int16_t want[10] = {33, 44, 0, 0, 0, 0, 0, 0, 11, 22};
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(rig.left(i), want[i]) << i;
}

TEST(SoundDevice, ADuplicateSharesSamplesButNotPosition) {
  Rig rig;
  auto a = rig.buffer({1, 2, 3, 4, 5, 6, 7, 8}, 64000);
  auto d = rig.device->DuplicateBuffer(*a);
  d->Play(false);
  rig.out->advance(3);
  // Three samples of two bytes each; the original, which was not played, stays at 0.
  EXPECT_EQ(d->GetCurrentPosition(), 6);
  EXPECT_EQ(a->GetCurrentPosition(), 0);
  EXPECT_EQ(rig.left(2), 3);
  a.reset();  // the original goes; the duplicate still plays its samples
  rig.out->advance(2);
  EXPECT_EQ(rig.left(4), 5);
}

}  // namespace
