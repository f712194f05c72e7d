// SN76496 sound generator of the MPS2 board: three square-wave tone channels and a noise
// channel behind one write-only port, rendered as signed 16-bit mono samples at 64000 Hz.
#pragma once

#include <array>
#include <cstdint>

class sn76496 {
 public:
  static constexpr int32_t kClock = 1250000;
  static constexpr int32_t kOutputRate = 64000;
  static constexpr uint32_t kInitialNoise = 0x0F35;
  static constexpr int32_t kWhiteFeedback = 0x14002;
  static constexpr int32_t kPeriodicFeedback = 0x10000;

  sn76496();

  void write(uint8_t data);
  // Exactly count samples; the output is never negative.
  void fill_buffer(int16_t* out, int count);

  int32_t clock = kClock;
  int32_t gain = 255;  // only gain >> 8 steps are applied to the volume table
  int32_t output_rate = kOutputRate;
  int32_t update_step = 0;  // output rate x 65536 x 16 / clock
  std::array<int32_t, 16> volume_table{};
  // 0/2/4 tone periods (10 bits), 1/3/5/7 attenuations, 6 noise control.
  std::array<int32_t, 8> registers{};
  int32_t last_register = 0;
  std::array<int32_t, 4> volume{};
  uint32_t noise_generator = kInitialNoise;
  int32_t noise_feedback = kPeriodicFeedback;
  // In units of 65536 per output sample.
  std::array<int32_t, 4> period{};
  std::array<int32_t, 4> count{};
  std::array<int32_t, 4> output{};
  // Off only to check the quick rendering of a silent chip against the full one.
  bool skip_silence = true;

 private:
  void set_tone_period(int channel);
  void render(int16_t* out, int n);
};
