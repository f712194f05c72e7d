/*
 * Decodes the Z80's memory and port accesses. Memory goes by the top four address bits, with
 * writes accepted only in the RAM at 0xF000. For ports, port_device picks the chip from the low
 * byte, and A8 and A9 then pick the register or channel inside it.
 */
#include "boards/proconn/proconn.h"

#include "boards/z80_board_impl.h"

uint8_t Proconn::read(uint16_t address) {
  switch (address >> 12) {
    case 0xC:
      return 0;
    case 0xE:
      // A read anywhere in 0xE000-0xEFFF restarts the NMI count, opcode fetches included, as
      // read_op comes through here.
      nmi_cycles = 0;
      return 0;
    case 0xF:
      return address < kRamBase + kNvramSize ? memory[address] : 0;
    default:
      return memory[address];
  }
}

void Proconn::write(uint16_t address, uint8_t value) {
  if (address >= kRamBase && address < kRamBase + kNvramSize)
    memory[address] = value;
  else
    log_access("Attempted ROM write value %02x to %04x @ %04x", value, address, PC);
}

int Proconn::port_device(uint16_t port) {
  const int low = port & 0xFF;
  // With several bits clear the lowest PIO wins: 0x3F selects PIO 0.
  for (int n = 0; n < kPios; ++n)
    if (!(low & (0x80 >> n))) return n;
  return low == 0xFE ? kCtc : -1;
}

namespace {

bool control_register(uint16_t port) {
  return (port & 0x100) != 0;
}
int pio_port(uint16_t port) {
  return (port >> 9) & 1;
}
int ctc_channel(uint16_t port) {
  // A9 is the low bit of the channel: port 0x02FE is channel 1, 0x01FE channel 2.
  return ((port >> 9) & 1) + 2 * ((port >> 8) & 1);
}

}  // namespace

uint8_t Proconn::in_port(uint16_t port) {
  const int device = port_device(port);
  if (device == kCtc) return ctc.read(ctc_channel(port));
  if (device < 0) return 0;
  z80pio& p = pio[static_cast<size_t>(device)];
  return control_register(port) ? p.read_control(pio_port(port)) : p.read_data(pio_port(port));
}

void Proconn::out_port(uint16_t port, uint8_t value) {
  const int device = port_device(port);
  if (device == kCtc) {
    ctc.write(ctc_channel(port), value);
    return;
  }
  if (device < 0) return;
  z80pio& p = pio[static_cast<size_t>(device)];
  if (control_register(port))
    p.write_control(pio_port(port), value);
  else
    p.write_data(pio_port(port), value);
}

void Proconn::step() {
  step_as(*this);
}

void Proconn::reset_board() {
  reset_common();
  // PIOs 3 and 4 and the CTC keep their state over a reset.
  for (int n = 0; n < 3; ++n) pio[static_cast<size_t>(n)].reset();
}
