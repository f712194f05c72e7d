// ym2413: the YM2413 (OPLL) FM synthesiser: nine two-operator channels, fifteen built-in
// instruments and one user instrument, and a rhythm mode with five percussion voices. Boards
// write its address and data ports; the sound engine renders it at 64000 Hz through
// fill_buffer. It works in 0.1875 dB steps with process-wide tables built once.
#pragma once

#include <array>
#include <cstdint>

class ym2413 {
 public:
  static constexpr int32_t kClock = 3579545;
  static constexpr int32_t kRate = 64000;

  enum EnvelopeState : uint8_t {
    kReady,
    kAttack,
    kDecay,
    kSustainHold,
    kSustain,
    kRelease,
    kFinish
  };

  struct PatchHalf {
    uint8_t tl = 0, fb = 0, eg = 0, ml = 0, ar = 0, dr = 0, sl = 0, rr = 0;
    uint8_t kr = 0, kl = 0, am = 0, pm = 0, wf = 0;
  };
  struct Patch {
    std::array<PatchHalf, 2> half;  // 0 modulator, 1 carrier
  };

  struct Slot {
    uint8_t patch = 0;  // instrument number 0-18
    uint8_t half = 0;   // which half of it
    uint8_t carrier = 0;
    int32_t out1 = 0, out2 = 0;  // last two outputs, for feedback
    uint8_t half_sine = 0;
    uint32_t phase = 0, phase_step = 0;
    int32_t phase_out = 0;
    int32_t fnum = 0, block = 0;
    int32_t volume = 0;  // carrier level in 0.1875 dB steps / 4
    uint8_t sustain = 0;
    int32_t attenuation = 0;
    int32_t rks = 0;
    EnvelopeState state = kReady;
    uint32_t eg_phase = 0x400000, eg_step = 0;
    int32_t eg_out = 0;
    // Bit 0 phase step, 1 envelope step, 2 attenuation, 3 key-scale rate, 4 waveform.
    uint8_t update = 0;
    // Copies of the instrument half's flags and sustain level, taken by the slot update.
    uint8_t am = 0, pm = 0, eg = 0, fb = 0;
    uint32_t sustain_level = 0;
  };

  struct Channel {
    uint8_t instrument = 0;
    uint8_t key = 0;
  };

  struct State {
    std::array<uint8_t, 0x40> registers{};
    uint8_t rhythm = 0;
    uint32_t vibrato_phase = 0, tremolo_phase = 0;
    int32_t vibrato_factor = 256, tremolo_offset = 0;
    int32_t white_noise = 0;
    // Kept through reset; each chip has its own so that two boards' noise never interleaves.
    uint32_t noise_seed = 0xFFFF;
    std::array<Patch, 19> patches{};
    std::array<Channel, 9> channels{};
    std::array<Slot, 18> slots{};
    std::array<uint8_t, 18> slot_on{};
  };

  State chip;
  int32_t address = 0;
  // Off only to check the quick rendering of a silent chip against the full one.
  bool skip_silence = true;

  ym2413();
  void reset();
  void write_address(uint8_t value) { address = value; }
  void write_data(uint8_t data) { write_register(address, data); }
  void write_register(int reg, uint8_t data);
  int16_t generate_sample();
  // Exactly count samples, continuing the waveform of the previous call.
  void fill_buffer(int16_t* out, int count);

  static void build_tables();

 private:
  int visited_slots(std::array<Slot*, 18>& list);
  bool skip_silent(int count);
  void load_patch(int number, const uint8_t* bytes);
  void set_instrument(int channel, int instrument);
  void set_rhythm_mode(bool on);
  void key_on(int channel);
  void key_off(int channel);
  void slot_on_key(int slot);
  void slot_off_key(int slot);
  void start_slot(Slot& s);
  void release_slot(Slot& s);
  void mark_user(int half, uint8_t bits);
  void update_slot(Slot& s);
  void advance_phase(Slot& s);
  int32_t envelope(Slot& s, bool tremolo);
  int32_t modulator(Slot& s);
  int32_t carrier(Slot& s, int32_t mod);
  int32_t channel_out(int channel);
  int32_t tom(Slot& s);
  int32_t snare(Slot& s, int32_t noise);
  int32_t metal(Slot& s, int32_t noise, int32_t tom_phase_out);
  const PatchHalf& patch_of(const Slot& s) const { return chip.patches[s.patch].half[s.half]; }
};
