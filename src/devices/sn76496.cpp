/*
 * Port writes become half-wave periods and amplitudes, and render turns these into samples. For
 * each sample it measures how long every channel was high, in 65536ths of the sample, and weights
 * that by the channel's volume. The counters and output levels carry over between calls, so a tone
 * runs on unbroken across buffers.
 */
#include "devices/sn76496.h"

#include <algorithm>

namespace {
constexpr int32_t kSampleStep = 65536;
// Chunks keep n x 65536 within int32 for the idle-channel catch-up.
constexpr int kChunk = 4096;
// Three channels at this level add up to 32766; a fourth can pass 16 bits, which the clamp in
// render catches.
constexpr int32_t kMaxAmplitude = 10922;
}  // namespace

sn76496::sn76496() {
  // The product needs 64 bits. At the default rates the step is 53687, about 0.82 of a sample for
  // each unit of a tone period.
  update_step = static_cast<int32_t>(int64_t{output_rate} * 65536 * 16 / clock);
  volume.fill(0);
  last_register = 0;
  for (int r = 0; r < 8; ++r) registers[r] = (r & 1) ? 15 : 0;
  output.fill(0);
  period.fill(update_step);
  count.fill(update_step);
  noise_generator = kInitialNoise;
  output[3] = noise_generator & 1;

  double x = kMaxAmplitude;
  for (int i = 0; i < (gain >> 8); ++i) x *= 1.023292992;
  for (int i = 0; i < 15; ++i) {
    volume_table[i] = std::min(kMaxAmplitude, static_cast<int32_t>(x));
    x *= 0.79432823459;  // 2 dB
  }
  volume_table[15] = 0;
}

void sn76496::set_tone_period(int channel) {
  // A period of 254 gives 13636498, or about 208 samples per half wave. The running counter is
  // left alone, so the new period starts at the next toggle.
  int32_t p = update_step * registers[channel * 2];
  period[channel] = p == 0 ? update_step : p;
  if (channel == 2 && (registers[6] & 3) == 3) period[3] = 2 * period[2];
}

void sn76496::write(uint8_t data) {
  // Bit 7 selects a register and sets its low four bits; a byte without it supplies the upper six
  // bits of the register selected last. 0x8E followed by 0x0F sets tone register 0 to 0x0FE, or
  // 254.
  if (data & 0x80) {
    const int r = (data >> 4) & 7;
    last_register = r;
    registers[r] = (registers[r] & 0x3F0) | (data & 0x0F);
    switch (data & 0x70) {
      case 0x00:
      case 0x20:
      case 0x40:
        set_tone_period(r / 2);
        break;
      case 0x60: {
        noise_feedback = (registers[6] & 4) ? kWhiteFeedback : kPeriodicFeedback;
        int n = registers[6] & 3;
        period[3] = n == 3 ? 2 * period[2] : update_step << (5 + n);
        noise_generator = kInitialNoise;
        output[3] = noise_generator & 1;
        break;
      }
      default:
        volume[r / 2] = volume_table[data & 0x0F];
        break;
    }
    return;
  }
  if (last_register == 0 || last_register == 2 || last_register == 4) {
    const int r = last_register;
    registers[r] = ((data << 4) & 0x3F0) | (registers[r] & 0x0F);
    set_tone_period(r / 2);
  }
}

void sn76496::fill_buffer(int16_t* out, int n) {
  while (n > 0) {
    int chunk = std::min(n, kChunk);
    render(out, chunk);
    out += chunk;
    n -= chunk;
  }
}

void sn76496::render(int16_t* out, int n) {
  const int32_t span = n * kSampleStep;
  // A silent channel's counter is moved on so that it does not spin through the chunk.
  for (int c = 0; c < 4; ++c)
    if (volume[c] == 0 && count[c] <= span) count[c] += span;
  // With every channel silent nothing toggles in this chunk: the counters just run down.
  if (skip_silence && volume[0] == 0 && volume[1] == 0 && volume[2] == 0 && volume[3] == 0) {
    for (int32_t& c : count) c -= span;
    std::fill(out, out + n, int16_t{0});
    return;
  }

  for (int s = 0; s < n; ++s) {
    int64_t on[4] = {0, 0, 0, 0};
    for (int c = 0; c < 3; ++c) {
      int64_t acc = 0;
      if (output[c]) acc += count[c];
      count[c] -= kSampleStep;
      // Each pass covers one or two half waves. If the first leaves the counter positive the level
      // flips once; otherwise two flips cancel out and one full high half wave is added.
      while (count[c] <= 0) {
        count[c] += period[c];
        if (count[c] > 0) {
          output[c] ^= 1;
          if (output[c]) acc += period[c];
          break;
        }
        count[c] += period[c];
        acc += period[c];
      }
      if (output[c]) acc -= count[c];
      on[c] = acc;
    }

    int32_t left = kSampleStep;
    int64_t acc3 = 0;
    while (left > 0) {
      // At least 1 is taken each time, so that a counter at 0 cannot stall the loop.
      int32_t next = std::max(1, std::min(count[3], left));
      if (output[3]) acc3 += count[3];
      count[3] -= next;
      if (count[3] <= 0) {
        if (noise_generator & 1) noise_generator ^= static_cast<uint32_t>(noise_feedback);
        noise_generator >>= 1;
        output[3] = noise_generator & 1;
        count[3] += period[3];
        if (output[3]) acc3 += period[3];
      }
      if (output[3]) acc3 -= count[3];
      left -= next;
    }
    on[3] = acc3;

    int64_t sum = 0;
    for (int c = 0; c < 4; ++c) sum += on[c] * volume[c];
    sum = std::clamp<int64_t>(sum, 0, 0x7FFF0000);
    out[s] = static_cast<int16_t>(sum >> 16);
  }
}
