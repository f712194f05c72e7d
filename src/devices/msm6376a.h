// msm6376a: the M1A board's model of the MSM6376 speech chip's control lines (ST, CH). It
// starts pre-decoded phrases through the board's PlaySample hand-over (the board reads start
// channel and start phrase) and polls the sound engine for their end; it renders nothing.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "platform/relaxed.h"

class msm6376a {
 public:
  // Wired by the board: the start hand-over, and the machine's sound-ROM-loaded flag (read at
  // each access; unwired it reads as 0).
  std::function<void()> on_start;
  // Wired by the board: whether a phrase it started still plays, as the board sees it (a start
  // still on its way counts); unwired the sound engine is asked.
  std::function<bool(int)> playing;
  const Relaxed<uint8_t>* rom_loaded = nullptr;

  void set_phrase(uint8_t byte) { phrase_latch = byte & 0x7F; }
  // Bit 0 ST, bit 1 CH.
  void write_control(uint8_t control);
  // Every 50 board steps; true when ready went from 0 to 1 in this tick.
  bool tick();

  std::array<int32_t, 2> channel_phrase{-1, -1};
  uint8_t st_edge = 0, ch_edge = 0;
  uint8_t st_level = 1, ch_level = 0;
  uint8_t phrase_latch = 0;
  uint8_t channel0_phrase = 0, channel1_phrase = 0;
  uint8_t previous_control = 0;
  uint8_t pulse_count = 0;
  uint8_t ready = 1;
  uint8_t not_active = 1;
  uint16_t busy_countdown = 0;
  uint8_t start_channel = 0;
  uint8_t start_phrase = 0;
  std::array<uint8_t, 2> queued_phrase{};
  uint8_t start_queued = 0;

 private:
  bool loaded() const { return rom_loaded && *rom_loaded; }
  bool phrase_exists(int phrase) const;
  bool phrase_playing(int phrase) const;
  void start(int channel, uint8_t phrase, uint16_t countdown);
  void start_queued_on(int channel);
};
