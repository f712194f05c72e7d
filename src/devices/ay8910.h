// ay8910: the AY-3-8910 programmable sound generator (three square-wave tones, noise,
// envelope, two I/O ports). Boards write its registers from the emulated CPU; the sound
// engine renders it at 64000 Hz into signed 16-bit mono samples through fill_buffer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class SnapshotReader;
class SnapshotWriter;

class ay8910 {
 public:
  static constexpr std::size_t kStateSize = 245;
  static constexpr int32_t kOutputRate = 64000;
  static constexpr int32_t kDefaultClock = 1720000;
  // Clocks outside this range would overflow the fixed-point periods or step by nothing.
  static constexpr int32_t kMinClock = 600000;
  static constexpr int32_t kMaxClock = 20000000;

  uint8_t bus_latch = 0;
  int32_t output_rate = kOutputRate;
  int32_t port_latch = 0;
  std::array<uint8_t, 16> registers{};
  // Periods and counts are in 1/32768 of an output sample.
  int32_t update_step = 0;
  int32_t period_a = 0, period_b = 0, period_c = 0, period_noise = 0, period_envelope = 0;
  int32_t count_a = 0, count_b = 0, count_c = 0, count_noise = 0, count_envelope = 0;
  int32_t volume_a = 0, volume_b = 0, volume_c = 0, volume_envelope = 0;
  uint8_t envelope_a = 0, envelope_b = 0, envelope_c = 0;  // the channel follows the envelope
  uint8_t output_a = 0, output_b = 0, output_c = 0;
  uint8_t output_noise = 0;
  int8_t envelope_counter = 0;  // 31 down to 0
  uint8_t hold = 0, alternate = 0, attack = 0, holding = 0;
  int32_t noise_generator = 1;  // 17-bit shift register
  std::array<int32_t, 32> volume_table{};
  int32_t filter_r1 = 820, filter_r2 = 500, filter_r3 = 0, filter_c = 10000;
  int32_t filter_memory = 0;
  int32_t port_a_output = 0, port_b_output = 0;
  int32_t port_a_input = 0, port_b_input = 0;  // what the board presents to reads
  uint8_t port_a_changed = 0, port_b_changed = 0;
  // Off only to check the quick rendering of a silent chip against the full one.
  bool skip_silence = true;

  ay8910();
  void reset();
  void set_clock(int32_t clock_hz);
  void write_bus(uint8_t data, int bdir, int bc1, int address_strobe);
  void write_port(int address_bit0, uint8_t data);
  uint8_t read_port() const { return read(port_latch); }
  void write(int reg, uint8_t data);
  uint8_t read(int reg) const;

  // Exactly count samples, continuing the waveform of the previous call.
  void fill_buffer(int16_t* out, int count);

  void save_state(SnapshotWriter& w) const;
  void load_state(SnapshotReader& r);

 private:
  void build_volume_table();
  // From the registers, keeping the waveform's place.
  void set_tone_period(int channel);
  void set_noise_period();
  void set_envelope_period();
  void set_channel_volume(int channel);
  void set_envelope_volume();
  void recompute_filter();
  void recompute_derived();
  void render(int16_t* out, int count);
  bool silent() const;
  void render_silent(int16_t* out, int count);
  void step_envelope();

  int32_t filter_k_ = 0;
};
