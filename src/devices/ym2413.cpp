/*
 * Two-slot FM synthesis that works with attenuations: sine tables, envelopes and volumes are added
 * in steps of 0.1875 dB, and one table turns the sum into a linear value. Register writes change
 * the slots and mark them, and a marked slot recomputes its steps when its phase next moves. Each
 * sample advances the vibrato, the tremolo and the noise first and then runs the channels, the
 * last three as drums in rhythm mode. Buffers in which nothing sounds take a shortcut that must
 * leave the same state behind.
 */
#include "devices/ym2413.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

namespace {

constexpr double kPi = 3.14159265358979323846;
// Shifted right by 15 this is 128, so a smaller envelope phase gives a level of 0 to 127 that can
// index the attack curve.
constexpr uint32_t kEgFull = 0x400000;  // envelope phase of full attenuation

struct Tables {
  int32_t amp[256];
  int32_t attack_curve[128];
  int32_t full_sine[512];
  int32_t half_sine[512];
  int32_t vibrato[256];
  int32_t tremolo[256];
  uint32_t phase_step[512][8][16];
  int32_t attenuation[16][8][64][4];
  uint32_t attack_step[16][16];
  uint32_t decay_step[16][16];
  int32_t key_scale_rate[2][8][2];
  uint32_t sustain_level[16];
  uint32_t vibrato_step;
  uint32_t tremolo_step;
};

Tables g_tables;
// The tables are shared by all instances and are not changed after build.
std::once_flag g_tables_once;

const Tables& T = g_tables;

// From chip-clock units to output samples, rounded.
uint32_t adj(double x) {
  return static_cast<uint32_t>(x * (ym2413::kClock / 72.0) / ym2413::kRate + 0.5);
}

int32_t db_of(double x) {
  if (x == 0) return 255;
  // Converts a sine value to steps of 0.1875 dB: 0.5 is -6.02 dB, which becomes -513 after
  // scaling, and 513 / 16 gives 32 steps.
  return static_cast<int32_t>(-static_cast<int32_t>(20 * std::log10(x) * 256 / 3) / 16);
}

void build(Tables& t) {
  // Entry 0 is 512 and entry 32, 6 dB lower, is 256. Entry 255 is forced to 0 so that full
  // attenuation is true silence.
  for (int i = 0; i < 256; ++i)
    t.amp[i] = i < 255 ? static_cast<int32_t>(std::pow(10.0, -i * 0.1875 / 20) * 512) : 0;

  // The index is the progress of the attack and the entry the attenuation left: 17 at index 64, 0
  // at index 127. Entry 0 is set by hand because its logarithm does not exist.
  t.attack_curve[0] = 128;
  for (int i = 1; i < 128; ++i)
    t.attack_curve[i] = static_cast<int32_t>(127 - 128 * std::log(i) / std::log(128.0));

  for (int i = 0; i < 128; ++i) {
    // The added 1 keeps the sign of a peak, which has no attenuation: it is stored as 1 in the
    // upper half and as -1 in the lower, where a plain 0 would look the same in both.
    int32_t v = db_of(std::sin(2 * kPi * i / 512)) + 1;
    t.full_sine[i] = v;
    t.full_sine[255 - i] = v;
  }
  for (int i = 0; i < 256; ++i) t.full_sine[256 + i] = -t.full_sine[i];
  for (int i = 0; i < 256; ++i) t.half_sine[i] = t.full_sine[i];
  // The first entry is 256, which wave_out turns into silence at any attenuation, so the lower
  // half of the wave is mute.
  for (int i = 256; i < 512; ++i) t.half_sine[i] = t.full_sine[0];

  for (int i = 0; i < 256; ++i) {
    double s = std::sin(2 * kPi * i / 256);
    // A factor in 256ths that swings between 253 and 258.
    t.vibrato[i] = static_cast<int32_t>(std::pow(2.0, 13.75 * s / 1200) * 256);
    // Runs from 0 to 25 steps, at most about 4.7 dB of extra attenuation.
    t.tremolo[i] = static_cast<int32_t>((s + 1) * 12.8);
  }

  // The multiples are stored doubled so that the first, one half, stays a whole number; the shift
  // by 2 below allows for it.
  static constexpr int kMultiple[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};
  for (int f = 0; f < 512; ++f)
    for (int b = 0; b < 8; ++b)
      for (int m = 0; m < 16; ++m) t.phase_step[f][b][m] = adj(((f * kMultiple[m]) << b) >> 2);

  static constexpr int kKeyLevel[16] = {0,  18, 24, 27, 30, 32, 33, 35,
                                        36, 37, 38, 39, 39, 40, 41, 42};
  for (int f = 0; f < 16; ++f)
    for (int b = 0; b < 8; ++b)
      for (int tl = 0; tl < 64; ++tl)
        for (int kl = 0; kl < 4; ++kl) {
          // A total level step is 0.75 dB, four table steps. Key scaling is added on top for high
          // notes: at the highest pitch scaled is 42, which adds 224 steps for kl 3 but 53 for kl
          // 1.
          int32_t v = tl * 4;
          int32_t scaled = kKeyLevel[f] + 6 * b - 42;
          if (kl > 0 && scaled > 0) v += ((scaled >> (3 - kl)) * 16) / 3;
          t.attenuation[f][b][tl][kl] = v;
        }

  for (int r = 0; r < 16; ++r)
    for (int rks = 0; rks < 16; ++rks) {
      // Rate 0 does not move at all, and attack rate 15 covers the whole attack in one step.
      if (r == 0)
        t.attack_step[r][rks] = 0;
      else if (r == 15)
        t.attack_step[r][rks] = kEgFull;
      else
        t.attack_step[r][rks] = adj((3 * (rks & 3) + 12) << std::min(r + (rks >> 2) + 1, 16));
      t.decay_step[r][rks] = r == 0 ? 0 : adj(((rks & 3) | 4) << std::min(r + (rks >> 2) - 1, 14));
    }

  for (int hi = 0; hi < 2; ++hi)
    for (int b = 0; b < 8; ++b) {
      t.key_scale_rate[hi][b][0] = b >> 1;
      t.key_scale_rate[hi][b][1] = b * 2 + hi;
    }

  // Each level is 3 dB: 0x40000 is 8 envelope units, which envelope doubles to 16 steps of 0.1875
  // dB.
  for (int sl = 0; sl < 16; ++sl) t.sustain_level[sl] = sl < 15 ? sl * 0x40000u : kEgFull;

  t.vibrato_step = adj(65536 * 6.4 / (ym2413::kClock / 72.0));
  t.tremolo_step = adj(65536 * 3.7 / (ym2413::kClock / 72.0));
}

// Instruments 1-18 in register 0x00-0x07 order.
constexpr uint8_t kInstruments[18][8] = {
    {0x61, 0x61, 0x1E, 0x17, 0xF0, 0x7F, 0x07, 0x17},
    {0x13, 0x41, 0x0F, 0x0D, 0xCE, 0xD2, 0x43, 0x13},
    {0x03, 0x01, 0x99, 0x04, 0xFF, 0xC3, 0x03, 0x73},
    {0x21, 0x61, 0x1B, 0x07, 0xAF, 0x63, 0x40, 0x28},
    {0x22, 0x21, 0x1E, 0x06, 0xF0, 0x76, 0x08, 0x28},
    {0x31, 0x22, 0x16, 0x05, 0x90, 0x7F, 0x00, 0x08},
    {0x21, 0x61, 0x1D, 0x07, 0x82, 0x81, 0x10, 0x17},
    {0x23, 0x21, 0x2D, 0x16, 0xC0, 0x70, 0x07, 0x07},
    {0x61, 0x21, 0x1B, 0x06, 0x64, 0x65, 0x18, 0x18},
    {0x61, 0x61, 0x0C, 0x18, 0x85, 0xA0, 0x79, 0x07},
    {0x23, 0x21, 0x87, 0x11, 0xF0, 0xA4, 0x00, 0xF7},
    {0x97, 0xE1, 0x28, 0x07, 0xFF, 0xF3, 0x02, 0xF8},
    {0x61, 0x10, 0x0C, 0x05, 0xF2, 0xC4, 0x40, 0xC8},
    {0x01, 0x01, 0x56, 0x03, 0xB4, 0xB2, 0x23, 0x58},
    {0x61, 0x41, 0x89, 0x03, 0xF1, 0xF4, 0xF0, 0x13},
    {0x08, 0x21, 0x28, 0x00, 0xDF, 0xF8, 0xFF, 0xF8},
    {0x23, 0x22, 0x00, 0x00, 0xA8, 0xF8, 0xF8, 0xF8},
    {0x35, 0x18, 0x00, 0x00, 0xF7, 0xA9, 0xF7, 0x55},
};

// These are slot numbers of channels 6 to 8. The bass drum uses both slots of its channel, the
// other four drums one slot each.
enum { kBassDrum1 = 12, kBassDrum2 = 13, kHiHat = 14, kSnare = 15, kTom = 16, kCymbal = 17 };

inline uint32_t next_noise(uint32_t seed) {
  // The new low bit is bit 15 xor bit 12, and the seed stays within 16 bits. A seed of 0 would
  // stay 0 for good.
  return ((seed >> 15) ^ ((seed >> 12) & 1)) | ((seed << 1) & 0xFFFF);
}

inline int32_t amp(int32_t i) {
  return T.amp[std::min(i, 255)];
}

// A signed sine entry (dB + 1, negative for the lower half) at attenuation a: w + a - 1 for
// the upper half and a - w + 1 for the lower are both a + |w - 1|, and amp_table[255] is 0,
// which silences any a of 255 and more.
inline int32_t wave_out(int32_t w, int32_t a) {
  int32_t v = amp(a + std::abs(w - 1));
  return w >= 1 ? v : -v;
}

}  // namespace

void ym2413::build_tables() {
  std::call_once(g_tables_once, build, g_tables);
}

ym2413::ym2413() {
  build_tables();
  reset();
}

void ym2413::load_patch(int number, const uint8_t* b) {
  // Patch 0 is the user's instrument, rebuilt from registers 0x00 to 0x07; reset fills 1 to 18
  // from the fixed table.
  Patch& p = chip.patches[number];
  for (int h = 0; h < 2; ++h) {
    PatchHalf& x = p.half[h];
    x.am = (b[h] >> 7) & 1;
    x.pm = (b[h] >> 6) & 1;
    x.eg = (b[h] >> 5) & 1;
    x.kr = (b[h] >> 4) & 1;
    x.ml = b[h] & 15;
    x.ar = b[4 + h] >> 4;
    x.dr = b[4 + h] & 15;
    x.sl = b[6 + h] >> 4;
    x.rr = b[6 + h] & 15;
  }
  p.half[0].kl = b[2] >> 6;
  p.half[0].tl = b[2] & 0x3F;
  // Byte 3 is shared: it holds the carrier's key scaling, the waveforms of both halves and the
  // modulator's feedback.
  p.half[1].kl = b[3] >> 6;
  p.half[1].wf = (b[3] >> 4) & 1;
  p.half[0].wf = (b[3] >> 3) & 1;
  p.half[0].fb = b[3] & 7;
}

void ym2413::reset() {
  std::fill(chip.registers.begin(), chip.registers.begin() + 0x38, 0);
  chip.rhythm = 0;
  chip.vibrato_phase = chip.tremolo_phase = 0;
  chip.vibrato_factor = 256;
  chip.tremolo_offset = 0;
  chip.white_noise = 0;
  chip.patches[0] = Patch{};
  for (int i = 0; i < 18; ++i) load_patch(i + 1, kInstruments[i]);
  for (int i = 0; i < 18; ++i) {
    Slot s;
    s.half = static_cast<uint8_t>(i & 1);
    s.carrier = static_cast<uint8_t>(i & 1);
    chip.slots[i] = s;
  }
  chip.slot_on.fill(0);
  chip.channels.fill(Channel{});
}

void ym2413::mark_user(int half, uint8_t bits) {
  for (Slot& s : chip.slots)
    if (s.patch == 0 && s.half == half) s.update |= bits;
}

void ym2413::set_instrument(int channel, int instrument) {
  chip.channels[channel].instrument = static_cast<uint8_t>(instrument);
  for (int h = 0; h < 2; ++h) {
    Slot& s = chip.slots[channel * 2 + h];
    s.patch = static_cast<uint8_t>(instrument);
    s.half = static_cast<uint8_t>(h);
    s.update |= 0x1F;
  }
}

void ym2413::start_slot(Slot& s) {
  s.state = kAttack;
  // In the attack state the envelope phase counts progress, so 0 is the quietest point. The wave
  // restarts as well, so each note begins at the same place.
  s.eg_phase = 0;
  s.phase = 0;
  s.update |= 2;
}

void ym2413::release_slot(Slot& s) {
  // The attack phase counts progress but the release phase counts attenuation, so it is converted
  // first. At index 64 the attenuation is 17, and the release goes on from there; without this the
  // level would jump to 64.
  if (s.state == kAttack)
    s.eg_phase = static_cast<uint32_t>(T.attack_curve[s.eg_phase >> 15]) << 15;
  s.state = kRelease;
  s.update |= 2;
}

void ym2413::key_on(int channel) {
  // slot_on must hold the state before the write, which write_register puts there. A key that was
  // already down therefore does not restart its note.
  for (int i = channel * 2; i < channel * 2 + 2; ++i)
    if (!chip.slot_on[i]) start_slot(chip.slots[i]);
  chip.channels[channel].key = 1;
}

void ym2413::key_off(int channel) {
  // Only the carrier is released. The modulator keeps shaping the tone while the note fades.
  if (chip.slot_on[channel * 2 + 1]) release_slot(chip.slots[channel * 2 + 1]);
  chip.channels[channel].key = 0;
}

void ym2413::slot_on_key(int slot) {
  if (!chip.slot_on[slot]) start_slot(chip.slots[slot]);
}

void ym2413::slot_off_key(int slot) {
  if (chip.slot_on[slot]) release_slot(chip.slots[slot]);
}

void ym2413::set_rhythm_mode(bool on) {
  chip.rhythm = on ? 1 : 0;
  auto& s = chip.slots;
  if (on) {
    static constexpr int kPatch[6] = {16, 16, 17, 17, 18, 18};
    for (int c = 6; c < 9; ++c) chip.channels[c].instrument = static_cast<uint8_t>(10 + c);
    for (int i = 0; i < 6; ++i) {
      s[12 + i].patch = static_cast<uint8_t>(kPatch[i]);
      s[12 + i].half = static_cast<uint8_t>(i & 1);
    }
    // As carriers these two take their attenuation from their volume field in update_slot, not
    // from the patch's total level.
    s[kHiHat].carrier = s[kTom].carrier = 1;
    // The percussion volumes written before the switch apply from now on.
    s[kHiHat].volume = (chip.registers[0x37] >> 4) * 4;
    s[kTom].volume = (chip.registers[0x38] >> 4) * 4;
  } else {
    // The upper digits of registers 0x36 to 0x38 count as instrument numbers again once the drums
    // are off.
    for (int c = 6; c < 9; ++c) set_instrument(c, chip.registers[0x30 + c] >> 4);
    s[kHiHat].carrier = s[kTom].carrier = 0;
  }
  for (int i = 12; i < 18; ++i) {
    release_slot(s[i]);
    s[i].update |= 0x1F;
  }
}

void ym2413::write_register(int reg, uint8_t data) {
  if (reg < 0 || reg >= 0x40) return;
  auto& regs = chip.registers;
  // Key and sustain changes are found by comparing with the old value, and the new one is stored
  // only at the end. Registers 0x00 to 0x07 are stored early because load_patch reads them from
  // the array.
  const uint8_t old = regs[reg];
  switch (reg) {
    case 0x00:
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x06:
    case 0x07: {
      regs[reg] = data;
      load_patch(0, regs.data());
      // Which slot values depend on the register; 0x03 also holds the modulator's waveform.
      static constexpr uint8_t kModulator[8] = {0x1F, 0, 4, 0x10, 2, 0, 2, 0};
      static constexpr uint8_t kCarrier[8] = {0, 0x1F, 0, 0x14, 0, 2, 0, 2};
      if (kModulator[reg]) mark_user(0, kModulator[reg]);
      if (kCarrier[reg]) mark_user(1, kCarrier[reg]);
      break;
    }
    case 0x0E: {
      bool on = data & 0x20;
      if (on != (chip.rhythm != 0)) set_rhythm_mode(on);
      if (chip.rhythm) {
        auto key = [&](int r) { return (regs[r] >> 4) & 1; };
        // A drum counted as on if its own bit or its channel's key bit was set before this write.
        // With the channel key up, 0x20 followed by 0x30 starts the bass drum, and a second 0x30
        // leaves it running.
        chip.slot_on[kBassDrum1] = chip.slot_on[kBassDrum2] = ((old >> 4) & 1) | key(0x26);
        chip.slot_on[kSnare] = ((old >> 3) & 1) | key(0x27);
        chip.slot_on[kHiHat] = (old & 1) | key(0x27);
        chip.slot_on[kTom] = ((old >> 2) & 1) | key(0x28);
        chip.slot_on[kCymbal] = ((old >> 1) & 1) | key(0x28);
        if (data & 0x10) {
          slot_on_key(kBassDrum1);
          slot_on_key(kBassDrum2);
        } else {
          slot_off_key(kBassDrum2);
        }
        data & 0x08 ? slot_on_key(kSnare) : slot_off_key(kSnare);
        data & 0x04 ? slot_on_key(kTom) : slot_off_key(kTom);
        data & 0x02 ? slot_on_key(kCymbal) : slot_off_key(kCymbal);
        data & 0x01 ? slot_on_key(kHiHat) : slot_off_key(kHiHat);
      }
      break;
    }
    default:
      if (reg >= 0x10 && reg <= 0x18) {
        int c = reg - 0x10;
        // The pitch number has nine bits: the low eight come from this register, the top one from
        // bit 0 of register 0x20 + c.
        int fnum = data | (regs[0x20 + c] & 1) << 8;
        for (int i = c * 2; i < c * 2 + 2; ++i) {
          chip.slots[i].fnum = fnum;
          chip.slots[i].update |= 0x0D;
        }
      } else if (reg >= 0x20 && reg <= 0x28) {
        int c = reg - 0x20;
        int fnum = regs[0x10 + c] | (data & 1) << 8;
        for (int i = c * 2; i < c * 2 + 2; ++i) {
          chip.slots[i].fnum = fnum;
          chip.slots[i].block = (data >> 1) & 7;
          chip.slots[i].update |= 0x0D;
        }
        uint8_t was_on = (old >> 4) & 1;
        chip.slot_on[c * 2] = chip.slot_on[c * 2 + 1] = was_on;
        // A drum bit that is set holds the slot on too, so a channel key written now does not
        // restart a sounding drum.
        if (chip.rhythm && c >= 6) {
          uint8_t r = regs[0x0E];
          if (c == 6) {
            chip.slot_on[kBassDrum1] |= (r >> 4) & 1;
            chip.slot_on[kBassDrum2] |= (r >> 4) & 1;
          } else if (c == 7) {
            chip.slot_on[kHiHat] |= r & 1;
            chip.slot_on[kSnare] |= (r >> 3) & 1;
          } else {
            chip.slot_on[kTom] |= (r >> 2) & 1;
            chip.slot_on[kCymbal] |= (r >> 1) & 1;
          }
        }
        if (data & 0x10)
          key_on(c);
        else
          key_off(c);
        if ((old ^ data) & 0x20)
          for (int i = c * 2; i < c * 2 + 2; ++i) {
            chip.slots[i].sustain = (data >> 5) & 1;
            chip.slots[i].update |= 2;
          }
      } else if (reg >= 0x30 && reg <= 0x38) {
        int c = reg - 0x30;
        int instrument = data >> 4;
        // In rhythm mode the upper digit of 0x37 and 0x38 is the volume of the hi-hat and the tom,
        // and that of 0x36 has no effect until the mode ends.
        if (!chip.rhythm || reg <= 0x35) {
          set_instrument(c, instrument);
        } else if (reg == 0x37) {
          chip.slots[kHiHat].volume = instrument * 4;
          chip.slots[kHiHat].update |= 4;
        } else if (reg == 0x38) {
          chip.slots[kTom].volume = instrument * 4;
          chip.slots[kTom].update |= 4;
        }
        Slot& car = chip.slots[c * 2 + 1];
        // The factor 4 turns a volume step into four total level steps, or 3 dB, so 15 is 45 dB
        // down.
        car.volume = (data & 15) * 4;
        car.update |= 4;
      }
      break;
  }
  regs[reg] = data;
}

// Everything is rebuilt when anything changed; the envelope step comes last because it
// depends on the key-scale rate.
void ym2413::update_slot(Slot& s) {
  const PatchHalf& p = patch_of(s);
  s.phase_step = T.phase_step[s.fnum][s.block][p.ml];
  s.attenuation = T.attenuation[s.fnum >> 5][s.block][s.carrier ? s.volume : p.tl][p.kl];
  s.rks = T.key_scale_rate[s.fnum >> 8][s.block][p.kr];
  s.half_sine = p.wf;
  s.am = p.am;
  s.pm = p.pm;
  s.eg = p.eg;
  s.fb = p.fb;
  s.sustain_level = T.sustain_level[p.sl];
  switch (s.state) {
    case kAttack:
      s.eg_step = T.attack_step[p.ar][s.rks];
      break;
    case kDecay:
      s.eg_step = T.decay_step[p.dr][s.rks];
      break;
    case kSustain:
      s.eg_step = T.decay_step[p.rr][s.rks];
      break;
    case kRelease:
      // The channel's sustain bit forces rate 5. Otherwise a patch with eg set uses its own
      // release rate, and one without it uses rate 7.
      s.eg_step = s.sustain ? T.decay_step[5][s.rks]
                  : p.eg    ? T.decay_step[p.rr][s.rks]
                            : T.decay_step[7][s.rks];
      break;
    default:
      s.eg_step = 0;
      break;
  }
  s.update = 0;
}

inline void ym2413::advance_phase(Slot& s) {
  // The rebuild has to come first, because both the phase and the envelope that follows use the
  // steps it computes.
  if (s.update) update_slot(s);
  uint32_t factor = s.pm ? static_cast<uint32_t>(chip.vibrato_factor) : 256;
  s.phase += (s.phase_step * factor) >> 8;
  s.phase &= 0x3FFFF;
  // The phase has 18 bits, and its top nine select one of the 512 wave entries.
  s.phase_out = static_cast<int32_t>(s.phase >> 9);
}

// The slot's attenuation in 0.1875 dB steps, 255 at most.
inline int32_t ym2413::envelope(Slot& s, bool tremolo) {
  int32_t e;
  switch (s.state) {
    case kAttack:
      s.eg_phase += s.eg_step;
      if (s.eg_phase & kEgFull) {
        e = 0;
        s.eg_phase = 0;
        s.state = kDecay;
        // The mark makes the next sample fetch the step of the new state; this one still ends at
        // full level.
        s.update |= 2;
      } else {
        e = T.attack_curve[s.eg_phase >> 15];
      }
      break;
    case kDecay: {
      s.eg_phase += s.eg_step;
      e = static_cast<int32_t>(s.eg_phase >> 15);
      uint32_t level = s.sustain_level;
      if (s.eg_phase >= level) {
        // The phase is cut back to the sustain level so that an overshoot does not make the note
        // quieter than its patch says.
        s.eg_phase = level;
        s.state = s.eg ? kSustainHold : kSustain;
        s.update |= 2;
        e = static_cast<int32_t>(level >> 15);
      }
      break;
    }
    case kSustainHold:
      e = static_cast<int32_t>(s.eg_phase >> 15);
      // The patch can change while a note is held; once eg is cleared the level starts to fall.
      if (!s.eg) {
        s.state = kSustain;
        s.update |= 2;
      }
      break;
    case kSustain:
    case kRelease:
      s.eg_phase += s.eg_step;
      if (s.eg_phase < kEgFull) {
        e = static_cast<int32_t>(s.eg_phase >> 15);
      } else {
        // A finished carrier takes its whole channel out of generate_sample until a new key-on.
        s.state = kFinish;
        e = 127;
      }
      break;
    default:
      e = 127;
      break;
  }
  s.eg_out = e;
  // An envelope unit is two table steps. With the added 1, a finished level of 127 reaches 255,
  // which is silent even with no other attenuation.
  int32_t a = 2 * e + s.attenuation + 1;
  if (tremolo && s.am) a += chip.tremolo_offset;
  return std::min(a, 255);
}

int32_t ym2413::modulator(Slot& s) {
  advance_phase(s);
  int32_t a = envelope(s, true);
  int32_t v = 0;
  if (a < 255) {
    int32_t index = s.phase_out;
    // Feedback shifts the phase by the last two outputs added together, less the lowest bit:
    // unshifted for fb 7, divided by 64 for fb 1.
    if (s.fb) index += ((s.out1 + s.out2) & ~1) >> (7 - s.fb);
    const int32_t* wave = s.half_sine ? T.half_sine : T.full_sine;
    v = wave_out(wave[index & 0x1FF], a);
  }
  // The history moves on even when the slot is silent, so old feedback dies out within two
  // samples.
  s.out2 = s.out1;
  s.out1 = v;
  return v;
}

int32_t ym2413::carrier(Slot& s, int32_t mod) {
  advance_phase(s);
  int32_t a = envelope(s, true);
  const int32_t* wave = s.half_sine ? T.half_sine : T.full_sine;
  // A modulator value of 128 shifts the carrier by one full wave of 512 entries; the mask wraps
  // negative positions as well.
  return wave_out(wave[(s.phase_out + 4 * mod) & 0x1FF], a);
}

int32_t ym2413::channel_out(int c) {
  int32_t mod = modulator(chip.slots[c * 2]);
  return carrier(chip.slots[c * 2 + 1], mod);
}

int32_t ym2413::tom(Slot& s) {
  advance_phase(s);
  int32_t a = envelope(s, false);
  if (a >= 255) return 0;
  const int32_t* wave = s.half_sine ? T.half_sine : T.full_sine;
  int32_t w = wave[s.phase_out];
  return w >= 1 ? amp(w + a + 3) : -amp(a - w + 5);
}

int32_t ym2413::snare(Slot& s, int32_t noise) {
  advance_phase(s);
  int32_t a = envelope(s, false);
  if (a >= 255) return 0;
  int32_t w = T.full_sine[s.phase_out];
  // Noise acts as additional attenuation, and the sine's own attenuation counts only a quarter, so
  // the result is close to a noisy square wave.
  return w >= 1 ? amp(noise + a + ((w - 1) >> 2)) : -amp(noise + ((1 - w) >> 2) + a);
}

// Hi-hat and cymbal: a tone ring-modulated by the tom's phase, with noise.
int32_t ym2413::metal(Slot& s, int32_t noise, int32_t tom_phase_out) {
  advance_phase(s);
  int32_t a = envelope(s, false);
  if (a >= 255) return 0;
  // The low six bits of the tom's position, times 8, cover the whole table, so this wave runs at
  // eight times the tom's frequency.
  int32_t d = T.full_sine[(tom_phase_out & 0x3F) * 8];
  int32_t w = T.full_sine[(s.phase_out + 4 * d) & 0x1FF];
  int32_t base = amp(4 * a);
  return w >= 1 ? base + amp(w + a + noise + 31) : base - amp(a + noise - w + 33);
}

int16_t ym2413::generate_sample() {
  chip.vibrato_phase = (chip.vibrato_phase + T.vibrato_step) & 0xFFFF;
  chip.tremolo_phase = (chip.tremolo_phase + T.tremolo_step) & 0xFFFF;
  chip.vibrato_factor = T.vibrato[chip.vibrato_phase >> 8];
  chip.tremolo_offset = T.tremolo[chip.tremolo_phase >> 8];

  chip.noise_seed = next_noise(chip.noise_seed);
  chip.white_noise = static_cast<int32_t>(chip.noise_seed >> 11);

  auto& s = chip.slots;
  int32_t melody = 0;
  const int melodic = chip.rhythm ? 6 : 9;
  for (int c = 0; c < melodic; ++c)
    if (s[c * 2 + 1].state != kFinish) melody += channel_out(c);

  int32_t rhythm = 0;
  if (chip.rhythm) {
    if (s[kBassDrum2].state != kFinish) rhythm += channel_out(6);
    // The hi-hat runs before the tom and so uses its position from the previous sample, while the
    // cymbal below uses the new one. Changing the order would change the sound.
    if (s[kHiHat].state != kFinish)
      rhythm += metal(s[kHiHat], 4 * chip.white_noise, s[kTom].phase_out);
    if (s[kSnare].state != kFinish) rhythm += snare(s[kSnare], 2 * chip.white_noise);
    // A finished tom still has its phase moved, because the hi-hat and the cymbal are built on it.
    if (s[kTom].state != kFinish)
      rhythm += tom(s[kTom]);
    else
      advance_phase(s[kTom]);
    if (s[kCymbal].state != kFinish)
      rhythm += metal(s[kCymbal], 2 * chip.white_noise, s[kTom].phase_out);
  }

  // Melody is halved and rhythm doubled before both are scaled by 32: a melody sum of 100 gives
  // 1600, a rhythm sum of 100 gives 6400.
  int32_t out = (((melody >> 1) + ((rhythm * 2 * 64) >> 6)) * 128) >> 2;
  return static_cast<int16_t>(std::clamp(out, -32768, 32767));
}

namespace {
// Ready and finished slots hold full attenuation, so whatever their phase does they add nothing.
bool inert(const ym2413::Slot& s) {
  return s.state == ym2413::kReady || s.state == ym2413::kFinish;
}
}  // namespace

// The slots generate_sample visits, the tom's phase included; nullptr when one of them sounds.
int ym2413::visited_slots(std::array<Slot*, 18>& list) {
  // Returns how many slots were listed, or -1 as soon as a visited slot is neither ready nor
  // finished.
  auto& s = chip.slots;
  int n = 0;
  auto channel = [&](int c) {
    // A channel whose carrier has finished is not run at all, so its slots stay off the list and
    // their phases stand still.
    if (s[c * 2 + 1].state == kFinish) return true;
    if (!inert(s[c * 2]) || !inert(s[c * 2 + 1])) return false;
    list[n++] = &s[c * 2];
    list[n++] = &s[c * 2 + 1];
    return true;
  };
  const int melodic = chip.rhythm ? 6 : 9;
  for (int c = 0; c < melodic; ++c)
    if (!channel(c)) return -1;
  if (chip.rhythm) {
    if (!channel(6)) return -1;
    for (int i : {kHiHat, kSnare, kTom, kCymbal}) {
      if (!inert(s[i])) return -1;
      if (s[i].state != kFinish || i == kTom) list[n++] = &s[i];
    }
  }
  return n;
}

// What count calls of generate_sample would leave behind when every visited slot is inert:
// their phases and feedback move on, the LFOs and the shared noise run, the output is zero.
bool ym2413::skip_silent(int count) {
  std::array<Slot*, 18> list;
  const int n = visited_slots(list);
  if (n < 0) return false;

  bool vibrato = false;
  for (int i = 0; i < n; ++i) {
    Slot& s = *list[i];
    if (s.update) update_slot(s);
    vibrato |= s.pm != 0;
    // The finished tom only has its phase moved; every other visited slot runs its envelope.
    if (s.state != kFinish || &s != &chip.slots[kTom]) s.eg_out = 127;
    if (&s != &chip.slots[kTom] && !s.carrier) {
      // One sample moves the last output back and puts 0 in its place; from two samples on both
      // are 0.
      s.out2 = count > 1 ? 0 : s.out1;
      s.out1 = 0;
    }
  }
  const uint32_t steps = static_cast<uint32_t>(count);
  // The vibrato factor changes along the way and each step is rounded, so these phases have to be
  // moved sample by sample.
  if (vibrato) {
    uint32_t phase = chip.vibrato_phase;
    for (int k = 0; k < count; ++k) {
      phase = (phase + T.vibrato_step) & 0xFFFF;
      uint32_t factor = static_cast<uint32_t>(T.vibrato[phase >> 8]);
      for (int i = 0; i < n; ++i)
        if (list[i]->pm)
          list[i]->phase = (list[i]->phase + ((list[i]->phase_step * factor) >> 8)) & 0x3FFFF;
    }
  }
  for (int i = 0; i < n; ++i) {
    Slot& s = *list[i];
    // Without vibrato the step is constant and one multiplication will do. An overflow of 32 bits
    // does no harm, as only the low 18 bits are kept.
    if (!s.pm) s.phase = (s.phase + steps * s.phase_step) & 0x3FFFF;
    s.phase_out = static_cast<int32_t>(s.phase >> 9);
  }

  chip.vibrato_phase = (chip.vibrato_phase + steps * T.vibrato_step) & 0xFFFF;
  chip.tremolo_phase = (chip.tremolo_phase + steps * T.tremolo_step) & 0xFFFF;
  chip.vibrato_factor = T.vibrato[chip.vibrato_phase >> 8];
  chip.tremolo_offset = T.tremolo[chip.tremolo_phase >> 8];
  uint32_t seed = chip.noise_seed;
  // Each seed depends on the one before, so the noise is stepped count times to match a full
  // rendering.
  for (int k = 0; k < count; ++k) seed = next_noise(seed);
  chip.noise_seed = seed;
  chip.white_noise = static_cast<int32_t>(seed >> 11);
  return true;
}

void ym2413::fill_buffer(int16_t* out, int count) {
  // A count of 0 must not reach skip_silent, which would shift the feedback history although no
  // sample was made.
  if (count > 0 && skip_silence && skip_silent(count)) {
    std::fill(out, out + count, int16_t{0});
    return;
  }
  for (int i = 0; i < count; ++i) out[i] = generate_sample();
}
