/*
 * Emulates two serial channels whose characters move on a step counter. A byte written to a
 * channel waits in tb until clock_channel takes it into the message buffer, and a silent character
 * time ends the message. On channel A, clock then undoubles a framed message and may build a
 * reply, which is fed back byte by byte through push_rx into the receive FIFO that read pops.
 * Status, interrupt and output-port bits are changed together by the same helpers, so a new path
 * should go through them too. Replies and message handling wait while channel A's rts_asserted is
 * set.
 */
#include "cpu/m68340/serial40_module.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "cpu/m68340/crc16.h"

namespace {
// Marks the start of a frame; the same value later in the frame is sent twice.
constexpr uint8_t kFrame = 0x7F;
constexpr uint8_t kLoopback = 0x80;  // MR2 bit 7
constexpr uint8_t kTxRts = 0x20;     // MR2 bit 5: the transmitter negates RTS when done

// Interrupt-status and output-port bits by channel.
constexpr uint8_t kIsrTx[2] = {0x01, 0x10};
constexpr uint8_t kIsrRx[2] = {0x02, 0x20};
// These bits run opposite to the interrupt bits: cleared when the channel is ready, set when it is
// not.
constexpr uint8_t kOpTx[2] = {0x40, 0x80};
constexpr uint8_t kOpRx[2] = {0x10, 0x20};

uint8_t with(uint8_t v, uint8_t bit, bool on) {
  return static_cast<uint8_t>(on ? v | bit : v & ~bit);
}
}  // namespace

serial40_module::serial40_module(const ModuleOutput& out) : out_(out) {}

// Moves an output bit only if opcr assigns that bit to channel status; otherwise the call does
// nothing.
void serial40_module::set_op(uint8_t bit, bool on) {
  if (opcr & bit) op = with(op, bit, on);
}

uint8_t serial40_module::peek(uint32_t offset) const {
  const Channel& a = channel[0];
  const Channel& b = channel[1];
  switch (offset) {
    case 0x00:
      return static_cast<uint8_t>(mcr >> 8);
    case 0x01:
      return static_cast<uint8_t>(mcr);
    case 0x04:
      return ilr;
    case 0x05:
      return ivr;
    case 0x10:
      return a.mr1;
    case 0x11:
      return a.sr;
    case 0x13:
      return a.fifo[0];
    case 0x14:
      return ipcr;
    case 0x15:
      return isr;
    case 0x18:
      return b.mr1;
    case 0x19:
      return b.sr;
    case 0x1B:
      return b.fifo[0];
    case 0x1D:
      return ip;
    case 0x20:
      return a.mr2;
    case 0x21:
      return b.mr2;
    default:
      return 0;
  }
}

uint32_t serial40_module::read(uint32_t offset) {
  switch (offset) {
    case 0x00:
    case 0x01:
    case 0x04:
    case 0x05:
    case 0x10:
    case 0x11:
    case 0x14:
    case 0x15:
    case 0x18:
    case 0x19:
    case 0x1D:
    case 0x20:
    case 0x21:
      return peek(offset);
    // Reading a receive buffer changes state, unlike the offsets above: the byte leaves the FIFO
    // and the ready bits may drop.
    case 0x13:
      return pop_rx(0);
    case 0x1B:
      return pop_rx(1);
    default:
      out_.print("Illegal access\n");
      return 0;
  }
}

void serial40_module::write(uint32_t offset, uint32_t value) {
  const uint8_t v = static_cast<uint8_t>(value);
  Channel& a = channel[0];
  Channel& b = channel[1];
  switch (offset) {
    case 0x00:
      mcr = static_cast<uint16_t>((mcr & 0x00FF) | v << 8);
      break;
    case 0x01:
      mcr = static_cast<uint16_t>((mcr & 0xFF00) | v);
      break;
    case 0x04:
      ilr = v;
      break;
    case 0x05:
      ivr = v;
      break;
    case 0x10:
      a.mr1 = v;
      break;
    case 0x11:
      a.csr = v;
      break;
    case 0x12:
      command(0, v);
      break;
    case 0x13:
      transmit(0, v);
      break;
    case 0x14:
      acr = v;
      break;
    case 0x15:
      ier = v;
      break;
    case 0x18:
      b.mr1 = v;
      break;
    case 0x19:
      b.csr = v;
      break;
    case 0x1A:
      command(1, v);
      break;
    case 0x1B:
      transmit(1, v);
      break;
    case 0x1D:
      // Stored before the set_op calls because they test it. Bits newly assigned to channel status
      // then take their level at once instead of waiting for the next event.
      opcr = v;
      set_op(0x40, !(a.sr & kTxRdy));
      set_op(0x10, !(a.sr & kFFull));
      set_op(0x80, !(b.sr & kTxRdy));
      set_op(0x20, !(b.sr & kFFull));
      break;
    case 0x1E:
      // Bits written as 1 are set here and cleared at 0x1F; bits written as 0 keep their level in
      // both cases.
      op |= v;
      break;
    case 0x1F:
      op &= static_cast<uint8_t>(~v);
      break;
    case 0x20:
      a.mr2 = v;
      break;
    case 0x21:
      b.mr2 = v;
      break;
    default:
      break;
  }
}

void serial40_module::tx_on(int ch) {
  Channel& c = channel[ch];
  c.tx_enabled = true;
  isr |= kIsrTx[ch];
  c.sr |= kTxRdy | kTxEmp;
  set_op(kOpTx[ch], false);
}

void serial40_module::tx_off(int ch) {
  Channel& c = channel[ch];
  c.tx_enabled = false;
  isr = with(isr, kIsrTx[ch], false);
  c.sr = with(c.sr, kTxRdy, false);
  set_op(kOpTx[ch], true);
}

// The low four bits switch receiver and transmitter first, then the high four select one further
// action. Disable is tested after enable, so it wins when both are set. For example, 0x45 enables
// both directions and then clears the upper four status bits.
void serial40_module::command(int ch, uint8_t v) {
  Channel& c = channel[ch];
  if (v & 1) c.rx_enabled = true;
  if (v & 2) c.rx_enabled = false;
  // A repeated enable must not reach tx_on: it would mark the transmitter ready while a byte still
  // waits in tb, and clock_channel would never collect that byte.
  if ((v & 4) && !c.tx_enabled) tx_on(ch);
  if ((v & 8) && c.tx_enabled) tx_off(ch);
  if (v >= 0xA0) return;
  switch (v >> 4) {
    case 2:
      c.rx_enabled = false;
      break;
    case 3:
      if (c.tx_enabled) tx_off(ch);
      break;
    case 4:
      c.sr &= 0x0F;
      break;
    case 5:
      isr &= 0xBB;
      break;
    case 8:
      c.rts_asserted = true;
      break;
    case 9:
      c.rts_asserted = false;
      break;
    default:
      break;
  }
}

// In loopback the byte goes straight to the channel's own receiver with no character time.
// Otherwise clearing kTxRdy is what tells clock_channel that tb holds a byte; a second write
// before it is taken replaces the first.
void serial40_module::transmit(int ch, uint8_t v) {
  Channel& c = channel[ch];
  c.tb = v;
  if (c.mr2 & kLoopback) {
    push_rx(ch, v);
    set_op(kOpTx[ch], true);
    return;
  }
  c.sr = with(c.sr, kTxRdy | kTxEmp, false);
  set_op(kOpTx[ch], true);
  isr = with(isr, kIsrTx[ch], false);
  out_.printf("Char transmitted %d\n", v);
}

void serial40_module::push_rx(int ch, uint8_t v) {
  Channel& c = channel[ch];
  // fifo_count is at most 3 on entry, which keeps the index inside the four slots; load_state
  // enforces the same limit.
  c.fifo[c.fifo_count] = v;
  ++c.fifo_count;
  c.sr |= kRxRdy;
  isr |= kIsrRx[ch];
  set_op(kOpRx[ch], false);
  if (c.fifo_count > 2) c.sr |= kFFull;
  // Three bytes wait; a fourth keeps overwriting the last slot.
  if (c.fifo_count > 3) c.fifo_count = 3;
}

// Shifts the remaining bytes down so that the oldest is at slot 0. Reading an empty FIFO returns
// whatever that slot holds and leaves the count at 0.
uint8_t serial40_module::pop_rx(int ch) {
  Channel& c = channel[ch];
  const uint8_t v = c.fifo[0];
  for (int i = 0; i + 1 < kFifoSize; ++i) c.fifo[i] = c.fifo[i + 1];
  if (c.fifo_count > 0) --c.fifo_count;
  if (c.fifo_count == 0) {
    c.sr = with(c.sr, kRxRdy, false);
    isr = with(isr, kIsrRx[ch], false);
    set_op(kOpRx[ch], true);
    // Ends the busy level that transmit set on the output port when it looped the byte back.
    if (c.mr2 & kLoopback) set_op(kOpTx[ch], false);
  }
  // Full means three bytes waiting, and after a pop at most two remain.
  c.sr = with(c.sr, kFFull, false);
  return v;
}

// Channel A is clocked before its message is examined, so a message that ends in this step is
// handled in the same step, and the first byte of its reply is delivered in it as well.
void serial40_module::clock() {
  Channel& a = channel[0];
  if (idle(a) && idle(channel[1]) && a.message_length == 0 && reply_remaining == 0) {
    message_ready = false;
    return;
  }
  clock_channel(0);
  message_ready = false;
  if (!a.rts_asserted && a.message_length != 0) {
    message_ready = true;
    // The board clears the length after its step; until then the message is not taken again.
    if (!message_handled) {
      message_handled = true;
      // Only reported: a reply built for the new message replaces the rest of the one still going
      // out.
      if (reply_remaining > 0) out_.print("Oops message is still being sent!\n");
      if (a.message[0] == kFrame) handle_message();
    }
  }
  if (!a.rts_asserted && reply_remaining > 0) {
    if (reply_delay == 0) {
      push_rx(0, reply[reply_index++]);
      --reply_remaining;
      // The next 100 steps count this down to 0 and the one after delivers, so reply bytes arrive
      // 101 steps apart.
      reply_delay = kByteTime;
    } else {
      --reply_delay;
    }
  }
  clock_channel(1);
}

// Takes a waiting byte when the line is free, then counts its character time. Taking the byte sets
// kTxRdy again, so the program has 100 steps to write the next one. If kTxRdy is still set when
// the timer reaches 0, nothing followed and the message is complete.
void serial40_module::clock_channel(int ch) {
  Channel& c = channel[ch];
  if (idle(c)) return;
  if (c.tx_timer == 0) {
    if (!(c.sr & kTxRdy) && c.tx_enabled) {
      if (c.collected < kMessageSize)
        c.message[c.collected++] = c.tb;
      else
        c.overrun = true;
      c.tx_timer = kByteTime;
      c.sr |= kTxRdy;
      op = with(op, kOpTx[ch], false);
      isr |= kIsrTx[ch];
    }
    return;
  }
  // A cleared kTxRdy at expiry means another byte is waiting; the next step collects it and the
  // message goes on.
  if (--c.tx_timer != 0 || !(c.sr & kTxRdy)) return;
  c.sr |= kTxEmp;
  if (c.overrun) {
    // Too long for any peripheral: dropped as a framing error rather than handed on cut short.
    const uint8_t category = c.collected > 1 ? c.message[1] : log_category::kMisc;
    log_bytes("Framing error, message over 60 bytes:", c.message.data(), c.collected, category);
    c.message_length = 0;
  } else {
    // The finished message stays in the buffer that the next one is collected into from index 0,
    // so it must be used before another character is taken.
    c.message_length = c.collected;
  }
  c.collected = 0;
  c.overrun = false;
  // Releases the latch that clock uses to handle each message once.
  if (ch == 0) message_handled = false;
  // With this mode bit the end of a message also drops RTS, and that lets clock hand over the
  // message and send replies on channel A.
  if (c.mr2 & kTxRts) {
    tx_off(ch);
    c.rts_asserted = false;
  }
  out_.print("Timed out\n");
}

// Undoubles the message in place, then answers the commands known here. The log line comes first
// and so shows the bytes as they were sent.
void serial40_module::handle_message() {
  Channel& a = channel[0];
  uint8_t* m = a.message.data();
  int n = a.message_length;
  const uint8_t address = n > 1 ? m[1] : 0;
  log_bytes("-> ", m, n, address);
  int j = 1;
  // The write index never passes the read index, so one buffer is enough. 7F 01 7F 7F 20 becomes
  // 7F 01 7F 20, and the length drops from 5 to 4.
  for (int i = 1; i < n; ++i) {
    m[j++] = m[i];
    if (m[i] == kFrame && i + 1 < n && m[i + 1] == kFrame) ++i;
  }
  n = a.message_length = std::min(j, n);
  // No reply is built for addresses above 0x0F or for messages without a command byte; the
  // undoubled message stays available through message().
  if (address > 0x0F || n < 3) return;

  const uint8_t cmd = m[2];
  // A missing argument counts as 0, so a bare 0xF1 command ends in the unrecognised branch and
  // still gets a reply.
  const uint8_t arg = n > 3 ? m[3] : 0;
  auto reply_with = [&](std::initializer_list<uint8_t> payload) {
    build_reply(address, payload.begin(), static_cast<int>(payload.size()));
  };
  if (cmd == 0x00) {
    reply_with({0xF1, 0xF0});
  } else if (cmd == 0x70) {
    if (arg == 0x0C) reply_with({0x02, 0x1E, 0x01});
    if (arg == 0x0D) reply_with({0x02, 0x1E, 0x1E});
  } else if ((cmd & 0xF0) == 0xB0) {
    // Boards 0x0C-0x0F would report bytes past the switch table: they report nothing closed.
    const std::size_t i = 4 + 2 * static_cast<std::size_t>(address >> 1);
    auto input = [&](std::size_t k) -> uint8_t {
      return k < switch_inputs.size() ? switch_inputs[k].load() : 0;
    };
    // Two neighbouring addresses share a pair of switch bytes: address 5 gives 4 + 2 * 2 = 8, so
    // bytes 8 and 9 are reported.
    reply_with({0x02, input(i), input(i + 1)});
  } else if (cmd == 0xD0) {
    reply_with({0x01, 0x80});
  } else if (cmd == 0xF1) {
    if (arg == 0x12) {
      reply_with({0x03, 0x01, 0x00, 0x03});
    } else if (arg == 0xFD) {
      reply_with({0x00});
    } else if (arg != 0xFA) {
      out_.print("Unrecognised\n");
      reply_with({0x00});
    }
  } else {
    reply_with({0x00});
  }
}

// Lays out frame byte, address, payload and CRC, low byte first. The CRC runs over two fixed
// bytes, then address and payload, but not the frame byte. It is computed before start_reply
// doubles anything, so a CRC byte of 0x7F is doubled like the rest.
void serial40_module::build_reply(uint8_t address, const uint8_t* payload, int count) {
  uint8_t frame[kMessageSize];
  int n = 0;
  frame[n++] = kFrame;
  frame[n++] = address;
  for (int i = 0; i < count; ++i) frame[n++] = payload[i];
  crc = crc16_a001(0, {0x9B, 0xD9});
  crc = crc16_a001(crc, frame + 1, static_cast<std::size_t>(n - 1));
  frame[n++] = static_cast<uint8_t>(crc);
  frame[n++] = static_cast<uint8_t>(crc >> 8);
  start_reply(frame, n);
  // Zero lets clock deliver the first byte without waiting a character time.
  reply_delay = 0;
  log_bytes("<- ", reply.data() + reply_index, reply_remaining, address);
}

void serial40_module::send_message(const uint8_t* bytes, int count) {
  if (!bytes || count <= 0) return;
  log_bytes("<- ", bytes, count, count > 1 ? bytes[1] : log_category::kMisc);
  start_reply(bytes, count);
  // The first byte is delivered here, so the index and the remaining count are moved past it
  // before clock takes over.
  push_rx(0, reply[0]);
  reply_index = 1;
  --reply_remaining;
  reply_delay = kByteTime;
}

// Every frame byte after the first is doubled in transmission, replies included.
void serial40_module::start_reply(const uint8_t* bytes, int count) {
  // Needs at least one byte, since the first is copied unconditionally. Output stops at 128 bytes;
  // a 60-byte frame takes at most 1 + 2 * 59 = 119.
  int n = 0;
  reply[n++] = bytes[0];
  for (int i = 1; i < count && n < kReplySize; ++i) {
    reply[n++] = bytes[i];
    if (bytes[i] == kFrame && n < kReplySize) reply[n++] = kFrame;
  }
  reply_length = n;
  reply_index = 0;
  reply_remaining = n;
}

void serial40_module::log_bytes(const char* prefix, const uint8_t* bytes, int count,
                                uint8_t category) const {
  // Skips the formatting work when nothing receives the log.
  if (!out_.log.wired()) return;
  std::string text = prefix;
  char hex[4];
  for (int i = 0; i < count; ++i) {
    std::snprintf(hex, sizeof hex, " %02X", bytes[i]);
    text += hex;
  }
  out_.log.line(std::move(text), category);
}

// Clears registers and link state but leaves switch_inputs alone, so the board's wiring survives a
// reset.
void serial40_module::reset() {
  mcr = 0;
  ilr = ivr = acr = ipcr = ier = isr = opcr = op = ip = 0;
  channel = {};
  message_ready = false;
  message_handled = false;
  reply = {};
  reply_length = reply_remaining = reply_index = reply_delay = 0;
  crc = 0;
}

// The field order is the record format and must match load_state. The counters fit in one byte
// because the largest limit is 128.
void serial40_module::save_state(SnapshotWriter& out) const {
  out.u16(mcr);
  for (uint8_t r : {ilr, ivr, acr, ipcr, ier, isr, opcr, op, ip}) out.u8(r);
  for (const Channel& c : channel) {
    for (uint8_t r : {c.mr1, c.mr2, c.csr, c.sr, c.cr, c.tb}) out.u8(r);
    for (bool f : {c.rts_asserted, c.rx_enabled, c.tx_enabled, c.overrun}) out.boolean(f);
    out.u8(static_cast<uint8_t>(c.tx_timer));
    out.u8(static_cast<uint8_t>(c.collected));
    out.u8(static_cast<uint8_t>(c.message_length));
    out.bytes(c.message.data(), c.message.size());
    out.u8(static_cast<uint8_t>(c.fifo_count));
    out.bytes(c.fifo.data(), c.fifo.size());
  }
  out.boolean(message_ready);
  out.boolean(message_handled);
  out.bytes(reply.data(), reply.size());
  for (int v : {reply_length, reply_remaining, reply_index, reply_delay})
    out.u8(static_cast<uint8_t>(v));
  out.u16(crc);
}

void serial40_module::load_state(SnapshotReader& in) {
  // Rejects counters that would later index past a buffer or exceed a character time.
  auto bounded = [&](int limit) {
    const int v = in.u8();
    if (v > limit) throw SnapshotError("serial module record out of range");
    return v;
  };
  mcr = in.u16();
  for (uint8_t* r : {&ilr, &ivr, &acr, &ipcr, &ier, &isr, &opcr, &op, &ip}) *r = in.u8();
  for (Channel& c : channel) {
    for (uint8_t* r : {&c.mr1, &c.mr2, &c.csr, &c.sr, &c.cr, &c.tb}) *r = in.u8();
    for (bool* f : {&c.rts_asserted, &c.rx_enabled, &c.tx_enabled, &c.overrun}) *f = in.boolean();
    c.tx_timer = bounded(kByteTime);
    c.collected = bounded(kMessageSize);
    c.message_length = bounded(kMessageSize);
    in.bytes(c.message.data(), c.message.size());
    c.fifo_count = bounded(kFifoSize - 1);
    in.bytes(c.fifo.data(), c.fifo.size());
  }
  message_ready = in.boolean();
  message_handled = in.boolean();
  in.bytes(reply.data(), reply.size());
  reply_length = bounded(kReplySize);
  // Each limit depends on the value read before it. Together they keep index plus remaining within
  // the reply length, so clock cannot read past the reply.
  reply_remaining = bounded(reply_length);
  reply_index = bounded(reply_length - reply_remaining);
  reply_delay = bounded(kByteTime);
  crc = in.u16();
}
