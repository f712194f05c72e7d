/*
 * Maps the CPU's memory and CRU accesses onto the board's chips and does the device work that goes
 * with each instruction. A write to the 16-byte I/O page goes to a PPI first; its new pin levels
 * are then turned into sound, hopper, digit, meter and lamp updates. The low nibble of PPI 3 port
 * C selects both the lamp row and the LED digit. The step hooks run slow ticks and reel motors
 * before an instruction, serial controllers and the reel link after it, and the sound refill at
 * the end.
 */
#include "boards/mps2/mps2.h"

#include <cstdio>

#include "boards/mps2/tmps2.h"
#include "cpu/tms99xx/tms99xx_impl.h"
#include "machine/board_step.h"
#include "machine/settings.h"
#include "machine/sound_bridge.h"
#include "platform/views.h"

namespace {

constexpr uint8_t kHopperOwnInput = 0x40;
constexpr int kExternalCru = 0x8000;  // TMS9995 external instructions land here and above

// With bit 0x40 clear, the board's own hopper is driven by PPI 0 and supplies input bit 7; with it
// set, neither happens here.
bool hopper_on_board() {
  return (settings.board_options.hopper_input_bits.load() & kHopperOwnInput) == 0;
}

uint8_t inv(int v) {
  return static_cast<uint8_t>(~v);
}

}  // namespace

// The watch test comes last because it needs the value that was read; an unmapped address counts
// as 0.
uint8_t MPS2::read(std::size_t address) {
  uint8_t v;
  if (is_memory(address)) {
    v = memory[address];
  } else if ((address & 0xFFF0) == 0xC000) {
    v = read_io(address);
  } else {
    owner->unmapped_access();
    v = 0;
  }
  owner->test_read_watch(address, v);
  return v;
}

// Only the RAM range accepts writes. Addresses below 0xC000 can be read, but a write there is
// reported as unmapped and leaves memory unchanged.
void MPS2::write(std::size_t address, uint8_t value) {
  if (address >= kRamStart && address <= kRamEnd) {
    memory[address] = value;
  } else if ((address & 0xFFF0) == 0xC000) {
    write_io(address, value);
  } else {
    owner->unmapped_access();
  }
  owner->test_write_watch(address, value);
}

uint8_t MPS2::read_io(uint16_t address) {
  const int m0 = InputMatrix[0], m1 = InputMatrix[1], m2 = InputMatrix[2];
  switch (address & 0x0F) {
    case 0x4:
      if (hopper_on_board()) {
        // Changed only on a change: the main thread owns the other bits of this byte.
        const bool optic = hopper.read_optic() != 0;
        if (((InputMatrix[3].load() & 0x80) != 0) != optic) {
          if (optic)
            InputMatrix[3] |= 0x80;
          else
            InputMatrix[3] &= 0x7F;
        }
      }
      return inv(InputMatrix[3]);
    case 0x5:
      // The inputs are active low and packed across bytes: bits 3-7 of one matrix byte fill bits
      // 0-4, and bits 0-2 of another fill bits 5-7. With m0 = 0x01 and m2 = 0 the result is 0x20,
      // read as 0xDF.
      return inv((m2 >> 3) | ((m0 & 7) << 5));
    case 0x6:
      return inv((m0 >> 3) | ((m1 & 7) << 5));
    case 0x7:
      return ppi[1].read(PPI8255::kControl);
    case 0x8:
      return inv((m1 >> 3) | ((m2 & 7) << 5));
    case 0x9:
      // Port C bit 1 of PPI 2 chooses the source: high reads port B, low reads the DIP switches.
      if (ppi[2].pins[PPI8255::kPortC] & 0x02) return ppi[2].read(PPI8255::kPortB);
      return inv(settings.dip_switches[0]);
    case 0xA:
      // The switch position appears inverted in the high nibble with the low nibble 0: position 3
      // reads as 0xC0.
      return static_cast<uint8_t>((settings.board_options.rotary_switch.load() << 4) ^ 0xF0);
    case 0xB:
      return ppi[2].read(PPI8255::kControl);
    default:
      return ppi[(address >> 2) & 3].read(address & 3);
  }
}

void MPS2::write_io(uint16_t address, uint8_t value) {
  // Address bits 2-3 pick the PPI and bits 0-1 its register: 0xC009 is PPI 2, port B.
  const int n = (address >> 2) & 3;
  PPI8255& p = ppi[static_cast<size_t>(n)];
  p.write(address & 3, value);
  switch (n) {
    case 0:
      ppi0_written();
      break;
    case 2:
      // The sound chip takes the byte on the rising edge of port C bit 2, so the program must put
      // the data on port B before raising it.
      if ((p.changed[PPI8255::kPortC] & 0x04) && (p.pins[PPI8255::kPortC] & 0x04))
        psg.write(p.pins[PPI8255::kPortB]);
      break;
    case 3:
      ppi3_written();
      break;
    default:
      break;
  }
}

void MPS2::ppi0_written() {
  const PPI8255& p = ppi[0];
  const uint8_t a = p.pins[PPI8255::kPortA], b = p.pins[PPI8255::kPortB];
  if ((p.changed[PPI8255::kPortB] & 0x81) || p.changed[PPI8255::kPortA]) {
    uint8_t v = a & 0xF0;
    // While port A bit 3 is low, five more lines are merged in, with port A bits 0-2 in reverse
    // order. For a = 0x02 and b = 0x80, v becomes 0x05, and its bit 2 turns the hopper on; with
    // bit 3 high the hopper line is off.
    if (!(a & 0x08))
      v |= static_cast<uint8_t>((b >> 7 & 1) | (a >> 2 & 1) << 1 | (a >> 1 & 1) << 2 |
                                (a & 1) << 3 | (b & 1) << 4);
    if (hopper_on_board()) hopper.write((v & 0x04) != 0, false, 1);
    // Met at nearly every digit write: the line is made only when a log will take it.
    if (owner->host().log) {
      char text[24];
      std::snprintf(text, sizeof text, "Port A set to %02X", v);
      owner->Log(text, log_category::kMisc);
    }
  }
  // Tests for a write and not a change, since the same figure may be sent to two digits in turn.
  if (p.written[PPI8255::kPortB]) {
    const int digit = ppi[3].pins[PPI8255::kPortC] & 0x0F;
    // The BCD value sits inverted in port B bits 2-5: b = 0x28 gives 0x0A, which shows as 5.
    if (leds.write_bcd(((b >> 2) & 0x0F) ^ 0x0F, digit)) owner->PublishLeds(leds);
  }
  if (p.changed[PPI8255::kPortC]) {
    meter_store.write(p.pins[PPI8255::kPortC]);
  }
}

void MPS2::ppi3_written() {
  const PPI8255& p = ppi[3];
  const int row = p.pins[PPI8255::kPortC] & 0x0F;
  if (p.changed[PPI8255::kPortA] || p.changed[PPI8255::kPortB]) {
    const auto mask = static_cast<uint16_t>(p.pins[PPI8255::kPortB] << 8 | p.pins[PPI8255::kPortA]);
    lamp_store.write_row16(mask, row, kLampHold);
  }
  // Publishing waits until the row select returns to 0, so the display gets one update per scan
  // and not one per row.
  if ((p.changed[PPI8255::kPortC] & 0x0F) && row == 0) {
    owner->PublishLamps(lamp_store, kLamps);
    owner->PublishLeds(leds);
  }
}

// Bits 0-31 belong to controller B and 64-95 to controller A, each seen as its own bits 0-31. Bits
// 38 and 39 show the two interrupt requests active low, which lets the program tell who raised the
// shared line.
uint8_t MPS2::cru_read(uint32_t address) {
  const uint32_t a = address & 0xFFFF;
  if (a < 32) return static_cast<uint8_t>(serial_b.cru_read(static_cast<int>(a & 0x1F)));
  if (a < 36) return inputs32[a - 32];
  if (a == 38) return interrupt_input_a;
  if (a == 39) return interrupt_input_b;
  if (a >= 64 && a < 96) return static_cast<uint8_t>(serial_a.cru_read(static_cast<int>(a & 0x1F)));
  if (a >= 96 && a < 128) return 1;
  return 0;
}

void MPS2::cru_write(uint32_t address, uint8_t value) {
  // IDLE and CKOF would otherwise land on controller B's bit 0 at every idle step.
  if (address >= kExternalCru) return;
  const int bit = value & 1;
  if (address < 32)
    serial_b.cru_write(static_cast<int>(address), bit);
  else if (address >= 64 && address < 96)
    serial_a.cru_write(static_cast<int>(address & 0x1F), bit);
  else if (address >= 96 && address < 128)
    output_latches[address & 7] = static_cast<uint8_t>(bit);
}

void MPS2::serial_step(int32_t cycles) {
  serial_a.clock(cycles);
  serial_b.clock(cycles);
  const bool ra = serial_a.interrupt_request(), rb = serial_b.interrupt_request();
  interrupt_input_a = ra ? 0 : 1;
  interrupt_input_b = rb ? 0 : 1;
  // The line is a level worked out afresh at each step: it stays up while either controller
  // requests and drops when neither does.
  set_irq_line(0, ra || rb ? 1 : 0);
}

void MPS2::reel_link() {
  if (!serial_a.reel_command_ready) return;
  // The flag is cleared before the reply is fed back into controller A, so one command is answered
  // once.
  serial_a.reel_command_ready = 0;
  serial_a.receive(reels.command(serial_a.reel_command()));
}

void MPS2::slow_ticks() {
  leds.decay();
  lamp_store.decay(lamps::kLamps);
  if (meter_store.tick()) owner->CountMeters();
}

template <>
struct StepHooks<MPS2> {
  [[gnu::always_inline]] static TraceEntry& open_trace(MPS2& self, TSystem& sys,
                                                       bool with_registers) {
    TraceEntry& e = sys.next_trace_entry(self.pc);
    if (!with_registers) return e;
    e.set_u16(8, self.status());
    e.set_u16(10, self.wp());
    // Workspace registers are 16-bit words in memory, so R13 lies 26 bytes above WP: WP 0xF000
    // gives 0xF01A. Reading it by peek keeps the trace from touching I/O or firing a watch;
    // unmapped bytes count as 0.
    const auto r13 = static_cast<uint16_t>(self.wp() + 26);
    const int32_t hi = self.peek(r13), lo = self.peek(static_cast<uint16_t>(r13 + 1));
    e.set_u16(12, static_cast<uint16_t>((hi < 0 ? 0 : hi) << 8 | (lo < 0 ? 0 : lo)));
    return e;
  }

  [[gnu::always_inline]] static void count_step(MPS2& self) {
    // The period of 100000 is a multiple of 500 and 25000, so the tick and hopper intervals stay
    // even across the wrap.
    if (++self.step_counter >= MPS2::kStepPeriod) self.step_counter = 0;
  }

  [[gnu::always_inline]] static void before_instruction(MPS2& self) {
    TMPS2& sys = *self.owner;
    if (self.step_counter % MPS2::kTickSteps == 0) self.slow_ticks();
    if (self.step_counter % MPS2::kHopperSteps == 0) self.hopper.tick();
    reel_bank& reels = self.reels;
    // The motors advance by the cycles of the previous counted instruction, as the coming one has
    // no cycle count yet.
    if (reels.run_motors(self.last_cycles)) sys.PublishReelBank(reels);
  }

  [[gnu::always_inline]] static void after_instruction(MPS2& self, TraceEntry&, int32_t c,
                                                       bool run) {
    // The serial controllers are clocked in either case, but the motor time and the reel link move
    // on only when run is set.
    if (run) self.last_cycles = c;
    self.serial_step(c);
    if (run) self.reel_link();
  }

  [[gnu::always_inline]] static void step_ended(MPS2& self) {
    if (self.step_counter % MPS2::kSoundSteps == 0 && !settings.run_flags.sound_disabled.load())
      sound_bridge::refill_streams(*self.owner, sound_bridge::source_of(self.psg));
  }
};

int32_t MPS2::execute() {
  // Has to stand below the StepHooks specialisation, which must be declared before a template that
  // uses it is instantiated.
  return run_board_step(*owner, *this);
}

// The PPIs, lamps, reels and sound chip get no reset call here.
void MPS2::reset_board() {
  step_counter = 0;
  reset(*this, nullptr, kTms9995);
  meter_store.reset();
  serial_a.reset(1);
  serial_b.reset(2);
  leds.reset();
  inputs32 = {1, 1, 1, 1};
  hopper.reset();
}
