/*
 * Carries out the CPU's memory accesses on one 64 KB image and logs those that hit on-chip
 * registers or addresses from 0x2000 up. Neither read() nor write() reaches a device; the step
 * hook merely ages lamps, LEDs and meters. Both accessors and the hook go through owner, which
 * must be set before the CPU runs.
 */
#include "boards/space/space.h"

#include <cstdio>

#include "boards/space/tspace.h"
#include "cpu/m6800/mc6800_impl.h"
#include "machine/board_step.h"

namespace {

// Indexed by address, with 40 names for 0x00 to 0x27. The last one is past the range that read()
// and write() treat as registers.
constexpr const char* kRegisterNames[SPACE::kRegisters + 1] = {
    "P1DDR(*)", "P2DDR",  "PORT1(*)", "PORT2", "P3DDR(*)", "P4DDR(*)", "PORT3(*)", "PORT4(*)",
    "TCSR1",    "FRCH",   "FRCL",     "OCR1H", "OCR1L",    "ICRH",     "ICRL",     "TCSR2",
    "RMCR",     "TRCSR1", "RDR",      "TDR",   "RP5CR",    "PORT5",    "P6DDR",    "PORT6",
    "PORT7",    "OCR2H",  "OCR2L",    "TCSR3", "TCONR",    "T2CNT",    "TRCSR2",   "TSTREG(**)",
    "P5DDR",    "P6CSR",  "RES22",    "RES23", "RES24",    "RES25",    "RES26",    "RES27",
};

// Divides the 100000 at which step_counter wraps, so the ticks stay evenly spaced across the wrap.
constexpr int kTickSteps = 1000;

// The registers that behave as plain memory and are never reported.
bool plain_register(uint16_t a) {
  return a == 0x00 || a == 0x02 || (a >= 0x04 && a <= 0x07);
}

}  // namespace

const char* SPACE::register_name(uint16_t address) {
  return address <= kRegisters ? kRegisterNames[address] : nullptr;
}

uint8_t SPACE::read(uint16_t address) {
  const uint8_t v = memory[address];
  owner->test_read_watch(address, v);
  // The value comes from the image for registers too; this branch adds just the log line, so a
  // read of 0x08 is reported as TCSR1.
  if (address < kRegisters && !plain_register(address)) {
    char text[64];
    std::snprintf(text, sizeof text, "<---- Read %02x from (%s)", v, register_name(address));
    owner->Log(text);
  }
  return v;
}

void SPACE::write(uint16_t address, uint8_t value) {
  char text[64];
  // From 0x2000 up a write is logged but not stored, which keeps the program from altering the ROM
  // image.
  if (address >= kNvramSize) {
    std::snprintf(text, sizeof text, "Wrote %02x to %04x (MMIO?)", value,
                  static_cast<unsigned>(address));
    owner->Log(text);
  } else if (address >= kRegisters || plain_register(address)) {
    memory[address] = value;
  } else {
    // Four registers keep their last value in members, not in the image; the others are logged and
    // dropped.
    switch (address) {
      case 0x01:
        p2ddr = value;
        break;
      case 0x03:
        port2 = value;
        break;
      case 0x15:
        port5 = value;
        break;
      case 0x17:
        port6 = value;
        break;
      default:
        break;
    }
    std::snprintf(text, sizeof text, "----> Wrote %02x to (%s)", value, register_name(address));
    owner->Log(text);
  }
  // Runs after every branch, so a write that stored nothing still reaches the watch.
  owner->test_write_watch(address, value);
}

template <>
struct StepHooks<SPACE> {
  static constexpr bool count_single_step_cycles = false;

  [[gnu::always_inline]] static void count_step(SPACE& self) {
    if (++self.step_counter >= 100000) self.step_counter = 0;
  }

  [[gnu::always_inline]] static void before_instruction(SPACE& self) {
    self.misc.tick();
    if (self.step_counter % kTickSteps == 0) {
      self.lamp_store.decay(lamps::kLamps);
      self.leds.decay();
      if (self.meter_store.tick()) self.owner->CountMeters();
    }
  }
};

int SPACE::execute() {
  // The cycles are in cycle_total; leaving them out of the result saves a register a step.
  run_board_step(*owner, *this);
  return 0;
}

// Variant 1 also makes TSPACE::Disassemble choose the 6301 decoder.
void SPACE::reset_board() {
  step_counter = 0;
  variant = 1;
  reset();
  pia.reset();
  psg1.reset();
  psg2.reset();
  meter_store.reset();
  alpha_display.reset();
}
