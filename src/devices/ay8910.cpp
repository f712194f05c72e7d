/*
 * Emulates the sound chip's registers and renders its tones, noise and envelope into 16-bit
 * samples. Register writes go through write, which updates the derived periods and volumes at
 * once, so the renderer reads few raw registers. fill_buffer splits a request into chunks for
 * render, which parks unheard waves, then either takes the short path for a silent chip or
 * integrates each wave over each sample. Counts, outputs and the filter memory are carried from
 * call to call, so the sound continues without a break. Periods must be above zero before
 * rendering, because the loops add them until a count is positive.
 */
#include "devices/ay8910.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/snapshot.h"

namespace {

constexpr int32_t kSampleStep = 32768;  // one output sample in the period unit
// Larger requests are rendered in pieces so that count * kSampleStep stays in range.
constexpr int kMaxChunk = 8192;
constexpr int32_t kMaxCount = 1 << 30;

// The step is eight chip clocks in the period unit, rounded down: 9754 at the default 1720000 Hz.
// A higher clock gives a smaller step.
int32_t step_for_clock(int32_t clock) {
  return static_cast<int32_t>(int64_t{ay8910::kOutputRate} * kSampleStep * 8 / clock);
}

void adjust_period(int32_t& period, int32_t& count, int32_t new_period) {
  // Shifting the count by the change in period keeps the time already elapsed: period 100 with 30
  // left, changed to 150, leaves 80. Shortened to 50 it would be -20, so the clamp makes it 1 and
  // the wave toggles almost at once.
  int64_t c = int64_t{count} + new_period - period;
  count = static_cast<int32_t>(std::clamp<int64_t>(c, 1, kMaxCount));
  period = new_period;
}

// Keeps a channel's waveform from advancing during a call in which it is not rendered.
void park(int32_t& count, int32_t span) {
  // The renderer takes the span off again, so the count ends where it began. A count above the
  // span cannot run out in this call and needs no help.
  if (count <= span) count += span;
}

// One square wave while the renderer runs, kept in locals so that byte stores to the chip's
// fields do not force the counts back to memory.
struct Wave {
  int32_t count;
  int32_t period;
  int32_t output;
  int32_t acc;
};

// Advances the wave by `next` and adds its on-time to acc when it is heard.
inline void advance(bool heard, Wave& w, int32_t next) {
  int32_t c = w.count - next;
  if (c > 0) {
    // The mask is all ones when the wave is both heard and high, so next is added without a
    // branch. This needs output to be exactly 0 or 1.
    w.acc += next & (0 - static_cast<int32_t>(heard & w.output));
    w.count = c;
    return;
  }
  if (heard) {
    // Time is added in whole half-waves and the unused rest is taken off at the end. With count
    // 100, period 300, output high and next 1000, acc gets 100 + 300 + 300, then loses the 300
    // still left: 400 units high.
    if (w.output) w.acc += w.count;
    w.count = c;
    while (w.count <= 0) {
      w.count += w.period;
      if (w.count > 0) {
        w.output ^= 1;
        if (w.output) w.acc += w.period;
        break;
      }
      // A pass that gets here has gone through one high and one low half, so it adds one period of
      // on-time and leaves the output as it was, whichever half came first.
      w.count += w.period;
      w.acc += w.period;
    }
    if (w.output) w.acc -= w.count;
  } else {
    // An unheard wave adds nothing to acc but must keep its phase for when it is heard again.
    w.count = c;
    while (w.count <= 0) {
      w.count += w.period;
      if (w.count > 0) {
        w.output ^= 1;
        break;
      }
      w.count += w.period;
    }
  }
}

// A silent stretch moves a wave on in one step: the periods the sample steps would add are the
// fewest that bring the count above zero, and each one toggles the output.
inline void skip(int32_t& count, int32_t period, uint8_t& output, int32_t span) {
  int32_t c = count - span;
  if (c > 0) {
    count = c;
    return;
  }
  // Count 100, period 300 and span 1000 give c = -900 and k = 4: the count becomes 300 and four
  // toggles cancel out. At c = 0, k is 1, so a count that just runs out still toggles.
  int32_t k = -c / period + 1;
  count = c + k * period;
  output = static_cast<uint8_t>(output ^ (k & 1));
}

inline void noise_event(int32_t& noise, uint8_t& noise_out) {
  // The register's low bits are random, so these steps are branch-free.
  unsigned differ = (static_cast<unsigned>(noise + 1) >> 1) & 1;
  // The output flips when bits 0 and 1 of the register differ. All eight bits flip together, so
  // the value stays 0 or 0xFF and can mask the three channels at once.
  noise_out = static_cast<uint8_t>(noise_out ^ (0u - differ));
  // The feedback goes in before the shift, so bits 17 and 15 land in bits 16 and 14: a register of
  // 1 becomes 0x14000.
  noise ^= (0 - (noise & 1)) & 0x28000;
  noise >>= 1;
}

inline int32_t level(int32_t acc, int32_t volume) {
  uint32_t v = (static_cast<uint32_t>(acc) * static_cast<uint32_t>(volume)) >> 15;
  // A wave that is high for the full sample has acc 32768 and yields its volume. Dividing by 3
  // leaves room for three channels: 3 * 6826 = 20478 at full volume.
  return static_cast<int16_t>(v) / 3;
}

}  // namespace

// The volume table and the step must be ready before reset, whose register writes derive volumes
// and periods from them. With a step of 0 the periods would be 0 and the render loops would not
// end.
ay8910::ay8910() {
  build_volume_table();
  recompute_filter();
  update_step = step_for_clock(kDefaultClock);
  bus_latch = 0;
  reset();
}

// Entry 31 is 20479 and entry 30 is 17231, each step down being rounded from the unrounded
// product. Entry 0 is true silence.
void ay8910::build_volume_table() {
  volume_table[0] = 0;
  double x = 0x4FFF;
  for (int n = 31; n >= 1; --n) {
    volume_table[n] = static_cast<int32_t>(x + 0.5);
    x *= 0.84139514195458;  // 1.5 dB
  }
}

void ay8910::recompute_filter() {
  // A factor of 0 makes the filter pass samples unchanged, which is also the result when the part
  // values give no finite factor.
  filter_k_ = 0;
  if (filter_c == 0) return;
  float r1 = static_cast<float>(filter_r1), r2 = static_cast<float>(filter_r2),
        r3 = static_cast<float>(filter_r3), c = static_cast<float>(filter_c);
  // r1 lies in parallel with r2 + r3, and filter_c counts picofarads. The default parts give about
  // 310.6 ohms and a factor of about 428 out of 65536, which is light smoothing.
  float r = (r2 + r3) * r1 / (r1 + r2 + r3);
  float k = std::exp(-1.0f / (r * c * 1e-12f) / static_cast<float>(kOutputRate)) * 65536.0f;
  if (std::isfinite(k) && k > 0) filter_k_ = static_cast<int32_t>(std::min(k, 65536.0f));
}

void ay8910::reset() {
  port_latch = 0;
  // The shift register must start nonzero, since zero would only ever shift to zero.
  noise_generator = 1;
  output_a = output_b = output_c = 0;
  output_noise = 0xFF;
  port_a_changed = port_b_changed = 0;
  port_a_output = port_b_output = 0;
  // Going through write derives periods and volumes along with the registers. Register 13 comes
  // last and restarts the envelope with its period already set.
  for (int r = 0; r <= 13; ++r) write(r, 0);
}

void ay8910::set_clock(int32_t clock_hz) {
  update_step = step_for_clock(std::clamp(clock_hz, kMinClock, kMaxClock));
  recompute_derived();
}

void ay8910::recompute_derived() {
  for (int ch = 0; ch < 3; ++ch) set_tone_period(ch);
  set_noise_period();
  set_envelope_period();
  set_envelope_volume();
  for (int ch = 0; ch < 3; ++ch) set_channel_volume(ch);
}

void ay8910::set_tone_period(int channel) {
  int32_t& period = channel == 0 ? period_a : channel == 1 ? period_b : period_c;
  int32_t& count = channel == 0 ? count_a : channel == 1 ? count_b : count_c;
  int p = (registers[channel * 2 + 1] & 0x0F) << 8 | registers[channel * 2];
  // A register value of 0 counts as 1. At the default clock a value of 254 gives 254 * 9754 =
  // 2477516, or about 75.6 samples per half-wave.
  adjust_period(period, count, p ? p * update_step : update_step);
}

void ay8910::set_noise_period() {
  adjust_period(period_noise, count_noise, registers[6] ? registers[6] * update_step : update_step);
}

void ay8910::set_envelope_period() {
  int e = registers[12] << 8 | registers[11];
  // A zero period runs at half the step of period 1. The largest value, 65535 * 27962 at
  // kMinClock, is 1832489670 and still fits in 32 bits.
  adjust_period(period_envelope, count_envelope, e ? e * update_step : update_step / 2);
}

void ay8910::set_channel_volume(int channel) {
  uint8_t r = registers[8 + channel];
  uint8_t& mode = channel == 0 ? envelope_a : channel == 1 ? envelope_b : envelope_c;
  int32_t& vol = channel == 0 ? volume_a : channel == 1 ? volume_b : volume_c;
  mode = (r >> 4) & 1;
  int lvl = r & 0x0F;
  // The sixteen fixed levels use the odd entries of the 32-step table: level 1 is entry 3 and
  // level 15 is entry 31. Level 0 bypasses the table, as entry 1 is not silent.
  vol = mode ? volume_envelope : lvl ? volume_table[lvl * 2 + 1] : 0;
}

void ay8910::set_envelope_volume() {
  // The counter runs down, so with attack 0 the volume falls from entry 31 to 0; attack 0x1F
  // inverts the index and makes it rise.
  volume_envelope = volume_table[(envelope_counter ^ attack) & 0x1F];
  if (envelope_a) volume_a = volume_envelope;
  if (envelope_b) volume_b = volume_envelope;
  if (envelope_c) volume_c = volume_envelope;
}

void ay8910::write(int reg, uint8_t data) {
  if (reg < 0 || reg > 15) return;
  switch (reg) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
      // Odd registers hold the top four bits of a 12-bit period; the mask also shows in later
      // reads.
      registers[reg] = (reg & 1) ? data & 0x0F : data;
      set_tone_period(reg >> 1);
      break;
    case 6:
      registers[6] = data & 0x1F;
      set_noise_period();
      break;
    case 7:
      registers[7] = data;
      break;
    case 8:
    case 9:
    case 10:
      registers[reg] = data & 0x1F;
      set_channel_volume(reg - 8);
      break;
    case 11:
    case 12:
      registers[reg] = data;
      set_envelope_period();
      break;
    case 13:
      registers[13] = data & 0x0F;
      attack = (data & 0x04) ? 0x1F : 0;
      if (data & 0x08) {
        hold = data & 0x01;
        alternate = (data >> 1) & 1;
      } else {
        hold = 1;
        // Without the continue bit each shape is one ramp that ends silent. After a rise, the
        // nonzero alternate flips attack to 0 when the envelope holds, so the index falls from 31
        // to 0.
        alternate = attack;
      }
      count_envelope = std::max(period_envelope, 1);
      envelope_counter = 31;
      // Any write to register 13, even of the same value, restarts the envelope from its first
      // step.
      holding = 0;
      set_envelope_volume();
      break;
    case 14:
      if (data != registers[14]) port_a_changed = 1;
      registers[14] = data;
      // The value is latched in either case, but reaches the port only while register 7 sets it to
      // output.
      if (registers[7] & 0x40) port_a_output = data;
      break;
    default:
      if (data != registers[15]) port_b_changed = 1;
      registers[15] = data;
      if (registers[7] & 0x80) port_b_output = data;
      break;
  }
}

uint8_t ay8910::read(int reg) const {
  if (reg < 0 || reg > 15) return 0;
  if (reg == 14 && !(registers[7] & 0x40)) return static_cast<uint8_t>(port_a_input);
  if (reg == 15 && !(registers[7] & 0x80)) return static_cast<uint8_t>(port_b_input);
  return registers[reg];
}

void ay8910::write_bus(uint8_t data, int bdir, int bc1, int address_strobe) {
  // Cleared first, so after the call the flags describe this bus access alone.
  port_a_changed = port_b_changed = 0;
  if (address_strobe)
    bus_latch = data & 0x0F;
  else if (bdir && bc1)
    write(bus_latch, data);
}

// Even addresses select the register and odd ones write to it, so the selection lasts over several
// data writes.
void ay8910::write_port(int address_bit0, uint8_t data) {
  if (address_bit0 & 1)
    write(port_latch, data);
  else
    port_latch = data & 0x0F;
}

void ay8910::fill_buffer(int16_t* out, int count) {
  while (count > 0) {
    int n = std::min(count, kMaxChunk);
    render(out, n);
    out += n;
    count -= n;
  }
}

inline void ay8910::step_envelope() {
  count_envelope -= kSampleStep;
  if (count_envelope > 0) return;
  int e = envelope_counter;
  // A short period can pass several steps within one sample: at a period of 9754, three or four.
  do {
    --e;
    count_envelope += period_envelope;
  } while (count_envelope <= 0);
  if (e < 0) {
    if (hold) {
      if (alternate) attack ^= 0x1F;
      holding = 1;
      e = 0;
    } else {
      // Bit 5 of the negative counter tells whether an odd number of ramps has ended: -1 has it
      // set and flips the direction, while -33 has it clear, as two flips cancel out.
      if (alternate && (e & 0x20)) attack ^= 0x1F;
      e &= 0x1F;
    }
  }
  envelope_counter = static_cast<int8_t>(e);
  set_envelope_volume();
}

// Every channel at volume 0 for the whole call, whatever its tone and noise do.
bool ay8910::silent() const {
  auto quiet = [this](int32_t volume, uint8_t follows_envelope) {
    // A channel that follows a running envelope may be at 0 now and rise later in the call, so it
    // is quiet only once the envelope holds.
    return volume == 0 && (!follows_envelope || holding);
  };
  return quiet(volume_a, envelope_a) && quiet(volume_b, envelope_b) && quiet(volume_c, envelope_c);
}

// The same samples and the same state as the full renderer, without the per-sample mixing.
void ay8910::render_silent(int16_t* out, int n) {
  const int32_t span = n * kSampleStep;
  skip(count_a, period_a, output_a, span);
  skip(count_b, period_b, output_b, span);
  skip(count_c, period_c, output_c, span);
  count_noise -= span;
  // Noise cannot be skipped in one step like the tones, because each event depends on the register
  // left by the one before.
  while (count_noise <= 0) {
    noise_event(noise_generator, output_noise);
    count_noise += period_noise;
  }
  // The envelope can still run here when no channel follows it, and its position must stay right
  // for later.
  if (!holding)
    for (int i = 0; i < n && !holding; ++i) step_envelope();

  // The filter's tail decays to zero within a few hundred samples; the rest is silence.
  int i = 0;
  if (filter_c != 0) {
    int32_t y = filter_memory;
    for (; i < n && y != 0; ++i) {
      // This is the full filter with an input of 0. Division truncates toward zero, so a factor
      // below 65536 brings y to exactly 0.
      y = static_cast<int32_t>(int64_t{filter_k_} * y / 65536);
      out[i] = static_cast<int16_t>(y);
    }
    filter_memory = y;
  }
  std::fill(out + i, out + n, int16_t{0});
}

void ay8910::render(int16_t* out, int n) {
  const int32_t span = n * kSampleStep;
  const uint8_t mix = registers[7];
  // A disabled tone is held high, so the channel passes its volume or the noise alone. Parking
  // stops the count from toggling that level away. All parking comes before the silence test, so
  // both renderers start from the same counts.
  if (mix & 0x01) {
    park(count_a, span);
    output_a = 1;
  } else if (registers[8] == 0) {
    park(count_a, span);
  }
  if (mix & 0x02) {
    park(count_b, span);
    output_b = 1;
  } else if (registers[9] == 0) {
    park(count_b, span);
  }
  if (mix & 0x04) {
    park(count_c, span);
    output_c = 1;
  } else if (registers[10] == 0) {
    park(count_c, span);
  }
  if ((mix & 0x38) == 0x38) park(count_noise, span);
  if (skip_silence && silent()) {
    render_silent(out, n);
    return;
  }

  Wave a{count_a, period_a, output_a, 0}, b{count_b, period_b, output_b, 0},
      c{count_c, period_c, output_c, 0};
  int32_t noise_count = count_noise;
  int32_t noise = noise_generator;
  uint8_t noise_out = output_noise;
  // Bits 3-5 of the mixer switch noise off for a channel. A set bit makes the channel heard all
  // the time; a clear one lets noise_out decide.
  unsigned heard = noise_out | mix;
  // A channel without noise is heard throughout, so one step per sample integrates it exactly;
  // only the noise-mixed channels follow the noise events within the sample.
  const bool noisy_a = !(mix & 0x08), noisy_b = !(mix & 0x10), noisy_c = !(mix & 0x20);
  for (int i = 0; i < n; ++i) {
    a.acc = b.acc = c.acc = 0;
    if (!noisy_a) advance(true, a, kSampleStep);
    if (!noisy_b) advance(true, b, kSampleStep);
    if (!noisy_c) advance(true, c, kSampleStep);
    int32_t left = kSampleStep;
    do {
      // The sample is cut at each noise event, so heard is constant within a piece and the pieces
      // add up to 32768. As next never exceeds noise_count, the count stops at exactly 0 and one
      // period refills it.
      int32_t next = std::min(noise_count, left);
      if (noisy_a) advance(heard & 0x08, a, next);
      if (noisy_b) advance(heard & 0x10, b, next);
      if (noisy_c) advance(heard & 0x20, c, next);
      noise_count -= next;
      if (noise_count <= 0) {
        noise_event(noise, noise_out);
        heard = noise_out | mix;
        noise_count += period_noise;
      }
      left -= next;
    } while (left > 0);

    // The envelope moves once per sample, before mixing, so a new volume applies to the whole
    // sample.
    if (!holding) step_envelope();

    out[i] = static_cast<int16_t>(level(a.acc, volume_a) + level(b.acc, volume_b) +
                                  level(c.acc, volume_c));
  }
  count_a = a.count;
  count_b = b.count;
  count_c = c.count;
  output_a = static_cast<uint8_t>(a.output);
  output_b = static_cast<uint8_t>(b.output);
  output_c = static_cast<uint8_t>(c.output);
  count_noise = noise_count;
  noise_generator = noise;
  output_noise = noise_out;

  if (filter_c != 0) {
    int32_t y = filter_memory;
    for (int i = 0; i < n; ++i) {
      int32_t x = out[i];
      // The product needs 64 bits: a factor near 65536 times a sample difference overflows 32. The
      // output moves to the input, keeping filter_k_ / 65536 of the distance.
      y = x + static_cast<int32_t>(int64_t{filter_k_} * (y - x) / 65536);
      out[i] = static_cast<int16_t>(y);
    }
    filter_memory = y;
  }
}

// load_state reads the fields in this same order and width. They add up to kStateSize, 245 bytes,
// so a change here must be made in all three places.
void ay8910::save_state(SnapshotWriter& w) const {
  w.i32(port_latch);
  w.bytes(registers.data(), registers.size());
  w.i32(update_step);
  for (int32_t v : {period_a, period_b, period_c, period_noise, period_envelope}) w.i32(v);
  for (int32_t v : {count_a, count_b, count_c, count_noise, count_envelope}) w.i32(v);
  for (int32_t v : {volume_a, volume_b, volume_c, volume_envelope}) w.i32(v);
  for (uint8_t v : {envelope_a, envelope_b, envelope_c, output_a, output_b, output_c, output_noise})
    w.u8(v);
  w.i8(envelope_counter);
  for (uint8_t v : {hold, alternate, attack, holding}) w.u8(v);
  w.i32(noise_generator);
  for (int32_t v : volume_table) w.i32(v);
  for (int32_t v : {filter_r1, filter_r2, filter_r3, filter_c, filter_memory}) w.i32(v);
  w.u8(bus_latch);
}

// Everything that indexes a table or drives a loop is masked or rebuilt from the registers,
// so a foreign record cannot index past a table, overflow a period or stall the renderer.
void ay8910::load_state(SnapshotReader& r) {
  port_latch = r.i32() & 0x0F;
  r.bytes(registers.data(), registers.size());
  for (int reg : {1, 3, 5, 13}) registers[reg] &= 0x0F;
  for (int reg : {6, 8, 9, 10}) registers[reg] &= 0x1F;
  // The bounds look reversed because the highest clock gives the smallest step: 838 to 27962.
  update_step = std::clamp(r.i32(), step_for_clock(kMaxClock), step_for_clock(kMinClock));
  for (int32_t* v : {&period_a, &period_b, &period_c, &period_noise, &period_envelope})
    *v = r.i32();
  for (int32_t* v : {&count_a, &count_b, &count_c, &count_noise, &count_envelope})
    *v = std::clamp(r.i32(), 1, kMaxCount);
  for (int32_t* v : {&volume_a, &volume_b, &volume_c, &volume_envelope}) *v = r.i32();
  for (uint8_t* v : {&envelope_a, &envelope_b, &envelope_c, &output_a, &output_b, &output_c})
    *v = r.u8() & 1;
  output_noise = r.u8();
  envelope_counter = static_cast<int8_t>(r.i8() & 0x1F);
  for (uint8_t* v : {&hold, &alternate, &attack, &holding}) *v = r.u8();
  attack &= 0x1F;
  noise_generator = r.i32() & 0x1FFFF;
  for (int32_t& v : volume_table) v = std::clamp(r.i32(), 0, 0x7FFF);
  for (int32_t* v : {&filter_r1, &filter_r2, &filter_r3, &filter_c}) *v = r.i32();
  filter_memory = std::clamp(r.i32(), -32768, 32767);
  bus_latch = r.u8() & 0x0F;

  // The periods and volumes follow from the registers; rebuilding them keeps the counts.
  int32_t counts[5] = {count_a, count_b, count_c, count_noise, count_envelope};
  for (int32_t* p : {&period_a, &period_b, &period_c, &period_noise, &period_envelope}) *p = 0;
  recompute_derived();
  count_a = counts[0];
  count_b = counts[1];
  count_c = counts[2];
  count_noise = counts[3];
  count_envelope = counts[4];
  // The filter factor is not in the record and follows from the loaded part values.
  recompute_filter();
}
