/*
 * Connects a 68307 CPU to the board's memory and devices by decoding accesses through chip
 * selects. Select 1 is ROM, 2 holds RAM with I/O registers from offset 0x10000, 3 is the DUART and
 * 4 the colour LED. Output writes change a device store first and are published through owner when
 * that store reports a change. execute() runs the shared step, whose hooks do the slow timing
 * before an instruction and clock the serial devices after it. owner must be set before
 * reset_board() or execute() is called.
 */
#include "boards/scorpion4/scorpion4.h"

#include "boards/scorpion4/tscorpion4.h"
#include "cpu/m68000/mc68000_impl.h"
#include "machine/board_step.h"
#include "machine/settings.h"
#include "sound/sample.h"

namespace {

constexpr uint32_t kIoFirst = 0x10000;
// Indexed by the stake key. The values stay within the low five bits, clear of the matrix column
// that is shifted into bits 5 to 7.
constexpr uint8_t kStakeBits[5] = {0, 8, 16, 24, 4};

uint32_t im(int n) {
  return InputMatrix[static_cast<std::size_t>(n)];
}

}  // namespace

// Snapshots both change counters around fn, so line traffic that alters neither text nor
// brightness publishes nothing. Changes made to the display outside this wrapper have to be
// published by their caller, as reset_board() does.
template <class F>
void SCORPION4::update_alpha(F fn) {
  const uint8_t text = alpha_display.text_changes, bright = alpha_display.brightness_changes;
  fn();
  if (text != alpha_display.text_changes || bright != alpha_display.brightness_changes)
    owner->PublishBfmAlpha(alpha_display);
}

SCORPION4::SCORPION4() = default;

void SCORPION4::unmapped() {
  owner->unmapped_access();
}

void SCORPION4::stop() {
  owner->run_state = run_states::kStop;
}

void SCORPION4::log_access(const char* format, uint32_t a, uint32_t value, int cs) {
  log.printf(log_category::kMisc, format, static_cast<unsigned>(value), static_cast<unsigned>(a),
             cs);
}

// Big-endian, as the 68000 expects: bytes 0x12, 0x34 read as 0x1234.
uint32_t SCORPION4::ram_bytes(uint32_t o, int n) const {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | ram_byte(o + static_cast<uint32_t>(i));
  return v;
}

// The most significant byte goes to the lowest address. The bound is tested per byte, so a long
// write across the end of RAM stores the bytes that fit and drops the rest.
void SCORPION4::put_ram_bytes(uint32_t o, uint32_t value, int n) {
  for (int i = 0; i < n; ++i) {
    const uint32_t at = o + static_cast<uint32_t>(i);
    if (at < kRamSize) ram[at] = static_cast<uint8_t>(value >> (8 * (n - 1 - i)));
  }
}

// Masking each byte's address repeats the ROM through its select and wraps a read that crosses the
// end. The mask works only while kRomSize is a power of two.
uint32_t SCORPION4::rom_bytes(uint32_t a, int n) const {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | rom[(a + static_cast<uint32_t>(i)) & (kRomSize - 1)];
  return v;
}

// Instruction fetches skip the read watch that data reads test. A fetch outside selects 1 and 2
// stops the board and supplies 0.
uint32_t SCORPION4::fetch(uint32_t a, int cs, int n) {
  if (cs == 1) return rom_bytes(a, n);
  if (cs == 2) {
    // Nothing but the RAM can hold code in CS1; the I/O block fetches as 0.
    const uint32_t o = offset(a, cs);
    return o < kRamSize ? ram_bytes(o, n) : 0;
  }
  stop();
  return 0;
}

uint32_t SCORPION4::fetch8(uint32_t a, int cs) {
  return fetch(a, cs, 1);
}

// Fast path for a word that lies wholly inside the ROM. The last byte is excluded because rom[i +
// 1] would run past the array; fetch() handles that case by wrapping.
uint32_t SCORPION4::fetch16(uint32_t a, int cs) {
  if (cs == 1 && (a & (kRomSize - 1)) < kRomSize - 1) {
    const uint32_t i = a & (kRomSize - 1);
    return static_cast<uint32_t>(rom[i] << 8 | rom[i + 1]);
  }
  return fetch(a, cs, 2);
}

uint32_t SCORPION4::fetch32(uint32_t a, int cs) {
  return fetch(a, cs, 4);
}

uint32_t SCORPION4::read8(uint32_t a, int cs) {
  uint32_t v = 0;
  switch (cs) {
    case 1:
      v = rom[a & (kRomSize - 1)];
      break;
    case 2: {
      const uint32_t o = offset(a, cs);
      v = o < kIoFirst ? ram[o] : read_io(o);
      break;
    }
    case 3:
      v = read_duart(offset(a, cs));
      break;
    case 4:
      log.printf(log_category::kMisc, "read8 from %08x(%d) @ %08x",
                 static_cast<unsigned>(offset(a, cs)), cs, static_cast<unsigned>(PC));
      break;
    default:
      unmapped();
      break;
  }
  // The watch is tested after the access because it is given the value that was read.
  owner->test_read_watch(a, v, true);
  return v;
}

// Only ROM and RAM answer word and long reads. Device registers are reached through read8(); a
// wide read of them is logged and gives 0, so it has no side effects on the device.
uint32_t SCORPION4::read_wide(uint32_t a, int cs, int n) {
  uint32_t v = 0;
  if (cs == 1) {
    v = rom_bytes(a, n);
  } else if (cs == 2 && offset(a, cs) < kIoFirst) {
    v = ram_bytes(offset(a, cs), n);
  } else if (cs == 0) {
    unmapped();
  } else {
    log.printf(log_category::kMisc,
               n == 2 ? "read16 from %08x(%d) @ %08x" : "read32 from %08x(%d) @ %08x",
               static_cast<unsigned>(offset(a, cs)), cs, static_cast<unsigned>(PC));
  }
  owner->test_read_watch(a, v, true);
  return v;
}

uint32_t SCORPION4::read16(uint32_t a, int cs) {
  if (cs == 1 && (a & (kRomSize - 1)) < kRomSize - 1) {
    const uint32_t i = a & (kRomSize - 1);
    const auto v = static_cast<uint32_t>(rom[i] << 8 | rom[i + 1]);
    // This path bypasses read_wide(), so it has to test the watch itself.
    owner->test_read_watch(a, v, true);
    return v;
  }
  return read_wide(a, cs, 2);
}

uint32_t SCORPION4::read32(uint32_t a, int cs) {
  return read_wide(a, cs, 4);
}

// The watch is tested before the store and sees the value cut to a byte, which is what will be
// written.
void SCORPION4::write8(uint32_t a, uint32_t value, int cs) {
  const auto b = static_cast<uint8_t>(value);
  owner->test_write_watch(a, b, true);
  switch (cs) {
    case 1:
      break;
    case 2: {
      const uint32_t o = offset(a, cs);
      if (o < kIoFirst)
        ram[o] = b;
      else
        write_io(o, b);
      break;
    }
    case 3:
      write_duart(offset(a, cs), b);
      break;
    case 4:
      colour_led.write_lines(b & 4, b & 1, b & 2);
      break;
    default:
      unmapped();
      break;
  }
}

void SCORPION4::write_wide(uint32_t a, uint32_t value, int cs, int n) {
  owner->test_write_watch(a, value, true);
  // ROM writes reach the watch above but change nothing.
  if (cs == 1) return;
  if (cs == 0) {
    unmapped();
    return;
  }
  const uint32_t o = offset(a, cs);
  if (cs == 2 && o < kIoFirst) {
    put_ram_bytes(o, value, n);
    return;
  }
  log_access(n == 2 ? "write16 %04x to %08x(%d)" : "write32 %08x to %08x(%d)", o, value, cs);
}

void SCORPION4::write16(uint32_t a, uint32_t value, int cs) {
  write_wide(a, value & 0xFFFF, cs, 2);
}

void SCORPION4::write32(uint32_t a, uint32_t value, int cs) {
  write_wide(a, value, cs, 4);
}

// Registers are two addresses apart, so offsets 2 and 3 both select register 1. The reel optic
// bits are copied in before the read, so the program sees the current positions.
uint8_t SCORPION4::read_duart(uint32_t o) {
  if (o >= kDuartEnd) return 0;
  duart.IP = reel_store.optic_bits;
  return duart.read_register(static_cast<int>(o >> 1));
}

// A register write moves reels 4 and 5 only if it changed the output pins. The pins are inverted
// before they become coil patterns.
void SCORPION4::write_duart(uint32_t o, uint8_t value) {
  if (o >= kDuartEnd) return;
  duart.write_register(static_cast<int>(o >> 1), value);
  if (!duart.output_changed) return;
  reel_store.write_reels45(static_cast<uint8_t>(~duart.output_pins));
  show_reels_if(reel_store.changed[4] || reel_store.changed[5]);
}

void SCORPION4::show_reels_if(bool changed) {
  if (changed) owner->PublishReelBank(reel_store);
}

// The low four address bits are masked off, so sixteen addresses share a register; only rows
// 0x10240 and 0x11240 look at them again.
uint8_t SCORPION4::read_io(uint32_t o) {
  const uint32_t row = o & 0xFFFF0;
  const auto& keys = settings.key_settings;
  const uint32_t dip1 = settings.dip_switches[0], dip2 = settings.dip_switches[1];
  switch (row) {
    case 0x10000:
    case 0x10010:
    // Column n fills bits 0 to 4 and the low three bits of column n + 8 fill bits 5 to 7; the cast
    // drops the others. Those return through rows 0x10040 to 0x10070: if column 9 is 0x19, row
    // 0x10010 carries its 1 as 0x20 and row 0x10050 carries its 0x18 as 0x60.
    case 0x10020: {
      const int n = static_cast<int>((row >> 4) & 0xF);
      return static_cast<uint8_t>((im(n) & 0x1F) + (im(n + 8) << 5));
    }
    case 0x10030: {
      const uint8_t stake = keys.stake_key;
      // The range test guards the table index; a stake key above 4 adds no bits.
      const uint32_t bits = stake < 5 ? kStakeBits[stake] : 0;
      return static_cast<uint8_t>(((im(3) & 0x1F) | bits) + (im(11) << 5));
    }
    case 0x10040:
      return static_cast<uint8_t>((im(4) & 0x1F) + ((im(8) & 0x18) << 2));
    case 0x10050:
      return static_cast<uint8_t>(((im(5) & 0x1F) | keys.jackpot_key) + ((im(9) & 0x18) << 2));
    case 0x10060:
      return static_cast<uint8_t>(((im(6) & 0x1F) | keys.percentage_key) + ((im(10) & 0x18) << 2));
    case 0x10070:
      return static_cast<uint8_t>((im(7) & 0x1F) + ((im(11) & 0x18) << 2));
    case 0x10080:
    case 0x10090:
    case 0x100A0:
    case 0x100B0:
    case 0x100C0:
    case 0x100D0:
    case 0x100E0:
    case 0x100F0:
      return 0;
    case 0x10240: {
      if (o & 1) {
        const uint8_t v = payout.status();
        log.printf(log_category::kMisc, "SW24V & 12V & HOP0-4 %02x from %08x(%d) @ %08x", v,
                   static_cast<unsigned>(o), 2, static_cast<unsigned>(PC));
        return v;
      }
      // The auxiliary inputs read inverted, a set input giving 0. Bit 6 carries the SEC's data
      // line only when one is fitted.
      auto v = static_cast<uint8_t>(~inputs.aux.load() & 0x3F);
      if (settings.board_options.sec_fitted) v |= static_cast<uint8_t>(sec.data_out() << 6);
      return v;
    }
    case 0x102E0:
      return 0x80;
    // The two DIP banks are read as one run of bits, five to a row. Row 0x11010 joins the top
    // three of the first bank to the low two of the second: 0xA0 and 0x03 give 5 | 0x18 = 0x1D.
    case 0x11000:
      return static_cast<uint8_t>(dip1 & 0x1F);
    case 0x11010:
      return static_cast<uint8_t>((dip1 >> 5) | ((dip2 & 3) << 3));
    case 0x11020:
      return static_cast<uint8_t>((dip2 & 0x7C) >> 2);
    case 0x11030:
      return static_cast<uint8_t>(dip2 >> 7);
    case 0x11040: {
      const auto doors = static_cast<uint32_t>(settings.door_switches.back_door.load() |
                                               settings.door_switches.cash_door.load());
      // A set door-switch bit flips the matching input bit.
      return static_cast<uint8_t>(inputs.door.load() ^ doors);
    }
    case 0x11240: {
      // Loading the atomic pointer once makes the null test and the call use the same engine.
      Sample* engine = SampleEngine.load();
      if (!engine) return 0;
      return (o & 2) ? engine->ymz_status() : engine->ymz_read_rom();
    }
    default:
      break;
  }
  if (row >= 0x11050 && row <= 0x110F0)
    log.printf(log_category::kMisc, "SWITCH MAT2 %08x(%d) @ %08x", static_cast<unsigned>(o), 2,
               static_cast<unsigned>(PC));
  else
    log.printf(log_category::kMisc, "read8 from %08x(%d) @ %08x", static_cast<unsigned>(o), 2,
               static_cast<unsigned>(PC));
  return 0;
}

// The sense pin is inverted: it reads low while the meters report sense. Call this after each
// meter write so that the program sees the result.
void SCORPION4::update_meter_sense() {
  SIM.port_b_input = static_cast<uint16_t>((SIM.port_b_input & ~kMeterSense) |
                                           (meter_store.sense ? 0 : kMeterSense));
}

// The meter drive is split over two ports. The low port gives latch bits 0 to 5, and bits 4 and 5
// of the high port become bits 6 and 7: latch 0x05 with a high write of 0x10 becomes 0x45. With an
// SEC fitted the same ports carry its inverted data and clock lines instead, and the meters are
// left alone.
void SCORPION4::write_meters(bool high, uint8_t value) {
  if (settings.board_options.sec_fitted) {
    if (high) {
      sec.data_in(!(value & 0x10));
    } else {
      sec.clock(!(value & 0x20));
      if (sec.counter_changed) owner->CountSec();
    }
    return;
  }
  if (high)
    meter_latch = static_cast<uint8_t>((meter_latch & 0x3F) | (value & 0x30) << 2);
  else
    meter_latch = static_cast<uint8_t>((meter_latch & 0xC0) | (value & 0x3F));
  meter_store.write(meter_latch);
  update_meter_sense();
}

// Bit 0 acts as a clock and bit 1 as the direction, set meaning down. Only a rising bit 0 moves
// the volume by one, within 0 to 100: from 50 with the clock low, writes of 1, 0, 1 give 52.
void SCORPION4::write_volume(uint8_t value) {
  if (((value ^ volume_latch) & 1) == 0) return;
  volume_latch = value;
  if (!(value & 1)) return;
  volume = (value & 2) ? std::max(volume - 1, 0) : std::min(volume + 1, 100);
  if (Sample* engine = SampleEngine.load()) engine->set_volume(volume);
}

void SCORPION4::write_io(uint32_t o, uint8_t value) {
  const uint32_t row = o & 0xFFFF0;
  if (row < 0x10200) {
    // Address bits 4 to 7 pick the lamp column, and rows from 0x10100 use the second 128 lamps:
    // 0x10130 is column 3 at base 128.
    const int column = static_cast<int>((o >> 4) & 0x0F);
    if (lamp_store.write_strobe(value, column, row < 0x10100 ? 0 : 128, kLampHold))
      owner->PublishLamps(lamp_store, kLamps);
    return;
  }
  if (row >= 0x11000 && row < 0x11200) {
    if (leds.write_rotated(value, static_cast<int>((o >> 4) & 0x0F), row >= 0x11100 ? 1 : 0))
      owner->PublishLeds(leds);
    return;
  }
  switch (row) {
    case 0x10300:
      payout.set_control(value);
      log.printf(log_category::kMisc, "*** P0-P3 %02x to %08x(%d) @ %08x", value,
                 static_cast<unsigned>(o), 2, static_cast<unsigned>(PC));
      return;
    case 0x10310:
      // The enables are keyed: the byte 'M' switches one on and any other value switches it off.
      payout.set_enable1(value);
      log.printf(log_category::kMisc, "PAYEN1 %02x to %08x(%d) @ %08x", value,
                 static_cast<unsigned>(o), 2, static_cast<unsigned>(PC));
      return;
    case 0x11310:
      payout.set_enable2(value);
      log.printf(log_category::kMisc, "PAYEN2 %02x to %08x(%d) @ %08x", value,
                 static_cast<unsigned>(o), 2, static_cast<unsigned>(PC));
      return;
    case 0x10330:
      write_meters(false, value);
      return;
    case 0x11330:
      // One byte serves two devices: the meter or SEC lines in the upper nibble and the coils of
      // reel 3 in the lower.
      write_meters(true, value);
      reel_store.set_phase(value & 0x0F, 3);
      show_reels_if(reel_store.changed[3]);
      return;
    case 0x11240:
      if (Sample* engine = SampleEngine.load()) {
        if (o & 2)
          engine->ymz_write(value);
        else
          engine->ymz_select(value);
      }
      return;
    case 0x11300:
      write_volume(value);
      return;
    case 0x10280:
    case 0x10290:
    case 0x102F0:
    case 0x10320:
    case 0x10370:
    case 0x10380:
    case 0x11280:
    case 0x112F0:
    case 0x11370:
    case 0x11380:
      return;
    default:
      log.printf(log_category::kMisc, "write8 %02x to %08x(%d) @ %08x", value,
                 static_cast<unsigned>(o), 2, static_cast<unsigned>(PC));
      return;
  }
}

void SCORPION4::port_a_changed(uint32_t changed, uint32_t value) {
  if (!changed) return;
  reel_store.write_reels01(static_cast<uint8_t>(value));
  show_reels_if(reel_store.changed[0] || reel_store.changed[1]);
}

// The changed mask keeps devices on this port apart, so display traffic on bits 12 to 14 does not
// rewrite reel 2 on bits 8 to 11.
void SCORPION4::port_b_changed(uint32_t changed, uint32_t value) {
  if (changed & 0x0F00) {
    reel_store.set_phase((value >> 8) & 0x0F, 2);
    show_reels_if(reel_store.changed[2]);
  }
  if (changed & 0x0003)
    log.printf(log_category::kMisc, "pbdat now %04x", static_cast<unsigned>(value));
  if (changed & 0x7000) {
    update_alpha(
        [&] { alpha_display.write_lines(value & 0x4000, value & 0x1000, value & 0x2000); });
  }
}

// EEPROM addresses wrap at its size. Writes to other devices are only logged, and reads from them
// return 0.
void SCORPION4::mbus_write(int device, uint32_t address, uint32_t data) {
  log.printf(log_category::kMisc, "write to device %d at %04x %02x", device,
             static_cast<unsigned>(address), static_cast<unsigned>(data));
  if (device == kEepromDevice) eeprom[address % kEepromSize] = static_cast<uint8_t>(data);
}

uint32_t SCORPION4::mbus_read(int device, uint32_t address) {
  log.printf(log_category::kMisc, "read from device %d at %04x", device,
             static_cast<unsigned>(address));
  return device == kEepromDevice ? eeprom[address % kEepromSize] : 0;
}

// Clearing tx_idle_b makes each sent byte pass once. The echo goes in before the hopper is given
// the byte, so the program receives its own byte ahead of the reply.
void SCORPION4::serial_link(int cycles) {
  if (duart.tx_idle_b) {
    duart.tx_idle_b = 0;
    const uint8_t b = duart.TBB;
    duart.set_input_port(b);  // the line echoes what the board sends
    hopper.receive_byte(b);
  }
  hopper.tick(cycles);
  if (hopper.reply_ready) {
    duart.set_input_port(hopper.reply_byte);
    hopper.reply_ready = 0;
  }
}

void SCORPION4::slow_ticks() {
  TSCORPION4& sys = *owner;
  if (lamp_store.decay(lamps::kLamps)) owner->PublishLamps(lamp_store, kLamps);
  if (leds.decay()) owner->PublishLeds(leds);
  if (meter_store.tick()) sys.CountMeters();
  payout.tick();
  // The release happens when the count reaches 15, not 0: a count of 20 clears the pending inputs
  // on the fifth tick and then just runs out. A count that starts at 15 or less releases nothing.
  const int32_t debounce = AuxInputDebounce;
  if (debounce != 0) {
    AuxInputDebounce = debounce - 1;
    // The main thread sets other bits of the byte meanwhile.
    if (debounce - 1 == 15) inputs.aux.fetch_and(static_cast<uint8_t>(~AuxInputPending.load()));
  }
  update_alpha([this] { alpha_display.flash_tick(); });
}

// This specialization has to stand before execute(), which instantiates the shared step that uses
// it.
template <>
struct StepHooks<SCORPION4> {
  static constexpr bool one_cpu_step_call = true;

  [[gnu::always_inline]] static void before_instruction(SCORPION4& self) {
    if (++self.step_counter >= SCORPION4::kTickSteps) {
      self.step_counter = 0;
      self.slow_ticks();
    }
  }

  [[gnu::always_inline]] static void after_instruction(SCORPION4& self, TraceEntry&, int cycles,
                                                       bool) {
    self.clock_modules(cycles);
    self.duart.clock(cycles);
    self.serial_link(cycles);
    // Tested after the serial link, so a byte delivered in this step can raise its interrupt at
    // once. The level is the low three bits of LICR2, and the vector joins PIVR's high nibble to
    // 9: 0x40 gives 0x49.
    if (self.duart.interrupt_request())
      self.request(self.SIM.word(sim_module::LICR2) & 7,
                   (self.SIM.byte(sim_module::PIVR) & 0xF0) | 9);
  }
};

int SCORPION4::execute() {
  // The cycles are in cycle_total; leaving them out of the result saves a register a step.
  run_board_step(*owner, *this);
  return 0;
}

// Reads without touching a device or testing a watch. I/O and unmapped addresses give -1, which no
// byte value can equal.
int32_t SCORPION4::peek(uint32_t a) const {
  const int cs = chip_select(a);
  if (cs == 1) return rom[a & (kRomSize - 1)];
  if (cs == 2 && offset(a, cs) < kRamSize) return ram[offset(a, cs)];
  return -1;
}

// Changes RAM only; writes to ROM or I/O are dropped.
void SCORPION4::poke(uint32_t a, uint8_t value) {
  const int cs = chip_select(a);
  if (cs == 2 && offset(a, cs) < kRamSize) ram[offset(a, cs)] = value;
}

// The function itself leaves RAM, EEPROM and volume as they were. The display is published
// explicitly because its reset bypasses update_alpha(), and the port B inputs are set last so that
// they start from kPortBInput whatever the earlier resets did.
void SCORPION4::reset_board() {
  step_counter = 0;
  mc68307::reset();
  meter_store.reset();
  alpha_display.reset();
  duart.reset();
  payout.reset();
  sec.reset();
  hopper.reset();
  if (Sample* engine = SampleEngine.load()) engine->ymz_reset();
  owner->PublishBfmAlpha(alpha_display);
  reel_store.clear_phases();
  SIM.port_b_input = kPortBInput;
}
