/*
 * Models the serial channel's registers and a transmitter that records its bytes in a ring.
 * Writing register 0x07 loads UTB and clears ready; clock later moves the byte to the ring, sets
 * ready again and starts a countdown that ends with the transmitter empty. The ready bit in UISR
 * follows the one in USR, and interrupt() gates it with UIER.
 */
#include "cpu/m68307/uart_module.h"

uint8_t uart_module::read(uint32_t reg) {
  switch (reg) {
    case 0x01: {
      const uint8_t v = mode_pointer ? UMR2 : UMR1;
      // Even a read moves the pointer on to UMR2, where it stays until command resets it.
      mode_pointer = 1;
      return v;
    }
    case 0x03:
      return USR;
    case 0x07:
      return URB;
    case 0x09:
      return UIPCR;
    case 0x0B:
      return UISR;
    case 0x0D:
      return UBG1;
    case 0x0F:
      return UBG2;
    case 0x19:
      return UIVR;
    case 0x1B:
      return UIP;
    default:
      return 0;
  }
}

void uart_module::write(uint32_t reg, uint8_t value) {
  switch (reg) {
    case 0x01:
      (mode_pointer ? UMR2 : UMR1) = value;
      mode_pointer = 1;
      break;
    case 0x03:
      UCSR = value;
      break;
    case 0x05:
      command(value);
      break;
    case 0x07:
      UTB = value;
      // A clear ready bit is what tells clock that UTB holds a byte to send.
      USR &= static_cast<uint8_t>(~(kTxRdy | kTxEmp));
      UISR &= static_cast<uint8_t>(~kTxRdyInt);
      break;
    case 0x09:
      UACR = value;
      break;
    case 0x0B:
      UIER = value;
      break;
    case 0x0D:
      UBG1 = value;
      break;
    case 0x0F:
      UBG2 = value;
      break;
    case 0x19:
      UIVR = value;
      break;
    case 0x1D:
      UOP |= value;
      break;
    case 0x1F:
      UOP &= static_cast<uint8_t>(~value);
      break;
    default:
      break;
  }
}

// A running countdown is not stopped, but with ready clear it ends without setting kTxEmp.
void uart_module::transmitter_off() {
  transmitter_enabled = 0;
  USR &= static_cast<uint8_t>(~(kTxRdy | kTxEmp));
  UISR &= static_cast<uint8_t>(~kTxRdyInt);
}

// The three fields act in turn, so a later one can override an earlier: 0x25 enables the receiver
// and transmitter, then its reset code 2 disables the receiver again.
void uart_module::command(uint8_t value) {
  UCR = value;
  switch (value & 3) {
    case 1:
      receiver_enabled = 1;
      break;
    case 2:
      receiver_enabled = 0;
      break;
    default:
      break;
  }
  switch ((value >> 2) & 3) {
    case 1:
      // Only a change from off to on sets these bits; repeating the enable must not mark a byte
      // waiting in UTB as gone.
      if (!transmitter_enabled) {
        USR |= kTxRdy | kTxEmp;
        UISR |= kTxRdyInt;
      }
      transmitter_enabled = 1;
      break;
    case 2:
      transmitter_off();
      break;
    default:
      break;
  }
  switch ((value >> 4) & 7) {
    case 1:
      mode_pointer = 0;
      break;
    case 2:
      receiver_enabled = 0;
      USR &= static_cast<uint8_t>(~0x03);
      break;
    case 3:
      transmitter_off();
      break;
    case 4:
      USR &= 0x0F;
      break;
    default:
      break;
  }
}

void uart_module::clock() {
  if (transmit_timer > 0) {
    // If another byte was loaded during the countdown, ready is clear, so the transmitter is not
    // empty and the next call takes that byte.
    if (--transmit_timer == 0 && (USR & kTxRdy)) USR |= kTxEmp;
    return;
  }
  if (!(USR & kTxRdy) && transmitter_enabled) {
    transmitted[static_cast<std::size_t>(ring_index)] = UTB;
    ring_index = (ring_index + 1) % kRing;
    transmit_timer = kTransmitSteps;
    USR |= kTxRdy;
    UISR |= kTxRdyInt;
  }
}
