/*
 * The CPU talks to the controller one CRU bit at a time: bits 0 to 10 build up a value, and the
 * load flags decide which register receives it once its top bit is written. Clocking then runs the
 * interval timer, the transmitter and the queue of incoming characters, which report through
 * status and interrupt bits. In link role 1 the transmitted characters are also assembled into
 * reel commands.
 */
#include "devices/tms9902.h"

#include <algorithm>
#include <type_traits>

void tms9902::reset(int32_t role) {
  link_role = role;
  // With every load flag up, the next values go to control, then the interval, then the rates. The
  // character times keep their old values until the rates are written again.
  load_flags = kLXDR | kLRDR | kLDIR | kLDCTRL;
  cru_output = 0;
  interrupt_bits = 0;
  interrupt_enables = 0;
  status = kXBRE;
  interval = 0;
  timer_countdown = 0;
  timer_accumulator = 0;
  timer_unit = 7680;
  rts_off = 1;
  transmit_countdown = 0;
  break_on = 0;
  receive_buffer = 0;
  queue_position = queue_length = 0;
  reel_bytes_remaining = 0;
  reel_command_length = 0;
  reel_command_ready = 0;
}

void tms9902::start_transmit_if_ready() {
  // A cleared kXBRE means that a byte is waiting. A character already on its way is not restarted;
  // clock_busy takes up the waiting byte when that one ends.
  if (!rts_off && !(status & kXBRE) && transmit_countdown <= 0)
    transmit_countdown = transmit_char_time;
}

void tms9902::cru_write(int bit, int value) {
  if (bit < 0 || bit > 31) return;
  const bool v = value & 1;
  if (bit <= 10) {
    uint16_t mask = static_cast<uint16_t>(1u << bit);
    cru_output = v ? (cru_output | mask) : (cru_output & ~mask);
  }
  auto set_flag = [](auto& field, int32_t mask, bool on) {
    using T = std::remove_reference_t<decltype(field)>;
    field = static_cast<T>(on ? (field | mask) : (field & ~mask));
  };
  switch (bit) {
    case 7:
      // Bit 7 completes an 8-bit value, so the lower bits must be written first. Control goes
      // before interval, and each clears its own flag so that the next value moves on to the next
      // register. The transmit buffer is reached only with all four flags down.
      if (load_flags & kLDCTRL) {
        control = static_cast<uint8_t>(cru_output);
        bool fast = control & 0x08;
        timer_unit = fast ? 2048 : 1536;
        divider = fast ? 4 : 3;
        load_flags &= ~kLDCTRL;
      } else if (load_flags & kLDIR) {
        interval = static_cast<uint8_t>(cru_output);
        timer_countdown = interval;
        load_flags &= ~kLDIR;
      } else if (load_flags == 0) {
        transmit_buffer = static_cast<uint8_t>(cru_output);
        interrupt_bits &= static_cast<uint8_t>(~kXbInt);
        status &= ~kXBRE;
        start_transmit_if_ready();
      }
      break;
    case 10:
      if (load_flags & (kLDCTRL | kLDIR)) break;
      if (load_flags & kLRDR) {
        // With both rate flags up, one 11-bit value sets both rates. Only the receive flag drops
        // by itself; the transmit flag stays up until bit 11 is written as 0. A divider of 4 and a
        // rate of 10 make 2560 cycles per character.
        receive_rate = cru_output & 0x7FF;
        receive_char_time = divider * 64 * receive_rate;
        load_flags &= ~kLRDR;
      }
      if (load_flags & kLXDR) {
        transmit_rate = cru_output & 0x7FF;
        transmit_char_time = divider * 64 * transmit_rate;
      }
      break;
    case 11:
      set_flag(load_flags, kLXDR, v);
      break;
    case 12:
      set_flag(load_flags, kLRDR, v);
      break;
    case 13:
      set_flag(load_flags, kLDIR, v);
      break;
    case 14:
      set_flag(load_flags, kLDCTRL, v);
      break;
    case 15:
      test_mode = v;
      break;
    case 16:
      rts_off = !v;
      if (link_role == 1) cts_off = rts_off;
      start_transmit_if_ready();
      break;
    case 17:
      break_on = v;
      break;
    case 18:
      // Writing this bit with either value also acknowledges the received byte, since reading the
      // buffer does not clear kRBRL.
      set_flag(interrupt_enables, kRbInt, v);
      interrupt_bits &= static_cast<uint8_t>(~kRbInt);
      status &= ~kRBRL;
      break;
    case 19:
      set_flag(interrupt_enables, kXbInt, v);
      // Enabling the interrupt while the transmit buffer is already empty raises it at once.
      set_flag(interrupt_bits, kXbInt, v && (status & kXBRE));
      break;
    case 20:
      set_flag(interrupt_enables, kTimInt, v);
      interrupt_bits &= static_cast<uint8_t>(~kTimInt);
      status &= ~(kTIMERR | kTIMELP);
      break;
    case 21:
      set_flag(interrupt_enables, kDscInt, v);
      interrupt_bits &= static_cast<uint8_t>(~kDscInt);
      status &= ~kDSCH;
      break;
    case 31:
      reset(link_role);
      break;
    default:
      break;
  }
}

int tms9902::cru_read(int bit) const {
  if (bit >= 0 && bit <= 7) return (receive_buffer >> bit) & 1;
  switch (bit) {
    case 9:
      // Bit 9 sums up status bits 0 to 2, which are also readable one by one at bits 10 to 12.
      return (status & 7) != 0;
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
      return (status >> (bit - 10)) & 1;
    case 15:
      return receive_input & 1;
    case 16:
      return (interrupt_bits >> 0) & 1;
    case 17:
      return (interrupt_bits >> 1) & 1;
    case 19:
      return (interrupt_bits >> 2) & 1;
    case 20:
      return (interrupt_bits >> 3) & 1;
    case 21:
    case 22:
    case 23:
    case 24:
    case 25:
      return (status >> (bit - 16)) & 1;
    case 26:
      return !rts_off;
    case 27:
      return !dsr_off;
    case 28:
      return !cts_off;
    case 29:
      return (status >> 10) & 1;
    case 30:
      return load_flags != 0 || break_on;
    case 31:
      return interrupt_bits != 0;
    default:
      return 0;
  }
}

void tms9902::receive_byte(uint8_t b) {
  // A byte that was not acknowledged yet is overwritten and the overrun is flagged. The flag lasts
  // until the next byte arrives or the chip is reset.
  bool overrun = status & kRBRL;
  status &= ~0x1F;
  if (overrun) status |= kROVER;
  receive_buffer = b;
  status |= kRBRL;
  if (interrupt_enables & kRbInt) interrupt_bits |= kRbInt;
}

void tms9902::collect_reel_byte(uint8_t c) {
  if (reel_bytes_remaining > 0) {
    reel_command_buffer[reel_command_length++] = static_cast<char>(c);
    if (--reel_bytes_remaining == 0) {
      reel_command_buffer[reel_command_length] = 0;
      reel_command_ready = 1;
    }
  } else if (c >= 0x40 && c <= 0x4F) {
    reel_command_buffer[0] = static_cast<char>(c);
    reel_command_length = 1;
    // The low digit gives the length: 0x43 is followed by 7 characters, making 8 in all. While
    // they are outstanding, every byte counts as text, whatever its value.
    reel_bytes_remaining = static_cast<uint8_t>((c & 0x0F) * 2 + 1);
  } else if (c == 'g' || c == 'h' || c == 'i') {
    reel_command_buffer[0] = static_cast<char>(c);
    reel_command_buffer[1] = 0;
    reel_command_length = 1;
    reel_command_ready = 1;
  }
}

void tms9902::clock_busy(int32_t cycles) {
  // The timer stands still while an interval load is pending. At most one unit is taken off per
  // call, and what is left stays in the accumulator.
  if (timer_countdown != 0 && !(load_flags & kLDIR)) {
    timer_accumulator += cycles;
    if (timer_accumulator >= timer_unit) {
      // A unit of 0 (never reset) must not let the accumulator run away.
      timer_accumulator = timer_unit > 0 ? timer_accumulator - timer_unit : 0;
      if (--timer_countdown == 0) {
        // The last expiry was not acknowledged through bit 20 before this one came, so the error
        // flag goes up as well.
        if (status & kTIMELP) status |= kTIMERR;
        status |= kTIMELP;
        if (interrupt_enables & kTimInt) interrupt_bits |= kTimInt;
        timer_countdown = interval;
      }
    }
  }

  if (transmit_countdown > 0) {
    // A countdown still at its full value marks the start of a character. The byte moves to the
    // shift register here, which frees the buffer for the CPU while the character is being sent.
    if (transmit_countdown == transmit_char_time) {
      transmit_shift = transmit_buffer;
      status |= kXBRE;
      status &= ~kXSRE;
      if (interrupt_enables & kXbInt) interrupt_bits |= kXbInt;
    }
    transmit_countdown -= cycles;
    if (transmit_countdown <= 0) {
      if (link_role == 1) collect_reel_byte(transmit_shift);
      if (status & kXBRE) {
        status |= kXSRE;
        receive_byte(transmit_shift);
      } else if (!rts_off) {
        // The full time is set, not added to the remainder, because the equality test above would
        // otherwise miss the start of the next character.
        transmit_countdown = transmit_char_time;
      }
    }
  }

  if (receive_countdown > 0) receive_countdown -= cycles;
  if (receive_countdown <= 0 && queue_length > 0) {
    receive_byte(receive_queue[queue_position++]);
    --queue_length;
    receive_countdown = receive_char_time;
  }
}

void tms9902::receive(std::string_view text) {
  if (queue_length == 0) {
    queue_position = 0;
    receive_countdown = receive_char_time;
  } else if (queue_position > 0) {
    // The queue is linear, so waiting characters are moved to the front to make the whole free
    // space usable behind them.
    std::copy_n(receive_queue.begin() + queue_position, queue_length, receive_queue.begin());
    queue_position = 0;
  }
  std::size_t room = kQueueSize - queue_length;
  std::size_t n = std::min(text.size(), room);
  for (std::size_t i = 0; i < n; ++i) receive_queue[queue_length++] = static_cast<uint8_t>(text[i]);
  if (n < text.size())
    log.printf(log_category::kMisc, "TMS9902: %zu received characters dropped", text.size() - n);
}
