/*
 * Runs M-Bus transfers as a state machine driven by register accesses and a countdown. A start
 * condition makes the next data register write a device byte; later writes supply the word address
 * and data, while reads collect successive bytes. These accesses only arm the delay: clock() does
 * the memory access when it expires, then sets the completion flags and the acknowledge bit.
 */
#include "cpu/m68307/mbus_module.h"

#include "cpu/m68307/mc68307.h"

void mbus_module::reset() {
  MADR = MFDR = MBCR = MBSR = MBDR = 0;
  delay = 0;
  acknowledged = 0;
  device = read_write = data = 0;
  state = kIdle;
  page = 0;
  address = 0;
}

uint8_t mbus_module::read(uint32_t reg) {
  switch (reg) {
    case 0x01:
      return MADR;
    case 0x03:
      return MFDR;
    case 0x05:
      return static_cast<uint8_t>(MBCR & ~kRsta);
    case 0x07:
      return MBSR;
    case 0x09:
      // Hands over the byte clock() last fetched and arms the next transfer, which fetches the
      // following byte when the state is kReading.
      MBSR &= static_cast<uint8_t>(~kMcf);
      delay = kTransferDelay;
      return data;
    default:
      return 0;
  }
}

void mbus_module::write(uint32_t reg, uint8_t value) {
  switch (reg) {
    case 0x01:
      MADR = value;
      break;
    case 0x03:
      MFDR = value;
      break;
    case 0x05: {
      const uint8_t old = MBCR;
      MBCR = value;
      if ((old ^ value) & kMsta) {
        if (value & kMsta) {
          state = kDevice;
        } else {
          state = kIdle;
          MBSR &= static_cast<uint8_t>(~kMbb);
        }
      } else if (value & kRsta) {
        // A repeated start leaves address alone, so a word address sent in write mode serves the
        // read that follows.
        state = kDevice;
      }
      break;
    }
    case 0x07:
      // Writing 0 clears a flag; writing 1 leaves it as it was.
      if (!(value & kMif)) MBSR &= static_cast<uint8_t>(~kMif);
      if (!(value & kMal)) MBSR &= static_cast<uint8_t>(~kMal);
      break;
    case 0x09:
      MBDR = value;
      if (MBCR & (kMsta | kMtx)) write_data(value);
      break;
    default:
      break;
  }
}

void mbus_module::write_data(uint8_t value) {
  MBSR = static_cast<uint8_t>((MBSR & ~kMcf) | kMbb);
  delay = kTransferDelay;
  switch (state) {
    case kDevice:
      // For example, 0xAB selects device 0xA8, page 1, reading. Device 0xA0 always uses page 0.
      device = value & 0xF8;
      page = (value >> 1) & 3;
      read_write = value & 1;
      state = read_write ? kReading : kWordAddress;
      if (device == 0xA0) page = 0;
      acknowledged = device == 0xA0 || device == 0xA8;
      break;
    case kWordAddress:
      address = value;
      acknowledged = 1;
      state = kData;
      break;
    case kData:
      data = value;
      state = kWriting;
      break;
    case kWriting:
      // A page write: each further byte goes to the next address.
      data = value;
      break;
    default:
      break;
  }
}

void mbus_module::clock() {
  // Zero means nothing is pending; the transfer completes on the call that takes delay from 1 to
  // 0.
  if (delay <= 0 || --delay != 0) return;
  MBSR |= kMcf | kMif;
  const uint32_t at = static_cast<uint32_t>(page) * 256 + address;
  if (state == kReading) {
    data = static_cast<uint8_t>(owner_.mbus_read(device, at));
    ++address;
  } else if (state == kWriting) {
    owner_.mbus_write(device, at, data);
    ++address;
  }
  MBSR = static_cast<uint8_t>(acknowledged ? MBSR & ~kRxak : MBSR | kRxak);
  acknowledged = 0;
}
