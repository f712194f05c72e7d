/*
 * Connects the 6800 core to the board's RAM, ROM, PTM and PIAs and turns port writes into device
 * changes. An address is decoded by its top five bits; a PIA read refreshes the port inputs first,
 * and a PIA write is followed by a handler that acts on the change flags. CA2 of PIAs 0, 1 and 2
 * sets the decoder column, which picks the switch or DIP column read back and the lamp or LED
 * column written. StepHooks adds the timers, slow ticks, interrupts and sound refill to the shared
 * step.
 */
#include "boards/mpu3/mpu3.h"

#include "boards/mpu3/tmpu3.h"
#include "cpu/m6800/mc6800_impl.h"
#include "machine/board_step.h"
#include "machine/display_refresh.h"
#include "machine/settings.h"
#include "machine/sound_bridge.h"

namespace {

constexpr uint8_t kLampHold = 18;

// DIP switches 0-5 of a bank appear on port bits 7-2, switches 6 and 7 on bits 7 and 6.
uint8_t dip_low(uint8_t bank) {
  // A bank of 0x05 has switches 0 and 2 on and gives 0x80 | 0x20 = 0xA0.
  uint8_t v = 0;
  for (int i = 0; i < 6; ++i)
    if (bank & (1u << i)) v |= static_cast<uint8_t>(0x80 >> i);
  return v;
}
uint8_t dip_high(uint8_t bank) {
  return static_cast<uint8_t>(((bank >> 6) & 1) << 7 | ((bank >> 7) & 1) << 6);
}

void fill_tones(void* chip, int16_t* out, int count, int) {
  static_cast<various*>(chip)->fill(out, count);
}

}  // namespace

uint8_t MPU3::read(uint16_t address) {
  uint8_t v;
  switch (address >> 11) {
    // RAM answers at 0x0000 and again at 0x8000, which hides the first 2 KB of the upper image
    // half from the CPU.
    case 0x00:
    case 0x10:
      v = memory[address & 0x7FF];
      break;
    case 0x11:
      // The PTM registers lie four bytes apart: 0x8804 selects register 1 and 0x881C register 7.
      v = ptm.read((address & 0x1F) >> 2);
      break;
    case 0x12:
    case 0x13:
    case 0x14:
    case 0x15:
      v = read_pia((address >> 11) - 0x12, address);
      break;
    case 0x16:
    case 0x17:
      owner->unmapped_access();
      v = 0;
      break;
    default:
      v = memory[0x8000 | (address & 0x7FFF)];
      break;
  }
  owner->test_read_watch(address, v);
  return v;
}

void MPU3::write(uint16_t address, uint8_t value) {
  switch (address >> 11) {
    case 0x00:
    case 0x10:
      memory[address & 0x7FF] = value;
      break;
    case 0x11:
      write_ptm(address, value);
      break;
    case 0x12:
    case 0x13:
    case 0x14:
    case 0x15:
      write_pia((address >> 11) - 0x12, address, value);
      break;
    case 0x17:
      owner->unmapped_access();
      break;
    default:  // ROM and the ignored 0xB000 window
      break;
  }
  owner->test_write_watch(address, value);
}

// Columns 0-3 are matrix columns shifted up by two, 4 and 5 the low and high part of DIP bank 0, 6
// and 7 those of bank 1. Bits 1 and 0 stay clear in every case, leaving room for the tone toggle
// level that read_pia adds.
uint8_t MPU3::switch_column() const {
  const int c = decoder.column & 7;
  if (c < 4) return static_cast<uint8_t>(InputMatrix[static_cast<size_t>(c)] << 2);
  const uint8_t bank = settings.dip_switches[c < 6 ? 0 : 1];
  return (c & 1) ? dip_high(bank) : dip_low(bank);
}

uint8_t MPU3::read_pia(int n, uint16_t address) {
  mc6821& p = pia[static_cast<size_t>(n)];
  switch (n) {
    case 0:
      p.input_a = static_cast<uint8_t>(switch_column() + tones.toggle_a_level);
      break;
    case 1:
      p.input_a = decoder.enabled ? 0x80 : 0;
      break;
    case 2:
      p.input_b = (p.orb & 0x80) ? reel_store.optic_byte : 0;
      break;
    default:
      p.input_a = InputMatrix[4];
      p.input_b = InputMatrix[5];
      break;
  }
  return p.read(address & 3);
}

void MPU3::write_pia(int n, uint16_t address, uint8_t value) {
  pia[static_cast<size_t>(n)].write(address & 3, value);
  switch (n) {
    case 0:
      pia0_written();
      break;
    case 1:
      pia1_written();
      break;
    case 2:
      pia2_written();
      break;
    default:
      pia3_written();
      break;
  }
}

void MPU3::write_ptm(uint16_t address, uint8_t value) {
  ptm.write((address & 0x1F) >> 2, value);
  for (int t = 0; t < 3; ++t) {
    const auto i = static_cast<size_t>(t);
    // A timer with neither flag set is left alone; clearing both flags below keeps the next PTM
    // write from passing the same change on again.
    if (!ptm.latch_written[i] && !ptm.output_changed[i]) continue;
    tones.set_timer(t, ptm.latch[i], ptm.cr[i], ptm.latch_written[i] != 0);
    ptm.latch_written[i] = ptm.output_changed[i] = 0;
  }
}

void MPU3::update_triacs() {
  // Bits 0-7 come from port B of PIA 0, bit 8 from CB2 of PIA 1 and bit 9 from CB2 of PIA 2: port
  // B 0x01 with both levels at 1 gives 0x301.
  const auto word =
      static_cast<uint16_t>(pia[0].orb | pia[1].cb2_level << 8 | pia[2].cb2_level << 9);
  triac_store.write(word);
  if (triac_store.changed) owner->CountTriacs();
}

// Lamps and LEDs are published when a line change brings the column back to 0, not at every column
// of the scan.
void MPU3::strobe_line_changed() {
  if (decoder.column != 0) return;
  owner->PublishLamps(lamp_store, kLamps);
  owner->PublishLeds(leds);
}

void MPU3::pia0_written() {
  const mc6821& p = pia[0];
  if (p.changed_b) update_triacs();
  if (p.ca2_changed) {
    decoder.set_line_a(p.ca2_level);
    strobe_line_changed();
  }
}

void MPU3::pia1_written() {
  const mc6821& p = pia[1];
  if (p.changed_a) {
    if (settings.board_options.display_port == 0) {
      leds.write_mpu3(p.ora, decoder.column);
    } else {
      // The meter bits are active low on this port: 0x3E becomes 0x01.
      meter_store.write(static_cast<uint8_t>(~p.ora & 0x3F));
      UpdateMeterSense(meter_store);
    }
  }
  if (p.changed_b) {
    lamp_store.write_strobe(p.orb, decoder.column, 0, kLampHold);
  }
  if (p.ca2_changed) {
    decoder.set_line_b(p.ca2_level);
    strobe_line_changed();
  }
  if (p.cb2_changed) update_triacs();
}

void MPU3::pia2_written() {
  const mc6821& p = pia[2];
  if (p.changed_a) {
    reel_store.step_two_phase(p.ora);
    const auto& c = reel_store.changed;
    if (c[0] || c[1] || c[2] || c[3]) owner->PublishReels(reel_store);
  }
  if (p.ca2_changed) {
    decoder.set_line_c(p.ca2_level);
    strobe_line_changed();
  }
  if (p.cb2_changed) update_triacs();
}

void MPU3::pia3_written() {
  const mc6821& p = pia[3];
  if (!p.changed_a) return;
  alpha_display.write_mpu3(p.ora);
  if (alpha_display.text_changes || alpha_display.brightness_changes)
    owner->PublishAlpha(&alpha_display, 1);
}

// Each toggle gives its PIA input both edges but ticks its PTM external clock only when it falls,
// so the PTM counts full periods, not half ones.
void MPU3::toggles_changed() {
  if (tones.toggle_a_changed) {
    if (tones.toggle_a_level) {
      pia[0].set_cb1(1);
      pia[0].input_a |= 0x02;
    } else {
      ptm.tick_external1();
      pia[0].set_cb1(0);
      pia[0].input_a &= static_cast<uint8_t>(~0x02);
    }
  }
  if (tones.toggle_b_changed) {
    if (tones.toggle_b_level) {
      pia[1].set_ca1(1);
    } else {
      pia[1].set_ca1(0);
      ptm.tick_external2();
    }
  }
}

void MPU3::slow_ticks() {
  lamp_store.decay(lamps::kLamps);
  leds.decay();
  decoder.tick();
  if (meter_store.tick()) owner->CountMeters();
}

bool MPU3::irq_requested() const {
  // In a 6821 control register bit 7 is the C1 interrupt flag and bit 0 its enable, so the 0x81
  // test demands both; 0x80 alone requests nothing.
  return ptm.irq() || (pia[1].cra & 0x81) == 0x81 || (pia[0].crb & 0x81) == 0x81 || pia[3].irq_a();
}

template <>
struct StepHooks<MPU3> {
  [[gnu::always_inline]] static void count_step(MPU3& self) {
    if (++self.step_counter >= 100000) self.step_counter = 0;
  }

  [[gnu::always_inline]] static void before_instruction(MPU3& self) {
    self.tones.tick();
    if (self.tones.toggle_a_changed | self.tones.toggle_b_changed) self.toggles_changed();
    if (self.step_counter % MPU3::kTickSteps == 0) self.slow_ticks();
  }

  [[gnu::always_inline]] static void after_instruction(MPU3& self, TraceEntry&, int c, bool run) {
    self.sound_clock += static_cast<uint32_t>(c);
    self.ptm.clock(c);
    self.tones.advance(c, false);
    // With run false a pending PTM interrupt is taken here; PIA requests are left to
    // serve_interrupts.
    if (!run && !(self.cc & MPU3::kI) && self.ptm.irq()) self.interrupt(self, MPU3::kIrqVector);
  }

  [[gnu::always_inline]] static void serve_interrupts(MPU3& self) {
    if (!(self.cc & MPU3::kI) && self.irq_requested()) self.interrupt(self, MPU3::kIrqVector);
  }

  // Also in the states that lead to a park, so that a tone runs up to the stop.
  [[gnu::always_inline]] static void step_ended(MPU3& self) {
    // The mask keeps the wrapping 32-bit clock non-negative as an int.
    if (self.step_counter % MPU3::kTickSteps == 0 && !settings.run_flags.sound_disabled)
      sound_bridge::refill_streams(
          *self.owner, {fill_tones, &self.tones, static_cast<int>(self.sound_clock & 0x7FFFFFFF)});
  }
};

int MPU3::execute() {
  return run_board_step(*owner, *this);
}

void MPU3::reset_board() {
  step_counter = 0;
  reset();
  ptm.reset();
  for (mc6821& p : pia) p.reset();
  tones.reset(settings.sound_settings.OutputRate);
  meter_store.reset();
  alpha_display.reset();
  decoder.reset();
}
