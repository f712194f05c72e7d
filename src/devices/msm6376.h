// msm6376: the control side of the MPU4's MSM6376 speech chip. It synthesises nothing: from
// the sound PIA's port lines it decides which decoded phrase sample starts on which of two
// channels, and presents the NAR and BUSY outputs. Everything runs on the board thread
// except mark_done, the sound engine's end-of-sample notice, which only sets a flag.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "platform/relaxed.h"

class msm6376 {
 public:
  static constexpr uint16_t kNarTicks = 45;
  static constexpr uint8_t kMaxVolume = 32;

  std::array<int32_t, 2> playing{-1, -1};  // phrase per channel, -1 idle
  // Events and levels of port B bits 0 (start), 1 (channel), 5 (volume clock) and
  // 4 (volume direction), in that order.
  std::array<uint8_t, 4> events{};
  std::array<uint8_t, 4> levels{1, 0, 0, 0};
  uint8_t volume = 0;
  uint8_t phrase_latch = 0;
  uint8_t phrase0 = 0, phrase1 = 0;
  uint8_t last_control = 0;
  uint8_t pulse_count = 0;
  uint8_t nar = 1;
  uint8_t busy = 1;  // active low
  uint16_t nar_timer = 0;
  uint8_t start_channel = 0, start_sample = 0;  // what the next start request plays
  uint8_t pending0 = 0, pending1 = 0;
  uint8_t start_pending_flag = 0;  // a channel ended and a queued phrase may start

  // Set on the main thread by the sound engine; consumed by poll_done on the board thread.
  std::array<Relaxed<uint8_t>, 2> done{};

  // Wired by the board: whether the sound ROM holds a non-empty sample of that number, and
  // the request to start start_sample on start_channel (the board queues it in order).
  std::function<bool(int)> sample_exists;
  std::function<void()> request_start;
  // Wired by the board: the machine's sound-ROM-loaded flag and audio type option, read at
  // each access; unwired they read as 0.
  const Relaxed<uint8_t>* rom_loaded = nullptr;
  const Relaxed<int32_t>* audio_type = nullptr;

  void reset();
  void write_phrase(uint8_t port_a) { phrase_latch = port_a & 0x7F; }
  void write_control(uint8_t port_b);
  void tick();
  void sample_done(int channel);
  bool start_pending();

  // Main thread: a sample ended on channel 0 or 1.
  void mark_done(int channel) {
    if (channel == 0 || channel == 1) done[channel] = 1;
  }
  // Board thread, before the speech work of a step: runs sample_done for each ended channel.
  void poll_done();

  // Port B input bits of the sound PIA.
  uint8_t port_b_inputs() const { return static_cast<uint8_t>(nar << 7 | busy << 6); }

 private:
  bool phrase_exists(int phrase) const;
  void start();
  void take_pending(int channel, uint8_t& pending);
};
