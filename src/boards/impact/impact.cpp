/*
 * Emulates a 68000 board: the address decoding between CPU and devices, the work done around each
 * instruction, and the saved state. Instruction fetches see ROM alone, while data accesses are
 * split between ROM, RAM and I/O, with byte and word writes reaching different registers. Register
 * writes update the device stores and publish changes through `owner`, which must be set before
 * the CPU runs. The step hooks drive slow_ticks and the DUART, whose request becomes a CPU
 * interrupt. The save and load functions must keep the same fields in the same order.
 */
#include "boards/impact/impact.h"

#include <cstdio>

#include "boards/impact/timpact.h"
#include "cpu/m68000/mc68000_impl.h"
#include "machine/board_step.h"
#include "machine/settings.h"
#include "platform/snapshot.h"
#include "sound/sample.h"

namespace {

// Offsets from kIoBase, with the ends exclusive. Registers sit two bytes apart, so the DUART's
// 0x20 bytes hold 16 registers and the PPI's 8 bytes hold 4.
constexpr uint32_t kDuartEnd = 0x20, kPpiFirst = 0x60, kPpiEnd = 0x68;

// The register record of the core; kept here until the core offers its own.
void save_cpu(const mc68000& c, SnapshotWriter& out) {
  // load_cpu reads these values back by position alone, so a register added or moved here must be
  // added or moved there too.
  for (uint32_t r : c.D) out.u32(r);
  for (uint32_t r : c.A) out.u32(r);
  for (uint32_t r : {c.PC,
                     c.VBR,
                     c.SFC,
                     c.DFC,
                     c.stack_bank[0],
                     c.stack_bank[1],
                     c.stack_bank[2],
                     c.CACR,
                     c.CAAR,
                     c.PC,  // once the last instruction's address and opcode
                     0u,
                     c.T1,
                     c.T0,
                     c.S,
                     c.M,
                     c.X,
                     c.N >> 31,  // the record's N is set when non-zero
                     c.not_z,
                     c.V,
                     c.C,
                     c.interrupt_mask,
                     c.stopped,
                     c.function_code})
    out.u32(r);
  out.i32(c.cpu_type);
  out.i32(c.carried_cycles);
}

void load_cpu(mc68000& c, SnapshotReader& in) {
  uint32_t unused;
  for (uint32_t& r : c.D) r = in.u32();
  for (uint32_t& r : c.A) r = in.u32();
  for (uint32_t* r : {&c.PC,
                      &c.VBR,
                      &c.SFC,
                      &c.DFC,
                      &c.stack_bank[0],
                      &c.stack_bank[1],
                      &c.stack_bank[2],
                      &c.CACR,
                      &c.CAAR,
                      &unused,
                      &unused,
                      &c.T1,
                      &c.T0,
                      &c.S,
                      &c.M,
                      &c.X,
                      &c.N,
                      &c.not_z,
                      &c.V,
                      &c.C,
                      &c.interrupt_mask,
                      &c.stopped,
                      &c.function_code})
    *r = in.u32();
  // Values from a record are cut to the range the core works with: single-bit flags become 0 or 1,
  // and the interrupt mask 0 to 7.
  c.S &= 1;
  c.M &= 1;
  c.T1 &= 1;
  c.T0 &= 1;
  c.interrupt_mask &= 7;
  // The record holds N as 0 or 1 while the core keeps it in the top bit, so any non-zero value
  // becomes the core's own set value.
  c.N = c.N ? m68k::kNSet : 0;
  c.V = c.V != 0;
  c.SFC &= 7;
  c.DFC &= 7;
  c.set_cpu_type(in.i32());
  const int32_t carried = in.i32();
  // Only 0 to 999 carried cycles are accepted; a record with -5 or 1000 starts again from 0.
  c.carried_cycles = carried >= 0 && carried < 1000 ? carried : 0;
}

void save_ppi(const PPI8255& p, SnapshotWriter& out) {
  out.u8(p.group_a_mode);
  out.u8(p.group_b_mode);
  for (const auto* a : {&p.direction, &p.latch, &p.pins, &p.input}) out.bytes(a->data(), 3);
}

// Reads what save_ppi wrote, in the same order, with group A's mode cut to two bits and group B's
// to one.
void load_ppi(PPI8255& p, SnapshotReader& in) {
  p.group_a_mode = in.u8() & 3;
  p.group_b_mode = in.u8() & 1;
  for (auto* a : {&p.direction, &p.latch, &p.pins, &p.input}) in.bytes(a->data(), 3);
  // The change marks are not in the record. Clearing them keeps marks from before the load from
  // counting as port changes afterwards.
  p.changed.fill(0);
  p.written.fill(0);
}

}  // namespace

IMPACT::IMPACT() {
  // Messages go to standard output unless `console` is replaced. A string_view need not end in a
  // zero, hence fwrite with a length, and the flush shows each message at once.
  console = [](std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  };
}

void IMPACT::print(std::string_view text) const {
  if (console) console(text);
}

// RAM lies directly behind the ROM in `memory`, so a RAM address is rebased by kRamBase and moved
// up by kRomSize. An address in neither gives 0, with no report and no watch test.
uint8_t IMPACT::bus_byte(uint32_t a) const {
  if (in_rom(a)) return memory[a];
  if (in_ram(a)) return memory[kRomSize + (a - kRamBase)];
  return 0;
}

void IMPACT::unmapped_read(uint32_t address) {
  // Without this setting an unmapped access passes silently. With it, the access is recorded as a
  // watch hit and the run state changes, so it shows up like a watchpoint.
  if (!owner->stop_on_unmapped.load()) return;
  owner->read_watch.last_address = static_cast<int32_t>(address);
  owner->read_watch.last_value = 0;
  owner->run_state = run_states::kReadWatchHit;
}

void IMPACT::unmapped_write(uint32_t address, uint32_t value) {
  if (!owner->stop_on_unmapped.load()) return;
  owner->write_watch.last_address = static_cast<int32_t>(address);
  owner->write_watch.last_value = static_cast<int32_t>(value);
  owner->run_state = run_states::kWriteWatchHit;
}

// Code runs from ROM only: a fetch from RAM or I/O prints a message and gives 0.
uint32_t IMPACT::fetch8(uint32_t address, int) {
  if (in_rom(address)) return memory[address];
  print("not from rom\n");
  return 0;
}

uint32_t IMPACT::fetch16(uint32_t a, int) {
  // The limit is one short of the ROM size because two bytes are read.
  if (a < kRomSize - 1) return static_cast<uint32_t>(memory[a] << 8 | memory[a + 1]);
  if (!in_rom(a)) {
    print("not from rom\n");
    return 0;
  }
  // Only the ROM's last byte gets here; it becomes the high half and the missing low half reads as
  // 0.
  return static_cast<uint32_t>(memory[a]) << 8;
}

uint32_t IMPACT::fetch32(uint32_t a, int) {
  if (a < kRomSize - 3)
    return static_cast<uint32_t>(memory[a]) << 24 | static_cast<uint32_t>(memory[a + 1]) << 16 |
           static_cast<uint32_t>(memory[a + 2]) << 8 | memory[a + 3];
  if (!in_rom(a)) {
    print("not from rom\n");
    return 0;
  }
  uint32_t v = 0;
  // Near the end of the ROM the bytes beyond it count as 0: starting two bytes before the end, the
  // result is those two bytes followed by 0x0000.
  for (uint32_t i = 0; i < 4; ++i) v = v << 8 | (in_rom(a + i) ? memory[a + i] : 0);
  return v;
}

// Every step's first fetch: the ROM case is read here, so that the step needs no call for it.
uint32_t IMPACT::fetch_opcode(uint32_t address, int chip_select) {
  if (address < kRomSize - 1)
    return static_cast<uint32_t>(memory[address] << 8 | memory[address + 1]);
  return fetch16(address, chip_select);
}

uint32_t IMPACT::read8(uint32_t address, int) {
  uint32_t v;
  if (in_rom(address))
    v = memory[address];
  else if (in_ram(address))
    v = memory[kRomSize + (address - kRamBase)];
  else
    v = read_io(address);
  owner->test_read_watch(address, v, true);
  return v;
}

uint32_t IMPACT::read16(uint32_t a, int) {
  uint32_t v = 0;
  // The common case, both bytes in ROM, is read directly; the next branch goes byte by byte and so
  // copes with a word that crosses the end of ROM or RAM.
  if (a < kRomSize - 1) {
    v = static_cast<uint32_t>(memory[a] << 8 | memory[a + 1]);
  } else if (in_rom(a) || in_ram(a)) {
    v = static_cast<uint32_t>(bus_byte(a) << 8 | bus_byte(a + 1));
  } else {
    // I/O registers answer byte reads only, through read8. A word read of that range counts as
    // unmapped and gives 0.
    unmapped_read(a);
  }
  owner->test_read_watch(a, v, true);
  return v;
}

uint32_t IMPACT::read32(uint32_t a, int) {
  uint32_t v = 0;
  if (in_rom(a) || in_ram(a)) {
    // Big-endian: the byte at the lowest address ends up in the top eight bits.
    for (uint32_t i = 0; i < 4; ++i) v = v << 8 | bus_byte(a + i);
  } else {
    unmapped_read(a);
  }
  owner->test_read_watch(a, v, true);
  return v;
}

void IMPACT::write8(uint32_t address, uint32_t value, int) {
  const auto b = static_cast<uint8_t>(value);
  // RAM is tested before the I/O limit, and what matches neither, ROM included, is reported as
  // unmapped and leaves memory unchanged.
  if (in_ram(address))
    memory[kRomSize + (address - kRamBase)] = b;
  else if (address >= kIoBase)
    write_io(address, b);
  else
    unmapped_write(address, b);
  owner->test_write_watch(address, b, true);
}

void IMPACT::write16(uint32_t address, uint32_t value, int) {
  const auto w = static_cast<uint16_t>(value);
  // An odd address only prints this message; the write is still carried out and no CPU exception
  // is raised here.
  if (address & 1) print("Address exception\n");
  if (in_ram(address)) {
    memory[kRomSize + (address - kRamBase)] = static_cast<uint8_t>(w >> 8);
    // The second byte has its own test, so a word at the last RAM address stores its high byte and
    // drops the low one.
    if (in_ram(address + 1)) memory[kRomSize + (address + 1 - kRamBase)] = static_cast<uint8_t>(w);
  } else if (address >= kIoBase) {
    write_word_register(address, w);
  } else {
    unmapped_write(address, w);
  }
  owner->test_write_watch(address, w, true);
}

void IMPACT::write32(uint32_t address, uint32_t value, int) {
  if (address & 3) print("Address exception\n");
  if (in_ram(address)) {
    // The loop stops at the end of RAM, so the bytes beyond it are dropped. The shift runs 24, 16,
    // 8, 0, highest byte first.
    for (uint32_t i = 0; i < 4 && in_ram(address + i); ++i)
      memory[kRomSize + (address + i - kRamBase)] = static_cast<uint8_t>(value >> (24 - 8 * i));
  } else {
    // Long writes do not reach the I/O registers; everything outside RAM is treated as unmapped.
    unmapped_write(address, value);
  }
  owner->test_write_watch(address, value, true);
}

uint8_t IMPACT::read_io(uint32_t a) {
  if (a < kIoBase) {
    unmapped_read(a);
    return 0;
  }
  const uint32_t off = a - kIoBase;
  if (off < kDuartEnd) return duart.read_register(static_cast<int>(off >> 1));
  if (off >= kPpiFirst && off < kPpiEnd) {
    // Ports B and C are sampled just before each PPI read, so the program sees the present inputs.
    // Bits 0 and 3 of 0xE4 are clear to make room for the optics: with both reading 1 the port
    // becomes 0xED.
    ppi.input[PPI8255::kPortB] =
        static_cast<uint8_t>(0xE4 + hopper1.read_optic() + 8 * hopper2.read_optic());
    ppi.input[PPI8255::kPortC] = static_cast<uint8_t>(
        (input_byte.bits.load() & kTestSwitch) | settings.board_options.hopper_input_bits.load());
    return ppi.read(static_cast<int>((off - kPpiFirst) >> 1));
  }
  const auto& keys = settings.key_settings;
  switch (off) {
    case 0x21:
      // Inputs are active low, so the settings and live inputs are combined first and then
      // inverted: DIP bits 0x01 with input bits 0x80 read as 0x7E.
      return static_cast<uint8_t>(~(settings.dip_switches[0] | InputMatrix[0]));
    case 0x23:
      return static_cast<uint8_t>(~(keys.percentage_key | InputMatrix[1]));
    case 0x25:
      // The stake key takes the high half and the jackpot key starts at bit 0: stake 2 and jackpot
      // 3 with no inputs read as 0xDC.
      return static_cast<uint8_t>(~(keys.stake_key << 4 | keys.jackpot_key | InputMatrix[2]));
    case 0x33:
      return static_cast<uint8_t>(~(InputMatrix[9] | settings.board_options.CoinMech << 5));
    case 0x41:
      return reel_store.optic_bits;
    case 0x85:
      return sound_status();
    case 0x35:
      return 0xFF;
    default:
      break;
  }
  // The rest of the input range maps two offsets to one byte: 0x26 and 0x27 both give
  // InputMatrix[3]. The offsets handled in the switch above must return first because they mix in
  // settings.
  if (off >= 0x20 && off <= 0x33) return static_cast<uint8_t>(~InputMatrix[(off - 0x20) >> 1]);
  return off >= 0x86 ? 1 : 0;
}

void IMPACT::write_io(uint32_t a, uint8_t value) {
  const uint32_t off = a - kIoBase;
  if (off < kDuartEnd) {
    duart.write_register(static_cast<int>(off >> 1), value);
    return;
  }
  if (off >= kPpiFirst && off < kPpiEnd) {
    write_ppi(static_cast<int>((off - kPpiFirst) >> 1), value);
    return;
  }
  switch (off) {
    case 0x81:
      select_sample(value);
      return;
    case 0x83:
      // Bits 1 to 3 choose the bank and bit 0 stops the sample: 0x05 selects bank 2 and then plays
      // sample 0.
      sample_bank = (value >> 1) & 7;
      if (value & 1) {
        sample = 0;
        owner->PlaySample();
      }
      return;
    case 0xAB:
      // The digit is the one the current strobe selects, so the program's order of strobe and data
      // writes matters.
      leds.write_digit(value, strobe);
      return;
    case 0xAD:
      return;
    case 0xAF:
      if (value & 0x10) {
        // The strobe moves to one past the value written, modulo 16: 0x13 gives 4 and 0x1F gives
        // 0. Lamps and LEDs are published once per round, when it wraps to 0.
        strobe = (value + 1) & 0x0F;
        if (strobe == 0) owner->PublishLamps(lamp_store, 256, &leds);
      }
      return;
    default:
      unmapped_write(a, value);
      return;
  }
}

void IMPACT::write_ppi(int port, uint8_t value) {
  ppi.write(port, value);
  // The port is written first, because the devices are driven from the resulting pins and only
  // when those changed.
  if (ppi.changed[PPI8255::kPortC]) {
    alpha_display.write_impact(ppi.pins[PPI8255::kPortC]);
    if (alpha_display.text_changes || alpha_display.brightness_changes)
      owner->PublishAlpha(&alpha_display, 1);
  }
  if (ppi.changed[PPI8255::kPortA]) {
    const uint8_t a = ppi.pins[PPI8255::kPortA];
    const bool inhibit = a & 0x80;
    const auto enable = static_cast<uint8_t>((a >> 5) & 1);
    // Bit 4 is needed for both hoppers, together with bit 0 for the first and bit 6 for the
    // second. A value of 0x31 drives hopper 1 but not hopper 2, with enable 1 and no inhibit.
    hopper1.write((a & 0x11) == 0x11, inhibit, enable);
    hopper2.write((a & 0x50) == 0x50, inhibit, enable);
  }
}

void IMPACT::select_sample(uint8_t value) {
  // The busy flag is brought up to date first: it is dropped when the last sample has ended or
  // none was selected. If it is still set, the request is ignored and the playing sample goes on.
  if (sample != 0) {
    if (!owner->output_mailbox.sample_playing(sample)) sample = sample_busy = 0;
  } else {
    sample_busy = 0;
  }
  if (sample_busy) return;
  // Banks past the decoder's four select no sample.
  Sample* engine = SampleEngine.load();
  // The engine pointer was loaded once, so the null test and the call use the same engine. Without
  // one the sample is 0, which the next request treats as idle.
  sample = engine ? engine->upd_slot(sample_bank, value) : 0;
  sample_busy = 1;
  owner->PlaySample();
}

uint8_t IMPACT::sound_status() {
  // The program reads 0 while a sample plays and 1 when idle; the idle read also clears the sample
  // and its busy flag, so this read has a side effect.
  if (sample != 0 && owner->output_mailbox.sample_playing(sample)) return 0;
  sample = sample_busy = 0;
  return 1;
}

void IMPACT::write_word_register(uint32_t a, uint16_t w) {
  TIMPACT& sys = *owner;
  switch (a - kIoBase) {
    case 0xA0: {
      // Bit 9 alone carries the status, so 0x0200 gives 1, and the display is told only when it
      // changes.
      const auto s = static_cast<uint8_t>((w >> 9) & 1);
      if (s != status) {
        status = s;
        sys.ShowStatus();
      }
      return;
    }
    case 0xA2: {
      // The raw word is kept for the saved state, while reel_store decodes it and marks which of
      // the first four reels changed.
      reel_word = w;
      reel_store.write_reels0123(w);
      const auto& c = reel_store.changed;
      if (c[0] || c[1] || c[2] || c[3]) sys.PublishReelBank(reel_store);
      return;
    }
    case 0xA4:
      reel_byte = w;
      reel_store.write_reels45_impact(static_cast<uint8_t>(w));
      if (reel_store.changed[4] || reel_store.changed[5]) sys.PublishReelBank(reel_store);
      return;
    case 0xA6:
      // Bits 10 to 15 of the word become meter bits 0 to 5, so 0x0400 writes 0x01. The meter sense
      // is then fed back on bit 4 of the DUART's input port, low while sensed.
      meter_store.write(static_cast<uint8_t>(w >> 10));
      if (meter_store.sense)
        duart.IP &= static_cast<uint8_t>(~0x10);
      else
        duart.IP |= 0x10;
      return;
    case 0xA8:
      // The word is one row of 16 lamps, placed by the strobe that write_io last set.
      lamp_store.write_row16(w, strobe, kLampHold);
      return;
    default:
      unmapped_write(a, w);
      return;
  }
}

// Runs once every kTickSteps CPU steps, so lamp decay, hopper movement and meter timing follow the
// step count and not real time.
void IMPACT::slow_ticks() {
  lamp_store.decay(lamps::kLamps);
  leds.decay();
  hopper1.tick();
  hopper2.tick();
  if (meter_store.tick()) owner->CountMeters();
  const int32_t debounce = AuxInputDebounce;
  // The pending bits are released when the count goes from 16 to 15: a count of 20 clears them on
  // its fifth tick. The remaining ticks only run the count down to 0, and a count that starts at
  // 15 or lower clears nothing.
  if (debounce != 0) {
    AuxInputDebounce = debounce - 1;
    // The main thread sets other bits of the byte meanwhile.
    if (debounce - 1 == 15) InputMatrix[9].fetch_and(static_cast<uint8_t>(~AuxInputPending.load()));
  }
}

template <>
struct StepHooks<IMPACT> {
  static constexpr bool one_cpu_step_call = true;

  [[gnu::always_inline]] static void before_instruction(IMPACT& self) {
    // The counter is wrapped before the ticks run and stays below kTickSteps, the same range
    // load_state enforces.
    if (++self.step_counter >= IMPACT::kTickSteps) {
      self.step_counter = 0;
      self.slow_ticks();
    }
  }

  [[gnu::always_inline]] static void after_instruction(IMPACT& self, TraceEntry&, int, bool) {
    // The DUART advances by a fixed 2 for each step, whatever the instruction's cycles. Its
    // request is looked at after every step, so an interrupt still wanted is asked for again.
    self.duart.clock(2);
    if (self.duart.interrupt_request()) self.request_interrupt(IMPACT::kDuartLevel, self.duart.IVR);
  }
};

int IMPACT::execute() {
  // The cycles are in cycle_total; leaving them out of the result saves a register a step.
  run_board_step(*owner, *this);
  return 0;
}

// For the debugger: I/O gives -1 instead of being read, since a register read such as sound_status
// can change the board's state.
int32_t IMPACT::peek(uint32_t address) const {
  if (in_rom(address) || in_ram(address)) return bus_byte(address);
  return -1;
}

void IMPACT::poke(uint32_t address, uint8_t value) {
  // Only RAM can be changed; writes elsewhere are ignored.
  if (in_ram(address)) memory[kRomSize + (address - kRamBase)] = value;
}

void IMPACT::reset_board() {
  step_counter = 0;
  reset();
  meter_store.reset();
  duart.reset();
  ppi.reset();
  input_byte.bits = 0xF0;
  hopper1.reset();
  hopper2.reset();
  // Clearing just the busy flag lets the next select_sample go through even if an earlier sample
  // is still playing.
  sample_busy = 0;
}

void IMPACT::save_stores(SnapshotWriter& out) const {
  // This part is a complete short record by itself and also the start of the whole one, so it must
  // stay first in save_state.
  out.bytes(memory.data() + kRomSize, kRamSize);
  save_parts(out, alpha_display, leds, meter_store, lamp_store, triac_store);
}

void IMPACT::save_state(SnapshotWriter& out) const {
  save_stores(out);
  out.i32(strobe);
  out.i32(step_counter);
  for (uint8_t v : {status, sample_busy, sample, sample_bank}) out.u8(v);
  out.u16(reel_word);
  out.u16(reel_byte);
  save_cpu(*this, out);
  duart.save_state(out);
  out.u16(duart.counter);  // the DUART's own record leaves its running count out
  save_ppi(ppi, out);
  save_parts(out, reel_store, hopper1, hopper2);
}

std::size_t IMPACT::short_state_size() const {
  // The size is found by running save_stores itself, so it follows any change to the stores.
  return record_size([this](SnapshotWriter& out) { save_stores(out); });
}

void IMPACT::load_state(SnapshotReader& in) {
  // The record of RAM and stores alone leaves the rest as it is; any other short one is
  // refused before anything changes.
  const bool whole = in.remaining() != short_state_size();
  if (whole) require_whole_record(in, *this, "IMPACT");

  in.bytes(memory.data() + kRomSize, kRamSize);
  load_parts(in, alpha_display, leds, meter_store, lamp_store, triac_store);
  // A short record ends here: the CPU, DUART, PPI, reels and hoppers keep the state they had.
  if (!whole) return;
  // Small fields are cut to the values the running board can produce, such as a strobe of 0 to 15;
  // a step count out of range becomes 0.
  strobe = in.i32() & 0x0F;
  const int32_t steps = in.i32();
  step_counter = steps >= 0 && steps < kTickSteps ? steps : 0;
  status = in.u8() & 1;
  sample_busy = in.u8() ? 1 : 0;
  sample = in.u8();
  sample_bank = in.u8() & 7;
  reel_word = in.u16();
  reel_byte = in.u16();
  load_cpu(*this, in);
  duart.load_state(in);
  duart.counter = in.u16();
  load_ppi(ppi, in);
  load_parts(in, reel_store, hopper1, hopper2);
}
