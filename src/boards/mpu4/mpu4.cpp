/*
 * Decodes the 6809's addresses into RAM, banked ROM and an I/O area at 0x0800-0x0FFF, and passes
 * PIA outputs on to lamps, LEDs, reels, meters, hoppers, displays and sound. A PIA write is
 * followed by code that acts on its change flags; reads refresh the port inputs first where
 * devices feed them. The wiring options choose which device a port reaches, and CA2 of the reel,
 * LED and switch PIAs sets the decoder column shared by switches, lamps and LEDs. StepHooks runs
 * timers, slow ticks, speech and interrupts around the instructions.
 */
#include "boards/mpu4/mpu4.h"

#include "boards/mpu4/tmpu4.h"
#include "cpu/m6809/mc6809_impl.h"
#include "machine/board_step.h"
#include "machine/settings.h"
#include "machine/sound_bridge.h"
#include "platform/snapshot.h"

namespace {

constexpr uint8_t kLampHold = 18;

// Which reel's optic the PIA at 0x0B00 reports, by (port B >> 4) AND 7.
constexpr uint8_t kOpticSelect[7 + 1] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr uint8_t kOpticSelectReel5[7 + 1] = {3, 1, 5, 6, 4, 2, 0, 7};

const settings_record::MachineOptions& options() {
  return settings.machine_options;
}

// The tone streams: the PSG into stream buffer 0, the FM chip into stream buffer 1.
void refill_mpu4_sound(TSystem& board, MPU4& mpu4) {
  sound_bridge::refill_streams(board, sound_bridge::source_of(mpu4.psg),
                               sound_bridge::source_of(mpu4.fm));
}

}  // namespace

MPU4::MPU4() {
  speech.rom_loaded = &settings.run_flags.sound_rom_loaded;
  speech.audio_type = &settings.machine_options.AudioType;
  speech.sample_exists = [](int phrase) {
    // Loaded once into a local, so the null check and the call use the same engine; without an
    // engine every phrase counts as missing.
    Sample* engine = SampleEngine.load();
    return engine && engine->sample_length(phrase) != 0;
  };
}

uint8_t MPU4::read(uint16_t address) {
  uint8_t v;
  if (address >= 0x1000)
    v = rom_[address];
  else if (address < kRamSize)
    v = memory[address];
  else
    v = read_io(address);
  owner->test_read_watch(address, v);
  return v;
}

void MPU4::write(uint16_t address, uint8_t value) {
  if (address < kRamSize)
    memory[address] = value;
  else if (address < 0x1000)
    write_io(address, value);
  else
    owner->unmapped_access();
  owner->test_write_watch(address, value);
}

// Columns 4 and 5 repeat 0 and 1, and 6 and 7 are the DIP banks. Keys from the settings are merged
// into the matrix bytes: the stake key at bit 5 of column 0, the jackpot key at bit 0 and the
// percentage key at bit 4 of column 1.
uint8_t MPU4::switch_column() const {
  const auto& keys = settings.key_settings;
  switch (decoder.column & 7) {
    case 0:
    case 4:
      return static_cast<uint8_t>(InputMatrix[0] | keys.stake_key << 5);
    case 1:
    case 5:
      return static_cast<uint8_t>(InputMatrix[1] | keys.jackpot_key | keys.percentage_key << 4);
    case 2:
      return static_cast<uint8_t>(InputMatrix[2] ^ settings.board_options.door_invert);
    case 3:
      return InputMatrix[3];
    case 6:
      return settings.dip_switches[0];
    default:
      return settings.dip_switches[1];
  }
}

uint8_t MPU4::read_io(uint16_t address) {
  switch (address & 0xFFF0) {
    case 0x0850:
      return memory[address];
    case 0x0880:
      pia[kPiaSpeech].input_b = speech.port_b_inputs();
      return pia[kPiaSpeech].read(address & 3);
    case 0x08C0:
      return ptm2.read(address & 7);
    // Three hopper options read the DUART, but write_io lets only option 1 write it; for 3 and 5
    // switch_pia_written drives its lines from port B.
    case 0x08E0: {
      const int h = options().Hopper;
      return h == 1 || h == 3 || h == 5 ? duart.read(address & 15) : 0;
    }
    case 0x0900:
      return ptm.read(address & 7);
    case 0x0A00:
      return pia[kPiaLamps].read(address & 3);
    case 0x0B00: {
      const uint8_t line = data_port.line;
      mc6821& p = pia[kPiaLeds];
      p.input_b = static_cast<uint8_t>(reel_store.optic_byte + ca1_toggle + line * 128);
      // Set before the read, so that an edge on CB1 can already show when the program reads the
      // control register.
      p.set_cb1(line);
      return p.read(address & 3);
    }
    case 0x0C00: {
      const int invert = settings.board_options.aux_invert;
      const int h = options().Hopper;
      uint8_t a = InputMatrix[4];
      // Inverts the matrix byte before extender and hopper bits are merged, so those keep their
      // own polarity: with aux_invert 2, 0x01 becomes 0xFE.
      if (invert & 2) a = static_cast<uint8_t>(~a);
      if (options().Extender == 2 && lamp_store.extender_pending && decoder.enabled) a |= 0x40;
      if (h == 4) a = static_cast<uint8_t>(a + hopper1.read_optic(4));
      uint8_t b = InputMatrix[5];
      if (invert & 1) b = static_cast<uint8_t>(~b);
      if (h == 2) b |= hopper1.read_optic(8);
      mc6821& p = pia[kPiaAux];
      p.input_a = a;
      p.input_b = b;
      return p.read(address & 3);
    }
    case 0x0D00:
      return pia[kPiaSound].read(address & 3);
    case 0x0E00:
      pia[kPiaReels].input_b = meter_store.sense ? 0x80 : 0;
      return pia[kPiaReels].read(address & 3);
    case 0x0F00:
      pia[kPiaSwitches].input_a = switch_column();
      return pia[kPiaSwitches].read(address & 3);
    default:
      owner->unmapped_access();
      return 0;
  }
}

void MPU4::write_io(uint16_t address, uint8_t value) {
  // Either address latches the whole byte at 0x0850, where it can be read back, while select_bank
  // uses just its low two bits: 0x06 selects bank 2.
  if (address == 0x0850 || address == 0x0858) {
    memory[0x0850] = value;
    select_bank(value);
    return;
  }
  switch (address & 0xFFF0) {
    case 0x0850:
      return;
    case 0x0880:
      write_sound_pia(address, value);
      return;
    case 0x08C0:
      ptm2.write(address & 7, value);
      return;
    case 0x08E0:
      if (options().Hopper == 1) duart.write(address & 15, value);
      return;
    case 0x0900:
      ptm.write(address & 7, value);
      return;
    case 0x0A00:
      pia[kPiaLamps].write(address & 3, value);
      lamp_pia_written();
      return;
    case 0x0B00:
      pia[kPiaLeds].write(address & 3, value);
      led_pia_written();
      return;
    case 0x0C00:
      pia[kPiaAux].write(address & 3, value);
      aux_pia_written();
      return;
    case 0x0D00:
      pia[kPiaSound].write(address & 3, value);
      sound_pia_written();
      return;
    case 0x0E00:
      pia[kPiaReels].write(address & 3, value);
      reel_pia_written();
      return;
    case 0x0F00:
      pia[kPiaSwitches].write(address & 3, value);
      switch_pia_written();
      return;
    default:
      owner->unmapped_access();
      return;
  }
}

void MPU4::write_sound_pia(uint16_t address, uint8_t value) {
  // With AudioType 4 the FM chip takes over this window: even addresses choose its register, odd
  // ones carry the data.
  if (options().AudioType == 4) {
    if (address & 1)
      fm.write_data(value);
    else
      fm.write_address(value);
    return;
  }
  if ((address & 7) >= 4) return;
  mc6821& p = pia[kPiaSpeech];
  p.write(address & 3, value);
  if (p.changed_a) speech.write_phrase(p.ora & 0x7F);
  if (p.changed_b) speech.write_control(p.orb);
  if (p.ca2_changed && p.ca2_level == 0) speech.reset();
}

void MPU4::show_reels_if(bool changed) {
  if (!changed) return;
  owner->PublishReels(reel_store);
}

void MPU4::strobe_line_changed() {
  if (decoder.column != 0) return;
  // An LED refresh that would show nothing new is not published.
  owner->PublishLamps(lamp_store, 256);
  if (LedRefreshNeeded(owner->host(), leds, shown_leds)) owner->PublishLeds(leds);
}

void MPU4::lamp_pia_written() {
  mc6821& p = pia[kPiaLamps];
  // Follows writes, not changes: the same pattern sent in the next column must still light that
  // column's lamps. Port A feeds lamps from 0, port B from 64.
  if (p.a_written && decoder.enabled) {
    lamp_store.write_strobe(p.ora, decoder.column, 0, kLampHold);
  }
  if (p.b_written && decoder.enabled) {
    lamp_store.write_strobe(p.orb, decoder.column, 64, kLampHold);
  }
  if (p.cb2_changed) {
    alpha_display.set_reset_line(p.cb2_level);
    if (alpha_display.text_changes || alpha_display.brightness_changes)
      owner->PublishAlpha(&alpha_display, 1);
  }
}

void MPU4::led_pia_written() {
  mc6821& p = pia[kPiaLeds];
  if (p.ca2_changed) {
    decoder.set_line_b(p.ca2_level);
    strobe_line_changed();
  }
  if (p.a_written && decoder.enabled) {
    const int ext = options().Extender;
    if ((ext == 0 || ext == 1 || ext == 4) && options().LED == 0)
      leds.write_strobe(p.ora, decoder.column, 0);
  }
  if (p.changed_b && options().Reel != 0) {
    // Port B bits 6-4 select the reel, so 0x30 gives index 3; the optic reads 8 if that reel
    // stands at position 0.
    const int i = (p.orb >> 4) & 7;
    const uint8_t reel = options().Reel == 5 ? kOpticSelectReel5[i] : kOpticSelect[i];
    reel_store.selected_reel = reel;
    reel_store.optic_byte = reel_store.position[reel] == 0 ? 8 : 0;
  }
}

void MPU4::aux_pia_written() {
  mc6821& p = pia[kPiaAux];
  const auto& o = options();
  if (p.changed_a) {
    if (o.Hopper == 2) hopper1.set_invert(p.ora & 0x10);
    const int wiring = o.Reel;
    // Option 5 puts reels 1 and 2 on this port, with 3 and 4 on the sound PIA and 5, 6 and 0 on
    // the reel PIA; option 6 puts reels 4 and 5 here.
    if (wiring == 5 || wiring == 6) {
      const int first = wiring == 5 ? 1 : 4;
      bool moved = reel_store.step_reel(p.ora & 15, first);
      // The second call stands on its own, as an || would skip it once the first reel had moved.
      moved |= reel_store.step_reel(p.ora >> 4, first + 1);
      show_reels_if(moved);
    }
  }
  if (p.a_written) {
    const uint8_t column = decoder.column;
    const bool enabled = decoder.enabled;
    // The extender option decides what port A drives: 0 leaves it to the LEDs, 1 to 4 give it to a
    // lamp extender, with 3 strobing LEDs as well.
    switch (o.Extender) {
      case 0:
        if (o.LED == 2)
          leds.write_banked(p.ora & 0x1F, pia[kPiaLeds].ora, column);
        else if (o.LED != 1)
          leds.write_strobe(p.ora, column, 1);
        break;
      case 1:
        if (enabled) lamp_store.write_extender_small(p.ora);
        break;
      case 2:
        lamp_store.write_extender_large1(p.ora, column, enabled);
        break;
      case 3:
        lamp_store.write_extender_large2(p.ora, column, enabled);
        if (lamp_store.extender_toggled && decoder.enabled)
          leds.write_strobe_inverted(lamp_store.extender_strobe >> 7, pia[kPiaLeds].ora, column);
        break;
      case 4:
        lamp_store.write_extender_large2(p.ora, column, enabled);
        break;
      default:
        break;
    }
  }
  if (p.changed_b) {
    if (o.Hopper == 4) {
      hopper1.set_motor(p.orb & 1);
      hopper1.set_invert(p.orb & 8);
    }
  }
  if (p.b_written && o.LED == 1) leds.write_banked(p.orb & 7, pia[kPiaLeds].ora, decoder.column);
  // With DataType 1 a CA2 write goes into data_port as a received bit. Otherwise the line simply
  // copies CA2, and read_io returns it at 0x0B00 in bit 7 and on CB1.
  if (p.ca2_set && o.DataType == 1)
    data_port.receive_bit(p.ca2_level);
  else
    data_port.line = p.ca2_level;
  // The falling CB2 raises the PSG bus signal that sound_pia_written derives as the inverse of
  // this level. The byte passed is whatever the sound PIA holds on port A, so the program must
  // have put it there beforehand.
  if (p.cb2_changed && p.cb2_level == 0) {
    const mc6821& s = pia[kPiaSound];
    psg.write_bus(s.ora, 1, s.cb2_level, s.ca2_level);
  }
}

void MPU4::sound_pia_written() {
  mc6821& p = pia[kPiaSound];
  const int bdir = pia[kPiaAux].cb2_level ? 0 : 1;
  if (p.b_write_strobe) psg.write_bus(p.ora, bdir, 1, p.ca2_level);
  if (p.ca2_changed) psg.write_bus(p.ora, bdir, p.cb2_level, p.ca2_level);
  if (p.cb2_changed) psg.write_bus(p.ora, bdir, p.cb2_level, p.ca2_level);
  if (p.changed_b) {
    if (options().Reel != 5) {
      if (p.orb) {
        reel_store.step_pair_low(p.orb);
        show_reels_if(reel_store.changed[0] || reel_store.changed[1]);
      }
    } else {
      bool moved = reel_store.step_reel(p.orb & 15, 3);
      moved |= reel_store.step_reel(p.orb >> 4, 4);
      show_reels_if(moved);
    }
  }
}

void MPU4::reel_pia_written() {
  mc6821& p = pia[kPiaReels];
  const auto& o = options();
  if (p.ca2_changed) {
    decoder.set_line_a(p.ca2_level);
    strobe_line_changed();
  }
  if (p.changed_a) {
    if (o.Reel != 5) {
      if (p.ora) {
        reel_store.step_pair_high(p.ora);
        show_reels_if(reel_store.changed[2] || reel_store.changed[3]);
      }
    } else {
      bool moved = reel_store.step_reel(p.ora & 15, 5);
      moved |= reel_store.step_reel(p.ora >> 4, 6);
      show_reels_if(moved);
    }
  }
  if (!p.changed_b) return;
  const uint8_t b = p.orb;
  const int h = o.Hopper;
  if (h == 1)
    duart.set_motor(b);
  else if (h == 2)
    hopper1.set_motor(b & 0x10);
  switch (o.Reel) {
    case 0:
      // A hopper option claims bits of this port, so the meters get just the low four: option 2
      // with 0x13 sets the motor and writes 3.
      meter_store.write(h != 0 ? b & 0x0F : b);
      break;
    case 1:
      if (b) reel_store.step_reel_bits(b, 4);
      break;
    case 2:
      if (b) reel_store.step_reels45(b);
      break;
    case 3:
      if (b) {
        reel_store.step_reel(b >> 4, 4);
        meter_store.write(b & 0x0F);
      }
      break;
    case 4:
      if (b) reel_store.step_reel((b >> 2) & 0x0F, 4);
      break;
    case 5:
      if (b) reel_store.step_reel_bits(b, 0);
      break;
    default:
      break;
  }
  const auto& changed = reel_store.changed;
  show_reels_if(changed[4] || changed[5] || changed[0]);
}

void MPU4::switch_pia_written() {
  mc6821& p = pia[kPiaSwitches];
  if (p.ca2_changed) {
    decoder.set_line_c(p.ca2_level);
    strobe_line_changed();
  }
  if (p.changed_b) {
    const uint8_t b = p.orb;
    const int h = options().Hopper;
    if (h == 3)
      duart.set_lines(b >> 2 & 1, b & 1, 0, 0);
    else if (h == 5)
      duart.set_lines(b >> 2 & 1, b & 1, b >> 2 & 1, b >> 1 & 1);
    triac_store.write(b);
    if (triac_store.changed) owner->CountTriacs();
  }
  if (p.cb2_changed) {
    // CB2 is the display's clock and CA2 of the lamp PIA its data, so the program must set the
    // data before it moves the clock; lamp_pia_written handles the reset line.
    alpha_display.clock_bit(p.cb2_level, pia[kPiaLamps].ca2_level);
    if (alpha_display.text_changes || alpha_display.brightness_changes)
      owner->PublishAlpha(&alpha_display, 1);
  }
}

void MPU4::slow_ticks() {
  lamp_store.decay(lamps::kLamps);
  leds.decay();
  decoder.tick();
  data_port.tick();
  duart.tick();
  hopper1.tick();
  hopper2.tick();
  if (meter_store.tick()) owner->CountMeters();
  // Every fourth tick flips the toggle, which reaches the program on CA1 of the LED PIA and in bit
  // 2 of its port B. step_counter wraps at 25 * 4000, which keeps the rhythm.
  if (step_counter % 4000 == 0 && settings.board_options.lvd == 0) {
    ca1_toggle ^= 4;
    pia[kPiaLeds].set_ca1(ca1_toggle == 4);
  }
}

// The two flags carry results between the hooks of a step: count_step sets tick for step_begun and
// before_instruction, and after_instruction sets irq for serve_interrupts.
template <>
struct StepHooks<MPU4> {
  bool tick = false;  // the step count is a multiple of kTickSteps
  bool irq = false;   // the PTM's interrupt flag after the instruction

  [[gnu::always_inline]] void count_step(MPU4& self) {
    static_assert(100000 % MPU4::kTickSteps == 0, "the tick keeps its phase when the count wraps");
    if (++self.step_counter >= 100000) self.step_counter = 0;
    tick = --self.steps_to_tick == 0;
    if (tick) self.steps_to_tick = MPU4::kTickSteps;
  }

  [[gnu::always_inline]] void step_begun(MPU4& self, StepAction) const {
    if (tick && !settings.run_flags.sound_disabled) refill_mpu4_sound(*self.owner, self);
  }

  [[gnu::always_inline]] void before_instruction(MPU4& self) const {
    msm6376& speech = self.speech;
    if (speech.done[0].load() | speech.done[1].load()) speech.poll_done();
    if (speech.start_pending_flag) {
      // Cleared before the call, so a request raised while this one is handled stays pending for
      // the next instruction.
      speech.start_pending_flag = 0;
      if (speech.start_pending()) self.owner->PlaySample();
    }
    speech.tick();
    if (tick) self.slow_ticks();
  }

  [[gnu::always_inline]] static TraceEntry& open_trace(MPU4& self, TSystem& sys, bool) {
    return sys.next_trace_entry(self.pc + self.bank * MPU4::kImageSize);
  }

  [[gnu::always_inline]] void after_instruction(MPU4& self, TraceEntry& entry, int32_t c,
                                                bool run) {
    TSystem::trace_6809_registers(entry, self);
    self.ptm.clock(c);
    irq = self.ptm.irq();
    if (!run) {
      if (irq) self.service_interrupts(self);
      return;
    }
    // Timer flag 2 paces the serial port: while interrupts are unmasked, a PTM interrupt with it
    // set sends one bit, which the LED PIA sees on CB1.
    if (irq && self.ptm.timer_flag(2) && !(self.cc & MPU4::kFlagI) && options().DataType == 1) {
      self.data_port.transmit_bit();
      self.pia[MPU4::kPiaLeds].set_cb1(self.data_port.line);
    }
  }

  [[gnu::always_inline]] void serve_interrupts(MPU4& self) const {
    if (irq || self.pia[MPU4::kPiaLeds].irq_a() || self.pia[MPU4::kPiaLeds].irq_b()) {
      self.irq_line = 1;
      self.service_interrupts(self);
    }
  }
};

int32_t MPU4::execute() {
  // The cycles are in cycle_total; leaving them out of the result saves a register a step.
  run_board_step(*owner, *this);
  return 0;
}

void MPU4::reset_board() {
  step_counter = 0;
  steps_to_tick = kTickSteps;
  reset(*this);  // the reset vector comes from the bank selected now
  ptm.reset();
  ptm2.reset();
  for (mc6821& p : pia) p.reset();
  pia[kPiaSound].set_cb1(1);
  meter_store.reset();
  alpha_display.reset();
  decoder.reset();
  duart.reset();
  hopper1.reset();
  hopper2.reset();
  speech.reset();
  // Comes after the CPU reset; done earlier, it would make the vector come from bank 0 rather than
  // the bank in use.
  select_bank(0);
}

// load_state reads the fields in this same order, the 13 filler bytes included, so both must
// change together. The ROM is not stored, so a record fits only the ROM it was made with; speech,
// fm and data_port are not part of it either.
void MPU4::save_state(SnapshotWriter& out) const {
  out.bytes(memory.data(), kRamSize);
  out.u8(bank);
  out.i32(step_counter);
  out.i32(ca1_toggle);
  out.zeros(13);
  mc6809::save_state(out);
  for (const mc6821& p : pia) p.save_state(out);
  save_parts(out, ptm, ptm2, alpha_display, leds, reel_store, meter_store, lamp_store, triac_store,
             duart, decoder, hopper1, hopper2, psg);
}

void MPU4::load_state(SnapshotReader& in) {
  // A short record is refused before anything changes.
  require_whole_record(in, *this, "MPU4");

  in.bytes(memory.data(), kRamSize);
  select_bank(in.u8());
  const int32_t steps = in.i32();
  // An out-of-range count falls back to 0, and the countdown is rebuilt from the result: 2300
  // steps leave 1000 - 300 = 700 to the next tick.
  step_counter = steps >= 0 && steps < 100000 ? steps : 0;
  steps_to_tick = kTickSteps - step_counter % kTickSteps;
  ca1_toggle = in.i32() & 4;
  in.skip(13);
  mc6809::load_state(in);
  for (mc6821& p : pia) p.load_state(in);
  load_parts(in, ptm, ptm2, alpha_display, leds, reel_store, meter_store, lamp_store, triac_store,
             duart, decoder, hopper1, hopper2, psg);
}
