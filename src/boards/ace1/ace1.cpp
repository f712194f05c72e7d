/*
 * Decodes the Z80's addresses for the board and turns port writes into outputs. Accesses to
 * 0xA000-0xBFFF go to read_io and write_io, which pick a device by the upper twelve address bits.
 * A write to the strobe or output PPI is followed at once by a handler that reads the new pins,
 * updates the lamps, digits, meters or reels, and publishes lamps, digits and reels through the
 * owner when they change. The strobe column links the two directions: it is set by a port write
 * and selects both the column driven and the switch row read next.
 */
#include "boards/ace1/ace1.h"

#include "boards/z80_board_impl.h"
#include "machine/settings.h"

uint8_t ACE1::read(uint16_t address) {
  if (address < 0xA000) return memory[address];
  if (address < 0xC000) return read_io(address);
  // Any access from 0xE000 up, read or write, sets the NMI count back to zero; the data itself
  // doesn't matter. Accesses to 0xC000-0xDFFF have no effect, and reads there give 0.
  if (address >= 0xE000) nmi_cycles = 0;
  return 0;
}

void ACE1::write(uint16_t address, uint8_t value) {
  // The tests run in rising address order, each relying on those before it. Only the
  // battery-backed RAM is changed; writes to ROM or to the gap above the RAM are logged and
  // dropped, although reads of both return memory.
  if (address < kRamBase) {
    log_access("Attempted ROM write value %02x to %04x @ %04x", value, address, PC);
  } else if (address < kRamBase + kNvramSize) {
    memory[address] = value;
  } else if (address < 0xA000) {
    log_access("Attempted RAM write (invalid) value %02x to %04x @ %04x", value, address, PC);
  } else if (address < 0xC000) {
    write_io(address, value);
  } else if (address >= 0xE000) {
    nmi_cycles = 0;
  }
}

uint8_t ACE1::in_port(uint16_t) {
  // An IN only acknowledges the interrupt; no port is decoded.
  irq_pending = 0;
  return 0xFF;
}

void ACE1::out_port(uint16_t port, uint8_t value) {
  log_access("Wrote %02x to Port %02x", value, port & 0xFF);
}

uint8_t ACE1::reel_bits() const {
  uint8_t bits = static_cast<uint8_t>((reel_store.optic_bits & 0x0F) << 4);
  for (int n = 0; n < kReels; ++n) {
    const reel_bank::Reel& r = reel_store.reels[static_cast<size_t>(n)];
    // Keeps both divisors below from being zero: no stops would divide by zero, and more stops
    // than steps would make the steps per symbol 0.
    if (r.layout_stops <= 0 || r.layout_stops > r.total_steps) continue;
    // With 96 steps and 16 stops a symbol comes every 6 steps, so position 12 sets the reel's bit
    // and position 13 doesn't.
    if (r.position % (r.total_steps / r.layout_stops) == 0) bits |= static_cast<uint8_t>(1u << n);
  }
  return bits;
}

uint8_t ACE1::read_io(uint16_t address) {
  const int reg = address & 3;
  switch (address & 0xFFF0) {
    case 0xADF0:
      // The switches are inverted, so one that is on reads as 0. Both ports are refreshed before
      // the read, so a changed setting is seen at the next access.
      psg.port_a_input = static_cast<uint8_t>(~settings.dip_switches[0]);
      psg.port_b_input = static_cast<uint8_t>(~settings.dip_switches[1]);
      return psg.read_port();
    case 0xAFB0: {
      PPI8255& p = ppi[kPpiStrobe];
      // Starts at 0xD0 and clears status bits: column 10 alone gives 0x90, a non-zero port B alone
      // gives 0x50, and both give 0x10.
      uint8_t in = 0xD0;
      if (strobe_column == 10) in ^= 0x40;
      if (p.pins[PPI8255::kPortB] != 0) in ^= 0x80;
      p.input[PPI8255::kPortA] = in;
      return p.read(reg);
    }
    case 0xAFD0:
      return ppi[kPpiOutputs].read(reg);
    case 0xAFE0: {
      PPI8255& p = ppi[kPpiInputs];
      if (reg == PPI8255::kPortA) {
        // Row 0 is read whatever the strobe column is. Closed switches read as 0 and the top bit
        // is held at 0, so an idle row gives 0x7F.
        p.input[reg] = static_cast<uint8_t>(~InputMatrix[0] & 0x7F);
      } else if (reg == PPI8255::kPortB) {
        const int c = strobe_column;
        // Columns 1 to 6 select the switch row of the same number; with another column the port
        // reads 0xFF, as if no switch were closed.
        p.input[reg] =
            c >= 1 && c <= 6 ? static_cast<uint8_t>(~InputMatrix[static_cast<size_t>(c)]) : 0xFF;
      } else if (reg == PPI8255::kPortC) {
        p.input[reg] = reel_bits();
      }
      return p.read(reg);
    }
    default:
      log_access("Read from Unhandled MMIO %04x @ %04x", address, PC);
      return 0;
  }
}

void ACE1::write_io(uint16_t address, uint8_t value) {
  const int reg = address & 3;
  switch (address & 0xFFF0) {
    case 0xADF0:
      psg.write_port(address & 1, value);
      break;
    case 0xAFB0:
      ppi[kPpiStrobe].write(reg, value);
      strobe_ppi_written();
      break;
    case 0xAFD0:
      ppi[kPpiOutputs].write(reg, value);
      output_ppi_written();
      break;
    case 0xAFE0:
      ppi[kPpiInputs].write(reg, value);
      break;
    default:
      log_access("Wrote %02x to MMIO %04x @ %04x", value, address, PC);
      break;
  }
}

void ACE1::strobe_ppi_written() {
  const PPI8255& p = ppi[kPpiStrobe];
  const uint8_t a = p.pins[PPI8255::kPortA], b = p.pins[PPI8255::kPortB];
  // Taken before the digits and lamps are handled, so both use the column now on port C.
  strobe_column = p.pins[PPI8255::kPortC] & 0x0F;
  const int column = strobe_column;
  // The written flag guards the digit, so the old segment pattern isn't stored under a new column
  // merely because port C moved.
  if (p.written[PPI8255::kPortA]) {
    if (leds.write_digit(a & 0x7F, column)) owner->PublishLeds(leds);
  }
  if (p.written[PPI8255::kPortB]) {
    // Columns count from 1 on the port and from 0 in the lamp store, so 1-10 become 0-9. Columns 0
    // and 11-15 drive no lamps.
    if (column >= 1 && column <= kLampColumns &&
        lamp_store.write_strobe(b, column - 1, 0, kLampHold))
      owner->PublishLamps(lamp_store, kPushedLamps, &leds);
  }
}

void ACE1::output_ppi_written() {
  const PPI8255& p = ppi[kPpiOutputs];
  const uint8_t b = p.pins[PPI8255::kPortB], c = p.pins[PPI8255::kPortC];
  const uint8_t changed_b = p.changed[PPI8255::kPortB];
  // Bits 1 and 3 are active-low bank selects: something happens only when one of them has changed
  // and at least one is low.
  if ((changed_b & 0x0A) && (b & 0x0A) != 0x0A) {
    // Port C selects one of eight lamps in each of two banks and its state.
    const int n = (c >> 4) & 7;
    // Bit 7 is the lamp's state. With port C at 0xB0, n is 3 and the lamp goes on: number 84 in
    // the first bank, 92 in the second.
    const bool on = (c & 0x80) != 0;
    if (!(b & 0x02) && lamp_store.set_lamp(87 - n, on))
      owner->PublishLamps(lamp_store, kPushedLamps, &leds);
    if (!(b & 0x08) && lamp_store.set_lamp(95 - n, on))
      owner->PublishLamps(lamp_store, kPushedLamps, &leds);
  }
  if (changed_b & 0xF5) {
    // Packs the six meter lines, skipping the two bank selects: bits 0, 4 and 2 become 0, 1 and 2,
    // and bits 5-7 become 3-5. For example, 0x30 becomes 0x0A.
    const auto meter_bits = static_cast<uint8_t>((b & 0x01) | ((b >> 4) & 1) << 1 |
                                                 ((b >> 2) & 1) << 2 | ((b >> 5) & 7) << 3);
    meter_store.write(meter_bits);
  }
  // Keeps the low lines that have just gone high, so a line held high steps its reel once. Port C
  // going from 0x51 to 0x53 gives 0x02, and the step call gets 0x52 with the upper bits unchanged.
  const auto rising = static_cast<uint8_t>(p.changed[PPI8255::kPortC] & c & 0x0F);
  if (rising) {
    reel_strobe_port = c;
    reel_store.step_ace1(static_cast<uint8_t>((c & 0xF0) | rising));
    const auto& moved = reel_store.changed;
    if (moved[0] || moved[1] || moved[2] || moved[3]) owner->PublishReelBank(reel_store);
  }
}

void ACE1::step() {
  step_as(*this);
}

void ACE1::reset_board() {
  reset_common();
  for (PPI8255& p : ppi) p.reset();
}
