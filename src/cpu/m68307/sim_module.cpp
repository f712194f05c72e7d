/*
 * Holds the SIM registers as a big-endian byte image and applies the side effects of writes to
 * them. Each write follows one path: remember_ports saves both port latches, store puts the bytes
 * in the image, and written finds the registers that the byte range touches, then logs them,
 * reports port changes to the owner or decodes a chip select again. Reads come straight from the
 * image, except a 16-bit read at PBDAT, which merges in the input pins.
 */
#include "cpu/m68307/sim_module.h"

#include <iterator>

#include "cpu/m68307/mc68307.h"

namespace {

// kQuiet marks a register that is known but needs no action, so that a write to it does not fall
// through to the catch-all log line in written.
enum class Effect { kLog, kQuiet, kPortA, kPortB, kChipSelect };

struct Register {
  uint32_t first, last;  // the bytes that hold it
  Effect effect;
  const char* name;
};

// Port A's byte registers sit in the low byte of their words; a word write reaches them too.
constexpr Register kRegisters[] = {
    {0x10, 0x11, Effect::kLog, "PACNT"},      {0x12, 0x13, Effect::kLog, "PADDR"},
    {0x14, 0x15, Effect::kPortA, nullptr},    {0x16, 0x17, Effect::kLog, "PBCNT"},
    {0x18, 0x19, Effect::kLog, "PBDDR"},      {0x1A, 0x1B, Effect::kPortB, nullptr},
    {0x20, 0x21, Effect::kLog, "LICR1"},      {0x22, 0x23, Effect::kQuiet, nullptr},
    {0x24, 0x25, Effect::kLog, "PICR"},       {0x26, 0x27, Effect::kLog, "PIVR"},
    {0x40, 0x41, Effect::kChipSelect, "BR0"}, {0x42, 0x43, Effect::kChipSelect, "OR0"},
    {0x44, 0x45, Effect::kChipSelect, "BR1"}, {0x46, 0x47, Effect::kChipSelect, "OR1"},
    {0x48, 0x49, Effect::kChipSelect, "BR2"}, {0x4A, 0x4B, Effect::kChipSelect, "OR2"},
    {0x4C, 0x4D, Effect::kChipSelect, "BR3"}, {0x4E, 0x4F, Effect::kChipSelect, "OR3"},
};

}  // namespace

void sim_module::reset() {
  for (uint32_t n = 0; n < 4; ++n) {
    const uint32_t br = BR0 + 4 * n, orr = OR0 + 4 * n;
    // BRn becomes 0xC001 and ORn 0xDFFD. That decodes to enabled, base 0 and mask 0xFFE000 for all
    // four, and as chip_select takes the first match, CS0 answers for the addresses they share.
    image[br] = 0xC0;
    image[br + 1] = 0x01;
    image[orr] = 0xDF;
    image[orr + 1] = 0xFD;
    decode_chip_select(static_cast<int>(n));
  }
  // The rest of the image, port latches and directions included, keeps its contents over a reset.
  image[PICR] = image[PICR + 1] = 0;
  image[PIVR] = 0x0F;
}

// chip_select looks only at this decoded copy, so it must be refreshed after any change to BRn or
// ORn. Bits 12-2 become address bits 23-13: a BR of 0x0101 gives base 0x080000, enabled.
void sim_module::decode_chip_select(int n) {
  const uint32_t br = word(BR0 + 4 * static_cast<uint32_t>(n));
  const uint32_t orr = word(OR0 + 4 * static_cast<uint32_t>(n));
  Decoded& d = chip_selects[static_cast<std::size_t>(n)];
  d.mask = (orr & 0x1FFC) << 11;
  d.base = (br & 0x1FFC) << 11;
  d.enabled = br & 1;
}

uint8_t sim_module::read8(uint32_t offset) const {
  return byte(offset);
}

uint16_t sim_module::read16(uint32_t offset) const {
  if (offset == PBDAT) {
    // A direction bit of 1 selects the stored latch, 0 the board's pin: with PBDDR 0x00FF, pins
    // 0x1234 and latch 0xABCD the result is 0x12CD.
    const uint16_t ddr = word(PBDDR);
    return static_cast<uint16_t>((port_b_input & ~ddr) | (word(PBDAT) & ddr));
  }
  return word(offset);
}

uint32_t sim_module::read32(uint32_t offset) const {
  const uint32_t v = static_cast<uint32_t>(word(offset)) << 16 | word(offset + 2);
  owner_.log.printf(log_category::kMisc, "SIM read from %04X value %08x",
                    static_cast<unsigned>(offset), static_cast<unsigned>(v));
  return v;
}

// Has to run before store, because written finds the changed port bits by XOR with these values.
// PADAT names the low byte, hence the step back to the start of its word.
void sim_module::remember_ports() {
  previous_port_a = word(PADAT - 1);
  previous_port_b = word(PBDAT);
}

void sim_module::write8(uint32_t offset, uint8_t value) {
  remember_ports();
  store(offset, value);
  written(offset, offset);
}

void sim_module::write16(uint32_t offset, uint16_t value) {
  remember_ports();
  store(offset, static_cast<uint8_t>(value >> 8));
  store(offset + 1, static_cast<uint8_t>(value));
  written(offset, offset + 1);
}

void sim_module::write32(uint32_t offset, uint32_t value) {
  owner_.log.printf(log_category::kMisc, "SIM write to %02X value %08x",
                    static_cast<unsigned>(offset), static_cast<unsigned>(value));
  // Compared with the ports just before this write, so a long write reports what it changed.
  remember_ports();
  for (uint32_t i = 0; i < 4; ++i) store(offset + i, static_cast<uint8_t>(value >> (24 - 8 * i)));
  written(offset, offset + 3);
}

void sim_module::written(uint32_t first, uint32_t last) {
  bool any = false;
  for (const Register& r : kRegisters) {
    // Both ranges include their last byte. A 32-bit write at 0x14 therefore handles port A and
    // then PBCNT.
    if (r.last < first || r.first > last) continue;
    any = true;
    // The whole word is taken even after a byte write, so the untouched half keeps its stored
    // value.
    const uint16_t v = word(r.first);
    switch (r.effect) {
      case Effect::kLog:
        owner_.log.printf(log_category::kMisc, "%s programmed with %04X", r.name,
                          static_cast<unsigned>(v));
        break;
      case Effect::kQuiet:
        break;
      case Effect::kPortA:
        owner_.port_a_changed(static_cast<uint32_t>(v ^ previous_port_a), v);
        break;
      case Effect::kPortB:
        owner_.port_b_changed(static_cast<uint32_t>(v ^ previous_port_b), v);
        break;
      case Effect::kChipSelect:
        // BRn and ORn share a group of four bytes, so either leads to its select: OR2 at 0x4A
        // gives 0x0A / 4 = 2.
        decode_chip_select(static_cast<int>((r.first - BR0) / 4));
        owner_.log.printf(log_category::kMisc, "%s programmed with %04X", r.name,
                          static_cast<unsigned>(v));
        break;
    }
  }
  if (!any) owner_.log.printf(log_category::kMisc, "Writing to %d\n", static_cast<int>(first));
}
