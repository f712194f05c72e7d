/*
 * Maps the 6809's addresses to the board's devices and supplies the board's part of the shared
 * step. Reads and writes split into RAM, I/O and ROM; the write handlers update a device and
 * publish it to the owner thread when something changed. Interrupts start as requests, from the
 * cycle timer or a meter write, and serve_interrupts turns them into processor lines. The
 * StepHooks counter paces sound refills, lamp decay and meter ticks. The owner pointer must be set
 * before the board runs, as nearly every path uses it.
 */
#include "boards/scorpion2/scorpion2.h"

#include <cstdio>

#include "boards/scorpion2/tscorpion2.h"
#include "cpu/m6809/mc6809_impl.h"
#include "machine/board_step.h"
#include "machine/settings.h"
#include "machine/sound_bridge.h"
#include "platform/snapshot.h"

namespace {

// Must divide the 100000 at which step_counter wraps, or the tick that spans the wrap would have a
// different length.
constexpr int kTickSteps = 1000;

// Moves count bits of v from position from to position to: bits(0xC0, 6, 2, 5) gives 0x60.
uint8_t bits(uint8_t v, int from, int count, int to) {
  return static_cast<uint8_t>(((v >> from) & ((1u << count) - 1)) << to);
}

}  // namespace

// The low five bits come from the switch matrix and the top three from DIP switches or matrix
// bytes 8 and 9. In byte 1, for example, bit 5 is bit 0 of matrix byte 9, and bits 6-7 are bits
// 1-2 of the first DIP bank.
uint8_t SCORPION2::switch_byte(int n) const {
  const uint8_t dip1 = settings.dip_switches[0], dip2 = settings.dip_switches[1];
  uint8_t high = 0;
  switch (n) {
    case 0:
      high = bits(InputMatrix[8], 0, 3, 5);
      break;
    case 1:
      high = static_cast<uint8_t>(bits(InputMatrix[9], 0, 1, 5) | bits(dip1, 1, 2, 6));
      break;
    case 2:
      high = bits(dip1, 5, 3, 5);
      break;
    case 3:
      high = bits(dip2, 3, 3, 5);
      break;
    case 4:
      high = bits(InputMatrix[8], 3, 2, 5);
      break;
    case 5:
      high = bits(dip1, 3, 2, 5);
      break;
    case 6:
      high = bits(dip2, 1, 2, 5);
      break;
    default:
      high = bits(dip2, 6, 2, 5);
      break;
  }
  uint8_t v = static_cast<uint8_t>((InputMatrix[static_cast<std::size_t>(n)] & 0x1F) | high);
  if (n == 0) v |= aux_inputs.load(std::memory_order_relaxed);
  return v;
}

// Both arguments are passed even to a pattern that prints only the address; printf formatting
// ignores the extra one. With stop set, the access is also reported to the owner as unmapped.
void SCORPION2::log_io(const char* pattern, uint16_t address, uint8_t value, bool stop) {
  char text[48];
  std::snprintf(text, sizeof text, pattern, static_cast<unsigned>(address),
                static_cast<unsigned>(value));
  owner->Log(text);
  if (stop) owner->unmapped_access();
}

// Sample number 0 means none, and busy falls with it. Without a sound ROM there is no playback to
// ask about, so a nonzero number stays until a 0 is written to 0x2B00.
void SCORPION2::clear_ended_sample() {
  if (sample_number != 0 && settings.run_flags.sound_rom_loaded) {
    if (!owner->output_mailbox.sample_playing(sample_number)) sample_number = 0;
  }
  if (sample_number == 0) sample_busy = 0;
}

uint8_t SCORPION2::read_io(uint16_t address) {
  if (address >= 0x2300 && address <= 0x2307) return switch_byte(address & 7);
  switch (address) {
    case 0x2000: {
      // Status byte: reel optics in bits 0-5, dot matrix ready in bit 6, sample playing in bit 7.
      // The ended sample is cleared first so that bit 7 is up to date.
      uint8_t v = static_cast<uint8_t>(reel_store.optic_bits & 0x3F);
      if (DotmatrixBridge* d = owner->host().dotmatrix) v |= d->DotmatrixReady() & 0x40;
      clear_ended_sample();
      if (sample_number != 0) v |= 0x80;
      return v;
    }
    case 0x2329:
    case 0x3C00:
      return 0;
    case 0x232E:
      return 0x81;
    case 0x2400:
    case 0x2500:
      return 2;
    case 0x3FFF:
      return read_back;
    default:
      log_io("?? %04x Data", address, 0, true);
      return 0;
  }
}

uint8_t SCORPION2::read(uint16_t address) {
  uint8_t v;
  if (address < kRamSize)
    v = ram[address];
  else if (address < 0x4000)
    v = read_io(address);
  else
    v = peek(address, bank_register);
  // The watch runs after the access, so it sees the value the program gets.
  owner->test_read_watch(address, v);
  return v;
}

void SCORPION2::select_sample(uint8_t value) {
  clear_ended_sample();
  if (sample_busy) return;
  // The bank has two halves: bit 0 is bit 7 of this value, bit 1 comes from the write to 0x2324.
  // With bit 1 set, 0x85 selects bank 3, code 5.
  sample_bank = (sample_bank & 2) | (value >> 7);
  const Sample* e = SampleEngine.load();
  // The map has four banks of 256; bank and code stay inside it.
  sample_number = e ? e->upd_slot(sample_bank & 3, value & 0x7F) : 0;
  // Set even when no sample was found; the next clear_ended_sample then drops it, as the number is
  // 0.
  sample_busy = 1;
  owner->PlaySample();
}

void SCORPION2::write_control(uint16_t address, uint8_t value) {
  switch (address) {
    case 0x2320:
    case 0x2321:
    case 0x2322:
    case 0x2323:
    case 0x232F:
    case 0x2332:
    case 0x2336:
      return;
    case 0x2324:
      // Bit 0 makes write_io ignore lamp strobes; bit 1 is the upper sample bank bit, used by the
      // next select_sample.
      lamp_control = value;
      sample_bank = (sample_bank & 1) | (value & 2);
      return;
    case 0x2328:
    case 0x2339:
      log_io("?? %04x Data %02x", address, value, false);
      return;
    case 0x232C:
    case 0x2338:
      log_io("addr %04x Data %02x", address, value, false);
      return;
    case 0x2330:
      log_io("paylat %04x Data %02x", address, value, false);
      return;
    case 0x2331:
      log_io("triacen %04x Data %02x", address, value, false);
      return;
    case 0x2333:
      // Any meter drive raises a FIRQ; writing 0 switches the meters off without one.
      if (value) firq_request = 1;
      meter_store.write(value);
      return;
    case 0x2337:
      log_io("volovr %04x Data %02x", address, value, false);
      return;
    default:
      log_io("?? %04x Data %02x", address, value, true);
      return;
  }
}

void SCORPION2::write_io(uint16_t address, uint8_t value) {
  // This range is decoded address by address, so it must be taken out before the switch below,
  // which drops the low four bits.
  if (address >= 0x2320 && address <= 0x233F) {
    write_control(address, value);
    return;
  }
  switch (address & 0xFFF0) {
    case 0x2000:
    case 0x2100: {
      const int first = address >= 0x2100 ? 2 : 0;
      if (first == 0)
        reel_store.write_reels01(value);
      else
        reel_store.write_reels23(value);
      if (reel_store.changed[first] || reel_store.changed[first + 1])
        owner->PublishReelBank(reel_store);
      return;
    }
    case 0x2200:
      reel_store.write_reels45(value);
      if (reel_store.changed[4] || reel_store.changed[5]) owner->PublishReelBank(reel_store);
      return;
    case 0x2300:
    case 0x2310:
      if (lamp_control & 1) return;
      // The low address digit is the strobe and bit 4 selects the upper half: 0x2315 is strobe 5
      // at lamp offset 128.
      if (lamp_store.write_strobe(value, address & 0x0F, address & 0x10 ? 128 : 0, kLampHold))
        owner->PublishLamps(lamp_store, lamps::kLamps, &leds);
      return;
    case 0x2400:
    case 0x2500:
    case 0x2C00:
    case 0x3C00:
    case 0x4000:
    case 0x4010:
    case 0x4020:
      return;
    case 0x2600:
      log_io("?? %04x Data %02x", address, value, false);
      return;
    case 0x2800:
      // The same byte feeds the dot matrix, if there is one, and the alpha display.
      if (DotmatrixBridge* d = owner->host().dotmatrix) d->SendDotmatrixData(value);
      bfm_display.decode_byte(value);
      if (bfm_display.text_changes || bfm_display.brightness_changes)
        owner->PublishBfmAlpha(bfm_display);
      return;
    case 0x2900:
      log_io("alpharst %04x Data %02x", address, value, false);
      // The alpha display follows bit 0 alone, while the dot matrix is reset only by a byte of 0.
      bfm_display.set_reset_line(value & 1);
      if (bfm_display.text_changes || bfm_display.brightness_changes)
        owner->PublishBfmAlpha(bfm_display);
      if (value == 0)
        if (DotmatrixBridge* d = owner->host().dotmatrix) d->ResetDotmatrix();
      return;
    case 0x2A00:
      select_sample(value);
      return;
    case 0x2B00:
      if (value == 0) {
        // Number 0 passed on through PlaySample ends the sound. Busy is left to
        // clear_ended_sample, which runs before the next selection is tested.
        sample_number = 0;
        owner->PlaySample();
      }
      return;
    case 0x2D00:
      if (address & 1)
        fm.write_data(value);
      else
        fm.write_address(value);
      return;
    case 0x2E00:
      bank_register = value;
      return;
    default:
      log_io("?? %04x Data %02x", address, value, true);
      return;
  }
}

void SCORPION2::write(uint16_t address, uint8_t value) {
  if (address < kRamSize) {
    ram[address] = value;
  } else if (address < 0x8000) {
    // Takes in 0x4000-0x7FFF as well, although reads there come from peek.
    write_io(address, value);
  } else {
    // Timer interrupt acknowledge; the ROM is not changed.
    irq_line = 0;
    irq_request = 0;
  }
  owner->test_write_watch(address, value);
}

// Stands ahead of execute because a specialization must be declared before the first use that
// would instantiate the template.
template <>
struct StepHooks<SCORPION2> {
  [[gnu::always_inline]] static void count_step(SCORPION2& self) {
    if (++self.step_counter >= 100000) self.step_counter = 0;
  }

  [[gnu::always_inline]] static void step_begun(SCORPION2& self, StepAction) {
    if (self.step_counter % kTickSteps == 0 && !settings.run_flags.sound_disabled)
      sound_bridge::refill_streams(*self.owner, sound_bridge::source_of(self.fm));
  }

  [[gnu::always_inline]] static void before_instruction(SCORPION2& self) {
    if (self.step_counter % kTickSteps != 0) return;
    TSCORPION2& sys = *self.owner;
    if (self.lamp_store.decay(lamps::kLamps))
      sys.PublishLamps(self.lamp_store, lamps::kLamps, &self.leds);
    self.leds.decay();
    if (self.meter_store.tick()) sys.CountMeters();
    self.bfm_display.flash_tick();
    if (self.bfm_display.text_changes) sys.PublishBfmAlpha(self.bfm_display);
  }

  [[gnu::always_inline]] static TraceEntry& open_trace(SCORPION2& self, TSystem& sys, bool) {
    TraceEntry& entry =
        sys.next_trace_entry(self.pc | static_cast<uint32_t>(self.bank_register & 3) << 16);
    entry.set_u8(4, self.bank_register);
    return entry;
  }

  [[gnu::always_inline]] static void after_instruction(SCORPION2& self, TraceEntry& entry,
                                                       int32_t c, bool run) {
    TSystem::trace_6809_registers(entry, self);
    const int32_t period = run ? SCORPION2::kIrqPeriod : SCORPION2::kIrqStepPeriod;
    self.irq_timer += c;
    if (self.irq_timer >= period) {
      // Subtracting the period, not zeroing the timer, carries the surplus cycles over and keeps
      // the average rate exact.
      self.irq_timer -= period;
      self.irq_request = 1;
    }
    if (!run) serve_interrupts(self);
  }

  [[gnu::always_inline]] static void serve_interrupts(SCORPION2& self) {
    // One check per step: a masked request waits for the next step instead of spinning here.
    if (self.irq_request) {
      // Request and line stay up until the program writes to 0x8000 or above, so the IRQ is
      // offered again on later steps. The FIRQ below needs no such acknowledge: its line and
      // request drop right after the call.
      self.irq_line = 1;
      self.service_interrupts(self);
    }
    if (self.firq_request) {
      self.firq_line = 1;
      self.service_interrupts(self);
      self.firq_line = 0;
      self.firq_request = 0;
    }
  }

  // A single step always parks, whatever step_repeat says.
  [[gnu::always_inline]] static void finish_single_step(SCORPION2&, TSystem& sys) { sys.park(); }
};

int32_t SCORPION2::execute() {
  // The cycles are in cycle_total; leaving them out of the result saves a register a step.
  run_board_step(*owner, *this);
  return 0;
}

void SCORPION2::reset_board() {
  step_counter = 0;
  reset(*this);
  meter_store.reset();
  bfm_display.reset();
  alpha_display.reset();
  hopper1.reset();
  hopper2.reset();
  fm.reset();
  // Request and line are cleared together, since a request left behind would raise the line again
  // at the next serve_interrupts.
  irq_request = 0;
  irq_line = 0;
  cycles = 0;
}

// load_state reads the fields in this same order, so the two must change together.
void SCORPION2::save_state(SnapshotWriter& out) const {
  out.bytes(ram.data(), kRamSize);
  out.u8(bank_register);
  out.i32(step_counter);
  out.i32(irq_timer);
  out.u8(lamp_control);
  out.u8(irq_request);
  out.u8(firq_request);
  mc6809::save_state(out);
  save_parts(out, bfm_display, leds, reel_store, meter_store, lamp_store, triac_store);
}

void SCORPION2::load_state(SnapshotReader& in) {
  // Checked before any field is overwritten.
  require_whole_record(in, *this, "SCORPION2");
  in.bytes(ram.data(), kRamSize);
  bank_register = in.u8();
  const int32_t steps = in.i32();
  step_counter = steps >= 0 && steps < 100000 ? steps : 0;
  const int32_t timer = in.i32();
  // after_instruction takes off one period at a time, so a huge timer value would raise an IRQ at
  // every instruction for a long while.
  irq_timer = timer >= 0 && timer < kIrqStepPeriod ? timer : 0;
  lamp_control = in.u8();
  irq_request = in.u8() ? 1 : 0;
  firq_request = in.u8() ? 1 : 0;
  mc6809::load_state(in);
  load_parts(in, bfm_display, leds, reel_store, meter_store, lamp_store, triac_store);
}
