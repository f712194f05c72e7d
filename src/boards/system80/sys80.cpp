/*
 * Decodes the memory and CRU accesses of the TMS9980A board and turns its timers and serial chip
 * into interrupts. CRU outputs arrive one bit at a time, so words and bytes are gathered in
 * latches and handed on by a later strobe or final bit. After each instruction the step hook adds
 * its cycles to both timers and calls present_interrupts(); the program withdraws a timer
 * interrupt through acknowledge().
 */
#include "boards/system80/sys80.h"

#include <cstdio>

#include "boards/system80/tsys80.h"
#include "cpu/tms99xx/tms99xx_impl.h"
#include "machine/board_step.h"
#include "machine/settings.h"
#include "machine/sound_bridge.h"
#include "platform/views.h"

namespace {

constexpr uint32_t kOutputSpace = 0x200;  // nothing decodes the CRU outputs above
constexpr uint16_t kStopAt = 0x3000;      // no code runs from RAM
constexpr uint16_t kOptoLogPc = 0x297A;

// The TMS9980A presents interrupt level n on its interrupt code n + 2.
constexpr int line_of(int level) {
  return level + 2;
}

}  // namespace

// Addresses 0x3000 to 0x33FF count as unmapped and read as 0, even though write() stores there.
uint8_t SYS80::read(std::size_t address) {
  uint8_t v = 0;
  if (address < kRamStart || address >= kReadableRamStart)
    v = memory[address];
  else
    owner->unmapped_access();
  owner->test_read_watch(address, v);
  return v;
}

void SYS80::write(std::size_t address, uint8_t value) {
  // Writes into the ROM are dropped without counting as unmapped.
  if (address >= kRamStart) memory[address] = value;
  owner->test_write_watch(address, value);
}

// The inputs carry the optic bits inverted. With optic_bits 0x05 the wanted nibble is 0x0A; if the
// byte now holds 0x0C, bit 2 is cleared and bit 1 set, and the upper four bits are left alone.
void SYS80::sync_optics() {
  // Changed only on a change: the main thread owns the other bits of this byte.
  const uint8_t want = static_cast<uint8_t>(~reels.optic_bits & 0x0F);
  const uint8_t now = InputMatrix[0].load() & 0x0F;
  if (want == now) return;
  InputMatrix[0].fetch_and(static_cast<uint8_t>(~(now & ~want)));
  InputMatrix[0].fetch_or(static_cast<uint8_t>(want & ~now));
}

uint8_t SYS80::cru_read(uint32_t address) {
  // The 32 inputs lie in four matrix bytes, so address 0x0D is byte 1, bit 5. Anything higher
  // reads as 1.
  if (address >= 32) return 1;
  sync_optics();
  const auto bit = static_cast<uint8_t>((InputMatrix[address >> 3].load() >> (address & 7)) & 1);
  if (address < 4 && pc == kOptoLogPc) {
    char text[48];
    std::snprintf(text, sizeof text, "Read opto %04x @ %04x val %d", address, pc, bit);
    owner->Log(text, log_category::kMisc);
  }
  return bit;
}

void SYS80::cru_write(uint32_t address, uint8_t value) {
  if (address >= kOutputSpace) return;
  const int bit = value & 1;
  if (address < 0x010) {
    const auto mask = static_cast<uint16_t>(1u << address);
    reel_word = static_cast<uint16_t>(bit ? reel_word | mask : reel_word & ~mask);
    // Bit 15 completes the word; handing it over earlier would give the reels a mix of old and new
    // phases.
    if (address == 0x00F) reel_word_written();
  } else if (address == 0x050) {
    acknowledge(ack_a, bit, line_of(1), kTimerA);
  } else if (address == 0x051) {
    acknowledge(ack_b, bit, line_of(2), kTimerB);
  } else if (address >= 0x050 && address < 0x060) {
    // 0x050 and 0x051 were taken above, 0x052 and 0x053 are ignored, and the rest of the range is
    // just logged.
    if (address < 0x054) return;
    char text[48];
    std::snprintf(text, sizeof text, "Wrote %02x to Port %04x @ %04x", bit, address, pc);
    owner->Log(text, log_category::kMisc);
  } else if (address >= 0x140 && address < 0x160) {
    // Eight data bits fill the latch first; writing a 1 to 0x149 or 0x14A then passes it to the
    // sound chip. A 0 there does nothing.
    if (address < 0x148) {
      const auto mask = static_cast<uint8_t>(1u << (address - 0x140));
      ay_latch = static_cast<uint8_t>(bit ? ay_latch | mask : ay_latch & ~mask);
    } else if (address == 0x149 && bit) {
      psg.write_bus(ay_latch, 1, 1, 0);
    } else if (address == 0x14A && bit) {
      psg.write_bus(ay_latch, 0, 0, 1);
    }
  } else if (address >= 0x1E0) {
    serial.cru_write(static_cast<int>(address & 0x1F), bit);
  } else {
    io_port(address, bit);
  }
}

void SYS80::reel_word_written() {
  if (reel_word == reels_written_) return;
  reels_written_ = reel_word;
  reels.write_reels0123_reversed(reel_word);
  TSYS80& sys = *owner;
  // Publishes only when one of the four reels driven by this word has changed.
  if (reels.changed[0] || reels.changed[1] || reels.changed[2] || reels.changed[3])
    sys.PublishReelBank(reels);
}

// Acts on a rise from 0 to 1, lowering the line and clearing the pending bit. A 0 merely rearms
// it: the writes 1, 1, 0, 1 acknowledge twice.
void SYS80::acknowledge(uint8_t& latch, int bit, int line, uint8_t source) {
  if (bit != latch && latch == 0) {
    set_irq_line(line, 0);
    pending = static_cast<uint8_t>(pending & ~source);
  }
  latch = static_cast<uint8_t>(bit);
}

void SYS80::io_port(uint32_t address, int bit) {
  const settings_record::IoMapEntry e = settings.io_map[address & 0x1FF];
  const uint8_t v = e.value;
  TSYS80& sys = *owner;
  switch (e.type) {
    case io_type::kLamp:
      // The lamp number is the CRU address itself; the map's value is not used. Counts and
      // publishes just real changes.
      if (address < kLamps && lamp_store.set_lamp(static_cast<int>(address), bit != 0)) {
        sys.update_counts[TSystem::kLampUpdates] += 1;
        sys.display_mailbox.publish_lamps(lamp_store, kLamps);
      }
      break;
    case io_type::kMeter:
      // Eight meters on the byte; a value past them names none.
      if (v >= 1 && v <= 8) meter_store.write(static_cast<uint8_t>(bit << (v - 1)));
      break;
    case io_type::kLedSeg:
      // Replaces bit v and keeps the others, so a digit's pattern can be built up over several
      // writes before its strobe.
      if (v < 8) segment_latch = static_cast<uint8_t>((segment_latch & ~(1u << v)) | (bit << v));
      break;
    case io_type::kLedBcd:
      if (v < 8) bcd_latch = static_cast<uint8_t>((bcd_latch & ~(1u << v)) | (bit << v));
      break;
    case io_type::kLedSegDigit:
      // The value packs two numbers: 10 gives 7 - 2 = 5 and 10 >> 3 = 1. The segment latch is
      // passed inverted, unlike the BCD latch below.
      if (bit && leds.write_strobe(static_cast<uint8_t>(~segment_latch), 7 - (v & 7), v >> 3))
        sys.PublishLeds(leds);
      break;
    case io_type::kLedBcdDigit:
      if (bit && leds.write_bcd(bcd_latch, v)) sys.PublishLeds(leds);
      break;
    default:  // unused, triac
      break;
  }
}

void SYS80::present_interrupts() {
  // The serial bit follows the chip's request both ways, while timer bits stay pending until
  // acknowledged.
  const bool serial_request = serial.interrupt_request();
  if (serial_request)
    pending |= kSerial;
  else
    pending = static_cast<uint8_t>(pending & ~kSerial);
  // Subtracting the period keeps the surplus: at 1050 cycles the timer fires and starts again from
  // 8, so no time is lost.
  if (timer_a > kTimerAPeriod) {
    timer_a -= kTimerAPeriod;
    pending |= kTimerA;
  }
  if (timer_b > kTimerBPeriod) {
    timer_b -= kTimerBPeriod;
    pending |= kTimerB;
  }
  // One level is presented at a time, the lowest number first; the others stay pending.
  const int32_t level = (pending & kTimerA)   ? 1
                        : (pending & kTimerB) ? 2
                        : (pending & kSerial) ? 3
                                              : kNoLevel;
  // A level waits behind the mask for many steps, and the CPU already shows it.
  if (!serial_request && presents_only(level)) return;
  // No acknowledge bit exists for the serial level, so its line is lowered here once the request
  // has gone.
  if (!serial_request) set_irq_line(line_of(3), 0);
  if (level != kNoLevel) set_irq_line(line_of(level), 1);
}

template <>
struct StepHooks<SYS80> {
  [[gnu::always_inline]] static void count_step(SYS80& self) {
    if (++self.step_counter >= 100000) self.step_counter = 0;
  }

  [[gnu::always_inline]] static bool before_instruction(SYS80& self) {
    if (self.step_counter % SYS80::kTickSteps == 0) {
      self.leds.decay();
      if (self.meter_store.tick()) self.owner->CountMeters();
    }
    // Returning false ends the step before an instruction at 0x3000 or above is executed, and the
    // run state stops the board.
    if (self.pc < kStopAt) return true;
    self.owner->next_trace_entry(self.pc);
    self.owner->run_state = run_states::kStop;
    return false;
  }

  [[gnu::always_inline]] static void after_instruction(SYS80& self, TraceEntry&, int32_t c,
                                                       bool run) {
    if (!run) return;
    // Both timers advance before interrupts are presented, so an expiry is raised ahead of the
    // next instruction.
    self.timer_a += c;
    self.timer_b += c;
    self.present_interrupts();
  }

  [[gnu::always_inline]] static void step_ended(SYS80& self) {
    // 700 does not divide 100000, so the gap across the counter's wrap is 600 steps, from 99400 to
    // 0.
    if (self.step_counter % SYS80::kSoundSteps == 0 && !settings.run_flags.sound_disabled.load())
      sound_bridge::refill_streams(*self.owner, sound_bridge::source_of(self.psg));
  }
};

int32_t SYS80::execute() {
  return run_board_step(*owner, *this);
}

void SYS80::reset_board() {
  step_counter = 0;
  timer_a = timer_b = 0;
  // With both latches at 0, the first 1 written after a reset counts as an acknowledge.
  ack_a = ack_b = 0;
  reset(*this, nullptr, kTms9980A);
  meter_store.reset();
  leds.reset();
}
