/*
 * Decodes the 6809's bus into RAM, ROM images and device registers, and passes device changes on
 * to the owner thread as display, lamp, meter and sound updates. Register accesses, the sound poll
 * and the NMI timer only set request flags; the StepHooks specialization later copies these to the
 * CPU lines. The same hooks pace the sound poll, hopper and meters by step_counter, and the DUART
 * and NMI timer by cycles. Saving and loading must list their fields in the same order.
 */
#include "boards/m1a/m1a.h"

#include "boards/m1a/tm1a.h"
#include "cpu/m6809/mc6809_impl.h"
#include "machine/board_step.h"
#include "machine/settings.h"
#include "machine/sound_bridge.h"
#include "platform/snapshot.h"

namespace {

constexpr int kSoundCheckSteps = 50;
constexpr int kTickSteps = 1000;
constexpr uint8_t kHopperOptic = 0x80;

}  // namespace

// Looked up on each call, so a changed setting applies from the next access. It decides whether
// samples or the speech chip raise FIRQ in sound_check.
bool M1A::upd_mode() const {
  return settings.machine_options.sample_rom_kind == 1;
}

uint8_t M1A::read(uint16_t address) {
  uint8_t v;
  if (address >= kBankedStart) {
    // The second image lies kImageSize bytes after the first. Addresses from kBankedEnd up always
    // come from the first, so code there stays in place when bank_select changes.
    v = bank_select && address < kBankedEnd ? memory[kImageSize + address] : memory[address];
  } else if (address < 0x2000) {
    v = memory[address];
  } else {
    v = read_io(address);
  }
  // The watch gets the value already read, as a second device read could repeat side effects such
  // as an address increment.
  owner->test_read_watch(address, v);
  return v;
}

// A store at kBankedStart or above is reported and dropped, so ROM stays unchanged, but the watch
// still sees it.
void M1A::write(uint16_t address, uint8_t value) {
  if (address < 0x2000)
    memory[address] = value;
  else if (address < kBankedStart)
    write_io(address, value);
  else
    owner->unmapped_access();
  owner->test_write_watch(address, value);
}

uint8_t M1A::read_io(uint16_t address) {
  if (address >= 0x2400) return read_sound(address);
  switch (address & 0xFFF0) {
    case 0x2030: {
      // The main thread sets other bits of this byte at the same time.
      auto& byte = InputMatrix[3];
      // Refreshed before the scan because this byte is sensor row 1. The controller complements
      // rows, so an active optic, cleared here, reads as 1 in bit 7.
      if (hopper.read_optic())
        byte.fetch_and(static_cast<uint8_t>(~kHopperOptic));
      else
        byte.fetch_or(kHopperOptic);
      const auto& keys = settings.key_settings;
      const uint8_t pct = static_cast<uint8_t>(keys.percentage_key);
      // Indexed by the controller's sensor_row. The percentage key is split around the middle
      // bits: 0x0D puts 1 in bits 0-1 and 0xC0 in bits 6-7, adding 0xC1 to the row.
      const uint8_t rows[8] = {
          settings.dip_switches[0],
          InputMatrix[3],
          InputMatrix[5],
          InputMatrix[1],
          settings.dip_switches[1],
          static_cast<uint8_t>(InputMatrix[2] | (pct & 3) | (pct & 0x0C) << 4),
          InputMatrix[4],
          InputMatrix[0],
      };
      return controller1.read(address & 1, rows);
    }
    case 0x2040:
      return controller2.read(address & 1, nullptr);
    case 0x2070:
      // The input pins are sampled from the reel optics only here, so they must be set before the
      // register is read.
      duart.IP = static_cast<uint8_t>(~reel_store.optic_bits);
      return duart.read_register(address & 15);
    case 0x20A0:
      return pia.read(address & 3);
    case 0x20B0:
      return static_cast<uint8_t>(~psg.registers[14]);
    default:
      if (address >= 0x2100) {
        owner->unmapped_access();
      }
      return 0;
  }
}

// Reads here act as strobes: the address selects the action and the result is 0 in every case.
uint8_t M1A::read_sound(uint16_t address) {
  if (address >= 0x2420) {
    owner->unmapped_access();
    return 0;
  }
  switch (address) {
    case 0x2404:
    case 0x2406:
      // Only bit 0 follows the address, 0x2404 clearing it and 0x2406 setting it; bit 1, set by
      // writes to 0x2420, is kept.
      speech_control = (speech_control & ~1) | (address == 0x2406 ? 1 : 0);
      speech.write_control(static_cast<uint8_t>(speech_control));
      return 0;
    case 0x2408:
      if (upd_mode()) {
        // With pending_sample at 0, sound_check raises no FIRQ for the sample abandoned here.
        pending_sample = 0;
        sample_busy = 0;
        owner->PlaySample();
      }
      return 0;
    case 0x240C:
      if (upd_mode()) firq_request = 0;
      return 0;
    case 0x240E:
      // An idle player requests FIRQ at once; a busy one leaves it to sound_check when the sample
      // ends.
      if (upd_mode() && !sample_busy) firq_request = 1;
      return 0;
    case 0x2410:
      firq_request = 0;
      return 0;
    case 0x2412:
      if (speech.ready) firq_request = 1;
      return 0;
    default:
      return 0;
  }
}

void M1A::write_reels(uint16_t address, uint8_t value) {
  // Address bits 4-5 choose the reel pair: 0x2000 gives 0, 0x2010 gives 2 and 0x2020 gives 4.
  const int first = ((address >> 4) & 3) * 2;
  if (first == 0)
    reel_store.write_reels01(value);
  else if (first == 2)
    reel_store.write_reels23(value);
  else
    reel_store.write_reels45(value);
  if (!reel_store.changed[first] && !reel_store.changed[first + 1]) return;
  owner->PublishReelBank(reel_store);
}

// Each controller has 16 bytes of 8 lamps, 128 in all, which is why the second one's base is 128.
void M1A::write_lamps(i8279& c, int a0, uint8_t value, int base) {
  c.write(a0, value);
  if (a0 || !c.display_changed) return;
  // The controller ignores data while writes are disabled and then leaves this flag alone, so a
  // flag left set would publish the same byte again.
  c.display_changed = 0;
  lamp_store.set_byte(c.display_ram[c.changed_address], c.changed_address, base);
  owner->PublishLamps(lamp_store, 256, &leds);
}

void M1A::write_latch(int latch, uint8_t value) {
  const int32_t bit = value & 1;
  switch (latch) {
    case 0:
      latch_20c0 = bit;
      break;
    case 1:
      latch_20c1 = bit;
      break;
    case 2:
      // Enabling during the high phase requests an NMI immediately. The old nmi_enable must be
      // tested before it is overwritten, or repeated writes of 1 would request more.
      if (!nmi_enable && bit && nmi_phase_high) nmi_request = 1;
      nmi_enable = bit;
      break;
    case 4:
      latch_20c4 = bit;
      break;
    case 5:
      latch_20c5 = bit;
      break;
    case 6:
      bank_select = bit;
      break;
    default:
      break;
  }
}

void M1A::write_sound(uint16_t address, uint8_t value) {
  if (address >= 0x2420) {
    if (address == 0x2420) {
      speech.set_phrase(value & 0x7F);
      // Bit 7 of the value becomes control bit 1 and the low seven bits the phrase: 0x85 selects
      // phrase 5 and sets the bit.
      speech_control = (speech_control & 1) | (value >> 7) << 1;
      speech.write_control(static_cast<uint8_t>(speech_control));
    } else if (address >= 0x2430) {
      owner->unmapped_access();
    }
    return;
  }
  switch (address) {
    case 0x2400:
      fm.write_address(value);
      return;
    case 0x2401:
      fm.write_data(value);
      return;
    case 0x2404:
    case 0x2406:
      if (upd_mode()) {
        const Sample* e = SampleEngine.load();
        // With no sample set loaded the slot is 0, and the next sound_check clears sample_busy
        // without a FIRQ.
        pending_sample = e ? e->upd_slot(address == 0x2406 ? 1 : 0, value) : 0;
        sample_busy = 1;
        owner->PlaySample();
      }
      return;
    default:
      return;
  }
}

void M1A::write_io(uint16_t address, uint8_t value) {
  if (address >= 0x2400) {
    write_sound(address, value);
    return;
  }
  switch (address & 0xFFF0) {
    case 0x2000:
    case 0x2010:
    case 0x2020:
      write_reels(address, value);
      return;
    case 0x2030:
      write_lamps(controller1, address & 1, value, 0);
      return;
    case 0x2040:
      write_lamps(controller2, address & 1, value, 128);
      return;
    case 0x2070: {
      duart.write_register(address & 15, value);
      // The hopper is driven by output bits 4 and 5 alone, so other pin changes do not reach it.
      if (duart.output_changed & 0x30) {
        const uint8_t pins = duart.output_pins;
        hopper.write(pins & 0x10, pins & 0x20, 0);
      }
      return;
    }
    case 0x2090:
      psg.write_bus(value, 1, 1, address & 1);
      if (psg.port_a_changed) meter_store.write(psg.registers[14]);
      return;
    case 0x20A0: {
      pia.write(address & 3, value);
      if (pia.changed_a & 0x70) {
        const uint8_t a = pia.ora;
        // Port A bits 6, 5 and 4 go out together as single bits: 0x50 gives 1, 0, 1.
        alpha_display.write_lines(a >> 6 & 1, a >> 5 & 1, a >> 4 & 1);
        if (alpha_display.text_changes || alpha_display.brightness_changes)
          owner->PublishAlpha(&alpha_display, 1);
      }
      if (pia.changed_b) {
        triac_store.write(pia.orb);
        if (triac_store.changed) owner->CountTriacs();
      }
      return;
    }
    case 0x20C0:
      write_latch(address & 7, value);
      return;
    default:
      if (address >= 0x2100) owner->unmapped_access();
      return;
  }
}

void M1A::sound_check() {
  if (upd_mode()) {
    if (pending_sample == 0) {
      sample_busy = 0;
    } else {
      // The end of playback is found by polling. Clearing pending_sample along with the request
      // makes each sample raise FIRQ only once.
      if (!owner->output_mailbox.sample_playing(pending_sample)) {
        pending_sample = 0;
        sample_busy = 0;
        firq_request = 1;
      }
    }
  } else if (speech.tick()) {
    firq_request = 1;
  }
}

// Subtracting the phase length carries the overshoot forward: three cycles too many start the next
// phase at 3. One call changes phase at most once, and only the change to high can request an NMI.
void M1A::tick_nmi_timer(int32_t cycles) {
  nmi_timer += cycles;
  if (nmi_phase_high) {
    if (nmi_timer > kNmiHigh) {
      nmi_timer -= kNmiHigh;
      nmi_phase_high = 0;
    }
  } else if (nmi_timer > kNmiLow) {
    nmi_timer -= kNmiLow;
    nmi_phase_high = 1;
    if (nmi_enable == 1) nmi_request = 1;
  }
}

// This specialization must stand before execute(), whose run_board_step call would otherwise be
// able to instantiate the general template first.
template <>
struct StepHooks<M1A> {
  [[gnu::always_inline]] static void count_step(M1A& self) {
    // 100000 is a multiple of both 50 and 1000, so the modulo tests in the hooks keep even spacing
    // across the wrap.
    if (++self.step_counter >= 100000) self.step_counter = 0;
  }

  [[gnu::always_inline]] static void step_begun(M1A& self, StepAction) {
    if (self.step_counter % kTickSteps == 0 && !settings.run_flags.sound_disabled)
      sound_bridge::refill_streams(*self.owner, sound_bridge::source_of(self.psg),
                                   sound_bridge::source_of(self.fm));
  }

  [[gnu::always_inline]] static void before_instruction(M1A& self) {
    if (self.step_counter % kSoundCheckSteps == 0) self.sound_check();
    if (self.step_counter % kTickSteps == 0) {
      self.leds.decay();
      self.hopper.tick();
      if (self.meter_store.tick()) self.owner->CountMeters();
    }
  }

  [[gnu::always_inline]] static TraceEntry& open_trace(M1A& self, TSystem& sys, bool) {
    // bank is separate from bank_select; reset and load both set it to 0, which makes the traced
    // address equal to pc.
    return sys.next_trace_entry(self.pc + self.bank * M1A::kImageSize);
  }

  [[gnu::always_inline]] static void after_instruction(M1A& self, TraceEntry& entry, int32_t c,
                                                       bool run) {
    self.duart.clock(c);
    TSystem::trace_6809_registers(entry, self);
    // The DUART is clocked whatever run says, while the NMI timer advances only when it is true.
    if (run) self.tick_nmi_timer(c);
  }

  [[gnu::always_inline]] static void serve_interrupts(M1A& self) {
    // One service with the lines set picks NMI, then FIRQ, then IRQ, as the CPU does; NMI is
    // edge-triggered, so its line drops again once taken.
    self.nmi_line = self.nmi_request;
    self.nmi_request = 0;
    // The FIRQ request is not cleared here, unlike the NMI one. It holds the line until the
    // program reads 0x2410, or 0x240C in sample mode.
    self.firq_line = self.firq_request;
    self.irq_line = self.duart.interrupt_request() ? 1 : 0;
    self.service_interrupts(self);
    self.nmi_line = 0;
  }
};

int32_t M1A::execute() {
  // The cycles are in cycle_total; leaving them out of the result saves a register a step.
  run_board_step(*owner, *this);
  return 0;
}

void M1A::reset_board() {
  step_counter = 0;
  reset(*this);
  pia.reset();
  meter_store.reset();
  alpha_display.reset();
  duart.reset();
  hopper.reset();
  latch_20c0 = latch_20c1 = nmi_enable = latch_20c4 = latch_20c5 = bank_select = 0;
  sample_busy = 0;
  speech_control = 0;
  cycles = 0;
  nmi_timer = 0;
  firq_request = 0;
  nmi_request = 0;
  bank = 0;
}

// Of memory, only the first kNvramSize bytes are recorded, so the ROM images must already be
// loaded when a snapshot is restored.
void M1A::save_state(SnapshotWriter& out) const {
  out.bytes(memory.data(), kNvramSize);
  out.u8(bank);
  out.i32(step_counter);
  out.i32(latch_20c1);
  out.i32(nmi_enable);
  out.i32(latch_20c5);
  out.i32(latch_20c4);
  out.i32(bank_select);
  out.i32(latch_20c0);
  out.u8(firq_request);
  out.u8(nmi_request);
  out.u8(nmi_phase_high);
  out.i32(speech_control);
  out.i32(nmi_timer);
  mc6809::save_state(out);
  save_parts(out, pia, alpha_display, leds, reel_store, meter_store, lamp_store, triac_store, duart,
             hopper, psg);
}

void M1A::load_state(SnapshotReader& in) {
  // A short record is refused before anything changes.
  require_whole_record(in, *this, "M1A");

  in.bytes(memory.data(), kNvramSize);
  bank = 0;  // nothing on this board selects another bank of the trace
  // The stored byte is still consumed, or every later field would be read one byte off.
  in.u8();
  const int32_t steps = in.i32();
  // Keeps the counter within the 0 to 99999 range that count_step maintains.
  step_counter = steps >= 0 && steps < 100000 ? steps : 0;
  latch_20c1 = in.i32() & 1;
  // Reduced to one bit because tick_nmi_timer compares it with exactly 1.
  nmi_enable = in.i32() & 1;
  latch_20c5 = in.i32() & 1;
  latch_20c4 = in.i32() & 1;
  bank_select = in.i32() & 1;
  latch_20c0 = in.i32() & 1;
  firq_request = in.u8() ? 1 : 0;
  nmi_request = in.u8() ? 1 : 0;
  nmi_phase_high = in.u8() ? 1 : 0;
  speech_control = in.i32() & 3;
  nmi_timer = in.i32();
  // An oversized value would flip the phase on one instruction after another until it drained, and
  // a negative one would stretch the current phase.
  if (nmi_timer < 0 || nmi_timer > kNmiLow) nmi_timer = 0;
  mc6809::load_state(in);
  load_parts(in, pia, alpha_display, leds, reel_store, meter_store, lamp_store, triac_store, duart,
             hopper, psg);
}
